#include "fuzz/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fpu_control.h"

// The running call's frame, for the cost of the arguments it holds: Lua
// copies them in loops of its own that the instruction count does not see.
// The fuzz build compiles Lua from source, so its layout is at hand.
#include "lstate.h"

namespace zelk::fuzz {
namespace {

// Where the instance record holds its script context's address; the context
// starts with its table of virtual functions, then the Lua state.
constexpr std::size_t kScriptContextAt = 192;
constexpr std::size_t kLuaStateInContext = sizeof(void*);

// Bounds that keep a fuzzed script from running or growing without end:
// instructions in steps of kHookStep, time, and bytes beyond what the state
// held when the input began. Once instructions or time are spent, the state
// may grow only by kSlackWhenSpent more: each later script of the input
// still runs up to the next count, and a few instructions that double a
// text would otherwise fill the whole budget every time.
constexpr int kHookStep = 1000;
constexpr long kInstructionBudget = 200'000;
constexpr auto kTimeBudget = std::chrono::seconds(1);
// Room for every script that ends; a text doubled up to it costs
// AddressSanitizer's fresh pages, so it is no larger.
constexpr long kMemoryBudget = 1L << 20;
constexpr long kSlackWhenSpent = 1L << 19;
// An instruction may copy every argument its call holds beyond its
// parameters (`...`, a tail call): a frame holding this many costs a step
// more per step, so that `function f(...) return f(1, ...) end` ends on the
// count instead of running up the time.
constexpr long kArgumentsPerStep = 8;

// Patterns with enough repetitions for Lua's matcher, which runs outside
// the instruction count, to backtrack for hours; repetitions of a text, a C
// loop too, beyond what the memory budget would hold.
constexpr long kMaxPatternRepetitions = 3;
constexpr double kMaxRepeatedBytes = kMemoryBudget;

struct Budget {
  long instructions = 0;
  std::chrono::steady_clock::time_point start;
  long bytes = 0;
  long cap = kMemoryBudget;
  lua_Alloc alloc = nullptr;
  void* allocData = nullptr;
  bool harness = false;  // the harness's own work: neither capped nor armed
} budget;

const LuaApi& Api() { return Session::Get().lua(); }

long HeldArguments(lua_State* L) { return static_cast<long>(L->ci->base - L->ci->func) - 1; }

void CountInstructions(lua_State* L, lua_Debug*) {
  budget.instructions += kHookStep + kHookStep * HeldArguments(L) / kArgumentsPerStep;
  const char* spent = budget.instructions > kInstructionBudget                         ? "instruction budget spent"
                      : std::chrono::steady_clock::now() - budget.start > kTimeBudget ? "time budget spent"
                                                                                       : nullptr;
  if (spent == nullptr) return;
  budget.cap = std::min(budget.cap, budget.bytes + kSlackWhenSpent);
  Api().error(L, spent);
}

void* CappedAlloc(void*, void* block, std::size_t oldSize, std::size_t newSize) {
  if (budget.harness) {
    if (newSize > 0) return std::realloc(block, newSize);
    std::free(block);
    return nullptr;
  }
  long grows = static_cast<long>(newSize) - static_cast<long>(block != nullptr ? oldSize : 0);
  if (newSize > 0 && grows > 0 && budget.bytes + grows > budget.cap) return nullptr;
  void* result = budget.alloc(budget.allocData, block, oldSize, newSize);
  if (result != nullptr || newSize == 0) budget.bytes += grows;
  return result;
}

bool IsRepetition(char c) { return c == '*' || c == '+' || c == '-' || c == '?'; }

// Calls the original function, upvalue 1, with the arguments as given.
int CallOriginal(lua_State* L) {
  const LuaApi& lua = Api();
  lua.pushvalue(L, lua_upvalueindex(1));
  lua.insert(L, 1);
  lua.call(L, lua.gettop(L) - 1, LUA_MULTRET);
  return lua.gettop(L);
}

bool IsStringArgument(lua_State* L, int i) {
  int type = Api().type(L, i);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

int GuardPattern(lua_State* L) {
  const LuaApi& lua = Api();
  if (IsStringArgument(L, 2)) {
    std::size_t length = 0;
    const char* pattern = lua.tolstring(L, 2, &length);
    if (std::count_if(pattern, pattern + length, IsRepetition) > kMaxPatternRepetitions)
      lua.error(L, "pattern too costly for fuzzing");
  }
  return CallOriginal(L);
}

int GuardRepeat(lua_State* L) {
  const LuaApi& lua = Api();
  if (IsStringArgument(L, 1) && IsStringArgument(L, 2)) {
    std::size_t length = 0;
    lua.tolstring(L, 1, &length);
    const double count = lua.tonumber(L, 2);
    if (count > 0 && count * static_cast<double>(std::max<std::size_t>(length, 1)) > kMaxRepeatedBytes)
      lua.error(L, "repetition too costly for fuzzing");
  }
  return CallOriginal(L);
}

int PrintNothing(lua_State*) { return 0; }

// Lua 5.1's pcall and xpcall push their status after the call's results
// without making room for it: a call that returns LUA_MINSTACK values or
// more writes past its frame, which Lua's API check, on in this build,
// stops. These are theirs with the room made.
void CheckAny(lua_State* L, int i, const char* function) {
  if (Api().type(L, i) == LUA_TNONE) Api().error(L, "bad argument #%d to '%s' (value expected)", i, function);
}

void PushStatus(lua_State* L, int status) {
  const LuaApi& lua = Api();
  if (lua.checkstack(L, 1) == 0) lua.error(L, "too many results");
  lua.pushboolean(L, status == 0);
}

int ProtectedCall(lua_State* L) {
  const LuaApi& lua = Api();
  CheckAny(L, 1, "pcall");
  PushStatus(L, lua.pcall(L, lua.gettop(L) - 1, LUA_MULTRET, 0));
  lua.insert(L, 1);
  return lua.gettop(L);
}

int ProtectedCallWithHandler(lua_State* L) {
  const LuaApi& lua = Api();
  CheckAny(L, 2, "xpcall");
  lua.settop(L, 2);
  lua.insert(L, 1);  // the handler below the function
  PushStatus(L, lua.pcall(L, 0, LUA_MULTRET, 1));
  lua.replace(L, 1);
  return lua.gettop(L);
}

// Wraps table[name] in `guard` unless it is wrapped already. The table is on top.
void Guard(lua_State* L, const char* name, lua_CFunction guard) {
  const LuaApi& lua = Api();
  lua.pushstring(L, name);
  lua.rawget(L, -2);
  if (lua.type(L, -1) != LUA_TFUNCTION || lua.tocfunction(L, -1) == guard) {
    lua.settop(L, -2);
    return;
  }
  lua.pushcclosure(L, guard, 1);
  lua.pushstring(L, name);
  lua.insert(L, -2);
  lua.rawset(L, -3);
}

void SetGlobal(lua_State* L, const char* name) {
  const LuaApi& lua = Api();
  lua.pushstring(L, name);
  lua.insert(L, -2);
  lua.rawset(L, LUA_GLOBALSINDEX);
}

// No files, no standard input, no output, pcall and xpcall that make room
// for their status: what opening the base library puts back.
void InstallBaseSandbox(lua_State* L) {
  const LuaApi& lua = Api();
  lua.pushnil(L);
  SetGlobal(L, "dofile");
  lua.pushnil(L);
  SetGlobal(L, "loadfile");
  lua.pushcclosure(L, PrintNothing, 0);
  SetGlobal(L, "print");
  lua.pushcclosure(L, ProtectedCall, 0);
  SetGlobal(L, "pcall");
  lua.pushcclosure(L, ProtectedCallWithHandler, 0);
  SetGlobal(L, "xpcall");
}

// The string library's costly functions guarded, in the table the registry
// keeps, which opening the library again fills and `string` names.
void GuardStringLibrary(lua_State* L) {
  const LuaApi& lua = Api();
  lua.pushstring(L, "_LOADED");
  lua.rawget(L, LUA_REGISTRYINDEX);
  if (lua.type(L, -1) != LUA_TTABLE) return;
  lua.pushstring(L, "string");
  lua.rawget(L, -2);
  if (lua.type(L, -1) != LUA_TTABLE) return;
  for (const char* name : {"find", "match", "gmatch", "gsub"}) Guard(L, name, GuardPattern);
  Guard(L, "rep", GuardRepeat);
}

// The harness's own work on the state, wherever the events stand (perhaps
// with the C calls at their limit, where no protected call can start): API
// calls only, raw ones, with no collection on the way (a __gc could run a
// script), so that nothing raises but a failure of the process's own
// memory; neither capped nor armed. Leaves the stack as it found it.
class HarnessWork {
 public:
  static constexpr int kSlots = 8;

  explicit HarnessWork(lua_State* L) : L_(L), top_(Api().gettop(L)), threshold_(G(L)->GCthreshold) {
    budget.harness = true;
    G(L)->GCthreshold = MAX_LUMEM;
  }
  ~HarnessWork() {
    Api().settop(L_, top_);
    G(L_)->GCthreshold = threshold_;
    budget.harness = false;
  }
  HarnessWork(const HarnessWork&) = delete;
  HarnessWork& operator=(const HarnessWork&) = delete;

  // False with the running C function's slots at Lua's limit.
  bool HasRoom() { return Api().checkstack(L_, kSlots) != 0; }

 private:
  lua_State* L_;
  int top_;
  lu_mem threshold_;
};

template <class Fn>
void Resolve(const Host& host, Fn& fn, const char* name) {
  fn = reinterpret_cast<Fn>(host.FindSymbol(name));
  if (fn == nullptr) Fail(std::string("the extension's library does not export ") + name);
}

}  // namespace

void Fail(const std::string& what) {
  std::fprintf(stderr, "zelk fuzz check failed: %s\n", what.c_str());
  std::abort();
}

std::uint8_t Bytes::Byte() { return next_ < size_ ? data_[next_++] : 0; }

std::uint16_t Bytes::Int16() {
  const std::uint8_t high = Byte();
  return static_cast<std::uint16_t>(high << 8 | Byte());
}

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

std::string_view Bytes::Rest() {
  const std::size_t from = std::min(next_, size_);
  next_ = size_;
  return {reinterpret_cast<const char*>(data_) + from, size_ - from};
}

std::uint16_t ArmingAfterText(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* zero = std::find(data, data + size, 0);
  if (zero == data + size) return 0;
  Bytes after(zero + 1, static_cast<std::size_t>(data + size - zero - 1));
  return after.Int16();
}

Session& Session::Get() {
  static Session session;
  return session;
}

// The host lives as long as the process, so the library stays loaded. It
// sets the host's precision, which only the inputs run at: libFuzzer's own
// arithmetic, at 24 bits, chose an input past the end of its corpus.
Session::Session() : fuzzerWord_(platform::ControlFp(0, 0)), host_(new Host()) {
  platform::ControlFp(fuzzerWord_, platform::kPrecisionMask);
  Resolve(*host_, lua_.gettop, "lua_gettop");
  Resolve(*host_, lua_.settop, "lua_settop");
  Resolve(*host_, lua_.getallocf, "lua_getallocf");
  Resolve(*host_, lua_.setallocf, "lua_setallocf");
  Resolve(*host_, lua_.sethook, "lua_sethook");
  Resolve(*host_, lua_.error, "luaL_error");
  Resolve(*host_, lua_.checkstack, "lua_checkstack");
  Resolve(*host_, lua_.type, "lua_type");
  Resolve(*host_, lua_.tolstring, "lua_tolstring");
  Resolve(*host_, lua_.tonumber, "lua_tonumber");
  Resolve(*host_, lua_.tocfunction, "lua_tocfunction");
  Resolve(*host_, lua_.pushvalue, "lua_pushvalue");
  Resolve(*host_, lua_.pushnil, "lua_pushnil");
  Resolve(*host_, lua_.pushboolean, "lua_pushboolean");
  Resolve(*host_, lua_.replace, "lua_replace");
  Resolve(*host_, lua_.pushlstring, "lua_pushlstring");
  Resolve(*host_, lua_.pushcclosure, "lua_pushcclosure");
  Resolve(*host_, lua_.insert, "lua_insert");
  Resolve(*host_, lua_.pushstring, "lua_pushstring");
  Resolve(*host_, lua_.rawget, "lua_rawget");
  Resolve(*host_, lua_.rawset, "lua_rawset");
  Resolve(*host_, lua_.call, "lua_call");
  Resolve(*host_, lua_.pcall, "lua_pcall");
  Resolve(*host_, lua_.loadbuffer, "luaL_loadbuffer");
  Resolve(*host_, lua_.dump, "lua_dump");
  failAllocation_ = FindFailAllocation(*host_);
  if (failAllocation_ == nullptr) Fail(std::string("the extension's library does not export ") + kFailAllocationExport);
}

lua_State* Session::L() {
  if (!live()) return nullptr;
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

void Session::DestroyInstance() {
  if (!live()) return;
  Instance* instance = instance_;
  instance_ = nullptr;  // its bookkeeping goes once the calls on it return
  host_->Destroy(*instance);
}

// Each opening puts back its own library's functions and no other's, so
// only those are taken away or guarded again.
void Session::Sandbox(unsigned parts) {
  parts |= sandboxPending_;
  if (parts == 0 || L() == nullptr) return;
  HarnessWork work(L());
  sandboxPending_ = work.HasRoom() ? 0 : parts;  // tried again after the next step
  if (sandboxPending_ != 0) return;
  if ((parts & kBaseGlobals) != 0) InstallBaseSandbox(L());
  if ((parts & kStringGuards) != 0) GuardStringLibrary(L());
}

void Session::SetBytes(const char* name, const std::uint8_t* data, std::size_t size) {
  if (L() == nullptr) return;
  HarnessWork work(L());
  if (!work.HasRoom()) Fail("no room on the stack for the input");
  lua_.pushlstring(L(), reinterpret_cast<const char*>(data), size);
  SetGlobal(L(), name);
}

namespace {

int AppendChunk(lua_State*, const void* data, std::size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return 0;
}

}  // namespace

void Session::RunChunk(const char* source) {
  lua_State* L = this->L();
  if (L == nullptr) Fail("no Lua state for the harness's chunk");
  const long instructions = budget.instructions;
  budget.harness = true;
  auto it = compiled_.find(source);
  const bool first = it == compiled_.end();
  const int loaded = first ? lua_.loadbuffer(L, source, std::strlen(source), "=harness")
                           : lua_.loadbuffer(L, it->second.data(), it->second.size(), "=harness");
  if (loaded == 0 && first) lua_.dump(L, AppendChunk, &compiled_[source]);
  const int ran = loaded == 0 ? lua_.pcall(L, 0, 0, 0) : loaded;
  if (ran != 0) Fail(std::string("the harness's chunk failed: ") + lua_.tolstring(L, -1, nullptr));
  budget.harness = false;
  budget.instructions = instructions;
}

Instance& Session::Begin() {
  host_->SetPrecision(Precision::k24);
  controlWord_ = host_->ControlWord();
  faults_ = host_->faults().size();
  for (ObjectRecord*& object : objects_) {
    object = objectsMade_ < kObjectCount ? &host_->CreateObject() : &host_->CreateObjectInDestroyedRecord();
    ++objectsMade_;
  }
  instance_ = &host_->Create();
  Instance& zelk = *instance_;
  for (Word library : {kOpenBase, kOpenTable, kOpenString, kOpenMath, kOpenBit}) zelk.Action(library);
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
  Sandbox();
  return zelk;
}

void Session::Arm(std::uint16_t k) { failAllocation_(k); }

void Session::End() {
  failAllocation_(0);
  DestroyInstance();
  for (std::size_t i = 0; i < kObjectCount; ++i) DestroyObject(i);
  host_->mask().ForgetCalls();
  host_->FreeRetainedBuffers();
  const auto& faults = host_->faults();
  if (faults.size() != faults_) Fail("host fault: " + faults[faults_]);
  if (host_->ControlWord() != controlWord_) Fail("the host's control word changed");
  platform::ControlFp(fuzzerWord_, platform::kPrecisionMask);
}

}  // namespace zelk::fuzz
