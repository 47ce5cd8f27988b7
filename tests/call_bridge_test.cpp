// The call bridge on its own, where the host cannot reach: a bridge whose
// state was never made, and DoCall with no live instance.
#include <gtest/gtest.h>

#include <string>

#include "calls/call_function.h"
#include "host/error_record.h"
#include "host/instances.h"
#include "extension/context_owner.h"
#include "context/call_bridge.h"

namespace zelk {
namespace {

const std::string& LastError() { return ErrorRecord::Get().lastError(); }

// Every accessor reads an empty level instead of a frame that is not there.
TEST(CallBridgeWithoutFrames, ReadsAsEmpty) {
  CallBridge bridge;
  bridge.PushParameter(ScriptValue::FromNumber(1));
  bridge.PushReturnValue(ScriptValue::FromNumber(1));
  EXPECT_EQ(LastError(), "Invalid place to push MMF return value");
  EXPECT_EQ(bridge.GetCallResultCount(), 0u);
  EXPECT_EQ(bridge.GetCallResult(1).type, ScriptValue::kNone);
  EXPECT_EQ(LastError(), "Invalid return index");
  EXPECT_EQ(bridge.GetFunctionName(), "");
  EXPECT_EQ(LastError(), "Invalid place to get MMF function name");
  EXPECT_EQ(bridge.GetHostParameterCount(), 0);
  EXPECT_EQ(bridge.GetHostParameter(1).type, ScriptValue::kNone);
  EXPECT_TRUE(bridge.FrameCount() == 0);
}

TEST(CallBridgeWithoutFrames, CallFunctionOnAContextThatIsNotReadyDoesNothing) {
  ContextOwner context;  // never initialised
  CallFunction(context, "f");
  EXPECT_TRUE(context.bridge().FrameCount() == 0);
  EXPECT_EQ(context.hostControlWord(), 0u);
}

// With no instance alive, DoCall raises in the calling Lua code and leaves
// the frames of every bridge alone.
TEST(DoCallWithoutInstance, IsALuaError) {
  ASSERT_EQ(host::Instances::Get().current(), nullptr);
  ContextOwner context;
  context.Initialise();
  ASSERT_TRUE(context.ready());
  lua_State* L = context.state();
  context.bridge().Top().hostReturns.Append(ScriptValue::FromNumber(3));
  ASSERT_EQ(luaL_loadstring(L, "return DoCall('f', 1)"), 0);
  ASSERT_NE(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "DoCall: No current instance");
  EXPECT_EQ(context.bridge().Top().hostReturns.Size(), 1u);
  EXPECT_EQ(context.bridge().Top().functionName, "");
  lua_settop(L, 0);
}

}  // namespace
}  // namespace zelk
