#pragma once
// The host's records as named, typed fields: the object record, its tagged
// values, the run header with its routines, and the editor record. All are
// byte layouts owned by the host; fields are read and written through
// memcpy, so that unaligned ones are safe. The application record is in
// mmflib/host_app_record.h, where the only code that reads it lives.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/calling_convention.h"

namespace zelk {
struct HostObjectRecord;  // an object's record: only ever a byte layout
}

namespace zelk::host {

static_assert(sizeof(void*) == 4, "the host's records are 32-bit layouts");

using HostWord = std::int32_t;

template <class T>
T ReadField(const void* record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const std::byte*>(record) + offset, sizeof value);
  return value;
}

template <class T>
void WriteField(void* record, std::size_t offset, T value) {
  std::memcpy(static_cast<std::byte*>(record) + offset, &value, sizeof value);
}

// A field of a host record: its offset and the type stored there.
template <class T>
struct RecordField {
  std::size_t offset;
};

template <class T>
T Read(const void* record, RecordField<T> field) {
  return ReadField<T>(record, field.offset);
}

template <class T>
void Write(void* record, RecordField<T> field, T value) {
  WriteField<T>(record, field.offset, value);
}

// The host keeps single-precision floats. Out of the float range a
// conversion is undefined in C++: round as IEEE would.
inline float ToSingle(double value) {
  constexpr double kOverflow = 0x1.ffffffp127;  // FLT_MAX plus half an ulp
  if (std::fabs(value) >= kOverflow) return static_cast<float>(std::copysign(HUGE_VAL, value));
  if (std::fabs(value) > FLT_MAX) return std::copysign(FLT_MAX, static_cast<float>(value));
  return static_cast<float>(value);
}

// Object record: every object's run-time record, an instance of ours
// included, starts with the run header and the result flags; the fields
// after them are those of the objects that Lua may reach.
namespace object_record {
inline constexpr RecordField<void*> kRunHeader{8};
inline constexpr RecordField<std::uint16_t> kResultFlags{124};  // of an expression
inline constexpr std::uint16_t kFloatResult = 0x4000;
inline constexpr std::uint16_t kTextResult = 0x8000;

inline constexpr RecordField<std::int32_t> kX{76};
inline constexpr RecordField<std::int32_t> kY{84};
inline constexpr RecordField<std::int32_t> kHotspotX{88};
inline constexpr RecordField<std::int32_t> kHotspotY{92};
inline constexpr RecordField<std::int32_t> kWidth{96};
inline constexpr RecordField<std::int32_t> kHeight{100};
inline constexpr RecordField<std::uint32_t> kLayer{132};
inline constexpr RecordField<std::int32_t> kAnimation{216};
inline constexpr RecordField<float> kScaleX{224};
inline constexpr RecordField<float> kScaleY{228};
inline constexpr RecordField<std::int32_t> kAngle{232};
inline constexpr RecordField<std::int32_t> kDirection{236};
inline constexpr RecordField<std::int32_t> kUpdateRequest{252};
inline constexpr RecordField<std::int32_t> kFrame{530};
inline constexpr RecordField<std::int32_t> kFrameCopy{538};  // written together with kFrame
inline constexpr RecordField<std::byte*> kValues{578};       // kValueCount tagged values
inline constexpr RecordField<std::uint32_t> kFlags{682};
inline constexpr std::size_t kStrings = 712;                 // kStringCount text pointers
inline constexpr std::uint32_t kValueCount = 26;
inline constexpr std::uint32_t kStringCount = 10;
inline constexpr std::uint32_t kFlagCount = 32;

// Alterable string slot `slot`, 0-based.
inline RecordField<char*> StringSlot(std::uint32_t slot) { return {kStrings + 4 * slot}; }
}  // namespace object_record

// The host's tagged value, an entry of 16 bytes.
namespace value_entry {
inline constexpr std::size_t kSize = 16;
inline constexpr RecordField<std::uint32_t> kTag{0};
inline constexpr RecordField<std::int32_t> kInteger{8};
inline constexpr RecordField<const char*> kText{8};
inline constexpr RecordField<double> kDouble{8};
inline constexpr std::uint32_t kTagInteger = 0;
inline constexpr std::uint32_t kTagText = 1;
inline constexpr std::uint32_t kTagDouble = 2;

inline std::byte* At(std::byte* entries, std::uint32_t index) { return entries + kSize * index; }
}  // namespace value_entry

using RaiseEventRoutine = HostWord(ZELK_CALL*)(void* object, HostWord code, HostWord zero);
using TextBufferRoutine = char*(ZELK_CALL*)(void* object, HostWord zero, HostWord size);
using ExprParamRoutine = HostWord(ZELK_CALL*)(void* object, HostWord type, HostWord word);
using NextParamRoutine = HostWord(ZELK_CALL*)(void* object, HostWord type, HostWord zero);
using TestRectRoutine = HostWord(ZELK_CALL*)(void* object, HostWord x, HostWord y, HostWord width,
                                            HostWord height, HostWord layer, HostWord zero);
using TestPointRoutine = HostWord(ZELK_CALL*)(void* object, HostWord x, HostWord y, HostWord layer,
                                             HostWord zero);

// Run header: the running application's record, and the host's routine
// table from byte 860. Every routine takes the calling object's record first.
namespace run_header {
inline constexpr RecordField<void*> kAppRecord{24};
inline constexpr RecordField<RaiseEventRoutine> kRaiseEvent{864};
inline constexpr RecordField<TextBufferRoutine> kTextBuffer{872};
inline constexpr RecordField<ExprParamRoutine> kExprFirstParam{876};
inline constexpr RecordField<ExprParamRoutine> kExprNextParam{880};
inline constexpr RecordField<NextParamRoutine> kNextParam{928};
inline constexpr RecordField<TestRectRoutine> kTestRect{1016};
inline constexpr RecordField<TestPointRoutine> kTestPoint{1020};
}  // namespace run_header

// Fetch types for routine 928.
constexpr HostWord kFetchText = -1;  // also the object parameter
constexpr HostWord kFetchInteger = 0;
constexpr HostWord kFetchFloat = 2;
// Fetch types for routines 876 and 880.
constexpr HostWord kExprFetchInteger = 0;
constexpr HostWord kExprFetchText = 1;

inline void* RunHeaderOf(const void* object) { return Read(object, object_record::kRunHeader); }

template <class Routine>
Routine RoutineOf(const void* object, RecordField<Routine> routine) {
  return Read(RunHeaderOf(object), routine);
}

// Editor record: what the editor hands the edit-time exports as their first word.
namespace editor_record {
constexpr std::size_t kInsertProperties = 340;
}  // namespace editor_record

// What the three words a, b and c mean is the editor's; the extension passes 1 in each.
using InsertPropertiesRoutine = void(ZELK_CALL*)(void* editData, HostWord a, const void* properties,
                                                 HostWord b, HostWord c);

inline InsertPropertiesRoutine InsertPropertiesOf(const void* editor) {
  return ReadField<InsertPropertiesRoutine>(editor, editor_record::kInsertProperties);
}

}  // namespace zelk::host
