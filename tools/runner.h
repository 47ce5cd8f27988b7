#pragma once
// Plays a sheet as a host loop would: builds its frame, creates one Zelk
// instance, runs the "on start" events once and then the "always" events
// once a frame, and evaluates the extension's conditions when it raises them.
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "headless/host.h"
#include "tools/lexer.h"
#include "tools/sheet.h"

namespace zelk::run {

// How deep events may nest, one raising the next, before the run is stopped:
// far beyond any sheet that ends, well within the stack.
constexpr int kMaxEventDepth = 100;

class Runner {
 public:
  // `out` gets what print writes; `trace`, when not null, every step.
  Runner(headless::Host& host, const Sheet& sheet, std::FILE* out, std::FILE* trace);

  // The first thing that stopped the run, if anything did.
  std::optional<SheetError> Run(int frames);

 private:
  void BuildFrame();
  void RunEvents(Event::Trigger trigger);
  void Raised(Word code);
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
  bool Failed() const { return failure_.has_value(); }
  // Any fault the host recorded since the last look stops the run here.
  void CheckFaults(Pos pos);
  void Trace(Pos pos, const std::string& text);

  headless::Host& host_;
  const Sheet& sheet_;
  std::FILE* out_;
  std::FILE* trace_;
  headless::Instance* zelk_ = nullptr;
  std::map<std::string, headless::ObjectRecord*> objects_;  // null once destroyed
  std::optional<SheetError> failure_;
  std::size_t faultsSeen_ = 0;
  int depth_ = 0;
};

}  // namespace zelk::run
