#pragma once
// The editor side of the stand-in host: it asks for the menus and walks them,
// maps command ids to codes, asks for texts into buffers, and calls the
// editor's fixed-answer exports, all through the exports of build/zelk.so.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "headless/host.h"
#include "platform/win32_ui.h"

namespace zelk::headless {

enum class EditKind { kCondition, kAction, kExpression };

// One position of a menu, as the platform's calls read it back.
struct MenuItem {
  enum Kind { kCommand, kSeparator, kSubmenu } kind = kCommand;
  std::string text;
  UINT id = 0;     // of a command
  UINT state = 0;  // of a command
  std::vector<MenuItem> items;  // of a submenu
};

struct Menu {
  bool received = false;      // the export returned a live menu
  std::vector<MenuItem> items;
  int menusInTree = 0;        // the menu and its submenus, counted by the walk
  int menusCreated = 0;       // live menus the request added, counted when it returned
  bool destroyed = false;     // the returned menu was ours to destroy, and went
};

// What an export left in a buffer that came with a size.
struct Written {
  bool touched = false;  // any byte within the size changed
  std::string text;      // up to its terminating zero, when touched
};

// A call of the editor routine at byte 340 of the editor record.
struct PropertyInsert {
  void* editData = nullptr;
  Word first = 0;
  const void* properties = nullptr;
  Word third = 0;
  Word fourth = 0;
  std::array<Word, 4> firstEntry{};  // the first property entry, as the editor reads it
};

struct PropertiesAnswer {
  Word returned = 0;
  std::vector<PropertyInsert> inserts;
};

struct ObjInfos {
  std::string name, author, copyright, comment, www;
};

class Editor {
 public:
  static constexpr Word kBufferSize = 256;
  static constexpr std::size_t kEditorRecordSize = 512;

  explicit Editor(Host& host);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  Menu AskMenu(EditKind kind);
  Word CodeFromMenu(EditKind kind, Word id);

  Written DisplayText(EditKind kind, Word code, Word size = kBufferSize);
  Written Title(EditKind kind, Word code, Word param, Word size = kBufferSize);  // conditions, actions
  Written ExpressionTitle(Word code, Word size = kBufferSize);
  Written ExpressionParam(Word code, Word param, Word size = kBufferSize);

  PropertiesAnswer GetProperties(void* editData, Word masterItem);
  ObjInfos GetObjInfos();
  std::string HelpFileName();
  Word CreateObject();
  RECT ObjectRect(RECT rect);

  // A fixed-answer export, called with these words; Answer reads its result.
  Word Answer(const char* name, const std::vector<Word>& words);
  void Notify(const char* name, const std::vector<Word>& words);

  void* record() { return record_.get(); }
  void RecordInsert(const PropertyInsert& insert) { inserts_.push_back(insert); }

 private:
  template <class Fill>
  Written IntoBuffer(const char* what, Word size, Fill fill);
  void Walk(HMENU menu, std::vector<MenuItem>& items, int& menus);

  Host& host_;
  std::unique_ptr<std::byte[]> record_;  // the editor record handed to GetProperties
  std::vector<PropertyInsert> inserts_;
};

}  // namespace zelk::headless
