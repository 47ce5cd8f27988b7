#if !defined(_WIN32)  // the model only; Windows has the real calls

#include "platform/win32_ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The failure result of GetMenuItemID and GetMenuState; GetMenuItemID also gives it for a popup,
// which has no command id.
constexpr UINT kNone = static_cast<UINT>(-1);

// With MF_POPUP, AppendMenuA takes the submenu's handle in its id argument, hence the cast.
UINT_PTR AsId(HMENU menu) { return reinterpret_cast<UINT_PTR>(menu); }

struct Row {
  const char* text;
  UINT id;
  // Compared whole with GetMenuState, so a popup row must also carry its item count in bits 8 and
  // up.
  UINT state;
  int submenuItems;  // -1 when the item is no popup
};

// Every test must leave as many menus alive as it found.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { start_ = ZelkLiveMenuCount(); }
  void TearDown() override { EXPECT_EQ(ZelkLiveMenuCount(), start_); }

  // Reads the menu back through every call, position by position.
  static void ExpectRows(HMENU menu, const std::vector<Row>& rows) {
    // Ends the read-back on a mismatch, as the loop takes its positions from rows.
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(rows.size()));
    for (int pos = 0; pos < static_cast<int>(rows.size()); ++pos) {
      const Row& row = rows[static_cast<std::size_t>(pos)];
      SCOPED_TRACE("position " + std::to_string(pos));
      char buffer[64];
      // Filled so that a call that writes nothing cannot pass for the empty text of a separator.
      std::memset(buffer, 'x', sizeof buffer);
      const int length = GetMenuStringA(menu, static_cast<UINT>(pos), buffer,
                                        sizeof buffer, MF_BYPOSITION);
      EXPECT_STREQ(buffer, row.text);
      EXPECT_EQ(length, static_cast<int>(std::strlen(row.text)));
      EXPECT_EQ(GetMenuItemID(menu, pos), row.id);
      EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION), row.state);
      HMENU sub = GetSubMenu(menu, pos);
      if (row.submenuItems < 0) {
        EXPECT_EQ(sub, nullptr);
      } else {
        EXPECT_EQ(GetMenuItemCount(sub), row.submenuItems);
      }
    }
  }

  int start_ = 0;
};

// root: "Run File" 25000, separator, popup "Lua" {"Push" 25020 grayed,
// separator, popup "Deep" {"Call" 25050 checked}}, "Last" 7 disabled.
class NestedMenuTest : public MenuTest {
 protected:
  void SetUp() override {
    // Takes the count before any menu is made, so the three below must be gone again by TearDown.
    MenuTest::SetUp();
    root_ = CreatePopupMenu();
    lua_ = CreatePopupMenu();
    deep_ = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(deep_, MF_STRING | MF_CHECKED, 25050, "Call"));
    ASSERT_TRUE(AppendMenuA(lua_, MF_STRING | MF_GRAYED, 25020, "Push"));
    ASSERT_TRUE(AppendMenuA(lua_, MF_SEPARATOR, 0, nullptr));
    // From here lua_ owns deep_, and root_ takes lua_ the same way below; destroying root_ then
    // frees all three.
    ASSERT_TRUE(AppendMenuA(lua_, MF_POPUP, AsId(deep_), "Deep"));
    ASSERT_TRUE(AppendMenuA(root_, MF_STRING, 25000, "Run File"));
    ASSERT_TRUE(AppendMenuA(root_, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuA(root_, MF_POPUP, AsId(lua_), "Lua"));
    ASSERT_TRUE(AppendMenuA(root_, MF_STRING | MF_DISABLED, 7, "Last"));
  }
  void TearDown() override {
    // Must come before the base's count, and needs root_ to be a live menu that nothing owns.
    EXPECT_TRUE(DestroyMenu(root_));
    MenuTest::TearDown();
  }

  HMENU root_ = nullptr;
  HMENU lua_ = nullptr;
  HMENU deep_ = nullptr;
};

TEST_F(NestedMenuTest, ReadsBackEveryLevel) {
  // "Lua" holds three items, so its state is 0x300 | MF_POPUP (0x10) = 0x310.
  ExpectRows(root_, {{"Run File", 25000, MF_STRING, -1},
                     {"", 0, MF_SEPARATOR, -1},
                     {"Lua", kNone, 3 << 8 | MF_POPUP, 3},
                     {"Last", 7, MF_DISABLED, -1}});
  ASSERT_EQ(GetSubMenu(root_, 2), lua_);
  ExpectRows(lua_, {{"Push", 25020, MF_GRAYED, -1},
                    {"", 0, MF_SEPARATOR, -1},
                    {"Deep", kNone, 1 << 8 | MF_POPUP, 1}});
  ASSERT_EQ(GetSubMenu(lua_, 2), deep_);
  ExpectRows(deep_, {{"Call", 25050, MF_CHECKED, -1}});
}

TEST_F(NestedMenuTest, FindsCommandsInSubmenus) {
  char buffer[16] = "";
  // Id 25050 sits two levels down, in deep_, so the search from root_ has to pass through lua_; 4
  // is the length of "Call".
  EXPECT_EQ(GetMenuStringA(root_, 25050, buffer, sizeof buffer, MF_BYCOMMAND), 4);
  EXPECT_STREQ(buffer, "Call");
  EXPECT_EQ(GetMenuState(root_, 25050, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(GetMenuState(root_, 7, MF_BYCOMMAND), MF_DISABLED);
  // 0 is the separators' id, not a command.
  for (UINT id : {0u, 25010u, 25051u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(GetMenuState(root_, id, MF_BYCOMMAND), kNone);
    EXPECT_EQ(GetMenuStringA(root_, id, buffer, sizeof buffer, MF_BYCOMMAND), 0);
  }
}

TEST_F(NestedMenuTest, InvalidPositionsGiveWin32Failures) {
  // root_ has positions 0 to 3, so 4 is the first one past the end; -1 becomes the largest UINT
  // where a call takes the position unsigned.
  for (int pos : {-1, 4, 5, 1000}) {
    SCOPED_TRACE(pos);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetMenuItemID(root_, pos), kNone);
    EXPECT_EQ(GetMenuState(root_, static_cast<UINT>(pos), MF_BYPOSITION), kNone);
    EXPECT_EQ(GetSubMenu(root_, pos), nullptr);
    EXPECT_EQ(GetMenuStringA(root_, static_cast<UINT>(pos), buffer, sizeof buffer,
                             MF_BYPOSITION), 0);
    // Compares all eight bytes: a failed lookup writes nothing, not even a terminator.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
  }
  EXPECT_EQ(GetMenuItemCount(nullptr), -1);
  EXPECT_EQ(GetMenuItemID(nullptr, 0), kNone);
  EXPECT_EQ(GetMenuState(nullptr, 0, MF_BYPOSITION), kNone);
  EXPECT_EQ(GetSubMenu(nullptr, 0), nullptr);
}

TEST_F(NestedMenuTest, StringIsCutToTheBuffer) {
  struct Case {
    // Counts the terminator: 8 leaves room for the seven characters of "Run Fil", while 0 writes
    // nothing and asks for the full length, 8.
    int max;
    const char* written;  // null: the buffer stays untouched
    int result;
  };
  const Case cases[] = {
      {0, nullptr, 8}, {1, "", 0},        {2, "R", 1},
      {8, "Run Fil", 7}, {9, "Run File", 8}, {20, "Run File", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    char buffer[24];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetMenuStringA(root_, 0, buffer, c.max, MF_BYPOSITION), c.result);
    // Bytes the call may touch, terminator included: for max 20 that is 9, and the other 15 must
    // still be 'x', so the text is not padded either.
    const std::size_t used = c.written == nullptr ? 0 : std::strlen(c.written) + 1;
    if (c.written != nullptr) {
      EXPECT_STREQ(buffer, c.written);
    }
    EXPECT_EQ(std::string(buffer + used, sizeof buffer - used),
              std::string(sizeof buffer - used, 'x'));
  }
  EXPECT_EQ(GetMenuStringA(root_, 0, nullptr, 0, MF_BYPOSITION), 8);
}

TEST_F(NestedMenuTest, DestroyingTheRootFreesEverySubmenu) {
  EXPECT_EQ(ZelkLiveMenuCount(), start_ + 3);
  // The owner frees its submenus; freeing one alone would leave it dangling.
  EXPECT_FALSE(DestroyMenu(deep_));
  EXPECT_FALSE(DestroyMenu(lua_));
  // A refused destroy leaves the menu and its item as they were.
  EXPECT_EQ(GetMenuItemCount(deep_), 1);
  EXPECT_TRUE(DestroyMenu(root_));
  EXPECT_EQ(ZelkLiveMenuCount(), start_);
  // Handles of freed menus are still recognised as dead, those of submenus too, so a second
  // destroy fails cleanly.
  EXPECT_EQ(GetMenuItemCount(root_), -1);
  EXPECT_EQ(GetMenuItemCount(deep_), -1);
  EXPECT_FALSE(DestroyMenu(root_));
  root_ = CreateMenu();  // for TearDown to destroy
}

TEST_F(NestedMenuTest, RefusesAppendsThatWouldBreakOwnership) {
  // Neither belongs to the fixture's tree, so this test has to free both itself.
  HMENU spare = CreatePopupMenu();
  HMENU loose = CreatePopupMenu();
  struct Case {
    const char* name;
    HMENU menu;
    UINT flags;
    UINT_PTR idOrSubmenu;
  };
  const Case cases[] = {
      {"null menu", nullptr, MF_STRING, 1},
      {"null submenu", spare, MF_POPUP, 0},
      {"submenu owned elsewhere", spare, MF_POPUP, AsId(deep_)},
      {"menu into itself", spare, MF_POPUP, AsId(spare)},
      {"root into its own submenu", deep_, MF_POPUP, AsId(root_)},
      {"separator and popup", spare, MF_SEPARATOR | MF_POPUP, AsId(loose)},
      {"unknown flag", spare, MF_STRING | 0x4, 1},
      {"by position", spare, MF_STRING | MF_BYPOSITION, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(AppendMenuA(c.menu, c.flags, c.idOrSubmenu, "x"));
  }
  // A refused append adds no item either, whichever menu it was aimed at.
  EXPECT_EQ(GetMenuItemCount(spare), 0);
  EXPECT_EQ(GetMenuItemCount(deep_), 1);
  EXPECT_EQ(GetMenuItemCount(lua_), 3);
  // The refused popup was not taken: it can still be given to one owner.
  EXPECT_TRUE(AppendMenuA(spare, MF_POPUP, AsId(loose), "loose"));
  // Frees loose along with its owner, which brings the live count back to what TearDown expects.
  EXPECT_TRUE(DestroyMenu(spare));
}

TEST_F(MenuTest, AnAdoptedMenuBelongsToItsNewOwner) {
  HMENU root = CreateMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 1, "a"));
  ASSERT_TRUE(AppendMenuA(root, MF_POPUP, AsId(sub), "sub"));
  EXPECT_EQ(ZelkLiveMenuCount(), start_ + 2);
  EXPECT_TRUE(DestroyMenu(root));
  // The submenu went with its owner, so no separate destroy is due.
  EXPECT_EQ(GetMenuItemCount(sub), -1);
}

TEST(MessageBoxA, WritesOneLineAndAnswersOk) {
  struct Case {
    LPCSTR text;
    LPCSTR caption;
    // A null caption gives the title "Error", as in Win32, and a null text gives nothing after the
    // space.
    const char* line;
  };
  const Case cases[] = {
      {"Lua 5.1 inside", "Zelk", "[Zelk] Lua 5.1 inside\n"},
      {nullptr, nullptr, "[Error] \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ::testing::internal::CaptureStderr();
    const int answer = MessageBoxA(nullptr, c.text, c.caption, MB_OK | MB_ICONINFORMATION);
    // Also ends the capture, which must happen before the next case starts one: GoogleTest allows
    // a single stderr capture at a time.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(answer, IDOK);
  }
}

}  // namespace

#endif
