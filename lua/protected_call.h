#pragma once
// Host-side Lua work that may raise runs here, so no Lua error reaches the host.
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

// Makes the state's runner; inside a protected call, since it allocates.
void InstallProtectedRunner(lua_State* L);
// Runs the task protected with `arguments` values on top, as lua_pcall
// does, keeping `results` results, with lua_pcall's error function
// `handler`. On failure the error value is on top.
int RunTaskProtected(lua_State* L, ProtectedTask& task, int arguments, int results, int handler = 0);
// As RunTaskProtected, under the traceback handler, put below the values and
// taken away after. The traceback is emptied first, so that after a failure
// LastTraceback() (lua/traceback.h) holds this error's, or nothing when Lua
// had none to give. Needs one more free slot, for the handler.
int RunTaskTraced(lua_State* L, ProtectedTask& task, int arguments, int results);
// The same with no values, under lua_cpcall, which makes a closure per call
// and runs the task in the environment current where the call is made.
int RunTaskInCallersEnv(lua_State* L, ProtectedTask& task);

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

// Runs body(L) protected; values it pushes are dropped. Returns the
// status; on failure the error value is on top.
template <class Body>
int RunProtected(lua_State* L, Body& body, int handler = 0) {
  ProtectedTask task = TaskOf(body);
  return RunTaskProtected(L, task, 0, 0, handler);
}

// Runs body(L) protected and keeps the `results` values on top that it
// returns (nils for those it does not push). On failure the error value is
// on top instead.
template <class Body>
int RunProtectedKeeping(lua_State* L, Body& body, int results) {
  auto run = [](lua_State* state, void* data) -> int {
    return RaiseIfThrown(state, [&] { return (*static_cast<Body*>(data))(state); });
  };
  ProtectedTask task{run, &body};
  return RunTaskProtected(L, task, 0, results);
}

// As RunProtected, for bodies that make C functions: under lua_cpcall they
// take the environment that is current where the call is made, as
// luaL_openlibs gives them, not the runner's.
template <class Body>
int RunProtectedInCallersEnv(lua_State* L, Body& body) {
  ProtectedTask task = TaskOf(body);
  return RunTaskInCallersEnv(L, task);
}

// Raises `message` in the calling Lua code as the error value itself, with no
// position in front.
[[noreturn]] void RaiseMessage(lua_State* L, const char* message);

// For functions that Lua calls: F, raising what it throws.
template <lua_CFunction F>
int RaisingIfThrown(lua_State* L) {
  return RaiseIfThrown(L, [L] { return F(L); });
}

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
