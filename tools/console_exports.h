#pragma once
// The two exports that serve the runner's console and watches; the host never
// calls them, so the runner finds them by name and does without when missing.
#include "headless/host.h"
#include "platform/calling_convention.h"

namespace zelk::run {

using headless::Word;

// Hands over a chunk's results, once, as print shows them, tab-separated.
using ZelkWrite = void (*)(const char* text, unsigned length, void* user);

// ZelkConsoleRun(runObject, chunk, write, user): runs the chunk as "Run
// Source String" would.
using ConsoleRunFn = Word(ZELK_CALL*)(void* runObject, const char* chunk, ZelkWrite write, void* user);
constexpr const char* kConsoleRunExport = "ZelkConsoleRun";
enum ConsoleStatus : Word { kConsoleRan = 0, kConsoleIncomplete = 1, kConsoleFailed = 2, kConsoleNoLua = 3 };

// ZelkPeekVariable(runObject, name, write, user): 1 and the value written
// when the dotted name is set, 0 when not; it changes nothing.
using PeekFn = Word(ZELK_CALL*)(void* runObject, const char* name, ZelkWrite write, void* user);
constexpr const char* kPeekExport = "ZelkPeekVariable";

// ZelkReportCount(): every report the extension has made, raised or not.
using ReportCountFn = Word(ZELK_CALL*)();
constexpr const char* kReportCountExport = "ZelkReportCount";

// A ZelkWrite that appends to the std::string at `user`.
void AppendTo(const char* text, unsigned length, void* user);

}  // namespace zelk::run
