// The extension as the editor sees it: menus, command ids, display texts and
// parameter titles, and the fixed answers, all through the exports.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "headless/editor.h"
#include "headless/host.h"
#include "platform/calling_convention.h"

using namespace zelk::headless;

namespace {

// Being constexpr, these short names can serve as case labels in KindName.
constexpr EditKind kCondition = EditKind::kCondition;
constexpr EditKind kAction = EditKind::kAction;
constexpr EditKind kExpression = EditKind::kExpression;

// Used for trace texts. The default branch keeps a return on every path, so a value outside the
// three would read as "expression" too.
const char* KindName(EditKind kind) {
  switch (kind) {
    case kCondition: return "condition";
    case kAction: return "action";
    default: return "expression";
  }
}

// Every test leaves the menus as it found them, and the host saw no fault.
class EditorTest : public ::testing::Test {
 protected:
  // The host and the editor already exist here and still exist in TearDown, so the two counts
  // compare the test body alone, without what constructing or destroying them may do.
  void SetUp() override { menus_ = ZelkLiveMenuCount(); }
  void TearDown() override {
    EXPECT_EQ(ZelkLiveMenuCount(), menus_) << "menus leaked";
    for (const std::string& fault : host.faults()) ADD_FAILURE() << "host fault: " << fault;
  }

  // Must be declared before editor, which is built from it; destruction then runs the other way
  // round.
  Host host;
  Editor editor{host};

 private:
  int menus_ = 0;
};

// ---- Menus

MenuItem Cmd(const char* text, UINT id) { return {MenuItem::kCommand, text, id, MF_STRING, {}}; }
// ExpectItems compares just the kind of a separator, so the empty text and the zeros here are
// placeholders.
MenuItem Sep() { return {MenuItem::kSeparator, "", 0, 0, {}}; }
// Unlike a separator's, the zero id and state of a submenu are compared, so the menu read back
// must have them too.
MenuItem Sub(const char* title, std::vector<MenuItem> items) {
  return {MenuItem::kSubmenu, title, 0, 0, std::move(items)};
}

// An id is the base of its kind plus ten times the entry's code: 26010 is condition 1.
const std::vector<MenuItem> kConditionMenu = {
    Cmd("On Error", 26000),
    Cmd("On Function", 26010),
};

// The order is the one on screen, not that of the codes: "Run String Named" stands third with id
// 25270, which is code 27. An entry can therefore move in the menu while its code stays.
const std::vector<MenuItem> kActionMenu = {
    Cmd("Run File", 25000),
    Cmd("Run String", 25010),
    Cmd("Run String Named", 25270),
    Cmd("Set Script Time Limit", 25260),
    Sep(),
    Sub("Lua Functions", {Cmd("Push Numeric Parameter", 25020), Cmd("Push String Parameter", 25030),
                          Cmd("Push Boolean Parameter", 25040), Sep(), Cmd("Call Lua Function", 25050)}),
    Sub("MMF Functions", {Cmd("Push Numeric Return Value", 25060), Cmd("Push String Return Value", 25070),
                          Cmd("Push Boolean Return Value", 25080), Sep(), Cmd("Register MMF Function", 25190)}),
    Sep(),
    Sub("Variables", {Cmd("Set Numeric Variable", 25200), Cmd("Set String Variable", 25210),
                      Cmd("Set Boolean Variable", 25220)}),
    Sub("Local Storage", {Cmd("Set Local Value", 25240), Cmd("Set Local String", 25250)}),
    Sep(),
    Sub("Libraries", {Cmd("Open All Libraries", 25090), Sep(), Cmd("Open Base", 25100),
                      Cmd("Open 'package'", 25110), Cmd("Open 'table'", 25120), Cmd("Open 'io'", 25130),
                      Cmd("Open 'os'", 25140), Cmd("Open 'string'", 25150), Cmd("Open 'math'", 25160),
                      Cmd("Open 'debug'", 25170), Cmd("Open 'bit'", 25180)}),
    Sub("MMF Interface", {Cmd("Export Object", 25230)}),
};

// The closing separator is part of the expected menu, since ExpectItems compares the sizes of the
// lists first.
const std::vector<MenuItem> kExpressionMenu = {
    Cmd("Get Error String", 27000),
    Cmd("Error Detail", 27140),
    Sep(),
    Sub("Lua Functions", {Cmd("Get Numeric Return", 27010), Cmd("Get String Return", 27020),
                          Cmd("Get Boolean Return", 27030), Sep(), Cmd("Get Return Count", 27040)}),
    Sub("MMF Functions", {Cmd("Get Numeric Parameter", 27050), Cmd("Get String Parameter", 27060),
                          Cmd("Get Boolean Parameter", 27070), Sep(), Cmd("Get Parameter Count", 27080)}),
    Sep(),
    Sub("Variables", {Cmd("Get Numeric Variable", 27090), Cmd("Get String Variable", 27100),
                      Cmd("Get Boolean Variable", 27110)}),
    Sub("Local Storage", {Cmd("Get Local Value", 27120), Cmd("Get Local String", 27130)}),
    Sep(),
};

// Walks both trees together. A failed ASSERT returns from the current level alone, so a wrong
// submenu does not stop the comparison of its neighbours. The size check must come first, as the
// loop indexes actual by positions of expected.
void ExpectItems(const std::vector<MenuItem>& actual, const std::vector<MenuItem>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t pos = 0; pos < expected.size(); ++pos) {
    const MenuItem& a = actual[pos];
    const MenuItem& e = expected[pos];
    // The traces nest with the recursion, so a failure deep in a submenu prints the position and
    // title of each item above it.
    SCOPED_TRACE("position " + std::to_string(pos) + " \"" + e.text + "\"");
    ASSERT_EQ(a.kind, e.kind);
    if (e.kind == MenuItem::kSeparator) continue;
    EXPECT_EQ(a.text, e.text);
    EXPECT_EQ(a.id, e.id);
    EXPECT_EQ(a.state, e.state);
    ExpectItems(a.items, e.items);
  }
}

// Counts the list itself plus each submenu below it: 1 for the conditions, 7 for the actions with
// their six submenus, 5 for the expressions.
int CountMenus(const std::vector<MenuItem>& items) {
  int menus = 1;
  for (const MenuItem& item : items)
    if (item.kind == MenuItem::kSubmenu) menus += CountMenus(item.items);
  return menus;
}

// Goes depth first, in the order shown. Commands and separators have no items of their own, which
// ends the recursion.
void CollectIds(const std::vector<MenuItem>& items, std::vector<UINT>& ids) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::kCommand) ids.push_back(item.id);
    CollectIds(item.items, ids);
  }
}

// base is the command id of code 0, and count the number of entries, so the valid codes run from 0
// to count - 1.
struct MenuCase {
  EditKind kind;
  const std::vector<MenuItem>* expected;
  UINT base;
  Word count;
};

const MenuCase kMenus[] = {
    {kCondition, &kConditionMenu, 26000, 2},
    {kAction, &kActionMenu, 25000, 28},
    {kExpression, &kExpressionMenu, 27000, 15},
};

TEST_F(EditorTest, MenusItemByItem) {
  for (const MenuCase& c : kMenus) {
    SCOPED_TRACE(KindName(c.kind));
    Menu menu = editor.AskMenu(c.kind);
    ASSERT_TRUE(menu.received);
    ExpectItems(menu.items, *c.expected);
    // Compared with the expected tree rather than the received one, so a submenu that ExpectItems
    // would find missing also shows up as a wrong number here.
    EXPECT_EQ(menu.menusInTree, CountMenus(*c.expected));
    // Only the returned menu and its submenus outlive the request.
    EXPECT_EQ(menu.menusCreated, menu.menusInTree);
    EXPECT_TRUE(menu.destroyed) << "the returned menu must be the host's to destroy";
  }
}

// As many ids as entries, each mapped to a code in range and no code met twice: together these
// prove that each code has exactly one item.
TEST_F(EditorTest, EveryEntryHasOneMenuItemThatMapsBackToIt) {
  for (const MenuCase& c : kMenus) {
    SCOPED_TRACE(KindName(c.kind));
    std::vector<UINT> ids;
    CollectIds(editor.AskMenu(c.kind).items, ids);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(c.count));
    std::vector<bool> seen(ids.size(), false);
    for (UINT id : ids) {
      const Word code = editor.CodeFromMenu(c.kind, static_cast<Word>(id));
      // Both bounds are ASSERTs because the code indexes seen right after.
      ASSERT_GE(code, 0) << id;
      ASSERT_LT(code, c.count) << id;
      EXPECT_FALSE(seen[static_cast<std::size_t>(code)]) << "two items for code " << code;
      seen[static_cast<std::size_t>(code)] = true;
      EXPECT_EQ(id, c.base + 10 * static_cast<UINT>(code));
    }
  }
}

// The first menu is already destroyed when the second is asked for, so a menu kept from the first
// request and handed out again could not pass.
TEST_F(EditorTest, EachRequestBuildsANewMenu) {
  Menu first = editor.AskMenu(kAction);
  Menu second = editor.AskMenu(kAction);
  ASSERT_TRUE(first.destroyed);
  ASSERT_TRUE(second.destroyed);
  ExpectItems(second.items, kActionMenu);
}

// ---- Command ids

TEST_F(EditorTest, CommandIdsMapToCodes) {
  for (const MenuCase& c : kMenus) {
    SCOPED_TRACE(KindName(c.kind));
    const Word base = static_cast<Word>(c.base);
    for (Word code = 0; code < c.count; ++code) {
      EXPECT_EQ(editor.CodeFromMenu(c.kind, base + 10 * code), code);
      for (Word between = 1; between < 10; ++between)  // title ids among them
        EXPECT_EQ(editor.CodeFromMenu(c.kind, base + 10 * code + between), -1) << base + 10 * code + between;
      // Adding 0x10000 leaves the low 16 bits as they were: 25010 becomes 90546, which a
      // comparison of 16 bits would still take for action 1.
      EXPECT_EQ(editor.CodeFromMenu(c.kind, base + 10 * code + 0x10000), -1) << "only the whole word matches";
    }
    // The kinds do not share ids: 26000 is condition 0 but must give -1 when asked as an action or
    // an expression.
    for (const MenuCase& other : kMenus) {
      if (other.kind == c.kind) continue;
      for (Word code = 0; code < other.count; ++code)
        EXPECT_EQ(editor.CodeFromMenu(c.kind, static_cast<Word>(other.base) + 10 * code), -1);
    }
    // base - 10 and base + 10 * count are the nearest steps outside the range, 24990 and 25280 for
    // the actions; a mapping that divides without checking its bounds would give -1 by luck or 28.
    for (Word unknown : {-1, 0, 1, base - 10, base + 10 * c.count, 65535, INT_MIN, INT_MAX})
      EXPECT_EQ(editor.CodeFromMenu(c.kind, unknown), -1) << unknown;
  }
}

// ---- Display texts and titles

struct EntryCase {
  EditKind kind;
  Word code;
  const char* display;
  // Titles by parameter index, so the size is also the number of parameters. For conditions and
  // actions it matches the placeholders %0 and %1 in the display text.
  std::vector<const char*> titles;
};

// One row for each code of the three kinds, 2 + 28 + 15 in all. The codes are those behind the
// menu ids, so action 19 here is the item with id 25190. Texts are compared character by
// character.
const EntryCase kEntries[] = {
    {kCondition, 0, "%o: On Error", {}},
    {kCondition, 1, "%o: On Function %0", {"Function Name"}},
    {kAction, 0, "Run Source File %0", {"File"}},
    {kAction, 1, "Run Source String %0", {"String"}},
    {kAction, 2, "Push Numeric Paramter: %0", {"Number"}},
    {kAction, 3, "Push String Parameter: %0", {"String"}},
    {kAction, 4, "Push Boolean Parameter: %0", {"Boolean"}},
    {kAction, 5, "Call Function: %0", {"String"}},
    {kAction, 6, "Push Numeric Return Value: %0", {"Number"}},
    {kAction, 7, "Push String Return Value: %0", {"String"}},
    {kAction, 8, "Push Boolean Return Value: %0", {"Number"}},
    {kAction, 9, "Open All Libraries", {}},
    {kAction, 10, "Open Base", {}},
    {kAction, 11, "Open 'package'", {}},
    {kAction, 12, "Open 'table'", {}},
    {kAction, 13, "Open 'io'", {}},
    {kAction, 14, "Open 'os'", {}},
    {kAction, 15, "Open 'string'", {}},
    {kAction, 16, "Open 'math'", {}},
    {kAction, 17, "Open 'debug'", {}},
    {kAction, 18, "Open 'bit'", {}},
    {kAction, 19, "Register MMF Function %0 with %1 params", {"Function Name", "Minimum Parameter Count"}},
    {kAction, 20, "Set Numeric Variable %0 to %1", {"Variable Name", "Numeric Value"}},
    {kAction, 21, "Set String Variable %0 to %1", {"Variable Name", "String Value"}},
    {kAction, 22, "Set Boolean Variable %0 to %1", {"Variable Name", "Boolean Value"}},
    {kAction, 23, "Export Object %0 with ID %1", {"Object To Export", "Identifier"}},
    {kAction, 24, "Set Local Storage Value %0 = %1", {"Identifier", "Value"}},
    {kAction, 25, "Set Local Storage String %0 = %1", {"Identifier", "String Value"}},
    {kAction, 26, "Set Script Time Limit %0", {"Milliseconds"}},
    {kAction, 27, "Run Source String Named %0: %1", {"Name", "String"}},
    {kExpression, 0, "ErrorString$(", {}},
    {kExpression, 1, "LF_NumericReturn(", {"1-based index"}},
    {kExpression, 2, "LF_StringReturn$(", {"1-based index"}},
    {kExpression, 3, "LF_BooleanReturn(", {"1-based index"}},
    {kExpression, 4, "LF_ReturnCount(", {}},
    {kExpression, 5, "MF_NumericParam(", {"1-based index"}},
    {kExpression, 6, "MF_StringParam$(", {"1-based index"}},
    {kExpression, 7, "MF_BooleanParam(", {"1-based index"}},
    {kExpression, 8, "MF_ParamCount(", {}},
    {kExpression, 9, "NumericVar(", {"Variable Name"}},
    {kExpression, 10, "StringVar$(", {"Variable Name"}},
    {kExpression, 11, "BooleanVar(", {"Variable Name"}},
    {kExpression, 12, "LocalVal(", {"Value ID"}},
    {kExpression, 13, "LocalStr$(", {"String ID"}},
    {kExpression, 14, "ErrorDetail$(", {}},
};

// touched is checked on its own because an empty text may be a real answer: a buffer of size 1
// receives just the terminator, which differs from a buffer left alone.
void ExpectText(const Written& written, const char* text) {
  EXPECT_TRUE(written.touched);
  EXPECT_EQ(written.text, text);
}

// The parameter title of an entry, through the export of its kind.
Written ParamTitle(Editor& editor, EditKind kind, Word code, Word k, Word size = Editor::kBufferSize) {
  // Expressions give their parameter titles through an export of their own; hiding that here lets
  // the tests below loop over the kinds alike.
  return kind == kExpression ? editor.ExpressionParam(code, k, size) : editor.Title(kind, code, k, size);
}

TEST_F(EditorTest, DisplayTextsAndParameterTitlesOfEveryEntry) {
  for (const EntryCase& e : kEntries) {
    SCOPED_TRACE(std::string(KindName(e.kind)) + " " + std::to_string(e.code));
    ExpectText(editor.DisplayText(e.kind, e.code), e.display);
    const Word n = static_cast<Word>(e.titles.size());
    for (Word k = 0; k < n; ++k) ExpectText(ParamTitle(editor, e.kind, e.code, k), e.titles[static_cast<std::size_t>(k)]);
    // For an entry without parameters n is 0, so its very first index must already leave the
    // buffer alone.
    for (Word k : {n, n + 1, -1, INT_MAX})
      EXPECT_FALSE(ParamTitle(editor, e.kind, e.code, k).touched) << "parameter " << k;
    // Expressions carry no title ids, with a parameter or without.
    if (e.kind == kExpression) {
      EXPECT_FALSE(editor.ExpressionTitle(e.code).touched);
    }
  }
}

TEST_F(EditorTest, CodesOutsideTheRegistryLeaveTheBufferUntouched) {
  struct KindCount {
    EditKind kind;
    Word count;
  };
  // The counts are written out again instead of taken from kMenus, so they have to be kept in step
  // with it when an entry is added.
  for (KindCount c : {KindCount{kCondition, 2}, KindCount{kAction, 28}, KindCount{kExpression, 15}}) {
    SCOPED_TRACE(KindName(c.kind));
    // 0x10000 and 0x10001 have the low 16 bits of codes 0 and 1, so a code cut to 16 bits would
    // wrongly find an entry.
    for (Word code : {-1, c.count, c.count + 1, 0x10000, 0x10001, INT_MIN, INT_MAX}) {
      SCOPED_TRACE(code);
      EXPECT_FALSE(editor.DisplayText(c.kind, code).touched);
      EXPECT_FALSE(ParamTitle(editor, c.kind, code, 0).touched);
      if (c.kind == kExpression) {
        EXPECT_FALSE(editor.ExpressionTitle(code).touched);
      }
    }
  }
}

TEST_F(EditorTest, CopiesNeverPassTheBufferSize) {
  const char* display = "Register MMF Function %0 with %1 params";  // the longest, 39 characters
  const char* title = "Minimum Parameter Count";                    // the longest, 23 characters
  const char* param = "1-based index";
  struct Case {
    const char* what;
    const char* whole;
    // A plain function pointer is enough, since the lambdas below capture nothing; each fixes the
    // entry and leaves the size open.
    Written (*ask)(Editor&, Word size);
  };
  const Case cases[] = {
      {"display text", display, [](Editor& e, Word size) { return e.DisplayText(kAction, 19, size); }},
      {"action title", title, [](Editor& e, Word size) { return e.Title(kAction, 19, 1, size); }},
      {"expression parameter", param, [](Editor& e, Word size) { return e.ExpressionParam(1, 0, size); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto length = static_cast<Word>(std::strlen(c.whole));
    // Without room for even the terminator, nothing may be written.
    for (Word size : {-1, 0}) EXPECT_FALSE(c.ask(editor, size).touched) << "size " << size;
    ExpectText(c.ask(editor, 1), "");
    ExpectText(c.ask(editor, 2), std::string(c.whole, 1).c_str());
    // A size equal to the length still loses one character to the terminator: 39 bytes hold 38
    // characters of the display text, and 40 are needed for the whole. The temporary string lives
    // until the call ends, so its c_str() stays valid.
    ExpectText(c.ask(editor, length), std::string(c.whole, static_cast<std::size_t>(length - 1)).c_str());
    ExpectText(c.ask(editor, length + 1), c.whole);
    ExpectText(c.ask(editor, length + 10), c.whole);
  }
}

// ---- Fixed answers

TEST_F(EditorTest, FixedAnswers) {
  struct Case {
    const char* name;
    // How many argument words the export is called with; the test passes exactly this many.
    std::size_t words;
    std::optional<Word> answer;  // none: the export answers nothing
  };
  // Empty braces in the last column mean no answer, which is not the same as an answer of 0: such
  // an export is called through Notify and no return value is looked at.
  const Case cases[] = {
      {"EditObject", 4, 1},
      {"PutObject", 4, {}},
      {"RemoveObject", 4, {}},
      {"DuplicateObject", 3, {}},
      {"LoadObject", 4, 0},
      {"UnloadObject", 3, {}},
      {"UpdateEditStructure", 2, 0},
      {"UpdateFileNames", 4, {}},
      {"GetParameterString", 5, {}},
      {"InitParameter", 3, {}},
      {"EditParameter", 3, {}},
      {"ReleaseProperties", 3, {}},
      {"GetPropCreateParam", 3, 0},
      {"ReleasePropCreateParam", 4, {}},
      {"GetPropValue", 3, 0},
      {"SetPropValue", 4, {}},
      {"GetPropCheck", 3, 0},
      {"SetPropCheck", 4, {}},
      {"EditProp", 3, 0},
      {"IsPropEnabled", 3, 1},
      {"GetTextCaps", 2, 0},
      {"GetTextFont", 5, 1},
      {"SetTextFont", 4, 1},
      {"GetTextClr", 2, 0},
      {"SetTextClr", 3, {}},
      {"GetTextAlignment", 2, 0},
      {"SetTextAlignment", 3, {}},
      {"IsTransparent", 5, 0},
      {"GetFilters", 4, 0},
      {"UsesFile", 2, 0},
      {"PrepareToWriteObject", 3, {}},
      {"CreateFromFile", 3, {}},
  };
  // Every word points at this block: an export that answers by a fixed value
  // writes nothing through its arguments.
  std::vector<char> block(256, '\x5C');
  const std::vector<char> untouched = block;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cast compiles only where a pointer fits in a Word, so this test also ties the build to
    // such a platform.
    const std::vector<Word> words(c.words, reinterpret_cast<Word>(block.data()));
    if (c.answer) {
      EXPECT_EQ(editor.Answer(c.name, words), *c.answer);
    } else {
      editor.Notify(c.name, words);
    }
    // Compared after each call, while the trace still names the export that wrote.
    EXPECT_EQ(block, untouched);
  }
}

TEST_F(EditorTest, ObjectRectIsThirtyTwoSquareFromLeftAndTop) {
  struct Case {
    RECT given;
    RECT expected;
  };
  // The right and bottom given are ignored and replaced: left -50 gives right -18. In the last
  // case INT_MAX + 32 wraps to INT_MIN + 31, while the top, 32 below the limit, just reaches
  // INT_MAX.
  const Case cases[] = {
      {{10, 20, 999, -999}, {10, 20, 42, 52}},
      {{0, 0, 0, 0}, {0, 0, 32, 32}},
      {{-50, -40, 7, 7}, {-50, -40, -18, -8}},
      {{INT_MAX, INT_MAX - 32, 0, 0}, {INT_MAX, INT_MAX - 32, INT_MIN + 31, INT_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.given.left) + "," + std::to_string(c.given.top));
    const RECT r = editor.ObjectRect(c.given);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST_F(EditorTest, GetPropertiesInsertsAnEmptyList) {
  int editData = 0;
  // The edit data is handed on as it came, null included, and neither it nor the master value
  // changes the answer.
  for (void* data : {static_cast<void*>(&editData), static_cast<void*>(nullptr)}) {
    for (Word master : {0, 1, 7}) {
      SCOPED_TRACE(master);
      PropertiesAnswer answer = editor.GetProperties(data, master);
      EXPECT_EQ(answer.returned, 1);
      // Has to be an ASSERT, as the first insert is read next.
      ASSERT_EQ(answer.inserts.size(), 1u);
      const PropertyInsert& insert = answer.inserts[0];
      EXPECT_EQ(insert.editData, data);
      EXPECT_EQ(insert.first, 1);
      // An empty list is still a list: the pointer is set, and its first entry of four zero words
      // ends it.
      EXPECT_NE(insert.properties, nullptr);
      EXPECT_EQ(insert.third, 1);
      EXPECT_EQ(insert.fourth, 1);
      EXPECT_EQ(insert.firstEntry, (std::array<Word, 4>{})) << "the first entry is the terminator";
    }
  }
}

// Calls the export directly with a record of zero bytes, which holds no routine to insert
// properties with, and then with no record. Both must return 1 without trying the insert.
TEST_F(EditorTest, GetPropertiesWithoutAnEditorRoutineStillAnswers) {
  using Fn = Word (ZELK_CALL*)(void*, void*, Word);
  auto getProperties = host.Export<Fn>("GetProperties");
  std::vector<std::byte> bare(Editor::kEditorRecordSize);
  EXPECT_EQ(getProperties(bare.data(), nullptr, 0), 1);
  EXPECT_EQ(getProperties(nullptr, nullptr, 0), 1);
}

TEST_F(EditorTest, ObjectInfosAndHelpFile) {
  const ObjInfos infos = editor.GetObjInfos();
  EXPECT_EQ(infos.name, "Zelk");
  EXPECT_EQ(infos.author, ZELK_AUTHOR);
  EXPECT_EQ(infos.copyright, ZELK_COPYRIGHT);
  EXPECT_EQ(infos.comment, "Another Lua Object");
  EXPECT_EQ(infos.www, ZELK_WEBSITE);
  EXPECT_EQ(editor.HelpFileName(), "Help\\zelk.chm");
  // A buffer the editor does not give is skipped.
  using Fn = void (ZELK_CALL*)(void*, void*, char*, char*, char*, char*, char*);
  char name[16] = "";
  // The four other buffers are null, and so are the first two arguments; the name must arrive all
  // the same.
  host.Export<Fn>("GetObjInfos")(nullptr, nullptr, name, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(name, "Zelk");
}

TEST_F(EditorTest, CreateObjectWarnsInAMessageBox) {
  // The list of boxes may hold some from earlier in the same process, so the test looks for one
  // more than before, not for exactly one.
  const std::size_t before = ZelkMessageBoxes().size();
#if !defined(_WIN32)
  ::testing::internal::CaptureStderr();
#endif
  const Word answer = editor.CreateObject();
#if !defined(_WIN32)
  // Reading the captured text also ends the capture, so it comes before the checks that follow.
  // Off Windows the box appears as a line on stderr, its caption in brackets before the text.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Zelk] This is a beta extension- use with caution!\n");
#endif
  EXPECT_EQ(answer, 0);
  // Stops the test if no box was added, since back() would then be an older box or none at all.
  ASSERT_EQ(ZelkMessageBoxes().size(), before + 1);
  const ZelkMessageBox& box = ZelkMessageBoxes().back();
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, "This is a beta extension- use with caution!");
  EXPECT_EQ(box.caption, "Zelk");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION)) << "style 64";
}

}  // namespace
