#pragma once
// The host's run-time record of an exported object, and its 16-byte tagged
// value, as named offsets. Several fields are unaligned, so every access goes
// through memcpy.
#include <cstddef>
#include <cstdint>

#include "host/host_records.h"

namespace zelk {

struct HostObjectRecord;  // opaque: only ever a byte layout

// A field of a host record: its offset and the type stored there.
template <class T>
struct RecordField {
  std::size_t offset;
};

template <class T>
T Read(const void* record, RecordField<T> field) {
  return host::ReadField<T>(record, field.offset);
}

template <class T>
void Write(void* record, RecordField<T> field, T value) {
  host::WriteField<T>(record, field.offset, value);
}

namespace object_field {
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
}  // namespace object_field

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

}  // namespace zelk
