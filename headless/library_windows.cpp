#include "headless/library.h"

#include <windows.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/win32_ui.h"

// The library's calls of user32 that tests look at go through hooks of ours,
// placed in its import table once it is loaded: menus are counted as they are
// made and asked about through Win32 (IsMenu), message boxes are recorded
// and answered as the OK button without ever reaching the screen.

namespace zelk::headless {
namespace {

std::set<HMENU>& MenusMade() {
  static std::set<HMENU> menus;
  return menus;
}

std::vector<ZelkMessageBox>& MessageBoxes() {
  static std::vector<ZelkMessageBox> boxes;
  return boxes;
}

HMENU WINAPI WatchedCreateMenu() {
  HMENU menu = CreateMenu();
  if (menu != nullptr) MenusMade().insert(menu);
  return menu;
}

HMENU WINAPI WatchedCreatePopupMenu() {
  HMENU menu = CreatePopupMenu();
  if (menu != nullptr) MenusMade().insert(menu);
  return menu;
}

int WINAPI WatchedMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Win32 titles a box without a caption "Error".
  MessageBoxes().push_back({owner, text != nullptr ? text : "", caption != nullptr ? caption : "Error", type});
  return IDOK;
}

struct Hook {
  const char* name;
  void* routine;
};

const Hook kHooks[] = {
    {"CreateMenu", reinterpret_cast<void*>(&WatchedCreateMenu)},
    {"CreatePopupMenu", reinterpret_cast<void*>(&WatchedCreatePopupMenu)},
    {"MessageBoxA", reinterpret_cast<void*>(&WatchedMessageBoxA)},
};

template <class T>
T* At(HMODULE module, DWORD offset) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

void Patch(ULONG_PTR* slot, void* routine) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = reinterpret_cast<ULONG_PTR>(routine);
  VirtualProtect(slot, sizeof *slot, old, &old);
}

// The names come from the lookup table, which the loader leaves as it was;
// the address table beside it is what the library calls through.
void HookImports(HMODULE module, const IMAGE_IMPORT_DESCRIPTOR& imports) {
  if (imports.OriginalFirstThunk == 0) return;
  auto* names = At<IMAGE_THUNK_DATA>(module, imports.OriginalFirstThunk);
  auto* slots = At<IMAGE_THUNK_DATA>(module, imports.FirstThunk);
  for (; names->u1.AddressOfData != 0; ++names, ++slots) {
    if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
    const char* name = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData))->Name;
    for (const Hook& hook : kHooks)
      if (std::strcmp(name, hook.name) == 0) Patch(&slots->u1.Function, hook.routine);
  }
}

void Watch(HMODULE module) {
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
  auto* nt = At<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return;
  for (auto* imports = At<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress); imports->Name != 0; ++imports)
    if (lstrcmpiA(At<char>(module, imports->Name), "user32.dll") == 0) HookImports(module, *imports);
}

}  // namespace

void* LoadExtension(const std::string& path) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) throw std::runtime_error("cannot load " + path + ": error " + std::to_string(GetLastError()));
  Watch(module);
  return reinterpret_cast<void*>(module);
}

void* ExtensionSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadExtension(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace zelk::headless

// Menus the library made that Win32 still knows.
int ZelkLiveMenuCount() {
  std::set<HMENU>& menus = zelk::headless::MenusMade();
  std::erase_if(menus, [](HMENU menu) { return !IsMenu(menu); });
  return static_cast<int>(menus.size());
}

const std::vector<ZelkMessageBox>& ZelkMessageBoxes() { return zelk::headless::MessageBoxes(); }
