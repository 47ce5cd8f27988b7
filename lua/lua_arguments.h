#pragma once
// The arguments of functions that Lua calls, read as Lua converts them, and
// the rule of 1-based indices, which the indices that events pass share.
#include <cstddef>
#include <cstdint>

#include <lua.hpp>

namespace zelk {

// Index i names element i - 1 when i - 1, taken as unsigned, is below the
// count: 0 and every negative index wrap around past any count.
constexpr bool IsOneBasedIndex(std::int32_t index, std::size_t count) {
  return static_cast<std::uint32_t>(index) - 1u < count;
}

// Whether the value has a text form: strings and numbers do.
bool HasText(lua_State* L, int arg);

// lua_tointeger in 32 bits: 0 for what is no number; object IDs too.
inline std::int32_t IntegerArgument(lua_State* L, int arg) { return static_cast<std::int32_t>(lua_tointeger(L, arg)); }
inline lua_Number NumberArgument(lua_State* L, int arg) { return lua_tonumber(L, arg); }
// The text form, up to `length` bytes; the empty text for a value that has
// none (nil, a boolean, a table).
const char* TextArgument(lua_State* L, int arg, std::size_t* length = nullptr);
// The local stores' IDs are unsigned: -1 and 4294967295 name one entry.
std::uint32_t StoreIdArgument(lua_State* L, int arg);

// The 0-based position that a 1-based, or a 0-based, index argument names
// below `count`; raises `failure` for any other.
std::uint32_t OneBasedIndexArgument(lua_State* L, int arg, std::uint32_t count, const char* failure);
std::uint32_t ZeroBasedIndexArgument(lua_State* L, int arg, std::uint32_t count, const char* failure);

// The name of a lua_type code, for messages.
const char* TypeName(int type);

}  // namespace zelk
