#include "fuzz/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zelk::fuzz {
namespace {

// Where the instance record holds its script context's address; the context
// starts with its table of virtual functions, then the Lua state.
constexpr std::size_t kScriptContextAt = 192;
constexpr std::size_t kLuaStateInContext = sizeof(void*);

// Bounds that keep a fuzzed script from running or growing without end:
// instructions in steps of kHookStep, time (one instruction may copy a long
// argument list, so instructions alone do not bound it), and bytes beyond
// what the state held when the input began. Once instructions or time are
// spent, the state may grow only by kSlackWhenSpent more: each later script
// of the input still runs up to the next count, and a few instructions
// that double a text would otherwise fill the whole budget every time.
constexpr int kHookStep = 1000;
constexpr long kInstructionBudget = 200'000;
constexpr auto kTimeBudget = std::chrono::seconds(1);
constexpr long kMemoryBudget = 8L << 20;
constexpr long kSlackWhenSpent = 1L << 20;

// No files, no standard input, no output; and no patterns with enough
// repetitions for Lua's matcher, which runs outside the instruction count,
// to backtrack for hours.
constexpr const char* kSandbox = R"(
  dofile, loadfile, print = nil, nil, function() end
  for _, name in ipairs({'find', 'match', 'gmatch', 'gsub'}) do
    local original = string[name]
    string[name] = function(s, pattern, ...)
      local _, repeats = original(tostring(pattern), '[%*%+%-%?]', '')
      if repeats > 3 then error('pattern too costly for fuzzing') end
      return original(s, pattern, ...)
    end
  end
)";

struct Budget {
  long instructions = 0;
  std::chrono::steady_clock::time_point start;
  long bytes = 0;
  long cap = kMemoryBudget;
  lua_Alloc alloc = nullptr;
  void* allocData = nullptr;
} budget;

void CountInstructions(lua_State* L, lua_Debug*) {
  const LuaApi& lua = Session::Get().lua();
  budget.instructions += kHookStep;
  const char* spent = budget.instructions > kInstructionBudget                         ? "instruction budget spent"
                      : std::chrono::steady_clock::now() - budget.start > kTimeBudget ? "time budget spent"
                                                                                       : nullptr;
  if (spent == nullptr) return;
  budget.cap = std::min(budget.cap, budget.bytes + kSlackWhenSpent);
  lua.error(L, spent);
}

template <class Fn>
void Resolve(const Host& host, Fn& fn, const char* name) {
  fn = reinterpret_cast<Fn>(host.FindSymbol(name));
  if (fn == nullptr) Fail(std::string("the extension's library does not export ") + name);
}

void* CappedAlloc(void*, void* block, std::size_t oldSize, std::size_t newSize) {
  long grows = static_cast<long>(newSize) - static_cast<long>(block != nullptr ? oldSize : 0);
  if (newSize > 0 && grows > 0 && budget.bytes + grows > budget.cap) return nullptr;
  void* result = budget.alloc(budget.allocData, block, oldSize, newSize);
  if (result != nullptr || newSize == 0) budget.bytes += grows;
  return result;
}

}  // namespace

void Fail(const std::string& what) {
  std::fprintf(stderr, "zelk fuzz check failed: %s\n", what.c_str());
  std::abort();
}

std::uint8_t Bytes::Byte() { return next_ < size_ ? data_[next_++] : 0; }

Word Bytes::Int32() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
  return static_cast<Word>(value);
}

std::string Bytes::Text(std::size_t maxLength) {
  std::size_t length = Byte() % (maxLength + 1);
  std::string text;
  while (text.size() < length && !empty()) text.push_back(static_cast<char>(Byte()));
  return text;
}

std::string Bytes::Rest() {
  std::string rest(reinterpret_cast<const char*>(data_) + std::min(next_, size_),
                   reinterpret_cast<const char*>(data_) + size_);
  next_ = size_;
  return rest;
}

Session& Session::Get() {
  static Session session;
  return session;
}

// The host lives as long as the process, so the library stays loaded.
Session::Session() : host_(new Host()) {
  Resolve(*host_, lua_.gettop, "lua_gettop");
  Resolve(*host_, lua_.getallocf, "lua_getallocf");
  Resolve(*host_, lua_.setallocf, "lua_setallocf");
  Resolve(*host_, lua_.sethook, "lua_sethook");
  Resolve(*host_, lua_.error, "luaL_error");
}

lua_State* Session::L() {
  void* context = Peek<void*>(instance_->record(), kScriptContextAt);
  return context != nullptr ? Peek<lua_State*>(context, kLuaStateInContext) : nullptr;
}

int Session::StackHeight() { return L() != nullptr ? lua_.gettop(L()) : 0; }

void Session::DestroyObject(std::size_t i) {
  ObjectRecord*& object = objects_[i % kObjectCount];
  if (object == nullptr) return;
  host_->DestroyObject(*object);
  object = nullptr;
}

Instance& Session::Begin() {
  controlWord_ = host_->ControlWord();
  faults_ = host_->faults().size();
  for (ObjectRecord*& object : objects_) {
    object = objectsMade_ < kObjectCount ? &host_->CreateObject() : &host_->CreateObjectInDestroyedRecord();
    ++objectsMade_;
  }
  instance_ = &host_->Create();
  Instance& zelk = *instance_;
  for (Word library : {kOpenBase, kOpenTable, kOpenString, kOpenMath, kOpenBit}) zelk.Action(library);
  zelk.Action(kRunSourceString, {headless::Text(kSandbox)});
  zelk.Action(kRegisterFunction, {headless::Text("hostf"), Int(0)});
  zelk.OnEvent(kOnFunction, {headless::Text("hostf")},
               [&zelk] { zelk.Action(kPushNumericReturn, {Float(static_cast<float>(zelk.IntegerExpression(kParamCount)))}); });

  budget = {};
  budget.start = std::chrono::steady_clock::now();
  lua_State* L = this->L();
  if (L == nullptr) Fail("the instance has no Lua state");
  budget.alloc = lua_.getallocf(L, &budget.allocData);
  lua_.setallocf(L, CappedAlloc, nullptr);
  lua_.sethook(L, CountInstructions, LUA_MASKCOUNT, kHookStep);
  return zelk;
}

void Session::End() {
  host_->Destroy(*instance_);
  instance_ = nullptr;
  for (std::size_t i = 0; i < kObjectCount; ++i) DestroyObject(i);
  host_->mask().ForgetCalls();
  const auto& faults = host_->faults();
  if (faults.size() != faults_) Fail("host fault: " + faults[faults_]);
  if (host_->ControlWord() != controlWord_) Fail("the host's control word changed");
}

}  // namespace zelk::fuzz
