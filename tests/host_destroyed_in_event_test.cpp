// A host may destroy an instance inside an event that the instance raised,
// "On Function" from a host call or "On Error" from a report, and frees its
// record at once. The call that raised the event ends cleanly: its Lua
// state lives on until the call returns, and no event is raised on the
// destroyed instance again (the headless host stops the run if one is).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/calling_convention.h"
#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

// The fixture's instance watches; `doomed`, created after it, is the
// current one, on which Lua's host calls and the reports raise events. A
// proxy in doomed's state writes local value 1 of the current instance
// when the state closes.
class DestroyedInEventTest : public HostTest {
 protected:
  DestroyedInEventTest() { MakeDoomed(); }

  void MakeDoomed() {
    zelk.Action(kSetLocalValue, {Int(1), Float(0)});
    doomed = &host.Create();
    doomed->Action(kOpenAllLibraries);
    doomed->Action(kRegisterFunction, {Text("bye"), Int(0)});
    doomed->Action(kRunSourceString, {Text("keep = newproxy(true)\n"
                                           "getmetatable(keep).__gc = function() mmf.LocalStore.SetValue(1, 99) end")});
  }

  float LocalValue(Instance& instance, Word id) { return instance.FloatExpression(kLocalVal, {Int(id)}); }

  // Destroys doomed in its event; `then` runs in the same event, after.
  void DestroyIn(Word event, std::vector<Param> params, std::function<void()> then = [] {}) {
    doomed->OnEvent(event, std::move(params), [this, then] {
      host.Destroy(*doomed);
      doomed = nullptr;
      EXPECT_EQ(LocalValue(zelk, 1), 0.0f) << "the state closed while its call was still running";
      then();
    });
  }

  Instance* doomed = nullptr;
};

// Lua goes on after the host call that destroyed its instance: it allocates,
// collects, and reaches the instance that is current now.
constexpr const char* kWorkAfter =
    "local t = {} for i = 1, 500 do t[i] = tostring(i) .. 'x' end\n"
    "collectgarbage()\n"
    "mmf.LocalStore.SetValue(2, #t)\n";

TEST_F(DestroyedInEventTest, OnFunctionFromAHostCall) {
  doomed->Action(kRunSourceString, {Text(std::string("function f() bye()\n") + kWorkAfter + "return #t end")});
  DestroyIn(kOnFunction, {Text("bye")});
  doomed->Action(kCallFunction, {Text("f")});
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(LocalValue(zelk, 2), 500.0f) << "the Lua work after the host call";
  EXPECT_EQ(LocalValue(zelk, 1), 99.0f) << "the state closes when the call returns";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A refused argument's report destroys the instance before its "On
// Function" would be raised: it is not raised, and Lua goes on.
TEST_F(DestroyedInEventTest, OnErrorFromAReportInAHostCall) {
  doomed->Action(kRunSourceString, {Text(std::string("function f() bye({})\n") + kWorkAfter + "end")});
  DestroyIn(kOnError, {});
  int onFunction = 0;
  doomed->OnEvent(kOnFunction, {Text("bye")}, [&] { ++onFunction; });
  doomed->Action(kCallFunction, {Text("f")});
  EXPECT_EQ(onFunction, 0);
  EXPECT_EQ(LocalValue(zelk, 2), 500.0f);
  EXPECT_EQ(LocalValue(zelk, 1), 99.0f);
}

// Reports of the call itself, each with work of ours after it: the failed
// call's level is popped, the other refused results are stored, an
// expression's result is not written into the freed record. Reports made
// after the destruction go to the instance that is current then.
TEST_F(DestroyedInEventTest, OnErrorFromTheCallsOwnReports) {
  const std::function<void(Instance&)> triggers[] = {
      [](Instance& i) { i.Action(kCallFunction, {Text("missing")}); },
      [](Instance& i) {
        i.Action(kRunSourceString, {Text("function two() return {}, {} end")});
        i.Action(kCallFunction, {Text("two")});
      },
      [](Instance& i) { (void)i.FloatExpression(kNumericReturn, {Int(3)}); },
      [](Instance& i) { (void)i.TextExpression(kStringVar, {Text("nothing.here")}); },
      [](Instance& i) { i.Action(kRunSourceString, {Text("x = = 1")}); },
  };
  for (std::size_t n = 0; n < std::size(triggers); ++n) {
    if (doomed == nullptr) MakeDoomed();
    errors.clear();
    DestroyIn(kOnError, {});
    triggers[n](*doomed);
    EXPECT_EQ(doomed, nullptr) << n;
    EXPECT_EQ(LocalValue(zelk, 1), 99.0f) << n;
    EXPECT_LE(errors.size(), 1u) << n << ": " << errors.back();
  }
  EXPECT_TRUE(host.faults().empty()) << host.faults().front();
}

// Destroyed and another created in the same event, maybe in the very
// record: the new one is current, works at once and after, and hears the
// old state's last word when the call returns.
TEST_F(DestroyedInEventTest, DestroyedAndAnotherCreatedInTheSameEvent) {
  doomed->Action(kRunSourceString, {Text(std::string("function f() bye()\n") + kWorkAfter + "end")});
  Instance* next = nullptr;
  DestroyIn(kOnFunction, {Text("bye")}, [&] {
    next = &host.Create();
    next->Action(kOpenAllLibraries);
    next->Action(kRunSourceString, {Text("function g(x) return x * 2 end")});
    // Perhaps in the freed record: the running call on the old one must not
    // pass for a call on the new one.
    next->Action(kSetLocalValue, {Int(3), Float(7)});
    EXPECT_EQ(LocalValue(*next, 3), 7.0f) << "its local store, while the old instance's call still runs";
    next->Action(kPushNumericParameter, {Float(5)});
    next->Action(kCallFunction, {Text("g")});
    EXPECT_EQ(next->FloatExpression(kNumericReturn, {Int(1)}), 10.0f) << "its parameters, in that call too";
  });
  doomed->Action(kCallFunction, {Text("f")});
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(LocalValue(*next, 2), 500.0f);
  EXPECT_EQ(LocalValue(*next, 1), 99.0f);
  next->Action(kPushNumericParameter, {Float(21)});
  next->Action(kCallFunction, {Text("g")});
  EXPECT_EQ(next->FloatExpression(kNumericReturn, {Int(1)}), 42.0f);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A console chunk whose report's "On Error" destroys its instance: the
// export is an entry on it, so the state closes only once the chunk's run
// is over, and the proxy's __gc runs after the export returns.
TEST_F(DestroyedInEventTest, OnErrorOfAConsoleChunk) {
  using Write = void (*)(const char* text, unsigned length, void* user);
  using ConsoleRun = Word(ZELK_CALL*)(void* object, const char* chunk, Write write, void* user);
  auto consoleRun = host.Export<ConsoleRun>("ZelkConsoleRun");
  DestroyIn(kOnError, {});
  void* record = doomed->record();
  EXPECT_EQ(consoleRun(record, "local t = {} for i = 1, 100 do t[i] = {} end error('typed')", nullptr, nullptr), 2u);
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(LocalValue(zelk, 1), 99.0f) << "the state closes when the export returns";
  EXPECT_TRUE(host.faults().empty()) << host.faults().front();
}

}  // namespace
}  // namespace zelk::testing
