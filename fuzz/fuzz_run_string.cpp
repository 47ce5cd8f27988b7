// Arbitrary bytes as Lua source for "Run Source String" (the text ends at
// the first zero byte, as the host's texts do), then a call of whatever the
// source may have defined as f. The two bytes after a zero byte give the
// growth the allocator refuses.
#include "fuzz/harness.h"

using namespace zelk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& session = Session::Get();
  Instance& zelk = session.Begin();
  std::string source(reinterpret_cast<const char*>(data), size);
  session.Arm(ArmingAfterText(data, size));
  session.KeepingStack("Run Source String", [&] { zelk.Action(kRunSourceString, {Text(source)}); });
  session.KeepingStack("Call Function", [&] { zelk.Action(kCallFunction, {Text("f")}); });
  session.KeepingStack("LF_ReturnCount(", [&] { zelk.IntegerExpression(kReturnCount); });
  session.End();
  return 0;
}
