#pragma once
// The one Lua hook Zelk installs on a state, shared by the script time limit
// and the debugger: lua_sethook holds a single hook per thread, so both go
// through this module, which recomputes the mask from what each asks for.
// With neither, the state has no hook at all and a run costs nothing more.
//
// Each function takes the state's main thread, where the settings live;
// coroutines made after a setting inherit it from there (Lua copies a
// thread's hook into the threads it creates), a thread whose copy went
// stale takes the current one at its next hook event, and ApplyHookToThread
// covers a thread made before the hook was set.
#include <lua.hpp>

namespace zelk {

// The debugger's part: every event of its mask is forwarded to onEvent.
struct DebugHook {
  void (*onEvent)(lua_State* L, lua_Debug* ar, void* user);
  void* user;
  int mask;  // LUA_MASKLINE | LUA_MASKCALL | LUA_MASKRET, or fewer
};

// Makes the state's hook record; inside a protected call, since it
// allocates. The setters below make it themselves (protected) when it is
// missing, so a state made without it still works.
void InstallScriptHook(lua_State* L);

// nullptr removes the debugger's part. The hook is copied.
void SetDebugHook(lua_State* L, const DebugHook* hook);

// 0 means no limit. Set while the state has no hook, it bounds the runs
// that start after it; the runs already open then go untimed.
void SetTimeLimit(lua_State* L, unsigned milliseconds);
// The limit in force; 0 also when the record could not be made.
unsigned TimeLimit(lua_State* L);

namespace script_hook {
// How many states have the hook: with none, the four below cost a test.
extern int hookedStates;
void Start(lua_State* L);
void End(lua_State* L);
void Pause(lua_State* L);
void Resume(lua_State* L);
}  // namespace script_hook

// Around a host-side run. A nested run keeps the outer run's start, so the
// limit bounds the whole of the outermost run.
inline void StartTimedRun(lua_State* L) {
  if (script_hook::hookedStates != 0) script_hook::Start(L);
}
inline void EndTimedRun(lua_State* L) {
  if (script_hook::hookedStates != 0) script_hook::End(L);
}

// Around time that is not the script's: the host's "On Function" events,
// the debugger holding the thread. A timed run started inside counts again
// until it ends.
inline void PauseTimedRun(lua_State* L) {
  if (script_hook::hookedStates != 0) script_hook::Pause(L);
}
inline void ResumeTimedRun(lua_State* L) {
  if (script_hook::hookedStates != 0) script_hook::Resume(L);
}

// A timed run for as long as it lives, left on every path.
class TimedRun {
 public:
  explicit TimedRun(lua_State* L) : L_(L) { StartTimedRun(L); }
  ~TimedRun() { EndTimedRun(L_); }
  TimedRun(const TimedRun&) = delete;
  TimedRun& operator=(const TimedRun&) = delete;

 private:
  lua_State* L_;
};

// The same for a pause.
class TimedRunPause {
 public:
  explicit TimedRunPause(lua_State* L) : L_(L) { PauseTimedRun(L); }
  ~TimedRunPause() { ResumeTimedRun(L_); }
  TimedRunPause(const TimedRunPause&) = delete;
  TimedRunPause& operator=(const TimedRunPause&) = delete;

 private:
  lua_State* L_;
};

// Gives `thread` the state's current hook settings.
void ApplyHookToThread(lua_State* thread);

// The number of instructions between two looks at the clock.
inline constexpr int kTimeCheckInstructions = 4096;

}  // namespace zelk
