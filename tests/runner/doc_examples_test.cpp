// The pages for authors show only what the example sheets do: every fenced
// block names, as its info string, a sheet of examples/ that the tests play
// (examples/NAME.events) or its expected output (examples/NAME.expected),
// and its lines stand in that file in the same order, one after another.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zelk::run {
namespace {

const std::string kRoot = ZELK_SOURCE_DIR;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Block {
  int line;  // of its opening fence, from 1
  std::string info;
  std::vector<std::string> lines;
};

std::vector<Block> FencedBlocks(const std::vector<std::string>& page) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i].rfind("```", 0) != 0) continue;
    Block block{static_cast<int>(i + 1), page[i].substr(3), {}};
    for (++i; i < page.size() && page[i] != "```"; ++i) block.lines.push_back(page[i]);
    blocks.push_back(block);
  }
  return blocks;
}

bool HoldsRun(const std::vector<std::string>& file, const std::vector<std::string>& run) {
  if (run.empty() || run.size() > file.size()) return false;
  for (std::size_t at = 0; at + run.size() <= file.size(); ++at)
    if (std::equal(run.begin(), run.end(), file.begin() + static_cast<std::ptrdiff_t>(at))) return true;
  return false;
}

// The examples that the tests play, by name.
std::set<std::string> PlayedExamples() {
  std::set<std::string> names;
  std::istringstream in(ZELK_EXAMPLES);  // separated by blanks
  for (std::string name; in >> name;) names.insert(name);
  return names;
}

class DocExamples : public ::testing::TestWithParam<const char*> {};

TEST_P(DocExamples, EveryBlockIsAPlayedExampleOrItsOutput) {
  const std::string page = GetParam();
  const std::vector<std::string> lines = Lines(Read(kRoot + "/" + page));
  ASSERT_FALSE(lines.empty()) << "cannot read " << page;
  const std::vector<Block> blocks = FencedBlocks(lines);
  EXPECT_GE(blocks.size(), 5u) << page << " shows hardly any example";
  const std::set<std::string> played = PlayedExamples();
  for (const Block& block : blocks) {
    const std::string where = page + ":" + std::to_string(block.line) + ": ";
    const std::size_t dot = block.info.rfind('.');
    const std::string name = block.info.substr(9, dot == std::string::npos ? 0 : dot - 9);
    const bool named = block.info.rfind("examples/", 0) == 0 && dot != std::string::npos &&
                       (block.info.substr(dot) == ".events" || block.info.substr(dot) == ".expected");
    if (!named) {
      ADD_FAILURE() << where << "a block that names no example sheet or its output: \"" << block.info << "\"";
      continue;
    }
    EXPECT_TRUE(played.count(name)) << where << "no test plays examples/" << name << ".events";
    EXPECT_TRUE(HoldsRun(Lines(Read(kRoot + "/" + block.info)), block.lines))
        << where << "these lines do not stand together in " << block.info;
  }
}

INSTANTIATE_TEST_SUITE_P(AuthorsPages, DocExamples, ::testing::Values("docs/values.md", "docs/behaviours.md"));

}  // namespace
}  // namespace zelk::run
