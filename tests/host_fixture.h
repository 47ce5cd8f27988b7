#pragma once
// One host and one instance, with the instance's "On Error" events recorded,
// and a check after each test that the host saw no protocol fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/host.h"
#include "tests/ace_codes.h"

namespace zelk::testing {

using namespace zelk::headless;
using namespace zelk::codes;

// A Lua function that writes out the type and value of each argument.
inline constexpr const char* kDescribe =
    "function describe(...)\n"
    "  local parts = {}\n"
    "  for i = 1, select('#', ...) do\n"
    "    local v = select(i, ...)\n"
    "    parts[i] = type(v) .. '=' .. tostring(v)\n"
    "  end\n"
    "  return table.concat(parts, ',')\n"
    "end";

class HostTest : public ::testing::Test {
 protected:
  HostTest() : zelk(host.Create()) {
    zelk.OnEvent(kOnError, [this] { errors.push_back(zelk.TextExpression(kErrorString)); });
  }

  void TearDown() override {
    for (const std::string& fault : host.faults()) ADD_FAILURE() << "host fault: " << fault;
  }

  void Run(const std::string& source) { zelk.Action(kRunSourceString, {Text(source)}); }
  void OpenAll() { zelk.Action(kOpenAllLibraries); }
  std::string LastError() { return zelk.TextExpression(kErrorString); }

  // "Call Function" with its parameter queue and results.
  void Call(const std::string& name) { zelk.Action(kCallFunction, {Text(name)}); }
  void PushNumber(float value) { zelk.Action(kPushNumericParameter, {Float(value)}); }
  void PushText(const std::string& value) { zelk.Action(kPushStringParameter, {Text(value)}); }
  void PushBoolean(Word value) { zelk.Action(kPushBooleanParameter, {Int(value)}); }
  Word Count() { return zelk.IntegerExpression(kReturnCount); }
  float Number(Word index) { return zelk.FloatExpression(kNumericReturn, {Int(index)}); }
  std::string String(Word index) { return zelk.TextExpression(kStringReturn, {Int(index)}); }
  Word Boolean(Word index) { return zelk.IntegerExpression(kBooleanReturn, {Int(index)}); }

  Host host;
  Instance& zelk;
  std::vector<std::string> errors;  // ErrorString$( as each "On Error" saw it
};

}  // namespace zelk::testing
