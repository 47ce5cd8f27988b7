// Argument lists for the mmf functions: each step of the input picks one of
// the 46 functions, a count of arguments and each argument from a pool of
// IDs, indices, odd numbers, texts and other values, and calls it under
// pcall. Objects 1 to 3 are exported, 4 is exported as null, 5 was
// destroyed after its export; the application has globals and a parent.
// The first two bytes give the growth the allocator refuses (0: none); the
// steps follow, handed to Lua as they are, in a string.
#include <string>

#include "fuzz/harness.h"

using namespace zelk::fuzz;

namespace {

constexpr const char* kDriver = R"(
  local O, M = mmf.Object, mmf
  local functions = {
    M.GetGlobalValue, M.GetGlobalString, M.LocalStore.GetValue, M.LocalStore.GetString,
    M.LocalStore.SetValue, M.LocalStore.SetString, M.CollisionMask.TestPoint, M.CollisionMask.TestRect,
    O.Update, O.GetX, O.GetY, O.GetPosition, O.GetXLeft, O.GetXRight, O.GetYTop, O.GetYBottom,
    O.SetX, O.SetY, O.SetPosition, O.GetWidth, O.GetHeight, O.GetLayer, O.GetHotspotX, O.GetHotspotY,
    O.GetHotspot, O.SetHotspotX, O.SetHotspotY, O.SetHotspot, O.GetDirection, O.SetDirection,
    O.GetAnimation, O.GetAnimationFrame, O.SetAnimation, O.SetAnimationFrame, O.GetAngle, O.SetAngle,
    O.GetScaleX, O.GetScaleY, O.GetScale, O.SetScaleX, O.SetScaleY, O.SetScale, O.GetValue,
    O.GetString, O.GetFlag, O.SetValue, O.SetString, O.SetFlag,
  }
  local pool = {
    1, 2, 3, 4, 5, 6, 0, -1, 10, 11, 26, 27, 31, 32, 0.5, 2.5, -2.75, 1e10, -1e10,
    2^31, 2^32, -2^31, 0/0, 1/0, -1/0, '1', '12', 'abc', '', '0x10', ' 7 ', true, false,
    {}, print, O, coroutine.create(function() end),
  }
  pool[#pool + 1] = nil  -- nil comes from the holes past the end
  function drive()
    local bytes, i = input, 1
    while i <= #bytes do
      local f = functions[bytes:byte(i) % #functions + 1]
      local n = (bytes:byte(i + 1) or 0) % 7
      local args = {}
      for k = 1, n do args[k] = pool[(bytes:byte(i + 1 + k) or 0) % (#pool + 2) + 1] end
      pcall(f, unpack(args, 1, n))
      i = i + 2 + n
    end
  end
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& session = Session::Get();
  Host& host = session.host();
  static AppRecord& parent = [&]() -> AppRecord& {
    AppRecord& app = host.NewApp(3, 2);
    app.values().SetInteger(0, 7);
    app.values().SetDouble(1, 2.5);
    app.values().SetText(2, "text");
    app.SetString(0, "one");
    AppRecord& child = host.NewApp(1, 1);
    child.SetParent(&app);
    child.ShareValues(true);
    host.SetRunningApp(child);
    host.mask().AddSolid({0, 0, 10, 10});
    return app;
  }();
  (void)parent;

  Instance& zelk = session.Begin();
  session.object(1)->values().SetText(0, "held");
  session.object(2)->DropValues();
  for (Word id = 1; id <= 3; ++id) zelk.Action(kExportObject, {Object(session.object(id - 1)->record()), Int(id)});
  zelk.Action(kExportObject, {Object(nullptr), Int(4)});
  zelk.Action(kExportObject, {Object(session.object(3)->record()), Int(5)});
  session.DestroyObject(3);
  session.RunChunk(kDriver);
  Bytes input(data, size);
  const std::uint16_t failingGrowth = input.Int16();
  const std::string_view steps = input.Rest();
  session.SetBytes("input", reinterpret_cast<const std::uint8_t*>(steps.data()), steps.size());
  session.Arm(failingGrowth);
  session.KeepingStack("Call Function", [&] { zelk.Action(kCallFunction, {Text("drive")}); });
  session.End();
  return 0;
}
