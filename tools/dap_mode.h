#pragma once
// zelk-run --dap: a Debug Adapter Protocol adapter on standard input and
// output. The extension's debugger serves the client; the runner plays the
// sheet the launch request names, and tells the extension what it alone
// knows: where the sheet's blocks stand, and the line of the action under way.
#include <string>

#include "tools/console_exports.h"

namespace zelk::run {

// The extension's streams record, as extension/exports.h has it.
struct ZelkStreams {
  int (*read)(char* buffer, unsigned size, int waitMs, void* user);
  int (*write)(const char* data, unsigned size, void* user);
  void* user;
};

using DebugOpenFn = Word(ZELK_CALL*)(const ZelkStreams* streams, ZelkWrite write, void* user);
using DebugAttachFn = void(ZELK_CALL*)(void* runObject, const char* failure);
using DebugSiteFn = void(ZELK_CALL*)(int (*line)(void* user), void* user);
using DebugBlockFn = void(ZELK_CALL*)(const char* text, const char* path, int opener);
using OutputFn = void(ZELK_CALL*)(const char* category, const char* text, unsigned size);
using DebugEndFn = void(ZELK_CALL*)(int exitCode);

constexpr const char* kDebugOpenExport = "ZelkDebugOpen";
constexpr const char* kDebugAttachExport = "ZelkDebugAttach";
constexpr const char* kDebugSiteExport = "ZelkDebugSite";
constexpr const char* kDebugBlockExport = "ZelkDebugBlock";
constexpr const char* kDebugOutputExport = "ZelkDebugOutput";
constexpr const char* kDebugEndExport = "ZelkDebugEnd";

struct DebugExports {
  DebugOpenFn open;
  DebugAttachFn attach;
  DebugSiteFn site;
  DebugBlockFn block;
  OutputFn output;
  DebugEndFn end;
};

// The whole session; the exit status as zelk-run's.
int RunDap(const std::string& extension);

}  // namespace zelk::run
