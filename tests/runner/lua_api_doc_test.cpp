// docs/lua-api.md documents the `mmf` table as a fresh instance has it:
// every function under a heading of its own, and no name that is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "headless/host.h"
#include "tests/ace_codes.h"

namespace zelk::run {
namespace {

using namespace zelk::headless;
using namespace zelk::codes;

// Walks `mmf` with only the base library opened, which leaves `mmf` as it was.
constexpr const char* kWalk =
    "local found = {}\n"
    "local function walk(t, path)\n"
    "  for k, v in pairs(t) do\n"
    "    local name = path .. '.' .. k\n"
    "    if type(v) == 'function' then found[#found + 1] = 'function ' .. name\n"
    "    elseif type(v) == 'table' then found[#found + 1] = 'table ' .. name; walk(v, name) end\n"
    "  end\n"
    "end\n"
    "walk(mmf, 'mmf')\n"
    "walked = ''\n"
    "for i = 1, #found do walked = walked .. found[i] .. '\\n' end\n";

struct MmfNames {
  std::set<std::string> functions, tables;
};

MmfNames FreshInstanceNames() {
  Host host;
  Instance& zelk = host.Create();
  zelk.Action(kOpenBase);
  zelk.Action(kRunSourceString, {Text(kWalk)});
  std::istringstream lines(zelk.TextExpression(kStringVar, {Text("walked")}));
  EXPECT_EQ(zelk.raised(kOnError), 0) << zelk.TextExpression(kErrorString);
  MmfNames names;
  std::string kind, name;
  while (lines >> kind >> name) (kind == "function" ? names.functions : names.tables).insert(name);
  return names;
}

std::string Page() {
  std::ifstream in(ZELK_LUA_API_PAGE);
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

}  // namespace
}  // namespace zelk::run
