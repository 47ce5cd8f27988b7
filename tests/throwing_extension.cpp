// A stand-in extension whose entries let an exception out, one kind per
// entry, so that the headless host's boundary can be seen to stop each one:
// a Lua error as Lua built as C++ throws it, std::bad_alloc, a plain value.
#include <cstdint>
#include <new>
#include <stdexcept>

#include "host/host_records.h"
#include "platform/calling_convention.h"
#include "tests/stand_in_extension.h"

// Named as Lua's own error type: a Lua error is a throw of a pointer to it.
struct lua_longjmp {
  int status;
};

namespace {

namespace host = zelk::host;
using Word = host::HostWord;

constexpr Word kRecordSize = 256;

Word ZELK_CALL ThrowLuaError(void*, Word, Word) {
  static lua_longjmp jump{0};
  throw &jump;
}
Word ZELK_CALL ThrowBadAlloc(void*, Word, Word) { throw std::bad_alloc(); }
// Raises condition 0, whose event runs whatever the test gives it, and
// swallows what comes back out of it, as a protected Lua call around the
// raise would: an exception from a nested entry must stop where it left.
Word ZELK_CALL RaiseEvent(void* record, Word, Word) {
  try {
    return host::RoutineOf(record, host::run_header::kRaiseEvent)(record, 0, 0);
  } catch (...) {
    return -1;
  }
}
Word ZELK_CALL Holds(void*, Word, Word) { return 1; }
Word ZELK_CALL ThrowLogicError(void*, Word, Word) { throw std::logic_error("condition 1 failed"); }
Word ZELK_CALL ThrowValue(void*, Word) { throw 7; }

const void* actionTable[] = {reinterpret_cast<const void*>(&ThrowLuaError),
                             reinterpret_cast<const void*>(&ThrowBadAlloc),
                             reinterpret_cast<const void*>(&RaiseEvent), nullptr};
const void* conditionTable[] = {reinterpret_cast<const void*>(&Holds),
                                reinterpret_cast<const void*>(&ThrowLogicError), nullptr};
const void* expressionTable[] = {reinterpret_cast<const void*>(&ThrowValue), nullptr};

}  // namespace

extern "C" {

ZELK_EXPORT Word ZELK_CALL GetRunObjectInfos(void*, void* block) {
  zelk::testing::WriteRunInfos(block, {conditionTable, actionTable, expressionTable, 2, 3, 1});
  return 1;
}
ZELK_EXPORT Word ZELK_CALL GetRunObjectDataSize(void*, void*) { return kRecordSize; }
ZELK_EXPORT Word ZELK_CALL CreateRunObject(void*, void*, void*) { return 0; }
ZELK_EXPORT Word ZELK_CALL DestroyRunObject(void*, Word) { return 0; }
ZELK_EXPORT void ZELK_CALL ObjectDestroyed(void*) { throw std::out_of_range("no such object"); }
ZELK_EXPORT void ZELK_CALL GetActionString(void*, Word, char*, Word) { throw std::runtime_error("no text"); }

}  // extern "C"
