// mmf.Object: reads and writes the record of an exported object. A call
// checks its count, then the ID, then its index; an ID bound to a null
// object ends the call with no results before any index is looked at.
#include <cstring>

#include "lua/lua_arguments.h"
#include "lua/protected_call.h"
#include "mmflib/mmf_functions.h"

namespace zelk {
namespace {

namespace field = host::object_record;
namespace value_entry = host::value_entry;
using host::RecordField;

// How many arguments a function takes, its ID included: the counts that
// ResolveObjectArgument checks.
constexpr int kTakesId = 1;
// A new setter must count the ID as well: one value after it means two arguments.
constexpr int kTakesIdAndOne = 2;
constexpr int kTakesIdAndTwo = 3;

// Where the arguments after the ID stand on the stack.
constexpr int kFirstAfterId = 2;
constexpr int kSecondAfterId = 3;

// 32-bit arithmetic that wraps, as the host's own would.
std::int32_t Wrapped(std::int64_t value) { return static_cast<std::int32_t>(value); }

// Declared without a body, so a setter for a field type that has no specialisation below does not
// build.
template <class T>
T Argument(lua_State* L, int index);

template <>
std::int32_t Argument<std::int32_t>(lua_State* L, int index) {
  return IntegerArgument(L, index);
}

// The field holds single precision only, so a script that stores 0.1 reads back about 0.100000001.
template <>
float Argument<float>(lua_State* L, int index) {
  return host::ToSingle(NumberArgument(L, index));
}

// A double holds each 32-bit integer and each float exactly, so one push serves all these field
// types without loss.
template <class T>
void PushField(lua_State* L, HostObjectRecord* object, RecordField<T> f) {
  lua_pushnumber(L, static_cast<lua_Number>(Read(object, f)));
}

// The field is a template argument, so each instance is a plain C function with its offset
// compiled in and needs no upvalue. Returning 0 for a null object gives the script no result,
// which an assignment sees as nil.
template <auto F>
int GetField(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesId);
  if (object == nullptr) return 0;
  PushField(L, object, F);
  return 1;
}

// Both fields are read from one resolved object. FX is pushed first and is therefore the first
// result, the one a script gets when it keeps just one.
template <auto FX, auto FY>
int GetPair(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesId);
  if (object == nullptr) return 0;
  PushField(L, object, FX);
  PushField(L, object, FY);
  return 2;
}

// T follows from the field, so the field's declared type decides how the argument is converted: an
// integer field goes through IntegerArgument, a float field through NumberArgument.
template <class T>
void StoreArgument(lua_State* L, int index, HostObjectRecord* object, RecordField<T> f) {
  Write(object, f, Argument<T>(L, index));
}

template <auto F>
int SetField(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndOne);
  if (object == nullptr) return 0;
  StoreArgument(L, kFirstAfterId, object, F);
  return 0;
}

// Takes the values in the order GetPair returns them, so the results of a getter can be handed
// straight to its setter.
template <auto FX, auto FY>
int SetPair(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndTwo);
  if (object == nullptr) return 0;
  StoreArgument(L, kFirstAfterId, object, FX);
  StoreArgument(L, kSecondAfterId, object, FY);
  return 0;
}

// Position less the hot spot, plus the size for the far edge.
template <auto Position, auto Hotspot, auto Extent, bool WithExtent>
int GetEdge(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesId);
  if (object == nullptr) return 0;
  // With X 100, hot spot 16 and width 32, the left edge is 84 and the right edge 116. The sum is
  // made in 64 bits because signed 32-bit overflow is undefined in C++; only the finished result
  // is wrapped.
  std::int64_t edge = std::int64_t{Read(object, Position)} - Read(object, Hotspot);
  if (WithExtent) edge += Read(object, Extent);
  lua_pushnumber(L, Wrapped(edge));
  return 1;
}

// The setters here change the record without touching this field, so a script calls Update after
// its changes. Several setters can share one call.
int Update(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesId);
  if (object != nullptr) Write(object, field::kUpdateRequest, 1);
  return 0;
}

// The remainder keeps the argument's sign: -390 gives -30.
int SetAngle(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndOne);
  // The stored angle lies between -359 and 359: 725 gives 5, and a negative angle is not moved
  // into the positive range.
  if (object != nullptr) Write(object, field::kAngle, Argument<std::int32_t>(L, kFirstAfterId) % 360);
  return 0;
}

// The host counts frames from 1 in both fields.
int SetAnimationFrame(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndOne);
  if (object == nullptr) return 0;
  // Frame 0 is stored as 1. Adding in 64 bits lets 2147483647 wrap to -2147483648 instead of
  // overflowing.
  std::int32_t frame = Wrapped(std::int64_t{Argument<std::int32_t>(L, kFirstAfterId)} + 1);
  Write(object, field::kFrame, frame);
  // GetAnimationFrame reads only kFrame, so a difference between the two fields would not show in
  // Lua.
  Write(object, field::kFrameCopy, frame);
  return 0;
}

// An object without alterable values has no index in range.
std::byte* ValueEntry(lua_State* L, HostObjectRecord* object) {
  constexpr const char* kFailure = "Alt value index out of range";
  // The index is checked before the array pointer is read, and both failures give the same
  // message. The object must not be null; callers have returned by then.
  std::uint32_t index = OneBasedIndexArgument(L, kFirstAfterId, field::kValueCount, kFailure);
  std::byte* entries = Read(object, field::kValues);
  if (entries == nullptr) RaiseMessage(L, kFailure);
  // The pointer leads into the host's own array, so it is used within the call and never kept.
  return value_entry::At(entries, index);
}

int GetValue(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndOne);
  if (object == nullptr) return 0;
  PushValueEntry(L, ValueEntry(L, object));
  return 1;
}

// A whole number within 32 bits stays an integer; anything else is a double.
int SetValue(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndTwo);
  if (object == nullptr) return 0;
  std::byte* entry = ValueEntry(L, object);
  // The argument is read twice, as an integer and as a double, and the comparison decides which
  // one is stored. 3 matches its integer and is stored as one; 2.5 and 3000000000 equal no 32-bit
  // integer and stay doubles. NaN equals nothing, so it is stored as a double too.
  std::int32_t integer = IntegerArgument(L, kSecondAfterId);
  lua_Number number = NumberArgument(L, kSecondAfterId);
  if (number == static_cast<lua_Number>(integer)) {
    // Integer and double share the same payload offset, so tag and payload must change together:
    // PushValueEntry goes by the tag alone and would read the bytes of one kind as the other.
    Write(entry, value_entry::kTag, value_entry::kTagInteger);
    Write(entry, value_entry::kInteger, integer);
  } else {
    Write(entry, value_entry::kTag, value_entry::kTagDouble);
    Write(entry, value_entry::kDouble, number);
  }
  return 0;
}

// Shared by GetString and SetString, so both accept the same range and fail with the same message.
// It yields only the place of the pointer; nothing is read from the object yet.
RecordField<char*> StringSlot(lua_State* L) {
  return field::StringSlot(OneBasedIndexArgument(L, kFirstAfterId, field::kStringCount, "Alt string index out of range"));
}

int GetString(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndOne);
  if (object == nullptr) return 0;
  const char* text = Read(object, StringSlot(L));
  // A slot without text reads as the empty string here, unlike GetGlobalString, which gives nil.
  // Lua copies the text, so the host may replace its buffer later.
  lua_pushstring(L, text != nullptr ? text : "");
  return 1;
}

// The new text lives in a buffer of the host's; the old one is the host's to free.
int SetString(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndTwo);
  if (object == nullptr) return 0;
  // Everything that can raise, from the index to the instance lookup, comes before the buffer is
  // requested. An error raised after that would leave a buffer that no slot refers to.
  RecordField<char*> slot = StringSlot(L);
  std::size_t length = 0;
  const char* text = TextArgument(L, kSecondAfterId, &length);
  void* record = RequireCurrentInstance(L).record;
  auto newBuffer = host::RoutineOf(record, host::run_header::kTextBuffer);
  // One byte more than the text, for the terminator: "abc" asks for 4.
  char* buffer = newBuffer(record, 0, static_cast<host::HostWord>(length + 1));
  if (buffer != nullptr) {
    // The host's text ends at its first zero byte, so copying stops there: for a three-byte string
    // with a zero in the middle, the buffer has 4 bytes and receives one character and the
    // terminator.
    std::size_t copied = strnlen(text, length);
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
  }
  // A null buffer is stored as well; GetString then reads the slot as empty.
  Write(object, slot, buffer);
  return 0;
}

// Flags count from 0, unlike values and strings, so the argument is the bit number itself. The
// upper limit also keeps the shifts below defined, since shifting a 32-bit value by 32 or more is
// not.
std::uint32_t FlagArgument(lua_State* L) {
  return ZeroBasedIndexArgument(L, kFirstAfterId, field::kFlagCount, "Flag id out of range");
}

int GetFlag(lua_State* L) {
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndOne);
  if (object == nullptr) return 0;
  // Flag 5 gives the mask 32. The one is unsigned so that flag 31 can use the top bit.
  std::uint32_t bit = std::uint32_t{1} << FlagArgument(L);
  lua_pushboolean(L, (Read(object, field::kFlags) & bit) != 0);
  return 1;
}

int SetFlag(lua_State* L) {
  // The exact count makes the state mandatory: leaving it out raises an error, while an explicit
  // nil counts as an argument and clears the flag.
  HostObjectRecord* object = ResolveObjectArgument(L, kTakesIdAndTwo);
  if (object == nullptr) return 0;
  std::uint32_t bit = std::uint32_t{1} << FlagArgument(L);
  std::uint32_t flags = Read(object, field::kFlags);
  // Only the chosen bit changes: from flags 5, setting flag 1 gives 7 and clearing flag 2 gives 1.
  // By Lua's rules 0 and the empty string are true, so both set the flag.
  Write(object, field::kFlags, lua_toboolean(L, kSecondAfterId) ? flags | bit : flags & ~bit);
  return 0;
}

// For a plain field a row is enough, since GetField, SetField and their pair forms are
// instantiated right here. The strings of a row are the parameters, the results and the
// description, and have to be kept in step with the function by hand.
constexpr MmfFunction kObjectFunctions[] = {
    {"Update", LuaFunction<Update>,
     {"id: integer", "", "Asks the host to show the object's changed record on screen."}},
    {"GetX", LuaFunction<GetField<field::kX>>,
     {"id: integer", "x: number", "The object's X position."}},
    {"GetY", LuaFunction<GetField<field::kY>>,
     {"id: integer", "y: number", "The object's Y position."}},
    {"GetPosition", LuaFunction<GetPair<field::kX, field::kY>>,
     {"id: integer", "x: number, y: number", "The object's position, X then Y."}},
    {"GetXLeft", LuaFunction<GetEdge<field::kX, field::kHotspotX, field::kWidth, false>>,
     {"id: integer", "left: number", "The left edge: X less the hot spot's X."}},
    {"GetXRight", LuaFunction<GetEdge<field::kX, field::kHotspotX, field::kWidth, true>>,
     {"id: integer", "right: number", "The right edge: X less the hot spot's X, plus the width."}},
    {"GetYTop", LuaFunction<GetEdge<field::kY, field::kHotspotY, field::kHeight, false>>,
     {"id: integer", "top: number", "The top edge: Y less the hot spot's Y."}},
    {"GetYBottom", LuaFunction<GetEdge<field::kY, field::kHotspotY, field::kHeight, true>>,
     {"id: integer", "bottom: number", "The bottom edge: Y less the hot spot's Y, plus the height."}},
    {"SetX", LuaFunction<SetField<field::kX>>,
     {"id: integer, x: number", "", "Sets the X position."}},
    {"SetY", LuaFunction<SetField<field::kY>>,
     {"id: integer, y: number", "", "Sets the Y position."}},
    {"SetPosition", LuaFunction<SetPair<field::kX, field::kY>>,
     {"id: integer, x: number, y: number", "", "Sets the X and Y position."}},
    {"GetWidth", LuaFunction<GetField<field::kWidth>>,
     {"id: integer", "width: number", "The object's width."}},
    {"GetHeight", LuaFunction<GetField<field::kHeight>>,
     {"id: integer", "height: number", "The object's height."}},
    {"GetLayer", LuaFunction<GetField<field::kLayer>>,
     {"id: integer", "layer: integer", "The object's layer, never negative."}},
    {"GetHotspotX", LuaFunction<GetField<field::kHotspotX>>,
     {"id: integer", "hx: number", "The hot spot's horizontal distance from the top left corner."}},
    {"GetHotspotY", LuaFunction<GetField<field::kHotspotY>>,
     {"id: integer", "hy: number", "The hot spot's vertical distance from the top left corner."}},
    {"GetHotspot", LuaFunction<GetPair<field::kHotspotX, field::kHotspotY>>,
     {"id: integer", "hx: number, hy: number", "Both distances of the hot spot, X first."}},
    {"SetHotspotX", LuaFunction<SetField<field::kHotspotX>>,
     {"id: integer, hx: number", "", "Sets the hot spot's horizontal distance."}},
    {"SetHotspotY", LuaFunction<SetField<field::kHotspotY>>,
     {"id: integer, hy: number", "", "Sets the hot spot's vertical distance."}},
    {"SetHotspot", LuaFunction<SetPair<field::kHotspotX, field::kHotspotY>>,
     {"id: integer, hx: number, hy: number", "", "Sets both distances of the hot spot."}},
    {"GetDirection", LuaFunction<GetField<field::kDirection>>,
     {"id: integer", "direction: integer", "The object's direction."}},
    {"SetDirection", LuaFunction<SetField<field::kDirection>>,
     {"id: integer, d: integer", "", "Sets the direction."}},
    {"GetAnimation", LuaFunction<GetField<field::kAnimation>>,
     {"id: integer", "animation: integer", "The animation number."}},
    {"GetAnimationFrame", LuaFunction<GetField<field::kFrame>>,
     {"id: integer", "frame: integer", "The animation frame field as the host holds it: f + 1 after SetAnimationFrame(id, f)."}},
    {"SetAnimation", LuaFunction<SetField<field::kAnimation>>,
     {"id: integer, a: integer", "", "Sets the animation number."}},
    {"SetAnimationFrame", LuaFunction<SetAnimationFrame>,
     {"id: integer, f: integer", "", "Stores f + 1 in both of the host's frame fields."}},
    {"GetAngle", LuaFunction<GetField<field::kAngle>>,
     {"id: integer", "angle: number", "The angle in degrees."}},
    {"SetAngle", LuaFunction<SetAngle>,
     {"id: integer, a: number", "", "Sets the angle: the remainder of a divided by 360, with the sign of a."}},
    {"GetScaleX", LuaFunction<GetField<field::kScaleX>>,
     {"id: integer", "sx: number", "The horizontal scale."}},
    {"GetScaleY", LuaFunction<GetField<field::kScaleY>>,
     {"id: integer", "sy: number", "The vertical scale."}},
    {"GetScale", LuaFunction<GetPair<field::kScaleX, field::kScaleY>>,
     {"id: integer", "sx: number, sy: number", "Both scales, X first."}},
    {"SetScaleX", LuaFunction<SetField<field::kScaleX>>,
     {"id: integer, sx: number", "", "Sets the horizontal scale, stored as a single-precision float."}},
    {"SetScaleY", LuaFunction<SetField<field::kScaleY>>,
     {"id: integer, sy: number", "", "Sets the vertical scale, stored as a single-precision float."}},
    {"SetScale", LuaFunction<SetPair<field::kScaleX, field::kScaleY>>,
     {"id: integer, sx: number, sy: number", "", "Sets both scales, stored as single-precision floats."}},
    {"GetValue", LuaFunction<GetValue>,
     {"id: integer, index: integer", "value: number|string", "Alterable value 1 to 26: a number, or a string for a value that holds text."}},
    {"GetString", LuaFunction<GetString>,
     {"id: integer, index: integer", "text: string", "Alterable string 1 to 10; the empty string when the object holds none."}},
    {"GetFlag", LuaFunction<GetFlag>,
     {"id: integer, flag: integer", "set: boolean", "Whether flag 0 to 31 is set."}},
    {"SetValue", LuaFunction<SetValue>,
     {"id: integer, index: integer, value: number", "", "Sets alterable value 1 to 26: a whole number as an integer, any other as a double."}},
    {"SetString", LuaFunction<SetString>,
     {"id: integer, index: integer, text: string", "", "Sets alterable string 1 to 10."}},
    {"SetFlag", LuaFunction<SetFlag>,
     {"id: integer, flag: integer, state: any", "", "Sets flag 0 to 31 for any state but nil and false, clears it for those."}},
};

}  // namespace

std::span<const MmfFunction> ObjectFunctions() { return kObjectFunctions; }

// Shared by the alterable values and the application's global values. Each branch pushes exactly
// one value, which callers rely on when they return 1. The tag must be read first, as it alone
// tells how the payload is to be read; text is copied into Lua.
void PushValueEntry(lua_State* L, const std::byte* entry) {
  switch (Read(entry, value_entry::kTag)) {
    case value_entry::kTagInteger: lua_pushinteger(L, Read(entry, value_entry::kInteger)); break;
    case value_entry::kTagText: lua_pushstring(L, Read(entry, value_entry::kText)); break;  // null: nil
    case value_entry::kTagDouble: lua_pushnumber(L, Read(entry, value_entry::kDouble)); break;
    default: lua_pushnil(L); break;
  }
}

}  // namespace zelk
