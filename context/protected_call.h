#pragma once
// Host-side Lua work that may raise runs here, so no Lua error reaches the host.
#include <exception>
#include <string>

#include <lua.hpp>

namespace zelk {

// Runs body(L) under lua_cpcall; values it pushes are dropped. Returns the
// status; on failure the error value is on top. An exception of ours turns
// into a Lua error here, so that none crosses into Lua.
template <class Body>
int ProtectedCall(lua_State* L, Body& body) {
  auto trampoline = [](lua_State* state) -> int {
    auto* task = static_cast<Body*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    bool failed = false;
    try {
      (*task)(state);
    } catch (const std::exception&) {
      failed = true;
    }
    if (failed) return luaL_error(state, "not enough memory");
    return 0;
  };
  return lua_cpcall(L, trampoline, &body);
}

// Raises `message` in the calling Lua code as the error value itself, with no
// position in front.
[[noreturn]] void RaiseMessage(lua_State* L, const char* message);

// For functions that Lua calls: an exception of ours becomes a Lua error
// instead of crossing into Lua. Lua's own errors pass through untouched.
template <lua_CFunction F>
int LuaShielded(lua_State* L) {
  bool failed = false;
  int results = 0;
  try {
    results = F(L);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) return luaL_error(L, "not enough memory");
  return results;
}

// [.. t k] -> [.. t t[k]], metamethods included, protected; on failure the
// error value stands in place of the result. Needs three free slots.
int ProtectedGetTable(lua_State* L);
// [.. t v] -> [.. t] after t[key] = v, protected; on failure the error value
// is left on top of t. Needs four free slots.
int ProtectedSetField(lua_State* L, const char* key);

// The error value on top as text, or "(error object is a X value)".
std::string ErrorText(lua_State* L, int index);

}  // namespace zelk
