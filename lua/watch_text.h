#pragma once
// A Lua value as a watch shows it: a text quoted, a table as its first level
// of fields, read raw, sorted by key and cut at kWatchFields.
#include <string>

#include <lua.hpp>

namespace zelk {

inline constexpr int kWatchFields = 8;

// Appends the watch text of the value at `index` (absolute) to `out`. With
// `honourMeta` a __tostring metamethod gives it, and may raise. Inside a
// protected call: it allocates.
void AppendWatchText(lua_State* L, int index, bool honourMeta, std::string& out);

}  // namespace zelk
