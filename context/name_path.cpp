#include <algorithm>
#include <string>

#include "context/protected_call.h"
#include "context/script_context.h"

namespace zelk {
namespace {

// Beyond one slot per dot: the start table, a new table, and the four that a
// protected store needs above it.
constexpr int kSlotsPerWalk = 6;

std::string IndexFailure(std::string_view component, int type) {
  return "Attempt to index field '" + std::string(component) + "' (a " + TypeName(type) + " value)";
}

std::string LookupFailure(std::string_view name, lua_State* L) {
  return "Error resolving '" + std::string(name) + "': " + ErrorText(L, -1);
}

}  // namespace

NameResolution ScriptContext::ResolveNamePath(std::string_view name) {
  int dots = static_cast<int>(std::count(name.begin(), name.end(), '.'));
  if (!lua_checkstack(L_, dots + kSlotsPerWalk)) {
    errors_->Report("Stack error: cannot grow stack");
    return {"", false};
  }
  // The globals table itself, then its field "_G", as a script would see it.
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  lua_pushliteral(L_, "_G");
  if (ProtectedGetTable(L_) != 0) {
    lua_remove(L_, -2);
    errors_->Report(LookupFailure(name, L_));
    return {"", false};
  }
  lua_remove(L_, -2);
  if (!lua_istable(L_, -1)) {
    errors_->Report(IndexFailure("_G", lua_type(L_, -1)));
    return {"", false};
  }
  std::size_t start = 0;
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos;
       start = dot + 1, dot = name.find('.', start)) {
    std::string component(name.substr(start, dot - start));
    lua_pushstring(L_, component.c_str());
    if (ProtectedGetTable(L_) != 0) {
      errors_->Report(LookupFailure(name, L_));
      return {"", false};
    }
    if (lua_isnil(L_, -1)) {
      lua_pop(L_, 1);
      lua_createtable(L_, 0, 0);
      if (ProtectedSetField(L_, component.c_str()) != 0) {
        errors_->Report(LookupFailure(name, L_));
        return {"", false};
      }
      lua_pushstring(L_, component.c_str());
      if (ProtectedGetTable(L_) != 0) {
        errors_->Report(LookupFailure(name, L_));
        return {"", false};
      }
    }
    if (!lua_istable(L_, -1)) {
      errors_->Report(IndexFailure(component, lua_type(L_, -1)));
      return {"", false};
    }
  }
  return {std::string(name.substr(start)), true};
}

}  // namespace zelk
