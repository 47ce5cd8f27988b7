#pragma once
// The per-instance record the host allocates: its object record first, then
// our parameter reader's address and the script context's.
#include <cstddef>

#include "context/script_context.h"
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

// The context as the record holds it: null before it is made, and after.
inline ScriptContext* ContextAt(RunObject* object) {
  return ReadField<ScriptContext*>(object, kScriptContextOffset);
}

inline void SetContext(RunObject* object, ScriptContext* context) {
  WriteField<ScriptContext*>(object, kScriptContextOffset, context);
}

// For handlers: the context of the instance they were called for. One whose
// instance the host destroyed during this call, or that was never made,
// reads as a context that is not ready, so nothing more is done on it.
inline ScriptContext& ContextOf(RunObject* object) {
  ScriptContext* context = ContextEntry::Gone(object) ? nullptr : ContextAt(object);
  return context != nullptr ? *context : ScriptContext::Unready();
}

// The context of the error record's current instance, for code that Lua
// calls; null when there is none or its Lua state could not be made.
inline ScriptContext* CurrentContext() {
  RunObject* current = ErrorRecord::Get().currentInstance();
  if (current == nullptr) return nullptr;
  ScriptContext* context = ContextAt(current);
  return context != nullptr && context->ready() ? context : nullptr;
}

}  // namespace zelk::host
