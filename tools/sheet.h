#pragma once
// An event sheet as the runner reads it: the frame it describes and its
// events, with every name already resolved against the extension's catalogue.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/catalogue.h"
#include "tools/value.h"

namespace zelk::run {

// Where something stands in the sheet; both 1-based.
struct Pos {
  int line = 0;
  int column = 0;
};

// The host's own expressions, which every sheet may use.
enum class Builtin { kStr, kVal, kX, kY, kGlobalValue, kGlobalString };

struct Expr {
  enum Kind { kLiteral, kNegate, kAdd, kSubtract, kMultiply, kDivide, kBuiltin, kExtension };
  Kind kind = kLiteral;
  Pos pos;
  Type type = Type::kNumber;
  Value literal;                     // of a literal
  Builtin builtin = Builtin::kStr;   // of a host expression
  const Entry* entry = nullptr;      // of an extension expression
  std::string object;                // the object named by X( and Y(
  std::vector<Expr> args;            // operands, or the call's arguments
  int depth = 1;                     // of the tree below, this node included
};

struct Statement {
  enum Kind { kAction, kPrint, kSetGlobalValue, kSetGlobalString, kDestroy };
  Kind kind = kAction;
  Pos pos;
  const Entry* action = nullptr;
  std::vector<Expr> args;            // an action's parameters, or the one value
  int index = 0;                     // 1-based global of the set actions
  std::string object;                // of destroy
};

struct Event {
  enum Trigger { kStart, kAlways, kCondition };
  Trigger trigger = kStart;
  Pos pos;
  const Entry* condition = nullptr;
  std::vector<Expr> args;
  std::vector<Statement> body;
};

struct ObjectSetup {
  Pos pos;
  std::string name;
  std::int32_t x = 0, y = 0, hotspotX = 0, hotspotY = 0, width = 0, height = 0;
  std::uint32_t layer = 0;
};

struct Solid {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Frame {
  int precision = 24;
  std::vector<std::optional<Value>> values;         // 1-based global value i at i - 1
  std::vector<std::optional<std::string>> strings;  // likewise, global strings
  std::vector<ObjectSetup> objects;
  std::vector<Solid> solids;
};

// A block text, kept so that Lua's line numbers in it can be told as the sheet's.
struct Block {
  int opener = 0;     // the line that opens it
  std::string text;   // its first line stands on the line after the opener
};

struct Sheet {
  std::string name;  // as the command line gave it: the prefix of every message
  Frame frame;
  std::vector<Event> events;
  std::vector<Block> blocks;
};

}  // namespace zelk::run
