// Sequences of events: a small byte code, each step picking an action, a
// condition or an expression with its parameters, or a host step (destroying
// an object the events may have exported, exporting one under a run of IDs
// that share a slot of the export table). The input holds three programs:
// byte 0 gives the length of the "On Error" program, byte 1 that of the
// "On Function h" program, the main program follows them. Events nest, up
// to kMaxEventDepth; all programs together run at most kStepBudget steps.
// fuzz/make_seeds.py writes seeds in this code.
#include <cmath>
#include <bit>
#include <climits>
#include <iterator>
#include <limits>

#include "fuzz/harness.h"

using namespace zelk::fuzz;

namespace {

constexpr int kMaxEventDepth = 3;
constexpr int kStepBudget = 400;

const char* const kTexts[] = {
    "", "f", "g", "h", "hostf", "x", "t.a.b.c", "t.a", "obj:get", "obj:v", "missing", "missing:m", "a.b", "_G",
    "math.max", "error", "DoCall", "mmf.Object.GetX", "locked.k", "locked:k", "1", "0", "abc", "f.",
    ".f", "a..b", "return 1, 2", "return", "f()", "h(1, 'two', true)", "error('e')", "error()", "error({})",
    "function f(...) return ... end", "function g() return h(1, nil, {}) end",
    "function f() return f() end", "function f() f() end", "local s = 'x' for i = 1, 40 do s = s .. s end",
    "while true do end", "coroutine.wrap(function() h(1) end)()", "return DoCall()", "return DoCall({})",
    "mmf = nil", "_G = nil", "setmetatable(_G, {__newindex = function() error('no') end})",
    "x = = 1", "t = {a = {b = {}}} obj = {v = 7, get = function(self) return self.v end}",
    // Exported objects reached from Lua, before and after events that may
    // destroy them or bind more IDs, inside "On Function" programs too. Lua
    // reaches h with a frame of its own only from "Call Function", so the
    // calls of h are in functions m to call.
    "return mmf.Object.GetX(1)", "mmf.Object.SetX(9, 3) return mmf.Object.GetX(9)",
    "for _, id in ipairs({1, 9, 17, 22, 30, 0, 5, 13, 18}) do pcall(mmf.Object.SetValue, id, 1, id) end",
    "for id = 0, 40 do pcall(mmf.Object.GetX, id) end", "m",
    "function m() h() return mmf.Object.GetX(17) end",
    "function m() return pcall(function() h(22) return mmf.Object.GetY(22) end) end",
    "function m() mmf.Object.SetString(5, 1, 'x') h() return mmf.Object.GetString(5, 1) end",
    "function m() return mmf.Object.GetValue(13, 1) + h(13) end",
};
constexpr std::size_t kTextCount = sizeof kTexts / sizeof *kTexts;

const char* const kFiles[] = {"", "no/such/file.lua", "/"};

const float kFloats[] = {0.0f, 1.0f, -1.0f, 2.75f, -2.75f, 0.1f, 1e10f, -1e10f, 3e9f,
                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
// 1, 9, 17, 22 and 30 share the home slot of an eight-slot export table, as
// do 0, 5, 13 and 18.
const Word kInts[] = {0, 1, -1, 2, 3, 4, 5, 7, 9, 13, 17, 18, 22, 26, 27, 30, 8000, INT_MAX, INT_MIN};

// Runs of IDs that share a slot, for one object exported under several.
const Word kChains[][5] = {{1, 9, 17, 22, 30}, {0, 5, 13, 18, 26}, {9, 22, 1, 30, 17}};

enum class Arg { kText, kFile, kNumber, kInt, kObject };

struct Step {
  enum Kind { kAction, kCondition, kExpression, kDestroyObject, kExportChain } kind;
  Word code;
  std::vector<Arg> args;
};

using A = Arg;
const Step kSteps[] = {
    {Step::kAction, kRunSourceFile, {A::kFile}},
    {Step::kAction, kRunSourceString, {A::kText}},
    {Step::kAction, kPushNumericParameter, {A::kNumber}},
    {Step::kAction, kPushStringParameter, {A::kText}},
    {Step::kAction, kPushBooleanParameter, {A::kInt}},
    {Step::kAction, kCallFunction, {A::kText}},
    {Step::kAction, kPushNumericReturn, {A::kNumber}},
    {Step::kAction, kPushStringReturn, {A::kText}},
    {Step::kAction, kPushBooleanReturn, {A::kInt}},
    {Step::kAction, kOpenBase, {}},
    {Step::kAction, kOpenTable, {}},
    {Step::kAction, kOpenString, {}},
    {Step::kAction, kOpenMath, {}},
    {Step::kAction, kOpenBit, {}},
    {Step::kAction, kRegisterFunction, {A::kText, A::kInt}},
    {Step::kAction, kSetNumericVariable, {A::kText, A::kNumber}},
    {Step::kAction, kSetStringVariable, {A::kText, A::kText}},
    {Step::kAction, kSetBooleanVariable, {A::kText, A::kInt}},
    {Step::kAction, kExportObject, {A::kObject, A::kInt}},
    {Step::kAction, kSetLocalValue, {A::kInt, A::kNumber}},
    {Step::kAction, kSetLocalString, {A::kInt, A::kText}},
    {Step::kCondition, kOnError, {}},
    {Step::kCondition, kOnFunction, {A::kText}},
    {Step::kExpression, kErrorString, {}},
    {Step::kExpression, kNumericReturn, {A::kInt}},
    {Step::kExpression, kStringReturn, {A::kInt}},
    {Step::kExpression, kBooleanReturn, {A::kInt}},
    {Step::kExpression, kReturnCount, {}},
    {Step::kExpression, kNumericParam, {A::kInt}},
    {Step::kExpression, kStringParam, {A::kInt}},
    {Step::kExpression, kBooleanParam, {A::kInt}},
    {Step::kExpression, kParamCount, {}},
    {Step::kExpression, kNumericVar, {A::kText}},
    {Step::kExpression, kStringVar, {A::kText}},
    {Step::kExpression, kBooleanVar, {A::kText}},
    {Step::kExpression, kLocalVal, {A::kInt}},
    {Step::kExpression, kLocalStr, {A::kInt}},
    {Step::kDestroyObject, 0, {A::kInt}},
    {Step::kExportChain, 0, {A::kObject, A::kInt}},
};
constexpr std::size_t kStepCount = sizeof kSteps / sizeof *kSteps;

// Steps that may leave values on the Lua stack by design.
bool UsesStack(const Step& step) {
  return step.kind == Step::kAction && (step.code == kRunSourceFile || step.code == kRunSourceString ||
                                        step.code == kCallFunction || step.code == kRegisterFunction);
}

class Machine {
 public:
  explicit Machine(Session& session) : session_(session) {}

  void Run(const std::string& program, int depth) {
    if (depth > kMaxEventDepth) return;
    Bytes code(reinterpret_cast<const std::uint8_t*>(program.data()), program.size());
    while (!code.empty() && steps_ < kStepBudget) {
      ++steps_;
      Execute(kSteps[code.Byte() % kStepCount], code);
    }
  }

 private:
  Param Argument(Arg kind, Bytes& code) {
    std::uint8_t pick = code.Byte();
    switch (kind) {
      case Arg::kText:
        if (pick < 0xC0) return Text(kTexts[pick % kTextCount]);
        return Text(code.Text(24));
      case Arg::kFile: return Text(kFiles[pick % std::size(kFiles)]);
      case Arg::kNumber:
        if (pick < 0xE0) return Float(kFloats[pick % std::size(kFloats)]);
        return Float(std::bit_cast<float>(code.Int32()));
      case Arg::kInt:
        if (pick < 0xE0) return Int(kInts[pick % std::size(kInts)]);
        return Int(code.Int32());
      case Arg::kObject: {
        if (pick % (Session::kObjectCount + 1) == Session::kObjectCount) return Object(nullptr);
        ObjectRecord* object = session_.object(pick);
        return Object(object != nullptr ? object->record() : nullptr);
      }
    }
    return Int(0);
  }

  void Execute(const Step& step, Bytes& code) {
    std::vector<Param> params;
    for (Arg arg : step.args) params.push_back(Argument(arg, code));
    Instance& zelk = session_.zelk();
    auto run = [&] {
      switch (step.kind) {
        case Step::kAction: zelk.Action(step.code, params); break;
        case Step::kCondition: zelk.Condition(step.code, params); break;
        case Step::kExpression: zelk.Expression(step.code, params); break;
        case Step::kDestroyObject: session_.DestroyObject(static_cast<std::uint32_t>(std::get<Word>(params[0].value))); break;
        case Step::kExportChain: ExportChain(params[0], std::get<Word>(params[1].value)); break;
      }
    };
    if (UsesStack(step)) {
      session_.NoteStackUse();
      run();
    } else {
      session_.KeepingStack("a step", run);
    }
  }

  // "Export Object" under the first few IDs of a run that shares a slot.
  void ExportChain(const Param& object, Word pick) {
    const auto which = static_cast<std::uint32_t>(pick);
    const Word* chain = kChains[which % std::size(kChains)];
    for (std::size_t i = 0; i < 2 + which / std::size(kChains) % 4; ++i)
      session_.zelk().Action(kExportObject, {object, Int(chain[i])});
  }

  Session& session_;
  int steps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes input(data, size);
  std::size_t onErrorLength = input.Byte() % 64;
  std::size_t onFunctionLength = input.Byte() % 64;
  std::string rest = input.Rest();
  std::string onError = rest.substr(0, onErrorLength);
  std::string onFunction = rest.substr(std::min(rest.size(), onErrorLength), onFunctionLength);
  std::string main = rest.substr(std::min(rest.size(), onErrorLength + onFunctionLength));

  Session& session = Session::Get();
  Instance& zelk = session.Begin();
  Machine machine(session);
  int depth = 0;
  auto nested = [&](const std::string& program) {
    ++depth;
    machine.Run(program, depth);
    --depth;
  };
  zelk.OnEvent(kOnError, [&] { nested(onError); });
  zelk.OnEvent(kOnFunction, {Text("h")}, [&] { nested(onFunction); });
  zelk.Action(kRegisterFunction, {Text("h"), Int(0)});
  machine.Run(main, 0);
  session.End();
  return 0;
}
