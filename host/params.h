#pragma once
// Fetching parameters from the host and handing results back, as the
// handlers need them. Handlers fetch all their parameters before their
// worker runs, while the record is certainly there: only the events that
// the worker raises can have the host destroy it.
#include <cstdint>
#include <string_view>

#include "host/run_object.h"

namespace zelk::host {

// The two fetchers a ParamReader moves between.
HostWord FetchFirstExprParam(ParamReader* reader, HostWord word, HostWord type);
HostWord FetchNextExprParam(ParamReader* reader, HostWord word, HostWord type);

// Condition and action parameters, in declaration order.
const char* TextParam(RunObject* object);
std::int32_t IntegerParam(RunObject* object);
bool BooleanParam(RunObject* object);
// The float the author typed, widened: 2.75 stays 2.75.
double NumberParam(RunObject* object);
HostObjectRecord* ObjectParam(RunObject* object);

// Expression parameters: every expression handler begins with BeginExpression.
void BeginExpression(RunObject* object);
std::int32_t ExprIntegerParam(RunObject* object, HostWord word);
const char* ExprTextParam(RunObject* object, HostWord word);

// Results. Events that the worker raised may have evaluated other
// expressions, so each result sets its own kind in the flag word afresh;
// or destroyed the instance, and then nothing is written.
HostWord IntegerResult(RunObject* object, std::int32_t value);
HostWord BooleanResult(RunObject* object, bool value);
HostWord FloatResult(RunObject* object, double value);
HostWord TextResult(RunObject* object, std::string_view text);  // copied into a host buffer
HostWord BorrowedTextResult(RunObject* object, const char* text);  // returned in place
// The same for a handler that raised no event, whose instance is certainly
// there: asking whether it went would ask a call further out.
HostWord QuietFloatResult(RunObject* object, double value);
HostWord QuietTextResult(RunObject* object, std::string_view text);

}  // namespace zelk::host
