// The call frames on their own, where the host cannot reach: frames whose
// state was never made, and DoCall with no live instance.
#include <gtest/gtest.h>

#include <string>

#include "calls/call_function.h"
#include "host/error_record.h"
#include "host/instances.h"
#include "extension/context_owner.h"
#include "context/call_frames.h"

namespace zelk {
namespace {

const std::string& LastError() { return ErrorRecord::Get().lastError(); }

// Every accessor reads an empty level instead of a frame that is not there.
TEST(CallFramesNeverSetUp, ReadsAsEmpty) {
  CallFrames frames;
  frames.PushParameter(ScriptValue::FromNumber(1));
  frames.PushReturnValue(ScriptValue::FromNumber(1));
  EXPECT_EQ(LastError(), "Invalid place to push MMF return value");
  EXPECT_EQ(frames.GetCallResultCount(), 0u);
  EXPECT_EQ(frames.GetCallResult(1).type, ScriptValue::kNone);
  EXPECT_EQ(LastError(), "Invalid return index");
  EXPECT_EQ(frames.GetFunctionName(), "");
  EXPECT_EQ(LastError(), "Invalid place to get MMF function name");
  EXPECT_EQ(frames.GetHostParameterCount(), 0);
  EXPECT_EQ(frames.GetHostParameter(1).type, ScriptValue::kNone);
  EXPECT_TRUE(frames.FrameCount() == 0);
}

TEST(CallFramesNeverSetUp, CallFunctionOnAContextThatIsNotReadyDoesNothing) {
  extension::ContextOwner context;  // never initialised
  CallFunction(context, "f");
  EXPECT_TRUE(context.frames().FrameCount() == 0);
  EXPECT_EQ(context.hostControlWord(), 0u);
}

// With no instance alive, DoCall raises in the calling Lua code and leaves
// the frames of every context alone.
TEST(DoCallWithoutInstance, IsALuaError) {
  ASSERT_EQ(host::Instances::Get().current(), nullptr);
  extension::ContextOwner context;
  context.Initialise();
  ASSERT_TRUE(context.ready());
  lua_State* L = context.state();
  context.frames().Top().hostReturns.Append(ScriptValue::FromNumber(3));
  ASSERT_EQ(luaL_loadstring(L, "return DoCall('f', 1)"), 0);
  ASSERT_NE(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "DoCall: No current instance");
  EXPECT_EQ(context.frames().Top().hostReturns.Size(), 1u);
  EXPECT_EQ(context.frames().Top().functionName, "");
  lua_settop(L, 0);
}

}  // namespace
}  // namespace zelk
