// The headless host stops any exception that leaves the extension at the
// entry it left, naming that entry: a stand-in extension throws from each.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "headless/editor.h"
#include "headless/host.h"

namespace zelk::testing {
namespace {

using namespace zelk::headless;

struct EscapeCase {
  const char* name;
  std::function<void(Host&)> drive;
  const char* entry;  // as the message names it, a pattern
  const char* type;   // of the exception, a pattern
};

const EscapeCase kEscapes[] = {
    {"LuaErrorFromAction", [](Host& host) { host.Create().Action(0); }, "an action \\(code 0\\)", "lua_longjmp\\*"},
    {"BadAllocFromAction", [](Host& host) { host.Create().Action(1); }, "an action \\(code 1\\)", "std::bad_alloc"},
    {"FromCondition", [](Host& host) { host.Create().Condition(1); }, "a condition \\(code 1\\)", "std::logic_error"},
    {"FromExpression", [](Host& host) { host.Create().Expression(0); }, "an expression \\(code 0\\)", "int"},
    // Stopped at the nested entry, not unwound into the action that raised its event.
    {"FromActionOfRaisedEvent",
     [](Host& host) {
       Instance& instance = host.Create();
       instance.OnEvent(0, [&instance] { instance.Action(0); });
       instance.Action(2);
     },
     "an action \\(code 0\\)", "lua_longjmp\\*"},
    {"FromObjectDestroyed", [](Host& host) { host.DestroyObject(host.CreateObject()); }, "ObjectDestroyed",
     "std::out_of_range"},
    {"FromEditTimeExport", [](Host& host) { Editor(host).DisplayText(EditKind::kAction, 0); }, "GetActionString",
     "std::runtime_error"},
};

// Under MinGW each module unwinds only its own frames: an exception that
// leaves the Windows library ends the run in the library's own runtime
// before it reaches the host, which is as loud, though it cannot name the
// entry.
std::string Message(const EscapeCase& escape) {
#if defined(_WIN32)
  return std::string("terminate called after throwing an instance of '") + escape.type + "'";
#else
  return std::string("exception escaped from ") + escape.entry + ": " + escape.type;
#endif
}

class BoundaryTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(BoundaryTest, EndsTheRunNamingTheEntry) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Host host(ZELK_THROWING_EXTENSION);
        GetParam().drive(host);
      },
      Message(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Entries, BoundaryTest, ::testing::ValuesIn(kEscapes),
                         [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace zelk::testing
