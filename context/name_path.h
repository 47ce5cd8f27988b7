#pragma once
// Dotted names: the walk along their parts, and their resolution from the
// table in the global "_G", creating missing tables on the way.
#include <cstddef>
#include <string>
#include <string_view>

#include "context/script_context.h"
#include "lua/lua_arguments.h"

namespace zelk {

// How a name splits into parts: at dots, or as Lua's funcname, at dots and
// a colon.
enum class NameSplit { kDots, kFunctionName };

// The parts of a dotted name in order: the one walk along a name that every
// reader of dotted names takes, each with its own rule for a step (raw or
// through metamethods, what a part that is no table does). Starts at the
// first part; a name without separators is its own last part.
template <NameSplit kSplit = NameSplit::kDots>
class NameParts {
 public:
  explicit NameParts(std::string_view name) : name_(name), end_(Find(0)) {}

  std::string_view part() const {
    return {name_.data() + start_, (last() ? name_.size() : end_) - start_};  // start_ is within the name
  }
  bool last() const { return end_ == std::string_view::npos; }
  // The name up to the end of this part.
  std::string_view through() const { return name_.substr(0, end_); }
  // To the next part; only before the last.
  void Advance() {
    start_ = end_ + 1;
    end_ = Find(start_);
  }

 private:
  // The names are short: a scan byte by byte costs less than a search call
  // per part.
  std::size_t Find(std::size_t from) const {
    for (std::size_t at = from; at < name_.size(); ++at) {
      char c = name_[at];
      if (c == '.' || (kSplit == NameSplit::kFunctionName && c == ':')) return at;
    }
    return std::string_view::npos;
  }

  std::string_view name_;
  std::size_t start_ = 0;
  std::size_t end_;
};

// [.. t] -> [.. t rawget(t, part)], and its type; `table` may name a
// pseudo-index instead. Runs no Lua code, but allocates the key: inside
// a protected call.
inline int PushRawPart(lua_State* L, std::string_view part, int table = -2) {
  lua_pushlstring(L, part.data(), part.size());
  lua_rawget(L, table);
  return lua_type(L, -1);
}

struct NameResolution {
  std::string_view key;  // the last component, within the name; empty after a failure
  bool ok;               // false exactly when the walk failed
  std::string failure;   // then the text to report, once the caller's protected run is over
  bool traced;           // and a metamethod raised it: LastTraceback() tells where
};

// Pushes the start table and one table per component before the last;
// the caller pops them. Runs inside a protected call.
NameResolution ResolveNamePath(ScriptContext& context, std::string_view name);

// Room that a walk needs beyond one slot per dot: the start table, a new
// table, and the four that a protected store needs above it.
inline constexpr std::size_t kNameWalkSlots = 6;
// All the room a walk of `name` needs; a short name is its own bound, as
// it has no more dots than bytes.
std::size_t CountedWalkRoom(std::string_view name);
inline std::size_t NameWalkRoom(std::string_view name) {
  if (name.size() + kNameWalkSlots <= LUA_MINSTACK) return name.size() + kNameWalkSlots;
  return CountedWalkRoom(name);
}
// The same walk for a caller that has made that room already.
NameResolution WalkNamePath(ScriptContext& context, std::string_view name);

// The walk outside protection, for a name whose keys the context keeps:
// every step a raw read that finds a table, which is what a read through
// metamethods finds too, since they count only for a missing key. Declines
// where a step needs more: a key not kept or empty, a part missing or no
// table.
// [..] -> [.. _G t1 .. tn key], the container below its last key; after
// a refusal, a part of that, which the caller drops. Needs one slot per
// part and one more.
enum class RawWalk { kWalked, kKeyNotKept, kDeclined };
RawWalk PushRawWalk(lua_State* L, InternedKeys& keys, std::string_view name);
// Keeps the keys of `name` for the walks that follow, after one found a key
// not kept: inside protection, where the protected walk runs. Two slots.
void KeepWalkKeys(lua_State* L, InternedKeys& keys, std::string_view name);

// The raw walk of a work that falls back on the protected one: it keeps the
// name's keys there only after the raw walk met one not kept, so that work
// that goes protected for another reason does not keep them on every run.
class KeptKeysWalk {
 public:
  // PushRawWalk; true when it walked the whole name.
  bool Walk(lua_State* L, InternedKeys& keys, std::string_view name) {
    RawWalk walk = PushRawWalk(L, keys, name);
    missed_ = walk == RawWalk::kKeyNotKept;
    return walk == RawWalk::kWalked;
  }
  // In the protected prelude, for the raw walk next time. Two slots.
  void KeepIfMissed(lua_State* L, InternedKeys& keys, std::string_view name) {
    if (missed_) KeepWalkKeys(L, keys, name);
  }

 private:
  bool missed_ = false;
};

}  // namespace zelk
