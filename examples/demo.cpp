// A short run through the headless host: a script computes, another fails,
// and the event sheet hears of the failure through "On Error".
#include <cstdio>

#include "headless/host.h"

using namespace zelk::headless;

namespace {
constexpr Word kOnError = 0;
constexpr Word kRunSourceString = 1;
constexpr Word kOpenAllLibraries = 9;
constexpr Word kErrorString = 0;
}  // namespace

int main() {
  Host host;
  Instance& zelk = host.Create();
  zelk.OnEvent(kOnError, [&] { std::printf("On Error: %s\n", zelk.TextExpression(kErrorString).c_str()); });

  zelk.Action(kOpenAllLibraries);
  zelk.Action(kRunSourceString, {Text("local t = {} for i = 1, 10 do t[i] = i * i end "
                                      "print('sum of the first ten squares: ' .. eval(t))")});
  zelk.Action(kRunSourceString, {Text("function eval(t) local s = 0 for _, v in ipairs(t) do s = s + v end return s end")});
  zelk.Action(kRunSourceString, {Text("print('sum of the first ten squares: ' .. eval({1,4,9,16,25,36,49,64,81,100}))")});
  zelk.Action(kRunSourceString, {Text("x = = 1")});
  std::fflush(stdout);
  return host.faults().empty() ? 0 : 1;
}
