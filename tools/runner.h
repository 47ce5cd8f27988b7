#pragma once
// Plays a sheet as a host loop would: builds its frame, creates one Zelk
// instance, runs the "on start" events once and then the "always" events
// once a frame, and evaluates the extension's conditions when it raises them.
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "headless/host.h"
#include "tools/catalogue.h"
#include "tools/chunk_map.h"
#include "tools/console_exports.h"
#include "tools/lexer.h"
#include "tools/sheet.h"

namespace zelk::run {

// How deep events may nest, one raising the next, before the run is stopped:
// far beyond any sheet that ends, well within the stack.
constexpr int kMaxEventDepth = 128;

struct RunOptions {
  std::FILE* out = stdout;  // what print writes
  std::FILE* err = stderr;  // every report the extension makes, and the watches
  bool trace = false;       // every step to `err` as well
  bool strict = false;      // a report no "on error" event handles stops the run
  std::vector<std::string> watches;  // Lua variables shown after each frame
  // For a debugger: once the instance exists, before "on start"; and after
  // each line written to `err` or by print.
  std::function<void(void* record)> created;
  std::function<void()> wrote;
};

class Runner {
 public:
  Runner(headless::Host& host, const Sheet& sheet, const Catalogue& catalogue, RunOptions options);

  // The first thing that stopped the run, if anything did.
  std::optional<SheetError> Run(int frames);

  // The same in steps, for the console: the frame, the object and its "on
  // start" events; frames of "always" events; the object's end.
  void Start();
  void Frames(int count);
  std::optional<SheetError> Finish();
  bool Failed() const { return failure_.has_value(); }
  // The sheet line of the action or expression under way; 0 when none.
  int CurrentLine() const { return sites_.empty() || sites_.back().console != nullptr ? 0 : sites_.back().pos.line; }
  // Where the run stands: SHEET:LINE:COLUMN of the call under way, stdin:LINE
  // in the console, SHEET between calls. Safe from another thread and from an
  // exit handler, as the watchdog and os.exit need.
  std::string Here() const;
  bool Calling() const { return calls_.load() > 0; }
  // Runs a chunk typed on console line `line`: the status of the console
  // export, with what the chunk returned in `results`.
  Word Console(ConsoleRunFn run, const std::string& chunk, int line, std::string& results);

 private:
  // Where the extension is being called from: a sheet position, or a console line.
  struct Site {
    const char* console = nullptr;  // the console's name; null in the sheet
    Pos pos;
    int source = -1;      // the chunk it runs, in chunks_, if any
    std::string called;   // the Lua function it calls, if any
  };
  // Marks the site of the call under way while it lasts.
  struct Call {
    Call(Runner& r, Site site) : runner(r) {
      runner.sites_.push_back(std::move(site));
      runner.Mark();
    }
    ~Call() {
      runner.sites_.pop_back();
      runner.Mark();
    }
    Runner& runner;
  };
  void Mark();
  std::string Where(const Site& site) const;

  void BuildFrame();
  void RunEvents(Event::Trigger trigger);
  void Raised(Word code);
  int RunRaised(Word code);
  void Reported();
  void ShowReport(const Site& site);
  void Unseen();
  void Unanswered(Word code);
  std::string ReadText(const Entry* entry);
  std::string Told(const std::string& text) const;
  Site SiteOf(const Statement& statement, const std::vector<Value>& shown) const;
  void Watch();
  void RunEvent(const Event& event);
  void RunStatement(const Statement& statement);
  void RunAction(const Statement& statement);
  void SetGlobal(const Statement& statement, const Value& value);
  void Destroy(const Statement& statement);

  Value Eval(const Expr& e);
  Value Arithmetic(const Expr& e, const Value& left, const Value& right);
  Value EvalBuiltin(const Expr& e, const Value& arg);
  Value EvalExtension(const Expr& e);
  std::vector<Value> EvalAll(const std::vector<Expr>& args);
  std::vector<headless::Param> Params(const Entry& entry, const std::vector<Expr>& args,
                                      const std::vector<Value>& values);
  headless::ObjectRecord* Object(const std::string& name, Pos pos);

  void Fail(Pos pos, std::string message);
  void Fail(const Site& site, std::string message);
  // Any fault the host recorded since the last look stops the run here.
  void CheckFaults(Pos pos);
  void Trace(Pos pos, const std::string& text);
  void Wrote();

  headless::Host& host_;
  const Sheet& sheet_;
  RunOptions options_;
  std::FILE* out_;
  std::FILE* trace_;       // null without --trace
  const Entry* onError_;   // the condition every report raises
  const Entry* errorText_;
  const Entry* errorDetail_;  // null when the extension has no such expression
  PeekFn peek_;            // null when the extension cannot peek
  ReportCountFn reportCount_;  // null when the extension does not count
  Word reportsSeen_ = 0;
  std::vector<std::string> registered_;  // the names "Register MMF Function" gives in the sheet
  std::vector<Site> sites_;
  ChunkMap chunks_;
  std::map<int, int> blockAt_;  // the chunk of the block that each opener line opens
  headless::Instance* zelk_ = nullptr;
  std::map<std::string, headless::ObjectRecord*> objects_;  // null once destroyed
  std::optional<SheetError> failure_;
  std::size_t faultsSeen_ = 0;
  int depth_ = 0;
  int frame_ = 0;
  // The site's place as Here() reads it.
  std::atomic<int> calls_{0}, hereLine_{0}, hereColumn_{0};
  std::atomic<const char*> hereConsole_{nullptr};
};

}  // namespace zelk::run
