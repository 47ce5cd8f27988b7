// A short event sheet played through the headless host: a script computes,
// another breaks, and "On Error" tells the sheet what went wrong.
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
  zelk.Action(kRunSourceString, {Text("function squares(n) local s = 0 for i = 1, n do s = s + i * i end return s end")});
  zelk.Action(kRunSourceString, {Text("print('sum of the first ten squares: ' .. squares(10))")});
  zelk.Action(kRunSourceString, {Text("print('one third: ' .. string.format('%.17g', 1 / 3))")});
  zelk.Action(kRunSourceString, {Text("squares(nil)")});
  zelk.Action(kRunSourceString, {Text("x = = 1")});
  std::fflush(stdout);
  for (const std::string& fault : host.faults()) std::fprintf(stderr, "host fault: %s\n", fault.c_str());
  return host.faults().empty() ? 0 : 1;
}
