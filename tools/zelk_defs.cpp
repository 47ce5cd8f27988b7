// zelk-defs: writes the editors' files from the extension's own tables.
//   zelk-defs luals     > packaging/Lua/zelk.d.lua
//   zelk-defs luacheck  > packaging/Lua/zelk.luacheckrc
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/definitions.h"

int main(int argc, char** argv) {
  std::string text;
  if (argc == 2 && std::strcmp(argv[1], "luals") == 0) {
    text = zelk::defs::LanguageServerDefinitions();
  } else if (argc == 2 && std::strcmp(argv[1], "luacheck") == 0) {
    text = zelk::defs::LuacheckConfiguration();
  } else {
    std::fputs("usage: zelk-defs luals | luacheck\n", stderr);
    return 2;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
