#pragma once
// The functions of the `mmf` table and the rules that they share. Each acts
// on the current instance, whichever Lua state calls it, and fails with a
// Lua error whose value is the bare message.
#include <cstddef>
#include <cstdint>
#include <span>

#include <lua.hpp>

#include "host/host_records.h"

namespace zelk {

class ScriptContext;

struct MmfFunction {
  const char* name;
  lua_CFunction function;
};

// The parts of the table, each in the order in which it is installed.
std::span<const MmfFunction> GlobalFunctions();         // globals_collision.cpp
std::span<const MmfFunction> LocalStoreFunctions();     // local_store_functions.cpp
std::span<const MmfFunction> CollisionMaskFunctions();  // globals_collision.cpp
std::span<const MmfFunction> ObjectFunctions();         // object_functions.cpp

// Raises "Invalid parameter count" unless exactly `count` arguments were given.
void CheckArgumentCount(lua_State* L, int count);

// The current instance: its ready context and its object record, through
// which the host's routines and records are reached. Raises when there is none.
struct CurrentInstance {
  ScriptContext& context;
  void* record;
};
CurrentInstance RequireCurrentInstance(lua_State* L);

// The exported object named by argument 1, after the count check; null for
// an ID exported with a null object.
HostObjectRecord* ResolveObjectArgument(lua_State* L, int count);

// Pushes a tagged value by its tag; an unknown tag gives nil.
void PushValueEntry(lua_State* L, const std::byte* entry);

}  // namespace zelk
