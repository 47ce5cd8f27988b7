// zelk-run: plays an event sheet against the extension through the headless
// host, as an application's events would, and reports what it printed.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "headless/host.h"
#include "tools/capture.h"
#include "tools/catalogue.h"
#include "tools/command_line.h"
#include "tools/console.h"
#include "tools/diff.h"
#include "tools/library_path.h"
#include "tools/listing.h"
#include "tools/parser.h"
#include "tools/runner.h"
#include "tools/watchdog.h"

namespace {

using namespace zelk::run;

constexpr int kRan = 0;
constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

// What the watchdog and the exit handler tell from outside the run's flow.
struct Ending {
  std::atomic<const Runner*> runner{nullptr};
  const Options* options = nullptr;
  OutputCapture* capture = nullptr;  // set while --expect catches standard output
  const std::string* expected = nullptr;
};
Ending ending;

// Marks the runner under way while it lasts.
struct Running {
  explicit Running(const Runner& runner) { ending.runner = &runner; }
  ~Running() { ending.runner = nullptr; }
};

std::string Stopped(const Options& o) {
  const Runner* runner = ending.runner.load();
  return (runner != nullptr ? runner->Here() : o.sheet) + ": stopped after running for " +
         std::to_string(o.timeout) + " s (Lua code that never ends?)";
}

// Lua's os.exit ends the process from inside a call: what the sheet printed
// is still shown and compared, the action named, and the run fails.
void LuaEnded(const std::string& status) {
  const Runner* runner = ending.runner.load();
  if (runner == nullptr || !runner->Calling()) return;
  std::fflush(stdout);
  if (ending.capture != nullptr && ending.expected != nullptr) {
    const Options& o = *ending.options;
    std::fputs(UnifiedDiff(*ending.expected, ending.capture->End(), o.expect, "standard output of " + o.sheet).c_str(),
               stdout);
    std::fflush(stdout);
  }
  std::fprintf(stderr, "%s: Lua ended the process (os.exit%s)\n", runner->Here().c_str(), status.c_str());
  std::fflush(stderr);
  std::_Exit(kFailed);
}

// Only glibc's on_exit hands its handlers the status.
void WatchForExit() {
  static bool watching = false;
  if (watching) return;
  watching = true;
#if defined(__GLIBC__)
  on_exit([](int status, void*) { LuaEnded(std::string(1, '(').append(std::to_string(status)).append(1, ')')); }, nullptr);
#else
  std::atexit([] { LuaEnded(""); });
#endif
}

// The whole file, or a message saying why it cannot be had.
std::optional<std::string> ReadFile(const std::string& path, std::string& why) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    why = "is a directory, not a file";
    return std::nullopt;
  }
  if (!std::filesystem::exists(path, error)) {
    why = "no such file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    why = "cannot be read";
    return std::nullopt;
  }
  return text.str();
}

void Report(const std::string& sheet, const SheetError& e) {
  const std::string& where = e.source.empty() ? sheet : e.source;
  if (e.line > 0 && e.column > 0) std::fprintf(stderr, "%s:%d:%d: %s\n", where.c_str(), e.line, e.column, e.message.c_str());
  else if (e.line > 0) std::fprintf(stderr, "%s:%d: %s\n", where.c_str(), e.line, e.message.c_str());
  else std::fprintf(stderr, "%s: %s\n", where.c_str(), e.message.c_str());
}

int Usage(const std::string& error) {
  std::fprintf(stderr, "zelk-run: %s\n%s", error.c_str(), kUsage);
  return kBadCommandLine;
}

int List(zelk::headless::Host& host, const Catalogue& catalogue) {
  std::fputs(Listing(catalogue).c_str(), stdout);
  for (const std::string& fault : host.faults()) std::fprintf(stderr, "zelk-run: host fault: %s\n", fault.c_str());
  return host.faults().empty() ? kRan : kFailed;
}

// Runs in the sheet's folder, where "Run File" finds the scripts beside it
// as the host finds those beside an application.
bool EnterSheetFolder(const std::string& sheet) {
  const std::filesystem::path folder = std::filesystem::path(sheet).parent_path();
  if (folder.empty()) return true;
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) std::fprintf(stderr, "%s: cannot run in its folder: %s\n", sheet.c_str(), error.message().c_str());
  return !error;
}

RunOptions RunnerOptions(const Options& o) {
  RunOptions run;
  run.trace = o.trace;
  run.strict = o.strict;
  run.watches = o.watches;
  return run;
}

// "on start", then the console on standard input, which bounds each line.
std::optional<SheetError> Interact(zelk::headless::Host& host, Runner& runner, const Options& o, bool& ended,
                                   std::unique_ptr<Watchdog>& watchdog) {
  runner.Start();
  watchdog.reset();
  ConsoleSetup setup;
  setup.run = reinterpret_cast<ConsoleRunFn>(host.FindSymbol(kConsoleRunExport));
  setup.prompt = InputIsTerminal();
  setup.timeout = o.timeout;
  ended = runner.Failed() || RunConsole(runner, setup, std::cin);
  return runner.Finish();
}

int RunSheet(zelk::headless::Host& host, const Catalogue& catalogue, const Options& o, const std::string& source,
             const std::optional<std::string>& expected, std::unique_ptr<Watchdog>& watchdog) {
  Sheet sheet;
  try {
    sheet = ParseSheet(o.sheet, source, catalogue);
  } catch (const SheetError& e) {
    Report(o.sheet, e);
    return kFailed;
  }
  if (!EnterSheetFolder(o.sheet)) return kFailed;
  OutputCapture capture;
  if (expected && !capture.Begin()) {
    std::fprintf(stderr, "zelk-run: cannot catch standard output to compare it\n");
    return kFailed;
  }
  std::optional<SheetError> failure;
  bool ended = true;
  Runner runner(host, sheet, catalogue, RunnerOptions(o));
  {
    const Running running(runner);
    if (expected) ending.capture = &capture;
    WatchForExit();
    failure = o.interactive ? Interact(host, runner, o, ended, watchdog) : runner.Run(o.frames);
    ending.capture = nullptr;
  }
  watchdog.reset();
  bool differs = false;
  if (expected) {
    const std::string diff = UnifiedDiff(*expected, capture.End(), o.expect, "standard output of " + o.sheet);
    differs = !diff.empty();
    std::fputs(diff.c_str(), stdout);
  }
  if (failure) Report(o.sheet, *failure);
  return failure || differs || !ended ? kFailed : kRan;
}

// The console and the watches need exports that only some builds have.
bool HasConsole(zelk::headless::Host& host, const Options& o) {
  const char* missing = nullptr;
  if (o.interactive && host.FindSymbol(kConsoleRunExport) == nullptr) missing = "-i";
  else if (!o.watches.empty() && host.FindSymbol(kPeekExport) == nullptr) missing = "--watch";
  if (missing != nullptr) std::fprintf(stderr, "zelk-run: the extension has no console, for %s\n", missing);
  return missing == nullptr;
}

int Main(const std::vector<std::string>& args) {
  const CommandLine command = ReadCommandLine(args);
  if (!command.error.empty()) return Usage(command.error);
  const Options& o = command.options;
  if (o.help) {
    std::fputs(kUsage, stdout);
    return kRan;
  }
  // The whole run, the sheet's reading included; the console bounds each line.
  auto watchdog = std::make_unique<Watchdog>(o.timeout, [&o] { return Stopped(o); });
  std::string why;
  std::optional<std::string> expected;
  if (!o.expect.empty() && !(expected = ReadFile(o.expect, why))) {
    std::fprintf(stderr, "zelk-run: %s: %s\n", o.expect.c_str(), why.c_str());
    return kBadCommandLine;
  }
  ending.options = &o;
  if (expected) ending.expected = &*expected;
  std::optional<std::string> source;
  if (!o.list && !(source = ReadFile(o.sheet, why))) {
    std::fprintf(stderr, "%s: %s\n", o.sheet.c_str(), why.c_str());
    return kFailed;
  }
  // The headless host throws when the library or one of its exports is missing.
  try {
    zelk::headless::Host host(o.extension.empty() ? DefaultExtension() : o.extension);
    const Catalogue catalogue = Catalogue::Read(host);
    if (o.list) return List(host, catalogue);
    if (!HasConsole(host, o)) return kFailed;
    return RunSheet(host, catalogue, o, *source, expected, watchdog);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelk-run: %s\n", e.what());
    return kFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return Main(args);
}
