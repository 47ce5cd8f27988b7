#include "context/protected_call.h"

#include <cstdlib>

#include "context/lua_arguments.h"
#include "context/name_path.h"

namespace zelk {
namespace {

int GetTableBody(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

int SetFieldBody(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

}  // namespace

int ProtectedGetTable(lua_State* L) {
  lua_pushcfunction(L, GetTableBody);  // [.. t k f]
  lua_pushvalue(L, -3);                // [.. t k f t]
  lua_pushvalue(L, -3);                // [.. t k f t k]
  int status = lua_pcall(L, 2, 1, 0);  // [.. t k v]
  lua_remove(L, -2);
  return status;
}

int ProtectedSetField(lua_State* L, const char* key) {
  lua_pushcfunction(L, SetFieldBody);  // [.. t v f]
  lua_pushvalue(L, -3);                // [.. t v f t]
  lua_pushstring(L, key);              // [.. t v f t key]
  lua_pushvalue(L, -4);                // [.. t v f t key v]
  lua_remove(L, -5);                   // [.. t f t key v]
  return lua_pcall(L, 3, 0, 0);
}

void RaiseMessage(lua_State* L, const char* message) {
  lua_pushstring(L, message);
  lua_error(L);
  std::abort();  // lua_error never returns
}

std::string ErrorText(lua_State* L, int index) {
  std::size_t length = 0;
  const char* text = HasText(L, index) ? lua_tolstring(L, index, &length) : nullptr;
  if (text != nullptr) return std::string(text, length);
  return std::string("(error object is a ") + TypeName(lua_type(L, index)) + " value)";
}

}  // namespace zelk
