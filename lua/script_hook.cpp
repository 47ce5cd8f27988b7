#include "lua/script_hook.h"

#include <new>

#include "lua/protected_call.h"
#include "lua/stack_room.h"

namespace zelk {
namespace {

// The record's registry key: an address no one else has. The registry is
// shared by every thread of a state, so coroutines find it too.
char recordKey;

struct HookRecord {
  const void* tag = &recordKey;
  DebugHook debug{nullptr, nullptr, 0};
};

HookRecord* Find(lua_State* L) {
  if (!HasRoom(L, 1)) return nullptr;
  lua_pushlightuserdata(L, &recordKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* record = static_cast<HookRecord*>(lua_touserdata(L, -1));
  bool ours = lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(HookRecord) &&
              record->tag == &recordKey;
  lua_pop(L, 1);
  return ours ? record : nullptr;
}

HookRecord* FindOrMake(lua_State* L) {
  if (HookRecord* record = Find(L)) return record;
  auto install = [](lua_State* state) { InstallScriptHook(state); };
  if (RunProtected(L, install) != 0) {
    lua_pop(L, 1);
    return nullptr;
  }
  return Find(L);
}

void Hook(lua_State* L, lua_Debug* ar) {
  HookRecord* record = Find(L);
  if (record == nullptr) return;
  if (lua_gethookmask(L) != record->debug.mask) ApplyHookToThread(L);
  if (record->debug.onEvent != nullptr) record->debug.onEvent(L, ar, record->debug.user);
}

}  // namespace

void InstallScriptHook(lua_State* L) {
  lua_pushlightuserdata(L, &recordKey);
  new (lua_newuserdata(L, sizeof(HookRecord))) HookRecord();
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void SetDebugHook(lua_State* L, const DebugHook* hook) {
  HookRecord* record = FindOrMake(L);
  if (record == nullptr) return;
  record->debug = hook != nullptr ? *hook : DebugHook{nullptr, nullptr, 0};
  ApplyHookToThread(L);
}

void ApplyHookToThread(lua_State* thread) {
  HookRecord* record = Find(thread);
  int mask = record != nullptr && record->debug.onEvent != nullptr ? record->debug.mask : 0;
  if (mask == 0) lua_sethook(thread, nullptr, 0, 0);
  else lua_sethook(thread, Hook, mask, 0);
}

}  // namespace zelk
