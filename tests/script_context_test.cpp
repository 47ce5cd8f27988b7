// The script context on its own: that scripts leave nothing on the Lua stack, which
// libraries each index opens, and how dotted names resolve.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/error_record.h"
#include "host/instances.h"
#include "context/libraries.h"
#include "context/name_path.h"
#include "context/run_scripts.h"
#include "extension/context_owner.h"

namespace zelk {
namespace {

// Google Test builds a new fixture for each test, so each starts from a freshly initialised
// context, with no libraries or globals left by another test.
class ContextTest : public ::testing::Test {
 protected:
  ContextTest() { context.Initialise(); }

  lua_State* L() { return context.state(); }
  const std::string& LastError() { return ErrorRecord::Get().lastError(); }

  // Runs source without going through the context, for setting up a case.
  void Prepare(const char* source) {
    // A failed ASSERT returns from Prepare alone, so the calling test goes on. On success the
    // whole stack is emptied, not only the chunk's results, so slots a test still wants to count
    // or compare must be looked at before the next Prepare.
    ASSERT_EQ(luaL_dostring(L(), source), 0) << lua_tostring(L(), -1);
    lua_settop(L(), 0);
  }

  bool GlobalIs(const char* name, int type) {
    lua_getglobal(L(), name);
    bool is = lua_type(L(), -1) == type;
    lua_pop(L(), 1);
    return is;
  }

  extension::ContextOwner context;
};

TEST_F(ContextTest, NewStateHoldsDoCallAndMmfButNoLibrary) {
  EXPECT_TRUE(context.ready());
  EXPECT_TRUE(GlobalIs("DoCall", LUA_TFUNCTION));
  EXPECT_TRUE(GlobalIs("mmf", LUA_TTABLE));
  for (const char* name : {"_G", "print", "string", "table", "io", "bit"})
    EXPECT_TRUE(GlobalIs(name, LUA_TNIL)) << name;
  EXPECT_EQ(lua_gettop(L()), 0);
}

// Nothing of a chunk stays: neither its results nor its error value.
TEST_F(ContextTest, ScriptsLeaveNothingOnTheStack) {
  OpenLibrary(context, Library::kBase);
  // Two hundred rounds of ten results would leave 2000 slots behind if RunString kept them, so
  // even a leak of one slot a round would show.
  for (int i = 0; i < 200; ++i) RunString(context, "return 1, 2, 3, 4, 5, 6, 7, 8, 9, 10");
  EXPECT_EQ(lua_gettop(L()), 0);

  RunString(context, "");
  EXPECT_EQ(lua_gettop(L()), 0);

  // Level 0 keeps Lua from putting a position before the message, which lets the report be
  // compared whole. The error function comes from the base library opened above.
  RunString(context, "x = 1; error('boom', 0)");
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_EQ(LastError(), "Error running string: boom");
  EXPECT_TRUE(GlobalIs("x", LUA_TNUMBER)) << "effects before the failure stay";

  RunString(context, "x = = 1");
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_EQ(LastError(), "Error loading string: Syntax error");
}

struct LibraryCase {
  std::optional<Library> library;  // none: all of them
  std::vector<const char*> opened;
};

class LibraryTest : public ContextTest, public ::testing::WithParamInterface<LibraryCase> {};

const char* const kLibraryGlobals[] = {"_G", "coroutine", "package", "table", "io", "os", "string", "math", "debug", "bit"};

TEST_P(LibraryTest, EachIndexOpensWhatItNamesAndNothingElse) {
  const LibraryCase& c = GetParam();
  for (int round = 0; round < 2; ++round) {  // twice is harmless
    c.library ? OpenLibrary(context, *c.library) : OpenAllLibraries(context);
    EXPECT_EQ(lua_gettop(L()), 0);
  }
  for (const char* name : kLibraryGlobals) {
    // The probe works in both directions: a listed global must exist and an unlisted one must be
    // nil, so opening too much fails as well as opening too little.
    bool expected = std::find_if(c.opened.begin(), c.opened.end(),
                                 [&](const char* o) { return std::string(o) == name; }) != c.opened.end();
    EXPECT_EQ(!GlobalIs(name, LUA_TNIL), expected) << name << " after library " << (c.library ? static_cast<int>(*c.library) : -1);
  }
}

// kBase brings coroutine along with _G, since Lua 5.1's base library registers both. The last case
// passes index 9 and expects none of the probed globals.
INSTANTIATE_TEST_SUITE_P(
    Indices, LibraryTest,
    ::testing::Values(LibraryCase{std::nullopt, {"_G", "coroutine", "package", "table", "io", "os", "string", "math", "debug", "bit"}},
                      LibraryCase{Library::kBase, {"_G", "coroutine"}}, LibraryCase{Library::kIo, {"io"}},
                      LibraryCase{Library::kTable, {"table"}}, LibraryCase{Library::kPackage, {"package"}},
                      LibraryCase{Library::kOs, {"os"}}, LibraryCase{Library::kString, {"string"}},
                      LibraryCase{Library::kDebug, {"debug"}}, LibraryCase{Library::kMath, {"math"}},
                      LibraryCase{Library::kBit, {"bit"}}, LibraryCase{static_cast<Library>(9), {}}));

TEST_F(ContextTest, OpenedLibrariesWork) {
  OpenLibrary(context, Library::kBit);
  Prepare("r = bit.band(7, 3)");
  lua_getglobal(L(), "r");
  EXPECT_EQ(lua_tonumber(L(), -1), 3);
  lua_pop(L(), 1);
  // A type error inside the bit library unwinds like any Lua error.
  OpenLibrary(context, Library::kBase);
  RunString(context, "bit.band({})");
  EXPECT_NE(LastError().find("bad argument"), std::string::npos) << LastError();

  OpenLibrary(context, Library::kPackage);
  EXPECT_TRUE(GlobalIs("require", LUA_TFUNCTION));
}

// ---- name paths

class NamePathTest : public ContextTest {
 protected:
  NamePathTest() { OpenAllLibraries(context); }
};

TEST_F(NamePathTest, PlainNameIsAKeyOfTheGlobals) {
  NameResolution r = ResolveNamePath(context, "f");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.key, "f");
  // The start table sits in slot 1 and the real globals go in slot 2; the raw comparison asks
  // whether they are one table, without metamethods.
  ASSERT_EQ(lua_gettop(L()), 1);
  lua_pushvalue(L(), LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_rawequal(L(), 1, 2));
}

TEST_F(NamePathTest, WalkCreatesMissingTables) {
  NameResolution r = ResolveNamePath(context, "a.b.c");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.key, "c");
  // One slot each for the globals, a and a.b. The last component is only returned as the key, so c
  // itself is not created.
  ASSERT_EQ(lua_gettop(L()), 3);
  lua_settop(L(), 0);
  Prepare("assert(type(a) == 'table' and type(a.b) == 'table' and a.b.c == nil)");
}

TEST_F(NamePathTest, ExistingTableIsTheContainer) {
  NameResolution r = ResolveNamePath(context, "string.format");
  EXPECT_EQ(r.key, "format");
  ASSERT_EQ(lua_gettop(L()), 2);
  lua_getglobal(L(), "string");
  EXPECT_TRUE(lua_rawequal(L(), 2, 3));
}

TEST_F(NamePathTest, EmptyComponentsAreOrdinaryKeys) {
  struct Case {
    const char* name;
    const char* key;
    int slots;
    const char* check;
  };
  // The slot count is the number of dots plus one: p..q splits into p, an empty component and q,
  // which leaves the globals, p and p[''] on the stack and q as the key.
  const Case cases[] = {
      {"p..q", "q", 3, "assert(type(p['']) == 'table')"},
      {"", "", 1, "assert(true)"},
      {"t.", "", 2, "assert(type(t) == 'table')"},
      {".k", "k", 2, "assert(type(_G['']) == 'table')"},
  };
  for (const Case& c : cases) {
    NameResolution r = ResolveNamePath(context, c.name);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.failure, "") << c.name;
    EXPECT_EQ(r.key, c.key) << c.name;
    EXPECT_EQ(lua_gettop(L()), c.slots) << c.name;
    lua_settop(L(), 0);
    Prepare(c.check);
  }
}

TEST_F(NamePathTest, IndexingANonTableFailsWithItsTypeName) {
  Prepare("x = 5; s = 'str'; fn = print; flag = true; u = newproxy()");
  struct Case {
    const char* name;
    const char* report;
  };
  // The string case matters because, with the string library open, plain Lua would answer s.len
  // through the strings' metatable; the walk refuses it. The report names the component that
  // stopped the walk, so made.u.z blames u and not the whole path.
  const Case cases[] = {
      {"x.y", "Attempt to index field 'x' (a number value)"},
      {"s.len", "Attempt to index field 's' (a string value)"},
      {"fn.z", "Attempt to index field 'fn' (a function value)"},
      {"flag.z", "Attempt to index field 'flag' (a boolean value)"},
      {"made.u.z", "Attempt to index field 'u' (a userdata value)"},
  };
  Prepare("made = {u = newproxy()}");
  for (const Case& c : cases) {
    NameResolution r = ResolveNamePath(context, c.name);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.key, "") << c.name;
    EXPECT_EQ(r.failure, c.report) << c.name;
    lua_settop(L(), 0);
  }
  ResolveNamePath(context, "x.y");
  ASSERT_EQ(lua_gettop(L()), 2) << "the start table and the value that stopped the walk";
  EXPECT_EQ(lua_tonumber(L(), 2), 5);
}

TEST_F(NamePathTest, MissingOrReplacedGlobalTableFailsWithoutIndexingIt) {
  // A context without the base library has no _G global, and the walk finds its start table by
  // that name, so even a plain name fails.
  extension::ContextOwner bare;
  bare.Initialise();
  NameResolution r = ResolveNamePath(bare, "f");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure,
            "'_G' is not a table: open the base library first (\"Open Base\" or \"Open All Libraries\")");

  // Assigning _G replaces only a field of the globals table. The table itself lives on, yet the
  // walk goes by the field and stops at 42.
  Prepare("_G = 42");
  r = ResolveNamePath(context, "a.b");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, "Attempt to index field '_G' (a number value)");
}

TEST_F(NamePathTest, RaisingMetamethodIsAFailedResolution) {
  Prepare("setmetatable(_G, {__index = function(t, k) error('no global ' .. k, 0) end})");
  NameResolution r = ResolveNamePath(context, "zz.y");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.key, "");
  EXPECT_EQ(r.failure, "Error resolving 'zz.y': no global zz");

  // Reading a from guarded gives nil, so the walk tries to create it and runs into __newindex. The
  // raised value is a table with no text, so the report gives its type.
  Prepare("guarded = setmetatable({}, {__newindex = function() error({}) end})");
  r = ResolveNamePath(context, "guarded.a.b");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, "Error resolving 'guarded.a.b': (error object is a table value)");

  // The start table's own read runs through the globals' metatable too.
  Prepare("rawset(_G, '_G', nil)");
  r = ResolveNamePath(context, "f");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, "Error resolving 'f': no global _G");
  EXPECT_EQ(lua_gettop(L()), 1) << "the error value stands in the start table's place";
}

TEST_F(NamePathTest, LongPathsGetTheirRoomFirst) {
  std::string name = "deep";
  // The name gets 501 components: the last is the key, and the other 500 tables plus the globals
  // take 501 slots.
  for (int i = 0; i < 500; ++i) name += ".n";
  NameResolution r = ResolveNamePath(context, name);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(lua_gettop(L()), 501);
  lua_settop(L(), 0);

  // 9000 dots ask for more than the 8000 slots Lua 5.1 grants a C function by default. The refusal
  // leaves the stack empty, with neither a start table nor an error value on it.
  std::string tooLong(9000, '.');
  r = ResolveNamePath(context, tooLong);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, "Stack error: cannot grow stack");
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST(TypeNameTest, EveryLuaTypeAndUnknown) {
  // LUA_TNONE is -1 and 9 is one past LUA_TTHREAD, so the table steps off both ends of Lua's type
  // numbers.
  const std::pair<int, const char*> cases[] = {
      {LUA_TNIL, "nil"},         {LUA_TBOOLEAN, "boolean"},   {LUA_TLIGHTUSERDATA, "lightuserdata"},
      {LUA_TNUMBER, "number"},   {LUA_TSTRING, "string"},     {LUA_TTABLE, "table"},
      {LUA_TFUNCTION, "function"}, {LUA_TUSERDATA, "userdata"}, {LUA_TTHREAD, "thread"},
      {LUA_TNONE, "unknown"},    {9, "unknown"}};
  for (auto [type, name] : cases) EXPECT_STREQ(TypeName(type), name) << type;
}

// No instance exists in this process: a report stores its text and raises nothing.
TEST(ErrorRecordTest, ReportWithoutInstanceOnlyStoresTheText) {
  ASSERT_EQ(host::Instances::Get().current(), nullptr);
  ErrorRecord::Get().Report("nobody listens");
  EXPECT_EQ(ErrorRecord::Get().lastError(), "nobody listens");
}

}  // namespace
}  // namespace zelk
