// Each opening action opens the library it names, and only that one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

// A script that fails exactly when its library is not open; none needs another library.
const std::map<std::string, std::string> kProbes = {
    {"base", "local _ = _G._G"},      {"package", "local _ = package.loaded"}, {"table", "local _ = table.insert"},
    {"io", "local _ = io.write"},     {"os", "local _ = os.time"},          {"string", "local _ = string.format"},
    {"math", "local _ = math.max"},   {"debug", "local _ = debug.traceback"}, {"bit", "local _ = bit.band"},
};

// The list is the complete expected result: a library missing from it must still be closed after
// the action.
struct OpenCase {
  Word action;
  std::vector<std::string> opened;
};

class LibrariesTest : public HostTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(LibrariesTest, ActionOpensWhatItNames) {
  // The action runs twice, so opening a library that is already open must change nothing.
  for (int round = 0; round < 2; ++round) zelk.Action(GetParam().action);
  for (const auto& [library, probe] : kProbes) {
    // Errors left by the previous probe would make this one look failed, so each probe starts from
    // an empty list.
    errors.clear();
    Run(probe);
    // The check works both ways. For kOpenBit the bit probe must pass while the other eight must
    // each leave an error.
    bool open = std::find(GetParam().opened.begin(), GetParam().opened.end(), library) != GetParam().opened.end();
    EXPECT_EQ(errors.empty(), open) << library;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, LibrariesTest,
    ::testing::Values(OpenCase{kOpenAllLibraries, {"base", "package", "table", "io", "os", "string", "math", "debug", "bit"}},
                      OpenCase{kOpenBase, {"base"}}, OpenCase{kOpenPackage, {"package"}},
                      OpenCase{kOpenTable, {"table"}}, OpenCase{kOpenIo, {"io"}}, OpenCase{kOpenOs, {"os"}},
                      OpenCase{kOpenString, {"string"}}, OpenCase{kOpenMath, {"math"}},
                      OpenCase{kOpenDebug, {"debug"}}, OpenCase{kOpenBit, {"bit"}}));

TEST_F(HostTest, BitAloneComputes) {
  zelk.Action(kOpenBit);
  // Concatenating nil raises an error through the language itself, so the script can fail without
  // the base library, which this action leaves closed.
  Run("if bit.band(7, 3) ~= 3 then local fail = nil .. 1 end");
  EXPECT_TRUE(errors.empty()) << errors.front();
  Run("if bit.band(7, 3) ~= 4 then local fail = nil .. 1 end");
  // The passing run left the list empty, so the single error belongs to the second script.
  EXPECT_EQ(errors.size(), 1u) << "the probe itself can fail";
}

}  // namespace
}  // namespace zelk::testing
