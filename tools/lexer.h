#pragma once
// Splits the text of one sheet line into tokens, each with its column.
#include <string>
#include <vector>
#include <utility>

namespace zelk::run {

// A sheet the runner cannot run: the message and where its cause stands.
struct SheetError {
  SheetError() = default;
  SheetError(int l, int c, std::string m, std::string s = {})
      : line(l), column(c), message(std::move(m)), source(std::move(s)) {}

  int line = 0;
  int column = 0;
  std::string message;
  std::string source;  // where the line is when not in the sheet: "stdin"
};

struct Token {
  enum Kind { kNumber, kText, kName, kSymbol, kEnd };
  Kind kind = kEnd;
  int column = 0;       // 1-based
  int end = 0;          // the column just after it
  std::string text;     // a number as written, a text with its escapes undone, a name, a symbol
};

// The three quotes that open a block text, which runs on over the lines below.
inline constexpr const char* kBlockQuotes = "\"\"\"";

// Tokens of `line` from byte `from` (0-based) up to a comment or the end; the
// last token is kEnd. A block text opened at the end of the line takes
// `block` as its text. Fails with a SheetError on a text without its closing
// quote, an unknown escape, or a character that begins no token.
std::vector<Token> Tokenize(const std::string& line, int lineNumber, std::size_t from,
                            const std::string* block = nullptr);

// Where a comment begins on the line, or its length when it has none.
std::size_t CommentStart(const std::string& line);

// Whether the line opens a block text: three quotes, outside any text, that
// nothing but blanks follows.
bool OpensBlock(const std::string& line);

// The lines of a block text as it stands in the sheet, less the indentation
// that all its non-blank lines share, joined by line ends.
std::string Dedent(const std::vector<std::string>& lines);

}  // namespace zelk::run
