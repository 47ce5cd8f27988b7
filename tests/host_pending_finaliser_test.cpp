// A script that leaves raising finalisers pending and the heap past the
// collector's threshold, then fails with a number. Any allocation of the
// host side after that runs a collection step, and the step a finaliser
// that raises: outside a protected call that ends the process (Lua's
// panic), or unwinds through the host's frames when nested in an event.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

// Many proxies, made while the collector waits, so that one cycle finds
// them all and finalising them takes several steps; the loop steps until
// the first has run, which leaves the collector in its finalising phase
// with the rest pending. Only then are they armed: the first one to run
// after raises, once. A table grows the heap past the threshold, and
// filling a table's array makes no collection step of its own.
constexpr const char* kTrap =
    "finalised = 0\n"
    "armed = false\n"
    "function arm_and_fail()\n"
    "  local fill = {}\n"
    "  collectgarbage('stop')\n"
    "  for i = 1, 200 do\n"
    "    getmetatable(newproxy(true)).__gc = function()\n"
    "      if armed then armed = false error('finaliser boom', 0) end\n"
    "      finalised = finalised + 1\n"
    "    end\n"
    "  end\n"
    "  for n = 1, 100000 do\n"
    "    if finalised > 0 then break end\n"
    "    collectgarbage('step', 0)\n"
    "  end\n"
    "  armed = true\n"
    "  for i = 1, 4096 do fill[i] = i end\n"
    "  error(12345, 0)\n"
    "end\n";

class PendingFinaliserTest : public HostTest {
 protected:
  PendingFinaliserTest() {
    OpenAll();
    Run(kTrap);
    zelk.Action(kRegisterFunction, {Text("host"), Int(0)});
  }
  ~PendingFinaliserTest() override {
    if (!file.empty()) std::remove(file.c_str());
  }

 public:
  std::string TrapFile() {
    std::random_device random;
    file = (std::filesystem::temp_directory_path() / ("zelk-trap-" + std::to_string(random()) + ".lua")).string();
    std::ofstream(file) << "arm_and_fail()";
    return file;
  }

  std::string file;
};

struct Case {
  const char* name;
  std::function<std::string(PendingFinaliserTest&, Instance&)> trigger;  // gives the expected report
};

// The instance works after. The armed finaliser runs at some later step,
// perhaps within the same action, and is reported once at most.
void ExpectWorking(Instance& zelk, const std::vector<std::string>& errors) {
  zelk.Action(kRunSourceString, {Text("collectgarbage()")});
  ASSERT_LE(errors.size(), 2u);
  if (errors.size() == 2) {
    EXPECT_NE(errors.back().find("finaliser boom"), std::string::npos) << errors.back();
  }
  std::size_t before = errors.size();
  zelk.Action(kRunSourceString, {Text("answer = 6 * 7")});
  EXPECT_EQ(zelk.FloatExpression(kNumericVar, {Text("answer")}), 42.0f);
  EXPECT_EQ(errors.size(), before) << errors.back();
}

class PendingFinaliserCase : public PendingFinaliserTest, public ::testing::WithParamInterface<Case> {};

// The traceback handler's own call may be the step that runs the armed
// finaliser: Lua then raises its error in place of the number, as any
// error handler sees it.
TEST_P(PendingFinaliserCase, TheNumberIsReportedAndTheInstanceWorksAfter) {
  std::string expected = GetParam().trigger(*this, zelk);
  ASSERT_FALSE(errors.empty());
  std::string replaced = expected.substr(0, expected.rfind("12345")) + "finaliser boom";
  EXPECT_TRUE(errors.front() == expected || errors.front() == replaced) << errors.front();
  ExpectWorking(zelk, errors);
}

const Case kCases[] = {
    {"RunString",
     [](PendingFinaliserTest&, Instance& zelk) {
       zelk.Action(kRunSourceString, {Text("arm_and_fail()")});
       return std::string("Error running string: 12345");
     }},
    {"RunFile",
     [](PendingFinaliserTest& test, Instance& zelk) {
       std::string path = test.TrapFile();
       zelk.Action(kRunSourceFile, {Text(path)});
       return "Error running file '" + path + "': 12345";
     }},
    {"CallFunction",
     [](PendingFinaliserTest&, Instance& zelk) {
       zelk.Action(kCallFunction, {Text("arm_and_fail")});
       return std::string("Error calling 'arm_and_fail': 12345");
     }},
    {"RunStringInOnFunction",
     [](PendingFinaliserTest&, Instance& zelk) {
       zelk.OnEvent(kOnFunction, {Text("host")}, [&zelk] { zelk.Action(kRunSourceString, {Text("arm_and_fail()")}); });
       zelk.Action(kCallFunction, {Text("host")});
       return std::string("Error running string: 12345");
     }},
    {"CallFunctionInOnFunction",
     [](PendingFinaliserTest&, Instance& zelk) {
       zelk.OnEvent(kOnFunction, {Text("host")}, [&zelk] { zelk.Action(kCallFunction, {Text("arm_and_fail")}); });
       zelk.Action(kCallFunction, {Text("host")});
       return std::string("Error calling 'arm_and_fail': 12345");
     }},
};

INSTANTIATE_TEST_SUITE_P(Entries, PendingFinaliserCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zelk::testing
