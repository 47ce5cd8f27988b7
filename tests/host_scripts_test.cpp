// "Run Source File" and "Run Source String": what they run and every text
// they report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/host_fixture.h"
#include "tests/temp_folder.h"

namespace zelk::testing {
namespace {

// Runs Lua source from files and from strings through the extension's actions, then compares the
// collected error texts in full. Files are written to a temporary folder and run by path.
// Comparing the whole error list also proves that each failure is reported once and in order.
// Later scripts run in the same Lua state, so a test can check with an assert what an earlier one
// defined.
class ScriptsTest : public HostTest {
 protected:
  ScriptsTest() { OpenAll(); }

  std::string File(const std::string& name, const std::string& source) { return folder.Write(name, source); }

  void RunFile(const std::string& path) { zelk.Action(kRunSourceFile, {Text(path)}); }

  // Must stay declared before dir, whose initializer calls it; members are initialized in order of
  // declaration.
  TempFolder folder{"zelk-scripts"};
  const std::string dir = folder.Path("");
};

TEST_F(ScriptsTest, FileRunsAndItsDefinitionsStay) {
  RunFile(File("ok.lua", "function twice(x) return 2 * x end"));
  Run("assert(twice(21) == 42)");
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ScriptsTest, FileFailuresReportTheirTexts) {
  std::string bad = File("bad.lua", "x = = 1");
  std::string boom = File("boom.lua", "error('boom')");
  std::string table = File("table.lua", "error({})");
  // No file of this name was written to the folder, so this one fails before Lua sees any source.
  RunFile("x.lua");
  RunFile(bad);
  RunFile(boom);
  RunFile(table);
  // The path of boom.lua appears twice: once from the report and once from the position that Lua
  // puts before the message. An error object that is a table has no text, so its type is named
  // instead.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Error loading file 'x.lua': File not found",
                        "Error loading file '" + bad + ": Syntax error",
                        "Error running file '" + boom + "': " + boom + ":1: boom",
                        "Error running file '" + table + "': (error object is a table value)",
                    }));
}

TEST_F(ScriptsTest, StringFailuresReportTheirTexts) {
  struct Case {
    const char* source;
    const char* report;
  };
  // Level 0 in error() leaves out the position, so 'boom' arrives bare; without it Lua adds the
  // chunk and line. A number raised as an error reads as its digits.
  const Case cases[] = {
      {"x = = 1", "Error loading string: Syntax error"},
      {"error('boom', 0)", "Error running string: boom"},
      {"error('boom')", "Error running string: [string \"error('boom')\"]:1: boom"},
      {"error(nil)", "Error running string: (error object is a nil value)"},
      {"error(true)", "Error running string: (error object is a boolean value)"},
      {"error(12, 0)", "Error running string: 12"},
      {"local t = nil; t.x = 1", "Error running string: [string \"local t = nil; t.x = 1\"]:1: attempt to index local 't' (a nil value)"},
  };
  for (const Case& c : cases) {
    errors.clear();
    Run(c.source);
    EXPECT_EQ(errors, std::vector<std::string>{c.report}) << c.source;
  }
}

// A named chunk reads NAME:LINE: in its errors, its compiler's message and
// its traceback; the texts around them are those of "Run Source String".
TEST_F(ScriptsTest, NamedStringsReadTheirNameWhereLuaNamesTheChunk) {
  struct Case {
    const char* name;
    const char* source;
    const char* report;
    const char* detailHas;
  };
  const Case cases[] = {
      {"enemy/ai", "local a = 1\n\nerror('boom')", "Error running string: enemy/ai:3: boom",
       "\n\tenemy/ai:3: in main chunk"},
      {"save", "x = = 1", "Error loading string: Syntax error", "\nsave:1: unexpected symbol near '='"},
      {"", "error('boom')", "Error running string: [string \"error('boom')\"]:1: boom", "[string \"error('boom')\"]:1: in main chunk"},
      {"a name longer than Lua keeps of it, sixty characters and some more", "error('x')",
       "Error running string: a name longer than Lua keeps of it, sixty characters and so:1: x", ""},
  };
  for (const Case& c : cases) {
    errors.clear();
    zelk.Action(kRunSourceStringNamed, {Text(c.name), Text(c.source)});
    EXPECT_EQ(errors, std::vector<std::string>{c.report}) << c.name;
    // The error string carries only the short report; the traceback, or the compiler's own message
    // with its line, is read from the detail expression.
    EXPECT_NE(zelk.TextExpression(kErrorDetail).find(c.detailHas), std::string::npos) << zelk.TextExpression(kErrorDetail);
  }
  // Functions it defines keep the name in what they raise later.
  zelk.Action(kRunSourceStringNamed, {Text("lib"), Text("function f()\n  error('late')\nend")});
  // Drops the report left by the last case, so the comparison below sees only the one from the
  // call.
  errors.clear();
  Call("f");
  EXPECT_EQ(errors, std::vector<std::string>{"Error calling 'f': lib:2: late"});
}

TEST_F(ScriptsTest, SuccessfulAndEmptyChunksReportNothing) {
  for (const char* source : {"", "return 1, 2", "local a = 1", "-- only a comment"}) Run(source);
  EXPECT_EQ(zelk.raised(kOnError), 0);
}

TEST_F(ScriptsTest, RelativePathsAreTakenFromTheCurrentDirectory) {
  std::string path = File("relative.lua", "relative_ran = true");
  const auto cwd = std::filesystem::current_path();
  // The current directory belongs to the whole process. It is put back right after the run, or
  // later tests would resolve their relative paths in this folder.
  std::filesystem::current_path(dir);
  RunFile("relative.lua");
  std::filesystem::current_path(cwd);
  Run("assert(relative_ran)");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ScriptsTest, PrintGoesNowhereBeforeTheBaseLibrary) {
  // A second instance on which no library is opened, unlike the one the constructor prepares. It
  // needs its own error handler to collect its reports.
  Instance& bare = host.Create();
  std::vector<std::string> bareErrors;
  bare.OnEvent(kOnError, [&] { bareErrors.push_back(bare.TextExpression(kErrorString)); });
  bare.Action(kRunSourceString, {Text("print('x')")});
  // An ASSERT, because the next line indexes the first element and must not run on an empty list.
  ASSERT_EQ(bareErrors.size(), 1u);
  EXPECT_NE(bareErrors[0].find("attempt to call global 'print' (a nil value)"), std::string::npos) << bareErrors[0];
}

}  // namespace
}  // namespace zelk::testing
