#pragma once
// The functions of the `mmf` table and the rules that they share. Each acts
// on the current instance, whichever Lua state calls it, and fails with a
// Lua error whose value is the bare message.
#include <cstddef>
#include <cstdint>
#include <span>

#include <lua.hpp>

#include "lua/lua_arguments.h"
#include "lua/lua_signature.h"
#include "lua/protected_call.h"
#include "context/script_context.h"
#include "host/host_records.h"
#include "host/instances.h"
#include "host/run_object.h"
#include "context/export_registry.h"

namespace zelk {

struct MmfFunction {
  const char* name;
  lua_CFunction function;
  LuaSignature signature;  // for the editors' definition files
};

// The parts of the table, each in the order in which it is installed.
std::span<const MmfFunction> GlobalFunctions();         // globals_collision.cpp
std::span<const MmfFunction> LocalStoreFunctions();     // local_store_functions.cpp
std::span<const MmfFunction> CollisionMaskFunctions();  // globals_collision.cpp
std::span<const MmfFunction> ObjectFunctions();         // object_functions.cpp

// The shared rules are inline: every mmf call passes through them.

// Raises "Invalid parameter count" unless exactly `count` arguments were given.
inline void CheckArgumentCount(lua_State* L, int count) {
  if (lua_gettop(L) != count) RaiseMessage(L, "Invalid parameter count");
}

// The current instance's ready context. Without one there is no registry,
// no store and no run header to use: the instance's creation failed, or no
// instance is alive.
inline ScriptContext& RequireCurrentContext(lua_State* L) {
  ScriptContext* context = CurrentContext();
  if (context == nullptr) RaiseMessage(L, "No current instance");
  return *context;
}

// The current instance: its ready context and its object record, through
// which the host's routines and records are reached. Raises when there is none.
struct CurrentInstance {
  ScriptContext& context;
  void* record;
};
inline CurrentInstance RequireCurrentInstance(lua_State* L) {
  ScriptContext& context = RequireCurrentContext(L);
  return {context, host::ObjectRecordOf(host::Instances::Get().current())};
}

// The exported object named by argument 1, once the call is found to have
// exactly `argumentCount` arguments, the ID among them: a count, not the
// index of an argument. Null for an ID exported with a null object.
inline HostObjectRecord* ResolveObjectArgument(lua_State* L, int argumentCount) {
  CheckArgumentCount(L, argumentCount);
  ScriptContext& context = RequireCurrentContext(L);
  return GetExportedObject(context, L, IntegerArgument(L, 1));
}

// Pushes a tagged value by its tag; an unknown tag gives nil.
void PushValueEntry(lua_State* L, const std::byte* entry);

}  // namespace zelk
