/*
 * Stands in for the runtime around the extension: it builds the records the extension reads, calls
 * its conditions, actions and expressions, and answers its callbacks. The Host constructor plants
 * routines in the run header; each receives a record's address and finds the Instance through a
 * process-wide table. A call pushes a feed of parameters, the extension's fetches use it up, and
 * the count is checked afterwards. Raised events run inside the call that raised them, so calls
 * nest and an instance can be destroyed under its own running methods; a busy count puts off its
 * deletion. An unknown record or an escaped exception ends the process.
 */
#include "headless/host.h"

#include <cxxabi.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by this macro, Clang through __has_feature.
#define ZELK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in a nested #if, because a compiler without __has_feature could not parse the call in the
// #elif itself.
#define ZELK_ASAN 1
#endif
#endif
#if defined(ZELK_ASAN)
#include <sanitizer/asan_interface.h>
#define ZELK_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZELK_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
// The arguments are still evaluated, so they do not count as unused.
#define ZELK_POISON(address, size) ((void)(address), (void)(size))
#define ZELK_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

#include "headless/library.h"
#include "platform/calling_convention.h"
#include "platform/fpu_control.h"

namespace zelk::headless {
namespace {

// The word the host hands each expression: its low 16 bits come back with
// every parameter fetch.
constexpr Word kExpressionWordHigh = 0x5A5A0000;

using ConditionFn = Word(ZELK_CALL*)(void*, Word, Word);
using ActionFn = Word(ZELK_CALL*)(void*, Word, Word);
using ExpressionFn = Word(ZELK_CALL*)(void*, Word);
using RunInfosFn = Word(ZELK_CALL*)(void*, void*);
using DataSizeFn = Word(ZELK_CALL*)(void*, void*);
using CreateFn = Word(ZELK_CALL*)(void*, void*, void*);
using DestroyFn = Word(ZELK_CALL*)(void*, Word);
using ObjectDestroyedFn = void(ZELK_CALL*)(void*);

// What destroyed records and new text buffers are filled with.
constexpr unsigned char kJunk = 0xDD;

// The records of live instances. Every routine call names one, so the last
// one found is tried first: one comparison while a single instance runs.
class LiveRecordTable {
 public:
  void Add(void* record, Instance* instance) { records_[record] = instance; }
  void Remove(void* record) {
    records_.erase(record);
    // The allocator may give the same address to a later instance, and a stale cache would then
    // answer with the dead one.
    if (lastRecord_ == record) lastRecord_ = nullptr, lastInstance_ = nullptr;
  }
  Instance* Find(void* record) {
    // The empty cache holds null too, so a null record is no hit and goes to the map.
    if (record == lastRecord_ && record != nullptr) return lastInstance_;
    auto it = records_.find(record);
    if (it == records_.end()) return nullptr;
    lastRecord_ = record;
    lastInstance_ = it->second;
    return lastInstance_;
  }

 private:
  std::unordered_map<void*, Instance*> records_;
  void* lastRecord_ = nullptr;
  Instance* lastInstance_ = nullptr;
};

// One table for all hosts of the process, since a routine is handed a record and nothing that
// names its host.
LiveRecordTable liveRecords;

// Aborts rather than faults, because the host to report to is reached through the instance. A
// retired record ends here as well: Retire takes it off the table.
Instance& InstanceOf(void* record) {
  Instance* instance = liveRecords.Find(record);
  if (instance == nullptr) std::abort();  // the extension named a record we never made
  return *instance;
}

// The adapters below have the plain signatures the extension calls. Arguments the host does not
// use are unnamed but stay in the list, because the caller passes them.
Word ZELK_CALL RaiseRoutine(void* record, Word code, Word) { return InstanceOf(record).Raise(code); }
char* ZELK_CALL TextBufferRoutine(void* record, Word, Word size) { return InstanceOf(record).NewTextBuffer(size); }
Word ZELK_CALL FirstExprParamRoutine(void* record, Word type, Word word) {
  return InstanceOf(record).ExpressionParam(type, word, true);
}
Word ZELK_CALL NextExprParamRoutine(void* record, Word type, Word word) {
  return InstanceOf(record).ExpressionParam(type, word, false);
}
Word ZELK_CALL NextParamRoutine(void* record, Word type, Word) { return InstanceOf(record).NextParam(type); }
// The mask belongs to the host and serves all its instances; the record is passed on as the caller
// to note.
Word ZELK_CALL TestRectRoutine(void* record, Word x, Word y, Word w, Word h, Word layer, Word last) {
  return InstanceOf(record).host().mask().TestRect(record, x, y, w, h, layer, last);
}
Word ZELK_CALL TestPointRoutine(void* record, Word x, Word y, Word layer, Word last) {
  return InstanceOf(record).host().mask().TestPoint(record, x, y, layer, last);
}
// The host offers nothing else: a call of any other slot of the table is a
// fault of the extension. Whatever its arguments, the first is a record.
template <std::size_t Byte>
Word ZELK_CALL TrapRoutine(void* record) {
  // The offset is a template argument, so each slot has a function that knows its own place.
  // InstanceOf would abort here without naming the slot.
  Instance* instance = liveRecords.Find(record);
  if (instance == nullptr) {
    std::fprintf(stderr, "run-header routine at byte %zu called with an unknown record\n", Byte);
    std::abort();
  }
  instance->host().Fault("run-header routine at byte " + std::to_string(Byte) +
                           " called: the host offers none there");
  return 0;
}

// Slots are four bytes apart: slot 3 lies at kRoutines + 12. This covers the whole table, so the
// real routines must be written after it.
template <std::size_t... Slot>
void FillWithTraps(std::byte* runHeader, std::index_sequence<Slot...>) {
  ((Poke(runHeader, run_header_layout::kRoutines + 4 * Slot,
         &TrapRoutine<run_header_layout::kRoutines + 4 * Slot>)),
   ...);
}

// The size counts the terminator: "abc" takes four bytes.
std::unique_ptr<char[]> CopyText(const char* text) {
  std::size_t size = std::strlen(text) + 1;
  auto copy = std::make_unique<char[]>(size);
  std::memcpy(copy.get(), text, size);
  return copy;
}

// Keeps a copy of `text` in `owner`; null stays null.
const char* Keep(std::vector<std::unique_ptr<char[]>>& owner, const char* text) {
  // The returned address holds when `owner` grows, since only the owning pointers move. Earlier
  // copies stay too, so a pointer read before a later set remains good.
  if (text == nullptr) return nullptr;
  owner.push_back(CopyText(text));
  return owner.back().get();
}


// __cxa_demangle allocates with malloc, hence std::free as the deleter. When it fails, the mangled
// name is used.
std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name != nullptr ? name.get() : type.name();
}

std::uint32_t PrecisionBits(Precision precision) {
  switch (precision) {
    case Precision::k24: return platform::kPrecision24;
    case Precision::k53: return platform::kPrecision53;
    default: return platform::kPrecision64;
  }
}

}  // namespace

// The alternative chosen decides which fetches fit: FeedParam switches on its index, 0 for Int, 1
// for Float, 2 for Text and 3 for Object.
Param Int(Word value) { return {value}; }
Param Float(float value) { return {value}; }
Param Text(std::string value) { return {std::move(value)}; }
Param Object(void* record) { return {record}; }

// ---- Instance

// Declared first in a call, so that it ends last: when the instance was
// destroyed during the call and this is the outermost one, the instance
// goes here, and the call touches nothing of it after.
class Instance::Busy {
 public:
  // An action whose event runs another action counts 1 for the outer action, 2 for Raise and 3 for
  // the inner action.
  explicit Busy(Instance& instance) : instance_(instance) { ++instance_.busy_; }
  ~Busy() {
    // Reap deletes the instance, so nothing may follow it here.
    if (--instance_.busy_ == 0 && instance_.destroyed_) instance_.host_.Reap(instance_);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  Instance& instance_;
};

Instance::Instance(Host& host, std::size_t size) : host_(host), record_(std::calloc(1, size)), size_(size) {
  if (record_ == nullptr) throw std::bad_alloc();
  // The extension reaches the host's routines from its own record through this address.
  Poke(record_, object_layout::kRunHeader, host.runHeader());
  // On the table before CreateRunObject runs, so routines called during creation already find the
  // instance.
  liveRecords.Add(record_, this);
}

// Alterable strings may still point into this instance's text buffers.
Instance::~Instance() {
  // Already null after Retire; only an instance that was never retired still frees its record
  // here.
  if (record_ != nullptr) {
    liveRecords.Remove(record_);
    std::free(record_);
  }
  host_.Retain(std::move(buffers_));
}

// No routine finds the record after this; a touch of it shows as junk, or
// under AddressSanitizer as a use after free.
void Instance::Retire() {
  // Off the table before the memory is freed, as the next instance may get the same address.
  liveRecords.Remove(record_);
  std::memset(record_, kJunk, size_);
  std::free(record_);
  record_ = nullptr;
  // Calls still on the stack test this before they touch the record.
  destroyed_ = true;
}

// Events are tried in the order they were added.
void Instance::OnEvent(Word code, std::vector<Param> params, Body body) {
  events_.push_back({code, std::move(params), std::move(body)});
}

void Instance::Action(Word code, Params params) {
  if (destroyed_) return host_.Fault("action " + std::to_string(code) + " on a destroyed instance");
  // With ten actions the codes 0 to 9 pass; the code indexes the extension's table directly.
  if (code < 0 || code >= host_.runInfo().actionCount) return host_.Fault("no action " + std::to_string(code));
  // Must precede the call: with the count raised, a Destroy during it parks the instance instead
  // of deleting it, and the members used below stay valid.
  Busy busy(*this);
  auto fn = reinterpret_cast<ActionFn>(const_cast<void*>(host_.runInfo().actions[code]));
  // The feeds form a stack, so a call made by an event fetches its own parameters and the outer
  // call then goes on where it stopped.
  feeds_.push_back({params, 0, 0});
  // The two words are zeros; parameters reach the extension through the fetch routines instead.
  host_.Enter("an action", code, [&] { return fn(record_, 0, 0); });
  // Catches parameters left unfetched; one fetch too many is already a fault in FeedParam. A call
  // cut short by the instance's destruction may leave some over.
  if (!destroyed_ && feeds_.back().next != params.size())
    host_.Fault("action " + std::to_string(code) + " fetched " + std::to_string(feeds_.back().next) + " of " +
                std::to_string(params.size()) + " parameters");
  feeds_.pop_back();
}

// Any result but zero counts as true, and a refused call as false.
bool Instance::Condition(Word code, Params params) {
  if (destroyed_) {
    host_.Fault("condition " + std::to_string(code) + " on a destroyed instance");
    return false;
  }
  if (code < 0 || code >= host_.runInfo().conditionCount) {
    host_.Fault("no condition " + std::to_string(code));
    return false;
  }
  Busy busy(*this);
  auto fn = reinterpret_cast<ConditionFn>(const_cast<void*>(host_.runInfo().conditions[code]));
  feeds_.push_back({params, 0, 0});
  Word result = host_.Enter("a condition", code, [&] { return fn(record_, 0, 0); });
  if (!destroyed_ && feeds_.back().next != params.size())
    host_.Fault("condition " + std::to_string(code) + " fetched " + std::to_string(feeds_.back().next) + " of " +
                std::to_string(params.size()) + " parameters");
  feeds_.pop_back();
  return result != 0;
}

Result Instance::Expression(Word code, Params params) {
  if (destroyed_) {
    host_.Fault("expression " + std::to_string(code) + " on a destroyed instance");
    return {};
  }
  if (code < 0 || code >= host_.runInfo().expressionCount) {
    host_.Fault("no expression " + std::to_string(code));
    return {};
  }
  Busy busy(*this);
  auto fn = reinterpret_cast<ExpressionFn>(const_cast<void*>(host_.runInfo().expressions[code]));
  // The feed keeps the code as the word that fetches must bring back: expression 7 is called with
  // 0x5A5A0007 and its fetches must name 7.
  feeds_.push_back({params, 0, static_cast<std::int16_t>(code)});
  // Decode takes a word without flags for an integer, so a flag left by an earlier expression
  // would turn a number into a text address.
  ClearFlags();
  Word value = host_.Enter("an expression", code, [&] { return fn(record_, kExpressionWordHigh | code); });
  if (destroyed_) {  // the result flags went with the record
    feeds_.pop_back();
    return {};
  }
  if (feeds_.back().next != params.size())
    host_.Fault("expression " + std::to_string(code) + " fetched " + std::to_string(feeds_.back().next) + " of " +
                std::to_string(params.size()) + " parameters");
  feeds_.pop_back();
  return Decode(value);
}

Word Instance::IntegerExpression(Word code, Params params) {
  // Its own Busy, because Expression's ends on return and the instance could be deleted before
  // destroyed_ is read below.
  Busy busy(*this);
  Result r = Expression(code, params);
  // An instance destroyed on the way gives an empty Result, whose kind says nothing about the
  // expression.
  if (!destroyed_ && r.kind != Result::kInteger) host_.Fault("expression " + std::to_string(code) + " is not an integer");
  return r.integer;
}

float Instance::FloatExpression(Word code, Params params) {
  Busy busy(*this);
  Result r = Expression(code, params);
  if (!destroyed_ && r.kind != Result::kFloat) host_.Fault("expression " + std::to_string(code) + " is not a float");
  return r.number;
}

std::string Instance::TextExpression(Word code, Params params) {
  Busy busy(*this);
  Result r = Expression(code, params);
  if (!destroyed_ && r.kind != Result::kText) host_.Fault("expression " + std::to_string(code) + " is not a text");
  // The text is already a copy of its own, as Decode freed the extension's buffer.
  return r.text;
}

int Instance::raised(Word code) const {
  for (auto [c, n] : raisedCounts_)
    if (c == code) return n;
  return 0;
}

// Reads as no flags once the record is gone.
std::uint16_t Instance::flags() const {
  return record_ != nullptr ? Peek<std::uint16_t>(record_, object_layout::kResultFlags) : 0;
}

// Evaluates this instance's events for the condition before returning; an
// event that destroys the instance ends the evaluation.
Word Instance::Raise(Word code) {
  Busy busy(*this);
  // Counted before anything runs, so a handler or event body already sees this raise in raised().
  auto it = std::find_if(raisedCounts_.begin(), raisedCounts_.end(), [&](auto& p) { return p.first == code; });
  if (it == raisedCounts_.end()) raisedCounts_.push_back({code, 1});
  else ++it->second;
  // A handler replaces the events altogether: none of them is tried.
  if (onRaise_) {
    onRaise_(code);
    return 0;
  }
  // The size is read anew each round, so an event added by a body is tried in this same raise.
  for (std::size_t i = 0; i < events_.size() && !destroyed_; ++i) {
    const Event& event = events_[i];  // stays put while the body adds events
    if (event.code != code) continue;
    // The condition is asked of the extension, with the event's own parameters, while the call
    // that raised it is still waiting.
    if (Condition(code, event.params)) event.body();
  }
  return 0;
}

char* Instance::NewTextBuffer(Word size) {
  if (size <= 0) {
    host_.Fault("text buffer of " + std::to_string(size) + " bytes");
    return nullptr;
  }
  // Junk, not zeros: a text written without its terminator runs on into it.
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
  std::memset(buffer.get(), kJunk, static_cast<std::size_t>(size));
  // Kept until Decode has read the text from it, or until the instance ends and the host takes it
  // over.
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

Word Instance::NextParam(Word type) {
  if (feeds_.empty()) {
    host_.Fault("parameter fetched outside any call");
    return 0;
  }
  // The last feed belongs to the innermost running call.
  return FeedParam(feeds_.back(), type, false);
}

Word Instance::ExpressionParam(Word type, Word word, bool first) {
  if (feeds_.empty()) {
    host_.Fault("expression parameter fetched outside any call");
    return 0;
  }
  if (word != feeds_.back().word) host_.Fault("expression parameter fetched with a foreign word");
  // A first fetch rewinds the feed, so it may be repeated: first, next, first, next over two
  // parameters still ends at 2, the count Expression checks.
  if (first) feeds_.back().next = 0;
  return FeedParam(feeds_.back(), type, true);
}

// Converts the event's parameter to the fetch type, as the host evaluates it.
Word Instance::FeedParam(Feed& feed, Word type, bool expression) {
  if (feed.next >= feed.params.size()) {
    host_.Fault("parameter " + std::to_string(feed.next) + " fetched but not given");
    return 0;
  }
  // Counted as fetched even if its type turns out not to fit, so a mismatch does not also show up
  // as a missing fetch.
  const Param& p = feed.params[feed.next++];
  // The type codes depend on the caller: text is 1 in an expression and -1 elsewhere, and only
  // outside expressions does 2 ask for a float.
  const bool textType = expression ? type == 1 : type == -1;
  const bool floatType = !expression && type == 2;
  switch (p.value.index()) {
    case 0:  // Word
      if (textType) break;
      if (type == 0 || floatType) {
        Word i = *std::get_if<Word>(&p.value);
        // A float travels as its bit pattern: Int(3) fetched as a float gives 0x40400000, the bits
        // of 3.0f.
        return floatType ? std::bit_cast<Word>(static_cast<float>(i)) : i;
      }
      break;
    case 1:  // float
      if (textType) break;
      if (type == 0 || floatType) {
        float f = *std::get_if<float>(&p.value);
        // Fetched as an integer, a float is cut toward zero: 2.75f gives 2.
        return floatType ? std::bit_cast<Word>(f) : static_cast<Word>(f);
      }
      break;
    case 2:  // text
      // The address points into the parameter's own string and is good only while that parameter
      // exists.
      if (textType) return reinterpret_cast<Word>(std::get_if<std::string>(&p.value)->c_str());
      break;
    case 3:  // object
      // Objects share the type -1 with texts, so the parameter given decides which of the two the
      // extension receives.
      if (textType && !expression) return reinterpret_cast<Word>(*std::get_if<void*>(&p.value));
      break;
  }
  host_.Fault("parameter fetched with type " + std::to_string(type) + " that does not fit it");
  return 0;
}

void Instance::ClearFlags() { Poke<std::uint16_t>(record_, object_layout::kResultFlags, 0); }

Result Instance::Decode(Word value) {
  Result r;
  std::uint16_t f = flags();
  // After this fault the word is read as a text, since that flag is tested first.
  if ((f & object_layout::kFloatResult) && (f & object_layout::kTextResult)) host_.Fault("expression result flagged both float and text");
  if (f & object_layout::kTextResult) {
    r.kind = Result::kText;
    const char* text = reinterpret_cast<const char*>(value);
    if (text == nullptr) {
      host_.Fault("null text result");
    } else {
      r.text = text;
      // Only after the copy above, as this may free the memory `text` points to.
      FreeBuffer(text);
    }
  } else if (f & object_layout::kFloatResult) {
    r.kind = Result::kFloat;
    // The word carries the float's bits: 0x3F800000 is 1.0f, not a large number.
    r.number = std::bit_cast<float>(value);
  } else {
    r.integer = value;
  }
  return r;
}

// A result in one of our buffers has been read: the buffer goes.
void Instance::FreeBuffer(const char* buffer) {
  // Matches a buffer's start address only; a text from elsewhere is left alone.
  auto it = std::find_if(buffers_.begin(), buffers_.end(), [&](auto& b) { return b.get() == buffer; });
  if (it != buffers_.end()) buffers_.erase(it);
}

// ---- Records

ValueArray::ValueArray(std::size_t count) : count_(count), bytes_(new std::byte[count * value_layout::kSize]()) {}

void ValueArray::SetInteger(std::size_t i, Word value) {
  SetTag(i, value_layout::kInteger);
  Poke<Word>(Entry(i), value_layout::kPayload, value);
}

void ValueArray::SetDouble(std::size_t i, double value) {
  SetTag(i, value_layout::kDouble);
  Poke<double>(Entry(i), value_layout::kPayload, value);
}

// The array keeps its own copy, so the caller's text may go right away.
void ValueArray::SetText(std::size_t i, const char* text) {
  SetTag(i, value_layout::kText);
  Poke<const char*>(Entry(i), value_layout::kPayload, Keep(texts_, text));
}

void ValueArray::SetTag(std::size_t i, std::uint32_t tag) { Poke<std::uint32_t>(Entry(i), value_layout::kTag, tag); }

ObjectRecord::ObjectRecord(void* runHeader) : ObjectRecord(runHeader, std::make_unique<std::byte[]>(object_layout::kSize)) {}

ObjectRecord::ObjectRecord(void* runHeader, std::unique_ptr<std::byte[]> storage)
    : record_(std::move(storage)), values_(object_layout::kValueCount) {
  // Storage taken from a destroyed object still holds junk, so it is cleared here for both
  // constructors.
  std::memset(record_.get(), 0, object_layout::kSize);
  Set<void*>(object_layout::kRunHeader, runHeader);
  Set<std::byte*>(object_layout::kValues, values_.data());
}

ObjectRecord::~ObjectRecord() {
  // The poison is lifted before the storage goes back to the allocator. The record may already
  // have been taken by TakeStorage, the values not.
  if (!retired_) return;
  if (record_ != nullptr) ZELK_UNPOISON(record_.get(), object_layout::kSize);
  ZELK_UNPOISON(values_.data(), values_.size() * value_layout::kSize);
}

// Filled before it is poisoned, since a write afterwards would itself be reported. Nothing is
// freed, so the address is not reused by chance.
void ObjectRecord::Retire() {
  std::memset(record_.get(), kJunk, object_layout::kSize);
  std::memset(values_.data(), kJunk, values_.size() * value_layout::kSize);
  ZELK_POISON(record_.get(), object_layout::kSize);
  ZELK_POISON(values_.data(), values_.size() * value_layout::kSize);
  retired_ = true;
}

// The values stay retired with this record; the storage goes to a new one.
std::unique_ptr<std::byte[]> ObjectRecord::TakeStorage() {
  // A new object will write here, so the poison must go first. Afterwards record_ is null, which
  // the destructor allows for.
  ZELK_UNPOISON(record_.get(), object_layout::kSize);
  return std::move(record_);
}

// The pointers are four bytes apart: string 2 lies at kStrings + 8.
const char* ObjectRecord::String(std::size_t i) const {
  return Get<const char*>(object_layout::kStrings + 4 * i);
}

void ObjectRecord::SetString(std::size_t i, const char* text) {
  Set<const char*>(object_layout::kStrings + 4 * i, Keep(texts_, text));
}

AppRecord::AppRecord(std::size_t valueCount, std::size_t stringCount)
    : record_(new std::byte[app_layout::kSize]()), values_(valueCount), strings_(stringCount, nullptr) {
  // Written once: neither array changes size afterwards, so the addresses stored here stay good.
  Poke<std::uint32_t>(record(), app_layout::kValueCount, static_cast<std::uint32_t>(valueCount));
  Poke<std::byte*>(record(), app_layout::kValues, values_.data());
  Poke<std::uint32_t>(record(), app_layout::kStringCount, static_cast<std::uint32_t>(stringCount));
  Poke<const char**>(record(), app_layout::kStrings, strings_.data());
}

void AppRecord::SetParent(AppRecord* parent) {
  Poke<void*>(record(), app_layout::kParent, parent != nullptr ? parent->record() : nullptr);
}

// Changes the slot the record already points to. An index past the count throws from at().
void AppRecord::SetString(std::size_t i, const char* text) { strings_.at(i) = Keep(texts_, text); }

namespace {

bool Touches(const CollisionMask::Rect& solid, std::int64_t left, std::int64_t top, std::int64_t right,
             std::int64_t bottom) {
  // Strict comparisons, so edges that merely meet do not touch: a solid from 0 to 10 misses a
  // rectangle starting at 10.
  return left < solid.right && solid.left < right && top < solid.bottom && solid.top < bottom;
}

}  // namespace

// Noted before the test, so misses are listed too. The point is tested as a square one unit wide:
// against a solid from 0 to 10, 9 hits and 10 misses.
Word CollisionMask::TestPoint(void* caller, Word x, Word y, Word layer, Word last) {
  calls_.push_back({caller, {x, y, layer, last}});
  for (const Rect& solid : solids_)
    if (Touches(solid, x, y, std::int64_t{x} + 1, std::int64_t{y} + 1)) return 1;
  return 0;
}

// The sums are made in 64 bits, so a far corner cannot overflow a Word. An empty rectangle still
// hits when it lies strictly inside a solid.
Word CollisionMask::TestRect(void* caller, Word x, Word y, Word width, Word height, Word layer, Word last) {
  calls_.push_back({caller, {x, y, width, height, layer, last}});
  for (const Rect& solid : solids_)
    if (Touches(solid, x, y, std::int64_t{x} + width, std::int64_t{y} + height)) return 1;
  return 0;
}

// ---- Host

Host::Host(std::string libraryPath, Precision precision) : runHeader_(new std::byte[run_header_layout::kSize]()) {
  // A zero mask changes nothing and just reads. Read before the library loads, so code run by
  // loading cannot alter what is saved.
  savedControlWord_ = platform::ControlFp(0, 0);
  library_ = LoadExtension(libraryPath);
  // Traps go in first and the real routines replace their slots; the other order would wipe them
  // out.
  FillWithTraps(runHeader_.get(), std::make_index_sequence<(run_header_layout::kSize - run_header_layout::kRoutines) / 4>());
  Poke(runHeader(), run_header_layout::kRaiseEvent, &RaiseRoutine);
  Poke(runHeader(), run_header_layout::kTextBuffer, &TextBufferRoutine);
  Poke(runHeader(), run_header_layout::kExprFirstParam, &FirstExprParamRoutine);
  Poke(runHeader(), run_header_layout::kExprNextParam, &NextExprParamRoutine);
  Poke(runHeader(), run_header_layout::kNextParam, &NextParamRoutine);
  Poke(runHeader(), run_header_layout::kTestRect, &TestRectRoutine);
  Poke(runHeader(), run_header_layout::kTestPoint, &TestPointRoutine);
  // An app without values or strings, so the header names a valid app record before the extension
  // is first called.
  SetRunningApp(NewApp(0, 0));
  SetPrecision(precision);

  std::byte block[64];
  // Filled so that a field the export leaves alone reads as 0xAB bytes and not as a plausible
  // zero.
  std::memset(block, 0xAB, sizeof block);
  auto runInfos = Export<RunInfosFn>("GetRunObjectInfos");
  runInfo_.returned = Enter("GetRunObjectInfos", [&] { return runInfos(nullptr, block); });
  // Three table addresses of four bytes each, then 16-bit counts from byte 12 on; the action and
  // expression checks above rely on these counts.
  runInfo_.conditions = Peek<const void* const*>(block, 0);
  runInfo_.actions = Peek<const void* const*>(block, 4);
  runInfo_.expressions = Peek<const void* const*>(block, 8);
  runInfo_.conditionCount = Peek<std::uint16_t>(block, 12);
  runInfo_.actionCount = Peek<std::uint16_t>(block, 14);
  runInfo_.expressionCount = Peek<std::uint16_t>(block, 16);
  runInfo_.editDataSize = Peek<std::uint16_t>(block, 18);
  runInfo_.objectFlags = Peek<std::uint32_t>(block, 20);
  runInfo_.priority = Peek<std::uint8_t>(block, 24);
  runInfo_.untouched = Peek<std::uint8_t>(block, 25);
  runInfo_.reserved = Peek<std::uint16_t>(block, 26);
  // Four plain bytes, with no terminator copied.
  std::memcpy(runInfo_.identifier, block + 28, 4);
  runInfo_.version = Peek<std::uint16_t>(block, 32);
  auto dataSize = Export<DataSizeFn>("GetRunObjectDataSize");
  // Asked once; Create gives every instance a record of this size.
  dataSize_ = Enter("GetRunObjectDataSize", [&] { return dataSize(runHeader(), nullptr); });
}

// Instances go first, newest first, because DestroyRunObject lives in the library unloaded next.
// Only the precision bits of the saved word are put back.
Host::~Host() {
  while (!instances_.empty()) Destroy(*instances_.back());
  if (library_ != nullptr) UnloadExtension(library_);
  platform::ControlFp(savedControlWord_, platform::kPrecisionMask);
}

// The environment variable wins over the path compiled in.
std::string Host::DefaultLibraryPath() {
  if (const char* path = std::getenv("ZELK_LIBRARY")) return path;
  return ZELK_LIBRARY_PATH;
}

void* Host::FindSymbol(const char* name) const { return ExtensionSymbol(library_, name); }

// For exports that must exist: throws where FindSymbol gives null.
void* Host::Symbol(const char* name) const {
  void* symbol = FindSymbol(name);
  if (symbol == nullptr) throw std::runtime_error(std::string("the extension does not export ") + name);
  return symbol;
}

Instance& Host::Create() {
  // Listed before CreateRunObject runs, so the instance can be found during its own creation. The
  // list holds pointers, so the reference returned survives its growth.
  instances_.push_back(std::make_unique<Instance>(*this, static_cast<std::size_t>(dataSize_)));
  Instance& instance = *instances_.back();
  auto create = Export<CreateFn>("CreateRunObject");
  Enter("CreateRunObject", [&] { return create(instance.record(), nullptr, nullptr); });
  return instance;
}

void Host::Destroy(Instance& instance) {
  auto it = std::find_if(instances_.begin(), instances_.end(), [&](auto& p) { return p.get() == &instance; });
  if (it == instances_.end()) return Fault("an instance destroyed twice, or never made");
  auto destroy = Export<DestroyFn>("DestroyRunObject");
  // The record is still live and on the table here, so the extension may call the host's routines
  // while it cleans up.
  Enter("DestroyRunObject", [&] { return destroy(instance.record(), 0); });
  std::unique_ptr<Instance> owned = std::move(*it);
  instances_.erase(it);
  owned->Retire();
  // With a call still running, the instance waits in dying_ for its last Busy; otherwise it is
  // deleted when this function ends.
  if (owned->busy()) dying_.push_back(std::move(owned));
}

// Called by the outermost Busy as it ends; erasing the entry deletes the instance.
void Host::Reap(Instance& instance) {
  std::erase_if(dying_, [&](auto& p) { return p.get() == &instance; });
}

ObjectRecord& Host::CreateObject() {
  objects_.push_back(std::make_unique<ObjectRecord>(runHeader()));
  return *objects_.back();
}

void Host::DestroyObject(ObjectRecord& object) {
  auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == &object; });
  if (it == objects_.end()) return Fault("an object destroyed twice, or never made");
  if (destructionNotices_) {
    // The export is optional: without it the object goes unannounced. The notice comes before
    // Retire, while the record can still be read.
    if (auto notify = reinterpret_cast<ObjectDestroyedFn>(FindSymbol("ObjectDestroyed")))
      Enter("ObjectDestroyed", [&] { notify(object.record()); });
  }
  object.Retire();
  // Kept, not deleted, so a late access meets junk or poison, and the storage can be reused on
  // purpose.
  destroyedObjects_.push_back(std::move(*it));
  objects_.erase(it);
}

ObjectRecord& Host::CreateObjectInDestroyedRecord() {
  if (destroyedObjects_.empty()) throw std::logic_error("no object has been destroyed");
  // Taken before pop_back, which deletes the old object and its values. The new object then has
  // the address of the one destroyed last, with a value array of its own.
  std::unique_ptr<std::byte[]> storage = destroyedObjects_.back()->TakeStorage();
  destroyedObjects_.pop_back();
  objects_.push_back(std::make_unique<ObjectRecord>(runHeader(), std::move(storage)));
  return *objects_.back();
}

// A retired instance waiting in dying_ does not count as live.
bool Host::IsLive(const void* record) const {
  auto is = [record](auto& p) { return p->record() == record; };
  return std::any_of(objects_.begin(), objects_.end(), is) || std::any_of(instances_.begin(), instances_.end(), is);
}

AppRecord& Host::NewApp(std::size_t valueCount, std::size_t stringCount) {
  apps_.push_back(std::make_unique<AppRecord>(valueCount, stringCount));
  return *apps_.back();
}

void Host::SetRunningApp(AppRecord& app) {
  runningApp_ = &app;
  // The extension finds the app through the run header, so this write makes the change visible to
  // it.
  Poke<void*>(runHeader(), run_header_layout::kAppRecord, app.record());
}

void Host::Retain(std::vector<std::unique_ptr<char[]>> buffers) {
  for (auto& buffer : buffers) retainedBuffers_.push_back(std::move(buffer));
}

void Host::SetPrecision(Precision precision) {
  // The mask confines the change to the precision bits; rounding and exception settings stay.
  platform::ControlFp(PrecisionBits(precision), platform::kPrecisionMask);
}

std::uint32_t Host::ControlWord() const { return platform::ControlFp(0, 0); }

// The test host may end the process: a real host would have been ended too.
void ExceptionEscaped(const char* what, Word code) noexcept {
  // Expects to run while the exception is being handled, or no type is found to name. A negative
  // code stands for a call without one.
  std::string text = std::string("exception escaped from ") + what;
  if (code >= 0) text += " (code " + std::to_string(code) + ")";
  if (const std::type_info* type = abi::__cxa_current_exception_type()) text += std::string(": ") + TypeName(*type);
  std::fprintf(stderr, "%s\n", text.c_str());
  // abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

}  // namespace zelk::headless
