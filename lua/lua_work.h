#pragma once
// Every piece of host-side Lua work runs through RunLuaWork, in phases fixed
// here, so that no worker writes them out again:
//   1. the entry's precision: 53 bits, with the host's word published for
//      the events that DoCall raises; and the script time limit's clock,
//      which runs until the report;
//   2. a protected prelude under the traceback handler: the work's room on
//      the stack is made there first (lua_checkstack raises when the stack
//      cannot grow for memory), then the work pushes what it calls;
//   3. one call of that, under the handler: a lua_pcall of its own, nested
//      in no other protected call, or, for "Call Lua Function", made inside
//      the prelude's protected call, which costs it the one more of Lua's C
//      levels that it always cost (see LuaCallDepth);
//   4. the collect of what the host needs from the results, protected;
//   5. the stack back at its entry height, on every path;
//   6. the report, when nothing of the work is left half done.
// Outside protection stand only calls that neither allocate nor raise:
// reading and lowering the height, moving and reading values that stand on
// the stack, and pushing the runner and the handler, which the registry
// holds, into the LUA_MINSTACK slots that Lua keeps above the base of every
// call, where every entry from the host side finds its level (an entry that
// a caller of its own left higher up asks lua_checkstack there first; see
// GrowOutside). A collect that only reads numbers, booleans and strings as
// they stand cannot raise either, and runs in place. After a failure for
// memory the collection runs through the runner, protected.
// A work may also state a raw prelude, tried before phase 2 where its room
// fits in those slots: it uses only calls that neither allocate nor raise
// (raw reads of tables, pushing what the registry holds, the interned keys
// of lua/interned_keys.h, numbers and truths), and either does the whole
// prelude, the call then made by lua_pcall straight, or declines, and the
// protected prelude runs instead.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <lua.hpp>

#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/script_hook.h"
#include "lua/stack_room.h"
#include "lua/traceback.h"

namespace zelk {

enum class LuaPhase { kPrelude, kCall, kCollect };

// A failed phase: Lua's status, with the error value on top of the stack,
// or kNoRoom, with nothing pushed, when the work's room is beyond Lua's limit.
struct LuaFailure {
  static constexpr int kNoRoom = -1;
  int status;
  LuaPhase phase;
  std::string_view traceback;  // of a run-time error, when the handler ran
};

// What a prelude returns when it did the whole work and nothing is called.
inline constexpr int kNothingToCall = -1;
// What a raw prelude returns when it leaves the work to the protected one.
inline constexpr int kDeclined = -2;

enum class LuaCollect { kNone, kInPlace, kProtected };

// How the work's one call is made: straight, or through the runner, which
// costs it one more of Lua's C levels. Calls that events nest through Lua
// ("Call Lua Function" in "On Function") take the runner when they are
// nested (the work's `nested`), so that Lua's limit stops them about 100
// levels deep, well within the host's own stack; the outermost one is made
// straight, raw or protected, so that the function sees one stack either
// way, with no runner's level below it.
// A work whose prelude does it all makes no call, and needs no handler: Lua
// code runs there only through the metamethods of what it reads, each read
// under a traced protected call of its own where there is a metatable.
enum class LuaCallDepth { kNoCall, kOneLevel, kTwoLevels };

// A work is a type with
//   std::size_t room;                     the slots its prelude pushes at most
//   static constexpr LuaCollect kCollect; how its results are read
//   static constexpr LuaCallDepth kDepth; what its call costs of Lua's levels
//   int Prelude(lua_State*);              pushes a function and its arguments
//                                         last and returns their count, or
//                                         kNothingToCall
//   int RawPrelude(lua_State*);           optional: the same, or kDeclined
//   bool nested;                          for kTwoLevels: the call nests
//   void Collect(lua_State*, int first);  reads the results, from `first`
//   void Fail(lua_State*, const LuaFailure&);  words a failed phase
//   void Report();                        reports, once the stack is back
template <class Work>
void RunLuaWork(lua_State* L, std::uint32_t& hostWord, Work& work);

// ---- the runner's own mechanics

namespace detail {

// The handler, the runner for the prelude, its copy for the collect, and
// the runner again for a collection after memory ran out.
inline constexpr int kOutsideSlots = 4;

// Lua 5.1 has no emergency collection: garbage stays until a step runs, and
// with the heap full nothing runs that would take one. After a failure for
// memory, with the failed run's own values already let go, a full
// collection runs, protected, before the failure is worded.
template <class Work>
void Failed(lua_State* L, Work& work, const LuaFailure& failure) {
  if (failure.status == LUA_ERRMEM) CollectGarbage(L);
  work.Fail(L, failure);
}

// Makes `slots` free above `top` where the room Lua keeps is not enough.
bool GrowOutside(lua_State* L, int slots);
inline bool ReserveOutside(lua_State* L, int top, int slots) {
  return top + slots <= LUA_MINSTACK || GrowOutside(L, slots);
}

// Puts the stack back at its entry height on every path, exceptions of
// ours included.
class EntryHeight {
 public:
  explicit EntryHeight(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~EntryHeight() { lua_settop(L_, top_); }  // costs what reading it would
  int top() const { return top_; }
  EntryHeight(const EntryHeight&) = delete;
  EntryHeight& operator=(const EntryHeight&) = delete;

 private:
  lua_State* L_;
  int top_;
};

template <class Work>
struct Prelude {
  Work* work;
  int arguments = kNothingToCall;
  bool noRoom = false;
  bool calling = false;  // past the prelude, in the call made inside the runner

  // The prelude runs with nothing below it in the runner's frame, where Lua
  // keeps LUA_MINSTACK free.
  bool MakeRoom(lua_State* L) {
    if (work->room <= LUA_MINSTACK || HasRoom(L, work->room)) return true;
    noRoom = true;
    return false;
  }

  // Leaves the function and its arguments on top; what it left below stays
  // behind.
  static int Run(lua_State* L, void* data) {
    auto& self = *static_cast<Prelude*>(data);
    return RaiseIfThrown(L, [&] {
      if (!self.MakeRoom(L)) return 0;
      self.arguments = self.work->Prelude(L);
      return self.arguments == kNothingToCall ? 0 : self.arguments + 1;
    });
  }

  // The prelude, then its call made here: results from the function's slot.
  static int RunAndCall(lua_State* L, void* data) {
    auto& self = *static_cast<Prelude*>(data);
    int function = 0;
    RaiseIfThrown(L, [&] {
      if (self.MakeRoom(L)) self.arguments = self.work->Prelude(L);
      if (self.arguments != kNothingToCall) function = lua_gettop(L) - self.arguments;
      return 0;
    });
    if (function == 0) return 0;
    self.calling = true;
    lua_call(L, self.arguments, LUA_MULTRET);
    return lua_gettop(L) - function + 1;
  }
};

template <class Work>
int Collect(lua_State* L, void* data) {
  return RaiseIfThrown(L, [&] {
    static_cast<Work*>(data)->Collect(L, 1);
    return 0;
  });
}

template <class Work>
void Collect(lua_State* L, Work& work, int first, int handler) {
  if constexpr (Work::kCollect == LuaCollect::kInPlace) {
    work.Collect(L, first);
  } else if constexpr (Work::kCollect == LuaCollect::kProtected) {
    ProtectedTask collectTask{Collect<Work>, &work};
    if (int status = CallRunner(L, collectTask, lua_gettop(L) - first + 1, 0, handler))
      Failed(L, work, {status, LuaPhase::kCollect, TracebackOf(status, handler)});
  }
}

// The work's one call, straight, with its function and arguments on top,
// then the collect of its results. Inlined, as on the hot path of a call.
template <class Work>
[[gnu::always_inline]] inline void CallAndCollect(lua_State* L, Work& work, int arguments, int handler) {
  int function = lua_gettop(L) - arguments;
  if (int status = lua_pcall(L, arguments, LUA_MULTRET, handler)) {
    Failed(L, work, {status, LuaPhase::kCall, TracebackOf(status, handler)});
    return;
  }
  Collect(L, work, function, handler);
}

template <class Work>
concept HasRawPrelude = requires(Work& work, lua_State* L) { work.RawPrelude(L); };

// The raw prelude, where its room is within the slots Lua keeps; true when
// it did the work, its call and collect included. Its call costs one of
// Lua's C levels, so a work takes this way only where no call nests.
template <class Work>
bool RunRaw(lua_State* L, Work& work, int top) {
  constexpr bool kCalls = Work::kDepth != LuaCallDepth::kNoCall;
  static_assert(Work::kCollect != LuaCollect::kProtected, "a protected collect takes the runner");
  if (top + static_cast<int>(kHandlerSlots + work.room) > LUA_MINSTACK) return false;
  int handler = 0;
  if constexpr (kCalls) {
    ClearTraceback();
    handler = PushHandlerSlot(L, top);
  }
  int arguments = work.RawPrelude(L);
  if (arguments == kDeclined) {
    lua_settop(L, top);
    return false;
  }
  if (kCalls && arguments != kNothingToCall) CallAndCollect(L, work, arguments, handler);
  return true;
}

template <class Work>
void RunPhases(lua_State* L, Work& work, int top) {
  constexpr bool kCalls = Work::kDepth != LuaCallDepth::kNoCall;
  constexpr bool kCallInside = Work::kDepth == LuaCallDepth::kTwoLevels;
  static_assert(!kCallInside || Work::kCollect != LuaCollect::kProtected, "the runner, then its results");
  if constexpr (HasRawPrelude<Work>) {
    if (RunRaw(L, work, top)) return;
  }
  if (!ReserveOutside(L, top, kOutsideSlots)) [[unlikely]] {
    Failed(L, work, {LuaFailure::kNoRoom, LuaPhase::kPrelude, {}});
    return;
  }
  int handler = 0;
  if constexpr (kCalls) {
    ClearTraceback();  // for the handler's slot, read unchecked
    handler = PushHandlerSlot(L, top);
  }
  if (int status = PushRunner(L)) [[unlikely]] {  // a script replaced it, and it could not be made again
    Failed(L, work, {status, LuaPhase::kPrelude, {}});
    return;
  }
  Prelude<Work> prelude{&work};

  // One protected call of the runner carries the prelude and the call.
  if constexpr (kCallInside) {
    if (work.nested) {
      ProtectedTask task{Prelude<Work>::RunAndCall, &prelude};
      if (int status = CallRunner(L, task, 0, LUA_MULTRET, handler)) {
        LuaPhase phase = prelude.calling ? LuaPhase::kCall : LuaPhase::kPrelude;
        Failed(L, work, {status, phase, TracebackOf(status, handler)});
      } else if (prelude.noRoom) {
        Failed(L, work, {LuaFailure::kNoRoom, LuaPhase::kPrelude, {}});
      } else if (prelude.arguments != kNothingToCall) {
        Collect(L, work, top + 1 + (handler != 0 ? 1 : 0), handler);
      }
      return;
    }
  }

  if constexpr (Work::kCollect == LuaCollect::kProtected) lua_pushvalue(L, -1);
  ProtectedTask preludeTask{Prelude<Work>::Run, &prelude};
  if (int status = CallRunner(L, preludeTask, 0, LUA_MULTRET, handler)) {
    Failed(L, work, {status, LuaPhase::kPrelude, TracebackOf(status, handler)});
    return;
  }
  if (prelude.noRoom) {
    Failed(L, work, {LuaFailure::kNoRoom, LuaPhase::kPrelude, {}});
    return;
  }
  if (!kCalls || prelude.arguments == kNothingToCall) return;

  CallAndCollect(L, work, prelude.arguments, handler);
}

}  // namespace detail

template <class Work>
void RunLuaWork(lua_State* L, std::uint32_t& hostWord, Work& work) {
  PrecisionGuard precision(hostWord);
  {
    detail::EntryHeight height(L);
    TimedRun timed(L);  // over before the report, whose events are the sheet's
    detail::RunPhases(L, work, height.top());
  }
  work.Report();
}

}  // namespace zelk
