#pragma once
// Every piece of host-side Lua work runs through RunLuaWork, in phases fixed
// here, so that no worker writes them out again:
//   1. the entry's precision: 53 bits, with the host's word published for
//      the events that DoCall raises;
//   2. a protected prelude under the traceback handler: the work's room on
//      the stack is made there first (lua_checkstack raises when the stack
//      cannot grow for memory), then the work pushes what it calls;
//   3. one lua_pcall of that, under the handler and nested in no other
//      protected call, so that work started by events nests as deep as Lua
//      allows;
//   4. the collect of what the host needs from the results, protected;
//   5. the stack back at its entry height, on every path;
//   6. the report, when nothing of the work is left half done.
// Outside protection stand only calls that neither allocate nor raise:
// reading and lowering the height, moving and reading values that stand on
// the stack, and pushing the runner and the handler, which the registry
// holds, into the LUA_MINSTACK slots that Lua keeps above the base of every
// call (an entry found higher up has them grown first, under lua_cpcall).
// A collect that only reads numbers, booleans and strings as they stand
// cannot raise either, and runs in place.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <lua.hpp>

#include "lua/precision_guard.h"
#include "lua/protected_call.h"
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

enum class LuaCollect { kNone, kInPlace, kProtected };

// How the work's one call is made: straight, or through the runner, which
// costs it one more of Lua's C levels. Calls that events nest through Lua
// ("Call Lua Function" in "On Function") take the runner, so that Lua's
// limit stops them about 100 levels deep, well within the host's own stack.
enum class LuaCallDepth { kOneLevel, kTwoLevels };

// A work is a type with
//   std::size_t room;                     the slots its prelude pushes at most
//   static constexpr LuaCollect kCollect; how its results are read
//   static constexpr LuaCallDepth kDepth; what its call costs of Lua's levels
//   int Prelude(lua_State*);              pushes a function and its arguments
//                                         last and returns their count, or
//                                         kNothingToCall
//   void Collect(lua_State*, int first);  reads the results, from `first`
//   void Fail(lua_State*, const LuaFailure&);  words a failed phase
//   void Report();                        reports, once the stack is back
template <class Work>
void RunLuaWork(lua_State* L, std::uint32_t& hostWord, Work& work);

// ---- the runner's own mechanics

namespace detail {

// The handler, the runner for the prelude, its copy for the call or the
// collect, and the runner again for a collection after memory ran out.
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

// Makes `slots` free above the top where the room Lua keeps is not enough.
bool ReserveOutside(lua_State* L, int slots);

// Puts the stack back at its entry height on every path, exceptions of
// ours included.
class EntryHeight {
 public:
  explicit EntryHeight(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~EntryHeight() { lua_settop(L_, top_); }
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

  static int Run(lua_State* L, void* data) {
    auto& self = *static_cast<Prelude*>(data);
    return RaiseIfThrown(L, [&] {
      if (!HasRoom(L, self.work->room)) {
        self.noRoom = true;
        return 0;
      }
      self.arguments = self.work->Prelude(L);
      return self.arguments == kNothingToCall ? 0 : self.arguments + 1;  // what it left below stays behind
    });
  }
};

// The work's function, with its arguments, called from inside the runner.
inline int CallInside(lua_State* L, void*) {
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

template <class Work>
int Collect(lua_State* L, void* data) {
  return RaiseIfThrown(L, [&] {
    static_cast<Work*>(data)->Collect(L, 1);
    return 0;
  });
}

template <class Work>
void RunPhases(lua_State* L, Work& work) {
  if (!ReserveOutside(L, kOutsideSlots)) {
    Failed(L, work, {LuaFailure::kNoRoom, LuaPhase::kPrelude, {}});
    return;
  }
  int handler = PushTracebackHandler(L);
  if (int status = PushRunner(L)) {  // a script replaced it, and it could not be made again
    Failed(L, work, {status, LuaPhase::kPrelude, {}});
    return;
  }
  constexpr bool kCallInside = Work::kDepth == LuaCallDepth::kTwoLevels;
  static_assert(!kCallInside || Work::kCollect != LuaCollect::kProtected, "one copy of the runner");
  if constexpr (Work::kCollect == LuaCollect::kProtected || kCallInside) lua_pushvalue(L, -1);

  Prelude<Work> prelude{&work};
  ProtectedTask preludeTask{Prelude<Work>::Run, &prelude};
  if (int status = CallRunner(L, preludeTask, 0, LUA_MULTRET, handler)) {
    Failed(L, work, {status, LuaPhase::kPrelude, TracebackOf(status, handler)});
    return;
  }
  if (prelude.noRoom) {
    Failed(L, work, {LuaFailure::kNoRoom, LuaPhase::kPrelude, {}});
    return;
  }
  if (prelude.arguments == kNothingToCall) return;

  int function = lua_gettop(L) - prelude.arguments;
  int status = 0;
  if constexpr (kCallInside) {
    ProtectedTask callTask{CallInside, nullptr};
    status = CallRunner(L, callTask, prelude.arguments + 1, LUA_MULTRET, handler);
    --function;  // the results start where the runner stood
  } else {
    status = lua_pcall(L, prelude.arguments, LUA_MULTRET, handler);
  }
  if (status != 0) {
    Failed(L, work, {status, LuaPhase::kCall, TracebackOf(status, handler)});
    return;
  }
  if constexpr (Work::kCollect == LuaCollect::kInPlace) {
    work.Collect(L, function);
  } else if constexpr (Work::kCollect == LuaCollect::kProtected) {
    ProtectedTask collectTask{Collect<Work>, &work};
    if (int failed = CallRunner(L, collectTask, lua_gettop(L) - function + 1, 0, handler))
      Failed(L, work, {failed, LuaPhase::kCollect, TracebackOf(failed, handler)});
  }
}

}  // namespace detail

template <class Work>
void RunLuaWork(lua_State* L, std::uint32_t& hostWord, Work& work) {
  PrecisionGuard precision(hostWord);
  {
    detail::EntryHeight height(L);
    detail::RunPhases(L, work);
  }
  work.Report();
}

}  // namespace zelk
