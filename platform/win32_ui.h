#pragma once
// Win32 menus, the message box and RECT: the real calls on Windows, a small model
// of our own elsewhere, with the same names and meanings.
#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdint>

struct ZelkMenu;
struct ZelkWindow;

using HMENU = ZelkMenu*;
using HWND = ZelkWindow*;  // never dereferenced; null means no owner
using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using BOOL = int;
using LPCSTR = const char*;
using LPSTR = char*;
using LONG = std::int32_t;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_SEPARATOR = 0x800;

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Flags: MF_STRING or MF_SEPARATOR or MF_POPUP, with MF_GRAYED, MF_DISABLED,
// MF_CHECKED. With MF_POPUP, idOrSubmenu is the submenu, which the menu then
// owns. Returns 0 on a bad handle, an unknown flag, or a submenu that already
// has an owner or holds the menu.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
// Frees the menu and its submenus. Returns 0 on a bad handle or a menu that
// is owned by another.
BOOL DestroyMenu(HMENU menu);

int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int pos);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
HMENU GetSubMenu(HMENU menu, int pos);

// Writes "[caption] text" to standard error, records the box (ZelkMessageBoxes)
// and answers as the OK button.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#endif

#include <string>
#include <vector>

// What the extension did through these calls, so that tests can see it. Here
// the model keeps it; on Windows the headless host watches the library's own
// calls of user32 and keeps it.
struct ZelkMessageBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

// Menus created and not yet destroyed, so that tests can see leaks.
int ZelkLiveMenuCount();
// Every message box shown, oldest first; none is ever on screen.
const std::vector<ZelkMessageBox>& ZelkMessageBoxes();
