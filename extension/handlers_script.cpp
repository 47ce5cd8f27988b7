#include "context/libraries.h"
#include "context/run_scripts.h"
#include "extension/handlers.h"
#include "host/params.h"

namespace zelk::host {
namespace {

HostWord Open(RunObject* object, Library library) {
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

ZELK_ACTION_BODY(OpenAllLibrariesAction) {
  OpenAllLibraries(ContextOf(object));
  return 0;
}
ZELK_ACTION_BODY(OpenBaseAction) { return Open(object, Library::kBase); }
ZELK_ACTION_BODY(OpenPackageAction) { return Open(object, Library::kPackage); }
ZELK_ACTION_BODY(OpenTableAction) { return Open(object, Library::kTable); }
ZELK_ACTION_BODY(OpenIoAction) { return Open(object, Library::kIo); }
ZELK_ACTION_BODY(OpenOsAction) { return Open(object, Library::kOs); }
ZELK_ACTION_BODY(OpenStringAction) { return Open(object, Library::kString); }
ZELK_ACTION_BODY(OpenMathAction) { return Open(object, Library::kMath); }
ZELK_ACTION_BODY(OpenDebugAction) { return Open(object, Library::kDebug); }
ZELK_ACTION_BODY(OpenBitAction) { return Open(object, Library::kBit); }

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
