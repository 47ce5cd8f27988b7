#include "tools/lexer.h"

#include <cctype>
#include <cstring>

#include "tools/value.h"

namespace zelk::run {
namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Column(std::size_t at) { return static_cast<int>(at) + 1; }

// A text from its opening quote at `at`; returns the index after its closing quote.
std::size_t ReadText(const std::string& line, int lineNumber, std::size_t at, std::string& text) {
  std::size_t i = at + 1;
  while (i < line.size() && line[i] != '"') {
    if (line[i] == '\\') {
      if (i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        text += line[i + 1];
        i += 2;
        continue;
      }
      throw SheetError{lineNumber, Column(i), "unknown escape in a text: only \\\" and \\\\ are known"};
    }
    text += line[i++];
  }
  if (i >= line.size()) throw SheetError{lineNumber, Column(at), "unterminated text"};
  return i + 1;
}

}  // namespace

std::size_t CommentStart(const std::string& line) {
  bool inText = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (inText && line[i] == '\\') ++i;
    else if (line[i] == '"') inText = !inText;
    else if (!inText && line[i] == '#') return i;
  }
  return line.size();
}

std::vector<Token> Tokenize(const std::string& line, int lineNumber, std::size_t from) {
  std::vector<Token> tokens;
  const std::size_t end = CommentStart(line);
  std::size_t i = from;
  while (i < end) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token token;
    token.column = Column(i);
    if (c == '"') {
      token.kind = Token::kText;
      i = ReadText(line, lineNumber, i, token.text);
    } else if (IsDigit(c) || (c == '.' && i + 1 < end && IsDigit(line[i + 1]))) {
      token.kind = Token::kNumber;
      const std::size_t stop = i + NumberLength(line, i);
      token.text = line.substr(i, stop - i);
      i = stop;
    } else if (IsNameStart(c)) {
      token.kind = Token::kName;
      std::size_t stop = i;
      while (stop < end && IsNamePart(line[stop])) ++stop;
      if (stop < end && line[stop] == '$') ++stop;  // text expressions end in $
      token.text = line.substr(i, stop - i);
      i = stop;
    } else if (std::strchr("(),+-*/=", c) != nullptr) {
      token.kind = Token::kSymbol;
      token.text = std::string(1, c);
      ++i;
    } else {
      throw SheetError{lineNumber, token.column, std::string("unexpected character '") + c + "'"};
    }
    tokens.push_back(std::move(token));
  }
  std::size_t stop = end;
  while (stop > from && std::isspace(static_cast<unsigned char>(line[stop - 1]))) --stop;
  Token last;
  last.column = Column(stop);
  tokens.push_back(last);
  return tokens;
}

}  // namespace zelk::run
