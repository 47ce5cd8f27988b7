/*
 * Plays the editor's part against the extension: it looks exports up through the host, calls them
 * inside Host::Enter and turns what they leave behind into plain values. Menus are read
 * recursively and then destroyed. Sized texts land in a buffer pre-filled with a sentinel, so an
 * untouched buffer and an overrun can both be told from a normal answer. GetProperties also runs
 * the other way: the extension calls back through a routine planted in the editor record, and a
 * file-wide pointer leads that call to the editor that is asking. Broken rules go to Host::Fault.
 */
#include "headless/editor.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/calling_convention.h"

namespace zelk::headless {
namespace {

// The editor record's routine that inserts the object's properties.
constexpr std::size_t kInsertPropertiesField = 340;

// Beyond each buffer's size lie guard bytes: any change there is a write past it.
constexpr std::size_t kGuardBytes = 64;
// Differs from zero, so even an empty text, which is just its terminator, counts as a write.
constexpr char kSentinel = static_cast<char>(0xA5);

constexpr std::size_t kMenuTextRoom = 256;

using MenuFn = HMENU(ZELK_CALL*)(void*, void*, void*);
using StringFn = void(ZELK_CALL*)(void*, Word, char*, Word);
using TitleFn = void(ZELK_CALL*)(void*, Word, Word, char*, Word);
using ObjInfosFn = void(ZELK_CALL*)(void*, void*, char*, char*, char*, char*, char*);
using HelpFileFn = const char*(ZELK_CALL*)();
using CreateObjectFn = Word(ZELK_CALL*)(void*, void*, void*);
using ObjectRectFn = void(ZELK_CALL*)(void*, RECT*, void*, void*);
using PropertiesFn = Word(ZELK_CALL*)(void*, void*, Word);

// The routine at byte 340 is given no editor record, so the editor whose
// GetProperties is running is kept here.
Editor* recording = nullptr;

// A call outside GetProperties is dropped. The first four words behind a non-null `properties` are
// copied at once, so later readers need not follow the pointer; with null they stay zero.
void ZELK_CALL InsertProperties(void* editData, Word first, const void* properties, Word third, Word fourth) {
  if (recording == nullptr) return;
  PropertyInsert insert{editData, first, properties, third, fourth, {}};
  if (properties != nullptr) std::memcpy(insert.firstEntry.data(), properties, sizeof insert.firstEntry);
  recording->RecordInsert(insert);
}

std::string KindName(EditKind kind) {
  switch (kind) {
    case EditKind::kCondition: return "Condition";
    case EditKind::kAction: return "Action";
    default: return "Expression";
  }
}

// kAction with "CodeFromMenu" gives "GetActionCodeFromMenu".
std::string ExportName(EditKind kind, const char* suffix) { return "Get" + KindName(kind) + suffix; }

// The buffer starts as an empty text, so a position that yields nothing reads as "".
std::string MenuText(HMENU menu, int pos) {
  char text[kMenuTextRoom] = "";
  GetMenuStringA(menu, static_cast<UINT>(pos), text, static_cast<int>(sizeof text), MF_BYPOSITION);
  return text;
}

// Maps any index to Word, so a pack of three indexes expands to a function type with three Word
// parameters.
template <std::size_t>
using WordAt = Word;

// The export must really take as many words as the sequence has indexes: the cast asserts it and
// nothing checks it.
template <class R, std::size_t... I>
R CallWith(void* fn, const std::vector<Word>& words, std::index_sequence<I...>) {
  return reinterpret_cast<R(ZELK_CALL*)(WordAt<I>...)>(fn)(words[I]...);
}

// The host's lists are at most seven words long.
template <class R>
R CallWords(Host& host, const char* name, const std::vector<Word>& words) {
  // A missing export throws here, before the host enters the call.
  void* fn = host.Symbol(name);
  return host.Enter(name, [&]() -> R {
    // The list's length is known only at run time, but each signature is fixed at compile time,
    // hence one case per length.
    switch (words.size()) {
      case 0: return CallWith<R>(fn, words, std::make_index_sequence<0>{});
      case 1: return CallWith<R>(fn, words, std::make_index_sequence<1>{});
      case 2: return CallWith<R>(fn, words, std::make_index_sequence<2>{});
      case 3: return CallWith<R>(fn, words, std::make_index_sequence<3>{});
      case 4: return CallWith<R>(fn, words, std::make_index_sequence<4>{});
      case 5: return CallWith<R>(fn, words, std::make_index_sequence<5>{});
      case 6: return CallWith<R>(fn, words, std::make_index_sequence<6>{});
      case 7: return CallWith<R>(fn, words, std::make_index_sequence<7>{});
      // Nothing is called for a longer list. R() also compiles when R is void.
      default:
        host.Fault(std::string(name) + " called with " + std::to_string(words.size()) + " words");
        return R();
    }
  });
}

// A text written into a sized buffer must end within it.
std::string TextIn(Host& host, const char* what, const char* buffer, std::size_t size) {
  // The search stops at `size`, so without a zero the fault is reported and the whole buffer
  // becomes the text.
  const char* end = std::find(buffer, buffer + size, '\0');
  if (end == buffer + size) host.Fault(std::string(what) + " left a text without its terminating zero");
  return {buffer, end};
}

}  // namespace

// The record starts as zeros, and the insert routine is the one field filled in.
Editor::Editor(Host& host) : host_(host), record_(new std::byte[kEditorRecordSize]()) {
  auto routine = &InsertProperties;
  std::memcpy(record_.get() + kInsertPropertiesField, &routine, sizeof routine);
}

// A callback arriving later must not record into an editor that is gone.
Editor::~Editor() {
  if (recording == this) recording = nullptr;
}

// ---- Menus

Menu Editor::AskMenu(EditKind kind) {
  const std::string name = ExportName(kind, "Menu");
  auto fn = host_.Export<MenuFn>(name.c_str());
  const int before = ZelkLiveMenuCount();
  HMENU menu = host_.Enter(name.c_str(), [&] { return fn(record(), nullptr, nullptr); });
  Menu result;
  // Compared with menusInTree, this shows menus the request made but did not hang into the
  // returned tree.
  result.menusCreated = ZelkLiveMenuCount() - before;
  // GetMenuItemCount gives -1 for a handle that is no menu, so a dead handle counts as not
  // received and is neither walked nor destroyed.
  result.received = menu != nullptr && GetMenuItemCount(menu) >= 0;
  if (!result.received) return result;
  Walk(menu, result.items, result.menusInTree);
  // The walk has to come first: DestroyMenu takes the submenus along.
  result.destroyed = DestroyMenu(menu) != 0;
  return result;
}

// Counts the menu itself before its popups: a menu with two plain popups adds three.
void Editor::Walk(HMENU menu, std::vector<MenuItem>& items, int& menus) {
  ++menus;
  const int count = GetMenuItemCount(menu);
  for (int pos = 0; pos < count; ++pos) {
    MenuItem item;
    item.text = MenuText(menu, pos);
    // A popup's state holds its item count in the high byte: ask for the submenu first.
    if (HMENU submenu = GetSubMenu(menu, pos)) {
      item.kind = MenuItem::kSubmenu;
      Walk(submenu, item.items, menus);
    } else if (GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION) & MF_SEPARATOR) {
      item.kind = MenuItem::kSeparator;
    } else {
      item.id = GetMenuItemID(menu, pos);
      item.state = GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    }
    items.push_back(std::move(item));
  }
}

Word Editor::CodeFromMenu(EditKind kind, Word id) {
  const std::string name = ExportName(kind, "CodeFromMenu");
  return Answer(name.c_str(), {reinterpret_cast<Word>(record()), id});
}

// ---- Texts into buffers

template <class Fill>
Written Editor::IntoBuffer(const char* what, Word size, Fill fill) {
  // A zero or negative size leaves no room at all, yet the export still receives the size as
  // given, so whatever it writes hits the guard bytes.
  const std::size_t room = size > 0 ? static_cast<std::size_t>(size) : 0;
  // With size 256 the buffer has 320 bytes, and indexes 256 to 319 are the guard.
  std::vector<char> buffer(room + kGuardBytes, kSentinel);
  host_.Enter(what, [&] { fill(buffer.data()); });
  if (std::any_of(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end(), [](char c) { return c != kSentinel; }))
    host_.Fault(std::string(what) + " wrote past its buffer of " + std::to_string(room) + " bytes");
  Written written;
  // Guard bytes are left out, so an overrun alone does not count as an answer.
  written.touched = std::any_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(room),
                                [](char c) { return c != kSentinel; });
  // An untouched buffer holds no zero and would fault in TextIn, although leaving it alone is a
  // permitted answer.
  if (written.touched) written.text = TextIn(host_, what, buffer.data(), room);
  return written;
}

Written Editor::DisplayText(EditKind kind, Word code, Word size) {
  const std::string name = ExportName(kind, "String");
  auto fn = host_.Export<StringFn>(name.c_str());
  return IntoBuffer(name.c_str(), size, [&](char* buffer) { fn(record(), code, buffer, size); });
}

Written Editor::Title(EditKind kind, Word code, Word param, Word size) {
  const std::string name = ExportName(kind, "Title");
  auto fn = host_.Export<TitleFn>(name.c_str());
  return IntoBuffer(name.c_str(), size, [&](char* buffer) { fn(record(), code, param, buffer, size); });
}

// Takes no parameter number, so it has the shape of the String exports, not of the other titles.
Written Editor::ExpressionTitle(Word code, Word size) {
  auto fn = host_.Export<StringFn>("GetExpressionTitle");
  return IntoBuffer("GetExpressionTitle", size, [&](char* buffer) { fn(record(), code, buffer, size); });
}

Written Editor::ExpressionParam(Word code, Word param, Word size) {
  auto fn = host_.Export<TitleFn>("GetExpressionParam");
  return IntoBuffer("GetExpressionParam", size, [&](char* buffer) { fn(record(), code, param, buffer, size); });
}

// ---- The object in the editor

PropertiesAnswer Editor::GetProperties(void* editData, Word masterItem) {
  auto fn = host_.Export<PropertiesFn>("GetProperties");
  inserts_.clear();
  // The previous editor is put back afterwards, so a nested request by another editor does not cut
  // off the outer one's recording.
  Editor* outer = std::exchange(recording, this);
  PropertiesAnswer answer;
  answer.returned = host_.Enter("GetProperties", [&] { return fn(record(), editData, masterItem); });
  recording = outer;
  answer.inserts = std::move(inserts_);
  // A moved-from vector has no promised content.
  inserts_.clear();
  return answer;
}

// No sizes come with these buffers: the host gives each its whole room.
ObjInfos Editor::GetObjInfos() {
  auto fn = host_.Export<ObjInfosFn>("GetObjInfos");
  constexpr std::size_t kRoom = static_cast<std::size_t>(kBufferSize);
  // Five rooms of 256 bytes lie end to end, starting at 0, 256, 512, 768 and 1024. The sentinel
  // fill makes a text that was never written a fault here, unlike in IntoBuffer.
  std::vector<char> buffers(5 * kRoom, kSentinel);
  char* b = buffers.data();
  host_.Enter("GetObjInfos", [&] { fn(record(), nullptr, b, b + kRoom, b + 2 * kRoom, b + 3 * kRoom, b + 4 * kRoom); });
  return {TextIn(host_, "GetObjInfos", b, kRoom), TextIn(host_, "GetObjInfos", b + kRoom, kRoom),
          TextIn(host_, "GetObjInfos", b + 2 * kRoom, kRoom), TextIn(host_, "GetObjInfos", b + 3 * kRoom, kRoom),
          TextIn(host_, "GetObjInfos", b + 4 * kRoom, kRoom)};
}

std::string Editor::HelpFileName() {
  auto helpFile = host_.Export<HelpFileFn>("GetHelpFileName");
  const char* name = host_.Enter("GetHelpFileName", [&] { return helpFile(); });
  if (name == nullptr) {
    host_.Fault("GetHelpFileName gave no text");
    return {};
  }
  // Copied into a string, so the caller does not depend on the extension's memory.
  return name;
}

Word Editor::CreateObject() {
  auto fn = host_.Export<CreateObjectFn>("CreateObject");
  return host_.Enter("CreateObject", [&] { return fn(record(), nullptr, nullptr); });
}

// The export edits this by-value copy; the caller's rectangle stays as it was.
RECT Editor::ObjectRect(RECT rect) {
  auto fn = host_.Export<ObjectRectFn>("GetObjectRect");
  host_.Enter("GetObjectRect", [&] { fn(record(), &rect, nullptr, nullptr); });
  return rect;
}

Word Editor::Answer(const char* name, const std::vector<Word>& words) {
  return CallWords<Word>(host_, name, words);
}

// For exports without a result, as the void return type is part of the signature called.
void Editor::Notify(const char* name, const std::vector<Word>& words) { CallWords<void>(host_, name, words); }

}  // namespace zelk::headless
