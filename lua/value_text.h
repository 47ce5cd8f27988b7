#pragma once
// A Lua value as `print` shows it: tostring's text, __tostring honoured.
#include <string>

#include <lua.hpp>

namespace zelk {

// Appends the text of the value at `index` (an absolute index) to `out`.
// With `honourMeta` a __tostring metamethod gives it, and may raise; without,
// nothing runs. Inside a protected call: it allocates. Two free slots.
void AppendValueText(lua_State* L, int index, bool honourMeta, std::string& out);

}  // namespace zelk
