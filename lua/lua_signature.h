#pragma once
// What an author's editor is told of a function that Lua code can call:
// its parameters and its results, each a list of "name: type" separated by
// ", " in the Lua language server's types, and one line of doc. The
// definition files for editors are generated from these (zelk-defs).
namespace zelk {

struct LuaSignature {
  const char* params;   // "id: integer, x: number"; "" for none
  const char* results;  // "x: number, y: number"; "" for none
  const char* doc;
};

}  // namespace zelk
