/*
 * Raises conditions by calling the routine held in the instance's own run header.
 */
#include "host/events.h"

namespace zelk::host {

void RaiseEvent(RunObject* instance, HostWord code) {
  void* object = ObjectRecordOf(instance);
  RoutineOf(object, run_header::kRaiseEvent)(object, code, 0);
}

void RaiseOnError(RunObject* instance) { RaiseEvent(instance, kOnErrorCode); }

}  // namespace zelk::host
