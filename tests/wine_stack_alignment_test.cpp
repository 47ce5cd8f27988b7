// The host's calling convention promises 4-byte stack alignment only, where
// GCC's own code keeps 16. Here the whole exchange with the library, from
// loading it through run-time and edit-time calls to destroying its object,
// runs on a stack 4, 8 or 12 bytes off a 16-byte boundary, and so every
// export and handler is entered that far off: code of the library that took
// the stack for aligned (SSE moves of its locals) would fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "headless/editor.h"
#include "headless/host.h"
#include "tests/ace_codes.h"

extern "C" {
// Calls run(closure) with esp `offset` bytes below a 16-byte boundary at the
// call; the esp it called with is left in ZelkStackAtCall.
void ZelkCallWithStackOffset(void (*run)(void*), void* closure, std::uint32_t offset);
std::uintptr_t ZelkStackAtCall = 0;
}

asm(R"(
  .text
  .globl _ZelkCallWithStackOffset
_ZelkCallWithStackOffset:
  pushl %ebp
  movl %esp, %ebp
  andl $-16, %esp
  subl $16, %esp
  subl 16(%ebp), %esp
  movl 12(%ebp), %eax
  movl %eax, (%esp)
  movl %esp, _ZelkStackAtCall
  call *8(%ebp)
  movl %ebp, %esp
  popl %ebp
  ret
)");

namespace zelk::testing {
namespace {

using namespace zelk::headless;
using namespace zelk::codes;

void RunClosure(void* closure) { (*static_cast<std::function<void()>*>(closure))(); }

void RunWithStackOffset(std::uint32_t offset, std::function<void()> body) {
  ZelkCallWithStackOffset(&RunClosure, &body, offset);
}

class StackOffsetTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(StackOffsetTest, EveryCallIntoTheLibraryWorksOffAlignment) {
  const std::uint32_t offset = GetParam();
  std::vector<std::string> errors;
  float sum = 0, product = 0, root = 0, fromEvent = 0;
  std::string text, sines, name, display;
  bool menu = false;
  std::vector<std::string> faults;
  RunWithStackOffset(offset, [&] {
    Host host;
    Instance& zelk = host.Create();
    zelk.OnEvent(kOnError, [&] { errors.push_back(zelk.TextExpression(kErrorString)); });
    zelk.OnEvent(kOnFunction, {Text("scale")}, [&] {
      zelk.Action(kPushNumericReturn, {Float(zelk.FloatExpression(kNumericParam, {Int(1)}) * 2.5f)});
    });
    zelk.Action(kOpenAllLibraries);
    zelk.Action(kRegisterFunction, {Text("scale"), Int(1)});
    zelk.Action(kRunSourceString,
                {Text("function mix(x, y)\n"
                      "  local s = {}\n"
                      "  for i = 1, 4 do s[i] = string.format('%.6f', math.sin(i * x) / y) end\n"
                      "  return x + y, x * y, math.sqrt(x * x + y * y), table.concat(s, ' '), scale(x / y)\n"
                      "end")});
    zelk.Action(kPushNumericParameter, {Float(1.5f)});
    zelk.Action(kPushNumericParameter, {Float(0.25f)});
    zelk.Action(kCallFunction, {Text("mix")});
    sum = zelk.FloatExpression(kNumericReturn, {Int(1)});
    product = zelk.FloatExpression(kNumericReturn, {Int(2)});
    root = zelk.FloatExpression(kNumericReturn, {Int(3)});
    sines = zelk.TextExpression(kStringReturn, {Int(4)});
    fromEvent = zelk.FloatExpression(kNumericReturn, {Int(5)});
    zelk.Action(kSetNumericVariable, {Text("v"), Float(0.125f)});
    zelk.Action(kRunSourceString, {Text("w = string.format('%.4f', v * 3)")});
    text = zelk.TextExpression(kStringVar, {Text("w")});
    Editor editor(host);
    menu = editor.AskMenu(EditKind::kAction).received;
    display = editor.DisplayText(EditKind::kAction, kRunSourceString).text;
    name = editor.GetObjInfos().name;
    faults = host.faults();
  });
  EXPECT_EQ(ZelkStackAtCall % 16, (16 - offset) % 16) << "the stack the host ran on";

  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(faults.empty()) << faults.front();
  EXPECT_FLOAT_EQ(sum, 1.75f);
  EXPECT_FLOAT_EQ(product, 0.375f);
  EXPECT_FLOAT_EQ(root, static_cast<float>(std::sqrt(1.5 * 1.5 + 0.25 * 0.25)));
  EXPECT_FLOAT_EQ(fromEvent, 15.0f) << "6 scaled in the On Function event";
  std::string expected;
  for (int i = 1; i <= 4; ++i) {
    char part[32];
    std::snprintf(part, sizeof part, "%s%.6f", i > 1 ? " " : "", std::sin(i * 1.5) / 0.25);
    expected += part;
  }
  EXPECT_EQ(sines, expected);
  EXPECT_EQ(text, "0.3750");
  EXPECT_TRUE(menu);
  EXPECT_NE(display, "");
  EXPECT_EQ(name, "Zelk");
}

INSTANTIATE_TEST_SUITE_P(Offsets, StackOffsetTest, ::testing::Values(4u, 8u, 12u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& test) {
                           return "By" + std::to_string(test.param);
                         });

}  // namespace
}  // namespace zelk::testing
