/*
 * Turns the lines of a stream into dot commands or Lua chunks for a sheet that is already running.
 * Text gathers in chunk_ until the runner stops calling it incomplete; while chunk_ holds
 * anything, a new line is added to it and neither a leading dot nor "=" is special. Frames and
 * chunks both run under a Watchdog. A stopped runner ends the session with false, while a mistyped
 * command lets it go on.
 */
#include "tools/console.h"

#include <charconv>
#include <string>

#include "tools/watchdog.h"

#if defined(_WIN32)
#include <io.h>
#define ZELK_ISATTY _isatty
#define ZELK_FILENO _fileno
#else
#include <unistd.h>
#define ZELK_ISATTY isatty
#define ZELK_FILENO fileno
#endif

namespace zelk::run {
namespace {

constexpr const char* kPrompt = "> ";
constexpr const char* kMorePrompt = ">> ";

std::string Trimmed(const std::string& text) {
  const std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return {};
  return text.substr(at, text.find_last_not_of(" \t") + 1 - at);
}

// ".frame", ".frame N": how many frames, or -1 when N is no count.
int FrameCount(const std::string& rest) {
  const std::string n = Trimmed(rest);
  if (n.empty()) return 1;
  int count = -1;
  const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), count);
  // The whole text must be the number: "12" gives 12, while "5x", "-2" and a value too large for
  // int give -1.
  return error == std::errc() && end == n.data() + n.size() && count >= 0 ? count : -1;
}

class Session {
 public:
  Session(Runner& runner, const ConsoleSetup& setup) : runner_(runner), setup_(setup) {}

  bool Read(std::istream& in);

 private:
  void Prompt() const;
  bool Command(const std::string& command, bool& quit);
  bool Chunk();
  template <class Fn>
  void Bounded(Fn fn) {
    // Scoped to this one call, so a chunk or .frame starts with a new watchdog, and ".frame 100"
    // has a single one for its 100 frames.
    const Watchdog watchdog(setup_.timeout, [this] {
      return runner_.Here() + ": stopped after running for " + std::to_string(setup_.timeout) +
             " s (Lua code that never ends?)";
    });
    fn();
  }

  Runner& runner_;
  const ConsoleSetup& setup_;
  std::string chunk_;   // the lines of a chunk not yet complete
  int line_ = 0;        // of the input
  int first_ = 0;       // the line the chunk began on
};

void Session::Prompt() const {
  if (!setup_.prompt) return;
  std::fputs(chunk_.empty() ? kPrompt : kMorePrompt, setup_.out);
  // The prompt has no newline, so a buffered stream could hold it back while getline waits.
  std::fflush(setup_.out);
}

bool Session::Read(std::istream& in) {
  std::string line;
  for (Prompt(); std::getline(in, line); Prompt()) {
    ++line_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (chunk_.empty()) {
      const std::string trimmed = Trimmed(line);
      // Blank lines are dropped only between chunks; inside one they are kept, since a long string
      // may contain them.
      if (trimmed.empty()) continue;
      if (trimmed[0] == '.') {
        bool quit = false;
        if (!Command(trimmed, quit)) return false;
        if (quit) return true;
        continue;
      }
      first_ = line_;
      chunk_ = trimmed[0] == '=' ? "return " + trimmed.substr(1) : line;
    } else {
      chunk_ += "\n" + line;
    }
    if (!Chunk()) return false;
  }
  if (chunk_.empty()) return true;
  std::fprintf(setup_.err, "stdin:%d: the input ends inside a chunk begun here\n", first_);
  return false;
}

bool Session::Command(const std::string& command, bool& quit) {
  const std::string word = command.substr(0, command.find_first_of(" \t"));
  if (word == ".quit" && Trimmed(command.substr(word.size())).empty()) {
    quit = true;
    return true;
  }
  if (word == ".frame") {
    const int count = FrameCount(command.substr(word.size()));
    if (count >= 0) {
      Bounded([&] { runner_.Frames(count); });
      return !runner_.Failed();
    }
  }
  // Also reached by ".frame x" and by ".quit" with words after it.
  std::fprintf(setup_.err, "stdin:%d: the console knows .frame [N] and .quit, not %s\n", line_, command.c_str());
  return true;
}

// Runs the chunk gathered so far, unless Lua says it needs more lines.
bool Session::Chunk() {
  std::string results;
  Word status = kConsoleRan;
  Bounded([&] { status = runner_.Console(setup_.run, chunk_, first_, results); });
  if (runner_.Failed()) return false;
  // chunk_ is kept, and the next try sends all of it again: "if x then", then "if x then\nend".
  if (status == kConsoleIncomplete) return true;
  // A chunk that ran or failed is finished either way; left here, it would swallow the next line.
  chunk_.clear();
  if (status == kConsoleNoLua) {
    std::fprintf(setup_.err, "stdin:%d: the Zelk object cannot run Lua\n", first_);
    return false;
  }
  if (status == kConsoleRan && !results.empty()) {
    std::fprintf(setup_.out, "%s\n", results.c_str());
    std::fflush(setup_.out);
  }
  return true;
}

}  // namespace

bool RunConsole(Runner& runner, const ConsoleSetup& setup, std::istream& in) {
  return Session(runner, setup).Read(in);
}

bool InputIsTerminal() { return ZELK_ISATTY(ZELK_FILENO(stdin)) != 0; }

}  // namespace zelk::run
