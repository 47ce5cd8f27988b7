#include "lua/script_hook.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "lua/protected_call.h"
#include "lua/stack_room.h"
#include "platform/clock.h"

namespace zelk {
namespace {

// The record's registry key: an address no one else has.
char recordKey;

// Timed runs and pauses nest, each inside the last; a bit per level says
// which it is. Lua's limit on nested C calls keeps the nesting far below
// this; levels beyond it count as runs.
constexpr int kLevels = 512;

struct HookRecord {
  const void* tag = &recordKey;  // a value a script put in its place lacks it
  DebugHook debug{nullptr, nullptr, 0};
  unsigned limit = 0;
  int mask = 0;   // the settings of the main thread
  int count = 0;
  int depth = 0;  // runs and pauses open
  int runs = 0;   // of which runs
  std::uint32_t isRun[kLevels / 32] = {};
  std::uint32_t counted = 0;  // ms of the outermost run before `since`
  std::uint32_t since = 0;    // when the clock last started
  int overrun = 0;            // the level of the run found past the limit, while it lasts
  bool inTally = true;        // in hookedStates while its mask is set; not once its finaliser ran
};

// The main threads with a record, so that the host side finds it without a
// registry read; each leaves as its state closes (the record's __gc). A
// state beyond them, or a coroutine, is found through the registry.
struct Known {
  lua_State* main;
  HookRecord* record;
};
Known known[16] = {};

// The finaliser; a script that reaches it through the registry may run it
// early, and the record then only counts no more.
int Forget(lua_State* L) {
  auto* record = static_cast<HookRecord*>(lua_touserdata(L, 1));
  for (Known& k : known)
    if (k.record == record) k = {};
  if (record != nullptr && lua_objlen(L, 1) == sizeof(HookRecord) && record->tag == &recordKey && record->inTally) {
    record->inTally = false;
    if (record->mask != 0) --script_hook::hookedStates;
  }
  return 0;
}

void Remember(lua_State* L, HookRecord* record) {
  for (Known& k : known)
    if (k.main == L) k = {};  // a state closed without its finaliser
  for (Known& k : known) {
    if (k.main == nullptr) {
      k = {L, record};
      return;
    }
  }
}

// The record of L's state; null if there is none or no room to look.
HookRecord* FindInRegistry(lua_State* L) {
  if (lua_gettop(L) >= LUA_MINSTACK && !HasRoom(L, 1)) return nullptr;
  lua_pushlightuserdata(L, &recordKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* record = static_cast<HookRecord*>(lua_touserdata(L, -1));
  bool ours = lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(HookRecord) &&
              record->tag == &recordKey;
  lua_pop(L, 1);
  return ours ? record : nullptr;
}

HookRecord* Find(lua_State* L) {
  for (const Known& k : known)
    if (k.main == L) return k.record;
  return FindInRegistry(L);
}

int InstallTask(lua_State* L) {
  InstallScriptHook(L);
  return 0;
}

HookRecord* FindOrMake(lua_State* L) {
  if (HookRecord* record = Find(L)) return record;
  if (lua_cpcall(L, InstallTask, nullptr) != 0) {
    lua_pop(L, 1);
    return nullptr;
  }
  return Find(L);
}

bool ClockRuns(const HookRecord& r) {
  if (r.depth == 0) return false;
  int top = r.depth - 1;
  return top >= kLevels || (r.isRun[top / 32] >> (top % 32) & 1u) != 0;
}

std::uint32_t Elapsed(const HookRecord& r) { return r.counted + (platform::Milliseconds() - r.since); }

// The clock is read only where it stops or starts: a nested run inside a
// run, or the end of the outermost one, reads nothing.
void Enter(HookRecord& r, bool run) {
  bool was = ClockRuns(r);
  if (run && r.runs++ == 0) {
    r.counted = 0;
    r.overrun = 0;
  }
  if (r.depth < kLevels) {
    std::uint32_t bit = 1u << (r.depth % 32);
    if (run) r.isRun[r.depth / 32] |= bit; else r.isRun[r.depth / 32] &= ~bit;
  }
  ++r.depth;
  bool runs = ClockRuns(r);
  if (was == runs) return;
  std::uint32_t now = platform::Milliseconds();
  if (runs) r.since = now; else r.counted += now - r.since;
}

void Refresh(lua_State* thread, const HookRecord& r);

// A leave with nothing open was entered before the hook was set: ignored.
// Once the run found past the limit is over, the levels around it (the
// "On Error" events of its report among them) get their checks back at the
// usual pace: the time still counts, and an outer run past the limit is
// stopped at its next check.
void Leave(lua_State* L, HookRecord& r, bool run) {
  if (r.depth == 0) return;
  bool was = ClockRuns(r);
  --r.depth;
  if (run && r.runs > 0) --r.runs;
  if (r.overrun > r.depth) {
    r.overrun = 0;
    Refresh(L, r);
  }
  bool runs = ClockRuns(r);
  if (was == runs || r.runs == 0) return;
  std::uint32_t now = platform::Milliseconds();
  if (runs) r.since = now; else r.counted += now - r.since;
}

void Hook(lua_State* L, lua_Debug* ar);

// The settings a thread should have now: once over the limit, a check at
// every instruction, so that a script catching the error cannot go on.
void Refresh(lua_State* thread, const HookRecord& r) {
  int count = r.overrun != 0 && (r.mask & LUA_MASKCOUNT) != 0 ? 1 : r.count;
  if (lua_gethookmask(thread) == r.mask && lua_gethookcount(thread) == count) return;
  lua_sethook(thread, r.mask != 0 ? Hook : nullptr, r.mask, count);
}

// The main thread's settings from both users. A state that had no hook
// starts its timing afresh: what it counted went unseen while it had none.
void Recompute(lua_State* L, HookRecord& r) {
  if (lua_gethook(L) != Hook) {
    r.depth = r.runs = r.overrun = 0;
  }
  bool had = r.mask != 0;
  r.mask = (r.limit != 0 ? LUA_MASKCOUNT : 0) | (r.debug.onEvent != nullptr ? r.debug.mask : 0);
  r.count = r.limit != 0 ? kTimeCheckInstructions : 0;
  if (r.inTally && had != (r.mask != 0)) script_hook::hookedStates += r.mask != 0 ? 1 : -1;
  Refresh(L, r);
}

[[noreturn]] void RaiseOverrun(lua_State* L, const HookRecord& r) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", r.limit);
  luaL_where(L, 0);  // the running function's line
  lua_pushfstring(L, "script ran longer than %s ms", digits);
  lua_concat(L, 2);
  lua_error(L);
  std::abort();  // lua_error never returns
}

void CheckTime(lua_State* L, HookRecord& r) {
  if (r.limit == 0 || r.runs == 0 || !ClockRuns(r)) return;
  if (r.overrun == 0) {
    if (Elapsed(r) <= r.limit) return;
    r.overrun = r.depth;
    Refresh(L, r);
  }
  RaiseOverrun(L, r);
}

int MaskOf(int event) {
  switch (event) {
    case LUA_HOOKCALL: return LUA_MASKCALL;
    case LUA_HOOKRET:
    case LUA_HOOKTAILRET: return LUA_MASKRET;
    case LUA_HOOKLINE: return LUA_MASKLINE;
    default: return LUA_MASKCOUNT;
  }
}

// Lua keeps LUA_MINSTACK free slots for a hook.
void Hook(lua_State* L, lua_Debug* ar) {
  HookRecord* r = Find(L);
  if (r == nullptr) {
    lua_sethook(L, nullptr, 0, 0);
    return;
  }
  Refresh(L, *r);
  if (ar->event == LUA_HOOKCOUNT) CheckTime(L, *r);
  if (r->debug.onEvent != nullptr && (r->debug.mask & MaskOf(ar->event)) != 0) r->debug.onEvent(L, ar, r->debug.user);
}

}  // namespace

void InstallScriptHook(lua_State* L) {
  lua_pushlightuserdata(L, &recordKey);
  auto* record = new (lua_newuserdata(L, sizeof(HookRecord))) HookRecord;
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, Forget);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  Remember(L, record);
}

void SetDebugHook(lua_State* L, const DebugHook* hook) {
  HookRecord* r = FindOrMake(L);
  if (r == nullptr) return;
  r->debug = hook != nullptr ? *hook : DebugHook{nullptr, nullptr, 0};
  Recompute(L, *r);
}

void SetTimeLimit(lua_State* L, unsigned milliseconds) {
  // Nothing to undo: without a record there is no limit.
  HookRecord* r = milliseconds != 0 ? FindOrMake(L) : Find(L);
  if (r == nullptr) return;
  r->limit = milliseconds;
  Recompute(L, *r);
}

unsigned TimeLimit(lua_State* L) {
  HookRecord* r = Find(L);
  return r != nullptr ? r->limit : 0;
}

namespace script_hook {

int hookedStates = 0;

// A state without the hook has nothing to time.
void Start(lua_State* L) {
  if (lua_gethook(L) != Hook) return;
  if (HookRecord* r = Find(L)) Enter(*r, true);
}

void End(lua_State* L) {
  if (lua_gethook(L) != Hook) return;
  if (HookRecord* r = Find(L)) Leave(L, *r, true);
}

void Pause(lua_State* L) {
  if (lua_gethook(L) != Hook) return;
  if (HookRecord* r = Find(L)) Enter(*r, false);
}

void Resume(lua_State* L) {
  if (lua_gethook(L) != Hook) return;
  if (HookRecord* r = Find(L)) Leave(L, *r, false);
}

}  // namespace script_hook

void ApplyHookToThread(lua_State* thread) {
  if (HookRecord* r = Find(thread)) Refresh(thread, *r);
}

}  // namespace zelk
