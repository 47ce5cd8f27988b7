// The packaged help file, read back out of the archive: its index leads to a
// topic for every condition, action and expression that the packaged library
// registers, and for DoCall and every function of a fresh instance's `mmf`
// table; its contents lead to every page it holds. The lists come from the
// library itself, never from the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "headless/host.h"
#include "tests/mmf_names.h"
#include "tools/catalogue.h"

namespace zelk::run {
namespace {

namespace fs = std::filesystem;

const fs::path kHelp = ZELK_HELP_DIR;  // the help file's contents, extracted

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Unescape(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities)
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), character);
  return text;
}

// The items of a sitemap file (contents or index), by name: where they lead.
std::multimap<std::string, std::string> Items(const std::string& sitemap) {
  static const std::regex kItem(
      R"re(<param name="Name" value="([^"]*)">\s*<param name="Local" value="([^"]*)">)re", std::regex::icase);
  std::multimap<std::string, std::string> items;
  for (std::sregex_iterator it(sitemap.begin(), sitemap.end(), kItem), end; it != end; ++it)
    items.emplace(Unescape((*it)[1]), Unescape((*it)[2]));
  return items;
}

// The words of a page after the tag at `at`, up to the end of the table row
// or heading that holds it, without tags.
std::string TopicText(const std::string& page, std::size_t at) {
  at = std::min(page.find('>', at) + 1, page.size());
  const std::size_t end = std::min(page.find("</tr>", at), page.find("</h", at));
  const std::string html = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return Unescape(std::regex_replace(html, std::regex("<[^>]*>"), ""));
}

// Empty when LOCAL ("page.html#anchor") leads to a page of the help with
// that anchor, whose topic names `about`; else what is wrong.
std::string Follow(const std::string& local, const std::string& about) {
  const std::size_t hash = local.find('#');
  const std::string file = local.substr(0, hash);
  const std::string page = Read(kHelp / file);
  if (page.empty()) return local + " leads to " + file + ", which the help file lacks";
  if (hash == std::string::npos) return "";
  const std::size_t at = page.find("id=\"" + local.substr(hash + 1) + "\"");
  if (at == std::string::npos) return local + " leads to no anchor of " + file;
  const std::string text = TopicText(page, at);
  if (text.find(about) == std::string::npos) return local + " leads to \"" + text + "\", not about " + about;
  return "";
}

class HelpFile : public ::testing::Test {
 protected:
  void SetUp() override {
    index = Items(Read(kHelp / "zelk.hhk"));
    contents = Items(Read(kHelp / "zelk.hhc"));
    ASSERT_FALSE(index.empty()) << "no index in " << kHelp;
    ASSERT_FALSE(contents.empty()) << "no contents in " << kHelp;
  }

  // Checks that the index has KEYWORD and that it leads to a topic about ABOUT.
  void ExpectTopic(const std::string& keyword, const std::string& about) {
    const auto found = index.find(keyword);
    if (found == index.end()) {
      ADD_FAILURE() << "the index has no entry " << keyword;
      return;
    }
    EXPECT_EQ(Follow(found->second, about), "") << "index entry " << keyword;
  }

  std::multimap<std::string, std::string> index, contents;
};

TEST_F(HelpFile, IndexLeadsToEveryConditionActionAndExpressionOfTheLibrary) {
  headless::Host host(ZELK_PACKAGED_EXTENSION);
  const Catalogue catalogue = Catalogue::Read(host);
  std::size_t entries = 0;
  for (EditKind kind : {EditKind::kCondition, EditKind::kAction, EditKind::kExpression})
    for (const Entry& e : catalogue.entries(kind)) {
      ++entries;
      // Its row shows the display text; an entry no sheet can write is indexed by it.
      ExpectTopic(e.name.empty() ? e.display : e.name, e.display);
      if (kind == EditKind::kExpression && !e.item.empty() && e.item != e.name) ExpectTopic(e.item, e.display);
    }
  EXPECT_GT(entries, 40u);
}

TEST_F(HelpFile, IndexLeadsToDoCallAndEveryFunctionOfTheMmfTable) {
  const checks::MmfNames names = checks::FreshInstanceNames(ZELK_PACKAGED_EXTENSION);
  ASSERT_GT(names.functions.size(), 40u);
  for (const std::string& function : names.functions) ExpectTopic(function, function + "(");
  ExpectTopic("DoCall", "DoCall(");
}

TEST_F(HelpFile, ContentsLeadToEveryPageItHolds) {
  std::map<std::string, bool> pages;  // every page, whether the contents lead to it
  for (const fs::directory_entry& file : fs::directory_iterator(kHelp))
    if (file.path().extension() == ".html") pages[file.path().filename().string()] = false;
  ASSERT_GE(pages.size(), 5u);
  for (const auto& [title, local] : contents) {
    EXPECT_EQ(Follow(local, ""), "") << "contents item " << title;
    pages[local.substr(0, local.find('#'))] = true;
  }
  for (const auto& [page, listed] : pages) EXPECT_TRUE(listed) << page << " is not in the contents";
}

}  // namespace
}  // namespace zelk::run
