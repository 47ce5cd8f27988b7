#pragma once
// Splits the text of one sheet line into tokens, each with its column.
#include <string>
#include <vector>

namespace zelk::run {

// A sheet the runner cannot run: the message and where its cause stands.
struct SheetError {
  int line = 0;
  int column = 0;
  std::string message;
};

struct Token {
  enum Kind { kNumber, kText, kName, kSymbol, kEnd };
  Kind kind = kEnd;
  int column = 0;       // 1-based
  std::string text;     // a number as written, a text with its escapes undone, a name, a symbol
};

// Tokens of `line` from byte `from` (0-based) up to a comment or the end; the
// last token is kEnd. Fails with a SheetError on a text without its closing
// quote, an unknown escape, or a character that begins no token.
std::vector<Token> Tokenize(const std::string& line, int lineNumber, std::size_t from);

// Where a comment begins on the line, or its length when it has none.
std::size_t CommentStart(const std::string& line);

}  // namespace zelk::run
