#pragma once
// The extension's conditions, actions and expressions, read from the
// extension itself as the editor does: its menus, the code of each menu
// item, the info block of each code, its display text and parameter titles.
#include <cstdint>
#include <string>
#include <vector>

#include "headless/editor.h"
#include "headless/host.h"

namespace zelk::run {

using headless::EditKind;
using headless::Word;

// How a parameter reaches the extension, from its host type code.
enum class ParamKind { kText, kNumber, kObject, kInteger, kUnknown };

struct Parameter {
  std::uint16_t type = 0;
  ParamKind kind = ParamKind::kUnknown;
  std::string title;
};

struct Entry {
  EditKind kind = EditKind::kAction;
  Word code = 0;
  std::string menuPath;  // submenus and item, "Lua Functions > Call Lua Function"
  std::string item;      // the menu item's text, empty when no menu offers it
  std::string name;      // what a sheet writes: the item, or an expression's name
  std::string display;   // the display text
  bool textResult = false;  // of an expression: flagged as giving text
  std::vector<Parameter> params;
};

class Catalogue {
 public:
  // Asks the host's loaded extension; the result no longer needs the host.
  static Catalogue Read(headless::Host& host);

  // In menu order, then any entry that no menu offers, in code order.
  const std::vector<Entry>& entries(EditKind kind) const;

  // By sheet name, ignoring letter case; null when there is none.
  const Entry* Find(EditKind kind, const std::string& name) const;
  // The action or condition whose name is the longest one that `text`
  // starts with, ending at a word boundary, blanks between its words as many
  // as may be; `length` gets how much of `text` it takes.
  const Entry* Prefix(EditKind kind, const std::string& text, std::size_t& length) const;
  // Every name a sheet may write for this kind.
  std::vector<std::string> Names(EditKind kind) const;

 private:
  std::vector<Entry> conditions_, actions_, expressions_;
};

const char* KindName(ParamKind kind);
bool SameName(const std::string& a, const std::string& b);

// The name among `names` that `written`, or the words it starts with, comes
// near enough to be a slip of the keyboard; empty when none does. Letter case
// and runs of blanks do not count.
std::string Nearest(const std::string& written, const std::vector<std::string>& names);

}  // namespace zelk::run
