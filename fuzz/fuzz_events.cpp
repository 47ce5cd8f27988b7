// Sequences of events: a small byte code, each step picking an action, a
// condition or an expression with its parameters, or a host step (destroying
// an object the events may have exported, exporting one under a run of IDs
// that share a slot of the export table, destroying the instance itself,
// the console and watch exports, the exports the host calls around a frame).
// The input holds three programs: byte 0 gives the length of the "On Error"
// program, byte 1 that of the "On Function h" program, bytes 2 and 3 the
// growth the allocator refuses (0: none), the main program follows them.
// Events nest, up to kMaxEventDepth; all programs together run at most
// kStepBudget steps. fuzz/make_seeds.py writes seeds in this code.
#include <unistd.h>

#include <cmath>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>

#include "fuzz/harness.h"
#include "tools/console_exports.h"

using namespace zelk::fuzz;

namespace {

constexpr int kMaxEventDepth = 3;
constexpr int kStepBudget = 200;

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
    // Texts read as numbers: fractions, exponents, out of range.
    "2.5", "-0.75", "1e3", "1.5e-3", "1e400", "-1e400", "4294967296", "2147483648", "-2147483649", "0x10",
    " 7 ", "5.", ".5", "1e", "return '2.5', '1e400', '-1e400', '3e9'", "return 1e400, -1e400, 0/0, 2^53",
    // Error values that are neither texts nor numbers.
    "error(newproxy(true))", "local u = newproxy(true) getmetatable(u).__tostring = function() return 'ud' end error(u)",
    "error(coroutine.create(function() end))", "function m() error(newproxy(false)) end",
    "function m() h() error(coroutine.create(h)) end",
    // Host calls with the stack near its limits, called with a depth from
    // kFloats: Lua calls (the call list may not grow past 16384) and C
    // calls (200).
    "function deep(n) if n <= 0 then return h(n) end return (deep(n - 1)) end",
    "deep", "function cdeep(n) if n <= 0 then return h(n) end return select(2, pcall(cdeep, n - 1)) end", "cdeep",
    // Console chunks: incomplete, and results shown as print shows them.
    "for i = 1, 2 do", "return t, obj, 1, 'two', nil", "return setmetatable({}, {__tostring = function() error('no') end})",
    "return setmetatable({}, {__tostring = function() return h() end})",
};
constexpr std::size_t kTextCount = sizeof kTexts / sizeof *kTexts;

// Files for "Run Source File": none, a directory, and scripts written once
// per run that fail to load, raise, or call back into the events.
const char* const kScripts[][2] = {
    {"syntax.lua", "x = = 1"},
    {"raises.lua", "error('raised in a file')"},
    {"raises_table.lua", "error({})"},
    {"calls.lua", "function m() return h(1, 'two') end return h(2)"},
    {"defines.lua", "function f(...) return ... end return 1, 2"},
};

std::string scriptFolder;

void RemoveScripts() {
  for (const auto& script : kScripts) std::remove((scriptFolder + "/" + script[0]).c_str());
  rmdir(scriptFolder.c_str());
}

std::vector<std::string> WriteScripts() {
  std::vector<std::string> files = {"", "no/such/file.lua", "/"};
  char folder[] = "/tmp/zelk-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) Fail("no folder for the scripts");
  scriptFolder = folder;
  std::atexit(RemoveScripts);
  for (const auto& script : kScripts) {
    files.push_back(scriptFolder + "/" + script[0]);
    std::FILE* file = std::fopen(files.back().c_str(), "w");
    if (file == nullptr || std::fputs(script[1], file) < 0 || std::fclose(file) != 0) Fail("cannot write " + files.back());
  }
  return files;
}

const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = WriteScripts();
  return files;
}

const float kFloats[] = {0.0f, 1.0f, -1.0f, 2.75f, -2.75f, 0.1f, 1e10f, -1e10f, 3e9f,
                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                         16360.0f, 16376.0f, 16377.0f, 16378.0f, 16379.0f, 16380.0f, 188.0f, 192.0f, 194.0f, 196.0f};
// 1, 9, 17, 22 and 30 share the home slot of an eight-slot export table, as
// do 0, 5, 13 and 18.
const Word kInts[] = {0, 1, -1, 2, 3, 4, 5, 7, 9, 13, 17, 18, 22, 26, 27, 30, 8000, INT_MAX, INT_MIN};

// Runs of IDs that share a slot, for one object exported under several.
const Word kChains[][5] = {{1, 9, 17, 22, 30}, {0, 5, 13, 18, 26}, {9, 22, 1, 30, 17}};

enum class Arg { kText, kFile, kNumber, kInt, kObject };

struct Step {
  enum Kind {
    kAction, kCondition, kExpression, kDestroyObject, kExportChain, kDestroyInstance, kConsole, kWatch, kFrameExport
  } kind;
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
    {Step::kExpression, kErrorDetail, {}},
    {Step::kDestroyInstance, 0, {}},
    {Step::kConsole, 0, {A::kText}},
    {Step::kWatch, 0, {A::kText}},
    {Step::kFrameExport, 0, {A::kInt}},
    {Step::kAction, kRunSourceStringNamed, {A::kText, A::kText}},
};
constexpr std::size_t kStepCount = sizeof kSteps / sizeof *kSteps;

// What opening a library puts back of what the sandbox took away or guards.
unsigned SandboxPartsOpened(const Step& step) {
  if (step.kind != Step::kAction) return 0;
  if (step.code == kOpenBase) return Session::kBaseGlobals;
  if (step.code == kOpenString) return Session::kStringGuards;
  return 0;
}

void Collect(const char* text, unsigned length, void* user) { static_cast<std::string*>(user)->append(text, length); }

// The exports the host calls around a frame, with the host's records where
// it passes its own.
void CallFrameExport(Host& host, void* record, std::uint32_t which) {
  using RunObjectFn = Word(ZELK_CALL*)(void*);
  using AppFn = void(ZELK_CALL*)(void*, void*);
  using FrameFn = void(ZELK_CALL*)(void*, Word, Word);
  static const char* const kRunObjectExports[] = {"HandleRunObject", "DisplayRunObject", "PauseRunObject",
                                                  "ContinueRunObject"};
  static const char* const kAppExports[] = {"StartApp", "EndApp"};
  static const char* const kFrameExports[] = {"StartFrame", "EndFrame"};
  which %= 8;
  if (which < 4) {
    auto fn = host.Export<RunObjectFn>(kRunObjectExports[which]);
    host.Enter(kRunObjectExports[which], [&] { return fn(record); });
  } else if (which < 6) {
    auto fn = host.Export<AppFn>(kAppExports[which - 4]);
    host.Enter(kAppExports[which - 4], [&] { fn(host.runHeader(), host.app().record()); });
  } else {
    auto fn = host.Export<FrameFn>(kFrameExports[which - 6]);
    host.Enter(kFrameExports[which - 6], [&] { fn(host.runHeader(), 0, 0); });
  }
}

class Machine {
 public:
  explicit Machine(Session& session) : session_(session) {}

  void Run(std::string_view program, int depth) {
    if (depth > kMaxEventDepth) return;
    Bytes code(reinterpret_cast<const std::uint8_t*>(program.data()), program.size());
    while (!code.empty() && steps_ < kStepBudget && session_.live()) {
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
      case Arg::kFile: return Text(Files()[pick % Files().size()]);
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
    params.reserve(step.args.size());
    for (Arg arg : step.args) params.push_back(Argument(arg, code));
    Instance& zelk = session_.zelk();
    auto run = [&] {
      switch (step.kind) {
        case Step::kAction: zelk.Action(step.code, params); break;
        case Step::kCondition: zelk.Condition(step.code, params); break;
        case Step::kExpression: zelk.Expression(step.code, params); break;
        case Step::kDestroyObject: session_.DestroyObject(static_cast<std::uint32_t>(std::get<Word>(params[0].value))); break;
        case Step::kExportChain: ExportChain(params[0], std::get<Word>(params[1].value)); break;
        case Step::kDestroyInstance: session_.DestroyInstance(); break;
        case Step::kConsole: Console(zelk, std::get<std::string>(params[0].value)); break;
        case Step::kWatch: Watch(zelk, std::get<std::string>(params[0].value)); break;
        case Step::kFrameExport:
          CallFrameExport(session_.host(), zelk.record(), static_cast<std::uint32_t>(std::get<Word>(params[0].value)));
          break;
      }
    };
    session_.KeepingStack("a step", run);
    const unsigned opened = SandboxPartsOpened(step);
    if ((opened != 0 || session_.sandboxPending()) && session_.live()) session_.Sandbox(opened);
  }

  void Console(Instance& zelk, const std::string& chunk) {
    static const auto run = reinterpret_cast<zelk::run::ConsoleRunFn>(session_.host().Symbol(zelk::run::kConsoleRunExport));
    std::string shown;
    const Word status = session_.host().Enter("ZelkConsoleRun", [&] { return run(zelk.record(), chunk.c_str(), Collect, &shown); });
    if (status < zelk::run::kConsoleRan || status > zelk::run::kConsoleNoLua) Fail("ZelkConsoleRun answered " + std::to_string(status));
    if (status != zelk::run::kConsoleRan && !shown.empty()) Fail("ZelkConsoleRun showed results of a chunk that did not run");
  }

  void Watch(Instance& zelk, const std::string& name) {
    static const auto peek = reinterpret_cast<zelk::run::PeekFn>(session_.host().Symbol(zelk::run::kPeekExport));
    std::string shown;
    const Word set = session_.host().Enter("ZelkPeekVariable", [&] { return peek(zelk.record(), name.c_str(), Collect, &shown); });
    if (set != 0 && set != 1) Fail("ZelkPeekVariable answered " + std::to_string(set));
    if (set == 0 && !shown.empty()) Fail("ZelkPeekVariable showed a value it did not find");
  }

  // "Export Object" under the first few IDs of a run that shares a slot.
  void ExportChain(const Param& object, Word pick) {
    const auto which = static_cast<std::uint32_t>(pick);
    const Word* chain = kChains[which % std::size(kChains)];
    for (std::size_t i = 0; i < 2 + which / std::size(kChains) % 4 && session_.live(); ++i)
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
  std::uint16_t failingGrowth = input.Int16();
  const std::string_view rest = input.Rest();
  const std::string_view onError = rest.substr(0, onErrorLength);
  const std::string_view onFunction = rest.substr(std::min(rest.size(), onErrorLength), onFunctionLength);
  const std::string_view main = rest.substr(std::min(rest.size(), onErrorLength + onFunctionLength));

  Session& session = Session::Get();
  Instance& zelk = session.Begin();
  Machine machine(session);
  int depth = 0;
  auto nested = [&](std::string_view program) {
    ++depth;
    machine.Run(program, depth);
    --depth;
  };
  zelk.OnEvent(kOnError, [&] { nested(onError); });
  zelk.OnEvent(kOnFunction, {Text("h")}, [&] { nested(onFunction); });
  zelk.Action(kRegisterFunction, {Text("h"), Int(0)});
  session.Arm(failingGrowth);
  machine.Run(main, 0);
  session.End();
  return 0;
}
