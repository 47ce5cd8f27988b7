#include "context/libraries.h"
#include "context/run_scripts.h"
#include "extension/handlers.h"
#include "host/params.h"

namespace zelk::host {
namespace {

HostWord Open(RunObject* object, std::uint32_t library) {
  OpenLibrary(ContextOf(object), library);
  return 0;
}

}  // namespace

// Raised only by error reports, so true whenever the host asks.
ZELK_CONDITION_BODY(OnErrorCondition) {
  (void)object;
  return 1;
}

ZELK_ACTION_BODY(RunSourceFileAction) {
  RunFile(ContextOf(object), TextParam(object));
  return 0;
}

ZELK_ACTION_BODY(RunSourceStringAction) {
  RunString(ContextOf(object), TextParam(object));
  return 0;
}

ZELK_ACTION_BODY(OpenAllLibrariesAction) { return Open(object, 0); }
ZELK_ACTION_BODY(OpenBaseAction) { return Open(object, 1); }
ZELK_ACTION_BODY(OpenIoAction) { return Open(object, 2); }
ZELK_ACTION_BODY(OpenTableAction) { return Open(object, 3); }
ZELK_ACTION_BODY(OpenPackageAction) { return Open(object, 4); }
ZELK_ACTION_BODY(OpenOsAction) { return Open(object, 5); }
ZELK_ACTION_BODY(OpenStringAction) { return Open(object, 6); }
ZELK_ACTION_BODY(OpenDebugAction) { return Open(object, 7); }
ZELK_ACTION_BODY(OpenMathAction) { return Open(object, 8); }
ZELK_ACTION_BODY(OpenBitAction) { return Open(object, 9); }

// The record's own text, valid until the next report replaces it.
ZELK_TEXT_EXPRESSION_BODY(ErrorStringExpression) {
  (void)word;
  BeginExpression(object);
  return BorrowedTextResult(object, ErrorRecord::Get().lastError().c_str());
}

// The same record's detail, on the same terms.
ZELK_EXPRESSION_BODY(ErrorDetailExpression) {
  (void)word;
  BeginExpression(object);
  return BorrowedTextResult(object, ErrorRecord::Get().lastDetail().c_str());
}

}  // namespace zelk::host
