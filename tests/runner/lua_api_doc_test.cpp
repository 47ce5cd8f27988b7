// docs/lua-api.md documents the `mmf` table as a fresh instance has it:
// every function under a heading of its own, and no name that is not there.
// The language server's definitions (packaging/Lua/zelk.d.lua, generated
// from the extension's tables) declare the same functions, with the
// parameters that the headings give.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/mmf_names.h"

namespace zelk::run {
namespace {

using zelk::checks::FreshInstanceNames;
using zelk::checks::MmfNames;

std::string Page(const char* path = ZELK_LUA_API_PAGE) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern, int group) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[group]);
  return found;
}

class LuaApiPage : public ::testing::Test {
 protected:
  MmfNames names = FreshInstanceNames();
  std::string page = Page();
};

TEST_F(LuaApiPage, DocumentsEveryFunctionOfTheMmfTableUnderItsOwnHeading) {
  ASSERT_FALSE(page.empty()) << "cannot read " << ZELK_LUA_API_PAGE;
  ASSERT_GT(names.functions.size(), 40u);
  const std::set<std::string> headed =
      Matches(page, std::regex(R"(\n#+ `((mmf|DoCall)[A-Za-z0-9_.]*)\()"), 1);
  for (const std::string& function : names.functions)
    EXPECT_TRUE(headed.count(function)) << function << " has no heading of its own";
  EXPECT_TRUE(headed.count("DoCall")) << "DoCall has no heading of its own";
}

TEST_F(LuaApiPage, NamesNothingTheMmfTableLacks) {
  for (const std::string& name : Matches(page, std::regex(R"(mmf(\.[A-Za-z_][A-Za-z0-9_]*)+)"), 0))
    EXPECT_TRUE(names.functions.count(name) || names.tables.count(name)) << name << " is not in the mmf table";
}

// Each `NAME(PARAMS)` of the text, by name.
std::map<std::string, std::string> Signatures(const std::string& text, const std::regex& pattern) {
  std::map<std::string, std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found[(*it)[1]] = (*it)[2];
  return found;
}

TEST_F(LuaApiPage, TheDefinitionsDeclareEveryFunctionWithTheHeadingsParameters) {
  const std::string definitions = Page(ZELK_LUA_DEFINITIONS);
  ASSERT_FALSE(definitions.empty()) << "cannot read " << ZELK_LUA_DEFINITIONS;
  const std::regex declared(R"(\nfunction ((?:mmf|DoCall)[A-Za-z0-9_.]*)\(([^)]*)\) end\n)");
  const std::map<std::string, std::string> functions = Signatures(definitions, declared);
  const std::map<std::string, std::string> headings = Signatures(page, std::regex(R"(\n#+ `((?:mmf|DoCall)[A-Za-z0-9_.]*)\(([^)]*)\)`)"));
  std::set<std::string> expected = names.functions;
  expected.insert("DoCall");
  std::set<std::string> found;
  for (const auto& [name, params] : functions) {
    found.insert(name);
    auto heading = headings.find(name);
    ASSERT_NE(heading, headings.end()) << name;
    EXPECT_EQ(params, heading->second) << name;
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace zelk::run
