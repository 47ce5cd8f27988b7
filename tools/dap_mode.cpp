#include "tools/dap_mode.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/catalogue.h"
#include "tools/library_path.h"
#include "tools/parser.h"
#include "tools/runner.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define ZELK_READ _read
#define ZELK_WRITE _write
#define ZELK_DUP _dup
#define ZELK_DUP2 _dup2
#define ZELK_FILENO _fileno
#else
#include <unistd.h>
#define ZELK_READ read
#define ZELK_WRITE write
#define ZELK_DUP dup
#define ZELK_DUP2 dup2
#define ZELK_FILENO fileno
#endif

namespace zelk::run {
namespace {

using Json = nlohmann::json;

// The client's bytes, read on a thread of their own so that the extension
// can wait for them with a time limit.
class Input {
 public:
  Input() : thread_([this] { Read(); }) {}
  ~Input() { thread_.detach(); }  // blocked in a read that only the input's end ends

  int Take(char* buffer, unsigned size, int waitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !bytes_.empty() || ended_; });
    if (bytes_.empty()) return ended_ ? -1 : 0;
    unsigned n = 0;
    while (n < size && !bytes_.empty()) {
      buffer[n++] = bytes_.front();
      bytes_.pop_front();
    }
    return static_cast<int>(n);
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const auto n = ZELK_READ(0, buffer, sizeof buffer);
      std::lock_guard<std::mutex> lock(mutex_);
      if (n <= 0) {
        ended_ = true;
        arrived_.notify_all();
        return;
      }
      bytes_.insert(bytes_.end(), buffer, buffer + n);
      arrived_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<char> bytes_;
  bool ended_ = false;
  std::thread thread_;
};

// What the run writes: a file that each look reads on from where it left.
class Drained {
 public:
  bool Open(const std::string& path) {
    path_ = path;
    write_ = std::fopen(path.c_str(), "w+b");
    read_ = write_ != nullptr ? std::fopen(path.c_str(), "rb") : nullptr;
    return read_ != nullptr;
  }
  ~Drained() {
    if (read_ != nullptr) std::fclose(read_);
    if (write_ != nullptr) std::fclose(write_);
    if (!path_.empty()) std::remove(path_.c_str());
  }
  std::FILE* file() const { return write_; }
  std::string New() {
    std::fflush(write_);
    std::string text;
    char buffer[4096];
    std::size_t n;
    // From where the last look ended: a stream at its end may not see more.
    std::fseek(read_, offset_, SEEK_SET);
    while ((n = std::fread(buffer, 1, sizeof buffer, read_)) > 0) text.append(buffer, n);
    offset_ += static_cast<long>(text.size());
    return text;
  }

 private:
  std::string path_;
  std::FILE* write_ = nullptr;
  std::FILE* read_ = nullptr;
  long offset_ = 0;
};

std::string TemporaryPath(const char* suffix) {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  if (error) dir = ".";
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return (dir / ("zelk-dap-" + std::to_string(stamp) + suffix)).string();
}

// About ten seconds of a client that takes nothing.
constexpr int kWriteTries = 10000;

struct DapRun {
  Input input;
  int out = -1;  // the client's stream: standard output as it was
  std::mutex writing;
  Drained printed, reported;
  OutputFn output = nullptr;
  bool draining = false;

  void Write(const char* data, unsigned size) {
    if (!draining && output != nullptr) Drain();
    std::lock_guard<std::mutex> lock(writing);
    // A client that reads slowly fills the stream: what did not go yet is
    // written again after a moment (Wine's sockets say so with a failure),
    // and given up only after a while, the client then taken as gone.
    for (int failures = 0; size > 0 && failures < kWriteTries;) {
      const auto n = ZELK_WRITE(out, data, size);
      if (n <= 0) {
        ++failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      data += n;
      size -= static_cast<unsigned>(n);
    }
  }

  // What was written since the last look goes to the client, print's first.
  void Drain() {
    if (output == nullptr || draining) return;
    draining = true;
    std::fflush(stdout);
    const std::string text = printed.New();
    if (!text.empty()) output("stdout", text.data(), static_cast<unsigned>(text.size()));
    const std::string reports = reported.New();
    if (!reports.empty()) output("stderr", reports.data(), static_cast<unsigned>(reports.size()));
    draining = false;
  }
};

int ReadStream(char* buffer, unsigned size, int waitMs, void* user) {
  return static_cast<DapRun*>(user)->input.Take(buffer, size, waitMs);
}

int WriteStream(const char* data, unsigned size, void* user) {
  static_cast<DapRun*>(user)->Write(data, size);
  return static_cast<int>(size);
}

int LineOf(void* user) { return static_cast<Runner*>(user)->CurrentLine(); }

std::string TextOr(const Json& args, const char* name, const std::string& fallback) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

int NumberOr(const Json& args, const char* name, int fallback) {
  auto it = args.find(name);
  return it != args.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

bool FlagOr(const Json& args, const char* name, bool fallback) {
  auto it = args.find(name);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The sheet, or why it cannot be had.
bool ReadSheet(const std::string& path, std::string& text, std::string& why) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    why = path + ": no such file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  if (!in || !(all << in.rdbuf())) {
    why = path + ": cannot be read";
    return false;
  }
  text = all.str();
  return true;
}

// Plays the sheet the launch names, as zelk-run plays one.
int Play(headless::Host& host, DapRun& dap, const DebugExports& debug, const Json& args) {
  std::error_code error;
  const std::string cwd = TextOr(args, "cwd", "");
  if (!cwd.empty()) std::filesystem::current_path(cwd, error);
  const std::string program = TextOr(args, "program", "");
  std::string failure, source;
  if (program.empty()) failure = "the launch names no program (the sheet to run)";
  else if (!error) ReadSheet(program, source, failure);
  else failure = cwd + ": " + error.message();
  const Catalogue catalogue = Catalogue::Read(host);
  Sheet sheet;
  if (failure.empty()) {
    try {
      sheet = ParseSheet(program, source, catalogue);
    } catch (const SheetError& e) {
      failure = program + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
    }
  }
  if (!failure.empty()) {
    debug.attach(nullptr, failure.c_str());
    return 1;
  }
  // The path the client gave, which it knows the sheet by; made absolute when it is not.
  const std::filesystem::path given(program);
  const std::string sheetPath = given.is_absolute() || program[0] == '/' ? program : std::filesystem::absolute(given, error).string();
  const std::filesystem::path folder = std::filesystem::path(program).parent_path();
  if (!folder.empty()) std::filesystem::current_path(folder, error);

  RunOptions options;
  options.out = stdout;
  options.err = dap.reported.file();
  options.trace = FlagOr(args, "trace", false);
  options.strict = FlagOr(args, "strict", false);
  if (args.contains("watch") && args["watch"].is_array())
    for (const Json& w : args["watch"])
      if (w.is_string()) options.watches.push_back(w.get<std::string>());
  Runner* running = nullptr;
  options.created = [&](void* record) {
    for (const Block& block : sheet.blocks) debug.block(block.text.c_str(), sheetPath.c_str(), block.opener);
    debug.site(LineOf, running);
    debug.attach(record, nullptr);
  };
  options.wrote = [&] { dap.Drain(); };
  Runner runner(host, sheet, catalogue, options);
  running = &runner;
  const std::optional<SheetError> stopped = runner.Run(NumberOr(args, "frames", 1));
  if (stopped) {
    if (stopped->line > 0)
      std::fprintf(dap.reported.file(), "%s:%d:%d: %s\n", program.c_str(), stopped->line, stopped->column,
                   stopped->message.c_str());
    else
      std::fprintf(dap.reported.file(), "%s: %s\n", program.c_str(), stopped->message.c_str());
  }
  debug.site(nullptr, nullptr);
  dap.Drain();
  return stopped ? 1 : 0;
}

template <class F>
F Find(headless::Host& host, const char* name) {
  return reinterpret_cast<F>(host.FindSymbol(name));
}

}  // namespace

int RunDap(const std::string& extension) {
#if defined(_WIN32)
  // Before the input's thread starts: the C runtime holds a descriptor's
  // lock through a read, and _setmode waits for it, until the client writes.
  _setmode(0, _O_BINARY);
#endif
  DapRun dap;
  // The client's stream is standard output as it was; what the run prints
  // goes to a file from here on, and to the client as output events.
  std::fflush(stdout);
  dap.out = ZELK_DUP(ZELK_FILENO(stdout));
#if defined(_WIN32)
  _setmode(dap.out, _O_BINARY);
#endif
  if (dap.out < 0 || !dap.printed.Open(TemporaryPath(".out")) || !dap.reported.Open(TemporaryPath(".err")) ||
      ZELK_DUP2(ZELK_FILENO(dap.printed.file()), ZELK_FILENO(stdout)) < 0) {
    std::fprintf(stderr, "zelk-run: cannot set up the debugger's streams\n");
    return 1;
  }
  try {
    headless::Host host(extension.empty() ? DefaultExtension() : extension);
    DebugExports debug{Find<DebugOpenFn>(host, kDebugOpenExport), Find<DebugAttachFn>(host, kDebugAttachExport),
                       Find<DebugSiteFn>(host, kDebugSiteExport), Find<DebugBlockFn>(host, kDebugBlockExport),
                       Find<OutputFn>(host, kDebugOutputExport), Find<DebugEndFn>(host, kDebugEndExport)};
    if (debug.open == nullptr || debug.attach == nullptr || debug.site == nullptr || debug.block == nullptr ||
        debug.output == nullptr || debug.end == nullptr) {
      std::fprintf(stderr, "zelk-run: the extension has no debugger, for --dap\n");
      return 1;
    }
    const ZelkStreams streams{ReadStream, WriteStream, &dap};
    std::string launch;
    if (debug.open(&streams, AppendTo, &launch) == 0) return 1;  // the client left first
    dap.output = debug.output;
    const Json args = Json::parse(launch, nullptr, false);
    const int status = Play(host, dap, debug, args.is_object() ? args : Json::object());
    dap.Drain();
    for (const std::string& fault : host.faults()) {
      const std::string text = "zelk-run: host fault: " + fault + "\n";
      debug.output("stderr", text.data(), static_cast<unsigned>(text.size()));
    }
    debug.end(status);
    dap.output = nullptr;
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelk-run: %s\n", e.what());
    return 1;
  }
}

}  // namespace zelk::run
