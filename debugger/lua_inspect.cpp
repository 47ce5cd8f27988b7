/*
 * Shows a debugger the variables, tables and expression results of a Lua state, and lets it change
 * them. Listing, evaluating and setting run inside Protected, so a Lua error comes back as text
 * and the stack returns to its height. Values move from the level's thread to R and become Shown
 * entries; a table also gets a number in a registry table, by which later calls expand or change
 * it until ReleaseHeld. Expressions run against a view of the frame, and Evaluate writes its
 * variables back after success. The code lines of a chunk are read from its dump.
 */
#include "debugger/lua_inspect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "lua/protected_call.h"
#include "lua/stack_room.h"
#include "lua/value_text.h"

namespace zelk::debugger {
namespace {

// The held values' table: its registry key, an address no one else has.
char heldKey;

}  // namespace

// Leaves the registry's table for this key on top, and stores a new one first if none is there.
// Making it allocates and may raise, so it belongs inside a protected call. It uses up to three
// slots.
void PushRegistryTable(lua_State* R, void* key) {
  lua_pushlightuserdata(R, key);
  lua_rawget(R, LUA_REGISTRYINDEX);
  if (lua_istable(R, -1)) return;
  lua_pop(R, 1);
  lua_newtable(R);
  lua_pushlightuserdata(R, key);
  lua_pushvalue(R, -2);
  lua_rawset(R, LUA_REGISTRYINDEX);
}

int RunDebuggerTask(lua_State* R, ProtectedTask& task, int arguments) {
  if (int status = PushRunner(R)) return status;
  // The runner has to lie below its arguments: with one argument, [v runner] becomes [runner v];
  // with none this moves nothing.
  lua_insert(R, -arguments - 1);
  return CallRunner(R, task, arguments, 0, 0);
}

std::string PopError(lua_State* R) {
  std::string text = ErrorText(R, -1);
  lua_pop(R, 1);
  return text;
}

namespace {

// The debugger's one way into Lua: body(R) protected, the stack left as it
// was found, the error's text in `error` on failure.
template <class Body>
bool Protected(lua_State* R, Body& body, std::string& error) {
  if (!HasRoom(R, 4)) {
    error = kStackFailure;
    return false;
  }
  const int top = lua_gettop(R);
  ProtectedTask task = TaskOf(body);
  const int status = RunDebuggerTask(R, task, 0);
  // The message is read while it is still on the stack, before the next line cuts it off.
  if (status != 0) error = ErrorText(R, -1);
  lua_settop(R, top);
  return status == 0;
}

// [..] -> [.. held]; made when missing.
void PushHeldTable(lua_State* R) { PushRegistryTable(R, &heldKey); }

// Keeps the value at `index` for expansion; its number.
int Hold(lua_State* R, int index) {
  // Made absolute before the pushes below shift it: with a top of 5, -1 becomes 5.
  index = index < 0 ? lua_gettop(R) + index + 1 : index;
  PushHeldTable(R);
  // Numbers run from 1 without gaps, since the held values are never nil; 0 is left to mean that
  // nothing is held.
  const int id = static_cast<int>(lua_objlen(R, -1)) + 1;
  lua_pushvalue(R, index);
  lua_rawseti(R, -2, id);
  lua_pop(R, 1);
  return id;
}

// [..] -> [.. value] of a held number, nil when gone.
void PushHeld(lua_State* R, int id) {
  PushHeldTable(R);
  lua_rawgeti(R, -1, id);
  lua_remove(R, -2);
}

std::string Quoted(const char* s, std::size_t length, const char* open, const char* close) {
  std::string text(open);
  text.append(s, length);
  text.append(close);
  return text;
}

// The value's text as print shows it, __tostring run protected of its own,
// so that one that raises shows its error and not the whole scope's.
std::string TextOf(lua_State* R, int index) {
  // Absolute for the same reason as in Hold: a copy of the value is pushed further down.
  index = index < 0 ? lua_gettop(R) + index + 1 : index;
  std::string text;
  if (lua_type(R, index) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* s = lua_tolstring(R, index, &length);
    // The bytes go in as they are, with no escaping, zero bytes included.
    return Quoted(s, length, "\"", "\"");
  }
  // The protected run has a stack of its own: the value goes in as its argument.
  auto show = [](lua_State* state, void* data) {
    return RaiseIfThrown(state, [&] {
      AppendValueText(state, 1, true, *static_cast<std::string*>(data));
      return 0;
    });
  };
  if (!HasRoom(R, 4)) return "?";
  // A copy is handed over, so whatever the conversion does to its argument leaves the caller's
  // slot alone; a key that lua_next still needs depends on this.
  lua_pushvalue(R, index);
  ProtectedTask task{show, &text};
  if (RunDebuggerTask(R, task, 1) != 0) {
    const std::string error = PopError(R);
    return Quoted(error.data(), error.size(), "(__tostring failed: ", ")");
  }
  return text;
}

// A table's array part and its other keys, raw.
void CountEntries(lua_State* R, int index, int& indexed, int& named) {
  // The index must be absolute, as the walk below pushes onto the stack.
  indexed = static_cast<int>(lua_objlen(R, index));
  named = 0;
  lua_pushnil(R);
  while (lua_next(R, index) != 0) {
    // Only the value goes; lua_next needs the key to find the next entry.
    lua_pop(R, 1);
    // The range is tested before the cast to int, so the cast cannot overflow. With three indexed
    // entries, the keys 1 to 3 are skipped, while 0, 2.5, 4 and "1" count as named.
    const bool inArray = lua_type(R, -1) == LUA_TNUMBER && lua_tonumber(R, -1) >= 1 &&
                         lua_tonumber(R, -1) <= indexed &&
                         lua_tonumber(R, -1) == static_cast<double>(static_cast<int>(lua_tonumber(R, -1)));
    if (!inArray) ++named;
  }
}

// The value on top as shown, under `name`; popped.
Shown ShowTop(lua_State* R, std::string name) {
  Shown shown;
  shown.name = std::move(name);
  shown.type = lua_typename(R, lua_type(R, -1));
  // The text comes first, because a __tostring may change the table that is counted next.
  shown.value = TextOf(R, -1);
  if (lua_istable(R, -1)) {
    CountEntries(R, lua_gettop(R), shown.indexed, shown.named);
    // Only tables are held, as nothing else can be expanded here.
    shown.held = Hold(R, -1);
  }
  lua_pop(R, 1);
  return shown;
}

bool IsName(const char* s, std::size_t length) {
  if (length == 0 || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s, s + length, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A key as a debugger names it: `x`, `[1]`, `["a b"]`.
std::string KeyName(lua_State* R, int index) {
  std::size_t length = 0;
  // The type is tested before lua_tolstring, which would turn a number key into a string in place
  // and confuse a running lua_next.
  if (lua_type(R, index) == LUA_TSTRING) {
    const char* s = lua_tolstring(R, index, &length);
    if (IsName(s, length)) return std::string(s, length);
    return Quoted(s, length, "[\"", "\"]");
  }
  const std::string text = TextOf(R, index);
  return Quoted(text.data(), text.size(), "[", "]");
}

// [..] -> [.. value] moved from thread T, where lua_getlocal and the like push.
void MoveFrom(lua_State* T, lua_State* R) {
  if (T != R) lua_xmove(T, R, 1);
}

void MoveTo(lua_State* R, lua_State* T) {
  if (T != R) lua_xmove(R, T, 1);
}

// [..] -> [.. f], the level's function.
void PushFunction(lua_State* R, const Level& level) {
  // lua_getinfo writes into the record, so it works on a copy and the level stays usable.
  lua_Debug ar = level.ar;
  // Protected made room on R only; another thread's stack needs its own slot before the push.
  if (level.T != R) lua_checkstack(level.T, 1);
  lua_getinfo(level.T, "f", &ar);
  MoveFrom(level.T, R);
}

// Visits the frame's locals that a program names, in order: visit(name, n)
// with the value on top of R, which visit pops.
template <class Visit>
void EachLocal(lua_State* R, const Level& level, Visit visit) {
  lua_Debug ar = level.ar;
  // The count includes the skipped internal slots, so n is the number that lua_setlocal expects.
  for (int n = 1;; ++n) {
    if (level.T != R) lua_checkstack(level.T, 1);
    const char* name = lua_getlocal(level.T, &ar, n);
    if (name == nullptr) break;
    MoveFrom(level.T, R);
    // Lua puts names of its own in parentheses, such as "(for index)" or "(*temporary)".
    if (name[0] == '(') {
      lua_pop(R, 1);
      continue;
    }
    visit(name, n);
  }
}

// The same for the upvalues of the function at `function`.
template <class Visit>
void EachUpvalue(lua_State* R, int function, Visit visit) {
  for (int n = 1;; ++n) {
    const char* name = lua_getupvalue(R, function, n);
    if (name == nullptr) break;
    // The upvalues of a C function have empty names.
    visit(*name != '\0' ? name : "?", n);
  }
}

// [..] -> [.. env], the frame function's environment, or the globals.
void PushEnvironment(lua_State* R, const Level* level) {
  if (level == nullptr) {
    lua_pushvalue(R, LUA_GLOBALSINDEX);
    return;
  }
  PushFunction(R, *level);
  lua_getfenv(R, -1);
  lua_remove(R, -2);
  // Not every level has a function: for a lost tail call Lua 5.1 pushes nil, and its environment
  // is nil too. The globals then stand in.
  if (!lua_istable(R, -1)) {
    lua_pop(R, 1);
    lua_pushvalue(R, LUA_GLOBALSINDEX);
  }
}

// Lists one page of the table at an absolute index, read raw so that no metamethod runs for the
// access. A count of zero or less means no upper limit.
void ListTableAt(lua_State* R, int table, Part part, int start, int count, std::vector<Shown>& out) {
  const int indexed = static_cast<int>(lua_objlen(R, table));
  int seen = 0;
  auto take = [&](std::string name) {
    // Entries are numbered from 0 in the order visited, and one outside the page is still counted
    // and popped.
    const bool inPage = seen >= start && (count <= 0 || seen < start + count);
    ++seen;
    if (inPage) out.push_back(ShowTop(R, std::move(name)));
    else lua_pop(R, 1);
  };
  if (part != Part::kNamed) {
    // An indexed page starts directly at its first element: with 120 elements, start 100 and count
    // 50, it reads 101 to 120. Setting `seen` to 100 keeps the filter in step. Other parts walk
    // from 1.
    const int from = part == Part::kIndexed ? start + 1 : 1;
    const int to = part == Part::kIndexed && count > 0 ? std::min(indexed, start + count) : indexed;
    if (part == Part::kIndexed) seen = start;
    for (int i = from; i <= to; ++i) {
      lua_rawgeti(R, table, i);
      const std::string number = std::to_string(i);
      take(Quoted(number.data(), number.size(), "[", "]"));
    }
  }
  if (part == Part::kIndexed) return;
  lua_pushnil(R);
  while (lua_next(R, table) != 0) {
    // These keys belong to the loop above, and showing them here would list them twice.
    const bool inArray = lua_type(R, -2) == LUA_TNUMBER && lua_tonumber(R, -2) >= 1 &&
                         lua_tonumber(R, -2) <= indexed &&
                         lua_tonumber(R, -2) == static_cast<double>(static_cast<int>(lua_tonumber(R, -2)));
    if (inArray) {
      lua_pop(R, 1);
      continue;
    }
    // The name is made while the key is at -2; `take` then pops the value and leaves the key on
    // top for lua_next.
    std::string name = KeyName(R, -2);
    take(std::move(name));
  }
}

// The evaluation's view: locals and upvalues by name, else the frame's
// environment. Upvalues of the environment closures: the names in view,
// their values, the environment.
int ViewIndex(lua_State* R) {
  lua_pushvalue(R, 2);
  // Names have a table of their own because a nil variable leaves no trace among the values. A
  // local x holding nil therefore reads as nil, even when the environment has x = 5.
  lua_rawget(R, lua_upvalueindex(1));
  const bool inView = lua_toboolean(R, -1);
  lua_pop(R, 1);
  lua_pushvalue(R, 2);
  if (inView) lua_rawget(R, lua_upvalueindex(2));
  else lua_gettable(R, lua_upvalueindex(3));
  return 1;
}

int ViewNewIndex(lua_State* R) {
  lua_pushvalue(R, 2);
  lua_rawget(R, lua_upvalueindex(1));
  const bool inView = lua_toboolean(R, -1);
  lua_pop(R, 1);
  // Drops extra arguments, leaving the key and the value on top as both setters want them.
  lua_settop(R, 3);
  if (inView) lua_rawset(R, lua_upvalueindex(2));
  else lua_settable(R, lua_upvalueindex(3));
  return 0;
}

// Ties a name in the view to its place in the frame: n is a local's number or an upvalue's, as
// `local` says.
struct Binding {
  std::string name;
  int n;
  bool local;
};

// [..] -> [.. view values], the view table for evaluating in `level`, with
// the values table below it for writing back; the bindings in `bound`.
void PushView(lua_State* R, const Level* level, std::vector<Binding>& bound) {
  lua_checkstack(R, 8);
  lua_newtable(R);  // names
  const int names = lua_gettop(R);
  lua_newtable(R);  // values
  const int values = lua_gettop(R);
  if (level != nullptr) {
    PushFunction(R, *level);
    const int function = lua_gettop(R);
    auto bind = [&](bool local) {
      return [&, local](const char* name, int n) {
        // Takes the value that the visit found on top, which is how the visitor keeps its duty to
        // pop it.
        lua_setfield(R, values, name);
        lua_pushboolean(R, 1);
        lua_setfield(R, names, name);
        // A later binding hides an earlier one of the same name. After `local x = 1; local x = 2`
        // only the second slot stays bound, so writing back cannot touch the hidden first one.
        bound.erase(std::remove_if(bound.begin(), bound.end(), [&](const Binding& b) { return b.name == name; }),
                    bound.end());
        bound.push_back({name, n, local});
      };
    };
    // Upvalues are bound before locals, so that a local of the same name wins, as it does in the
    // program.
    if (lua_isfunction(R, function) && !lua_iscfunction(R, function)) EachUpvalue(R, function, bind(false));
    lua_pop(R, 1);
    EachLocal(R, *level, bind(true));
  }
  // The view itself stays empty, as assignments go elsewhere; that is why each read and each write
  // reaches the metamethods.
  lua_newtable(R);  // the view
  lua_newtable(R);  // its metatable
  lua_pushvalue(R, names);
  lua_pushvalue(R, values);
  PushEnvironment(R, level);
  // The three equal calls copy names, values and environment in order, since each push moves the
  // next one to -3. One set goes into each closure.
  lua_pushvalue(R, -3);
  lua_pushvalue(R, -3);
  lua_pushvalue(R, -3);
  lua_pushcclosure(R, ViewIndex, 3);
  lua_setfield(R, -5, "__index");
  lua_pushcclosure(R, ViewNewIndex, 3);
  lua_setfield(R, -2, "__newindex");
  lua_setmetatable(R, -2);
  // The closures still hold the names table, so it may leave the stack.
  lua_remove(R, names);  // [.. values view]
}

// [.. values] -> [.. values]: what the evaluation assigned goes back to the frame.
void WriteBack(lua_State* R, const Level& level, const std::vector<Binding>& bound, int values) {
  lua_Debug ar = level.ar;
  // Each bound variable is written, assigned or not; an untouched one gets the value it had when
  // the view was made.
  for (const Binding& b : bound) {
    lua_getfield(R, values, b.name.c_str());
    if (b.local) {
      if (level.T != R) lua_checkstack(level.T, 1);
      MoveTo(R, level.T);
      if (lua_setlocal(level.T, &ar, b.n) == nullptr) lua_pop(level.T, 1);
    } else {
      PushFunction(R, level);
      // lua_setupvalue takes the value from the top, so the function has to lie below it.
      lua_insert(R, -2);
      if (lua_setupvalue(R, -2, b.n) == nullptr) lua_pop(R, 1);
      lua_pop(R, 1);
    }
  }
}

// Compiles as an expression first, then as a statement when allowed: the
// chunk on top, or false with the compiler's message.
bool Compile(lua_State* R, const std::string& source, bool statements, std::string& error) {
  // `x + 1` compiles at once; `x = 1` fails here and compiles only as a statement.
  const std::string expression = "return " + source;
  if (luaL_loadbuffer(R, expression.data(), expression.size(), "=(watch)") == 0) return true;
  if (statements) {
    lua_pop(R, 1);
    if (luaL_loadbuffer(R, source.data(), source.size(), "=(console)") == 0) return true;
  }
  // The message is from the last attempt, so with statements allowed it is about the source
  // without the added `return`.
  error = ErrorText(R, -1);
  lua_pop(R, 1);
  return false;
}

int Writer(lua_State*, const void* data, std::size_t size, void* user) {
  try {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
  } catch (const std::bad_alloc&) {
    // A nonzero result stops lua_dump; the exception must not pass through Lua's own frames.
    return 1;
  }
}

// Lua 5.1's dump, read for its line records.
class DumpReader {
 public:
  explicit DumpReader(const std::string& dump) : data_(dump) {}

  // Gives the line records of the main function and those nested in it, unsorted and with repeats.
  // The dump's header states the widths of its fields in bytes 7 to 10, and the first function
  // starts at byte 12.
  bool Read(std::vector<int>& lines) {
    if (data_.size() < 12 || data_.compare(0, 4, "\x1bLua") != 0) return false;
    intSize_ = static_cast<unsigned char>(data_[7]);
    sizeSize_ = static_cast<unsigned char>(data_[8]);
    instructionSize_ = static_cast<unsigned char>(data_[9]);
    numberSize_ = static_cast<unsigned char>(data_[10]);
    at_ = 12;
    return Function(lines, 0) && at_ <= data_.size();
  }

 private:
  bool Skip(std::size_t n) {
    // Compares with what is left instead of adding to the position, so a huge length cannot wrap
    // round.
    if (n > data_.size() - std::min(at_, data_.size())) return false;
    at_ += n;
    return true;
  }
  bool Number(std::size_t size, std::size_t& value) {
    if (size > 8 || !Skip(0) || data_.size() - at_ < size) return false;
    value = 0;
    // The lowest byte comes first: 05 01 gives 5 + 256 = 261.
    for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::size_t>(static_cast<unsigned char>(data_[at_ + i])) << (8 * i);
    at_ += size;
    return true;
  }
  bool Int(std::size_t& value) { return Number(intSize_, value); }
  bool String() {
    std::size_t length = 0;
    return Number(sizeSize_, length) && Skip(length);
  }
  // The fields are read in the order Lua 5.1 writes them: source and line range, code, constants,
  // nested functions, line records, locals, upvalue names. Most are only stepped over, but
  // skipping one wrongly would misread all that follows.
  bool Function(std::vector<int>& lines, int depth) {
    std::size_t n = 0, ignored = 0;
    // The depth limit keeps a damaged dump from exhausting the C stack.
    if (depth > 200 || !String() || !Int(ignored) || !Int(ignored) || !Skip(4)) return false;
    // No list can have more items than the dump has bytes, so a larger count means damage and is
    // refused before it drives a loop.
    if (!Int(n) || n > data_.size() || !Skip(n * instructionSize_)) return false;
    if (!Int(n) || n > data_.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!Skip(1)) return false;
      const char type = data_[at_ - 1];
      // The other constant, nil, is its type byte alone.
      if ((type == LUA_TBOOLEAN && !Skip(1)) || (type == LUA_TNUMBER && !Skip(numberSize_)) ||
          (type == LUA_TSTRING && !String()))
        return false;
    }
    if (!Int(n) || n > data_.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (!Function(lines, depth + 1)) return false;
    if (!Int(n) || n > data_.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t line = 0;
      if (!Int(line)) return false;
      lines.push_back(static_cast<int>(line));
    }
    if (!Int(n) || n > data_.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (!String() || !Int(ignored) || !Int(ignored)) return false;
    if (!Int(n) || n > data_.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (!String()) return false;
    return true;
  }

  const std::string& data_;
  std::size_t at_ = 0;
  std::size_t intSize_ = 4, sizeSize_ = 4, instructionSize_ = 4, numberSize_ = 8;
};

}  // namespace

// Drops the held values so they can be collected. Numbers given out before are void from here, and
// the next Hold starts again from 1. It runs unprotected and so checks its two slots itself.
void ReleaseHeld(lua_State* R) {
  if (!HasRoom(R, 2)) return;
  lua_pushlightuserdata(R, &heldKey);
  lua_pushnil(R);
  lua_rawset(R, LUA_REGISTRYINDEX);  // a light key and a nil value: nothing to allocate
}

// Fills `out` in the order of the frame or table. After an error, entries listed before it remain
// there beside the false result.
bool ListScope(lua_State* R, const Level& level, Scope scope, std::vector<Shown>& out, std::string& error) {
  auto list = [&](lua_State*) {
    lua_checkstack(R, 8);
    if (scope == Scope::kLocals) {
      EachLocal(R, level, [&](const char* name, int) { out.push_back(ShowTop(R, name)); });
    } else if (scope == Scope::kUpvalues) {
      PushFunction(R, level);
      const int function = lua_gettop(R);
      if (!lua_iscfunction(R, function))
        EachUpvalue(R, function, [&](const char* name, int) { out.push_back(ShowTop(R, name)); });
    } else {
      PushEnvironment(R, &level);
      ListTableAt(R, lua_gettop(R), Part::kAll, 0, 0, out);
    }
  };
  return Protected(R, list, error);
}

bool ListHeld(lua_State* R, int held, Part part, int start, int count, std::vector<Shown>& out, std::string& error) {
  auto list = [&](lua_State*) {
    lua_checkstack(R, 8);
    PushHeld(R, held);
    // A number no longer held gives nil, and the call succeeds with nothing listed.
    if (lua_istable(R, -1)) ListTableAt(R, lua_gettop(R), part, std::max(start, 0), count, out);
  };
  return Protected(R, list, error);
}

// Runs the source in the level's view, or in the globals when the level is null. A chunk that
// fails to compile or raises gives its message in `shown` and writes no variables back.
Evaluation Evaluate(lua_State* R, const Level* level, const std::string& source, bool statements) {
  Evaluation e;
  auto run = [&](lua_State*) {
    std::vector<Binding> bound;
    if (!Compile(R, source, statements, e.shown)) return;
    const int chunk = lua_gettop(R);
    PushView(R, level, bound);  // [.. chunk values view]
    // Takes the view off the stack, so the values table is on top for the next line.
    lua_setfenv(R, chunk);
    const int values = lua_gettop(R);
    lua_pushvalue(R, chunk);
    const int base = lua_gettop(R);
    // Caught here and not by Protected, so the chunk's own error ends this evaluation in the
    // ordinary way.
    if (lua_pcall(R, 0, LUA_MULTRET, 0) != 0) {
      e.shown = PopError(R);
      return;
    }
    // The first result lands where the function copy stood: with base 7 and two results the top is
    // 8, giving 2. With no result the top is 6, giving 0.
    e.count = lua_gettop(R) - base + 1;
    e.truthy = e.count > 0 && lua_toboolean(R, base);
    std::string shown;
    for (int i = 0; i < e.count; ++i) {
      if (i > 0) shown.push_back('\t');
      // A lone string is quoted; among several results strings stand bare, so `"a", 1` shows as a,
      // a tab and 1.
      if (lua_type(R, base + i) == LUA_TSTRING && e.count > 1) shown.append(lua_tostring(R, base + i));
      else shown.append(TextOf(R, base + i));
    }
    if (e.count > 0) {
      // ShowTop pops what it shows, hence the copy.
      lua_pushvalue(R, base);
      e.first = ShowTop(R, "");
    }
    lua_settop(R, values);
    if (level != nullptr) WriteBack(R, *level, bound, values);
    e.shown = std::move(shown);
    e.ok = true;
  };
  std::string error;
  // Reached by errors outside the chunk's own call, such as running out of memory while the view
  // is built.
  if (!Protected(R, run, error)) {
    e.ok = false;
    e.shown = error;
  }
  return e;
}

// Evaluates the source as an expression in the level's view, then stores the result in a held
// table, a local, an upvalue or the environment. A nonzero `held` takes precedence over the scope.
bool SetVariable(lua_State* R, const Level* level, Scope scope, int held, const std::string& name,
                 const std::string& source, Shown& out, std::string& error) {
  bool found = false;
  bool compiled = true;
  auto set = [&](lua_State*) {
    lua_checkstack(R, 8);
    if (!(compiled = Compile(R, source, false, error))) return;
    std::vector<Binding> bound;
    const int chunk = lua_gettop(R);
    PushView(R, level, bound);
    lua_setfenv(R, chunk);
    // Nothing is written back here, so the values table goes, which leaves the chunk on top to be
    // called. An error it raises ends the whole task and is reported by Protected.
    lua_pop(R, 1);
    lua_call(R, 0, 1);
    const int v = lua_gettop(R);
    if (held != 0) {
      PushHeld(R, held);
      if (!lua_istable(R, -1)) return;
      // Undoes KeyName: `[1]` becomes the number 1, `["a b"]` the string a b, and a plain `x`
      // stays a string.
      if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        const std::string inner = name.substr(1, name.size() - 2);
        if (inner.size() >= 2 && inner.front() == '"') lua_pushlstring(R, inner.data() + 1, inner.size() - 2);
        else lua_pushnumber(R, std::strtod(inner.c_str(), nullptr));
      } else {
        lua_pushstring(R, name.c_str());
      }
      lua_pushvalue(R, v);
      // Not raw, unlike the listing: a __newindex of the table takes part.
      lua_settable(R, -3);
      found = true;
    } else if (scope == Scope::kLocals && level != nullptr) {
      int which = 0;
      EachLocal(R, *level, [&](const char* local, int n) {
        lua_pop(R, 1);
        // The search runs to the end, so of two locals with one name the later, visible one is
        // chosen.
        if (name == local) which = n;
      });
      // Leaves `found` false, from which the error text below is made.
      if (which == 0) return;
      lua_Debug ar = level->ar;
      lua_pushvalue(R, v);
      if (level->T != R) lua_checkstack(level->T, 1);
      MoveTo(R, level->T);
      if (lua_setlocal(level->T, &ar, which) == nullptr) lua_pop(level->T, 1);
      found = true;
    } else if (scope == Scope::kUpvalues && level != nullptr) {
      PushFunction(R, *level);
      const int function = lua_gettop(R);
      int which = 0;
      EachUpvalue(R, function, [&](const char* upvalue, int n) {
        lua_pop(R, 1);
        if (name == upvalue) which = n;
      });
      if (which == 0) return;
      lua_pushvalue(R, v);
      if (lua_setupvalue(R, function, which) == nullptr) lua_pop(R, 1);
      found = true;
    } else {
      // Also taken for locals or upvalues without a level, where the globals are the target.
      PushEnvironment(R, level);
      lua_pushvalue(R, v);
      lua_setfield(R, -2, name.c_str());
      found = true;
    }
    // Shows the evaluated value, without reading the variable again.
    lua_pushvalue(R, v);
    out = ShowTop(R, name);
  };
  // In both cases `error` already has its text, from Protected or from Compile.
  if (!Protected(R, set, error) || !compiled) return false;
  if (!found) error = "no variable '" + name + "' here";
  return found;
}

// Reads the lines of the Lua function on top of the stack, which stays there. A C function has no
// dump, and the result is then empty.
std::vector<int> CodeLines(lua_State* R) {
  std::vector<int> lines;
  std::string dump;
  if (!lua_isfunction(R, -1) || lua_iscfunction(R, -1) || lua_dump(R, Writer, &dump) != 0) return lines;
  // A dump that stops making sense may have given some lines already; a partial list is not kept.
  if (!DumpReader(dump).Read(lines)) lines.clear();
  std::sort(lines.begin(), lines.end());
  // unique removes only neighbours, hence the sort: 5, 3, 5 becomes 3, 5.
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// Compiles the text in a state of its own and never runs it, so the debugged state is untouched.
// When it does not compile, the result is false and `lines` keeps what it had.
bool CodeLinesOf(const std::string& text, const char* name, std::vector<int>& lines) {
  lua_State* scratch = luaL_newstate();
  if (scratch == nullptr) return false;
  const bool loaded = luaL_loadbuffer(scratch, text.data(), text.size(), name) == 0;
  if (loaded) lines = CodeLines(scratch);
  lua_close(scratch);
  return loaded;
}

}  // namespace zelk::debugger
