// "Set Script Time Limit": a host-side run past the limit is stopped by a
// Lua error and reported as any error; the host's own time in "On Function"
// does not count; with no limit there is no hook.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/host_fixture.h"
#include "tests/temp_folder.h"

namespace zelk::testing {
namespace {

constexpr const char* kOverrun = "script ran longer than 50 ms";

class TimeLimitTest : public HostTest {
 protected:
  TimeLimitTest() { OpenAll(); }

  void Limit(float milliseconds) { zelk.Action(kSetScriptTimeLimit, {Float(milliseconds)}); }
  void Register(const std::string& name) { zelk.Action(kRegisterFunction, {Text(name), Int(0)}); }
  // Whether Lua sees a hook on its state, as debug.gethook tells.
  bool Hooked() {
    errors.clear();
    Run("assert(debug.gethook() == nil)");
    return !errors.empty();
  }

  TempFolder files{"zelk-time-limit"};
};

TEST_F(TimeLimitTest, NoHookUnlessALimitIsSet) {
  EXPECT_FALSE(Hooked());
  Limit(50);
  EXPECT_TRUE(Hooked());
  Limit(0);
  EXPECT_FALSE(Hooked());
  Limit(-5);  // below 0 is no limit either
  EXPECT_FALSE(Hooked());
}

// Each host-side run, its runaway stopped and reported in its own words.
TEST_F(TimeLimitTest, EveryKindOfRunIsStopped) {
  files.Write("spin.lua", "local n = 0\nwhile true do n = n + 1 end\n");
  // Run from its folder, so that Lua does not cut the chunk's name short
  // however long the temporary folder's path is.
  struct InFolder {
    explicit InFolder(const std::string& dir) : before(std::filesystem::current_path()) {
      std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before;
  } inFolder(files.Path(""));
  const std::string file = "spin.lua";
  Run("function spin() while true do end end\n"
      "looping = setmetatable({}, {__index = spin, __newindex = spin})");
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string starts;
  };
  const Case cases[] = {
      {"Run Source String", [&] { Run("while true do end"); },
       "Error running string: [string \"while true do end\"]:1: "},
      {"Run Source String Named", [&] { zelk.Action(kRunSourceStringNamed, {Text("spin"), Text("\n\nwhile true do end")}); },
       "Error running string: spin:3: "},
      {"Run Source File", [&] { zelk.Action(kRunSourceFile, {Text(file)}); },
       "Error running file '" + file + "': " + file + ":2: "},
      {"Call Lua Function", [&] { Call("spin"); }, "Error calling 'spin': [string \"function spin() while true do end end...\"]:1: "},
      {"a variable's __newindex", [&] { zelk.Action(kSetNumericVariable, {Text("looping.x"), Float(1)}); },
       "Error setting variable 'looping.x': [string \"function spin() while true do end end...\"]:1: "},
      {"a variable's __index", [&] { (void)zelk.FloatExpression(kNumericVar, {Text("looping.x")}); },
       "Error reading variable 'looping.x': [string \"function spin() while true do end end...\"]:1: "},
  };
  Limit(50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    c.run();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.starts + kOverrun);
  }
}

// A host function that holds the thread for longer than the limit, each
// time: the host's time, not the script's. The Lua around it takes far less,
// with room for a loaded machine to stall it.
TEST_F(TimeLimitTest, OnFunctionTimeDoesNotCount) {
  Register("host");
  zelk.OnEvent(kOnFunction, {Text("host")}, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); });
  Run("function main() host() for i = 1, 20000 do end host() for i = 1, 20000 do end end");
  Limit(1000);
  Call("main");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Lua that an "On Function" event runs is the script's time again, and a
// nested run is bounded by the outer run's start; "On Error", after the
// run, may run Lua of its own.
TEST_F(TimeLimitTest, NestedRunsCountAndTheReportRunsFree) {
  Register("again");
  zelk.OnEvent(kOnFunction, {Text("again")}, [&] { Call("spin"); });
  bool handled = false;
  zelk.OnEvent(kOnError, [&] {
    Run("handled = true");
    handled = zelk.IntegerExpression(kBooleanVar, {Text("handled")}) != 0;
  });
  Run("function spin() while true do end end\n"
      "function main() again() while true do end end");
  Limit(50);
  Call("main");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("Error calling 'spin': ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find(kOverrun), std::string::npos) << errors[0];  // the nested call
  EXPECT_EQ(errors[1].rfind("Error calling 'main': ", 0), 0u) << errors[1];
  EXPECT_NE(errors[1].find(kOverrun), std::string::npos) << errors[1];  // and its outer run, at once
  EXPECT_TRUE(handled);
  // The next run starts afresh.
  errors.clear();
  Run("for i = 1, 20000 do end");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace zelk::testing
