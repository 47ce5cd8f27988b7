/*
 * Builds a table of the extension's conditions, actions and expressions, then answers name lookups
 * from it. Read runs ReadKind once per kind; that walks the menu with Collect, then adds the codes
 * no menu item led to, and both steps have Describe query the host about one code. From then on
 * Find, Prefix and Names work on the stored entries and pass over those with an empty name.
 * Nearest stands apart: it takes a list of names, such as Names gives, and looks for a likely
 * misspelling.
 */
#include "tools/catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/calling_convention.h"

namespace zelk::run {
namespace {

using headless::Editor;
using headless::MenuItem;

using InfosFn = Word(ZELK_CALL*)(void*, Word);

// Host parameter type codes, which mean one thing on conditions and actions
// and another on expressions.
constexpr std::uint16_t kTextParam = 45;
constexpr std::uint16_t kNumberParam = 22;
constexpr std::uint16_t kObjectParam = 1;
constexpr std::uint16_t kIntegerExprParam = 1;
constexpr std::uint16_t kTextExprParam = 3;

// Info block words, counted from the code word that the Infos export points at.
constexpr std::size_t kFlagsWord = 1;
constexpr std::size_t kCountWord = 2;
// The type of parameter k, counted from 0, is word 3 + k.
constexpr std::size_t kFirstTypeWord = 3;
constexpr std::uint16_t kTextResultFlag = 1;

const char* InfosExport(EditKind kind) {
  switch (kind) {
    case EditKind::kCondition: return "GetConditionInfos";
    case EditKind::kAction: return "GetActionInfos";
    default: return "GetExpressionInfos";
  }
}

// The kind has to be looked at first because the codes overlap: type 1 is an object on an action
// but an integer on an expression.
ParamKind KindOf(EditKind kind, std::uint16_t type) {
  if (kind == EditKind::kExpression) {
    if (type == kIntegerExprParam) return ParamKind::kInteger;
    if (type == kTextExprParam) return ParamKind::kText;
    return ParamKind::kUnknown;
  }
  if (type == kTextParam) return ParamKind::kText;
  if (type == kNumberParam) return ParamKind::kNumber;
  if (type == kObjectParam) return ParamKind::kObject;
  return ParamKind::kUnknown;
}

// Word i lies 2 * i bytes past the code word. Nothing here checks i against the block's length, so
// callers go no further than the count word allows.
std::uint16_t InfoWord(Word codeWord, std::size_t i) {
  std::uint16_t word;
  std::memcpy(&word, reinterpret_cast<const std::byte*>(codeWord) + 2 * i, sizeof word);
  return word;
}

// "LF_NumericReturn(" is written LF_NumericReturn(...) in a sheet.
std::string ExpressionName(const std::string& display) {
  if (!display.empty() && display.back() == '(') return display.substr(0, display.size() - 1);
  return display;
}

// For a condition or action the name stays empty here; Collect sets it from the menu item.
Entry Describe(headless::Host& host, Editor& editor, EditKind kind, Word code) {
  Entry entry;
  entry.kind = kind;
  entry.code = code;
  entry.display = editor.DisplayText(kind, code).text;
  auto infos = host.Export<InfosFn>(InfosExport(kind));
  const Word codeWord = host.Enter(InfosExport(kind), [&] { return infos(editor.record(), code); });
  // Without an info block the entry keeps its code and display text but has no parameters, and an
  // expression gets no name either, so lookups by name pass it over.
  if (codeWord == 0) return entry;
  entry.textResult = kind == EditKind::kExpression && (InfoWord(codeWord, kFlagsWord) & kTextResultFlag) != 0;
  const std::uint16_t count = InfoWord(codeWord, kCountWord);
  for (Word k = 0; k < count; ++k) {
    Parameter p;
    p.type = InfoWord(codeWord, kFirstTypeWord + static_cast<std::size_t>(k));
    p.kind = KindOf(kind, p.type);
    p.title = kind == EditKind::kExpression ? editor.ExpressionParam(code, k).text : editor.Title(kind, code, k).text;
    entry.params.push_back(std::move(p));
  }
  if (kind == EditKind::kExpression) entry.name = ExpressionName(entry.display);
  return entry;
}

// Walks the menu depth first, carrying the submenu texts in `path`: inside "Lua Functions" it is
// "Lua Functions > ". When two items lead to the same code, the first one met gives the entry its
// text and path.
void Collect(headless::Host& host, Editor& editor, EditKind kind, const std::vector<MenuItem>& items,
             const std::string& path, std::vector<Entry>& into, std::vector<bool>& seen) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::kSubmenu) {
      Collect(host, editor, kind, item.items, path + item.text + " > ", into, seen);
      continue;
    }
    if (item.kind != MenuItem::kCommand) continue;
    const Word code = editor.CodeFromMenu(kind, static_cast<Word>(item.id));
    // The order of the tests matters: a negative or too large code must be turned away before it
    // indexes `seen`.
    if (code < 0 || static_cast<std::size_t>(code) >= seen.size() || seen[code]) continue;
    seen[code] = true;
    Entry entry = Describe(host, editor, kind, code);
    entry.item = item.text;
    entry.menuPath = path + item.text;
    if (kind != EditKind::kExpression) entry.name = item.text;
    into.push_back(std::move(entry));
  }
}

// With a count of 3 and a menu that offers codes 2 and 0, the entries come out as 2, 0, 1.
// Conditions and actions added by the second loop have no name.
std::vector<Entry> ReadKind(headless::Host& host, Editor& editor, EditKind kind, std::uint16_t count) {
  std::vector<Entry> entries;
  std::vector<bool> seen(count, false);
  Collect(host, editor, kind, editor.AskMenu(kind).items, "", entries, seen);
  // An expression needs no menu to be written; an action or condition does.
  for (Word code = 0; code < count; ++code)
    if (!seen[code]) entries.push_back(Describe(host, editor, kind, code));
  return entries;
}

}  // namespace

Catalogue Catalogue::Read(headless::Host& host) {
  Editor editor(host);
  const headless::RunInfo& info = host.runInfo();
  Catalogue c;
  c.conditions_ = ReadKind(host, editor, EditKind::kCondition, info.conditionCount);
  c.actions_ = ReadKind(host, editor, EditKind::kAction, info.actionCount);
  c.expressions_ = ReadKind(host, editor, EditKind::kExpression, info.expressionCount);
  return c;
}

const std::vector<Entry>& Catalogue::entries(EditKind kind) const {
  switch (kind) {
    case EditKind::kCondition: return conditions_;
    case EditKind::kAction: return actions_;
    default: return expressions_;
  }
}

// The pointer leads into the catalogue's own vector, so it must not outlive the catalogue. Of two
// entries with the same name the first wins.
const Entry* Catalogue::Find(EditKind kind, const std::string& name) const {
  for (const Entry& entry : entries(kind))
    if (!entry.name.empty() && SameName(entry.name, name)) return &entry;
  return nullptr;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// How much of `text` spells `name`, a blank in the name standing for any run
// of blanks; 0 when it does not, or when a word goes on after it.
std::size_t Spelled(const std::string& name, const std::string& text) {
  std::size_t t = 0;
  for (std::size_t n = 0; n < name.size(); ++n) {
    if (IsBlank(name[n])) {
      // The loop below eats the whole run, so a name with two blanks in a row can never match: the
      // second finds none left.
      if (t >= text.size() || !IsBlank(text[t])) return 0;
      while (t < text.size() && IsBlank(text[t])) ++t;
      continue;
    }
    if (t >= text.size() ||
        std::tolower(static_cast<unsigned char>(name[n])) != std::tolower(static_cast<unsigned char>(text[t])))
      return 0;
    ++t;
  }
  if (t < text.size() && !IsBlank(text[t]) && text[t] != '#') return 0;
  return t;
}

}  // namespace

// `length` is written only on a match and keeps its old value when the result is null.
const Entry* Catalogue::Prefix(EditKind kind, const std::string& text, std::size_t& length) const {
  const Entry* best = nullptr;
  for (const Entry& entry : entries(kind)) {
    // Names no longer than the best so far are skipped, so the longest match wins whatever the
    // order, and the earlier entry wins among equal lengths.
    if (entry.name.empty() || (best != nullptr && entry.name.size() <= best->name.size())) continue;
    if (const std::size_t spelled = Spelled(entry.name, text)) {
      best = &entry;
      length = spelled;
    }
  }
  return best;
}

std::vector<std::string> Catalogue::Names(EditKind kind) const {
  std::vector<std::string> names;
  for (const Entry& entry : entries(kind))
    if (!entry.name.empty()) names.push_back(entry.name);
  return names;
}

namespace {

// Lower case, words one blank apart.
std::string Folded(const std::string& text) {
  std::string folded;
  for (char c : text) {
    if (IsBlank(c)) {
      if (!folded.empty() && folded.back() != ' ') folded += ' ';
    } else {
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!folded.empty() && folded.back() == ' ') folded.pop_back();
  return folded;
}

// How many letters to insert, delete or replace to turn a into b.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The words `text` starts with, longest first, none longer than `limit`: a
// name may run on into its parameters, but no longer opening comes near a
// name, and bounding them keeps the search linear in the line.
std::vector<std::string> Openings(const std::string& text, std::size_t limit) {
  std::vector<std::string> openings;
  if (text.size() <= limit) openings.push_back(text);
  for (std::size_t at = text.rfind(' ', limit); at != std::string::npos && at > 0; at = text.rfind(' ', at - 1))
    openings.push_back(text.substr(0, at));
  return openings;
}

// About one slip in four letters, and never more than three.
std::size_t Allowed(const std::string& folded) { return std::clamp<std::size_t>(folded.size() / 4, 1, 3); }

}  // namespace

std::string Nearest(const std::string& written, const std::vector<std::string>& names) {
  std::vector<std::string> folded;
  std::size_t limit = 0;
  for (const std::string& name : names) {
    folded.push_back(Folded(name));
    // An opening longer than a name by more than its allowance needs too many deletions to match,
    // so the largest such sum bounds the search.
    limit = std::max(limit, folded.back().size() + Allowed(folded.back()));
  }
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& opening : Openings(Folded(written), limit)) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::size_t distance = EditDistance(opening, folded[k]);
      // An empty `best` means nothing found yet, when bestDistance has no meaning. The strict
      // comparison keeps the earlier find on a tie, which favours the longer opening and then the
      // earlier name.
      if (distance <= Allowed(folded[k]) && (best.empty() || distance < bestDistance)) {
        best = names[k];
        bestDistance = distance;
      }
    }
  }
  return best;
}

const char* KindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::kText: return "text";
    case ParamKind::kNumber: return "number";
    case ParamKind::kObject: return "object";
    case ParamKind::kInteger: return "integer";
    default: return "unknown";
  }
}

// Blanks must agree exactly here, unlike in Prefix. The casts matter because std::tolower is
// undefined for negative values other than EOF.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace zelk::run
