#pragma once
// The per-instance record the host allocates: its object record first, then
// our parameter reader's address and the script context's.
#include <cstddef>

#include "host/host_records.h"

namespace zelk::host {

constexpr std::size_t kRunObjectSize = 328;
constexpr std::size_t kParamReaderOffset = 184;
constexpr std::size_t kScriptContextOffset = 192;
constexpr std::size_t kScriptContextRoom = kRunObjectSize - kScriptContextOffset;

struct RunObject;  // opaque: only ever a byte layout
struct ParamReader;

using ExprFetch = HostWord (*)(ParamReader* reader, HostWord word, HostWord type);

// Expression parameters come from routine 876 for the first and 880 after
// it (host/params.h).
struct ParamReader {
  RunObject* object;
  ExprFetch next;
};

inline ParamReader* ReaderOf(RunObject* object) {
  return ReadField<ParamReader*>(object, kParamReaderOffset);
}

inline void SetReader(RunObject* object, ParamReader* reader) {
  WriteField<ParamReader*>(object, kParamReaderOffset, reader);
}

// The object record through which the host's routines are called.
inline void* ObjectRecordOf(RunObject* object) { return ReaderOf(object)->object; }

// The script context's address as the record holds it: null before it is
// made, and after it is released.
inline void* ContextAddress(RunObject* object) { return ReadField<void*>(object, kScriptContextOffset); }

inline void SetContextAddress(RunObject* object, void* context) {
  WriteField<void*>(object, kScriptContextOffset, context);
}

}  // namespace zelk::host
