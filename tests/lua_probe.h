#pragma once
// A host test with every library open and a way to see what a Lua expression
// gives: Eval shows each of its values (numbers exactly, "nil", "true"),
// separated by blanks, or "error: " and the bare error value.
#include <string>

#include "tests/host_fixture.h"

namespace zelk::testing {

class LuaProbeTest : public HostTest {
 protected:
  LuaProbeTest() {
    OpenAll();
    Run(R"(
      local function show(...)
        local out = {}
        for i = 1, select('#', ...) do
          local v = select(i, ...)
          out[i] = type(v) == 'number' and string.format('%.17g', v) or tostring(v)
        end
        return table.concat(out, ' ')
      end
      local function shown(ok, ...)
        if ok then return show(...) end
        return 'error: ' .. tostring((...))
      end
      function probe__(f) return shown(pcall(f)) end
    )");
  }

  std::string Eval(const std::string& expression) {
    Run("probe__result = probe__(function() return " + expression + " end)");
    return zelk.TextExpression(kStringVar, {Text("probe__result")});
  }
};

}  // namespace zelk::testing
