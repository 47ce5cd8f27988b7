#pragma once
// The functions and tables of the `mmf` table as a fresh instance has it,
// read by walking it in Lua: the list that documentation is checked against.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "headless/host.h"
#include "tests/ace_codes.h"

namespace zelk::checks {

struct MmfNames {
  std::set<std::string> functions, tables;  // dotted paths, "mmf.Object.GetX"
};

// Walks `mmf` with only the base library opened, which leaves `mmf` as it was.
inline MmfNames FreshInstanceNames(const std::string& library = headless::Host::DefaultLibraryPath()) {
  constexpr const char* kWalk =
      "local found = {}\n"
      "local function walk(t, path)\n"
      "  for k, v in pairs(t) do\n"
      "    local name = path .. '.' .. k\n"
      "    if type(v) == 'function' then found[#found + 1] = 'function ' .. name\n"
      "    elseif type(v) == 'table' then found[#found + 1] = 'table ' .. name; walk(v, name) end\n"
      "  end\n"
      "end\n"
      "walk(mmf, 'mmf')\n"
      "walked = ''\n"
      "for i = 1, #found do walked = walked .. found[i] .. '\\n' end\n";
  using namespace headless;
  using namespace codes;
  Host host(library);
  Instance& zelk = host.Create();
  zelk.Action(kOpenBase);
  zelk.Action(kRunSourceString, {Text(kWalk)});
  std::istringstream lines(zelk.TextExpression(kStringVar, {Text("walked")}));
  EXPECT_EQ(zelk.raised(kOnError), 0) << zelk.TextExpression(kErrorString);
  MmfNames names;
  std::string kind, name;
  while (lines >> kind >> name) (kind == "function" ? names.functions : names.tables).insert(name);
  return names;
}

}  // namespace zelk::checks
