/*
 * Plays a parsed sheet against a simulated host and gives back the first failure, if there was
 * one. Start, Frames and Finish must run in that order, and Console needs the extension object
 * that lives between Start and Finish. A statement's arguments become Values, then host
 * parameters, and are handed to the extension while a Call stands for the place in the sheet. The
 * extension may raise a condition during that call, which runs further events nested inside it.
 * Errors are not thrown: failure_ keeps the first one, and the code checks Failed() before going
 * on to further work.
 */
#include "tools/runner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zelk::run {
namespace {

using headless::Param;
namespace object_layout = headless::object_layout;
namespace value_layout = headless::value_layout;
namespace app_layout = headless::app_layout;

// A width other than 53 or 64 falls back to k24, so an unset or odd setting still gives a usable
// precision.
headless::Precision PrecisionOf(int bits) {
  if (bits == 53) return headless::Precision::k53;
  if (bits == 64) return headless::Precision::k64;
  return headless::Precision::k24;
}

// Wraps as the host's 32-bit integers do.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Toward zero, as the host turns a float into an integer; saturated at the ends.
std::int32_t Truncate(double v) {
  // NaN compares false with both limits below, so without this test it would reach the cast, whose
  // result is undefined for it.
  if (std::isnan(v)) return 0;
  // The limits are tested before the cast because casting a double outside the integer's range is
  // undefined. So 3e9 gives 2147483647, while -2.7 passes both tests and gives -2.
  if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// Works from the values already evaluated, so tracing a call does not evaluate its arguments, and
// any calls inside them, a second time.
std::string Show(const Expr& e, const std::vector<Value>& args) {
  std::string text = e.kind == Expr::kExtension ? e.entry->name : "";
  text += "(";
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + Describe(args[i]);
  return text + ")";
}

const char* BuiltinName(Builtin b) {
  switch (b) {
    case Builtin::kStr: return "Str$";
    case Builtin::kVal: return "Val";
    case Builtin::kX: return "X";
    case Builtin::kY: return "Y";
    case Builtin::kGlobalValue: return "GlobalValue";
    default: return "GlobalString$";
  }
}

}  // namespace

// A callback for the exported functions that hand back text; user must point to a std::string. It
// appends by length, so the text needs no terminator and may arrive in several pieces.
void AppendTo(const char* text, unsigned length, void* user) {
  static_cast<std::string*>(user)->append(text, length);
}

// out_ and trace_ are read from options_, not from the moved-from parameter, so options_ must be
// declared before them in the class. trace_ stays null when tracing is off, and peek_,
// reportCount_ and the catalogue entries are tested for null before use.
Runner::Runner(headless::Host& host, const Sheet& sheet, const Catalogue& catalogue, RunOptions options)
    : host_(host),
      sheet_(sheet),
      options_(std::move(options)),
      out_(options_.out),
      trace_(options_.trace ? options_.err : nullptr),
      onError_(catalogue.Find(EditKind::kCondition, "On Error")),
      errorText_(catalogue.Find(EditKind::kExpression, "ErrorString$")),
      errorDetail_(catalogue.Find(EditKind::kExpression, "ErrorDetail$")),
      peek_(reinterpret_cast<PeekFn>(host.FindSymbol(kPeekExport))),
      reportCount_(reinterpret_cast<ReportCountFn>(host.FindSymbol(kReportCountExport))) {
  // Each block's text is stored once and found again by the line that opens it, which is how
  // SiteOf links an action to its chunk.
  for (const Block& block : sheet_.blocks) blockAt_[block.opener] = chunks_.Add(sheet_.name, block.opener, block.text);
  // Only names written as literals can be gathered before the run. A name computed by an
  // expression is not in registered_, so Unanswered cannot tell it by name.
  for (const Event& event : sheet_.events)
    for (const Statement& s : event.body)
      if (s.kind == Statement::kAction && SameName(s.action->name, "Register MMF Function") && !s.args.empty() &&
          s.args[0].kind == Expr::kLiteral)
        registered_.push_back(s.args[0].literal.text);
}

// Copies the innermost site into separate fields, which Here reads instead of touching sites_
// itself. It has to run again whenever sites_ changes, or Here gives an old place.
void Runner::Mark() {
  const Site site = sites_.empty() ? Site{} : sites_.back();
  hereConsole_ = site.console;
  hereLine_ = site.pos.line;
  hereColumn_ = site.pos.column;
  calls_ = static_cast<int>(sites_.size());
}

std::string Runner::Where(const Site& site) const {
  std::string where = site.console != nullptr ? std::string(site.console) : sheet_.name;
  if (site.pos.line > 0) where += ":" + std::to_string(site.pos.line);
  if (site.pos.column > 0) where += ":" + std::to_string(site.pos.column);
  return where;
}

std::string Runner::Here() const {
  Site site;
  site.console = hereConsole_.load();
  site.pos = {hereLine_.load(), hereColumn_.load()};
  return Where(site);
}

// Finish runs even when Start or a frame has failed, since it destroys the extension object and
// hands over the failure.
std::optional<SheetError> Runner::Run(int frames) {
  Start();
  Frames(frames);
  return Finish();
}

void Runner::Start() {
  // Faults the host recorded before this run count as seen, so they are not charged to this sheet.
  faultsSeen_ = host_.faults().size();
  host_.SetPrecision(PrecisionOf(sheet_.frame.precision));
  BuildFrame();
  zelk_ = &host_.Create();
  CheckFaults({});
  zelk_->OnRaise([this](Word code) { Raised(code); });
  // The raise callback is set only after Create returns, so a report made during creation reached
  // no event and is shown here.
  Unseen();
  RunEvents(Event::kStart);
}

// frame_ is not reset, so calling this with 2 and then with 1 numbers three frames in a row. A
// failure ends the loop, and the frame that failed shows no watches.
void Runner::Frames(int count) {
  for (int n = 1; n <= count && !Failed(); ++n) {
    ++frame_;
    if (trace_ != nullptr) std::fprintf(trace_, "%s: frame %d\n", sheet_.name.c_str(), frame_);
    RunEvents(Event::kAlways);
    if (!Failed()) Watch();
  }
}

std::optional<SheetError> Runner::Finish() {
  zelk_->OnRaise({});  // no events, and no reading of its errors, while it goes
  host_.Destroy(*zelk_);
  zelk_ = nullptr;
  // Checked after the object is gone, so that a fault during its destruction still fails the run,
  // unless an earlier failure is already kept.
  CheckFaults({});
  std::fflush(out_);
  return failure_;
}

Word Runner::Console(ConsoleRunFn run, const std::string& chunk, int line, std::string& results) {
  const Call call(*this, {"stdin", {line, 0}, chunks_.Add("stdin", line - 1, chunk), {}});
  const Word status = host_.Enter("the console", [&] { return run(zelk_->record(), chunk.c_str(), AppendTo, &results); });
  // An incomplete chunk did not run as a whole, so its text is not kept for later messages. The
  // status goes back to the caller, who can tell this case from the others.
  if (status == kConsoleIncomplete) chunks_.RemoveLast();
  Unseen();
  CheckFaults({});
  return status;
}

// After each frame, each watched variable as Lua holds it, or nil.
void Runner::Watch() {
  // Without the peek export nothing can be read, and the watches print nothing.
  if (peek_ == nullptr) return;
  for (const std::string& name : options_.watches) {
    std::string value;
    const Word set = host_.Enter("a watch", [&] { return peek_(zelk_->record(), name.c_str(), AppendTo, &value); });
    CheckFaults({});
    std::fflush(out_);
    std::fprintf(options_.err, "frame %d: %s = %s\n", frame_, name.c_str(), set != 0 ? value.c_str() : "nil");
  }
}

void Runner::BuildFrame() {
  const Frame& frame = sheet_.frame;
  headless::AppRecord& app = host_.NewApp(frame.values.size(), frame.strings.size());
  for (std::size_t i = 0; i < frame.values.size(); ++i) {
    // A value the sheet leaves unset is skipped and keeps what NewApp put there; an unset string,
    // below, is set to an empty text instead.
    if (!frame.values[i]) continue;
    const Value& v = *frame.values[i];
    if (v.kind == Value::kInteger) app.values().SetInteger(i, v.integer);
    else if (v.kind == Value::kFloat) app.values().SetDouble(i, v.number);
    else app.values().SetText(i, v.text.c_str());
  }
  for (std::size_t i = 0; i < frame.strings.size(); ++i)
    app.SetString(i, frame.strings[i] ? frame.strings[i]->c_str() : "");
  host_.SetRunningApp(app);
  for (const ObjectSetup& o : frame.objects) {
    headless::ObjectRecord& record = host_.CreateObject();
    record.Set<std::int32_t>(object_layout::kX, o.x);
    record.Set<std::int32_t>(object_layout::kY, o.y);
    record.Set<std::int32_t>(object_layout::kHotspotX, o.hotspotX);
    record.Set<std::int32_t>(object_layout::kHotspotY, o.hotspotY);
    record.Set<std::int32_t>(object_layout::kWidth, o.width);
    record.Set<std::int32_t>(object_layout::kHeight, o.height);
    record.Set<std::uint32_t>(object_layout::kLayer, o.layer);
    record.Set<float>(object_layout::kScaleX, 1.0f);
    record.Set<float>(object_layout::kScaleY, 1.0f);
    // The map keeps a pointer to the host's record. Destroy replaces it with null, so that Object
    // can tell a destroyed name from a live one.
    objects_[o.name] = &record;
  }
  for (const Solid& s : frame.solids) host_.mask().AddSolid({s.left, s.top, s.right, s.bottom});
}

// ---- Events

void Runner::RunEvents(Event::Trigger trigger) {
  // Events run in sheet order, and the failure test comes before each one, so a failing event
  // stops those after it.
  for (const Event& event : sheet_.events) {
    if (Failed()) return;
    if (event.trigger == trigger) RunEvent(event);
  }
}

// The extension raised a condition: its events run now, nested in the call.
// A report is shown first, whether or not an event handles it.
void Runner::Raised(Word code) {
  // Reports take their own path, so they never count as unanswered function calls. For other codes
  // the count is of events that held: one whose condition tested false still leaves the raise
  // unanswered.
  if (onError_ != nullptr && code == onError_->code) return Reported();
  if (RunRaised(code) == 0 && !Failed()) Unanswered(code);
}

// Runs the events of a raised condition; how many held.
int Runner::RunRaised(Word code) {
  int held = 0;
  for (const Event& event : sheet_.events) {
    if (Failed()) break;
    if (event.trigger != Event::kCondition || event.condition->code != code) continue;
    // RunEvent raises depth_ around a body, and an action in that body can raise a condition that
    // comes back here. Without the limit, an event that raises itself would recurse until the
    // stack ran out. Only an event that matches the code can trip it.
    if (depth_ >= kMaxEventDepth) {
      Fail(event.pos, "events nest more than " + std::to_string(kMaxEventDepth) +
                          " deep, each raising the next: the run is stopped");
      break;
    }
    // The arguments are evaluated afresh for each matching event on each raise, so they see
    // globals changed by the events before it.
    const std::vector<Value> shown = EvalAll(event.args);
    if (Failed()) break;
    std::vector<Param> params = Params(*event.condition, event.args, shown);
    if (Failed()) break;
    bool holds;
    {
      // The Call ends with this block, before the body runs. Unseen is inside it because it takes
      // the report's place from the last site.
      const Call call(*this, {nullptr, event.pos, -1, {}});
      holds = zelk_->Condition(code, std::move(params));
      Unseen();
    }
    CheckFaults(event.pos);
    if (trace_ != nullptr) {
      std::string text = "condition " + event.condition->name;
      for (std::size_t i = 0; i < shown.size(); ++i) text += (i ? ", " : " ") + Describe(shown[i]);
      Trace(event.pos, text + (holds ? ": true" : ": false"));
    }
    if (holds && !Failed()) {
      // Counted before the body runs, so an event whose body then fails still counts as having
      // handled the raise.
      ++held;
      RunEvent(event);
    }
  }
  return held;
}

// A report raised "on error": shown, then its events run.
void Runner::Reported() {
  // Copied rather than referenced, because the events run below make calls of their own and change
  // sites_.
  const Site site = sites_.empty() ? Site{} : sites_.back();
  ShowReport(site);
  const int handled = RunRaised(onError_->code);
  if (options_.strict && handled == 0) Fail(site, "no \"on error\" event handles the report, and --strict stops the run");
}

// A report that raised no "on error", past the nesting limit, is shown too,
// where the call that made it stands.
void Runner::Unseen() {
  // ShowReport updates reportsSeen_, so a report already shown through Reported leaves the counts
  // equal and is not shown again here.
  if (reportCount_ == nullptr || zelk_ == nullptr || reportCount_() == reportsSeen_) return;
  const Site site = sites_.empty() ? Site{} : sites_.back();
  ShowReport(site);
  if (options_.strict) Fail(site, "no \"on error\" event handles the report, and --strict stops the run");
}

// SITE: reported: TEXT, and under it whatever the detail adds.
void Runner::ShowReport(const Site& site) {
  if (reportCount_ != nullptr) reportsSeen_ = reportCount_();
  const std::string text = ReadText(errorText_);
  const std::string detail = ReadText(errorDetail_);
  const std::string where = Where(site);
  std::string more = detail == text ? "" : detail;
  // The detail may begin by repeating the text: "bad" with "bad\nframe" leaves "frame". The
  // newline is required, so that a detail of "badly put" is not cut in the middle of a word.
  if (more.size() > text.size() && more.compare(0, text.size(), text) == 0 && more[text.size()] == '\n')
    more.erase(0, text.size() + 1);
  // Told as one, so that the message's lines are those of the traceback's frames.
  std::string told = Told(more.empty() ? text : text + "\n" + more);
  // Parts the message from the detail again by counting newlines. A text of "x\ny" has one, so the
  // second newline of "x\ny\ntrace" is the split, leaving "x\ny" and "trace". This relies on Told
  // keeping the number of lines in the message.
  std::size_t split = told.find('\n');
  for (auto lines = std::count(text.begin(), text.end(), '\n'); lines > 0 && split != std::string::npos; --lines)
    split = told.find('\n', split + 1);
  if (split != std::string::npos) {
    more = told.substr(split + 1);
    told.erase(split);
  }
  std::fflush(out_);  // what Lua printed so far comes first
  std::fprintf(options_.err, "%s: reported: %s\n", where.c_str(), told.c_str());
  if (!more.empty()) {
    std::string indented = "  " + more;
    // Resumes one past the newline just handled, so each line is indented once: "b\nc" becomes "
    // b\n  c".
    for (std::size_t at = indented.find('\n'); at != std::string::npos; at = indented.find('\n', at + 1))
      indented.insert(at + 1, "  ");
    std::fprintf(options_.err, "%s\n", indented.c_str());
  }
  std::fflush(options_.err);
}

// A host function that Lua called and no "on function" event answered: the
// host cannot know, so the runner warns, and --strict stops the run.
void Runner::Unanswered(Word code) {
  // Asking the condition for each registered name tells which was called;
  // only a call that "Call Lua Function" began has a name to ask of, and the
  // asking stops at the first report it would make.
  std::string called;
  bool named = false;
  // Every call under way is looked at, not just the last, since the named call may lie further out
  // than the one that raised this.
  for (const Site& site : sites_) named = named || !site.called.empty();
  const Word reports = reportCount_ != nullptr ? reportCount_() : 0;
  for (const std::string& name : registered_) {
    if (!named || !called.empty() || (reportCount_ != nullptr && reportCount_() != reports)) break;
    if (zelk_->Condition(code, {headless::Text(name)})) called = name;
  }
  // The questions above are calls into the extension too, so a fault they caused is collected
  // here, with no place in the sheet.
  CheckFaults({});
  // The literal names that the sheet's events for this condition do listen for; Nearest picks the
  // hint from them.
  std::vector<std::string> names;
  for (const Event& event : sheet_.events)
    if (event.trigger == Event::kCondition && event.condition->code == code && !event.args.empty() &&
        event.args[0].kind == Expr::kLiteral)
      names.push_back(event.args[0].literal.text);
  std::string message = called.empty() ? "a host function call" : "the host function call " + Quote(called);
  message += " matches no \"on function\" event";
  const std::string nearest = called.empty() ? "" : Nearest(called, names);
  const std::string hint = nearest.empty() ? "" : ": did you mean " + Quote(nearest) + "?";
  const Site site = sites_.empty() ? Site{} : sites_.back();
  std::fflush(out_);
  std::fprintf(options_.err, "%s: warning: %s%s\n", Where(site).c_str(), message.c_str(), hint.c_str());
  std::fflush(options_.err);
  if (options_.strict) Fail(site, message + ", and --strict stops the run");
}

// An expression of no parameters that gives a text, read without a trace.
std::string Runner::ReadText(const Entry* entry) {
  // The expression is called with an empty parameter list, so an entry that wants parameters is
  // not called, and a missing one reads as empty text.
  if (entry == nullptr || !entry->params.empty()) return {};
  // No Call is made, unlike in EvalExtension, so the last site is still that of the call being
  // reported on.
  const headless::Result r = zelk_->Expression(entry->code, {});
  CheckFaults({});
  return r.kind == headless::Result::kText ? r.text : std::string();
}

// Lua's chunk lines told as the sheet's and the console's, with what the
// calls under way say of the chunk that failed.
std::string Runner::Told(const std::string& text) const {
  // A source of -1 marks a call that runs no stored chunk, and such calls are left out of the
  // clues.
  ChunkClues clues;
  for (const Site& site : sites_)
    if (site.source >= 0) clues.running.push_back(site.source);
  if (!sites_.empty()) clues.called = sites_.back().called;
  return chunks_.Told(text, clues);
}

// An action's site: the block its line opens, and the function it calls.
Runner::Site Runner::SiteOf(const Statement& s, const std::vector<Value>& shown) const {
  Site site{nullptr, s.pos, -1, {}};
  const auto block = blockAt_.find(s.pos.line);
  if (block != blockAt_.end()) site.source = block->second;
  if (SameName(s.action->name, "Call Lua Function") && !shown.empty()) site.called = shown[0].text;
  return site;
}

void Runner::RunEvent(const Event& event) {
  // A condition's event is not announced here, because RunRaised has already traced it with its
  // result.
  if (trace_ != nullptr && event.trigger != Event::kCondition)
    Trace(event.pos, event.trigger == Event::kStart ? "event on start" : "event always");
  // depth_ serves both the nesting limit in RunRaised and the indentation in Trace. The event's
  // own line is traced before it goes up, so the statements appear indented beneath it.
  ++depth_;
  for (const Statement& s : event.body) {
    if (Failed()) break;
    RunStatement(s);
  }
  --depth_;
}

void Runner::RunStatement(const Statement& s) {
  switch (s.kind) {
    case Statement::kAction: return RunAction(s);
    case Statement::kDestroy: return Destroy(s);
    default: break;
  }
  // The statements left, printing and setting a global, each take a single expression.
  const Value value = Eval(s.args[0]);
  if (Failed()) return;
  if (s.kind == Statement::kPrint) {
    const std::string line = value.kind == Value::kText ? value.text : NumberText(value);
    if (trace_ != nullptr) Trace(s.pos, "print " + Describe(value));
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);  // in step with what Lua writes to the same stream
    return;
  }
  SetGlobal(s, value);
}

void Runner::RunAction(const Statement& s) {
  const std::vector<Value> shown = EvalAll(s.args);
  if (Failed()) return;
  std::vector<Param> params = Params(*s.action, s.args, shown);
  if (Failed()) return;
  // Traced before the call, so that the lines of events the action raises come after it. The
  // values in shown are kept apart from params, which is moved into the call.
  if (trace_ != nullptr) {
    std::string text = "action " + s.action->name;
    for (std::size_t i = 0; i < shown.size(); ++i) text += (i ? ", " : " ") + Describe(shown[i]);
    Trace(s.pos, text);
  }
  {
    const Call call(*this, SiteOf(s, shown));
    zelk_->Action(s.action->code, std::move(params));
    Unseen();
  }
  CheckFaults(s.pos);
}

void Runner::SetGlobal(const Statement& s, const Value& v) {
  headless::AppRecord& app = host_.app();
  // The sheet counts globals from 1 and the host's arrays from 0, so index 1 is slot 0.
  const auto i = static_cast<std::size_t>(s.index - 1);
  if (trace_ != nullptr)
    Trace(s.pos, std::string("set global ") + (s.kind == Statement::kSetGlobalValue ? "value " : "string ") +
                     std::to_string(s.index) + " to " + Describe(v));
  if (s.kind == Statement::kSetGlobalString) return app.SetString(i, v.text.c_str());
  // The value's kind decides the slot's tag, and that tag decides how GlobalValue reads it back.
  if (v.kind == Value::kInteger) app.values().SetInteger(i, v.integer);
  else if (v.kind == Value::kFloat) app.values().SetDouble(i, v.number);
  else app.values().SetText(i, v.text.c_str());
}

void Runner::Destroy(const Statement& s) {
  headless::ObjectRecord* record = Object(s.object, s.pos);
  if (record == nullptr) return;
  if (trace_ != nullptr) Trace(s.pos, "destroy " + Quote(s.object));
  {
    const Call call(*this, {nullptr, s.pos, -1, {}});
    host_.DestroyObject(*record);
    Unseen();
  }
  // The name stays in the map with a null record, so a later use fails with a message instead of
  // following a pointer to a destroyed object.
  objects_[s.object] = nullptr;
  CheckFaults(s.pos);
}

headless::ObjectRecord* Runner::Object(const std::string& name, Pos pos) {
  headless::ObjectRecord* record = objects_[name];
  if (record == nullptr) Fail(pos, "the object " + Quote(name) + " has been destroyed");
  return record;
}

// After a failure Eval gives empty values, so the list still has one value per argument but means
// nothing. Callers must test Failed() before using it.
std::vector<Value> Runner::EvalAll(const std::vector<Expr>& args) {
  std::vector<Value> values;
  for (const Expr& arg : args) values.push_back(Eval(arg));
  return values;
}

// An object parameter is the object's name, as a literal text.
std::vector<Param> Runner::Params(const Entry& entry, const std::vector<Expr>& args, const std::vector<Value>& values) {
  std::vector<Param> params;
  // A destroyed object ends the loop early and leaves the list short, so callers test Failed()
  // again before passing it on. The entry must have at least as many parameters as there are
  // values.
  for (std::size_t k = 0; k < values.size() && !Failed(); ++k) {
    const ParamKind kind = entry.params[k].kind;
    const Value& v = values[k];
    if (kind == ParamKind::kObject) {
      headless::ObjectRecord* record = Object(v.text, args[k].pos);
      params.push_back(headless::Object(record != nullptr ? record->record() : nullptr));
    } else if (kind == ParamKind::kText) {
      params.push_back(headless::Text(v.text));
    } else if (v.kind == Value::kInteger) {
      // An integer value stays an integer even where the parameter is not of the integer kind.
      // Only a float given to an integer parameter is truncated, 2.9 becoming 2; other floats are
      // narrowed to single precision.
      params.push_back(headless::Int(v.integer));
    } else if (kind == ParamKind::kInteger) {
      params.push_back(headless::Int(Truncate(v.number)));
    } else {
      params.push_back(headless::Float(static_cast<float>(v.number)));
    }
  }
  return params;
}

// ---- Expressions

Value Runner::Eval(const Expr& e) {
  // Once the run has failed nothing more is evaluated, so the rest of an expression makes no
  // further calls into the extension.
  if (Failed()) return {};
  switch (e.kind) {
    case Expr::kLiteral: return e.literal;
    case Expr::kNegate: {
      const Value v = Eval(e.args[0]);
      // Negated in 64 bits because -2147483648 has no positive counterpart in 32: it becomes
      // 2147483648 and wraps back to -2147483648.
      return v.kind == Value::kInteger ? Value::Integer(Wrap(-std::int64_t{v.integer})) : Value::Float(-v.number);
    }
    case Expr::kBuiltin: {
      // X and Y name an object, so their argument is not evaluated; only its position is used, for
      // the message about a destroyed object.
      const Value arg = e.object.empty() ? Eval(e.args[0]) : Value{};
      return Failed() ? Value{} : EvalBuiltin(e, arg);
    }
    case Expr::kExtension: return EvalExtension(e);
    default: break;
  }
  // Evaluated in two statements to fix the order, left first. As arguments of one call their order
  // would be unspecified, and so would that of their calls and trace lines.
  const Value left = Eval(e.args[0]);
  const Value right = Eval(e.args[1]);
  return Failed() ? Value{} : Arithmetic(e, left, right);
}

// Integers stay integers, truncating on division; a float makes a float.
Value Runner::Arithmetic(const Expr& e, const Value& a, const Value& b) {
  // Only the left side is tested, so this relies on the right side being a text as well.
  if (e.kind == Expr::kAdd && a.kind == Value::kText) return Value::Text(a.text + b.text);
  if (a.kind == Value::kInteger && b.kind == Value::kInteger) {
    // The widest product of two 32-bit integers fits in 64 bits, so nothing overflows before Wrap:
    // 65536 * 65536 is 4294967296 and wraps to 0.
    const std::int64_t x = a.integer, y = b.integer;
    switch (e.kind) {
      case Expr::kAdd: return Value::Integer(Wrap(x + y));
      case Expr::kSubtract: return Value::Integer(Wrap(x - y));
      case Expr::kMultiply: return Value::Integer(Wrap(x * y));
      default:
        if (y == 0) {
          Fail(e.pos, "division by zero");
          return {};
        }
        // Division drops the fraction, so -7 / 2 gives -3. In 64 bits -2147483648 / -1 does not
        // overflow, and it wraps to -2147483648.
        return Value::Integer(Wrap(x / y));
    }
  }
  const double x = a.AsDouble(), y = b.AsDouble();
  switch (e.kind) {
    case Expr::kAdd: return Value::Float(x + y);
    case Expr::kSubtract: return Value::Float(x - y);
    case Expr::kMultiply: return Value::Float(x * y);
    // A zero divisor is no failure here, unlike with two integers: floating-point division gives
    // an infinity or NaN.
    default: return Value::Float(x / y);
  }
}

Value Runner::EvalBuiltin(const Expr& e, const Value& arg) {
  Value result;
  switch (e.builtin) {
    case Builtin::kStr: result = Value::Text(NumberText(arg)); break;
    case Builtin::kVal: result = TextNumber(arg.text); break;
    case Builtin::kX:
    case Builtin::kY: {
      headless::ObjectRecord* record = Object(e.object, e.args[0].pos);
      if (record == nullptr) return {};
      result = Value::Integer(record->Get<std::int32_t>(e.builtin == Builtin::kX ? object_layout::kX : object_layout::kY));
      break;
    }
    case Builtin::kGlobalValue: {
      const std::int32_t n = arg.kind == Value::kInteger ? arg.integer : Truncate(arg.number);
      headless::ValueArray& values = host_.app().values();
      // The test for less than 1 is needed for 0, which is not above the size but would become
      // slot -1. A float index has been truncated by now, so 2.9 asks for value 2.
      if (n < 1 || static_cast<std::size_t>(n) > values.size()) {
        Fail(e.pos, "no global value " + std::to_string(n) + ": the frame has " + std::to_string(values.size()));
        return {};
      }
      const auto i = static_cast<std::size_t>(n - 1);
      if (values.Tag(i) == value_layout::kText) {
        Fail(e.pos, "global value " + std::to_string(n) + " holds a text");
        return {};
      }
      // Texts were turned away above, so a slot not tagged as a double is read as an integer.
      result = values.Tag(i) == value_layout::kDouble ? Value::Float(values.Double(i)) : Value::Integer(values.Integer(i));
      break;
    }
    case Builtin::kGlobalString: {
      const std::int32_t n = arg.kind == Value::kInteger ? arg.integer : Truncate(arg.number);
      void* app = host_.app().record();
      const auto count = headless::Peek<std::uint32_t>(app, app_layout::kStringCount);
      if (n < 1 || static_cast<std::uint32_t>(n) > count) {
        Fail(e.pos, "no global string " + std::to_string(n) + ": the frame has " + std::to_string(count));
        return {};
      }
      const auto strings = headless::Peek<const char* const*>(app, app_layout::kStrings);
      const char* text = strings[n - 1];
      // An empty slot may hold a null pointer, from which a std::string must not be built, so it
      // reads as empty text.
      result = Value::Text(text != nullptr ? text : "");
      break;
    }
  }
  if (trace_ != nullptr)
    Trace(e.pos, std::string("expression ") + BuiltinName(e.builtin) + "(" +
                     (e.object.empty() ? Describe(arg) : Quote(e.object)) + ") = " + Describe(result));
  return result;
}

Value Runner::EvalExtension(const Expr& e) {
  const std::vector<Value> shown = EvalAll(e.args);
  if (Failed()) return {};
  std::vector<Param> params = Params(*e.entry, e.args, shown);
  if (Failed()) return {};
  headless::Result r;
  {
    const Call call(*this, {nullptr, e.pos, -1, {}});
    r = zelk_->Expression(e.entry->code, std::move(params));
    Unseen();
  }
  CheckFaults(e.pos);
  if (Failed()) return {};
  Value result;
  if (r.kind == headless::Result::kText) result = Value::Text(r.text);
  else if (r.kind == headless::Result::kFloat) result = Value::Float(r.number);
  else result = Value::Integer(r.integer);
  // Only text against number is checked: an integer and a float both pass as a number. A mismatch
  // stops the run, since the expression around this one would otherwise work on the wrong kind.
  if ((r.kind == headless::Result::kText) != e.entry->textResult) {
    Fail(e.pos, "host fault: " + Quote(e.entry->name) + " gave " + (e.entry->textResult ? "a number" : "a text") +
                    " where its info block promises " + (e.entry->textResult ? "a text" : "a number"));
    return {};
  }
  // Traced once the result is known, so the lines of events raised during the call come before
  // this one.
  if (trace_ != nullptr) Trace(e.pos, "expression " + Show(e, shown) + " = " + Describe(result));
  return result;
}

// ---- Failures and the trace

void Runner::Fail(Pos pos, std::string message) {
  // The first failure is kept and later ones are dropped, so the run ends with the cause and not
  // with what followed from it.
  if (!failure_) failure_ = SheetError{pos.line, pos.column, std::move(message), {}};
}

void Runner::Fail(const Site& site, std::string message) {
  Fail(site.pos, std::move(message));
  if (site.console != nullptr) failure_->source = site.console;
}

void Runner::CheckFaults(Pos pos) {
  const auto& faults = host_.faults();
  // Only the first new fault goes into the message, and the rest are marked as seen with it: with
  // 3 seen and 5 recorded, faults[3] is told and the next check starts from 5.
  if (faults.size() > faultsSeen_) Fail(pos, "host fault: " + faults[faultsSeen_]);
  faultsSeen_ = faults.size();
}

void Runner::Trace(Pos pos, const std::string& text) {
  std::fflush(out_);  // what Lua printed so far comes before this step
  // The empty string padded to a width of 2 * depth_ makes the indentation, 4 spaces at depth 2.
  // trace_ must not be null here, which is why callers test it first.
  std::fprintf(trace_, "%s:%d:%d: %*s%s\n", sheet_.name.c_str(), pos.line, pos.column, 2 * depth_, "", text.c_str());
}

}  // namespace zelk::run
