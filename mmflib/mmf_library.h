#pragma once
// Builds the `mmf` table through which Lua reaches the host.
#include <lua.hpp>

namespace zelk {

class MmfLibrary {
 public:
  void Attach(lua_State* state) { L_ = state; }
  void Install();

 private:
  lua_State* L_ = nullptr;
};

}  // namespace zelk
