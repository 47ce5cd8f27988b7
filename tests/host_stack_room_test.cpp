// Work that the host starts while Lua waits inside a host function (Lua
// started by Call Function) runs on the same Lua stack, above that
// function's arguments. Each operation must
// make its own room there; with Lua's API checks on, one that does not aborts.
#include <gtest/gtest.h>

#include <string>

#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

constexpr int kArguments = 200;
constexpr int kResults = 60;
constexpr int kReturns = 80;

class StackRoomTest : public HostTest {
 protected:
  StackRoomTest() {
    OpenAll();
    zelk.Action(kRegisterFunction, {Text("wide"), Int(0)});
    Run("function many(n) local t = {} for i = 1, n do t[i] = i end return unpack(t) end");
  }

  // Every operation of the event sheet that enters Lua, nested in a host call.
  void EveryOperation() {
    zelk.Action(kSetNumericVariable, {Text("deep.a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u"), Float(5)});
    nested.push_back(zelk.FloatExpression(kNumericVar, {Text("deep.a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u")}));
    zelk.Action(kSetStringVariable, {Text("deep.s"), Text("text")});
    nested.push_back(zelk.TextExpression(kStringVar, {Text("deep.s")}) == "text" ? 1 : 0);
    zelk.Action(kSetBooleanVariable, {Text("deep.b"), Int(1)});
    nested.push_back(static_cast<float>(zelk.IntegerExpression(kBooleanVar, {Text("deep.b")})));
    PushText("#");
    for (int i = 0; i < 30; ++i) PushNumber(static_cast<float>(i));
    Call("select");
    nested.push_back(Number(1));
    PushNumber(kResults);
    Call("many");
    nested.push_back(static_cast<float>(Count()));
    Run("nested_ran = (nested_ran or 0) + 1");
    zelk.Action(kOpenAllLibraries);
    for (int i = 0; i < kReturns; ++i) zelk.Action(kPushNumericReturn, {Float(static_cast<float>(i))});
  }

  std::vector<float> nested;
};

TEST_F(StackRoomTest, OperationsInsideAWideHostCallMakeTheirOwnRoom) {
  zelk.OnEvent(kOnFunction, {Text("wide")}, [this] {
    EXPECT_EQ(zelk.IntegerExpression(kParamCount), kArguments);
    EveryOperation();
  });
  Run("function start() local args = {} for i = 1, " + std::to_string(kArguments) + " do args[i] = i end\n"
      "returned = select('#', wide(unpack(args))) end");
  Call("start");
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(nested, (std::vector<float>{5, 1, 1, 30, kResults}));
  EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("returned")}), kReturns);
  EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("nested_ran")}), 1);
}

// The same, nested through Call Function and a second host call.
TEST_F(StackRoomTest, EveryLevelOfANestedExchangeMakesItsOwnRoom) {
  int depth = 0;
  zelk.OnEvent(kOnFunction, {Text("wide")}, [&] {
    if (++depth < 3) {
      for (int i = 0; i < 25; ++i) PushNumber(static_cast<float>(i));
      Call("again");
    }
    EveryOperation();
  });
  Run("function again(...) return select('#', wide(...)) end");
  Run("function start() local args = {} for i = 1, " + std::to_string(kArguments) + " do args[i] = i end\n"
      "outer = again(unpack(args)) end");
  Call("start");
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("outer")}), kReturns);
  EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("nested_ran")}), 3);
}

}  // namespace
}  // namespace zelk::testing
