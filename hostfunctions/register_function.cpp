#include "hostfunctions/register_function.h"

#include <string>

#include "context/precision_guard.h"
#include "context/protected_call.h"

namespace zelk {
namespace {

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Lua's funcname: Name {'.' Name} [':' Name]. The name is pasted into source,
// so anything else could smuggle statements of its own into the chunk.
bool IsFunctionName(const std::string& name) {
  bool method = false;
  std::size_t i = 0;
  for (;;) {
    if (i >= name.size() || !IsNameStart(name[i])) return false;
    while (i < name.size() && IsNameChar(name[i])) ++i;
    if (i == name.size()) return true;
    if (method || (name[i] != '.' && name[i] != ':')) return false;
    method = name[i++] == ':';
  }
}

// The name goes in as given; a keyword among its parts fails to load.
std::string WrapperSource(const std::string& name, std::int32_t minimumCount) {
  return "function " + name + " (...)\n" +
         "    if (select('#', ...) < " + std::to_string(minimumCount) + ") then\n" +
         "        error('Called " + name + " with too few parameters')\n" +
         "    end\n" +
         "    return DoCall('" + name + "', ...)\n" +
         "end";
}

// Loaded and run inside one protected run, which drops Lua's message; only
// the registration failure is reported, after it.
bool Define(lua_State* L, const std::string& source) {
  PrecisionGuard guard;
  bool defined = false;
  auto define = [&](lua_State* state) {
    defined = luaL_loadstring(state, source.c_str()) == 0 && lua_pcall(state, 0, 0, 0) == 0;
  };
  if (ProtectedCall(L, define) == 0) return defined;
  lua_pop(L, 1);
  return false;
}

}  // namespace

void RegisterFunction(ScriptContext& context, const char* name, std::int32_t minimumCount) {
  if (!context.ready()) return;
  std::string text = name != nullptr ? name : "";
  if (!IsFunctionName(text) || !Define(context.state(), WrapperSource(text, minimumCount)))
    context.errors().Report("Could not register function '" + text + "'");
}

}  // namespace zelk
