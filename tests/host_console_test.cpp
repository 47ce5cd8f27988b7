// The two exports for tools: a console chunk run as "Run Source String"
// runs one, and a watch's raw read of a variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/calling_convention.h"
#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

using Write = void (*)(const char* text, unsigned length, void* user);
using ConsoleRun = Word(ZELK_CALL*)(void* object, const char* chunk, Write write, void* user);
using PeekVariable = Word(ZELK_CALL*)(void* object, const char* name, Write write, void* user);

// The length is taken as given, so a zero byte inside the text survives: "a\0b" arrives as three
// characters. Appending one entry per call also lets a test tell one write of empty text from no
// write.
void Collect(const char* text, unsigned length, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(text, length);
}

class ConsoleTest : public HostTest {
 protected:
  ConsoleTest()
      : consoleRun(host.Export<ConsoleRun>("ZelkConsoleRun")), peek(host.Export<PeekVariable>("ZelkPeekVariable")) {}

  // Clearing first means a run that writes nothing leaves the list empty instead of showing the
  // lines of the run before. The chunk travels as a C string, so the zero byte in the test below
  // is spelled as a Lua escape.
  Word Console(const std::string& chunk) {
    written.clear();
    return consoleRun(zelk.record(), chunk.c_str(), Collect, &written);
  }
  Word Peek(const std::string& name) {
    written.clear();
    return peek(zelk.record(), name.c_str(), Collect, &written);
  }

  ConsoleRun consoleRun;
  PeekVariable peek;
  std::vector<std::string> written;  // one entry per call of the writer
};

// The cases share one Lua state and run in table order: the x set to 5 by the third is read back
// by the seventh. Their reports gather in errors as well, which is compared once at the end.
TEST_F(ConsoleTest, ChunksRunWithTheirResultsShownAsPrintShowsThem) {
  OpenAll();
  struct Case {
    const char* chunk;
    // 0 when the chunk ran, 1 when its text stops before it is complete, 2 when it failed and was
    // reported.
    Word status;
    std::vector<std::string> written;
  };
  // A chunk with results makes a single write with tabs between the values. "return ''" expects
  // one empty text, while a bare "return" expects no write, so the two must not be merged.
  const Case cases[] = {
      {"return 1 + 1", 0, {"2"}},
      {"=1, 'a', nil, true, 0.1, 1e20", 0, {"1\ta\tnil\ttrue\t0.1\t1e+20"}},
      {"x = 5", 0, {}},
      {"return", 0, {}},
      {"return ''", 0, {""}},
      {"return 'a\\0b'", 0, {std::string("a\0b", 3)}},
      {"return x, setmetatable({}, {__tostring = function() return 'P(3,4)' end})", 0, {"5\tP(3,4)"}},
      {"for i = 1, 3 do", 1, {}},
      {"x =", 1, {}},
      {"return 'unfinished", 1, {}},
      {"x = = 1", 2, {}},
      {"error('boom')", 2, {}},
      {"return setmetatable({}, {__tostring = function() error('bad show', 0) end})", 2, {}},
      {"return setmetatable({}, {__tostring = function() return {} end})", 2, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Console(c.chunk), c.status) << c.chunk;
    EXPECT_EQ(written, c.written) << c.chunk;
  }
  // One report for each of the four cases with status 2, in table order. The three with status 1
  // add nothing, or the list would be longer.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Error loading string: Syntax error",
                        "Error running string: [string \"error('boom')\"]:1: boom",
                        "Error running string: bad show",
                        "Error running string: '__tostring' must return a string",
                    }))
      << "incomplete chunks report nothing";
}

TEST_F(ConsoleTest, FailuresGiveTheSameDetailAsRunSourceString) {
  OpenAll();
  // The detail is saved before Run fails on the same chunk, because that failure sets the detail
  // anew.
  EXPECT_EQ(Console("local t = nil\nreturn t.x"), 2u);
  std::string detail = zelk.TextExpression(kErrorDetail);
  Run("local t = nil\nreturn t.x");
  EXPECT_EQ(zelk.TextExpression(kErrorDetail), detail);
  // Two empty details would compare equal above, so the content is checked too: the bad index
  // stands on the chunk's second line, hence ":2:".
  EXPECT_NE(detail.find("\nstack traceback:\n\t[string \"local t = nil...\"]:2: in main chunk"), std::string::npos)
      << detail;
}

TEST_F(ConsoleTest, FunctionsAndTablesShowTheirAddressAndValuesStayPut) {
  OpenAll();
  ASSERT_EQ(Console("t = {} return t, print"), 0u);
  ASSERT_EQ(written.size(), 1u);
  const std::string shown = written[0];
  // The address is written as the C library writes %p: with 0x or without.
  ASSERT_EQ(Console("return tostring(t) .. '\\t' .. tostring(print)"), 0u);
  // The second chunk returns one string with its own tab, which must equal the two values joined
  // by the writer. The table is still held by the global t, so its address is the same.
  EXPECT_EQ(shown, written.back());
  EXPECT_EQ(shown.rfind("table: ", 0), 0u) << shown;
  ASSERT_EQ(Console("n = 7 return n"), 0u);
  EXPECT_EQ(Console("return type(n)"), 0u);
  EXPECT_EQ(written, std::vector<std::string>{"number"}) << "shown on a copy";
}

// Results are dropped once shown: many more runs than the stack holds.
TEST_F(ConsoleTest, ResultsDoNotPileUpOnTheStack) {
  Word failures = 0;
  // 9000 runs with three results each make 27000 values. Counting the failures gives one message
  // at the end instead of thousands.
  for (int i = 0; i < 9000; ++i) failures += Console("return 1, 2, 3") != 0;
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ConsoleTest, AnInstanceWithoutALuaStateCannotRun) {
  EXPECT_EQ(consoleRun(nullptr, "return 1", Collect, &written), 3);
  EXPECT_EQ(peek(nullptr, "x", Collect, &written), 0);
  EXPECT_TRUE(written.empty());
}

// OpenAll is left out on purpose: showing a number or a boolean must not depend on the tostring
// that the base library brings.
TEST_F(ConsoleTest, WithoutAnyLibraryChunksRunAndShowTheirValues) {
  EXPECT_EQ(Console("return 2 ^ 10, {} ~= nil"), 0u);
  EXPECT_EQ(written, std::vector<std::string>{"1024\ttrue"});
}

// ---- Watches

// Texts quoted, tables as their first fields, sorted and cut.
TEST_F(ConsoleTest, AWatchReadsSetValuesAsAnAuthorReadsThem) {
  OpenAll();
  // many is filled from 10 down to 1, so the ascending order expected below cannot come from the
  // order of insertion.
  Run("score = 5 player = {pos = {x = 3.5}, name = 'Ann', alive = true}\n"
      "shown = setmetatable({}, {__tostring = function() return 'P' end})\n"
      "stats = {3, 1, hp = 2, ['a b'] = 'say \"hi\"\\n', [true] = 0} many = {} for i = 10, 1, -1 do many[i] = i end");
  struct Case {
    const char* name;
    Word found;
    std::vector<std::string> written;
  };
  // In stats the number keys come first, then the strings by text ("a b" before "hp"), then the
  // boolean; a key that is no plain name is bracketed and quoted. many has ten fields, of which
  // eight are shown before the dots.
  const Case cases[] = {
      {"score", 1, {"5"}},
      {"player.pos.x", 1, {"3.5"}},
      {"player.name", 1, {"\"Ann\""}},
      {"player.alive", 1, {"true"}},
      {"shown", 1, {"P"}},
      {"player.pos", 1, {"{x = 3.5}"}},
      {"stats", 1, {"{[1] = 3, [2] = 1, [\"a b\"] = \"say \\\"hi\\\"\\n\", hp = 2, [true] = 0}"}},
      {"many", 1, {"{[1] = 1, [2] = 2, [3] = 3, [4] = 4, [5] = 5, [6] = 6, [7] = 7, [8] = 8, ...}"}},
      {"missing", 0, {}},
      {"missing.deep.er", 0, {}},
      {"score.x", 0, {}},
      {"player.pos.y", 0, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Peek(c.name), c.found) << c.name;
    EXPECT_EQ(written, c.written) << c.name;
  }
}

TEST_F(ConsoleTest, AWatchChangesNothingTheSheetSees) {
  OpenAll();
  // Each metamethod leaves a trace in hits: 1 for an __index, 100 for the __tostring. before is
  // assigned once ahead of the count so that it is already a key of _G when the fields are
  // counted.
  Run("hits = 0\n"
      "proxy = setmetatable({}, {__index = function(t, k) hits = hits + 1 return 1 end})\n"
      "setmetatable(_G, {__index = function(t, k) hits = hits + 1 end})\n"
      "bad = setmetatable({}, {__tostring = function() hits = hits + 100 error('no') end})\n"
      "function count() local n = 0 for _ in pairs(_G) do n = n + 1 end return n end\n"
      "before = 0 before = count()");
  const int raisedBefore = zelk.raised(kOnError);
  for (const char* name : {"nothing", "nothing.below", "proxy.field", "proxy.a.b", "hits.x"}) {
    EXPECT_EQ(Peek(name), 0u) << name;
  }
  EXPECT_EQ(Peek("bad"), 1u);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], "{}") << "the fields when __tostring raises";
  // count() returns before after becomes a field, so both counts cover the same keys unless a
  // watch added one. rawget and rawset keep this check itself from running the __index of _G.
  Run("after = count() rawset(_G, 'nothingIsNil', rawget(_G, 'nothing') == nil)");
  // 100 is exactly one __tostring, from the watch on bad; a single __index would have made it 101.
  EXPECT_EQ(zelk.TextExpression(kStringVar, {Text("hits")}), "100") << "no __index ran";
  EXPECT_EQ(zelk.TextExpression(kStringVar, {Text("after")}), zelk.TextExpression(kStringVar, {Text("before")}));
  EXPECT_EQ(zelk.IntegerExpression(kBooleanVar, {Text("nothingIsNil")}), 1);
  EXPECT_EQ(zelk.raised(kOnError), raisedBefore);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ConsoleTest, AWatchBeforeOpenBaseFindsNothingAndReportsNothing) {
  EXPECT_EQ(Peek("x"), 0u);
  EXPECT_EQ(Peek("a.b"), 0u);
  EXPECT_EQ(zelk.raised(kOnError), 0);
}

}  // namespace
}  // namespace zelk::testing
