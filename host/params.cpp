/*
 * Carries parameters in from the host and results back, through routines found in the object
 * record that the instance's ParamReader points to. Condition and action parameters all come from
 * one routine. Expression parameters depend on the reader's `next`, which BeginExpression resets
 * and the first fetch moves on. A result is a HostWord plus a kind in the record's flag word. The
 * plain result functions ask Gone before they touch the record; the Quiet ones do not.
 */
#include "host/params.h"

#include <bit>
#include <cstring>

#include "host/instance_entry.h"

namespace zelk::host {
namespace {

// Both bits are cleared before a kind is set, so an earlier result's kind cannot linger; neither
// bit set means an integer.
constexpr std::uint16_t kResultKinds = object_record::kFloatResult | object_record::kTextResult;

// Once the host destroyed the instance in an event of this very call, its
// record is gone: no result is written to it.
bool Gone(RunObject* object) { return InstanceEntry::Gone(object); }

HostWord FetchNext(RunObject* object, HostWord type) {
  void* record = ObjectRecordOf(object);
  return RoutineOf(record, run_header::kNextParam)(record, type, 0);
}

// Reads, masks and writes back, so the flag word's other bits survive.
void WriteResultKind(RunObject* object, std::uint16_t kind) {
  void* record = ObjectRecordOf(object);
  std::uint16_t flags = Read(record, object_record::kResultFlags);
  Write(record, object_record::kResultFlags, static_cast<std::uint16_t>((flags & ~kResultKinds) | kind));
}

void SetResultKind(RunObject* object, std::uint16_t kind) {
  if (!Gone(object)) WriteResultKind(object, kind);
}

// Asks for one byte more than the text, for the closing zero. The kind is set before the null
// check, so the fallback is read as text too.
HostWord CopyTextResult(RunObject* object, std::string_view text) {
  void* record = ObjectRecordOf(object);
  auto buffer = RoutineOf(record, run_header::kTextBuffer);
  char* copy = buffer(record, 0, static_cast<HostWord>(text.size() + 1));
  WriteResultKind(object, object_record::kTextResult);
  if (copy == nullptr) return reinterpret_cast<HostWord>("");  // never a null text
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return reinterpret_cast<HostWord>(copy);
}

// The low 16 bits of the expression's word, sign-extended, name its parameters.
HostWord ExprWord(HostWord word) { return static_cast<std::int16_t>(word & 0xFFFF); }

// No host should hand over a null text; every handler reads one as empty.
const char* TextOf(HostWord word) {
  const char* text = reinterpret_cast<const char*>(word);
  return text != nullptr ? text : "";
}

}  // namespace

// Moves `next` on before fetching, so the second parameter goes to the other routine. A word of
// 0x1FFFF is passed as -1.
HostWord FetchFirstExprParam(ParamReader* reader, HostWord word, HostWord type) {
  reader->next = FetchNextExprParam;
  void* record = reader->object;
  return RoutineOf(record, run_header::kExprFirstParam)(record, type, ExprWord(word));
}

HostWord FetchNextExprParam(ParamReader* reader, HostWord word, HostWord type) {
  void* record = reader->object;
  return RoutineOf(record, run_header::kExprNextParam)(record, type, ExprWord(word));
}

const char* TextParam(RunObject* object) {
  return TextOf(FetchNext(object, kFetchText));
}

std::int32_t IntegerParam(RunObject* object) { return FetchNext(object, kFetchInteger); }

bool BooleanParam(RunObject* object) { return FetchNext(object, kFetchInteger) != 0; }

// The word holds a float's bits, not a number to convert: 0x40300000 gives 2.75.
double NumberParam(RunObject* object) {
  return std::bit_cast<float>(FetchNext(object, kFetchFloat));
}

// Fetched as a text is, since both are addresses; a null comes back as null.
HostObjectRecord* ObjectParam(RunObject* object) {
  return reinterpret_cast<HostObjectRecord*>(FetchNext(object, kFetchText));
}

// Without this, `next` would still be where the previous expression left it, and the first
// parameter would be fetched as a later one.
void BeginExpression(RunObject* object) { ReaderOf(object)->next = FetchFirstExprParam; }

std::int32_t ExprIntegerParam(RunObject* object, HostWord word) {
  ParamReader* reader = ReaderOf(object);
  return reader->next(reader, word, kExprFetchInteger);
}

const char* ExprTextParam(RunObject* object, HostWord word) {
  ParamReader* reader = ReaderOf(object);
  return TextOf(reader->next(reader, word, kExprFetchText));
}

HostWord IntegerResult(RunObject* object, std::int32_t value) {
  SetResultKind(object, 0);
  return value;
}

HostWord BooleanResult(RunObject* object, bool value) { return IntegerResult(object, value ? 1 : 0); }

HostWord FloatResult(RunObject* object, double value) {
  SetResultKind(object, object_record::kFloatResult);
  return std::bit_cast<HostWord>(ToSingle(value));
}

// The check comes first because even getting the buffer goes through the record.
HostWord TextResult(RunObject* object, std::string_view text) {
  if (Gone(object)) return reinterpret_cast<HostWord>("");
  return CopyTextResult(object, text);
}

// The host gets this very pointer, so the text must outlive the call.
HostWord BorrowedTextResult(RunObject* object, const char* text) {
  SetResultKind(object, object_record::kTextResult);
  return reinterpret_cast<HostWord>(text);
}

// Writes to the record unasked, so the instance must still exist.
HostWord QuietFloatResult(RunObject* object, double value) {
  WriteResultKind(object, object_record::kFloatResult);
  return std::bit_cast<HostWord>(ToSingle(value));
}

HostWord QuietTextResult(RunObject* object, std::string_view text) { return CopyTextResult(object, text); }

}  // namespace zelk::host
