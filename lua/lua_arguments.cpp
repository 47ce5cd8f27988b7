/*
 * Reads Lua call arguments by Lua's own conversions, so a wrong type yields an empty text or 0
 * rather than an error. Only the two index readers raise, with the caller's message.
 */
#include "lua/lua_arguments.h"

#include "lua/protected_call.h"

namespace zelk {

bool HasText(lua_State* L, int arg) {
  int type = lua_type(L, arg);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// For a value without text Lua sets `length` to 0, which matches the empty text returned.
const char* TextArgument(lua_State* L, int arg, std::size_t* length) {
  const char* text = lua_tolstring(L, arg, length);  // a number becomes its text in place
  return text != nullptr ? text : "";
}

std::uint32_t StoreIdArgument(lua_State* L, int arg) { return static_cast<std::uint32_t>(IntegerArgument(L, arg)); }

// With a count of 3, index 3 gives 2, while 0 and 4 raise.
std::uint32_t OneBasedIndexArgument(lua_State* L, int arg, std::uint32_t count, const char* failure) {
  std::int32_t index = IntegerArgument(L, arg);
  if (!IsOneBasedIndex(index, count)) RaiseMessage(L, failure);
  return static_cast<std::uint32_t>(index) - 1u;
}

// As unsigned, -1 becomes 4294967295, so one comparison refuses negatives too.
std::uint32_t ZeroBasedIndexArgument(lua_State* L, int arg, std::uint32_t count, const char* failure) {
  auto index = static_cast<std::uint32_t>(IntegerArgument(L, arg));
  if (index >= count) RaiseMessage(L, failure);
  return index;
}

// An absent argument's type, LUA_TNONE, falls to "unknown".
const char* TypeName(int type) {
  switch (type) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "boolean";
    case LUA_TLIGHTUSERDATA: return "lightuserdata";
    case LUA_TNUMBER: return "number";
    case LUA_TSTRING: return "string";
    case LUA_TTABLE: return "table";
    case LUA_TFUNCTION: return "function";
    case LUA_TUSERDATA: return "userdata";
    case LUA_TTHREAD: return "thread";
    default: return "unknown";
  }
}

}  // namespace zelk
