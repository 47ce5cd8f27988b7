#pragma once
// The protected runner that host-side Lua work runs through (lua/lua_work.h),
// the shield of C++ exceptions at the Lua boundary, and the lookups a
// protected prelude makes under the traceback handler of their own.
#include <exception>
#include <string>
#include <string_view>

#include <lua.hpp>

namespace zelk {

// Protected work runs through one C function made once per state and kept
// in its registry, so that a protected call makes no closure; what it runs
// is a task handed to it beside the Lua stack.
struct ProtectedTask {
  int (*run)(lua_State* L, void* data);  // with its arguments from index 1
  void* data;
};

// The runner's registry slot, taken right after the traceback handler's and
// before anything else can take it: an integer key is the cheapest registry
// read there is. Only the first install writes it; a runner made again
// after a script replaced it goes under a key of its own, so that a remake
// never writes over a slot that luaL_ref may have handed out since.
inline constexpr int kRunnerSlot = 2;

// Makes the state's runner; inside a protected call, since it allocates.
void InstallProtectedRunner(lua_State* L);
namespace detail {

int Runner(lua_State* L);
extern char runnerKey;
extern ProtectedTask* pendingTask;
int RemakeRunner(lua_State* L);

// Hands the task over for the one protected call; the outer task returns
// after, for a call that failed before its runner started.
class PendingTask {
 public:
  explicit PendingTask(ProtectedTask& task) : outer_(pendingTask) { pendingTask = &task; }
  ~PendingTask() { pendingTask = outer_; }
  PendingTask(const PendingTask&) = delete;
  PendingTask& operator=(const PendingTask&) = delete;

 private:
  ProtectedTask* outer_;
};

}  // namespace detail

// Pushes the state's runner; where a script replaced it, makes it again
// under lua_cpcall first. Returns 0, or the failed remake's status with its
// error value pushed instead. One slot.
inline int PushRunner(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kRunnerSlot);
  if (lua_tocfunction(L, -1) == detail::Runner) [[likely]] return 0;
  return detail::RemakeRunner(L);
}
// With the runner below `arguments` values on top, runs the task as
// lua_pcall runs a function, with lua_pcall's error function `handler`.
inline int CallRunner(lua_State* L, ProtectedTask& task, int arguments, int results, int handler) {
  detail::PendingTask pending(task);
  return lua_pcall(L, arguments, results, handler);
}
// Inside a protected call: the runner and the task, under the traceback
// handler, put below the values and taken away after. The traceback is
// emptied first, so that after a failure LastTraceback() (lua/traceback.h)
// holds this error's, or nothing when Lua had none to give. Two free slots
// beyond the values.
int RunTaskTraced(lua_State* L, ProtectedTask& task, int arguments, int results);

// A full garbage collection, protected (a finaliser may raise); what it
// raised is dropped. One slot.
void CollectGarbage(lua_State* L);

// Runs fn() and returns its result count. An exception of ours becomes a
// Lua error raised in L instead of crossing into Lua; Lua's own errors pass
// through.
template <class Fn>
int RaiseIfThrown(lua_State* L, Fn&& fn) {
  bool failed = false;
  int results = 0;
  try {
    results = fn();
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) return luaL_error(L, "not enough memory");
  return results;
}

// A task that runs body(L), raising what it throws.
template <class Body>
ProtectedTask TaskOf(Body& body) {
  auto run = [](lua_State* state, void* data) -> int {
    return RaiseIfThrown(state, [&] {
      (*static_cast<Body*>(data))(state);
      return 0;
    });
  };
  return {run, &body};
}

// F as a function Lua may call: what it throws is raised in the caller.
template <lua_CFunction F>
int LuaFunction(lua_State* L) {
  return RaiseIfThrown(L, [L] { return F(L); });
}

// Raises `message` in the calling Lua code as the error value itself, with no
// position in front.
[[noreturn]] void RaiseMessage(lua_State* L, const char* message);

// [.. t k] -> [.. t t[k]], metamethods included, protected; on failure the
// error value stands in place of the result, and LastTraceback()
// (lua/traceback.h) holds its traceback, or nothing when Lua had none to
// give. A table without a metatable is read raw, which cannot raise. Needs
// three free slots.
int ProtectedGetFromAnyValue(lua_State* L);
// The same where t is known to be a table, which saves the type test.
int ProtectedGetFromTable(lua_State* L);
// [.. t v] -> [.. t] after t[key] = v, protected; on failure the error value
// is left on top of t, with its traceback as above. Needs four free slots.
int ProtectedSetField(lua_State* L, std::string_view key);

// The error value at `index` as text, or "(error object is a X value)";
// it allocates nothing in the state, so it is safe outside a protected call.
std::string ErrorText(lua_State* L, int index);

}  // namespace zelk
