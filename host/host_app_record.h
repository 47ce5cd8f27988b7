#pragma once
// The host's record of a running application: its parent, and the global
// values and strings that it may take from that parent.
#include <cstddef>
#include <cstdint>

#include "host/host_records.h"

namespace zelk {

struct HostAppRecord;  // opaque: only ever a byte layout

namespace app_field {
using host::RecordField;
inline constexpr RecordField<HostAppRecord*> kParent{424};
inline constexpr RecordField<std::int32_t> kValuesFromParent{588};
inline constexpr RecordField<std::int32_t> kStringsFromParent{592};
inline constexpr RecordField<std::uint32_t> kValueCount{612};
inline constexpr RecordField<std::byte*> kValues{616};  // tagged values
inline constexpr RecordField<std::uint32_t> kStringCount{632};
inline constexpr RecordField<const char**> kStrings{636};
}  // namespace app_field

inline HostAppRecord* RunningApp(const void* runHeader) {
  return static_cast<HostAppRecord*>(host::Read(runHeader, host::run_header::kAppRecord));
}

// The record whose globals are used: up the parent chain while the record
// takes them from its parent and has one.
inline const HostAppRecord* GlobalsOwner(const HostAppRecord* app, host::RecordField<std::int32_t> sharesFlag) {
  while (app != nullptr) {
    HostAppRecord* parent = Read(app, app_field::kParent);
    if (parent == nullptr || Read(app, sharesFlag) == 0) break;
    app = parent;
  }
  return app;
}

}  // namespace zelk
