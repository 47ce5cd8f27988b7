// The mmf table as Lua sees it: exported objects read and written at their
// offsets, the application's globals, the collision mask, and the current
// instance behind all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/calling_convention.h"
#include "tests/lua_probe.h"

namespace zelk::testing {
namespace {

namespace layout = headless::object_layout;

// Tests build calls with this exact count, and with one argument more or fewer to provoke the
// count error.
struct ObjectFunction {
  const char* name;
  int count;  // the ID included
};

// The table has 40 rows, the number TheTablesHoldEveryFunction finds by counting mmf.Object in
// Lua. A new function needs a row here and a new total there.
const ObjectFunction kObjectFunctions[] = {
    {"Update", 1},       {"GetX", 1},          {"GetY", 1},          {"GetPosition", 1},
    {"GetXLeft", 1},     {"GetXRight", 1},     {"GetYTop", 1},       {"GetYBottom", 1},
    {"SetX", 2},         {"SetY", 2},          {"SetPosition", 3},   {"GetWidth", 1},
    {"GetHeight", 1},    {"GetLayer", 1},      {"GetHotspotX", 1},   {"GetHotspotY", 1},
    {"GetHotspot", 1},   {"SetHotspotX", 2},   {"SetHotspotY", 2},   {"SetHotspot", 3},
    {"GetDirection", 1}, {"SetDirection", 2},  {"GetAnimation", 1},  {"GetAnimationFrame", 1},
    {"SetAnimation", 2}, {"SetAnimationFrame", 2}, {"GetAngle", 1},  {"SetAngle", 2},
    {"GetScaleX", 1},    {"GetScaleY", 1},     {"GetScale", 1},      {"SetScaleX", 2},
    {"SetScaleY", 2},    {"SetScale", 3},      {"GetValue", 2},      {"GetString", 2},
    {"GetFlag", 2},      {"SetValue", 3},      {"SetString", 3},     {"SetFlag", 3},
};

// "mmf.Object.Name(id, filler, ...)" with `count` arguments in all.
std::string ObjectCall(const char* name, const std::string& id, int count, const std::string& filler = "1") {
  // The ID comes first and the filler takes the remaining places: "SetX" with ID "1" and count 3
  // gives mmf.Object.SetX(1, 1, 1). A count of 0 drops the ID as well and gives empty parentheses.
  std::string call = std::string("mmf.Object.") + name + "(";
  for (int i = 0; i < count; ++i) call += (i == 0 ? id : ", " + filler);
  return call + ")";
}

// The bytes of an object record and of its alterable values.
std::vector<std::byte> Snapshot(ObjectRecord& object) {
  // The values are copied from their own array and appended to the record's bytes, so one vector
  // comparison covers both. Pointers in the record are compared as addresses, not by what they
  // point to.
  const std::size_t valueBytes = object.values().size() * headless::value_layout::kSize;
  std::vector<std::byte> bytes(layout::kSize + valueBytes);
  std::memcpy(bytes.data(), object.record(), layout::kSize);
  std::memcpy(bytes.data() + layout::kSize, object.values().data(), valueBytes);
  return bytes;
}

// Binds one object to ID 1 before each test body runs, so a script that says mmf.Object.GetX(1)
// reads the member `object`. Tests change fields through the record and look at the effect from
// Lua, or the other way round.
class MmfTest : public LuaProbeTest {
 protected:
  MmfTest() : object(host.CreateObject()) { Export(object, 1); }

  // The export is sent to `zelk`, whichever instance is the newest. Tests with a second instance
  // call Action on that one to fill its own registry.
  void Export(ObjectRecord& exported, Word id) { zelk.Action(kExportObject, {Object(exported.record()), Int(id)}); }
  // This binds the ID to a null pointer, which is a different state from an ID that was never
  // exported: calls through it return nothing and raise no error.
  void ExportNull(Word id) { zelk.Action(kExportObject, {Object(nullptr), Int(id)}); }

  // The host owns the object and this is only a reference to it, so a test that destroys it must
  // create others for its later steps.
  ObjectRecord& object;
};

TEST_F(MmfTest, TheTablesHoldEveryFunction) {
  std::string check = "type(mmf.GetGlobalValue) .. type(mmf.GetGlobalString)";
  for (const char* name : {"GetValue", "GetString", "SetValue", "SetString"})
    check += std::string(" .. type(mmf.LocalStore.") + name + ")";
  check += " .. type(mmf.CollisionMask.TestPoint) .. type(mmf.CollisionMask.TestRect)";
  // The eight joined words stand for two global getters, four LocalStore functions and two
  // collision tests. A missing entry would put "nil" in the string.
  EXPECT_EQ(Eval(check), "functionfunctionfunctionfunctionfunctionfunctionfunctionfunction");
  for (const ObjectFunction& f : kObjectFunctions)
    EXPECT_EQ(Eval(std::string("type(mmf.Object.") + f.name + ")"), "function") << f.name;
  // Checking names alone would not notice an extra entry, so the entries are counted too. The
  // counter is a Lua global because a local would not outlive this chunk.
  Run("count = 0; for _ in pairs(mmf.Object) do count = count + 1 end");
  EXPECT_EQ(Eval("count"), "40");
}

TEST_F(MmfTest, EveryFunctionChecksItsCountThenItsId) {
  ExportNull(2);
  ObjectRecord& doomed = host.CreateObject();
  Export(doomed, 3);
  // ID 3 was exported while its object lived, so what it tests below is an unbound ID rather than
  // one that was never used.
  host.DestroyObject(doomed);
  const std::vector<std::byte> before = Snapshot(object);
  for (const ObjectFunction& f : kObjectFunctions) {
    SCOPED_TRACE(f.name);
    // ID 1 is valid here, so the count is the one thing wrong with the call. For a function with
    // count 1 this passes no argument at all.
    EXPECT_EQ(Eval(ObjectCall(f.name, "1", f.count - 1)), "error: Invalid parameter count");
    EXPECT_EQ(Eval(ObjectCall(f.name, "1", f.count + 1)), "error: Invalid parameter count");
    EXPECT_EQ(Eval(ObjectCall(f.name, "9", f.count)), "error: No object with ID 9");
    EXPECT_EQ(Eval(ObjectCall(f.name, "3", f.count)), "error: No object with ID 3") << "a destroyed object";
    // A null object: no results, no error, even with indexes out of range.
    EXPECT_EQ(Eval("select('#', " + ObjectCall(f.name, "2", f.count, "99") + ")"), "0");
  }
  // The loop also called setters with the wrong count, such as SetX(1) and SetX(1, 1, 1). A setter
  // that wrote before checking would show up in these bytes.
  EXPECT_EQ(Snapshot(object), before) << "a refused call changes nothing";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MmfTest, IdsAndExports) {
  object.Set<Word>(layout::kX, 10);
  ObjectRecord& second = host.CreateObject();
  second.Set<Word>(layout::kX, 20);
  // ID 1 already belongs to `object`, whose X is 10, so this export must not redirect it to the
  // object with X 20.
  Export(second, 1);  // first export wins
  Export(second, 12);
  EXPECT_EQ(Eval("mmf.Object.GetX(1)"), "10");
  // IDs are converted to numbers: the string '12' and the float 12.0 both reach the object bound
  // to 12.
  EXPECT_EQ(Eval("mmf.Object.GetX('12'), mmf.Object.GetX(12.0)"), "20 20");
  // Text that is no number converts to 0, and the message names that converted ID rather than the
  // text.
  EXPECT_EQ(Eval("mmf.Object.GetX('abc')"), "error: No object with ID 0");
  EXPECT_EQ(Eval("mmf.Object.GetX(-1)"), "error: No object with ID -1");
  // The colon passes the mmf.Object table as a hidden first argument, so GetX receives two
  // arguments where it takes one.
  EXPECT_EQ(Eval("mmf.Object:GetX(1)"), "error: Invalid parameter count");
  ExportNull(4);
  // A null binding occupies its ID like any other, so this later export is refused and GetX(4)
  // still returns nothing.
  Export(second, 4);
  EXPECT_EQ(Eval("select('#', mmf.Object.GetX(4))"), "0") << "a null binding is no destroyed object";
}

// An ID can follow a respawned object; while its object lives it stays bound.
TEST_F(MmfTest, DestroyedObjectsAreNeverTouched) {
  ObjectRecord* first = &host.CreateObject();
  first->Set<Word>(layout::kX, 1);
  Export(*first, 7);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "1");
  host.DestroyObject(*first);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "error: No object with ID 7");
  EXPECT_EQ(Eval("mmf.Object.SetString(7, 1, 'x')"), "error: No object with ID 7");

  ObjectRecord& respawned = host.CreateObject();
  respawned.Set<Word>(layout::kX, 2);
  // The destruction freed ID 7, so this export is a first one again and binds.
  Export(respawned, 7);
  ObjectRecord& intruder = host.CreateObject();
  intruder.Set<Word>(layout::kX, 3);
  // ID 7 is taken by a living object again. The intruder is refused, and the write below must land
  // in the respawned object.
  Export(intruder, 7);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "2");
  Run("mmf.Object.SetX(7, 5)");
  EXPECT_EQ(respawned.Get<Word>(layout::kX), 5);
  EXPECT_EQ(intruder.Get<Word>(layout::kX), 3);
}

// Every Lua-side path that reaches the host, with exports and a destruction
// among them: a routine slot the host offers nothing in records a fault.
TEST_F(MmfTest, OnlyTheHostsRoutinesAreCalled) {
  ObjectRecord& other = host.CreateObject();
  Export(other, 1);  // a re-export of a bound ID
  Export(other, 2);
  // rfind with position 0 matches only at the start, so the result is 0 exactly when the text
  // begins with "error". The filler 1 is a valid value index, string index and flag number, so no
  // call is refused for its range.
  for (const ObjectFunction& f : kObjectFunctions)
    EXPECT_NE(Eval("select('#', " + ObjectCall(f.name, "1", f.count) + ")").rfind("error", 0), 0u) << f.name;
  Run("mmf.CollisionMask.TestPoint(1, 2, 3); mmf.CollisionMask.TestRect(1, 2, 3, 4, 5)");
  host.DestroyObject(other);
  EXPECT_EQ(Eval("mmf.Object.GetX(2)"), "error: No object with ID 2");
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Each call to a slot outside the interface would have added a fault, so an empty list covers
  // the exports, the calls and the destruction above.
  EXPECT_TRUE(host.faults().empty()) << host.faults().front();
}

// The replacement never shares the destroyed record's address, so only the
// notice can have unbound the ID.
TEST_F(MmfTest, ReExportAfterADestructionBindsTheReplacement) {
  ObjectRecord* first = &host.CreateObject();
  first->Set<Word>(layout::kX, 1);
  Export(*first, 7);
  void* firstAddress = first->record();
  host.DestroyObject(*first);
  ObjectRecord& replacement = host.CreateObject();
  // If the host reused the address, the test could not tell unbinding by notice from comparing
  // pointers, so it stops here.
  ASSERT_NE(replacement.record(), firstAddress);
  replacement.Set<Word>(layout::kX, 2);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "error: No object with ID 7");
  Export(replacement, 7);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "2");
  Run("mmf.Object.SetX(7, 9)");
  EXPECT_EQ(replacement.Get<Word>(layout::kX), 9);
}

// A new object in the very record of a destroyed one is still not bound:
// the notice decided, not the address.
TEST_F(MmfTest, TheNoticeNotTheAddressDecides) {
  ObjectRecord& doomed = host.CreateObject();
  Export(doomed, 7);
  void* address = doomed.record();
  host.DestroyObject(doomed);
  // The new object takes over the memory of the destroyed one, so a binding that still held the
  // old pointer would read 5 instead of raising.
  ObjectRecord& reborn = host.CreateObjectInDestroyedRecord();
  // The test means something only if the address really is the same.
  ASSERT_EQ(reborn.record(), address);
  reborn.Set<Word>(layout::kX, 5);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "error: No object with ID 7");
  Export(reborn, 7);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "5");
}

// Every instance's registry hears of the destruction, not only the current one's.
TEST_F(MmfTest, ADestructionUnbindsTheRecordInEveryInstance) {
  ObjectRecord& shared = host.CreateObject();
  Export(shared, 7);
  Export(shared, 8);
  Instance& newer = host.Create();
  // Both instances now bind the same record under ID 7, each in its own registry; ID 8 exists in
  // the older one alone.
  newer.Action(kExportObject, {Object(shared.record()), Int(7)});
  host.DestroyObject(shared);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "error: No object with ID 7") << "the newer instance";
  // With the newer instance gone, the mmf functions use the older registry, which shows whether
  // the notice reached it while it was not current.
  host.Destroy(newer);
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "error: No object with ID 7") << "the older instance";
  EXPECT_EQ(Eval("mmf.Object.GetX(8)"), "error: No object with ID 8");
  EXPECT_EQ(Eval("mmf.Object.GetX(1)"), "0") << "other bindings stay";
}

// One object under IDs that share a home slot of the export table (1, 9
// and 17 in its first eight slots; 2 and 10; 23 after them): its
// destruction unbinds every one, those that had moved along the slot's
// chain included. The first row is the object exported as 1.
TEST_F(MmfTest, ADestructionUnbindsEveryIdSharingASlot) {
  const struct {
    // True takes the fixture's object, which is already bound to 1, so the row's export of 1
    // repeats a binding that exists. The other rows create a new object.
    bool firstObject;
    std::vector<Word> ids;
  } rows[] = {{true, {1, 9}}, {false, {9, 17}}, {false, {2, 10}}, {false, {10, 2, 23}}};
  // The rows share one registry and depend on each other's cleanup: 9 is used in the first two
  // rows and 2 and 10 in the last two. An ID left bound would refuse the next row's export.
  for (const auto& row : rows) {
    ObjectRecord& doomed = row.firstObject ? object : host.CreateObject();
    for (Word id : row.ids) Export(doomed, id);
    host.DestroyObject(doomed);
    for (Word id : row.ids) {
      std::string n = std::to_string(id);
      EXPECT_EQ(Eval("mmf.Object.GetX(" + n + ")"), "error: No object with ID " + n);
    }
  }
}

// No object was destroyed by a null notice: a null binding stays bound.
TEST_F(MmfTest, ANullNoticeChangesNothing) {
  ExportNull(4);
  // The extension's exported function is called directly, with no object destroyed. ID 4 holds a
  // null pointer, so a plain comparison with the notice's argument would match it and unbind it.
  host.Export<void(ZELK_CALL*)(void*)>("ObjectDestroyed")(nullptr);
  EXPECT_EQ(Eval("select('#', mmf.Object.GetX(4))"), "0");
  EXPECT_EQ(Eval("mmf.Object.GetX(1)"), "0");
}

// A host that never reports destructions: the first export of an ID holds,
// and the binding keeps its pointer.
TEST_F(MmfTest, WithoutNoticesTheFirstExportHolds) {
  // From here on the extension is not told of destructions, so its bindings can no longer be
  // released by them.
  host.SetDestructionNotices(false);
  object.Set<Word>(layout::kX, 1);
  ObjectRecord& second = host.CreateObject();
  second.Set<Word>(layout::kX, 2);
  Export(second, 1);
  EXPECT_EQ(Eval("mmf.Object.GetX(1)"), "1");
  host.DestroyObject(second);
  ObjectRecord& third = host.CreateObject();
  // ID 1 still belongs to `object`, so the write of 4 must reach that one and leave the third
  // object's X at 0.
  Export(third, 1);
  Run("mmf.Object.SetX(1, 4)");
  EXPECT_EQ(object.Get<Word>(layout::kX), 4);
  EXPECT_EQ(third.Get<Word>(layout::kX), 0);

  ObjectRecord& doomed = host.CreateObject();
  Export(doomed, 7);
  void* address = doomed.record();
  host.DestroyObject(doomed);
  ObjectRecord& reborn = host.CreateObjectInDestroyedRecord();
  reborn.Set<Word>(layout::kX, 6);
  // ID 7 was never exported again. The read goes through the old pointer and finds the 6 of the
  // object now living in that record.
  EXPECT_EQ(Eval("mmf.Object.GetX(7)"), "6") << "the pointer kept, whatever lives there now";
  EXPECT_EQ(reborn.record(), address);
}

// The edges are derived from position, hotspot and size: left is 100 - 16 = 84 and right 84 + 32 =
// 116, top is 50 - 10 = 40 and bottom 40 + 20 = 60.
TEST_F(MmfTest, GettersReadTheirFields) {
  object.Set<Word>(layout::kX, 100);
  object.Set<Word>(layout::kY, 50);
  object.Set<Word>(layout::kHotspotX, 16);
  object.Set<Word>(layout::kHotspotY, 10);
  object.Set<Word>(layout::kWidth, 32);
  object.Set<Word>(layout::kHeight, 20);
  // The top bit is set to show that the layer is read as unsigned: 0x80000001 is 2147483649, where
  // a signed read would give -2147483647.
  object.Set<std::uint32_t>(layout::kLayer, 0x80000001u);
  object.Set<Word>(layout::kDirection, 24);
  object.Set<Word>(layout::kAnimation, 3);
  object.Set<Word>(layout::kFrame, 7);
  object.Set<Word>(layout::kAngle, -45);
  object.Set<float>(layout::kScaleX, 1.5f);
  // 0.1 has no exact float form. Widened to a Lua number, the stored float shows as
  // 0.10000000149011612.
  object.Set<float>(layout::kScaleY, 0.1f);
  struct Case {
    const char* call;
    const char* shown;
  };
  const Case cases[] = {
      {"GetX(1)", "100"},          {"GetY(1)", "50"},          {"GetPosition(1)", "100 50"},
      {"GetXLeft(1)", "84"},       {"GetXRight(1)", "116"},    {"GetYTop(1)", "40"},
      {"GetYBottom(1)", "60"},     {"GetWidth(1)", "32"},      {"GetHeight(1)", "20"},
      {"GetLayer(1)", "2147483649"}, {"GetHotspotX(1)", "16"}, {"GetHotspotY(1)", "10"},
      {"GetHotspot(1)", "16 10"},  {"GetDirection(1)", "24"},  {"GetAnimation(1)", "3"},
      {"GetAnimationFrame(1)", "7"}, {"GetAngle(1)", "-45"},   {"GetScaleX(1)", "1.5"},
      {"GetScaleY(1)", "0.10000000149011612"}, {"GetScale(1)", "1.5 0.10000000149011612"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(std::string("mmf.Object.") + c.call), c.shown) << c.call;
  // The extra parentheses cut the call to its first result, so the order of the two results
  // matters to scripts.
  EXPECT_EQ(Eval("(mmf.Object.GetPosition(1))"), "100") << "one kept result is X";

  // Left is 2147483647 - (-1), which wraps to -2147483648. Right adds the width of 1 to that and
  // gives -2147483647.
  object.Set<Word>(layout::kX, INT32_MAX);
  object.Set<Word>(layout::kHotspotX, -1);
  object.Set<Word>(layout::kWidth, 1);
  EXPECT_EQ(Eval("mmf.Object.GetXLeft(1), mmf.Object.GetXRight(1)"), "-2147483648 -2147483647")
      << "edges wrap in 32 bits";
}

TEST_F(MmfTest, SettersWriteTheirFields) {
  struct Case {
    const char* call;
    std::size_t offset;
    Word stored;
  };
  // Each row checks one field, so a setter that writes two fields has two rows. Frames are stored
  // one higher than given: 3 becomes 4 in both fields, and 2147483647 wraps to the lowest integer.
  // Angles keep the remainder of 360 with its sign: 725 gives 5 and -390 gives -30.
  const Case cases[] = {
      {"SetX(1, -5)", layout::kX, -5},
      {"SetY(1, '12')", layout::kY, 12},
      {"SetPosition(1, 7, 8)", layout::kX, 7},
      {"SetPosition(1, 7, 8)", layout::kY, 8},
      {"SetHotspotX(1, 3)", layout::kHotspotX, 3},
      {"SetHotspotY(1, 4)", layout::kHotspotY, 4},
      {"SetHotspot(1, 5, 6)", layout::kHotspotX, 5},
      {"SetHotspot(1, 5, 6)", layout::kHotspotY, 6},
      {"SetDirection(1, 31)", layout::kDirection, 31},
      {"SetAnimation(1, 2)", layout::kAnimation, 2},
      {"SetAnimationFrame(1, 3)", layout::kFrame, 4},
      {"SetAnimationFrame(1, 3)", layout::kFrameCopy, 4},
      {"SetAnimationFrame(1, 2147483647)", layout::kFrame, INT32_MIN},
      {"SetAngle(1, 725)", layout::kAngle, 5},
      {"SetAngle(1, -30)", layout::kAngle, -30},
      {"SetAngle(1, -390)", layout::kAngle, -30},
      {"SetAngle(1, 360)", layout::kAngle, 0},
  };
  for (const Case& c : cases) {
    // No row expects 999, so a setter that writes nothing, or writes to another offset, fails.
    object.Set<Word>(c.offset, 999);
    Run(std::string("mmf.Object.") + c.call);
    EXPECT_EQ(object.Get<Word>(c.offset), c.stored) << c.call;
  }
  // The getter does not take off the one that the setter added, so it returns the wrapped value
  // left by the last frame row.
  EXPECT_EQ(Eval("mmf.Object.GetAnimationFrame(1)"), "-2147483648") << "the frame as stored";
  EXPECT_EQ(object.Get<Word>(layout::kUpdate), 0) << "setters do not ask for an update";
  Run("mmf.Object.Update(1)");
  EXPECT_EQ(object.Get<Word>(layout::kUpdate), 1);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MmfTest, ScalesAreStoredAsFloats) {
  Run("mmf.Object.SetScaleX(1, 0.1)");
  EXPECT_EQ(object.Get<float>(layout::kScaleX), 0.1f);
  EXPECT_EQ(Eval("mmf.Object.GetScaleX(1)"), "0.10000000149011612");
  // SetScale stores 2 and 0.5, then SetScaleY replaces the 0.5, so 0.25 remains.
  Run("mmf.Object.SetScale(1, 2, 0.5); mmf.Object.SetScaleY(1, 0.25)");
  EXPECT_EQ(object.Get<float>(layout::kScaleX), 2.0f);
  EXPECT_EQ(object.Get<float>(layout::kScaleY), 0.25f);
  Run("mmf.Object.SetScaleX(1, 1e300); mmf.Object.SetScaleY(1, -1e300)");
  EXPECT_EQ(object.Get<float>(layout::kScaleX), INFINITY) << "beyond the float range: infinity";
  EXPECT_EQ(object.Get<float>(layout::kScaleY), -INFINITY);
}

TEST_F(MmfTest, AlterableValues) {
  ValueArray& values = object.values();
  struct Stored {
    const char* value;
    std::uint32_t tag;
    double number;
  };
  // Tag 0 marks an integer and tag 2 a double. Numbers that are whole and fit 32 bits become
  // integers, so 2.0 is stored as 2 and -2^31 just fits, while 2^40 is whole but too large and
  // stays a double. Numeric text is converted; other text and nil become 0.
  const Stored stores[] = {
      {"2.0", 0, 2}, {"-7", 0, -7}, {"'12'", 0, 12}, {"'abc'", 0, 0}, {"nil", 0, 0},
      {"2.5", 2, 2.5}, {"2^40", 2, 1099511627776.0}, {"-2^31", 0, -2147483648.0},
  };
  for (const Stored& s : stores) {
    // The slot holds a text before each store, so the setter must replace a value of another type,
    // not just fill an empty slot.
    values.SetText(0, "held before");
    Run(std::string("mmf.Object.SetValue(1, 1, ") + s.value + ")");
    EXPECT_EQ(values.Tag(0), s.tag) << s.value;
    EXPECT_EQ(s.tag == 0 ? values.Integer(0) : values.Double(0), s.number) << s.value;
  }
  // Lua counts from 1 and the array from 0, so 26 addresses slot 25, the last one.
  Run("mmf.Object.SetValue(1, 26, 5)");
  EXPECT_EQ(values.Integer(25), 5);

  values.SetInteger(0, 7);
  values.SetDouble(1, 2.5);
  values.SetText(2, "hi");
  values.SetText(3, nullptr);
  // The tag 9 stands for no type the getter knows, and reading such a slot must give nil.
  values.SetTag(4, 9);
  EXPECT_EQ(Eval("mmf.Object.GetValue(1, 1), mmf.Object.GetValue(1, 2), mmf.Object.GetValue(1, 3)"), "7 2.5 hi");
  EXPECT_EQ(Eval("mmf.Object.GetValue(1, 4), mmf.Object.GetValue(1, 5), mmf.Object.GetValue(1, 26)"), "nil nil 5")
      << "a null text and an unknown tag give nil";
  for (const char* call : {"GetValue(1, 0)", "GetValue(1, 27)", "GetValue(1, -1)", "SetValue(1, 27, 1)", "SetValue(1, 0, 1)"})
    EXPECT_EQ(Eval(std::string("mmf.Object.") + call), "error: Alt value index out of range") << call;

  // Without the array even index 1 is out of range, so the getter raises instead of reading
  // through a missing array.
  object.DropValues();
  EXPECT_EQ(Eval("mmf.Object.GetValue(1, 1)"), "error: Alt value index out of range")
      << "an object without alterable values";
}

TEST_F(MmfTest, AlterableStrings) {
  // Slot 9 is Lua's index 10, the last string an object has.
  object.SetString(9, "last");
  EXPECT_EQ(Eval("type(mmf.Object.GetString(1, 1)) .. '|' .. mmf.Object.GetString(1, 1)"), "string|")
      << "a null slot reads as the empty string";
  EXPECT_EQ(Eval("mmf.Object.GetString(1, 10)"), "last");
  struct Case {
    const char* value;
    const char* stored;
  };
  // Numbers are stored as their text, and a string ends at its first zero byte, so five bytes
  // shrink to "ab". Values that are neither become the empty string. The nil row follows "ab", so
  // it must really overwrite the slot.
  const Case cases[] = {{"12", "12"}, {"'text'", "text"}, {"'ab\\0cd'", "ab"}, {"nil", ""}, {"true", ""}, {"{}", ""}};
  for (const Case& c : cases) {
    Run(std::string("mmf.Object.SetString(1, 2, ") + c.value + ")");
    // An empty result has to be a real empty string, not a null slot, although GetString reads
    // both the same way.
    ASSERT_NE(object.String(1), nullptr) << c.value;
    EXPECT_STREQ(object.String(1), c.stored) << c.value;
  }
  EXPECT_EQ(Eval("mmf.Object.GetString(1, 2)"), "");
  Run("mmf.Object.SetString(1, 10, 'ten')");
  EXPECT_STREQ(object.String(9), "ten");
  for (const char* call : {"GetString(1, 0)", "GetString(1, 11)", "SetString(1, 11, 'x')", "SetString(1, -1, 'x')"})
    EXPECT_EQ(Eval(std::string("mmf.Object.") + call), "error: Alt string index out of range") << call;
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MmfTest, Flags) {
  // Bits 31 and 3 are set, which covers the highest flag as well as one in the middle.
  object.Set<std::uint32_t>(layout::kFlags, 0x80000008u);
  EXPECT_EQ(Eval("mmf.Object.GetFlag(1, 31), mmf.Object.GetFlag(1, 3), mmf.Object.GetFlag(1, 0)"), "true true false");
  for (const char* call : {"GetFlag(1, 32)", "GetFlag(1, -1)", "SetFlag(1, 32, true)", "SetFlag(1, -1, false)"})
    EXPECT_EQ(Eval(std::string("mmf.Object.") + call), "error: Flag id out of range") << call;
  // Shifting a 32-bit word by 32 or by a negative count is undefined in C++, so the range has to
  // be checked before the mask is built. The unchanged word shows that the refused setters wrote
  // nothing.
  EXPECT_EQ(object.Get<std::uint32_t>(layout::kFlags), 0x80000008u);

  struct Case {
    const char* set;
    std::uint32_t flags;
  };
  // Each row starts from the flags the previous one left, so their order matters. From 0x80000008,
  // clearing bit 3 leaves 0x80000000, then bits 0 and 4 are added and bit 31 is cleared. The 0 in
  // "4, 0" sets its flag because Lua counts 0 as true.
  const Case cases[] = {
      {"3, nil", 0x80000000u}, {"0, true", 0x80000001u}, {"4, 0", 0x80000011u}, {"31, false", 0x00000011u},
  };
  for (const Case& c : cases) {
    Run(std::string("mmf.Object.SetFlag(1, ") + c.set + ")");
    EXPECT_EQ(object.Get<std::uint32_t>(layout::kFlags), c.flags) << c.set;
  }
}

class GlobalsTest : public MmfTest {};

TEST_F(GlobalsTest, ValuesAndStringsOfTheRunningApplication) {
  // The application has three values and two strings, so 4 and 3 are the first indexes out of
  // range below.
  AppRecord& app = host.NewApp(3, 2);
  app.values().SetInteger(0, 7);
  app.values().SetDouble(1, 2.5);
  app.values().SetText(2, "third");
  app.SetString(0, "one");
  app.SetString(1, nullptr);
  host.SetRunningApp(app);
  EXPECT_EQ(Eval("mmf.GetGlobalValue(1), mmf.GetGlobalValue(2), mmf.GetGlobalValue(3)"), "7 2.5 third");
  // Unlike the object functions, the global getters ignore extra arguments.
  EXPECT_EQ(Eval("mmf.GetGlobalValue(2, 'extra')"), "2.5");
  // A null global string reads as nil, while a null alterable string of an object reads as an
  // empty one.
  EXPECT_EQ(Eval("mmf.GetGlobalString(1), mmf.GetGlobalString(2)"), "one nil");
  for (const char* call : {"GetGlobalValue(0)", "GetGlobalValue(4)", "GetGlobalValue()", "GetGlobalValue(-1)"})
    EXPECT_EQ(Eval(std::string("mmf.") + call), "error: Global value id out of range") << call;
  for (const char* call : {"GetGlobalString(0)", "GetGlobalString(3)", "GetGlobalString()"})
    EXPECT_EQ(Eval(std::string("mmf.") + call), "error: Global string id out of range") << call;
  app.values().SetText(0, nullptr);
  app.values().SetTag(1, 5);
  EXPECT_EQ(Eval("mmf.GetGlobalValue(1), mmf.GetGlobalValue(2)"), "nil nil");
}

// leaf -> mid -> top; each holds one value and one string naming itself.
TEST_F(GlobalsTest, ParentWalksForValuesAndStringsApart) {
  struct Case {
    bool leafValues, leafStrings, midValues, midStrings, leafHasParent;
    const char* shown;
  };
  // A shared table is looked up in the parent, and values and strings climb separately. In the row
  // "2 top", leaf passes both on; mid keeps its own values, which gives 2, but shares its strings,
  // which leads to top. In the last row leaf shares both but has no parent, so it uses its own.
  const Case cases[] = {
      {false, false, false, false, true, "3 leaf"},
      {true, false, false, false, true, "2 leaf"},
      {false, true, false, false, true, "3 mid"},
      {true, false, true, false, true, "1 leaf"},
      {true, true, true, true, true, "1 top"},
      {true, true, false, true, true, "2 top"},
      {true, true, true, true, false, "3 leaf"},
  };
  AppRecord& top = host.NewApp(1, 1);
  AppRecord& mid = host.NewApp(1, 1);
  // Leaf has two values and the others one, so asking for value 2 shows whose count is applied.
  AppRecord& leaf = host.NewApp(2, 1);
  // Top is marked as sharing but has no parent, so the walk has to stop there instead of following
  // a null pointer.
  top.ShareValues(true);  // no parent: its own
  top.values().SetInteger(0, 1);
  mid.values().SetInteger(0, 2);
  leaf.values().SetInteger(0, 3);
  top.SetString(0, "top");
  mid.SetString(0, "mid");
  leaf.SetString(0, "leaf");
  mid.SetParent(&top);
  host.SetRunningApp(leaf);
  for (const Case& c : cases) {
    leaf.ShareValues(c.leafValues);
    leaf.ShareStrings(c.leafStrings);
    mid.ShareValues(c.midValues);
    mid.ShareStrings(c.midStrings);
    leaf.SetParent(c.leafHasParent ? &mid : nullptr);
    EXPECT_EQ(Eval("mmf.GetGlobalValue(1), mmf.GetGlobalString(1)"), c.shown) << c.shown;
    // The count is that of the application whose values are used.
    EXPECT_EQ(Eval("mmf.GetGlobalValue(2)").rfind("error: ", 0) == 0, c.leafValues && c.leafHasParent) << c.shown;
  }
}

TEST_F(GlobalsTest, CollisionTestsPassTheirArgumentsThrough) {
  CollisionMask& mask = host.mask();
  // The solid area lies at x 15, y 2 but not at x 2, y 15, so swapping the coordinates would flip
  // the answers.
  mask.AddSolid({10, 0, 20, 5});
  struct Case {
    const char* call;
    const char* shown;
    std::vector<Word> args;
  };
  // A test returns true when the place is free. The routine gets the Lua arguments in order plus a
  // final 0; the text '7', the float 8.0 and nil arrive as 7, 8 and 0.
  const Case cases[] = {
      {"TestPoint(15, 2, 1)", "false", {15, 2, 1, 0}},
      {"TestPoint(2, 15, 1)", "true", {2, 15, 1, 0}},
      {"TestPoint('7', 8.0, nil)", "true", {7, 8, 0, 0}},
      {"TestRect(0, 0, 11, 1, 3)", "false", {0, 0, 11, 1, 3, 0}},
      {"TestRect(0, 0, 1, 11, 3)", "true", {0, 0, 1, 11, 3, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(std::string("mmf.CollisionMask.") + c.call), c.shown) << c.call;
    ASSERT_FALSE(mask.calls().empty());
    EXPECT_EQ(mask.calls().back().args, c.args) << c.call;
    EXPECT_EQ(mask.calls().back().caller, zelk.record()) << c.call;
  }
  const std::size_t made = mask.calls().size();
  for (const char* call : {"TestPoint(1, 2)", "TestPoint(1, 2, 3, 4)", "TestRect(1, 2, 3, 4)", "TestRect(1, 2, 3, 4, 5, 6)"})
    EXPECT_EQ(Eval(std::string("mmf.CollisionMask.") + call), "error: Invalid parameter count") << call;
  // The four calls with a wrong count must raise before the host is reached, so the number of
  // recorded calls stays the same.
  EXPECT_EQ(mask.calls().size(), made) << "a refused test reaches no routine";
}

// The mmf functions act on the newest instance, whichever state calls them.
TEST_F(MmfTest, TwoInstancesShareTheNewestOnesRegistryAndStores) {
  object.Set<Word>(layout::kX, 10);
  Instance& newer = host.Create();
  ObjectRecord& other = host.CreateObject();
  other.Set<Word>(layout::kX, 77);
  // The object and the value go into the newer instance alone; the scripts below then find them
  // there.
  newer.Action(kExportObject, {Object(other.record()), Int(5)});
  newer.Action(kSetLocalValue, {Int(1), Float(11)});
  EXPECT_EQ(Eval("mmf.Object.GetX(5), mmf.LocalStore.GetValue(1)"), "77 11");
  // ID 1 was exported to the older instance, whose registry is not consulted while a newer one
  // lives.
  EXPECT_EQ(Eval("mmf.Object.GetX(1)"), "error: No object with ID 1");
  Run("mmf.LocalStore.SetString(2, 'from the older')");
  EXPECT_EQ(newer.TextExpression(kLocalStr, {Int(2)}), "from the older");
  EXPECT_EQ(zelk.TextExpression(kLocalStr, {Int(2)}), "");
  host.mask().AddSolid({0, 0, 1, 1});
  Run("mmf.CollisionMask.TestPoint(0, 0, 0)");
  EXPECT_EQ(host.mask().calls().back().caller, newer.record());

  host.Destroy(newer);
  // With the newer instance gone, the older one is current again: its ID 1 gives 10. Its string 2
  // was never written, so only the separating space follows.
  EXPECT_EQ(Eval("mmf.Object.GetX(1), mmf.LocalStore.GetString(2)"), "10 ");
}

// When the last instance goes, its closing state may still run Lua code.
TEST_F(MmfTest, WithNoInstanceAliveTheFunctionsRaise) {
  const std::string path = ::testing::TempDir() + "zelk_mmf_gc_probe.txt";
  // A file left from an earlier run could pass for this run's result, so it is removed first.
  std::remove(path.c_str());
  // A long bracket: a Windows path's backslashes are no escapes there.
  Run("probe_path = [==[" + path + "]==]" + R"(
    local keep = newproxy(true)
    getmetatable(keep).__gc = function()
      local out = {}
      for _, call in ipairs{function() mmf.LocalStore.SetValue(1, 2) end,
                            function() mmf.Object.GetX(1) end,
                            function() mmf.GetGlobalValue(1) end,
                            function() mmf.CollisionMask.TestPoint(1, 2, 3) end} do
        local ok, message = pcall(call)
        out[#out + 1] = tostring(ok) .. ' ' .. tostring(message)
      end
      local file = io.open(probe_path, 'w')
      file:write(table.concat(out, '\n'))
      file:close()
    end
    kept = keep)");
  ASSERT_TRUE(errors.empty()) << errors.front();
  // The global `kept` holds the proxy until the state closes, so its __gc handler runs during this
  // call, when no instance is left. The handler reports through a file because the Lua state is
  // gone afterwards.
  host.Destroy(zelk);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // One line for each of the four functions: pcall returns false and the message, so the functions
  // raise an ordinary Lua error that a script can catch.
  EXPECT_EQ(text.str(), "false No current instance\nfalse No current instance\n"
                        "false No current instance\nfalse No current instance");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zelk::testing
