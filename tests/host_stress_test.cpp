// The extension under load: nesting through events and Lua until Lua's own
// limits, recursion without end, errors inside "On Error" inside "On
// Function", and many round trips with the process's memory flat.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "tests/host_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap in use; not every compiler ships its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zelk::testing {
namespace {

class StressTest : public HostTest {
 protected:
  StressTest() {
    OpenAll();
    Run("function add(a, b) return a + b end");
  }

  // The instance still does a whole round trip at the event level.
  void ExpectWorking() {
    PushNumber(2);
    PushNumber(3);
    Call("add");
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Number(1), 5.0f);
  }
};

// Call Function -> Lua -> host function -> On Function -> Call Function, and
// so on, each level one deeper, until Lua refuses to nest C calls further.
// The refusal is reported through "On Error", every level unwinds, and the
// instance works afterwards.
TEST_F(StressTest, NestingThroughEventsAndLuaStopsAtLuasLimit) {
  Run("function down(level) return hostdown(level + 1) end");
  zelk.Action(kRegisterFunction, {Text("hostdown"), Int(1)});
  int deepest = 0;
  int level = 0;
  zelk.OnEvent(kOnFunction, {Text("hostdown")}, [&] {
    int here = static_cast<int>(zelk.FloatExpression(kNumericParam, {Int(1)}));
    deepest = std::max(deepest, here);
    ++level;
    PushNumber(static_cast<float>(here));
    Call("down");
    --level;
    // This level's own host call is intact after the deeper ones.
    EXPECT_EQ(static_cast<int>(zelk.FloatExpression(kNumericParam, {Int(1)})), here);
    zelk.Action(kPushNumericReturn, {Float(static_cast<float>(here))});
  });
  PushNumber(0);
  Call("down");
  EXPECT_EQ(level, 0);
  EXPECT_GT(deepest, 50) << "nesting stopped early";
  EXPECT_LT(deepest, 1000) << "Lua's limit did not apply";
  std::cout << "[ figure ] nesting depth reached: " << deepest << "\n";
  ASSERT_EQ(errors.size(), 1u);
  // Lua's refusal, wherever the innermost level met it: resolving the name or calling it.
  EXPECT_NE(errors[0].find("C stack overflow"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(" 'down': "), std::string::npos) << errors[0];
  ASSERT_EQ(Count(), 1) << "the outermost call returned its host call's value";
  EXPECT_EQ(Number(1), 1.0f);
  ExpectWorking();
}

TEST_F(StressTest, ALuaFunctionThatRecursesWithoutEndIsReported) {
  Run("function forever(n) return 1 + forever(n + 1) end");
  PushNumber(1);
  Call("forever");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Error calling 'forever': ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("stack overflow"), std::string::npos) << errors[0];
  EXPECT_EQ(Count(), 0);
  ExpectWorking();
  EXPECT_EQ(errors.size(), 1u);
}

// Inside "On Function", an MF_ expression fails; its "On Error" runs a call
// that fails too, and that report's "On Error" reads the text. Each report
// nests inside the one before, the host call's frame survives them, and the
// value pushed after them reaches Lua.
TEST_F(StressTest, ErrorsInsideOnErrorInsideOnFunction) {
  Run("function outer() return hostf('p') end\n"
      "function fails() error('inner') end");
  zelk.Action(kRegisterFunction, {Text("hostf"), Int(0)});
  std::vector<std::string> trail;
  int depth = 0;
  zelk.OnEvent(kOnError, [&] {
    ++depth;
    trail.push_back(std::to_string(depth) + ": " + LastError());
    if (depth == 1) Call("fails");
    --depth;
  });
  zelk.OnEvent(kOnFunction, {Text("hostf")}, [&] {
    zelk.FloatExpression(kNumericParam, {Int(9)});
    trail.push_back("after: " + zelk.TextExpression(kStringParam, {Int(1)}));
    zelk.Action(kPushStringReturn, {Text("answer")});
  });
  Call("outer");
  EXPECT_EQ(trail, (std::vector<std::string>{
                       "1: Invalid parameter index",
                       "2: Error calling 'fails': [string \"function outer() return hostf('p') end...\"]:2: inner",
                       "after: p",
                   }));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(String(1), "answer");
  ExpectWorking();
}

// The heap in use: the sanitizer's count where it replaces malloc, the sum of
// the run-time library's used blocks on Windows.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
  std::size_t used = 0;
  _HEAPINFO entry{};
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
#else
  return mallinfo2().uordblks;
#endif
}

// Many frames of calls and host calls, each with parameters, returns and
// texts: after warm-up and a full collection, the heap in use stays flat.
TEST_F(StressTest, ManyRoundTripsKeepMemoryFlat) {
  Run("function round(n, s) local r = hostf(n, s .. n, n > 3) return r, s end");
  zelk.Action(kRegisterFunction, {Text("hostf"), Int(3)});
  zelk.OnEvent(kOnFunction, {Text("hostf")}, [&] {
    float n = zelk.FloatExpression(kNumericParam, {Int(1)});
    std::string text = zelk.TextExpression(kStringParam, {Int(2)});
    zelk.Action(kPushNumericReturn, {Float(n * 2 + static_cast<float>(text.size()))});
  });
  auto rounds = [&](int count) {
    for (int i = 0; i < count; ++i) {
      PushNumber(static_cast<float>(i % 7));
      PushText("text");
      Call("round");
      if (Count() != 2 || String(2) != "text") FAIL() << "round " << i << " failed";
      zelk.Action(kSetLocalString, {Int(i % 5), Text("kept" + std::to_string(i % 5))});
      zelk.TextExpression(kLocalStr, {Int(i % 5)});
    }
    Run("collectgarbage('collect')");
  };
  rounds(500);
  const std::size_t warm = HeapInUse();
  rounds(5000);
  const std::size_t after = HeapInUse();
  const long grown = static_cast<long>(after) - static_cast<long>(warm);
  std::cout << "[ figure ] heap in use after warm-up " << warm << " bytes, after 5000 more rounds " << after
            << " bytes (" << grown << ")\n";
  RecordProperty("heap_growth_bytes", std::to_string(grown));
  EXPECT_LT(grown, 16 * 1024) << "the heap grew across round trips";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace zelk::testing
