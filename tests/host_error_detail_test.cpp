// ErrorDetail$(: the last error with all that Lua said, collected with no
// library open; and the texts that name what the author wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

// These tests provoke Lua errors through the host's actions and compare two texts: the short
// report, and the detail, which begins with that report and goes on with what Lua added. More()
// checks that beginning and returns only the addition, so a test can state each part by itself.
// The report and the detail belong to the last error, so both have to be read before the next
// failing action. Syntax errors add the compiler's message, run-time errors a traceback, and
// errors in which Lua had no part add nothing.
class ErrorDetailTest : public HostTest {
 protected:
  std::string Detail() { return zelk.TextExpression(kErrorDetail); }
  // What the detail adds to ErrorString$(, after its line.
  std::string More() {
    // The check does not end the test, so a wrong beginning is reported and the comparison in the
    // caller still runs.
    std::string detail = Detail();
    std::string error = LastError();
    EXPECT_EQ(detail.rfind(error, 0), 0u) << "the detail starts with the report: " << detail;
    // The extra one skips the line break after the report: a 34-character report puts the addition
    // at offset 35. Equal lengths must take the empty branch, because substr throws when its start
    // lies past the end.
    return detail.size() > error.size() ? detail.substr(error.size() + 1) : "";
  }
  // Reads a global that a script has set, which lets a test compare the host's text with one Lua
  // made itself.
  std::string Global(const std::string& name) { return zelk.TextExpression(kStringVar, {Text(name)}); }
};

TEST_F(ErrorDetailTest, IsEmptyBeforeAnyErrorAndATextResult) {
  EXPECT_EQ(Detail(), "");
  Run("x = = 1");
  EXPECT_EQ(zelk.Expression(kErrorDetail).kind, Result::kText);
}

TEST_F(ErrorDetailTest, ASyntaxErrorGivesTheCompilersMessageWithChunkAndLine) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"x = = 1", "[string \"x = = 1\"]:1: unexpected symbol near '='"},
      {"a = 1\nb = 2\nc = = 3", "[string \"a = 1...\"]:3: unexpected symbol near '='"},
      {"function f()\n  return 1\n", "[string \"function f()...\"]:3: 'end' expected (to close 'function' at line 1) near '<eof>'"},
  };
  for (const Case& c : cases) {
    Run(c.source);
    EXPECT_EQ(LastError(), "Error loading string: Syntax error") << "the report keeps its text";
    EXPECT_EQ(More(), c.message) << c.source;
  }
}

TEST_F(ErrorDetailTest, ASyntaxErrorInAFileNamesTheFileAndLine) {
  const std::string path = ::testing::TempDir() + "zelk_detail_ai.lua";
  std::ofstream(path) << "function think()\n  if ready then\n    act()\nend\n";
  zelk.Action(kRunSourceFile, {Text(path)});
  // Removed before the expectations; the texts have to come from what was recorded, not from the
  // file.
  std::remove(path.c_str());
  EXPECT_EQ(LastError(), "Error loading file '" + path + ": Syntax error");
  // A file chunk is named by its path alone. Lua shortens long chunk names, so this comparison
  // needs a fairly short temporary directory.
  EXPECT_EQ(More(), path + ":5: 'end' expected (to close 'function' at line 1) near '<eof>'");
}

// Lua's own debug.traceback, taken on the line that raises, is what the
// detail gives below the 'error' function's level.
TEST_F(ErrorDetailTest, ARuntimeErrorGivesLuasTraceback) {
  OpenAll();
  // Both calls stand on one line so that the two tracebacks give the same line number for inner.
  // Level 1 starts the traceback at inner itself, and the empty message makes it begin with a line
  // break.
  Run("function inner() seen = debug.traceback('', 1) error('boom') end\n"
      "function outer() inner() end");
  Call("outer");
  EXPECT_EQ(LastError().rfind("Error calling 'outer': ", 0), 0u) << LastError();
  std::string expected = Global("seen");
  // Must hold before the insert below, whose position would otherwise lie past the end of a
  // shorter text.
  ASSERT_EQ(expected.rfind("\nstack traceback:\n", 0), 0u) << expected;
  // When the host collects its traceback, 'error' is still running on top of inner, so its level
  // comes first, right after the heading.
  expected.insert(std::string("\nstack traceback:").size(), "\n\t[C]: in function 'error'");
  // The leading line break is dropped because More() has already skipped the one after the report.
  EXPECT_EQ(More(), expected.substr(1));
}

TEST_F(ErrorDetailTest, ADeepTracebackKeepsItsFirstAndLastLevelsWithinAFewKilobytes) {
  OpenAll();
  // The "+ 1" prevents a tail call, so each recursion keeps its own level on the stack; a tail
  // call would leave almost nothing to trace.
  Run("function deep(n) if n == 0 then error('bottom') end return deep(n - 1) + 1 end");
  PushNumber(5000);
  Call("deep");
  std::string more = More();
  ASSERT_EQ(more.rfind("stack traceback:\n\t[C]: in function 'error'\n", 0), 0u) << more;
  std::size_t lines = 0, ellipsis = 0;
  // Each level begins with a line break and a tab, so counting that pair counts levels and leaves
  // out the heading.
  for (std::size_t at = more.find("\n\t"); at != std::string::npos; at = more.find("\n\t", at + 1)) {
    ++lines;
    if (more.compare(at, 6, "\n\t...\n") == 0) ellipsis = lines;
  }
  EXPECT_EQ(lines, 23u) << "twelve levels, the cut, ten levels";
  EXPECT_EQ(ellipsis, 13u);
  EXPECT_LE(more.size(), 4096u);
}

// Long function names fill the buffer before the levels run out: the cut
// must show, or the reader takes the traceback for whole.
TEST_F(ErrorDetailTest, ATracebackBeyondFourKilobytesEndsWithItsCutMarker) {
  OpenAll();
  // Eleven of the first twelve levels carry this name, over 4400 characters in all, so the 4096
  // limit is met before the cut by levels.
  const std::string name(400, 'f');
  Run("function " + name + "(n) if n == 0 then error('bottom') end return " + name + "(n - 1) + 1 end");
  PushNumber(30);
  Call(name);
  const std::string more = More();
  ASSERT_EQ(more.rfind("stack traceback:\n\t[C]: in function 'error'\n", 0), 0u) << more;
  const std::string marker = "\n\t(traceback cut at 4 KB)";
  // Without this a shorter text would make the subtraction below wrap round, and substr would
  // throw.
  ASSERT_GE(more.size(), marker.size());
  EXPECT_EQ(more.substr(more.size() - marker.size()), marker);
  EXPECT_LE(more.size(), 4096u);
  // The first match is also the last possible one, so the marker cannot occur earlier as well.
  EXPECT_EQ(more.find(marker), more.size() - marker.size()) << "one marker, at the end";
}

TEST_F(ErrorDetailTest, TracebacksNeedNoLibraryOpen) {
  // Indexing a nil local raises without calling any library function, so the script needs nothing
  // opened. The traceback therefore cannot depend on the script's debug library.
  Run("local t = nil\nlocal v = t.field");
  EXPECT_EQ(LastError(), "Error running string: [string \"local t = nil...\"]:2: attempt to index local 't' (a nil value)");
  EXPECT_EQ(More(), "stack traceback:\n\t[string \"local t = nil...\"]:2: in main chunk");
}

TEST_F(ErrorDetailTest, ErrorsOfHostFunctionsAndVariablesCarryTheirTraceback) {
  OpenAll();
  zelk.Action(kRegisterFunction, {Text("ping"), Int(0)});
  Run("ping({})");
  EXPECT_EQ(LastError(), "DoCall: Invalid parameter type at index 2 in function 'ping'");
  EXPECT_EQ(More(), "stack traceback:\n\t[string \"function ping (...)...\"]:5: in function 'ping'\n"
                    "\t[string \"ping({})\"]:1: in main chunk");

  Run("guarded = setmetatable({}, {__index = function(t, k) error('no ' .. k) end})");
  zelk.FloatExpression(kNumericVar, {Text("guarded.speed")});
  EXPECT_EQ(LastError(), "Error reading variable 'guarded.speed': [string \"guarded = setmetatable({}, {__index = funct...\"]:1: no speed");
  EXPECT_NE(More().find("\n\t[C]: in function 'error'\n"), std::string::npos) << Detail();

  // Level 0 keeps the chunk and line out of the message, so the report can be compared whole.
  Run("function raises() error('from a host call', 0) end\n"
      "function viaHost() ping() end");
  // The failing call runs inside the event of another call. viaHost itself then ends without an
  // error, so the inner record is still there to read.
  zelk.OnEvent(kOnFunction, {Text("ping")}, [&] { Call("raises"); });
  Call("viaHost");
  EXPECT_EQ(LastError(), "Error calling 'raises': from a host call");
  EXPECT_EQ(More().rfind("stack traceback:\n\t[C]: in function 'error'\n", 0), 0u) << Detail();
}

// A metamethod met while a dotted name is resolved, on the way or for the
// function's own lookup, raises as any Lua code does: line 2 of the chunk
// that defined it stands in the traceback.
struct ResolvingCase {
  const char* what;
  const char* guard;  // the second line of the chunk that sets the metamethod
  // A plain function pointer, so the lambdas capture nothing and get the instance as their
  // argument.
  void (*act)(Instance& zelk);
  const char* report;
};

// Any key missing from this empty table raises. For 'locked.inner.x' the lookup stops at inner and
// x is never reached, so the message is "no inner".
const char kLocked[] = "locked = setmetatable({}, {__index = function(t, k) error('no ' .. k, 0) end})";

// The wording shows how far a name got. In 'locked.inner.obj:m' the path to the object's container
// fails, which is "resolving"; in 'locked.inner:m' the object's own lookup fails, which is already
// "calling".
const ResolvingCase kResolvingCases[] = {
    {"a variable read", kLocked,
     [](Instance& z) { z.FloatExpression(kNumericVar, {Text("locked.inner.x")}); },
     "Error resolving 'locked.inner.x': no inner"},
    {"a variable write", kLocked,
     [](Instance& z) { z.Action(kSetStringVariable, {Text("locked.inner.x"), Text("v")}); },
     "Error resolving 'locked.inner.x': no inner"},
    {"a missing table made on a write", "sealed = setmetatable({}, {__newindex = function(t, k) error('sealed ' .. k, 0) end})",
     [](Instance& z) { z.Action(kSetNumericVariable, {Text("sealed.part.x"), Float(1)}); },
     "Error resolving 'sealed.part.x': sealed part"},
    {"a function's name", kLocked,
     [](Instance& z) { z.Action(kCallFunction, {Text("locked.inner.f")}); },
     "Error resolving 'locked.inner.f': no inner"},
    {"a method's container", kLocked,
     [](Instance& z) { z.Action(kCallFunction, {Text("locked.inner.obj:m")}); },
     "Error resolving 'locked.inner.obj:m': no inner"},
    {"a method's object", kLocked,
     [](Instance& z) { z.Action(kCallFunction, {Text("locked.inner:m")}); },
     "Error calling 'locked.inner:m': no inner"},
    {"a method's own lookup", kLocked,
     [](Instance& z) { z.Action(kCallFunction, {Text("locked:m")}); },
     "Error calling 'locked:m': no m"},
    {"the globals themselves", "setmetatable(_G, {__index = function(t, k) error('no global ' .. k, 0) end})",
     [](Instance& z) { z.Action(kCallFunction, {Text("absent.f")}); },
     "Error resolving 'absent.f': no global absent"},
};

TEST_F(ErrorDetailTest, AMetamethodRaisingWhileANameResolvesGivesItsTraceback) {
  OpenAll();
  for (const ResolvingCase& c : kResolvingCases) {
    Run(std::string("-- guard\n") + c.guard);
    c.act(zelk);
    EXPECT_EQ(LastError(), c.report) << c.what;
    EXPECT_EQ(More().rfind("stack traceback:\n\t[C]: in function 'error'\n"
                           "\t[string \"-- guard...\"]:2: in function <[string \"-- guard...\"]:2>\n", 0), 0u)
        << c.what << ": " << Detail();
    // A guard on the globals would otherwise raise for any missing global in a case that followed.
    Run("setmetatable(_G, nil)");
  }
}

// With the handler's slot taken by a script the lookups still run
// protected; they only have no traceback to give.
TEST_F(ErrorDetailTest, AResolvingErrorWithTheHandlerReplacedIsTheReportAlone) {
  OpenAll();
  // The script puts print into slot 1 of the registry, the handler's place.
  Run(std::string(kLocked) + "\ndebug.getregistry()[1] = print");
  for (const char* name : {"locked.inner.f", "locked:m"}) {
    Call(name);
    EXPECT_NE(LastError().find("no "), std::string::npos) << name << ": " << LastError();
    // Equality also shows that no traceback of an earlier error is left behind.
    EXPECT_EQ(Detail(), LastError()) << name;
  }
  zelk.FloatExpression(kNumericVar, {Text("locked.inner.x")});
  EXPECT_EQ(LastError(), "Error resolving 'locked.inner.x': no inner");
  EXPECT_EQ(Detail(), LastError());
}

TEST_F(ErrorDetailTest, EqualsErrorStringWhenLuaSaidNoMore) {
  OpenAll();
  // First an error with a traceback, so that the shorter ones below have something to replace.
  Run("error('first')");
  ASSERT_NE(Detail(), LastError());
  zelk.FloatExpression(kNumericReturn, {Int(7)});
  EXPECT_EQ(LastError(), "Invalid return index");
  EXPECT_EQ(Detail(), LastError());
  zelk.Action(kRegisterFunction, {Text("a b"), Int(0)});
  EXPECT_EQ(Detail(), LastError());
}

TEST_F(ErrorDetailTest, AnOnErrorEventReadsItsOwnDetailWhileNestedErrorsReplaceIt) {
  OpenAll();
  std::vector<std::string> seen;
  zelk.OnEvent(kOnError, [&] {
    seen.push_back(Detail());
    // Only the first event runs the second bad script. Without the condition each nested event
    // would cause another, without end.
    if (seen.size() == 1) Run("y = = 2");
  });
  Run("x = = 1");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("\"x = = 1\"]:1:"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("\"y = = 2\"]:1:"), std::string::npos) << seen[1];
}

// ---- Texts that name what the author wrote

TEST_F(ErrorDetailTest, BeforeOpenBaseNamesAndVariablesSayToOpenIt) {
  const std::string expected =
      "'_G' is not a table: open the base library first (\"Open Base\" or \"Open All Libraries\")";
  zelk.Action(kSetNumericVariable, {Text("score"), Float(1)});
  EXPECT_EQ(LastError(), expected);
  zelk.FloatExpression(kNumericVar, {Text("player.x")});
  EXPECT_EQ(LastError(), expected);
  Call("ui.show");
  EXPECT_EQ(LastError(), expected);
  // Registration reports in its own words: it names the part of the name that is not a table, not
  // the missing library.
  zelk.Action(kRegisterFunction, {Text("ui.show"), Int(0)});
  EXPECT_EQ(LastError(), "Could not register function 'ui.show': 'ui' is not a table");
}

}  // namespace
}  // namespace zelk::testing
