// The editor's exports: the menus, the texts of the event editor, and the
// fixed answers of an object with no properties, text, filters or files.
// Every export takes exactly the host's list of 32-bit words, used or not.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "extension/edit_menus.h"
#include "extension/exports.h"
#include "host/host_records.h"
#include "extension/registry.h"
#include "platform/win32_ui.h"

using zelk::extension::AceDescriptor;
using zelk::extension::AceKind;
using zelk::extension::AceRegistry;
using zelk::host::HostWord;
namespace info_entry = zelk::extension::info_entry;

namespace {

constexpr const char* kName = "Zelk";
constexpr const char* kComment = "Another Lua Object";
constexpr const char* kHelpFile = "Help\\zelk.chm";
constexpr const char* kBetaWarning = "This is a beta extension- use with caution!";
constexpr LONG kObjectSide = 32;  // pixels, in the editor's frame

// The editor reads entries until one whose bytes are all zero; eight zero
// words leave room for an entry wider than the editor's.
constexpr std::uint32_t kNoProperties[8] = {};

HMENU MenuOf(AceKind kind) {
  try {
    return zelk::extension::BuildEditMenu(kind).release();
  } catch (const std::exception&) {
    return nullptr;  // out of memory: no menu, and nothing left behind
  }
}

const AceDescriptor* EntryOf(AceKind kind, HostWord code) {
  const auto& list = AceRegistry::Get().List(kind);
  if (code < 0 || static_cast<std::size_t>(code) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(code)];
}

// Cut to the buffer's size, terminating zero included; no room, no write.
void CopyText(const char* text, char* buffer, HostWord size) {
  if (buffer == nullptr || size <= 0) return;
  if (text == nullptr) text = "";
  const std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

// Where no size comes with the buffer, the whole text goes.
void CopyWholeText(const char* text, char* buffer) {
  if (buffer != nullptr) std::strcpy(buffer, text);
}

// The code of the entry whose menu id is the command id, or -1.
HostWord CodeFromMenu(AceKind kind, HostWord id) {
  const std::uint16_t* entry = zelk::extension::FindInfoEntryBy(kind, info_entry::kMenuId, id);
  return entry != nullptr ? static_cast<std::int16_t>(entry[info_entry::kCode]) : -1;
}

void CopyDisplayText(AceKind kind, HostWord code, char* buffer, HostWord size) {
  if (const AceDescriptor* d = EntryOf(kind, code)) CopyText(d->displayText, buffer, size);
}

// Only a parameter whose info entry carries a title id has a title to show;
// expressions carry none.
void CopyParamTitle(AceKind kind, HostWord code, HostWord k, char* buffer, HostWord size) {
  const AceDescriptor* d = EntryOf(kind, code);
  const std::uint16_t* word2 = zelk::extension::FindInfoEntry(kind, code);
  if (d == nullptr || word2 == nullptr) return;
  const std::uint16_t* entry = word2 - info_entry::kCode;
  const std::uint16_t n = entry[info_entry::kParamCount];
  if (k < 0 || k >= n || static_cast<std::size_t>(k) >= d->paramTitles.size()) return;
  if (entry[info_entry::TitleId(n, static_cast<std::size_t>(k))] == 0) return;
  CopyText(d->paramTitles[static_cast<std::size_t>(k)], buffer, size);
}

void CopyExpressionParam(HostWord code, HostWord k, char* buffer, HostWord size) {
  const AceDescriptor* d = EntryOf(AceKind::kExpression, code);
  if (d == nullptr || k < 0 || static_cast<std::size_t>(k) >= d->paramTitles.size()) return;
  CopyText(d->paramTitles[static_cast<std::size_t>(k)], buffer, size);
}

// Two's complement, as the editor's own 32-bit arithmetic would give.
LONG Beyond(LONG start) {
  return static_cast<LONG>(static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(kObjectSide));
}

}  // namespace

extern "C" {

// ---- The object in the editor

ZELK_EXPORT void ZELK_CALL GetObjInfos(void*, void*, char* name, char* author, char* copyright,
                                       char* comment, char* www) {
  CopyWholeText(kName, name);
  CopyWholeText(ZELK_AUTHOR, author);
  CopyWholeText(ZELK_COPYRIGHT, copyright);
  CopyWholeText(kComment, comment);
  CopyWholeText(ZELK_WEBSITE, www);
}

ZELK_EXPORT const char* ZELK_CALL GetHelpFileName() { return kHelpFile; }

ZELK_EXPORT HostWord ZELK_CALL CreateObject(void*, void*, void*) {
  MessageBoxA(nullptr, kBetaWarning, kName, MB_OK | MB_ICONINFORMATION);
  return 0;
}

ZELK_EXPORT HostWord ZELK_CALL EditObject(void*, void*, void*, void*) { return 1; }
ZELK_EXPORT void ZELK_CALL PutObject(void*, void*, void*, HostWord) {}
ZELK_EXPORT void ZELK_CALL RemoveObject(void*, void*, void*, HostWord) {}
ZELK_EXPORT void ZELK_CALL DuplicateObject(void*, void*, void*) {}
ZELK_EXPORT HostWord ZELK_CALL LoadObject(void*, const char*, void*, HostWord) { return 0; }
ZELK_EXPORT void ZELK_CALL UnloadObject(void*, void*, HostWord) {}
ZELK_EXPORT HostWord ZELK_CALL UpdateEditStructure(void*, void*) { return 0; }
ZELK_EXPORT void ZELK_CALL UpdateFileNames(void*, const char*, void*, void*) {}

// ---- Menus and the codes of their items

ZELK_EXPORT HMENU ZELK_CALL GetConditionMenu(void*, void*, void*) { return MenuOf(AceKind::kCondition); }
ZELK_EXPORT HMENU ZELK_CALL GetActionMenu(void*, void*, void*) { return MenuOf(AceKind::kAction); }
ZELK_EXPORT HMENU ZELK_CALL GetExpressionMenu(void*, void*, void*) { return MenuOf(AceKind::kExpression); }

ZELK_EXPORT HostWord ZELK_CALL GetConditionCodeFromMenu(void*, HostWord id) {
  return CodeFromMenu(AceKind::kCondition, id);
}
ZELK_EXPORT HostWord ZELK_CALL GetActionCodeFromMenu(void*, HostWord id) {
  return CodeFromMenu(AceKind::kAction, id);
}
ZELK_EXPORT HostWord ZELK_CALL GetExpressionCodeFromMenu(void*, HostWord id) {
  return CodeFromMenu(AceKind::kExpression, id);
}

// ---- Texts of the event editor

ZELK_EXPORT void ZELK_CALL GetConditionString(void*, HostWord code, char* buffer, HostWord size) {
  CopyDisplayText(AceKind::kCondition, code, buffer, size);
}
ZELK_EXPORT void ZELK_CALL GetActionString(void*, HostWord code, char* buffer, HostWord size) {
  CopyDisplayText(AceKind::kAction, code, buffer, size);
}
ZELK_EXPORT void ZELK_CALL GetExpressionString(void*, HostWord code, char* buffer, HostWord size) {
  CopyDisplayText(AceKind::kExpression, code, buffer, size);
}

ZELK_EXPORT void ZELK_CALL GetConditionTitle(void*, HostWord code, HostWord k, char* buffer, HostWord size) {
  CopyParamTitle(AceKind::kCondition, code, k, buffer, size);
}
ZELK_EXPORT void ZELK_CALL GetActionTitle(void*, HostWord code, HostWord k, char* buffer, HostWord size) {
  CopyParamTitle(AceKind::kAction, code, k, buffer, size);
}
ZELK_EXPORT void ZELK_CALL GetExpressionTitle(void*, HostWord code, char* buffer, HostWord size) {
  CopyParamTitle(AceKind::kExpression, code, 0, buffer, size);
}
ZELK_EXPORT void ZELK_CALL GetExpressionParam(void*, HostWord code, HostWord k, char* buffer, HostWord size) {
  CopyExpressionParam(code, k, buffer, size);
}

// ---- Parameters, properties, text and picture: there are none

ZELK_EXPORT void ZELK_CALL GetParameterString(void*, HostWord, HostWord, char*, HostWord) {}
ZELK_EXPORT void ZELK_CALL InitParameter(void*, HostWord, void*) {}
ZELK_EXPORT void ZELK_CALL EditParameter(void*, HostWord, void*) {}

ZELK_EXPORT HostWord ZELK_CALL GetProperties(void* editor, void* editData, HostWord) {
  if (editor == nullptr) return 1;
  if (auto insert = zelk::host::InsertPropertiesOf(editor)) insert(editData, 1, kNoProperties, 1, 1);
  return 1;
}

ZELK_EXPORT void ZELK_CALL ReleaseProperties(void*, void*, HostWord) {}
ZELK_EXPORT HostWord ZELK_CALL GetPropCreateParam(void*, void*, HostWord) { return 0; }
ZELK_EXPORT void ZELK_CALL ReleasePropCreateParam(void*, void*, HostWord, HostWord) {}
ZELK_EXPORT HostWord ZELK_CALL GetPropValue(void*, void*, HostWord) { return 0; }
ZELK_EXPORT void ZELK_CALL SetPropValue(void*, void*, HostWord, void*) {}
ZELK_EXPORT HostWord ZELK_CALL GetPropCheck(void*, void*, HostWord) { return 0; }
ZELK_EXPORT void ZELK_CALL SetPropCheck(void*, void*, HostWord, HostWord) {}
ZELK_EXPORT HostWord ZELK_CALL EditProp(void*, void*, HostWord) { return 0; }
ZELK_EXPORT HostWord ZELK_CALL IsPropEnabled(void*, void*, HostWord) { return 1; }

ZELK_EXPORT HostWord ZELK_CALL GetTextCaps(void*, void*) { return 0; }
ZELK_EXPORT HostWord ZELK_CALL GetTextFont(void*, void*, void*, char*, HostWord) { return 1; }
ZELK_EXPORT HostWord ZELK_CALL SetTextFont(void*, void*, void*, const char*) { return 1; }
ZELK_EXPORT HostWord ZELK_CALL GetTextClr(void*, void*) { return 0; }
ZELK_EXPORT void ZELK_CALL SetTextClr(void*, void*, HostWord) {}
ZELK_EXPORT HostWord ZELK_CALL GetTextAlignment(void*, void*) { return 0; }
ZELK_EXPORT void ZELK_CALL SetTextAlignment(void*, void*, HostWord) {}

ZELK_EXPORT void ZELK_CALL GetObjectRect(void*, RECT* rect, void*, void*) {
  if (rect == nullptr) return;
  rect->right = Beyond(rect->left);
  rect->bottom = Beyond(rect->top);
}

ZELK_EXPORT HostWord ZELK_CALL IsTransparent(void*, void*, void*, HostWord, HostWord) { return 0; }
ZELK_EXPORT HostWord ZELK_CALL GetFilters(void*, void*, HostWord, void*) { return 0; }
ZELK_EXPORT HostWord ZELK_CALL UsesFile(void*, const char*) { return 0; }
ZELK_EXPORT void ZELK_CALL PrepareToWriteObject(void*, void*, void*) {}
ZELK_EXPORT void ZELK_CALL CreateFromFile(void*, const char*, void*) {}

}  // extern "C"
