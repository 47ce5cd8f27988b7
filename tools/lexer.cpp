/*
 * Splits one line of a sheet into tokens with columns counted from 1, and handles the block texts
 * that span lines. Tokenize asks CommentStart where the line's code ends, and takes a block's
 * content from its caller, as the line holds only the opening quotes. CommentStart and OpensBlock
 * follow quotes and backslashes in the same way and must agree on what lies inside a text.
 * Malformed input is thrown as a SheetError with its line and column.
 */
#include "tools/lexer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tools/value.h"

namespace zelk::run {
namespace {

// The cast matters: isalpha is undefined for a negative char, which a byte above 127 can be.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool BlankFrom(const std::string& line, std::size_t at) {
  for (; at < line.size(); ++at)
    if (!IsBlank(line[at])) return false;
  return true;
}

// With fewer than three characters left, compare sees a shorter piece and finds it unequal; `at`
// must not lie past the line's end.
bool IsBlockQuotes(const std::string& line, std::size_t at) { return line.compare(at, 3, kBlockQuotes) == 0; }

// What the letter after a backslash stands for; 0 for none.
char Escaped(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case 'n': return '\n';
    case 't': return '\t';
    default: return 0;
  }
}

int Column(std::size_t at) { return static_cast<int>(at) + 1; }

// A text from its opening quote at `at`; returns the index after its closing quote.
std::size_t ReadText(const std::string& line, int lineNumber, std::size_t at, std::string& text) {
  std::size_t i = at + 1;
  while (i < line.size() && line[i] != '"') {
    if (line[i] == '\\') {
      // A backslash that ends the line has no letter after it and is reported as an unknown
      // escape, not as an unterminated text.
      const char c = i + 1 < line.size() ? Escaped(line[i + 1]) : 0;
      if (c == 0)
        throw SheetError{lineNumber, Column(i), "unknown escape in a text: only \\\", \\\\, \\n and \\t are known"};
      text += c;
      i += 2;
      continue;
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
    // Steps over the escaped character, so that \" does not close the text and expose a later # as
    // a comment.
    if (inText && line[i] == '\\') ++i;
    else if (line[i] == '"') inText = !inText;
    else if (!inText && line[i] == '#') return i;
  }
  return line.size();
}

std::vector<Token> Tokenize(const std::string& line, int lineNumber, std::size_t from, const std::string* block) {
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
    // Tested before the single quote, or the three quotes would read as an empty text followed by
    // an unterminated one.
    if (c == '"' && IsBlockQuotes(line, i)) {
      if (!BlankFrom(line, i + 3) || block == nullptr)
        throw SheetError{lineNumber, token.column, "a block text opens with \"\"\" at the end of its line"};
      token.kind = Token::kText;
      token.text = *block;
      i = line.size();
    } else if (c == '"') {
      token.kind = Token::kText;
      i = ReadText(line, lineNumber, i, token.text);
    } else if (c == '\'') {
      throw SheetError{lineNumber, token.column, "texts are written in double quotes"};
    } else if (IsDigit(c) || (c == '.' && i + 1 < end && IsDigit(line[i + 1]))) {
      // A sign is not part of the number: "-3" gives the symbol "-" and then "3". A dot counts
      // only before a digit, as in ".5".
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
    // The column just past the token: a name "ab" at index 4 has column 5 and end 7.
    token.end = Column(std::min(i, end));
    tokens.push_back(std::move(token));
  }
  // The closing token has no text and stands after the last code character: "ab  # x" puts it at
  // column 3, not at the comment.
  std::size_t stop = end;
  while (stop > from && std::isspace(static_cast<unsigned char>(line[stop - 1]))) --stop;
  Token last;
  last.column = Column(stop);
  last.end = last.column;
  tokens.push_back(last);
  return tokens;
}

bool OpensBlock(const std::string& line) {
  bool inText = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The first three quotes outside a text decide: they open a block only when nothing but blanks
    // follows. They are looked for before a lone quote, which would flip inText.
    if (inText && line[i] == '\\') ++i;
    else if (!inText && IsBlockQuotes(line, i)) return BlankFrom(line, i + 3);
    else if (line[i] == '"') inText = !inText;
    else if (!inText && line[i] == '#') return false;
  }
  return false;
}

std::string Dedent(const std::vector<std::string>& lines) {
  std::string margin;
  bool first = true;
  for (const std::string& line : lines) {
    if (BlankFrom(line, 0)) continue;
    const std::string indent = line.substr(0, line.find_first_not_of(" \t"));
    if (first) margin = indent;
    // The margin shrinks to the prefix shared by the lines that are not blank, compared character
    // by character, so a tab never matches a space. Indents of four and two spaces leave a margin
    // of two.
    std::size_t shared = 0;
    while (shared < margin.size() && shared < indent.size() && margin[shared] == indent[shared]) ++shared;
    margin.resize(shared);
    first = false;
  }
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) text += '\n';
    // Blank lines come out empty but keep their place. The margin is a prefix of every other line,
    // so substr cuts only indentation.
    if (!BlankFrom(lines[k], 0)) text += lines[k].substr(margin.size());
  }
  return text;
}

}  // namespace zelk::run
