#pragma once
// The files that tell an author's editor what Zelk's Lua offers, generated
// from the extension's own tables of DoCall and the mmf table: a definition
// file for the Lua language server and a luacheck configuration.
#include <string>

namespace zelk::defs {

// zelk.d.lua: a ---@meta file with every function's parameters, results
// and doc line.
std::string LanguageServerDefinitions();
// zelk.luacheckrc: the std "zelk", with the same globals and fields.
std::string LuacheckConfiguration();

}  // namespace zelk::defs
