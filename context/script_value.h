#pragma once
// Values that events and Lua trade, and ordered lists of them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

namespace zelk {

class ScriptValue {
 public:
  enum Type : std::int32_t { kNone = 0, kNumber = 1, kText = 2, kBoolean = 3 };

  std::int32_t type = kNone;
  double number = 0.0;
  std::string text;

  // Provided, so that a value made in place in a list is not zeroed whole
  // before its members are set.
  ScriptValue() {}
  static ScriptValue FromNumber(double value) {
    ScriptValue v;
    v.type = kNumber;
    v.number = value;
    return v;
  }
  // Keeps the bytes before the first zero byte; a null pointer gives empty text.
  static ScriptValue FromText(const char* value);
  static ScriptValue FromBoolean(bool value);
  // Refused Lua types give boolean false, so later values keep their positions.
  static ScriptValue FromLua(lua_State* L, int index, bool* accepted);

  // By the rules of context/number_text.h.
  double ToNumber() const { return type == kText ? TextToNumber() : number; }
  std::string ToText() const;
  bool ToBoolean() const;
  // Pushes nothing for type none; the caller guarantees stack room.
  void PushOnto(lua_State* L) const;

 private:
  double TextToNumber() const;
};

class ValueList {
 public:
  void Append(const ScriptValue& value) { items_.push_back(value); }
  // Moves only the text of a text value: moving an empty text still copies
  // its buffer.
  void Append(ScriptValue&& value) {
    ScriptValue& slot = items_.emplace_back();
    slot.type = value.type;
    slot.number = value.number;
    if (value.type == ScriptValue::kText) slot.text = std::move(value.text);
  }
  // A value of `type` and `number` put straight into the list, with no
  // temporary of its own: the text, for a text, is the caller's to fill.
  ScriptValue& Add(std::int32_t type, double number) {
    ScriptValue& slot = items_.emplace_back();
    slot.type = type;
    slot.number = number;
    return slot;
  }
  void Clear() { items_.clear(); }
  // Drops the values from `size` on.
  void Truncate(std::size_t size) { items_.resize(size); }
  std::size_t Size() const { return items_.size(); }
  // Appending may move the elements: references do not survive it.
  const ScriptValue& At(std::size_t i) const { return items_[i]; }

  std::vector<ScriptValue>::const_iterator begin() const { return items_.begin(); }
  std::vector<ScriptValue>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<ScriptValue> items_;
};

// The values of a Lua stack from index `first` to the top, each with whether
// FromLua accepted it: taken whole before any refusal is reported, since the
// report's events may rewrite that stack.
struct TakenValues {
  ValueList values;
  std::vector<bool> accepted;
};
TakenValues TakeValues(lua_State* L, int first);
// Appends the values from index `first` to the top when FromLua accepts
// them all, so that no report need come between them; otherwise appends
// none and returns false. One pass, each value read once.
bool AppendAccepted(lua_State* L, int first, ValueList& list);

}  // namespace zelk
