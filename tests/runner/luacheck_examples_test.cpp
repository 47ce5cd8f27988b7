// luacheck with Zelk's std (packaging/Lua/zelk.luacheckrc) passes the Lua of
// every example sheet, its block texts and one-line texts, and warns of a
// misspelt mmf name. Each sheet's own names, those it registers, calls, sets
// and reads, are declared as an author declares them: as globals. Its chunks
// are checked as one file, each in a block, so that the globals one defines
// at its top are known to the others, with lines as long as a sheet's line;
// a chunk that does not compile is left out, since the sheet shows its
// syntax error on purpose (and plays it against its expected output).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "headless/host.h"
#include "tools/catalogue.h"
#include "tools/parser.h"
#include "tests/temp_folder.h"

namespace zelk::run {
namespace {

const std::string kRoot = ZELK_SOURCE_DIR;
const std::string kConfig = kRoot + "/packaging/Lua/zelk.luacheckrc";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Checked {
  int status;
  std::string output;
};

// In a folder of this run's own: runs of the suite side by side write the
// same names.
std::string TempFile(const std::string& name) {
  static const testing::TempFolder folder("zelk-luacheck");
  return folder.Path(name + ".lua");
}

const std::string kWithConfig = "--config '" + kConfig + "'";

// luacheck over the files, with `options`; the globals declared.
Checked LuacheckFiles(const std::vector<std::string>& files, const std::set<std::string>& globals,
                      const std::string& options) {
  std::string command = "luacheck --no-color --codes " + options;
  if (!globals.empty()) {
    command += " --globals";
    for (const std::string& global : globals) command += " '" + global + "'";
  }
  command += " --";
  for (const std::string& file : files) command += " '" + file + "'";
  command += " 2>&1";
  Checked checked{-1, {}};
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) checked.output.append(buffer, n);
    checked.status = pclose(pipe);
  }
  return checked;
}

Checked Luacheck(const std::string& lua, const std::string& name) {
  const std::string file = TempFile(name);
  std::ofstream(file, std::ios::binary) << lua;
  Checked checked = LuacheckFiles({file}, {}, kWithConfig);
  std::remove(file.c_str());
  return checked;
}

const Expr* LiteralText(const std::vector<Expr>& args, std::size_t i) {
  if (i >= args.size() || args[i].kind != Expr::kLiteral || args[i].literal.kind != Value::kText) return nullptr;
  return &args[i];
}

// The Lua of a sheet and the names by which it reaches Lua.
struct SheetLua {
  std::vector<std::string> chunks;
  std::set<std::string> names;
};

void AddName(SheetLua& lua, const std::string& dotted) {
  std::string first = dotted.substr(0, dotted.find_first_of(".:"));
  if (!first.empty()) lua.names.insert(first);
}

void CollectNames(const std::vector<Expr>& exprs, SheetLua& lua) {
  for (const Expr& e : exprs) {
    if (e.kind == Expr::kExtension && e.entry != nullptr && e.entry->name.find("Var") != std::string::npos)
      if (const Expr* name = LiteralText(e.args, 0)) AddName(lua, name->literal.text);
    CollectNames(e.args, lua);
  }
}

void AddChunk(SheetLua& lua, const std::string& chunk) { lua.chunks.push_back(chunk); }

bool HasSyntaxError(const std::string& output, const std::string& file) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.find(file + ":") != std::string::npos && line.find(": (E0") != std::string::npos) return true;
  return false;
}

// The sheet's chunks, each checked as the chunk of its own that it is. The
// globals that one defines at its top are known to the others, and to the
// sheet: they are found first. A chunk that does not compile (luacheck's E0
// codes) is left out: the sheet shows its syntax error on purpose, and
// plays it against its expected output.
Checked CheckChunks(const SheetLua& lua, const std::string& name) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < lua.chunks.size(); ++i) {
    files.push_back(TempFile(name + "-" + std::to_string(i + 1)));
    std::ofstream(files.back(), std::ios::binary) << lua.chunks[i];
  }
  Checked first = LuacheckFiles(files, {}, "--no-config --only 111");
  std::set<std::string> globals = lua.names;
  const std::regex defined(R"(setting non-standard global variable '([A-Za-z_0-9]+)')");
  for (std::sregex_iterator it(first.output.begin(), first.output.end(), defined), end; it != end; ++it)
    globals.insert((*it)[1]);
  std::vector<std::string> compiled;
  for (const std::string& file : files)
    if (!HasSyntaxError(first.output, file)) compiled.push_back(file);
  Checked checked = LuacheckFiles(compiled, globals, kWithConfig + " --no-max-line-length");
  for (const std::string& file : files) std::remove(file.c_str());
  return checked;
}

SheetLua LuaOf(const Sheet& sheet, const std::string& folder) {
  SheetLua lua;
  for (const Event& event : sheet.events) {
    CollectNames(event.args, lua);
    for (const Statement& s : event.body) {
      CollectNames(s.args, lua);
      if (s.kind != Statement::kAction) continue;
      const std::string& action = s.action->name;
      if (SameName(action, "Run String")) {
        if (const Expr* text = LiteralText(s.args, 0)) AddChunk(lua, text->literal.text);
      } else if (SameName(action, "Run String Named")) {
        if (const Expr* text = LiteralText(s.args, 1)) AddChunk(lua, text->literal.text);
      } else if (SameName(action, "Run File")) {
        if (const Expr* path = LiteralText(s.args, 0)) AddChunk(lua, Read(folder + "/" + path->literal.text));
      } else if (SameName(action, "Register MMF Function") || SameName(action, "Call Lua Function") ||
                 action.find("Variable") != std::string::npos) {
        if (const Expr* name = LiteralText(s.args, 0)) AddName(lua, name->literal.text);
      }
    }
  }
  return lua;
}

class LuacheckExamples : public ::testing::Test {
 protected:
  headless::Host host;
  Catalogue catalogue = Catalogue::Read(host);
};

TEST_F(LuacheckExamples, EveryExampleSheetsLuaPassesWithZelksStd) {
  std::istringstream examples(ZELK_EXAMPLES);  // separated by blanks
  int sheets = 0, withLua = 0;
  for (std::string name; examples >> name; ++sheets) {
    SCOPED_TRACE(name);
    const std::string path = kRoot + "/examples/" + name + ".events";
    Sheet sheet;
    try {
      sheet = ParseSheet(name, Read(path), catalogue);
    } catch (const SheetError& error) {
      FAIL() << path << ":" << error.line << ": " << error.message;
    }
    SheetLua lua = LuaOf(sheet, kRoot + "/examples");
    if (lua.chunks.empty()) continue;
    ++withLua;
    Checked checked = CheckChunks(lua, name);
    EXPECT_EQ(checked.status, 0) << checked.output;
  }
  EXPECT_GE(sheets, 20);
  EXPECT_GE(withLua, sheets - 2) << "hardly any sheet's Lua was found";
}

TEST_F(LuacheckExamples, AMisspeltMmfNameIsWarnedOf) {
  Checked checked = Luacheck(
      "local x = mmf.Objct.GetX(1)\n"
      "local y = mmf.Object.GetX(1) + mmf.LocalStore.GetValue(2) + bit.band(3, 1)\n"
      "print(x, y, DoCall('f'), mmf.Object.GetVlaue(1, 1))\n",
      "misspelt");
  EXPECT_NE(checked.status, 0);
  EXPECT_NE(checked.output.find("1:11: (W143) accessing undefined field 'Objct.GetX' of global 'mmf'"), std::string::npos)
      << checked.output;
  EXPECT_NE(checked.output.find("3:26: (W143) accessing undefined field 'Object.GetVlaue' of global 'mmf'"), std::string::npos)
      << checked.output;
  EXPECT_NE(checked.output.find("2 warnings"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace zelk::run
