/*
 * Turns the text of an event sheet into a Sheet, line by line, and throws a SheetError at the
 * first fault. A line at the left margin opens the frame or an event, and that decides how the
 * indented lines below it are read: as frame settings or as actions. Lines are split into tokens
 * and read through a Cursor, expressions by recursive descent from Sum down to Primary, with types
 * and parameters checked as the tree is built. The frame has to come before the events, because
 * object names in events are checked against the objects read so far.
 */
#include "tools/parser.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace zelk::run {
namespace {

// Bounds expressions, which reading, running and freeing walk recursively: a
// long chain of operators is as deep as it is long.
constexpr int kMaxDepth = 200;
// Shared by the two checks of the bound: Nesting while an expression is being read, Deepen on the
// tree that comes out.
const std::string kTooDeep = "the expression nests more than " + std::to_string(kMaxDepth) + " deep";

// An expression that the host answers itself. Call searches these before the catalogue, so a name
// that matches here never reaches the extension.
struct HostFunction {
  const char* name;
  Builtin builtin;
  Type param;  // each takes one
  bool object;  // its parameter names an object of the frame
  Type result;
};

// Where object is true, ObjectName checks the argument and param is not consulted.
constexpr HostFunction kBuiltins[] = {
    {"Str$", Builtin::kStr, Type::kNumber, false, Type::kText},
    {"Val", Builtin::kVal, Type::kText, false, Type::kNumber},
    {"X", Builtin::kX, Type::kText, true, Type::kNumber},
    {"Y", Builtin::kY, Type::kText, true, Type::kNumber},
    {"GlobalValue", Builtin::kGlobalValue, Type::kNumber, false, Type::kNumber},
    {"GlobalString$", Builtin::kGlobalString, Type::kNumber, false, Type::kText},
};

const char* TypeName(Type type) { return type == Type::kText ? "a text" : "a number"; }

// ": did you mean "NAME"?" when a name comes near what was written.
std::string DidYouMean(const std::string& written, const std::vector<std::string>& names) {
  const std::string nearest = Nearest(written, names);
  return nearest.empty() ? "" : ": did you mean " + Quote(nearest) + "?";
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lower case, words one blank apart: how host conditions are recognised.
std::string Phrase(const std::string& text) {
  // Extraction skips blanks at both ends and between words, so "On   START " becomes "on start".
  std::istringstream words(Lower(text));
  std::string phrase, word;
  while (words >> word) phrase += (phrase.empty() ? "" : " ") + word;
  return phrase;
}

// The words that open a line, up to its first parameter: what it calls.
std::string NameAt(const std::string& head, std::size_t at) {
  // For the line Load file "a.lua", 1 this gives Load file. The result serves messages and
  // suggestions; the catalogue does its own matching.
  const std::size_t stop = head.find_first_of("\",(", at);
  std::string name = head.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
  // When there are only blanks, npos + 1 is 0 and the whole name is erased.
  name.erase(name.find_last_not_of(" \t") + 1);
  return name;
}

// The tokens of one line, read front to back.
class Cursor {
 public:
  Cursor(std::vector<Token> tokens, int line) : tokens_(std::move(tokens)), line_(line) {}

  const Token& Peek() const { return tokens_[next_]; }
  // Never steps past the last token, the kEnd that Tokenize puts there, so Peek has a token to
  // show however often this is called. The token list must not be empty.
  const Token& Take() { return tokens_[next_ < tokens_.size() - 1 ? next_++ : next_]; }
  bool AtEnd() const { return Peek().kind == Token::kEnd; }
  int line() const { return line_; }
  Pos Here() const { return {line_, Peek().column}; }

  bool IsSymbol(const char* symbol) const { return Peek().kind == Token::kSymbol && Peek().text == symbol; }
  // Only the token is lowered, so the word passed in must already be in lower case.
  bool IsWord(const char* word) const { return Peek().kind == Token::kName && Lower(Peek().text) == word; }

  [[noreturn]] void Fail(const std::string& message) const { Fail(Peek().column, message); }
  [[noreturn]] void Fail(int column, const std::string& message) const { throw SheetError{line_, column, message}; }

  void Expect(const char* symbol) {
    if (!IsSymbol(symbol)) Fail(std::string("expected '") + symbol + "', found " + Found());
    Take();
  }
  void ExpectWord(const char* word) {
    if (!IsWord(word)) Fail(std::string("expected \"") + word + "\", found " + Found());
    Take();
  }
  void ExpectEnd() {
    if (!AtEnd()) Fail("expected the end of the line, found " + Found());
  }
  // After a parameter: a comma, or the end of the line. Where a value
  // follows, a comma is missing where the parameter ends.
  void ExpectCommaOrEnd() {
    if (AtEnd()) return;
    // Arguments calls this after reading a value, so there is a token before next_. With a text in
    // columns 10 to 12 and another at 14, the error stands at 13, where the comma belongs.
    if (StartsValue()) Fail(tokens_[next_ - 1].end, "missing ',' before " + Found());
    Fail("expected ',' or the end of the line, found " + Found());
  }
  // A "-" is not listed: after a complete value, Sum has already taken it as a subtraction.
  bool StartsValue() const {
    const Token& t = Peek();
    return t.kind == Token::kNumber || t.kind == Token::kText || t.kind == Token::kName || IsSymbol("(");
  }

  std::string Found() const {
    switch (Peek().kind) {
      case Token::kEnd: return "the end of the line";
      case Token::kText: return "a text";
      case Token::kNumber: return "the number " + Peek().text;
      default: return "'" + Peek().text + "'";
    }
  }

  // Reads an optional "-", which is a token of its own, and then the number. The column is noted
  // before the sign, so an error points at the start of what was written.
  std::int32_t Integer() {
    bool negative = false;
    const int column = Peek().column;
    if (IsSymbol("-")) {
      Take();
      negative = true;
    }
    if (Peek().kind != Token::kNumber) Fail(column, "expected an integer, found " + Found());
    Value v = TextNumber(Take().text);
    if (v.kind != Value::kInteger) Fail(column, "expected an integer");
    return negative ? -v.integer : v.integer;
  }

  std::string Text() {
    if (Peek().kind != Token::kText) Fail("expected a \"text\", found " + Found());
    return Take().text;
  }

 private:
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  int line_;
};

// Holds the sheet being built and the state carried from line to line. One instance serves one
// Parse, which moves the sheet out at the end.
class SheetParser {
 public:
  SheetParser(const std::string& name, const Catalogue& catalogue) : catalogue_(catalogue) { sheet_.name = name; }

  Sheet Parse(const std::string& source);

 private:
  // What the last header opened; kNone until the first one, when no indented line is accepted.
  enum class Section { kNone, kFrame, kEvent };

  std::string ReadBlock(const std::vector<std::string>& lines, std::size_t& k);
  // Hands over the current line's block text, or null when the line opens none, wherever in the
  // line the reading starts.
  std::vector<Token> Tokens(const std::string& text, int number, std::size_t from) const {
    return Tokenize(text, number, from, block_);
  }
  void Line(int number, const std::string& text);
  [[noreturn]] void UnknownHeader(int number, const std::string& head, std::size_t at) const;
  void Header(int number, const std::string& text, std::size_t at);
  void FrameLine(Cursor& c);
  void FrameGlobal(Cursor& c);
  void FrameObject(Cursor& c);
  Statement StatementLine(int number, const std::string& text, std::size_t at);
  bool HostStatement(Cursor& c, Statement& s);

  // Expressions, lowest precedence first.
  std::vector<Expr> Arguments(Cursor& c);
  Expr Sum(Cursor& c);
  Expr Product(Cursor& c);
  Expr Unary(Cursor& c);
  Expr Primary(Cursor& c);
  Expr Call(Cursor& c);
  Expr BuiltinCall(Cursor& c, const HostFunction& host, const Token& name);
  Expr ExtensionCall(Cursor& c, const Entry& entry, const Token& name);

  void CheckParams(const Entry& entry, const std::vector<Expr>& args, Pos at);
  const std::string& ObjectName(const Expr& arg, const std::string& what);

  // Counts the expressions open around the one being read: parentheses
  // deepen the reading though not the tree.
  struct Nesting {
    Nesting(SheetParser& p, const Cursor& c) : parser(p) {
      // The 201st open level fails. A throw here skips the destructor and leaves the count raised,
      // which does not matter because the error ends the parse.
      if (++parser.nesting_ > kMaxDepth) c.Fail(kTooDeep);
    }
    ~Nesting() { --parser.nesting_; }
    SheetParser& parser;
  };

  const Catalogue& catalogue_;
  int nesting_ = 0;
  Sheet sheet_;
  Section section_ = Section::kNone;
  // Catches a second frame header while there are no events yet; after that the event list is
  // enough to refuse it.
  bool frameSeen_ = false;
  const std::string* block_ = nullptr;  // the text of the block the line opens
};

Sheet SheetParser::Parse(const std::string& source) {
  std::istringstream in(source);
  std::vector<std::string> lines;
  for (std::string text; std::getline(in, text);) {
    // getline removes only the "\n", so the "\r" of a Windows line end is dropped here.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back(std::move(text));
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int number = static_cast<int>(k) + 1;
    // Cleared for each line, so that a block text is not handed to a later line that opens none.
    block_ = nullptr;
    if (OpensBlock(lines[k])) {
      sheet_.blocks.push_back({number, ReadBlock(lines, k)});
      // Points into the sheet's own list, and is used only while this line is read, before another
      // block is added.
      block_ = &sheet_.blocks.back().text;
    }
    Line(number, lines[number - 1]);
  }
  return std::move(sheet_);
}

// The lines after the opener at `k` up to the one holding only the closing
// quotes; `k` moves to that line.
std::string SheetParser::ReadBlock(const std::vector<std::string>& lines, std::size_t& k) {
  const std::size_t opener = k;
  std::vector<std::string> body;
  for (++k; k < lines.size(); ++k) {
    const std::size_t at = lines[k].find_first_not_of(" \t");
    const std::size_t stop = lines[k].find_last_not_of(" \t");
    // After trimming, the quotes must be all that is left: a line such as end """ belongs to the
    // body, and so does a blank line.
    if (at != std::string::npos && lines[k].compare(at, stop + 1 - at, kBlockQuotes) == 0) return Dedent(body);
    body.push_back(lines[k]);
  }
  // The error names the opening line, not the end of the sheet where the search gave up. Both
  // opener and the result of rfind count from 0, hence the + 1 on each.
  const int line = static_cast<int>(opener) + 1;
  throw SheetError{line, static_cast<int>(lines[opener].rfind(kBlockQuotes)) + 1,
                   "the block text has no closing line: a line holding only \"\"\""};
}

void SheetParser::Line(int number, const std::string& text) {
  const std::size_t at = text.find_first_not_of(" \t");
  // Blank lines and lines with only a comment are dropped before the section is looked at, so they
  // may stand anywhere, at any indentation.
  if (at == std::string::npos || at >= CommentStart(text)) return;
  if (at == 0) return Header(number, text, at);
  switch (section_) {
    case Section::kFrame: {
      Cursor c(Tokens(text, number, at), number);
      return FrameLine(c);
    }
    // The list has a last event here, because Header sets kEvent only after adding one.
    case Section::kEvent: sheet_.events.back().body.push_back(StatementLine(number, text, at)); return;
    default: throw SheetError{number, static_cast<int>(at) + 1, "an indented line outside any frame or event"};
  }
}

void SheetParser::Header(int number, const std::string& text, std::size_t at) {
  const std::string head = text.substr(0, CommentStart(text));
  const int column = static_cast<int>(at) + 1;
  // The whole header must match, comment aside: "always" with more words after it is looked up as
  // a condition of the extension.
  const std::string phrase = Phrase(head.substr(at));
  if (phrase == "frame") {
    if (frameSeen_ || !sheet_.events.empty()) throw SheetError{number, column, "the frame comes once, before the events"};
    frameSeen_ = true;
    section_ = Section::kFrame;
    return;
  }
  Event event;
  event.pos = {number, column};
  if (phrase == "on start") {
    event.trigger = Event::kStart;
  } else if (phrase == "always") {
    event.trigger = Event::kAlways;
  } else {
    std::size_t length = 0;
    // Prefix sets length to how much of the header the condition's name takes up, and the tokens
    // are read from there on.
    const Entry* condition = catalogue_.Prefix(EditKind::kCondition, head.substr(at), length);
    if (condition == nullptr) UnknownHeader(number, head, at);
    Cursor c(Tokens(text, number, at + length), number);
    event.trigger = Event::kCondition;
    event.condition = condition;
    event.args = Arguments(c);
    CheckParams(*condition, event.args, event.pos);
  }
  sheet_.events.push_back(std::move(event));
  // Set only once the event is in the list, since Line appends actions to the last event.
  section_ = Section::kEvent;
}

// A line at the left margin that opens nothing: an action or a frame line
// not indented, or a condition misspelled.
void SheetParser::UnknownHeader(int number, const std::string& head, std::size_t at) const {
  const int column = static_cast<int>(at) + 1;
  const std::string name = NameAt(head, at);
  const std::string first = Lower(name.substr(0, name.find_first_of(" \t")));
  std::size_t length = 0;
  // Tried before the spelling suggestions: under an event, print "x" at the left margin is a known
  // action in the wrong place, not a misspelled condition.
  if (section_ == Section::kEvent &&
      (first == "print" || first == "set" || first == "destroy" || catalogue_.Prefix(EditKind::kAction, head.substr(at), length)))
    throw SheetError{number, column, "actions are indented under their event: " + Quote(name) + " is an action"};
  if (section_ == Section::kFrame && (first == "precision" || first == "global" || first == "object" || first == "solid"))
    throw SheetError{number, column, "frame lines are indented under \"frame\""};
  std::vector<std::string> names = catalogue_.Names(EditKind::kCondition);
  // The catalogue holds only the extension's conditions, so the host's two are added as
  // candidates.
  names.insert(names.end(), {"on start", "always"});
  const std::string nearest = Nearest(name, names);
  if (!nearest.empty()) throw SheetError{number, column, "unknown condition " + Quote(name) + ": did you mean " + Quote(nearest) + "?"};
  throw SheetError{number, column,
                   "unknown condition " + Quote(name) + ": an event begins with \"on start\", \"always\" or a condition"};
}

// ---- The frame

void SheetParser::FrameLine(Cursor& c) {
  if (c.IsWord("precision")) {
    c.Take();
    // Noted before Integer takes the token, so that a wrong value is reported where it stands and
    // not after it.
    const int column = c.Peek().column;
    const std::int32_t bits = c.Integer();
    if (bits != 24 && bits != 53 && bits != 64) c.Fail(column, "precision is 24, 53 or 64");
    sheet_.frame.precision = bits;
  } else if (c.IsWord("global")) {
    c.Take();
    FrameGlobal(c);
  } else if (c.IsWord("object")) {
    c.Take();
    FrameObject(c);
  } else if (c.IsWord("solid")) {
    c.Take();
    Solid s;
    // The four numbers are told apart by order alone and take no commas, as in: solid 0 0 320 16.
    s.left = c.Integer();
    s.top = c.Integer();
    s.right = c.Integer();
    s.bottom = c.Integer();
    sheet_.frame.solids.push_back(s);
  } else {
    c.Fail("unknown frame line: a frame has precision, global, object and solid lines");
  }
  // Holds for each kind of frame line: anything left over after its values is an error.
  c.ExpectEnd();
}

// Globals count from 1 and slots from 0. Index 3 on an empty list grows it to three slots, leaves
// the first two without a value and returns the third. The index must be at least 1, which
// FrameGlobal checks first, and the reference lasts only until the list grows again.
template <class T>
std::optional<T>& Slot(std::vector<std::optional<T>>& slots, std::int32_t index) {
  const auto i = static_cast<std::size_t>(index - 1);
  if (slots.size() <= i) slots.resize(i + 1);
  return slots[i];
}

// Bounds the globals so that a typo does not make a frame of millions.
constexpr std::int32_t kMaxGlobal = 1000;

void SheetParser::FrameGlobal(Cursor& c) {
  const bool value = c.IsWord("value");
  if (!value && !c.IsWord("string")) c.Fail("expected \"value\" or \"string\", found " + c.Found());
  c.Take();
  const int column = c.Peek().column;
  const std::int32_t index = c.Integer();
  if (index < 1 || index > kMaxGlobal) c.Fail(column, "globals are numbered from 1 to " + std::to_string(kMaxGlobal));
  c.Expect("=");
  if (!value) {
    // A later line for the same global replaces the earlier value.
    Slot(sheet_.frame.strings, index) = c.Text();
    return;
  }
  // A value global may start as a text as well as a number, while a string global takes only a
  // text.
  if (c.Peek().kind == Token::kText) {
    Slot(sheet_.frame.values, index) = Value::Text(c.Take().text);
    return;
  }
  const bool negative = c.IsSymbol("-");
  if (negative) c.Take();
  if (c.Peek().kind != Token::kNumber) c.Fail("expected a number or a \"text\", found " + c.Found());
  Value v = TextNumber(c.Take().text);
  // The sign is applied to the number after it is read, in a way that keeps an integer an integer
  // and a float a float.
  if (negative) v = v.kind == Value::kInteger ? Value::Integer(-v.integer) : Value::Float(-v.number);
  Slot(sheet_.frame.values, index) = v;
}

void SheetParser::FrameObject(Cursor& c) {
  ObjectSetup o;
  o.pos = c.Here();
  o.name = c.Text();
  // Names are compared exactly, here and where events refer to objects, so "Ball" and "ball" are
  // two objects.
  for (const ObjectSetup& other : sheet_.frame.objects)
    if (other.name == o.name) c.Fail(o.pos.column, "the frame already has an object " + Quote(o.name));
  while (!c.AtEnd()) {
    // Properties come in any order, and a repeated one replaces the earlier value. The comma
    // operators fix the sequence: first the property's word is taken, then its numbers from left
    // to right.
    if (c.IsWord("x")) c.Take(), o.x = c.Integer();
    else if (c.IsWord("y")) c.Take(), o.y = c.Integer();
    else if (c.IsWord("hotspot")) c.Take(), o.hotspotX = c.Integer(), o.hotspotY = c.Integer();
    else if (c.IsWord("size")) c.Take(), o.width = c.Integer(), o.height = c.Integer();
    else if (c.IsWord("layer")) c.Take(), o.layer = static_cast<std::uint32_t>(c.Integer());
    else c.Fail("unknown object property " + c.Found() + ": an object has x, y, hotspot, size and layer");
  }
  sheet_.frame.objects.push_back(std::move(o));
}

// ---- Actions

Statement SheetParser::StatementLine(int number, const std::string& text, std::size_t at) {
  Statement s;
  s.pos = {number, static_cast<int>(at) + 1};
  const std::string head = text.substr(0, CommentStart(text));
  // Without a blank after the word, the count is huge and substr stops at the end of the line.
  const std::string first = Lower(head.substr(at, head.find_first_of(" \t", at) - at));
  if (first == "print" || first == "set" || first == "destroy") {
    Cursor c(Tokens(text, number, at), number);
    // A "set" that is not "set global" comes back false and is looked up in the catalogue, with
    // its parameters read by a new cursor.
    if (HostStatement(c, s)) return s;
  }
  std::size_t length = 0;
  s.action = catalogue_.Prefix(EditKind::kAction, head.substr(at), length);
  if (s.action == nullptr) {
    const std::string name = NameAt(head, at);
    std::vector<std::string> names = catalogue_.Names(EditKind::kAction);
    names.insert(names.end(), {"print", "set global value", "set global string", "destroy"});
    throw SheetError{number, s.pos.column, "unknown action " + Quote(name) + DidYouMean(name, names)};
  }
  Cursor params(Tokens(text, number, at + length), number);
  s.args = Arguments(params);
  CheckParams(*s.action, s.args, s.pos);
  return s;
}

// Reads one of the host's own actions into s, or returns false with s unchanged. By then "set" may
// have been taken from the cursor, so the caller must not go on with it.
bool SheetParser::HostStatement(Cursor& c, Statement& s) {
  if (c.IsWord("print")) {
    c.Take();
    s.kind = Statement::kPrint;
    // Either type can be printed, so none is checked.
    s.args.push_back(Sum(c));
  } else if (c.IsWord("set") && (c.Take(), c.IsWord("global"))) {
    c.Take();
    const bool value = c.IsWord("value");
    if (!value && !c.IsWord("string")) c.Fail("expected \"value\" or \"string\", found " + c.Found());
    c.Take();
    s.kind = value ? Statement::kSetGlobalValue : Statement::kSetGlobalString;
    const int column = c.Peek().column;
    s.index = c.Integer();
    if (s.index < 1 || s.index > kMaxGlobal) c.Fail(column, "globals are numbered from 1 to " + std::to_string(kMaxGlobal));
    c.ExpectWord("to");
    const Pos at = c.Here();
    s.args.push_back(Sum(c));
    if (!value && s.args[0].type != Type::kText)
      throw SheetError{at.line, at.column, "a global string is set to a text, not a number"};
    // Makes room for each global the sheet sets, even one without a frame line. With two values in
    // the frame, setting global value 5 grows the list to five, and the new slots stay without a
    // value. The size tests keep it from shrinking.
    const auto count = static_cast<std::size_t>(s.index);
    if (value && sheet_.frame.values.size() < count) sheet_.frame.values.resize(count);
    if (!value && sheet_.frame.strings.size() < count) sheet_.frame.strings.resize(count);
  } else if (c.IsWord("destroy")) {
    c.Take();
    s.kind = Statement::kDestroy;
    const Pos at = c.Here();
    s.object = c.Text();
    bool known = false;
    // The list of objects is complete by now, because no frame line can follow an event.
    for (const ObjectSetup& o : sheet_.frame.objects) known = known || o.name == s.object;
    if (!known) throw SheetError{at.line, at.column, "no object " + Quote(s.object) + " in the frame"};
  } else {
    return false;
  }
  c.ExpectEnd();
  return true;
}

void SheetParser::CheckParams(const Entry& entry, const std::vector<Expr>& args, Pos at) {
  // The counts must agree before the loop, which uses one index for both lists.
  if (args.size() != entry.params.size())
    throw SheetError{at.line, at.column, Quote(entry.name) + " takes " + Plural(entry.params.size(), "parameter") +
                                             ", " + std::to_string(args.size()) + " given"};
  for (std::size_t k = 0; k < args.size(); ++k) {
    const Parameter& p = entry.params[k];
    const std::string what = "parameter " + std::to_string(k + 1) + " of " + Quote(entry.name) + " (" + Quote(p.title) + ")";
    const Pos where = args[k].pos;
    if (p.kind == ParamKind::kUnknown)
      throw SheetError{where.line, where.column, what + " has host type " + std::to_string(p.type) +
                                                     ", which the runner does not know"};
    // An object parameter is settled by its name, so the type comparison below is skipped.
    if (p.kind == ParamKind::kObject) {
      ObjectName(args[k], what);
      continue;
    }
    const Type wanted = p.kind == ParamKind::kText ? Type::kText : Type::kNumber;
    if (args[k].type != wanted)
      throw SheetError{where.line, where.column,
                       what + " takes " + TypeName(wanted) + ", not " + TypeName(args[k].type)};
  }
}

// Returns a reference into arg, which has to live as long as the reference is used.
const std::string& SheetParser::ObjectName(const Expr& arg, const std::string& what) {
  // Only a text written out will do, since the name is checked before anything runs: "Ba" + "ll"
  // is refused even if the frame has "Ball".
  if (arg.kind != Expr::kLiteral || arg.type != Type::kText)
    throw SheetError{arg.pos.line, arg.pos.column, what + " is an object: its name in quotes"};
  for (const ObjectSetup& o : sheet_.frame.objects)
    if (o.name == arg.literal.text) return arg.literal.text;
  throw SheetError{arg.pos.line, arg.pos.column, "no object " + Quote(arg.literal.text) + " in the frame"};
}

// ---- Expressions

std::vector<Expr> SheetParser::Arguments(Cursor& c) {
  std::vector<Expr> args;
  // No parameters is a valid reading; CheckParams decides whether the entry wants some.
  if (c.AtEnd()) return args;
  args.push_back(Sum(c));
  while (c.IsSymbol(",")) {
    c.Take();
    args.push_back(Sum(c));
  }
  // The loop has taken the commas, so only the end of the line is right here. A trailing comma
  // fails earlier, when Sum finds no value after it.
  c.ExpectCommaOrEnd();
  return args;
}

// Puts e one level above its deepest argument, so the arguments must be in place first. In 1 + 2 +
// 3 each operator adds a level to the tree although nothing is nested in the reading, which is why
// Nesting alone would not bound it.
void Deepen(Expr& e) {
  for (const Expr& arg : e.args) e.depth = std::max(e.depth, arg.depth + 1);
  if (e.depth > kMaxDepth)
    throw SheetError{e.pos.line, e.pos.column, kTooDeep};
}

// The callers have checked the operand types: equal for "+", both numbers for the other operators.
// So the left one's type holds for the result.
Expr Binary(Expr::Kind kind, Pos pos, Expr left, Expr right) {
  Expr e;
  e.kind = kind;
  e.pos = pos;
  // Has to come before left is moved away.
  e.type = left.type;
  e.args.push_back(std::move(left));
  e.args.push_back(std::move(right));
  Deepen(e);
  return e;
}

Expr SheetParser::Sum(Cursor& c) {
  // Parentheses and call parameters are read through Sum, so each level of them is counted here.
  const Nesting nesting(*this, c);
  Expr left = Product(c);
  // The tree grows to the left: 10 - 3 - 2 becomes (10 - 3) - 2, which is 5 and not 9.
  while (c.IsSymbol("+") || c.IsSymbol("-")) {
    // The operator's place serves as the position of the new node and of the type errors.
    const Pos at = c.Here();
    const bool add = c.Take().text == "+";
    Expr right = Product(c);
    if (add && left.type != right.type)
      throw SheetError{at.line, at.column, "cannot add " + std::string(TypeName(right.type)) + " to " + TypeName(left.type)};
    if (!add && (left.type == Type::kText || right.type == Type::kText))
      throw SheetError{at.line, at.column, "'-' takes numbers, not texts"};
    left = Binary(add ? Expr::kAdd : Expr::kSubtract, at, std::move(left), std::move(right));
  }
  return left;
}

Expr SheetParser::Product(Cursor& c) {
  // Multiplication binds tighter because Sum asks for whole products: in 2 + 3 * 4 its right
  // operand is already 3 * 4. A leading minus binds tighter still, so -2 * 3 is (-2) * 3.
  Expr left = Unary(c);
  while (c.IsSymbol("*") || c.IsSymbol("/")) {
    const Pos at = c.Here();
    const bool multiply = c.Take().text == "*";
    Expr right = Unary(c);
    if (left.type == Type::kText || right.type == Type::kText)
      throw SheetError{at.line, at.column, std::string("'") + (multiply ? "*" : "/") + "' takes numbers, not texts"};
    left = Binary(multiply ? Expr::kMultiply : Expr::kDivide, at, std::move(left), std::move(right));
  }
  return left;
}

Expr SheetParser::Unary(Cursor& c) {
  if (!c.IsSymbol("-")) return Primary(c);
  const Pos at = c.Here();
  c.Take();
  // A row of minus signs recurses here without passing through Sum, so it needs a count of its
  // own.
  const Nesting nesting(*this, c);
  Expr operand = Unary(c);
  if (operand.type == Type::kText) throw SheetError{at.line, at.column, "'-' takes a number, not a text"};
  Expr e;
  e.kind = Expr::kNegate;
  e.pos = at;
  e.args.push_back(std::move(operand));
  Deepen(e);
  return e;
}

Expr SheetParser::Primary(Cursor& c) {
  Expr e;
  e.pos = c.Here();
  switch (c.Peek().kind) {
    case Token::kNumber:
      // Kind and type stay as a new Expr has them; the text case below sets only the type.
      e.literal = TextNumber(c.Take().text);
      return e;
    case Token::kText:
      e.literal = Value::Text(c.Take().text);
      e.type = Type::kText;
      return e;
    case Token::kName: return Call(c);
    default: break;
  }
  if (c.IsSymbol("(")) {
    c.Take();
    Expr inner = Sum(c);
    c.Expect(")");
    // Parentheses add no node: the inner expression comes back with its own position and depth.
    return inner;
  }
  c.Fail("expected a value, found " + c.Found());
}

Expr SheetParser::Call(Cursor& c) {
  const Token name = c.Take();
  // A word that calls nothing is most often a text whose quotes are missing.
  if (!c.IsSymbol("("))
    c.Fail(name.column, "expected a value, found the word " + Quote(name.text) + ": a text is written in double quotes");
  for (const HostFunction& host : kBuiltins)
    if (SameName(host.name, name.text)) return BuiltinCall(c, host, name);
  if (const Entry* entry = catalogue_.Find(EditKind::kExpression, name.text)) return ExtensionCall(c, *entry, name);
  // Suggestions draw on both sources of names, the extension's and the host's.
  std::vector<std::string> names = catalogue_.Names(EditKind::kExpression);
  for (const HostFunction& host : kBuiltins) names.push_back(host.name);
  c.Fail(name.column, "unknown expression " + Quote(name.text) + DidYouMean(name.text, names));
}

Expr SheetParser::BuiltinCall(Cursor& c, const HostFunction& host, const Token& name) {
  Expr e;
  e.kind = Expr::kBuiltin;
  e.pos = {c.line(), name.column};
  e.builtin = host.builtin;
  e.type = host.result;
  // Takes the "(" that Call has already seen.
  c.Take();
  const Pos at = c.Here();
  // A missing parameter, and a second one below, are tested for explicitly, so that the message
  // gives the count and points at the name, not at a stray symbol.
  if (c.IsSymbol(")")) c.Fail(name.column, std::string(host.name) + " takes 1 parameter, 0 given");
  e.args.push_back(Sum(c));
  if (c.IsSymbol(",")) c.Fail(name.column, std::string(host.name) + " takes 1 parameter, more given");
  c.Expect(")");
  Deepen(e);
  const std::string what = std::string("the parameter of ") + host.name;
  // For X("Ball") the name is checked against the frame and kept in object, besides standing in
  // args.
  if (host.object) e.object = ObjectName(e.args[0], what);
  else if (e.args[0].type != host.param)
    throw SheetError{at.line, at.column, what + " takes " + TypeName(host.param) + ", not " + TypeName(e.args[0].type)};
  return e;
}

Expr SheetParser::ExtensionCall(Cursor& c, const Entry& entry, const Token& name) {
  Expr e;
  e.kind = Expr::kExtension;
  e.pos = {c.line(), name.column};
  e.entry = &entry;
  e.type = entry.textResult ? Type::kText : Type::kNumber;
  c.Take();
  // Empty parentheses leave args empty. Arguments cannot be used here, because it insists that the
  // line ends after the last value.
  if (!c.IsSymbol(")")) {
    e.args.push_back(Sum(c));
    while (c.IsSymbol(",")) {
      c.Take();
      e.args.push_back(Sum(c));
    }
  }
  c.Expect(")");
  Deepen(e);
  // Comes after the ")" is taken, so a wrong number of parameters is reported at the expression's
  // name once the whole call has been read.
  CheckParams(entry, e.args, e.pos);
  return e;
}

}  // namespace

// The sheet points to entries that belong to the catalogue, so the catalogue must outlive it.
Sheet ParseSheet(const std::string& name, const std::string& source, const Catalogue& catalogue) {
  return SheetParser(name, catalogue).Parse(source);
}

}  // namespace zelk::run
