// The headless host stops any exception that leaves the extension at the
// entry it left, naming that entry: a stand-in extension throws from each.
#include <gtest/gtest.h>

#include <functional>

#include "headless/editor.h"
#include "headless/host.h"

namespace zelk::testing {
namespace {

using namespace zelk::headless;

struct EscapeCase {
  const char* name;
  std::function<void(Host&)> drive;
  const char* message;
};

const EscapeCase kEscapes[] = {
    {"LuaErrorFromAction", [](Host& host) { host.Create().Action(0); },
     "exception escaped from an action \\(code 0\\): lua_longjmp\\*"},
    {"BadAllocFromAction", [](Host& host) { host.Create().Action(1); },
     "exception escaped from an action \\(code 1\\): std::bad_alloc"},
    {"FromCondition", [](Host& host) { host.Create().Condition(1); },
     "exception escaped from a condition \\(code 1\\): std::logic_error"},
    {"FromExpression", [](Host& host) { host.Create().Expression(0); },
     "exception escaped from an expression \\(code 0\\): int"},
    // Stopped at the nested entry, not unwound into the action that raised its event.
    {"FromActionOfRaisedEvent",
     [](Host& host) {
       Instance& instance = host.Create();
       instance.OnEvent(0, [&instance] { instance.Action(0); });
       instance.Action(2);
     },
     "exception escaped from an action \\(code 0\\): lua_longjmp\\*"},
    {"FromObjectDestroyed", [](Host& host) { host.DestroyObject(host.CreateObject()); },
     "exception escaped from ObjectDestroyed: std::out_of_range"},
    {"FromEditTimeExport", [](Host& host) { Editor(host).DisplayText(EditKind::kAction, 0); },
     "exception escaped from GetActionString: std::runtime_error"},
};

class BoundaryTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(BoundaryTest, EndsTheRunNamingTheEntry) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Host host(ZELK_THROWING_EXTENSION);
        GetParam().drive(host);
      },
      GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Entries, BoundaryTest, ::testing::ValuesIn(kEscapes),
                         [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace zelk::testing
