// The application's global values and strings, and the host's collision mask.
#include "lua/lua_arguments.h"
#include "lua/protected_call.h"
#include "host/host_app_record.h"
#include "mmflib/mmf_functions.h"

namespace zelk {
namespace {

// Goes from the current instance's record to the running application, then to the application that
// owns the globals. Values and strings pass different flags, so the two kinds may have different
// owners. The result can be null, and callers must test it before reading a field.
const HostAppRecord* GlobalsOwnerOf(lua_State* L, host::RecordField<std::int32_t> sharesFlag) {
  void* record = RequireCurrentInstance(L).record;
  return GlobalsOwner(RunningApp(host::RunHeaderOf(record)), sharesFlag);
}

// No count rule here. With no application record there are no globals to
// be in range of.
int GetGlobalValue(lua_State* L) {
  constexpr const char* kFailure = "Global value id out of range";
  const HostAppRecord* app = GlobalsOwnerOf(L, app_field::kValuesFromParent);
  if (app == nullptr) RaiseMessage(L, kFailure);
  // The count comes from the same application as the array, so the range checked is that of the
  // array read. Scripts count from 1 and entries from 0: value 3 is entry 2.
  std::uint32_t index = OneBasedIndexArgument(L, 1, Read(app, app_field::kValueCount), kFailure);
  PushValueEntry(L, host::value_entry::At(Read(app, app_field::kValues), index));
  return 1;
}

int GetGlobalString(lua_State* L) {
  constexpr const char* kFailure = "Global string id out of range";
  const HostAppRecord* app = GlobalsOwnerOf(L, app_field::kStringsFromParent);
  if (app == nullptr) RaiseMessage(L, kFailure);
  // The index must be checked before the pointer array is touched, since it is used below without
  // another test.
  std::uint32_t index = OneBasedIndexArgument(L, 1, Read(app, app_field::kStringCount), kFailure);
  lua_pushstring(L, Read(app, app_field::kStrings)[index]);  // null: nil
  return 1;
}

// The arguments reach the host unchanged, in the script's order; a zero
// answer is true.
int TestPoint(lua_State* L) {
  CheckArgumentCount(L, 3);
  void* record = RequireCurrentInstance(L).record;
  auto test = host::RoutineOf(record, host::run_header::kTestPoint);
  // Separate declarations convert the arguments from left to right; inside the call's own argument
  // list C++ would leave that order open.
  host::HostWord x = IntegerArgument(L, 1), y = IntegerArgument(L, 2);
  host::HostWord layer = IntegerArgument(L, 3);
  lua_pushboolean(L, test(record, x, y, layer, 0) == 0);
  return 1;
}

// Works as TestPoint does, with the rectangle passed on as position and size; no far corner is
// computed here.
int TestRect(lua_State* L) {
  CheckArgumentCount(L, 5);
  void* record = RequireCurrentInstance(L).record;
  auto test = host::RoutineOf(record, host::run_header::kTestRect);
  host::HostWord x = IntegerArgument(L, 1), y = IntegerArgument(L, 2);
  host::HostWord width = IntegerArgument(L, 3), height = IntegerArgument(L, 4);
  host::HostWord layer = IntegerArgument(L, 5);
  lua_pushboolean(L, test(record, x, y, width, height, layer, 0) == 0);
  return 1;
}

// These entries go straight into mmf, while the collision functions below get a table of their own
// inside it.
constexpr MmfFunction kGlobalFunctions[] = {
    {"GetGlobalValue", LuaFunction<GetGlobalValue>,
     {"n: integer", "value: number|string", "The application's global value n, from 1: a number, or a string for a value that holds text."}},
    {"GetGlobalString", LuaFunction<GetGlobalString>,
     {"n: integer", "text: string?", "The application's global string n, from 1; nil when the host holds no text there."}},
};

constexpr MmfFunction kCollisionMaskFunctions[] = {
    {"TestPoint", LuaFunction<TestPoint>,
     {"x: integer, y: integer, layer: integer", "free: boolean", "Whether the point is free of the frame's collision mask on the layer."}},
    {"TestRect", LuaFunction<TestRect>,
     {"x: integer, y: integer, width: integer, height: integer, layer: integer", "free: boolean", "Whether the rectangle is free of the frame's collision mask on the layer."}},
};

}  // namespace

std::span<const MmfFunction> GlobalFunctions() { return kGlobalFunctions; }
// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const MmfFunction> CollisionMaskFunctions() { return kCollisionMaskFunctions; }

}  // namespace zelk
