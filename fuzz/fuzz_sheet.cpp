// Arbitrary bytes as an event sheet for the runner's lexer and parser, read
// against the real extension's catalogue: each input gives a sheet, or a
// sheet error whose line and column stand inside the input (the column may
// be one past a line's end, where the line ended too soon).
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "tools/catalogue.h"
#include "tools/parser.h"

using namespace zelk::fuzz;
using zelk::run::Pos;

namespace {

std::vector<std::string> Lines(const std::string& source) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    lines.push_back(source.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void CheckPlace(const std::vector<std::string>& lines, int line, int column, const std::string& what) {
  const std::string where = what + " at " + std::to_string(line) + ":" + std::to_string(column);
  if (line < 1 || static_cast<std::size_t>(line) > lines.size()) Fail(where + ": no such line");
  const std::size_t length = lines[static_cast<std::size_t>(line) - 1].size();
  if (column < 1 || static_cast<std::size_t>(column) > length + 1) Fail(where + ": no such column");
}

void CheckExpression(const std::vector<std::string>& lines, const zelk::run::Expr& e) {
  CheckPlace(lines, e.pos.line, e.pos.column, "an expression");
  for (const zelk::run::Expr& arg : e.args) CheckExpression(lines, arg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host& host = Session::Get().host();
  static const zelk::run::Catalogue catalogue = zelk::run::Catalogue::Read(host);
  const std::string source(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = Lines(source);
  try {
    const zelk::run::Sheet sheet = zelk::run::ParseSheet("fuzz.events", source, catalogue);
    for (const zelk::run::Event& event : sheet.events) {
      CheckPlace(lines, event.pos.line, event.pos.column, "an event");
      for (const zelk::run::Statement& statement : event.body) {
        CheckPlace(lines, statement.pos.line, statement.pos.column, "a statement");
        for (const zelk::run::Expr& arg : statement.args) CheckExpression(lines, arg);
      }
    }
  } catch (const zelk::run::SheetError& e) {
    if (e.message.empty()) Fail("a sheet error without a message");
    CheckPlace(lines, e.line, e.column, "the sheet error \"" + e.message + "\"");
  }
  if (!host.faults().empty()) Fail("host fault: " + host.faults().front());
  return 0;
}
