#include "lua/value_text.h"

#include "lua/lua_arguments.h"
#include "lua/protected_call.h"

namespace zelk {
namespace {

// [..] -> [..] after appending the text on top, which it pops.
void AppendTop(lua_State* L, std::string& out) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  out.append(text, length);
  lua_pop(L, 1);
}

}  // namespace

void AppendValueText(lua_State* L, int index, bool honourMeta, std::string& out) {
  if (honourMeta && luaL_callmeta(L, index, "__tostring")) {
    if (!lua_isstring(L, -1)) RaiseMessage(L, "'__tostring' must return a string");
    AppendTop(L, out);
    return;
  }
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      lua_pushvalue(L, index);  // a number is converted on a copy: it stays a number
      AppendTop(L, out);
      break;
    case LUA_TBOOLEAN: out.append(lua_toboolean(L, index) ? "true" : "false"); break;
    case LUA_TNIL: out.append("nil"); break;
    default:
      lua_pushfstring(L, "%s: %p", TypeName(lua_type(L, index)), lua_topointer(L, index));
      AppendTop(L, out);
      break;
  }
}

}  // namespace zelk
