// A stand-in extension with Zelk's entries, whose handlers fetch the same
// parameters through the same host routines and then do nothing. Driven
// like Zelk, it measures what the headless host itself costs per call.
//
// Two actions stand for Lua's part of a round trip: "Run Source String" and
// "Call Function" read their text as a command, and "raise N" raises "On
// Function" N times as N host calls do. The mmf.Object functions call no
// host routine, so their round trips leave the host nothing beyond the
// action that starts the loop.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "host/host_records.h"
#include "extension/run_info.h"
#include "platform/calling_convention.h"

namespace {

namespace host = zelk::host;
using Word = host::HostWord;

// The same record size as Zelk's instances.
constexpr std::size_t kRecordSize = 328;

constexpr std::uint16_t kFloatResult = host::object_record::kFloatResult;
constexpr std::uint16_t kTextResult = host::object_record::kTextResult;

// Fetch types: routine 928 for conditions and actions, 876/880 for expressions.
constexpr Word kText = host::kFetchText, kInteger = host::kFetchInteger, kFloat = host::kFetchFloat;
constexpr Word kExprInteger = host::kExprFetchInteger, kExprText = host::kExprFetchText;

Word Fetch(void* record, Word type) { return host::RoutineOf(record, host::run_header::kNextParam)(record, type, 0); }

Word FetchExpr(void* record, Word type, Word word, bool first) {
  auto routine = host::RoutineOf(record, first ? host::run_header::kExprFirstParam : host::run_header::kExprNextParam);
  return routine(record, type, static_cast<std::int16_t>(word & 0xFFFF));
}

void SetResultKind(void* record, std::uint16_t kind) {
  std::uint16_t flags = host::Read(record, host::object_record::kResultFlags);
  host::Write(record, host::object_record::kResultFlags, static_cast<std::uint16_t>((flags & ~(kFloatResult | kTextResult)) | kind));
}

// "raise N"; anything else does nothing.
void RunCommand(void* record, const char* text) {
  if (text == nullptr || std::strncmp(text, "raise ", 6) != 0) return;
  long count = std::strtol(text + 6, nullptr, 10);
  for (long i = 0; i < count; ++i) host::RoutineOf(record, host::run_header::kRaiseEvent)(record, 1, 0);
}

// The parameters of each entry, in Zelk's order; 9 ends a list.
constexpr Word kEnd = 9;
constexpr Word kConditionParams[][3] = {{kEnd}, {kText, kEnd}};
constexpr Word kActionParams[][3] = {
    {kText, kEnd},  {kText, kEnd},           {kFloat, kEnd},         {kText, kEnd},          {kInteger, kEnd},
    {kText, kEnd},  {kFloat, kEnd},          {kText, kEnd},          {kInteger, kEnd},       {kEnd},
    {kEnd},         {kEnd},                  {kEnd},                 {kEnd},                 {kEnd},
    {kEnd},         {kEnd},                  {kEnd},                 {kEnd},                 {kText, kInteger, kEnd},
    {kText, kFloat, kEnd}, {kText, kText, kEnd}, {kText, kInteger, kEnd}, {kText, kInteger, kEnd},
    {kInteger, kFloat, kEnd}, {kInteger, kText, kEnd}};
struct ExpressionShape {
  Word param;  // kEnd for none
  std::uint16_t result;
};
constexpr ExpressionShape kExpressions[] = {
    {kEnd, kTextResult},         {kExprInteger, kFloatResult}, {kExprInteger, kTextResult}, {kExprInteger, 0},
    {kEnd, 0},                   {kExprInteger, kFloatResult}, {kExprInteger, kTextResult}, {kExprInteger, 0},
    {kEnd, 0},                   {kExprText, kFloatResult},    {kExprText, kTextResult},    {kExprText, 0},
    {kExprInteger, kFloatResult}, {kExprInteger, kTextResult}};

constexpr std::size_t kCodeOnFunction = 1;
constexpr std::size_t kCodeRunSourceString = 1;
constexpr std::size_t kCodeCallFunction = 5;

template <std::size_t Code>
Word ZELK_CALL Condition(void* record, Word, Word) {
  Word last = 0;
  for (const Word* p = kConditionParams[Code]; *p != kEnd; ++p) last = Fetch(record, *p);
  if (Code != kCodeOnFunction) return 1;
  const char* name = reinterpret_cast<const char*>(last);
  return name != nullptr && std::strcmp(name, "ping") == 0 ? 1 : 0;
}

template <std::size_t Code>
Word ZELK_CALL Action(void* record, Word, Word) {
  Word first = 0;
  for (const Word* p = kActionParams[Code]; *p != kEnd; ++p) {
    Word value = Fetch(record, *p);
    if (p == kActionParams[Code]) first = value;
  }
  if (Code == kCodeRunSourceString || Code == kCodeCallFunction) RunCommand(record, reinterpret_cast<const char*>(first));
  return 0;
}

const char kEmptyText[] = "";

template <std::size_t Code>
Word ZELK_CALL Expression(void* record, Word word) {
  const ExpressionShape& shape = kExpressions[Code];
  if (shape.param != kEnd) FetchExpr(record, shape.param, word, true);
  SetResultKind(record, shape.result);
  return shape.result == kTextResult ? reinterpret_cast<Word>(kEmptyText) : 0;
}

// Jump tables: count + 1 handlers, the last one null.
template <std::size_t... C>
auto ConditionTable(std::index_sequence<C...>) {
  return std::array<const void*, sizeof...(C) + 1>{reinterpret_cast<const void*>(&Condition<C>)..., nullptr};
}
template <std::size_t... C>
auto ActionTable(std::index_sequence<C...>) {
  return std::array<const void*, sizeof...(C) + 1>{reinterpret_cast<const void*>(&Action<C>)..., nullptr};
}
template <std::size_t... C>
auto ExpressionTable(std::index_sequence<C...>) {
  return std::array<const void*, sizeof...(C) + 1>{reinterpret_cast<const void*>(&Expression<C>)..., nullptr};
}

constexpr std::size_t kConditionCount = std::size(kConditionParams);
constexpr std::size_t kActionCount = std::size(kActionParams);
constexpr std::size_t kExpressionCount = std::size(kExpressions);

const auto conditionTable = ConditionTable(std::make_index_sequence<kConditionCount>());
const auto actionTable = ActionTable(std::make_index_sequence<kActionCount>());
const auto expressionTable = ExpressionTable(std::make_index_sequence<kExpressionCount>());

}  // namespace

extern "C" {

ZELK_EXPORT Word ZELK_CALL GetRunObjectInfos(void*, void* block) {
  namespace info = zelk::extension::run_info;
  host::WriteField(block, info::kConditionTable, conditionTable.data());
  host::WriteField(block, info::kActionTable, actionTable.data());
  host::WriteField(block, info::kExpressionTable, expressionTable.data());
  host::WriteField(block, info::kConditionCount, static_cast<std::uint16_t>(kConditionCount));
  host::WriteField(block, info::kActionCount, static_cast<std::uint16_t>(kActionCount));
  host::WriteField(block, info::kExpressionCount, static_cast<std::uint16_t>(kExpressionCount));
  return 1;
}

ZELK_EXPORT Word ZELK_CALL GetRunObjectDataSize(void*, void*) { return static_cast<Word>(kRecordSize); }
ZELK_EXPORT Word ZELK_CALL CreateRunObject(void*, void*, void*) { return 0; }
ZELK_EXPORT Word ZELK_CALL DestroyRunObject(void*, Word) { return 0; }

}  // extern "C"
