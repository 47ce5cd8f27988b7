// The session: the client's requests, the breakpoints and the stepping, and
// the stops, in which the host's thread waits for the client.
#include <algorithm>
#include <exception>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "debugger/dap_reader.h"
#include "debugger/debugger.h"
#include "debugger/lua_inspect.h"
#include "debugger/lua_hooks.h"
#include "lua/precision_guard.h"
#include "lua/protected_call.h"
#include "lua/run_chain.h"
#include "lua/script_hook.h"
#include "lua/stack_room.h"
#include "lua/traceback.h"
#include "platform/clock.h"

#if defined(_WIN32)
#include <direct.h>
#define ZELK_GETCWD _getcwd
#else
#include <unistd.h>
#define ZELK_GETCWD getcwd
#endif

namespace zelk::debugger {
namespace {

// Coroutines are not shown as threads of their own. BuildFrames joins a coroutine's levels with
// those of the threads that resumed it into one stack, so one id serves for stops and stepping.
constexpr int kThreadId = 1;
// The longest a single Serve blocks in the waiting loops. Each loop tests its own end condition
// between two calls, so this also bounds how late it notices that condition.
constexpr int kWaitMs = 50;
constexpr int kGoodbyeWaits = 200;  // ten seconds for a client to disconnect after the end
// Counted in OnLine before the clock is read at all. PollNow then applies kPollMs on top, so a
// poll needs both enough lines and enough time.
constexpr int kLinesBetweenPolls = 64;
constexpr std::uint32_t kPollMs = 5;  // how often running code looks for requests
constexpr unsigned kCallsBetweenLooks = 16;  // handlers between two looks at the clock
// The two filter ids go to the client in Initialize and come back in SetExceptionBreakpoints,
// where they are compared as text.
constexpr const char* kReported = "reported";
constexpr const char* kEveryError = "all";

// `requested` keeps the line the client asked for, while `line` is where Place put the breakpoint
// and what OnLine compares with. `hits` counts from 0 and starts again whenever the client sends
// the source's breakpoints, since SetBreakpoints builds new ones.
struct Breakpoint {
  int id = 0;
  int requested = 0;
  int line = 0;
  bool verified = false;
  std::string message;
  std::string condition, hitCondition, logMessage;
  int hits = 0;
};

struct SourceBreaks {
  Json source;
  std::vector<Breakpoint> list;
  bool checked = false;  // lines matched against the code
};

struct Block {
  std::string text, path, key;
  int opener = 0;
  int lines = 0;
};

// How a chunk is known to the client.
struct Chunk {
  // Has the same form as the keys of `breaks_`: "path:", "ref:" or "name:" and then the rest.
  // OnLine finds a chunk's breakpoints by this text alone, so KeyOf, Resolve and Named must keep
  // the prefixes alike.
  std::string key;
  int offset = 0;  // its line 1 stands on the client's line offset + 1
  Json source;
  std::size_t length = 0;
};

// One frame of a stopped program: a Lua level, or a host run above it.
struct Frame {
  // A label stands for a host run. It has no Lua level, so its `level.T` stays null, and handlers
  // must test `label` before they use `level`.
  bool label = false;
  bool unnamed = false;  // a function the host called: its run names it
  Level level;
  std::string name;
  Json source;
  int line = 0;
};

enum class Handle { kLocals, kUpvalues, kGlobals, kHeld };
struct Reference {
  Handle kind;
  int frame;  // index into the frames
  int held;
};

enum class Mode { kRun, kPause, kEntry, kStepIn, kStepOver, kStepOut };

bool IsAbsolute(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') return true;
  if (!path.empty() && path[0] == '\\') return true;
#endif
  return !path.empty() && path[0] == '/';
}

// Empty when the folder cannot be had, for instance when its path does not fit the buffer.
// Normalised then puts a relative path under "/".
std::string CurrentFolder() {
  char buffer[4096];
  return ZELK_GETCWD(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// A path as the client is given it: absolute, with '/', no "." or "..". Written out here, as the library's C
// runtime offers it: std::filesystem would import more of Windows.
std::string Normalised(const std::string& given) {
  // The folder is put in front before the backslashes are turned, so those in the folder's own
  // path become '/' too.
  std::string path = IsAbsolute(given) ? given : CurrentFolder() + "/" + given;
  std::replace(path.begin(), path.end(), '\\', '/');
#ifdef _WIN32
  // A path from the drive's root is on the current drive.
  const std::string here = CurrentFolder();
  if (!path.empty() && path[0] == '/' && (path.size() < 2 || path[1] != '/') && here.size() >= 2 && here[1] == ':')
    path = here.substr(0, 2) + path;
#endif
  std::vector<std::string> parts;
  std::size_t at = 0;
  std::string root;
  if (path.size() >= 2 && path[1] == ':') {
    root = path.substr(0, 2);
    at = 2;
  }
  // Splits at '/', dropping empty parts and ".", while ".." takes away the part before it.
  // "/a/./b/../c" leaves a and c and gives "/a/c". A ".." with nothing before it is dropped, so
  // the path cannot climb above the root. When no slash is left, `slash` is the size and `at`
  // passes it, which ends the loop.
  while (at < path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string text = root;
  for (const std::string& part : parts) text += "/" + part;
  // With no parts left the path is the root itself, which needs its slash: "/" or "C:/".
  if (text.empty() || text == root) text += "/";
  return text;
}

// The same as a key: Windows does not tell letter cases apart in paths.
std::string PathKey(const std::string& given) {
  std::string text = Normalised(given);
#ifdef _WIN32
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
  return "path:" + text;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole file; false when it cannot be read. C's streams, not C++'s:
// those would import more of Windows too.
bool ReadWhole(const std::string& path, std::string& text) {
  // Binary mode keeps the bytes as they are on disk. The text is appended to what `text` already
  // holds, and a read that fails midway leaves the first part there, so use it only when the
  // result is true.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

bool IsFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

int CountLines(const std::string& text) {
  // A last line without a newline counts too: "a\nb" and "a\nb\n" both give 2, and empty text
  // gives 0.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (text.empty() || text.back() == '\n' ? 0 : 1);
}

// A hit condition as editors write them: "5" or "== 5", "> 5", ">= 5",
// "< 5", "<= 5", "% 5".
bool HitHolds(const std::string& condition, int hits) {
  std::string op;
  std::size_t i = 0;
  while (i < condition.size() && condition[i] == ' ') ++i;
  while (i < condition.size() && std::string("=<>%!").find(condition[i]) != std::string::npos) op += condition[i++];
  const int n = std::atoi(condition.c_str() + i);
  if (op.empty() || op == "==" || op == "=") return hits == n;
  if (op == ">") return hits > n;
  if (op == ">=") return hits >= n;
  if (op == "<") return hits < n;
  if (op == "<=") return hits <= n;
  if (op == "%") return n > 0 && hits % n == 0;
  if (op == "!=") return hits != n;
  return hits == n;
}

class Session {
 public:
  explicit Session(std::unique_ptr<Channel> channel, bool runner) : channel_(std::move(channel)), runner_(runner) {}
  // The hooks carry this object as their user pointer, so they must be off every state before its
  // memory goes.
  ~Session() { DetachAll(); }

  // ---- Serving

  // Reads and answers what came within waitMs; false once the channel closed.
  bool Serve(int waitMs) {
    std::string bytes;
    const Channel::Status status = channel_->Receive(bytes, waitMs);
    // A client that left resets the session but keeps it open, so another may attach. A closed
    // channel ends it: the false result and `closed_` tell the loops to stop, and Guarded then
    // destroys the session.
    if (status == Channel::kClientGone) ClientGone();
    if (status == Channel::kClosed) {
      ClientGone();
      closed_ = true;
      return false;
    }
    if (!bytes.empty()) reader_.Feed(bytes.data(), bytes.size());
    for (;;) {
      Json message;
      std::string why;
      const MessageReader::Status next = reader_.Next(message, why);
      if (next == MessageReader::kNeedMore) break;
      if (next == MessageReader::kMalformed) Malformed(why);
      else Dispatch(message);
      if (closed_) return false;
      // Until AttachRunner sets `attached_`, messages after the launch stay in the reader, since
      // breakpoints can be matched with blocks only once the blocks are added. If the launch
      // failed `attached_` stays false, and each call then takes one message, so EndRunner's loop
      // still reaches the disconnect request.
      if (runner_ && launched_ && !attached_) break;  // the rest waits for the sheet to be ready
    }
    return true;
  }

  // From the host's entries: whatever waits, unless a request is being
  // served; a handler looks once in a while, the frame's call always.
  void Answer(bool always) {
    // Handlers can call this very often, so only each sixteenth call gets as far as reading the
    // clock. `always` skips both limits but not the test of `serving_`: a request being answered
    // may run Lua that comes back here, and reading the channel then would nest one request in
    // another.
    if (!always && ++answerCalls_ % kCallsBetweenLooks != 0) return;
    if (serving_ > 0 || (!always && platform::Milliseconds() - lastPoll_ < kPollMs)) return;
    lastPoll_ = platform::Milliseconds();
    Serving serving(*this);
    Serve(0);
  }

  // While Lua runs: once in a while.
  void PollNow() {
    if (serving_ > 0 || platform::Milliseconds() - lastPoll_ < kPollMs) return;
    lastPoll_ = platform::Milliseconds();
    Serving serving(*this);
    Serve(0);
  }

  bool closed() const { return closed_; }
  bool configured() const { return configured_; }
  bool launched() const { return launched_; }
  const Json& launchArguments() const { return launchArguments_; }

  // ---- States

  void AddState(lua_State* L) {
    // The state is remembered even with no client, so that Attach can hook it later. Adding it
    // twice keeps one entry.
    if (std::find(states_.begin(), states_.end(), L) == states_.end()) states_.push_back(L);
    if (!channel_->Connected() || !attached_) return;
    UpdateErrorWatch();
    // Hooked directly because Remask does nothing when the wanted mask equals `mask_`, and a state
    // added later would then stay without a hook.
    Hook(L);
  }

  // The game's last state gone, the client attached to it is told.
  void ForgetState(lua_State* L) {
    const std::size_t before = states_.size();
    states_.erase(std::remove(states_.begin(), states_.end(), L), states_.end());
    // Both hold pointers that belong to Lua: threads in one, chunk names in the other. They may
    // die with the state, so they are dropped whole rather than searched for its entries.
    resumers_.clear();
    cache_.clear();
    if (!runner_ && before > 0 && states_.empty() && attached_ && channel_->Connected())
      SendEvent("terminated", Json::object());
  }

  // ---- The runner

  void AttachRunner(lua_State* L, const char* failure) {
    // The launch request was left unanswered until now, so a failure is its reply. `attached_`
    // stays false, and EndRunner therefore sends neither "exited" nor a second "terminated".
    if (failure != nullptr) {
      Fail(launchRequest_, failure);
      SendEvent("terminated", Json::object());
      return;
    }
    attached_ = true;
    const Json& args = launchArguments_;
    if (args.contains("stopOnEntry") && args["stopOnEntry"].is_boolean() && args["stopOnEntry"].get<bool>())
      mode_ = Mode::kEntry;  // before the states are hooked, with line events
    AddState(L);
    Respond(launchRequest_, Json::object());
    // The "initialized" event invites the client to send its breakpoints. The loop holds the
    // program back until configurationDone arrives, so breakpoints on the first lines are in place
    // before any Lua runs. A client that leaves also ends the wait.
    SendEvent("initialized", Json::object());
    while (!configured_ && !closed_ && channel_->Connected()) Serve(kWaitMs);
  }

  void AddBlock(const std::string& text, const std::string& path, int opener) {
    blocks_.push_back({text, Normalised(path), PathKey(path), opener, CountLines(text)});
    // A chunk seen earlier may have been resolved without this block, so the remembered answers no
    // longer hold.
    cache_.clear();
  }

  void Output(const std::string& category, const std::string& text) {
    if (!attached_ || !channel_->Connected()) return;
    SendEvent("output", {{"category", category}, {"output", text}});
  }

  // The client is told, and has a moment to say goodbye: a launch that
  // failed has told it already.
  void EndRunner(int exitCode) {
    if (launched_ && channel_->Connected() && !disconnected_) {
      if (attached_) {
        SendEvent("exited", {{"exitCode", exitCode}});
        SendEvent("terminated", Json::object());
      }
      // Keeps serving after the end so that the client can still read and disconnect. Disconnect
      // sets `disconnected_`, which ends the loop early.
      for (int i = 0; i < kGoodbyeWaits && !closed_ && !disconnected_; ++i) Serve(kWaitMs);
    }
    DetachAll();
  }

  // ---- The host

  // By the clock: a client that talks a lot does not shorten the wait.
  bool Wait(int seconds) {
    const std::uint32_t start = platform::Milliseconds();
    const auto limit = static_cast<std::uint32_t>(seconds) * 1000u;
    while (!configured_ && !closed_ && platform::Milliseconds() - start < limit) Serve(kWaitMs);
    return configured_;
  }

  // ---- Hook events

  // With nothing to stop at, only the count events come, to look for a
  // pause now and then: a line event for each line would cost the game more.
  void OnCount() {
    PollNow();
    // The requests just served may have asked for a pause or a step, which need line events.
    // Remask turns them on for the lines that follow.
    Remask();
  }

  // Runs at each line while line events are on, with the cheap tests first. A pause, an entry stop
  // or a finished step comes before the breakpoints, so a breakpoint on the same line neither
  // reports nor counts that hit.
  void OnLine(lua_State* L, lua_Debug* ar) {
    if (++ticks_ >= kLinesBetweenPolls) {
      ticks_ = 0;
      PollNow();
    }
    if (installWrappers_) InstallWrappers(L);
    // Lua that the client evaluates during a stop reaches lines as well. A stop there would wait
    // inside the wait already going on.
    if (stopping_) return;
    if (mode_ == Mode::kPause) return Stop(L, "pause", "Paused");
    if (mode_ == Mode::kEntry) return Stop(L, "entry", "Stopped on entry");
    if (mode_ != Mode::kRun && StepEnds(L)) return Stop(L, "step", "");
    if (breaks_.empty()) return;
    // Lua has set `currentline` for a line event, so only the source fields are asked for. When
    // they cannot be had, the line passes without a breakpoint test.
    if (!HasRoom(L, 2) || !lua_getinfo(L, "S", ar)) return;
    Chunk& chunk = ChunkOf(L, ar);
    auto found = breaks_.find(chunk.key);
    if (found == breaks_.end()) return;
    // Only the main function holds all the functions of its chunk, and so all its lines with code.
    // Checked from an inner function, breakpoints elsewhere in the chunk would find no line.
    if (!found->second.checked && *ar->what == 'm') CheckAgainstCode(L, ar, chunk, found->second);
    const int line = ar->currentline + chunk.offset;
    // Several breakpoints can share a line, because Place moves them to the next line with code.
    // One that only logs or does not hold lets the loop go on to the others. After a stop the
    // method must return at once: the client may replace this very list while Stop serves it.
    for (Breakpoint& b : found->second.list) {
      if (b.line != line) continue;
      if (Hit(L, b)) return Stop(L, "breakpoint", "Paused on breakpoint", b.id);
    }
  }

  void OnError(lua_State* L, bool caught) {
    if (stopping_ || !attached_) return;
    // An error that Lua code catches concerns only a client that asked for every error. One about
    // to be reported stops under either filter.
    if (!(caught ? everyError_ : (reported_ || everyError_))) return;
    errorText_ = ErrorText(L, 1);
    Stop(L, "exception", errorText_);
  }

  // The pairs form a stack: coroutines return in the reverse order of their resumes, so Returned
  // drops the last one. ForgetState can have emptied it in the meantime, which is why Returned
  // tests first.
  void Resumed(lua_State* co, lua_State* resumer) { resumers_.push_back({co, resumer}); }
  void Returned() {
    if (!resumers_.empty()) resumers_.pop_back();
  }

  // New libraries may bring pcall and coroutine: the wrappers go in at the next line.
  void RunStarted() {
    installWrappers_ = true;
    Remask();
  }

 private:
  // A counter rather than a flag, since a stop may begin while a poll is being served. The
  // destructor lowers it even when an exception leaves the scope, so later polls are not blocked
  // for good.
  struct Serving {
    explicit Serving(Session& s) : session(s) { ++session.serving_; }
    ~Serving() { --session.serving_; }
    Session& session;
  };

  // ---- Messages

  void Send(Json message) {
    message["seq"] = ++seq_;
    channel_->Send(Framed(message));
  }

  void SendEvent(const std::string& event, Json body) {
    Send({{"type", "event"}, {"event", event}, {"body", std::move(body)}});
  }

  void Respond(const Json& request, Json body) {
    Send({{"type", "response"},
          {"request_seq", IntArg(request, "seq", 0)},
          {"success", true},
          {"command", TextArg(request, "command")},
          {"body", std::move(body)}});
  }

  void Fail(const Json& request, const std::string& message) {
    Send({{"type", "response"},
          {"request_seq", IntArg(request, "seq", 0)},
          {"success", false},
          {"command", TextArg(request, "command")},
          {"message", message},
          {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
  }

  // The message could not be read, so there is no request to name. With an empty object the reply
  // carries request_seq 0 and an empty command.
  void Malformed(const std::string& why) { Fail(Json::object(), "malformed message: " + why); }

  // A client's field of the wrong kind reads as missing.
  static int IntArg(const Json& args, const char* name, int fallback) {
    if (!args.is_object()) return fallback;
    auto it = args.find(name);
    if (it == args.end() || !it->is_number_integer()) return fallback;
    const auto value = it->get<std::int64_t>();
    // A number beyond an int falls back rather than being cut: 3000000000 is above INT32_MAX and
    // reads as missing.
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int>(value) : fallback;
  }
  static std::string TextArg(const Json& args, const char* name) {
    if (!args.is_object()) return {};
    auto it = args.find(name);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
  }

  void Dispatch(const Json& message) {
    const std::string type = TextArg(message, "type");
    // Responses and events from the client need no answer and are dropped. Anything else that is
    // not a request gets a failure, so that the client does not wait for a reply.
    if (type != "request" || !message.contains("command") || !message["command"].is_string()) {
      if (type == "response" || type == "event") return;
      return Fail(message, "malformed message: not a request");
    }
    const std::string command = message["command"].get<std::string>();
    static const Json kNoArguments = Json::object();
    // Missing arguments, or arguments of the wrong kind, become an empty object, so handlers can
    // look up fields without testing for it.
    const Json& args = message.contains("arguments") && message["arguments"].is_object() ? message["arguments"] : kNoArguments;
    using Handler = void (Session::*)(const Json&, const Json&);
    static const std::map<std::string, Handler> handlers = {
        {"initialize", &Session::Initialize},
        {"launch", &Session::Launch},
        {"attach", &Session::Attach},
        {"setBreakpoints", &Session::SetBreakpoints},
        {"setFunctionBreakpoints", &Session::SetFunctionBreakpoints},
        {"setExceptionBreakpoints", &Session::SetExceptionBreakpoints},
        {"configurationDone", &Session::ConfigurationDone},
        {"threads", &Session::Threads},
        {"stackTrace", &Session::StackTrace},
        {"scopes", &Session::Scopes},
        {"variables", &Session::Variables},
        {"setVariable", &Session::SetVariableRequest},
        {"evaluate", &Session::EvaluateRequest},
        {"source", &Session::SourceRequest},
        {"continue", &Session::Continue},
        {"next", &Session::Next},
        {"stepIn", &Session::StepIn},
        {"stepOut", &Session::StepOut},
        {"pause", &Session::Pause},
        {"exceptionInfo", &Session::ExceptionInfo},
        {"disconnect", &Session::Disconnect},
        {"terminate", &Session::Disconnect},
    };
    auto handler = handlers.find(command);
    if (handler == handlers.end()) return Fail(message, "unknown request '" + command + "'");
    (this->*handler->second)(message, args);
  }

  // ---- Requests

  void Initialize(const Json& request, const Json&) {
    Json filters = Json::array();
    filters.push_back({{"filter", kReported}, {"label", "errors Zelk is about to report"}, {"default", true}});
    filters.push_back({{"filter", kEveryError}, {"label", "every Lua error"}, {"default", false}});
    // Matches the default announced just above, for a client that never sends its filters. The
    // observer itself is set later, by UpdateErrorWatch, once the client is attached.
    reported_ = true;
    Respond(request, {{"supportsConfigurationDoneRequest", true},
                      {"supportsConditionalBreakpoints", true},
                      {"supportsHitConditionalBreakpoints", true},
                      {"supportsLogPoints", true},
                      {"supportsSetVariable", true},
                      {"supportsEvaluateForHovers", true},
                      {"supportsExceptionInfoRequest", true},
                      {"supportsTerminateRequest", runner_},
                      {"exceptionBreakpointFilters", filters}});
  }

  void Launch(const Json& request, const Json& args) {
    if (!runner_) return Fail(request, "this debugger attaches to a running game: use an attach request");
    if (launched_) return Fail(request, "already launched");
    // No reply yet: the request is kept, and AttachRunner answers it when the sheet is ready or
    // has failed. The flag ends the loop in OpenForRunner, which then hands the arguments to the
    // runner.
    launched_ = true;
    launchRequest_ = request;
    launchArguments_ = args;
  }

  void Attach(const Json& request, const Json&) {
    if (runner_) return Fail(request, "zelk-run --dap launches a sheet: use a launch request");
    attached_ = true;
    // Comes before the hooking because it asks for the wrappers to be installed, and that makes
    // WantedMask include line events.
    UpdateErrorWatch();
    for (lua_State* L : states_) Hook(L);
    Respond(request, Json::object());
    SendEvent("initialized", Json::object());
  }

  void ConfigurationDone(const Json& request, const Json&) {
    configured_ = true;
    Respond(request, Json::object());
  }

  void SetFunctionBreakpoints(const Json& request, const Json& args) {
    Json list = Json::array();
    if (args.contains("breakpoints") && args["breakpoints"].is_array())
      for (std::size_t i = 0; i < args["breakpoints"].size(); ++i)
        list.push_back({{"verified", false}, {"message", "function breakpoints are not supported"}});
    Respond(request, {{"breakpoints", list}});
  }

  void SetExceptionBreakpoints(const Json& request, const Json& args) {
    // The request carries the client's full choice, so a filter that is not named is off.
    reported_ = everyError_ = false;
    if (args.contains("filters") && args["filters"].is_array())
      for (const Json& f : args["filters"]) {
        if (!f.is_string()) continue;
        if (f == kReported) reported_ = true;
        if (f == kEveryError) everyError_ = true;
      }
    // The wrappers were installed with the old choice of `everyError_`, so they are asked for
    // again along with the observer.
    UpdateErrorWatch();
    Respond(request, Json::object());
  }

  // The client's source, as a key of the breakpoints.
  std::string KeyOf(const Json& source) {
    const std::string path = TextArg(source, "path");
    if (!path.empty() && (IsFile(path) || SheetHasBlocks(PathKey(path)))) return PathKey(path);
    const int reference = IntArg(source, "sourceReference", 0);
    if (reference > 0) return "ref:" + std::to_string(reference);
    if (!path.empty()) return "name:" + path;
    return "name:" + TextArg(source, "name");
  }

  bool SheetHasBlocks(const std::string& key) const {
    return std::any_of(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.key == key; });
  }

  void SetBreakpoints(const Json& request, const Json& args) {
    const Json source = args.contains("source") && args["source"].is_object() ? args["source"] : Json::object();
    const std::string key = KeyOf(source);
    SourceBreaks breaks;
    breaks.source = source;
    if (args.contains("breakpoints") && args["breakpoints"].is_array()) {
      for (const Json& b : args["breakpoints"]) {
        if (!b.is_object()) continue;
        Breakpoint bp;
        // Ids run on through the whole session and are not used again, so a later "breakpoint"
        // event cannot be taken for an older breakpoint.
        bp.id = ++breakpointIds_;
        bp.requested = bp.line = IntArg(b, "line", 0);
        bp.condition = TextArg(b, "condition");
        bp.hitCondition = TextArg(b, "hitCondition");
        bp.logMessage = TextArg(b, "logMessage");
        breaks.list.push_back(bp);
      }
    }
    // The lines are settled before the reply is built, so the client sees at once where each
    // breakpoint landed. The reply in turn is built before the list is moved away.
    CheckAgainstText(key, breaks);
    Json list = Json::array();
    for (const Breakpoint& b : breaks.list) list.push_back(Shown(b, breaks.source));
    if (breaks.list.empty()) breaks_.erase(key);
    else breaks_[key] = std::move(breaks);
    // The first breakpoint turns line events on, and removing the last turns them off unless a
    // step, a pause or the wrappers still need them.
    Remask();
    Respond(request, {{"breakpoints", list}});
  }

  static Json Shown(const Breakpoint& b, const Json& source) {
    Json shown = {{"id", b.id}, {"verified", b.verified}, {"line", b.line}, {"source", source}};
    if (!b.message.empty()) shown["message"] = b.message;
    return shown;
  }

  // Moves each breakpoint to the first line with code at or after it, below
  // `last`; unverified when there is none.
  static void Place(SourceBreaks& breaks, const std::vector<int>& lines, int offset, int last, const char* none) {
    for (Breakpoint& b : breaks.list) {
      if (b.verified) continue;
      auto at = std::lower_bound(lines.begin(), lines.end(), b.requested - offset);
      if (at != lines.end() && *at + offset <= last) {
        b.line = *at + offset;
        b.verified = true;
        b.message.clear();
      } else if (none != nullptr) {
        b.message = none;
      }
    }
  }

  // Where the code is known before it runs: a file, a block, a chunk seen.
  void CheckAgainstText(const std::string& key, SourceBreaks& breaks) {
    for (Breakpoint& b : breaks.list) b.message = "the chunk has not run yet";
    if (key.compare(0, 5, "path:") == 0) {
      const std::string path = key.substr(5);
      if (SheetHasBlocks(key)) {
        for (Block& block : blocks_) {
          if (block.key != key) continue;
          std::vector<int> lines;
          if (!CodeLinesOf(block.text, "=block", lines)) continue;
          for (Breakpoint& b : breaks.list)
            if (!b.verified && b.requested > block.opener && b.requested <= block.opener + block.lines)
              b.message = "no Lua code at or after this line in the block";
          // Only the breakpoints inside this block are handed to Place, so that none moves into
          // another block. They are copies, matched by id when written back to the full list.
          SourceBreaks inBlock;
          for (Breakpoint& b : breaks.list)
            if (b.requested > block.opener && b.requested <= block.opener + block.lines) inBlock.list.push_back(b);
          Place(inBlock, lines, block.opener, block.opener + block.lines, nullptr);
          for (const Breakpoint& placed : inBlock.list)
            for (Breakpoint& b : breaks.list)
              if (b.id == placed.id) b = placed;
        }
        for (Breakpoint& b : breaks.list)
          if (!b.verified && b.message == "the chunk has not run yet") b.message = "no block text on this line";
        breaks.checked = true;
        return;
      }
      std::string text;
      std::vector<int> lines;
      // A file that cannot be read or does not compile leaves `checked` false. CheckAgainstCode
      // then tries again when the chunk itself runs.
      if (ReadWhole(path, text) && CodeLinesOf(text, "=file", lines)) {
        Place(breaks, lines, 0, 1 << 30, "no Lua code at or after this line");
        breaks.checked = true;
      }
      return;
    }
    if (key.compare(0, 4, "ref:") == 0) {
      const auto reference = static_cast<std::size_t>(std::atoi(key.c_str() + 4));
      std::vector<int> lines;
      // References count from 1, and atoi gives 0 for text that is no number, so the range test
      // covers both that and a number never handed out.
      if (reference >= 1 && reference <= references_.size() && CodeLinesOf(references_[reference - 1], "=chunk", lines)) {
        Place(breaks, lines, 0, 1 << 30, "no Lua code at or after this line");
        breaks.checked = true;
      }
    }
  }

  // At a chunk's first line, its code is at hand: breakpoints the text could
  // not place are placed now, and the client told.
  void CheckAgainstCode(lua_State* L, lua_Debug* ar, const Chunk& chunk, SourceBreaks& breaks) {
    // Set before anything can fail, so the attempt is made once and not again at each line of the
    // main chunk.
    breaks.checked = true;
    if (!HasRoom(L, 1) || !lua_getinfo(L, "f", ar)) return;
    const std::vector<int> lines = CodeLines(L);
    // Takes off the function that lua_getinfo pushed and CodeLines left in place, so the stopped
    // program finds its stack as it was.
    lua_pop(L, 1);
    Place(breaks, lines, chunk.offset, 1 << 30, "no Lua code at or after this line");
    for (const Breakpoint& b : breaks.list)
      SendEvent("breakpoint", {{"reason", "changed"}, {"breakpoint", Shown(b, breaks.source)}});
  }

  void Threads(const Json& request, const Json&) {
    Respond(request, {{"threads", Json::array({{{"id", kThreadId}, {"name", "Lua"}}})}});
  }

  // When this returns false the request has already been answered with a failure, so the caller
  // only returns. A second reply would answer the same request twice.
  bool Stopped(const Json& request) {
    if (stoppedL_ != nullptr) return true;
    Fail(request, "the program is running, not stopped");
    return false;
  }

  void StackTrace(const Json& request, const Json& args) {
    if (!Stopped(request)) return;
    const int start = std::max(0, IntArg(args, "startFrame", 0));
    const int levels = IntArg(args, "levels", 0);
    Json frames = Json::array();
    // Frame ids are the index plus 1. With start 20 and levels 20, a stack of 50 frames sends ids
    // 21 to 40, while totalFrames still says 50. Levels of 0 or less means all the rest.
    for (int i = start; i < static_cast<int>(frames_.size()) && (levels <= 0 || i < start + levels); ++i) {
      const Frame& f = frames_[static_cast<std::size_t>(i)];
      Json frame = {{"id", i + 1}, {"name", f.name}, {"line", f.line}, {"column", f.line > 0 ? 1 : 0}};
      if (!f.source.is_null()) frame["source"] = f.source;
      if (f.label) frame["presentationHint"] = "label";
      frames.push_back(frame);
    }
    Respond(request, {{"stackFrames", frames}, {"totalFrames", frames_.size()}});
  }

  const Frame* FrameAt(int id) const {
    if (id < 1 || id > static_cast<int>(frames_.size())) return nullptr;
    return &frames_[static_cast<std::size_t>(id - 1)];
  }

  // The number is the size after adding, so it starts at 1 and 0 stays free for "nothing to
  // expand". `frame` takes a frame id as FrameAt reads it, or 0 for a held table. The numbers last
  // for one stop: BuildFrames and the end of Stop clear them.
  int NewReference(Handle kind, int frame, int held) {
    references_made_.push_back({kind, frame, held});
    return static_cast<int>(references_made_.size());
  }

  void Scopes(const Json& request, const Json& args) {
    if (!Stopped(request)) return;
    const int id = IntArg(args, "frameId", 0);
    const Frame* f = FrameAt(id);
    if (f == nullptr) return Fail(request, "no frame " + std::to_string(id));
    Json scopes = Json::array();
    if (!f->label) {
      scopes.push_back({{"name", "Locals"}, {"presentationHint", "locals"}, {"variablesReference", NewReference(Handle::kLocals, id, 0)}, {"expensive", false}});
      scopes.push_back({{"name", "Upvalues"}, {"variablesReference", NewReference(Handle::kUpvalues, id, 0)}, {"expensive", false}});
      scopes.push_back({{"name", "Globals"}, {"variablesReference", NewReference(Handle::kGlobals, id, 0)}, {"expensive", true}});
    }
    Respond(request, {{"scopes", scopes}});
  }

  Json VariableOf(const zelk::debugger::Shown& s) {
    Json v = {{"name", s.name}, {"value", s.value}, {"type", s.type}, {"variablesReference", 0}};
    if (s.held != 0) {
      v["variablesReference"] = NewReference(Handle::kHeld, 0, s.held);
      if (s.indexed > 0) v["indexedVariables"] = s.indexed;
      if (s.named > 0) v["namedVariables"] = s.named;
    }
    return v;
  }

  const Reference* ReferenceAt(int id) const {
    if (id < 1 || id > static_cast<int>(references_made_.size())) return nullptr;
    return &references_made_[static_cast<std::size_t>(id - 1)];
  }

  static Scope ScopeOf(Handle kind) {
    return kind == Handle::kLocals ? Scope::kLocals : kind == Handle::kUpvalues ? Scope::kUpvalues : Scope::kGlobals;
  }

  void Variables(const Json& request, const Json& args) {
    if (!Stopped(request)) return;
    const Reference* r = ReferenceAt(IntArg(args, "variablesReference", 0));
    if (r == nullptr) return Fail(request, "no such variables");
    std::vector<zelk::debugger::Shown> shown;
    std::string error;
    bool ok;
    if (r->kind == Handle::kHeld) {
      const std::string filter = TextArg(args, "filter");
      const Part part = filter == "indexed" ? Part::kIndexed : filter == "named" ? Part::kNamed : Part::kAll;
      ok = ListHeld(stoppedL_, r->held, part, IntArg(args, "start", 0), IntArg(args, "count", 0), shown, error);
    } else {
      // No null test is needed. Scopes makes these references only for a frame that FrameAt found,
      // and frames and references are cleared together.
      ok = ListScope(stoppedL_, FrameAt(r->frame)->level, ScopeOf(r->kind), shown, error);
    }
    if (!ok) return Fail(request, error);
    Json list = Json::array();
    // VariableOf may add references and so move the vector that `r` points into. `r` must not be
    // used from here on.
    for (const auto& s : shown) list.push_back(VariableOf(s));
    Respond(request, {{"variables", list}});
  }

  void SetVariableRequest(const Json& request, const Json& args) {
    if (!Stopped(request)) return;
    const Reference* r = ReferenceAt(IntArg(args, "variablesReference", 0));
    if (r == nullptr) return Fail(request, "no such variables");
    // A held table belongs to no frame, so its new value is evaluated in the innermost Lua frame.
    // With no such frame the level is null and the globals serve.
    const Frame* frame = r->kind == Handle::kHeld ? FirstLuaFrame() : FrameAt(r->frame);
    zelk::debugger::Shown shown;
    std::string error;
    const Level* level = frame != nullptr && !frame->label ? &frame->level : nullptr;
    if (!SetVariable(stoppedL_, level, ScopeOf(r->kind), r->kind == Handle::kHeld ? r->held : 0,
                     TextArg(args, "name"), TextArg(args, "value"), shown, error))
      return Fail(request, error);
    const Json v = VariableOf(shown);
    Respond(request, {{"value", v["value"]}, {"type", v["type"]}, {"variablesReference", v["variablesReference"]}});
  }

  const Frame* FirstLuaFrame() const {
    for (const Frame& f : frames_)
      if (!f.label) return &f;
    return nullptr;
  }

  void EvaluateRequest(const Json& request, const Json& args) {
    const std::string expression = TextArg(args, "expression");
    const std::string context = TextArg(args, "context");
    lua_State* R = stoppedL_;
    const Level* level = nullptr;
    if (R != nullptr) {
      const Frame* f = args.contains("frameId") ? FrameAt(IntArg(args, "frameId", 0)) : FirstLuaFrame();
      if (f != nullptr && !f->label) level = &f->level;
    } else if (!states_.empty()) {
      R = states_.front();  // no Lua runs: in the globals, as the console runs a chunk
    }
    if (R == nullptr) return Fail(request, "no Lua state to evaluate in");
    // Only what is typed at the client's prompt may be a statement. Watches and hovers are
    // evaluated as expressions.
    Evaluation e = Evaluate(R, level, expression, context == "repl");
    // Outside a stop nothing would release the values kept for expansion later, and the reply
    // offers no reference to them.
    if (stoppedL_ == nullptr) ReleaseHeld(R);
    if (!e.ok) return Fail(request, e.shown);
    Json body = {{"result", e.shown}, {"variablesReference", 0}};
    // Only a single result can be expanded. With several, the shown text is all the client gets.
    if (e.count == 1 && stoppedL_ != nullptr) {
      const Json v = VariableOf(e.first);
      body["variablesReference"] = v["variablesReference"];
      body["type"] = v["type"];
    }
    Respond(request, body);
  }

  void SourceRequest(const Json& request, const Json& args) {
    int reference = IntArg(args, "sourceReference", 0);
    if (args.contains("source") && args["source"].is_object())
      reference = IntArg(args["source"], "sourceReference", reference);
    if (reference < 1 || reference > static_cast<int>(references_.size()))
      return Fail(request, "no source " + std::to_string(reference));
    Respond(request, {{"content", references_[static_cast<std::size_t>(reference - 1)]}, {"mimeType", "text/x-lua"}});
  }

  void Resume(const Json& request, Mode mode) {
    if (!Stopped(request)) return;
    mode_ = mode;
    // The depth to compare with is taken now, while the stack is still the one the user sees.
    if (mode != Mode::kRun) stepDepth_ = Depth(stoppedL_);
    // Ends the loop in Stop after the current Serve. Stop has already set the mode back to kRun,
    // so the mode chosen here is the one that stays.
    resume_ = true;
    Respond(request, mode == Mode::kRun ? Json{{"allThreadsContinued", true}} : Json::object());
  }

  void Continue(const Json& request, const Json&) { Resume(request, Mode::kRun); }
  void Next(const Json& request, const Json&) { Resume(request, Mode::kStepOver); }
  void StepIn(const Json& request, const Json&) { Resume(request, Mode::kStepIn); }
  void StepOut(const Json& request, const Json&) { Resume(request, Mode::kStepOut); }

  void Pause(const Json& request, const Json&) {
    // During a stop there is nothing to pause, and setting the mode would only cause another stop
    // after the next continue. Otherwise the program stops at the next line, for which Remask
    // turns line events on.
    if (stoppedL_ == nullptr) mode_ = Mode::kPause;
    Remask();
    Respond(request, Json::object());
  }

  void ExceptionInfo(const Json& request, const Json&) {
    if (!Stopped(request)) return;
    Respond(request, {{"exceptionId", "error"}, {"description", errorText_}, {"breakMode", everyError_ ? "always" : "unhandled"}});
  }

  void Disconnect(const Json& request, const Json&) {
    // The reply goes out first, while the client is still connected; Drop then lets it go.
    Respond(request, Json::object());
    disconnected_ = true;
    ClientGone();
    channel_->Drop();
  }

  // ---- Clients

  void ClientGone() {
    // Cleared before the rest, so that Remask, called through UpdateErrorWatch below, does not
    // hook the states again. The states stay listed for the next client.
    attached_ = configured_ = false;
    breaks_.clear();
    reported_ = everyError_ = false;
    mode_ = Mode::kRun;
    // Frees a program that is waiting in Stop, since nobody is left to continue it.
    resume_ = true;
    // Drops a message half received, which would otherwise be joined to the next client's first
    // bytes.
    reader_ = MessageReader();
    for (lua_State* L : states_) Unhook(L);
    UpdateErrorWatch();
  }

  void DetachAll() {
    for (lua_State* L : states_) Unhook(L);
    // Must come before UpdateErrorWatch. With a client still attached, its Remask would find the
    // mask changed and hook every state still listed. EndRunner and the destructor may both call
    // this, and a second call finds no states.
    states_.clear();
    UpdateErrorWatch();
    RunChain::recording = false;
  }

  // Line events only when something may stop at a line.
  int WantedMask() const {
    // Pending wrappers count as well, because OnLine is where they are put in. Count events stay
    // on in either case, so that running code still looks for requests.
    return !breaks_.empty() || mode_ != Mode::kRun || installWrappers_ ? LUA_MASKLINE | LUA_MASKCOUNT : LUA_MASKCOUNT;
  }
  void Remask() {
    // One mask stands for all states, so an unchanged mask means there is nothing to do. The test
    // comes before the loop because Hook updates `mask_` at the first state.
    if (!attached_ || WantedMask() == mask_) return;
    for (lua_State* L : states_) Hook(L);
  }

  void Hook(lua_State* L);
  void Unhook(lua_State* L);
  void UpdateErrorWatch();
  void InstallWrappers(lua_State* L);

  // ---- Chunks

  Chunk& ChunkOf(lua_State*, lua_Debug* ar) {
    const char* source = ar->source;
    if (RunChain::begun != cacheRuns_) {  // a name may stand for another chunk now
      cache_.clear();
      cacheRuns_ = RunChain::begun;
    }
    // Keyed by the address of the name, not its text, which spares hashing a long source at each
    // line. An address can come to hold another name, so the length must agree as well. The result
    // refers into the cache and is valid until the cache is cleared.
    auto cached = cache_.find(source);
    const std::size_t length = std::char_traits<char>::length(source);
    if (cached != cache_.end() && cached->second.length == length) return cached->second;
    Chunk chunk = Resolve(source);
    chunk.length = length;
    return cache_[source] = std::move(chunk);
  }

  // The same text gets the same number each time, counted from 1. The list only grows, so a number
  // the client holds stays good for the whole session.
  int ReferenceOf(const std::string& text) {
    auto found = referenceIds_.find(text);
    if (found != referenceIds_.end()) return found->second;
    references_.push_back(text);
    const int id = static_cast<int>(references_.size());
    referenceIds_[text] = id;
    return id;
  }

  // Follows Lua's rule for chunk names: '@' starts a file's path, '=' a name given by the host,
  // and anything else is the source text itself. That text is compared whole with the blocks, and
  // without a match it becomes a source the client can fetch by reference.
  Chunk Resolve(const std::string& source) {
    Chunk chunk;
    if (!source.empty() && source[0] == '@') {
      const std::string path = Normalised(source.substr(1));
      chunk.key = PathKey(path);
      chunk.source = {{"name", FileName(path)}, {"path", path}};
      return chunk;
    }
    if (!source.empty() && source[0] == '=') return Named(source.substr(1));
    for (const Block& b : blocks_) {
      if (b.text != source) continue;
      chunk.key = b.key;
      chunk.offset = b.opener;
      chunk.source = {{"name", FileName(b.path)}, {"path", b.path}};
      return chunk;
    }
    const int reference = ReferenceOf(source);
    chunk.key = "ref:" + std::to_string(reference);
    std::string first = source.substr(0, source.find_first_of("\r\n"));
    // The dots show that something was left out, either past 40 characters or on further lines.
    // The text "x = 1" followed by a second line is titled [string "x = 1..."].
    if (first.size() > 40 || first.size() < source.size()) first = first.substr(0, 40) + "...";
    chunk.source = {{"name", "[string \"" + first + "\"]"}, {"sourceReference", reference}};
    return chunk;
  }

  // A named chunk: a block of the sheet when its text is one, else a source
  // of its own whose text the run that names it kept.
  Chunk Named(const std::string& name) {
    Chunk chunk;
    const auto& runs = RunChain::Runs();
    // From the newest run backwards, so when a name was used more than once, the latest text under
    // it counts.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      if (std::strcmp(run->kind, "Run Source String") != 0 || name != run->name || run->text == nullptr) continue;
      for (const Block& b : blocks_) {
        if (b.text != run->text) continue;
        chunk.key = b.key;
        chunk.offset = b.opener;
        chunk.source = {{"name", FileName(b.path)}, {"path", b.path}};
        return chunk;
      }
      chunk.source = {{"name", name}, {"sourceReference", ReferenceOf(run->text)}};
      break;
    }
    chunk.key = "name:" + name;
    if (chunk.source.is_null()) chunk.source = {{"name", name}};
    return chunk;
  }

  // ---- Breakpoint hits

  bool Hit(lua_State* L, Breakpoint& b) {
    Level here{L, {}};
    // Where the frame cannot be had no condition can be tested, and the breakpoint counts as hit.
    if (!lua_getstack(L, 0, &here.ar)) return true;
    if (!b.condition.empty()) {
      Evaluation e = Evaluate(L, &here, b.condition, false);
      if (!e.ok) {
        Output("console", "breakpoint condition '" + b.condition + "' failed: " + e.shown + "\n");
        // A condition that fails stops the program instead of passing silently, and the console
        // says why.
        return true;
      }
      if (!e.truthy) return false;
    }
    // Counted only after the condition held. With the condition "i > 5" and the hit condition "%
    // 2", the stop comes at every second pass where i is above 5.
    ++b.hits;
    if (!b.hitCondition.empty() && !HitHolds(b.hitCondition, b.hits)) return false;
    if (!b.logMessage.empty()) {
      Output("console", Interpolated(L, here, b.logMessage) + "\n");
      return false;
    }
    return true;
  }

  // A log message's {expressions}, each evaluated in the frame.
  std::string Interpolated(lua_State* L, const Level& here, const std::string& message) {
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
      // An expression ends at the first '}'. A '{' with none after it is copied as plain text.
      // With x at 3, "x={x}" becomes "x=3"; an expression that fails leaves its error in braces.
      const std::size_t close = message[i] == '{' ? message.find('}', i) : std::string::npos;
      if (close == std::string::npos) {
        out += message[i];
        continue;
      }
      Evaluation e = Evaluate(L, &here, message.substr(i + 1, close - i - 1), false);
      out += e.ok ? e.shown : "{" + e.shown + "}";
      i = close;
    }
    // Evaluating may have kept tables for expansion. Only their text was needed, and no stop
    // follows that would release them.
    ReleaseHeld(L);
    return out;
  }

  // ---- Stepping

  lua_State* ResumerOf(lua_State* T) const {
    // Searched from the latest resume, the one still in effect for this thread.
    for (auto it = resumers_.rbegin(); it != resumers_.rend(); ++it)
      if (it->first == T) return it->second;
    return nullptr;
  }

  // The levels of T and of every thread that resumed it.
  int Depth(lua_State* T) const {
    int depth = 0;
    // Counting the resumers too makes depths comparable across coroutines: 2 levels in a coroutine
    // resumed from a thread with 3 give 5. The guard ends the walk should the pairs ever form a
    // circle.
    for (int guard = 0; T != nullptr && guard < 200; ++guard, T = ResumerOf(T)) depth += StackLevels(T);
    return depth;
  }

  bool StepEnds(lua_State* L) const {
    if (mode_ == Mode::kStepIn) return true;
    const int depth = Depth(L);
    // Stepping over from depth 3 runs on while a called function is at 4, and stops back at 3, or
    // at 2 if the function returned. Stepping out from 3 needs 2 or less. OnLine has dealt with
    // pause and entry before, so only the step modes get here.
    return mode_ == Mode::kStepOver ? depth <= stepDepth_ : depth < stepDepth_;
  }

  // ---- Stops

  void Stop(lua_State* L, const char* reason, const std::string& text, int breakpoint = 0) {
    // Without a client nobody could continue the program, so it must not stop.
    if (!attached_ || !channel_->Connected()) return;
    stopping_ = true;
    stoppedL_ = L;
    // The mode and `resume_` are reset before any request is served, since Resume sets both and a
    // later reset would undo the client's choice.
    mode_ = Mode::kRun;
    resume_ = false;
    // Built before the event goes out, because the client answers "stopped" by asking for the
    // stack.
    BuildFrames(L);
    Json body = {{"reason", reason}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
    if (!text.empty()) {
      body["description"] = text;
      body["text"] = text;
    }
    if (breakpoint != 0) body["hitBreakpointIds"] = Json::array({breakpoint});
    SendEvent("stopped", body);
    {
      // Keeps Answer and PollNow from reading the channel while requests are served here, so that
      // messages are read in this one loop.
      Serving serving(*this);
      TimedRunPause paused(L);  // time in the debugger is not the script's
      while (!resume_ && !closed_) Serve(kWaitMs);
    }
    ReleaseHeld(L);
    // The frames hold activation records that are valid only while the program stands still, and
    // the references lead to those frames. Both go before the program runs on.
    frames_.clear();
    references_made_.clear();
    stoppedL_ = nullptr;
    stopping_ = false;
    // A step chosen during the stop needs line events, and a breakpoint removed may have made them
    // unnecessary.
    Remask();
    if (attached_ && channel_->Connected()) SendEvent("continued", {{"threadId", kThreadId}, {"allThreadsContinued", true}});
  }

  // The Lua levels of T, with the host runs that started them between.
  void AddThread(lua_State* T) {
    std::vector<const HostRun*> runs;
    for (const HostRun& run : RunChain::Runs())
      if (run.L == T) runs.push_back(&run);
    const int count = StackLevels(T);
    auto next = runs.rbegin();
    for (int i = 0; i < count; ++i) {
      while (next != runs.rend() && i >= count - (*next)->levels) AddRun(**next++);
      Frame f;
      f.level.T = T;
      if (!lua_getstack(T, i, &f.level.ar)) break;
      // A copy is filled in, so the frame keeps the record as lua_getstack gave it for later
      // listing and evaluation.
      lua_Debug info = f.level.ar;
      if (!lua_getinfo(T, "nSl", &info) || *info.what == 'C') continue;
      const Chunk chunk = Resolve(info.source);
      f.source = chunk.source;
      // Lua gives -1 where no line is known. That becomes 0, and the block's offset is not added
      // to it.
      f.line = info.currentline > 0 ? info.currentline + chunk.offset : 0;
      if (info.name != nullptr) f.name = info.name;
      else if (*info.what == 'm') f.name = "main chunk";
      else {
        f.name = "function <" + chunk.source.value("name", std::string(info.short_src)) + ":" +
                 std::to_string(info.linedefined + chunk.offset) + ">";
        f.unnamed = true;
      }
      frames_.push_back(std::move(f));
    }
    while (next != runs.rend()) AddRun(**next++);
  }

  void AddRun(const HostRun& run) {
    // The frame just added is the outermost one this run started, so an unnamed function there
    // takes the run's name. Done before the label is pushed, since the label becomes the last
    // frame.
    if (!frames_.empty() && frames_.back().unnamed && std::strcmp(run.kind, "Call Lua Function") == 0)
      frames_.back().name = run.name;
    Frame f;
    f.label = true;
    f.name = run.Label();
    f.line = run.line;
    if (run.line > 0 && !sheet_.empty()) f.source = {{"name", FileName(sheet_)}, {"path", sheet_}};
    frames_.push_back(std::move(f));
  }

  void BuildFrames(lua_State* L) {
    frames_.clear();
    references_made_.clear();
    if (sheet_.empty() && launchArguments_.contains("program") && launchArguments_["program"].is_string())
      sheet_ = Normalised(launchArguments_["program"].get<std::string>());
    int guard = 0;
    // From the stopped thread outward through its resumers, so the innermost frames come first, as
    // the client expects.
    for (lua_State* T = L; T != nullptr && guard < 200; T = ResumerOf(T), ++guard) AddThread(T);
  }

  std::unique_ptr<Channel> channel_;
  bool runner_;
  MessageReader reader_;
  int seq_ = 0;
  int serving_ = 0;
  int ticks_ = 0;
  // The mask last given to the hooks, shared by all states; 0 after Unhook, so the next Remask
  // with a client attached sees a change.
  int mask_ = 0;
  std::uint32_t lastPoll_ = 0;
  unsigned answerCalls_ = 0;
  bool closed_ = false;
  bool launched_ = false;
  bool attached_ = false;
  bool configured_ = false;
  bool disconnected_ = false;  // the runner's client said goodbye
  Json launchRequest_;
  Json launchArguments_ = Json::object();
  std::string sheet_;

  std::vector<lua_State*> states_;
  std::vector<std::pair<lua_State*, lua_State*>> resumers_;  // coroutine, its resumer
  bool installWrappers_ = true;

  std::map<std::string, SourceBreaks> breaks_;
  int breakpointIds_ = 0;
  bool reported_ = false, everyError_ = false;
  std::string errorText_;
  std::vector<Block> blocks_;
  // The keys point at names owned by Lua and are not copies. The cache must be cleared when a
  // state goes.
  std::unordered_map<const char*, Chunk> cache_;
  unsigned cacheRuns_ = 0;
  // Source texts handed out by number for the whole session. They are apart from
  // `references_made_`, whose numbers stand for variables and last for one stop.
  std::vector<std::string> references_;
  std::unordered_map<std::string, int> referenceIds_;

  Mode mode_ = Mode::kRun;
  int stepDepth_ = 0;
  bool stopping_ = false;
  bool resume_ = false;
  // Not null only between the start and the end of a stop, which is how Stopped and the other
  // handlers tell the two conditions apart.
  lua_State* stoppedL_ = nullptr;
  std::vector<Frame> frames_;
  std::vector<Reference> references_made_;

  friend void OnHookEvent(lua_State*, lua_Debug*, void*);
};

std::unique_ptr<Session> session;

void OnHookEvent(lua_State* L, lua_Debug* ar, void* user) {
  if (ar->event != LUA_HOOKLINE && ar->event != LUA_HOOKCOUNT) return;
  // A C++ exception must not pass through the Lua frames that called the hook, so it ends here.
  try {
    if (ar->event == LUA_HOOKCOUNT) static_cast<Session*>(user)->OnCount();
    else static_cast<Session*>(user)->OnLine(L, ar);
  } catch (const std::exception&) {
    // Out of memory in the debugger: the program goes on.
  }
}

void Session::Hook(lua_State* L) {
  mask_ = WantedMask();
  const DebugHook hook{OnHookEvent, this, mask_};
  SetDebugHook(L, &hook);
  RunChain::Reserve();
  RunChain::recording = true;
}

void Session::Unhook(lua_State* L) {
  mask_ = 0;
  SetDebugHook(L, nullptr);
  RemoveWrappers(L);
}

void Session::InstallWrappers(lua_State* L) {
  // Cleared before Remask, so that line events wanted only for this go off again.
  installWrappers_ = false;
  zelk::debugger::InstallWrappers(L, everyError_);
  Remask();
}

void OnError(lua_State* L, bool caught) {
  if (session == nullptr) return;
  try {
    session->OnError(L, caught);
  } catch (const std::exception&) {
  }
}

void OnTracebackError(lua_State* L) { OnError(L, false); }

void Session::UpdateErrorWatch() {
  // With no client or no filter chosen, the observer is null and errors take their usual way
  // without calling the debugger.
  errorObserver = attached_ && (reported_ || everyError_) ? OnTracebackError : nullptr;
  installWrappers_ = true;
  Remask();
}

void Close() {
  session.reset();
  gSessionOpen = false;
  // Needed after the reset: the destructor detaches through UpdateErrorWatch, which may set the
  // observer again when a client was still attached.
  errorObserver = nullptr;
  RunChain::recording = false;
}

// Every entry point: a session that a call closed goes.
template <class Body>
void Guarded(Body body) noexcept {
  try {
    PrecisionGuard guard;
    body();
    // The session is destroyed here and not where the closing is noticed, because Serve is then
    // still running as one of its own methods.
    if (session != nullptr && session->closed()) Close();
  } catch (const std::exception&) {
  }
}

}  // namespace

// ---- What the wrappers of pcall and coroutines tell

void ErrorCaught(lua_State* L) { OnError(L, true); }
void CoroutineResumed(lua_State* co, lua_State* resumer) {
  if (session != nullptr) session->Resumed(co, resumer);
}
void CoroutineReturned() {
  if (session != nullptr) session->Returned();
}

// ---- The interface

void LibrariesOpened() noexcept {
  if (session != nullptr) session->RunStarted();
}

void AnswerWaiting() noexcept {
  Guarded([] {
    if (session != nullptr) session->Answer(false);
  });
}

void AnswerWaitingNow() noexcept {
  Guarded([] {
    if (session != nullptr) session->Answer(true);
  });
}

std::string Listen(lua_State* L, unsigned port) noexcept {
  std::string error;
  Guarded([&] {
    if (session == nullptr) {
      // Only the first call opens a channel. A later one finds the session and just adds its
      // state, whatever the port.
      std::unique_ptr<Channel> channel = ListeningChannel(port, error);
      if (channel == nullptr) return;
      session = std::make_unique<Session>(std::move(channel), false);
      gSessionOpen = true;
    }
    if (L != nullptr) session->AddState(L);
  });
  // Guarded swallows exceptions, so no session and no message means that making one failed.
  if (error.empty() && session == nullptr) error = "out of memory";
  return error;
}

bool WaitForClient(lua_State* L, int seconds) noexcept {
  bool configured = false;
  Guarded([&] {
    if (session == nullptr) return;
    if (L != nullptr) session->AddState(L);
    configured = session->Wait(seconds);
  });
  return configured;
}

bool OpenForRunner(const Streams& streams, std::string& launchArguments) noexcept {
  bool launched = false;
  Guarded([&] {
    session = std::make_unique<Session>(StreamChannel(streams), true);
    gSessionOpen = true;
    while (!session->launched() && session->Serve(kWaitMs)) {
    }
    launched = session->launched();
    // Bytes that are not valid UTF-8 are replaced, since a strict dump would throw on them and the
    // launch would be lost.
    if (launched) launchArguments = session->launchArguments().dump(-1, ' ', false, Json::error_handler_t::replace);
  });
  return launched;
}

void AttachRunner(lua_State* L, const char* failure) noexcept {
  Guarded([&] {
    if (session != nullptr) session->AttachRunner(L, failure);
  });
}

void AddBlock(const char* text, const char* path, int opener) noexcept {
  Guarded([&] {
    if (session != nullptr && text != nullptr && path != nullptr) session->AddBlock(text, path, opener);
  });
}

void Output(const char* category, const char* text, unsigned size) noexcept {
  Guarded([&] {
    if (session != nullptr && category != nullptr && text != nullptr) session->Output(category, std::string(text, size));
  });
}

void EndRunner(int exitCode) noexcept {
  Guarded([&] {
    if (session != nullptr) session->EndRunner(exitCode);
  });
  // Outside the guarded body, so the session goes even when saying goodbye threw. If it is gone
  // already, this changes nothing.
  Close();
}

void ForgetState(lua_State* L) noexcept {
  Guarded([&] {
    if (session != nullptr) session->ForgetState(L);
  });
}

}  // namespace zelk::debugger
