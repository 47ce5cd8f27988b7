#pragma once
// A stand-in for the MMF run-time. It loads the extension and drives it only
// through its exports, its run-info block and its jump tables, as the host does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zelk::headless {

using Word = std::int32_t;

// A parameter as an event gives it; the extension fetches it by type.
struct Param {
  std::variant<Word, float, std::string, void*> value;
};
Param Int(Word value);
Param Float(float value);
Param Text(std::string value);
Param Object(void* record);

struct Result {
  enum Kind { kInteger, kFloat, kText } kind = kInteger;
  Word integer = 0;
  float number = 0;
  std::string text;
};

enum class Precision { k24, k53, k64 };

// The records the host hands the extension, as the host lays them out. Many
// fields are unaligned; ObjectRecord and AppRecord read and write them.
namespace object_layout {
constexpr std::size_t kRunHeader = 8;
constexpr std::size_t kResultFlags = 124;  // 16 bits
constexpr std::uint16_t kFloatResult = 0x4000;
constexpr std::uint16_t kTextResult = 0x8000;
constexpr std::size_t kX = 76;
constexpr std::size_t kY = 84;
constexpr std::size_t kHotspotX = 88;
constexpr std::size_t kHotspotY = 92;
constexpr std::size_t kWidth = 96;
constexpr std::size_t kHeight = 100;
constexpr std::size_t kLayer = 132;
constexpr std::size_t kAnimation = 216;
constexpr std::size_t kScaleX = 224;  // float
constexpr std::size_t kScaleY = 228;  // float
constexpr std::size_t kAngle = 232;
constexpr std::size_t kDirection = 236;
constexpr std::size_t kUpdate = 252;
constexpr std::size_t kFrame = 530;
constexpr std::size_t kFrameCopy = 538;
constexpr std::size_t kValues = 578;   // pointer to kValueCount tagged values
constexpr std::size_t kFlags = 682;
constexpr std::size_t kStrings = 712;  // kStringCount text pointers
constexpr std::size_t kSize = 752;
constexpr std::size_t kValueCount = 26;
constexpr std::size_t kStringCount = 10;
}  // namespace object_layout

namespace value_layout {
constexpr std::size_t kTag = 0;
constexpr std::size_t kPayload = 8;
constexpr std::size_t kSize = 16;
constexpr std::uint32_t kInteger = 0, kText = 1, kDouble = 2;
}  // namespace value_layout

namespace app_layout {
constexpr std::size_t kParent = 424;
constexpr std::size_t kValuesFromParent = 588;
constexpr std::size_t kStringsFromParent = 592;
constexpr std::size_t kValueCount = 612;
constexpr std::size_t kValues = 616;
constexpr std::size_t kStringCount = 632;
constexpr std::size_t kStrings = 636;
constexpr std::size_t kSize = 640;
}  // namespace app_layout

// The run header: the running application's record, and the routine table
// from kRoutines to kSize. Every slot the host offers no routine in holds a
// trap that records a fault when called.
namespace run_header_layout {
constexpr std::size_t kAppRecord = 24;
constexpr std::size_t kRoutines = 860;
constexpr std::size_t kRaiseEvent = 864;
constexpr std::size_t kTextBuffer = 872;
constexpr std::size_t kExprFirstParam = 876;
constexpr std::size_t kExprNextParam = 880;
constexpr std::size_t kNextParam = 928;
constexpr std::size_t kTestRect = 1016;
constexpr std::size_t kTestPoint = 1020;
constexpr std::size_t kSize = 1100;
}  // namespace run_header_layout

template <class T>
T Peek(const void* base, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const std::byte*>(base) + offset, sizeof value);
  return value;
}

template <class T>
void Poke(void* base, std::size_t offset, T value) {
  std::memcpy(static_cast<std::byte*>(base) + offset, &value, sizeof value);
}

// Tagged 16-byte values in host memory, as objects and applications hold
// them; 0-based. Texts given to SetText are copied and owned here.
class ValueArray {
 public:
  explicit ValueArray(std::size_t count);
  std::byte* data() { return bytes_.get(); }
  std::size_t size() const { return count_; }

  void SetInteger(std::size_t i, Word value);
  void SetDouble(std::size_t i, double value);
  void SetText(std::size_t i, const char* text);  // null stays null
  void SetTag(std::size_t i, std::uint32_t tag);

  std::uint32_t Tag(std::size_t i) const { return Peek<std::uint32_t>(Entry(i), value_layout::kTag); }
  Word Integer(std::size_t i) const { return Peek<Word>(Entry(i), value_layout::kPayload); }
  double Double(std::size_t i) const { return Peek<double>(Entry(i), value_layout::kPayload); }
  const char* Text(std::size_t i) const { return Peek<const char*>(Entry(i), value_layout::kPayload); }

 private:
  std::byte* Entry(std::size_t i) const { return bytes_.get() + i * value_layout::kSize; }

  std::size_t count_;
  std::unique_ptr<std::byte[]> bytes_;
  std::vector<std::unique_ptr<char[]>> texts_;
};

// The run-time record of an object of the frame, with its alterable values
// and strings; zero-filled at creation, values all integer 0.
class ObjectRecord {
 public:
  explicit ObjectRecord(void* runHeader);
  ObjectRecord(const ObjectRecord&) = delete;
  ObjectRecord& operator=(const ObjectRecord&) = delete;

  // A destroyed object's record is retired, not freed: its address is never
  // handed out again unless a test asks for it.
  ObjectRecord(void* runHeader, std::unique_ptr<std::byte[]> storage);
  ~ObjectRecord();

  void* record() { return record_.get(); }
  template <class T>
  T Get(std::size_t offset) const { return Peek<T>(record_.get(), offset); }
  template <class T>
  void Set(std::size_t offset, T value) { Poke<T>(record_.get(), offset, value); }

  ValueArray& values() { return values_; }
  // Alterable string slot i, 0-based: the pointer as stored, maybe null.
  const char* String(std::size_t i) const;
  void SetString(std::size_t i, const char* text);  // copied; null stores null
  // Detaches the record from its values, as an object without any.
  void DropValues() { Set<void*>(object_layout::kValues, nullptr); }

  // Filled with junk and, under AddressSanitizer, poisoned: any touch shows.
  void Retire();
  std::unique_ptr<std::byte[]> TakeStorage();

 private:
  std::unique_ptr<std::byte[]> record_;
  bool retired_ = false;
  ValueArray values_;
  std::vector<std::unique_ptr<char[]>> texts_;
};

// The record of a running application: parent, share flags and globals.
class AppRecord {
 public:
  AppRecord(std::size_t valueCount, std::size_t stringCount);
  AppRecord(const AppRecord&) = delete;
  AppRecord& operator=(const AppRecord&) = delete;

  void* record() { return record_.get(); }
  void SetParent(AppRecord* parent);
  void ShareValues(bool fromParent) { Poke<Word>(record(), app_layout::kValuesFromParent, fromParent); }
  void ShareStrings(bool fromParent) { Poke<Word>(record(), app_layout::kStringsFromParent, fromParent); }
  ValueArray& values() { return values_; }
  void SetString(std::size_t i, const char* text);  // copied; null stores null

 private:
  std::unique_ptr<std::byte[]> record_;
  ValueArray values_;
  std::vector<const char*> strings_;
  std::vector<std::unique_ptr<char[]>> texts_;
};

// The frame's collision mask: solid rectangles. A test answers 1 when it
// touches one and 0 when it touches none. Point: x, y, layer; rectangle:
// x, y, width, height, layer; the layer is not looked at. Every call is kept.
class CollisionMask {
 public:
  struct Rect {
    Word left, top, right, bottom;  // right and bottom exclusive
  };
  struct Call {
    void* caller;
    std::vector<Word> args;  // as passed, the final word included
  };

  void AddSolid(Rect rect) { solids_.push_back(rect); }
  const std::vector<Call>& calls() const { return calls_; }
  void ForgetCalls() { calls_.clear(); }

  Word TestPoint(void* caller, Word x, Word y, Word layer, Word last);
  Word TestRect(void* caller, Word x, Word y, Word width, Word height, Word layer, Word last);

 private:
  std::vector<Rect> solids_;
  std::vector<Call> calls_;
};

// What the extension's GetRunObjectInfos handed over.
struct RunInfo {
  const void* const* conditions = nullptr;
  const void* const* actions = nullptr;
  const void* const* expressions = nullptr;
  std::uint16_t conditionCount = 0, actionCount = 0, expressionCount = 0;
  std::uint16_t editDataSize = 0;
  std::uint32_t objectFlags = 0;
  std::uint8_t priority = 0;
  std::uint8_t untouched = 0;
  std::uint16_t reserved = 0;
  char identifier[4] = {};
  std::uint16_t version = 0;
  Word returned = 0;
};

class Host;

class Instance {
 public:
  using Body = std::function<void()>;

  Instance(Host& host, std::size_t size);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void* record() { return record_; }  // null once destroyed
  Host& host() { return host_; }

  // An event: when `code` is raised and the condition with `params` holds, run `body`.
  void OnEvent(Word code, std::vector<Param> params, Body body);
  void OnEvent(Word code, Body body) { OnEvent(code, {}, std::move(body)); }

  // The parameters are read in place, never copied: a braced list stays on
  // the caller's stack, so a call costs the host no allocation.
  using Params = std::span<const Param>;
  using ParamList = std::initializer_list<Param>;
  void Action(Word code, Params params);
  void Action(Word code, ParamList params = {}) { Action(code, Params(params.begin(), params.size())); }
  bool Condition(Word code, Params params);
  bool Condition(Word code, ParamList params = {}) { return Condition(code, Params(params.begin(), params.size())); }
  Result Expression(Word code, Params params);
  Result Expression(Word code, ParamList params = {}) { return Expression(code, Params(params.begin(), params.size())); }
  Word IntegerExpression(Word code, Params params);
  Word IntegerExpression(Word code, ParamList params = {}) { return IntegerExpression(code, Params(params.begin(), params.size())); }
  float FloatExpression(Word code, Params params);
  float FloatExpression(Word code, ParamList params = {}) { return FloatExpression(code, Params(params.begin(), params.size())); }
  std::string TextExpression(Word code, Params params);
  std::string TextExpression(Word code, ParamList params = {}) { return TextExpression(code, Params(params.begin(), params.size())); }

  // Hands each raised condition to `handler` instead of the events given with
  // OnEvent, for a host that evaluates its own events.
  void OnRaise(std::function<void(Word code)> handler) { onRaise_ = std::move(handler); }

  int raised(Word code) const;  // how often the extension raised this condition
  std::uint16_t flags() const;

  // Destroyed, as a host does: the record is filled with junk and freed at
  // once, while this bookkeeping outlives the calls on it still running.
  void Retire();
  bool busy() const { return busy_ != 0; }

  // Host routines, called by the extension through the run header.
  Word Raise(Word code);
  char* NewTextBuffer(Word size);  // filled with nonzero junk
  Word NextParam(Word type);
  Word ExpressionParam(Word type, Word word, bool first);

 private:
  struct Event {
    Word code;
    std::vector<Param> params;
    Body body;
  };
  struct Feed {
    Params params;
    std::size_t next;
    Word word;  // what the expression must hand back with each fetch
  };

  Word FeedParam(Feed& feed, Word type, bool expression);
  void ClearFlags();
  Result Decode(Word value);
  void FreeBuffer(const char* buffer);

  class Busy;  // a call into the extension, or an event, on this instance

  Host& host_;
  void* record_;
  std::size_t size_;
  int busy_ = 0;
  bool destroyed_ = false;
  std::deque<Event> events_;  // a body may add events while another runs
  std::function<void(Word)> onRaise_;
  std::vector<Feed> feeds_;  // a stack: calls nest through raised events
  std::vector<std::pair<Word, int>> raisedCounts_;
  std::vector<std::unique_ptr<char[]>> buffers_;
};

class Host {
 public:
  explicit Host(std::string libraryPath = DefaultLibraryPath(), Precision precision = Precision::k24);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static std::string DefaultLibraryPath();

  // An export by name, as the host resolves it: Symbol throws when it is
  // missing, FindSymbol gives null.
  void* Symbol(const char* name) const;
  void* FindSymbol(const char* name) const;
  template <class Fn>
  Fn Export(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  const RunInfo& runInfo() const { return runInfo_; }
  Word dataSize() const { return dataSize_; }
  void* runHeader() { return runHeader_.get(); }

  Instance& Create();
  // Also from inside an event of the instance itself: the instance is
  // destroyed at once, and its object here goes when its outermost call returns.
  void Destroy(Instance& instance);
  const std::vector<std::unique_ptr<Instance>>& instances() const { return instances_; }

  // Objects of the frame, which events may export. Destroying one first tells
  // the extension through ObjectDestroyed, when it exports it and notices are
  // on, then retires the record: no later object gets its address.
  ObjectRecord& CreateObject();
  void DestroyObject(ObjectRecord& object);
  // A new object in the record of the object destroyed last, at the same
  // address: for tests that the notice, not the address, decides.
  ObjectRecord& CreateObjectInDestroyedRecord();
  // Whether DestroyObject tells the extension; on from the start. Off, the
  // host behaves as one that never reports destructions.
  void SetDestructionNotices(bool on) { destructionNotices_ = on; }
  // Whether a record is that of a live object or instance.
  bool IsLive(const void* record) const;

  // The running application (run-header byte 24) starts as a record with no
  // globals; NewApp makes more, for parent chains.
  AppRecord& app() { return *runningApp_; }
  AppRecord& NewApp(std::size_t valueCount, std::size_t stringCount);
  void SetRunningApp(AppRecord& app);

  CollisionMask& mask() { return mask_; }

  // Text buffers of destroyed instances, kept for whatever still points at them.
  void Retain(std::vector<std::unique_ptr<char[]>> buffers);
  // Frees those buffers: for a caller that has destroyed everything that
  // could point at them (the objects whose strings the extension set).
  void FreeRetainedBuffers() { retainedBuffers_.clear(); }

  void SetPrecision(Precision precision);
  std::uint32_t ControlWord() const;

  // Protocol faults the host saw: a control word changed across a call,
  // a parameter fetched that the event did not give, and the like.
  const std::vector<std::string>& faults() const { return faults_; }
  void Fault(std::string text) { faults_.push_back(std::move(text)); }

  // Calls into the extension through here, so that each is checked for
  // leaving the control word as it found it, and for letting nothing out.
  // An entry of a jump table gives its code too.
  template <class Fn>
  auto Enter(const char* what, Fn fn) -> decltype(fn()) { return Enter(what, -1, std::move(fn)); }
  template <class Fn>
  auto Enter(const char* what, Word code, Fn fn) -> decltype(fn());

 private:
  void* library_ = nullptr;
  std::uint32_t savedControlWord_ = 0;
  RunInfo runInfo_;
  Word dataSize_ = 0;
  std::unique_ptr<std::byte[]> runHeader_;
  friend class Instance;
  void Reap(Instance& instance);

  std::vector<std::unique_ptr<Instance>> instances_;
  std::vector<std::unique_ptr<Instance>> dying_;  // destroyed, with calls still running
  std::vector<std::unique_ptr<ObjectRecord>> objects_;
  std::vector<std::unique_ptr<ObjectRecord>> destroyedObjects_;
  bool destructionNotices_ = true;
  std::vector<std::unique_ptr<AppRecord>> apps_;
  AppRecord* runningApp_ = nullptr;
  CollisionMask mask_;
  std::vector<std::unique_ptr<char[]>> retainedBuffers_;
  std::vector<std::string> faults_;
};

// The whole x87 word, every field, compared in place: a check per call that
// costs the host a few instructions.
inline std::uint16_t X87Word() {
  std::uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

// Ends the process with "exception escaped from WHAT", the entry's code when
// it has one, and the exception's type on standard error; called with an
// exception in flight.
[[noreturn]] void ExceptionEscaped(const char* what, Word code) noexcept;

// Nothing may leave the extension: what does ends the test here, naming the
// entry, instead of unwinding through the host's frames unseen.
template <class Fn>
auto CallExtension(const char* what, Word code, Fn& fn) noexcept -> decltype(fn()) {
  try {
    return fn();
  } catch (...) {
    ExceptionEscaped(what, code);
  }
}

template <class Fn>
auto Host::Enter(const char* what, Word code, Fn fn) -> decltype(fn()) {
  struct Check {
    Host& host;
    const char* what;
    std::uint16_t before;
    ~Check() {
      if (X87Word() != before) host.Fault(std::string("control word changed by ") + what);
    }
  } check{*this, what, X87Word()};
  return CallExtension(what, code, fn);
}

}  // namespace zelk::headless
