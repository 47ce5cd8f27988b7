// Arbitrary bytes as names: for "Call Function", the variable actions and
// the variable expressions. The input is a list of names, one a line, over
// a state with nested tables, methods and tables whose metamethods raise;
// after a zero byte, two bytes give the growth the allocator refuses.
#include <algorithm>

#include "fuzz/harness.h"

using namespace zelk::fuzz;

namespace {

constexpr const char* kWorld = R"(
  t = {a = {b = {c = function(x) return x end}}, n = 5, s = 'x'}
  obj = {v = 7, get = function(self) return self.v end}
  locked = setmetatable({}, {__index = function(_, k) error('no ' .. tostring(k)) end,
                             __newindex = function() error('read only') end})
  echo = setmetatable({}, {__index = function(_, k) return k end})
  deep = setmetatable({}, {__index = function(self) return self end})
)";

// Each name goes through every operation that takes one.
void UseName(Session& session, Instance& zelk, const std::string& name) {
  session.KeepingStack("Push Numeric Parameter", [&] { zelk.Action(kPushNumericParameter, {Float(1)}); });
  session.KeepingStack("Call Function", [&] { zelk.Action(kCallFunction, {Text(name)}); });
  session.KeepingStack("Set Numeric Variable", [&] { zelk.Action(kSetNumericVariable, {Text(name), Float(2.5f)}); });
  session.KeepingStack("Set String Variable", [&] { zelk.Action(kSetStringVariable, {Text(name), Text("v")}); });
  session.KeepingStack("Set Boolean Variable", [&] { zelk.Action(kSetBooleanVariable, {Text(name), Int(1)}); });
  session.KeepingStack("NumericVar(", [&] { zelk.FloatExpression(kNumericVar, {Text(name)}); });
  session.KeepingStack("StringVar$(", [&] { zelk.TextExpression(kStringVar, {Text(name)}); });
  session.KeepingStack("BooleanVar(", [&] { zelk.IntegerExpression(kBooleanVar, {Text(name)}); });
  session.KeepingStack("Register MMF Function", [&] { zelk.Action(kRegisterFunction, {Text(name), Int(0)}); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& session = Session::Get();
  Instance& zelk = session.Begin();
  session.RunChunk(kWorld);
  session.Arm(ArmingAfterText(data, size));
  std::string input(reinterpret_cast<const char*>(data), size);
  input.resize(std::min(input.size(), input.find('\0')));
  std::size_t start = 0;
  for (int count = 0; start <= input.size() && count < 16; ++count) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    UseName(session, zelk, input.substr(start, end - start));
    start = end + 1;
  }
  session.End();
  return 0;
}
