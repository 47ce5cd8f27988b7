#pragma once
// The host's object record and run header, as named offsets. Both are byte
// layouts owned by the host; fields are read and written through memcpy so
// that unaligned ones are safe.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/calling_convention.h"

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

// The host keeps single-precision floats. Out of the float range a
// conversion is undefined in C++: round as IEEE would.
inline float ToSingle(double value) {
  constexpr double kOverflow = 0x1.ffffffp127;  // FLT_MAX plus half an ulp
  if (std::fabs(value) >= kOverflow) return static_cast<float>(std::copysign(HUGE_VAL, value));
  if (std::fabs(value) > FLT_MAX) return std::copysign(FLT_MAX, static_cast<float>(value));
  return static_cast<float>(value);
}

// Object record (the front of every object's run-time record).
namespace object_record {
constexpr std::size_t kRunHeader = 8;
constexpr std::size_t kFlags = 124;  // 16-bit result flags of an expression
constexpr std::uint16_t kFloatResult = 0x4000;
constexpr std::uint16_t kTextResult = 0x8000;
}  // namespace object_record

// Run header: the host's routine table starts at byte 860.
namespace run_header {
constexpr std::size_t kAppRecord = 24;
constexpr std::size_t kRaiseEvent = 864;
constexpr std::size_t kTextBuffer = 872;
constexpr std::size_t kExprFirstParam = 876;
constexpr std::size_t kExprNextParam = 880;
constexpr std::size_t kNextParam = 928;
constexpr std::size_t kTestRect = 1016;
constexpr std::size_t kTestPoint = 1020;
constexpr std::size_t kMinimumSize = 1024;
}  // namespace run_header

// Fetch types for routine 928.
constexpr HostWord kFetchText = -1;  // also the object parameter
constexpr HostWord kFetchInteger = 0;
constexpr HostWord kFetchFloat = 2;
// Fetch types for routines 876 and 880.
constexpr HostWord kExprFetchInteger = 0;
constexpr HostWord kExprFetchText = 1;

using RaiseEventRoutine = HostWord(ZELK_CALL*)(void* object, HostWord code, HostWord zero);
using TextBufferRoutine = char*(ZELK_CALL*)(void* object, HostWord zero, HostWord size);
using ExprParamRoutine = HostWord(ZELK_CALL*)(void* object, HostWord type, HostWord word);
using NextParamRoutine = HostWord(ZELK_CALL*)(void* object, HostWord type, HostWord zero);
using TestRectRoutine = HostWord(ZELK_CALL*)(void* object, HostWord a, HostWord b, HostWord c,
                                            HostWord d, HostWord e, HostWord zero);
using TestPointRoutine = HostWord(ZELK_CALL*)(void* object, HostWord a, HostWord b, HostWord c,
                                             HostWord zero);

inline void* RunHeaderOf(const void* object) {
  return ReadField<void*>(object, object_record::kRunHeader);
}

template <class Routine>
Routine RoutineOf(const void* object, std::size_t offset) {
  return ReadField<Routine>(RunHeaderOf(object), offset);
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

inline void SetResultFlag(void* object, std::uint16_t flag) {
  auto flags = ReadField<std::uint16_t>(object, object_record::kFlags);
  WriteField<std::uint16_t>(object, object_record::kFlags, static_cast<std::uint16_t>(flags | flag));
}

}  // namespace zelk::host
