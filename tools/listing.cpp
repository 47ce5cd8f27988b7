/*
 * Builds the Markdown page as one string: a fixed introduction, then one table for each of the
 * three kinds of entry. Text that comes from the extension passes through one escaping helper on
 * its way into a row, so that a bar or a line break in it cannot split the table.
 */
#include "tools/listing.h"

namespace zelk::run {
namespace {

// A table cell: no line breaks, and a bar would end the cell.
std::string Cell(const std::string& text) {
  std::string cell;
  for (char c : text) {
    if (c == '|') cell += "\\|";
    else if (c == '\n') cell += ' ';
    else cell += c;
  }
  return cell;
}

// A bar ends a table cell even inside a code span, so the text is escaped before the backticks go
// round it.
std::string Code(const std::string& text) {
  std::string code = "`";
  code += Cell(text);
  code += '`';
  return code;
}

// How a sheet writes the entry, its parameters by kind.
std::string Usage(const Entry& e) {
  std::string usage = e.name;
  // An expression keeps its parentheses even without parameters, because the parser takes a name
  // for a call only when "(" follows.
  if (e.kind == EditKind::kExpression) {
    usage += "(";
    for (std::size_t k = 0; k < e.params.size(); ++k) usage += (k ? ", " : "") + std::string(KindName(e.params[k].kind));
    return usage + ")";
  }
  for (std::size_t k = 0; k < e.params.size(); ++k) usage += (k ? ", " : " ") + std::string(KindName(e.params[k].kind));
  return usage;
}

// Numbers the parameters from 1, as the parser's error messages do, so that "parameter 2 of" can
// be looked up here.
std::string Parameters(const Entry& e) {
  if (e.params.empty()) return "none";
  std::string text;
  for (std::size_t k = 0; k < e.params.size(); ++k) {
    const Parameter& p = e.params[k];
    text += (k ? "; " : "") + std::to_string(k + 1) + ". " + Cell(p.title.empty() ? "(no title)" : p.title) + ": " +
            KindName(p.kind) + " (type " + std::to_string(p.type) + ")";
  }
  return text;
}

void Table(std::string& out, const char* heading, const Catalogue& catalogue, EditKind kind) {
  // The leading line break leaves a blank line, which ends the introduction or the table before
  // it.
  out += std::string("\n## ") + heading + "\n\n";
  out += kind == EditKind::kExpression ? "| Menu | In a sheet | Parameters | Result | Display text | Code |\n|---|---|---|---|---|---|\n"
                                       : "| Menu | In a sheet | Parameters | Display text | Code |\n|---|---|---|---|---|\n";
  for (const Entry& e : catalogue.entries(kind)) {
    out += "| " + (e.menuPath.empty() ? std::string("(no menu item)") : Cell(e.menuPath));
    out += " | " + (e.name.empty() ? std::string("(cannot be written)") : Code(Usage(e)));
    out += " | " + Parameters(e);
    // Only the expression heading has a Result column, so this cell must depend on the same test
    // or the later cells shift.
    if (kind == EditKind::kExpression) out += e.textResult ? " | text" : " | number";
    out += " | " + Code(e.display) + " | " + std::to_string(e.code) + " |\n";
  }
}

}  // namespace

std::string Listing(const Catalogue& catalogue) {
  std::string out =
      "# Conditions, actions and expressions\n\n"
      "Written by `zelk-run --list` from what the extension itself tells the editor: its menus, the code of\n"
      "each menu item, the info block of each code, its display text and parameter titles. An event sheet\n"
      "writes a condition or an action as its menu item and an expression by its name, followed by its\n"
      "parameters; letter case does not matter. Parameter kinds: text, number (also for integers and\n"
      "booleans), object (the object's name in quotes), integer. The host's own conditions (`on start`,\n"
      "`always`), actions (`print`, `set global value`, `set global string`, `destroy`) and expressions\n"
      "(`Str$`, `Val`, `X`, `Y`, `GlobalValue`, `GlobalString$`) are described in the README.\n";
  Table(out, "Conditions", catalogue, EditKind::kCondition);
  Table(out, "Actions", catalogue, EditKind::kAction);
  Table(out, "Expressions", catalogue, EditKind::kExpression);
  return out;
}

}  // namespace zelk::run
