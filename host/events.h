#pragma once
// Raising a condition on an instance: the host evaluates that instance's
// events for it before the routine returns.
#include "host/codes.h"
#include "host/run_object.h"

namespace zelk::host {

void RaiseEvent(RunObject* instance, HostWord code);

// The error record's way to raise "On Error".
void RaiseOnError(RunObject* instance);

}  // namespace zelk::host
