/*
 * Builds the text a watch shows for a Lua value and appends it to the caller's string.
 * AppendWatchText chooses the form: strings are quoted and escaped, tables are listed one level
 * deep, and the rest goes to AppendValueText. For a table, each pair from lua_next becomes a Field
 * that carries both its sort key and its finished text, so the Lua stack is done with before
 * sorting and joining start. Nested tables appear only as type and address, so a table that
 * contains itself cannot loop.
 */
#include "lua/watch_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "lua/stack_room.h"
#include "lua/value_text.h"

namespace zelk {
namespace {

// The value must already be a string: lua_tolstring would turn a number into a string in place,
// and doing that to a key confuses lua_next. The explicit length lets embedded zero bytes through
// to be escaped.
void AppendQuoted(lua_State* L, int index, std::string& out) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  out.push_back('"');
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') out.append(1, '\\').push_back(static_cast<char>(c));
    else if (c == '\n') out.append("\\n");
    else if (c == '\t') out.append("\\t");
    else if (c < 32 || c == 127) {
      char escape[8];
      // Control bytes show as a decimal escape: byte 0 gives \0 and 127 gives \127. The longest
      // needs five chars with its terminator. Bytes from 128 up pass unchanged.
      std::snprintf(escape, sizeof escape, "\\%u", c);
      out.append(escape);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

// A field's value: texts quoted, anything else as print shows it, raw.
void AppendField(lua_State* L, int index, std::string& out) {
  if (lua_type(L, index) == LUA_TSTRING) AppendQuoted(L, index, out);
  else AppendValueText(L, index, false, out);
}

// Such a key is shown bare, as in width = 3; one like "my key" or "1st" needs brackets and quotes.
bool IsName(const char* text, std::size_t length) {
  if (length == 0 || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text, text + length, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

struct Field {
  int rank;        // numbers, then texts, then any other key
  double number;   // of a number key
  std::string key;
  std::string shown;  // "key = value"
};

// [.. key value] -> [.. key]: the field, as it sorts and shows.
Field FieldOnTop(lua_State* L) {
  Field field{2, 0, {}, {}};
  const int key = lua_gettop(L) - 1;
  switch (lua_type(L, key)) {
    case LUA_TNUMBER:
      field.rank = 0;
      field.number = lua_tonumber(L, key);
      field.shown.push_back('[');
      AppendValueText(L, key, false, field.shown);
      field.shown += "]";
      break;
    case LUA_TSTRING: {
      field.rank = 1;
      std::size_t length = 0;
      const char* text = lua_tolstring(L, key, &length);
      field.key.assign(text, length);
      if (IsName(text, length)) {
        field.shown = field.key;
      } else {
        field.shown.push_back('[');
        AppendQuoted(L, key, field.shown);
        field.shown += "]";
      }
      break;
    }
    default:
      field.shown.push_back('[');
      AppendValueText(L, key, false, field.shown);
      field.shown += "]";
      // Keys without an order of their own sort by their text, so [false] comes before [true].
      field.key = field.shown;
      break;
  }
  field.shown += " = ";
  AppendField(L, lua_gettop(L), field.shown);
  lua_pop(L, 1);
  return field;
}

void AppendFields(lua_State* L, int index, std::string& out) {
  RequireRoom(L, 4);  // key, value, and a text made of either
  std::vector<Field> fields;
  // lua_next takes the previous key from the top, which is why FieldOnTop pops the value alone.
  lua_pushnil(L);
  while (lua_next(L, index) != 0) fields.push_back(FieldOnTop(L));
  // Traversal order is unspecified, so sorting keeps the text steady between reads: keys "b", 10,
  // "a", 2 show as [2], [10], a, b. NaN cannot be a table key, so the number comparison is a valid
  // order.
  std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.rank == 0 ? a.number < b.number : a.key < b.key;
  });
  out += "{";
  for (std::size_t i = 0; i < fields.size() && i < kWatchFields; ++i) out += (i ? ", " : "") + fields[i].shown;
  // All fields were gathered before the cut, so the ones shown are the first in sorted order: nine
  // fields give eight and the dots.
  if (fields.size() > kWatchFields) out += ", ...";
  out += "}";
}

}  // namespace

void AppendWatchText(lua_State* L, int index, bool honourMeta, std::string& out) {
  const int type = lua_type(L, index);
  if (type == LUA_TSTRING) return AppendQuoted(L, index, out);
  if (type != LUA_TTABLE) return AppendValueText(L, index, honourMeta, out);
  if (honourMeta && luaL_getmetafield(L, index, "__tostring")) {
    // The lookup only tests that the metamethod exists; AppendValueText fetches and calls it
    // itself.
    lua_pop(L, 1);
    return AppendValueText(L, index, true, out);
  }
  AppendFields(L, index, out);
}

}  // namespace zelk
