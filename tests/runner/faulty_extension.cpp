// A stand-in extension that breaks the host's rules on purpose, one way per
// entry, so that the runner's reports of the faults the host records can be
// seen: it speaks the same exports as the real one, and no more of them.
// Built with ZELK_STANDIN_CONSOLE it also has the console's two exports,
// answering from the text it is given, so that the runner's side of the
// console and the watches can be seen apart from Lua.
#include <cstdint>
#include <cstring>

#include "host/host_records.h"
#include "extension/run_info.h"
#include "platform/calling_convention.h"
#include "platform/fpu_control.h"
#include "platform/win32_ui.h"
#include "tests/stand_in_extension.h"

namespace {

namespace host = zelk::host;
using Word = host::HostWord;

constexpr std::uint16_t kTextType = 45;
constexpr Word kActionBase = 25000, kExpressionBase = 27000;
constexpr Word kRecordSize = 256;

Word NextParam(void* record, Word type) { return host::RoutineOf(record, host::run_header::kNextParam)(record, type, 0); }

// Leaves the x87 precision changed.
Word ZELK_CALL ChangePrecision(void*, Word, Word) {
  zelk::platform::ControlFp(zelk::platform::kPrecision64, zelk::platform::kPrecisionMask);
  return 0;
}

// Declares one parameter and fetches two.
Word ZELK_CALL FetchTwice(void* record, Word, Word) {
  NextParam(record, host::kFetchText);
  NextParam(record, host::kFetchText);
  return 0;
}

Word ZELK_CALL DoNothing(void*, Word, Word) { return 0; }

// Flags its result as a float and as a text at once.
Word ZELK_CALL Both(void* record, Word) {
  host::Write(record, host::object_record::kResultFlags,
              static_cast<std::uint16_t>(host::object_record::kFloatResult | host::object_record::kTextResult));
  static const char text[] = "both";
  return reinterpret_cast<Word>(text);
}

struct Action {
  const char* item;
  const char* display;
  bool textParam;
};
constexpr Action kActions[] = {
    {"Change Precision", "Change Precision", false},
    {"Fetch Twice", "Fetch Twice %0", true},
    {"Do Nothing", "Do Nothing", false},
};
constexpr Word kActionCount = 3;

const void* actionTable[] = {reinterpret_cast<const void*>(&ChangePrecision),
                             reinterpret_cast<const void*>(&FetchTwice),
                             reinterpret_cast<const void*>(&DoNothing), nullptr};
const void* expressionTable[] = {reinterpret_cast<const void*>(&Both), nullptr};
const void* conditionTable[] = {nullptr};

// Info entries: ids, code, flags, count, types, title ids.
const std::uint16_t actionInfos[] = {25000, 25000, 0, 0, 0,
                                     25010, 25010, 1, 0, 1, kTextType, 25011,
                                     25020, 25020, 2, 0, 0};
const std::size_t actionInfoAt[] = {2, 7, 14};
const std::uint16_t expressionInfos[] = {27000, 27000, 0, 0, 0};

void Copy(char* buffer, const char* text) { std::memcpy(buffer, text, std::strlen(text) + 1); }

}  // namespace

extern "C" {

ZELK_EXPORT Word ZELK_CALL GetRunObjectInfos(void*, void* block) {
  zelk::testing::WriteRunInfos(block, {conditionTable, actionTable, expressionTable, 0,
                                       static_cast<std::uint16_t>(kActionCount), 1});
  return 1;
}
ZELK_EXPORT Word ZELK_CALL GetRunObjectDataSize(void*, void*) { return kRecordSize; }
ZELK_EXPORT Word ZELK_CALL CreateRunObject(void*, void*, void*) { return 0; }
ZELK_EXPORT Word ZELK_CALL DestroyRunObject(void*, Word) { return 0; }

ZELK_EXPORT HMENU ZELK_CALL GetConditionMenu(void*, void*, void*) { return CreatePopupMenu(); }
ZELK_EXPORT HMENU ZELK_CALL GetActionMenu(void*, void*, void*) {
  HMENU menu = CreatePopupMenu();
  for (Word i = 0; i < kActionCount; ++i)
    AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(kActionBase + 10 * i), kActions[i].item);
  return menu;
}
ZELK_EXPORT HMENU ZELK_CALL GetExpressionMenu(void*, void*, void*) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(kExpressionBase), "Both");
  return menu;
}

ZELK_EXPORT Word ZELK_CALL GetConditionCodeFromMenu(void*, Word) { return -1; }
ZELK_EXPORT Word ZELK_CALL GetActionCodeFromMenu(void*, Word id) {
  const Word i = (id - kActionBase) / 10;
  return id >= kActionBase && (id - kActionBase) % 10 == 0 && i < kActionCount ? i : -1;
}
ZELK_EXPORT Word ZELK_CALL GetExpressionCodeFromMenu(void*, Word id) { return id == kExpressionBase ? 0 : -1; }

ZELK_EXPORT Word ZELK_CALL GetConditionInfos(void*, Word) { return 0; }
ZELK_EXPORT Word ZELK_CALL GetActionInfos(void*, Word code) {
  return reinterpret_cast<Word>(actionInfos + actionInfoAt[code]);
}
ZELK_EXPORT Word ZELK_CALL GetExpressionInfos(void*, Word) { return reinterpret_cast<Word>(expressionInfos + 2); }

ZELK_EXPORT void ZELK_CALL GetConditionString(void*, Word, char*, Word) {}
ZELK_EXPORT void ZELK_CALL GetActionString(void*, Word code, char* buffer, Word) {
  if (code >= 0 && code < kActionCount) Copy(buffer, kActions[code].display);
}
ZELK_EXPORT void ZELK_CALL GetExpressionString(void*, Word code, char* buffer, Word) {
  if (code == 0) Copy(buffer, "Both(");
}
ZELK_EXPORT void ZELK_CALL GetConditionTitle(void*, Word, Word, char*, Word) {}
ZELK_EXPORT void ZELK_CALL GetActionTitle(void*, Word code, Word k, char* buffer, Word) {
  if (code >= 0 && code < kActionCount && kActions[code].textParam && k == 0) Copy(buffer, "Anything");
}
ZELK_EXPORT void ZELK_CALL GetExpressionParam(void*, Word, Word, char*, Word) {}

#if defined(ZELK_STANDIN_CONSOLE)
using ZelkWrite = void (*)(const char* text, unsigned length, void* user);

void Write(ZelkWrite write, void* user, const char* text) {
  write(text, static_cast<unsigned>(std::strlen(text)), user);
}

// Shows the chunk as received, its line ends as \n; a chunk with a '(' not
// yet closed needs more lines; "no lua" is an instance without Lua.
ZELK_EXPORT Word ZELK_CALL ZelkConsoleRun(void*, const char* chunk, ZelkWrite write, void* user) {
  int open = 0;
  for (const char* c = chunk; *c != '\0'; ++c) open += *c == '(' ? 1 : *c == ')' ? -1 : 0;
  if (open > 0) return 1;
  if (std::strcmp(chunk, "no lua") == 0) return 3;
  Write(write, user, "chunk: ");
  for (const char* c = chunk; *c != '\0'; ++c) {
    if (*c == '\n') Write(write, user, "\\n");
    else write(c, 1, user);
  }
  return 0;
}

// "score" is set, to 7; nothing else is.
ZELK_EXPORT Word ZELK_CALL ZelkPeekVariable(void*, const char* name, ZelkWrite write, void* user) {
  if (std::strcmp(name, "score") != 0) return 0;
  Write(write, user, "7");
  return 1;
}
#endif

}  // extern "C"
