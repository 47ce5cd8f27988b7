/*
 * Runs Lua sources and opens Lua libraries for the host's actions, and answers its questions about
 * errors. Each action does its work inside ZeroIfThrown, passing the instance's context and any
 * parameters to one worker, and answers 0 whatever the worker did. The two text expressions read
 * the ErrorRecord, which is reached without the object, so it is not kept per instance.
 */
#include <string>

#include "context/libraries.h"
#include "context/run_scripts.h"
#include "extension/handlers.h"
#include "host/params.h"

namespace zelk::extension {
namespace {

// Called only inside ZeroIfThrown, whose entry keeps the context alive while the library opens.
// The 0 is the action's answer, not a sign of success.
HostWord Open(RunObject* object, Library library) {
  OpenLibrary(OwnerOf(object), library);
  return 0;
}

}  // namespace

// Raised only by error reports, so true whenever the host asks.
HostWord ZELK_CALL OnErrorCondition(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [] { return 1; });
}

HostWord ZELK_CALL RunSourceFileAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    RunFile(OwnerOf(object), host::TextParam(object));
    return 0;
  });
}

HostWord ZELK_CALL RunSourceStringAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    RunString(OwnerOf(object), host::TextParam(object));
    return 0;
  });
}

// The name is copied: the source is fetched after it.
HostWord ZELK_CALL RunSourceStringNamedAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    std::string name = host::TextParam(object);
    // Only one fetch may stand in this call: C++ leaves the order of arguments open, so with both
    // here the source could be fetched first and taken for the name.
    RunNamedString(OwnerOf(object), name.c_str(), host::TextParam(object));
    return 0;
  });
}

HostWord ZELK_CALL SetScriptTimeLimitAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    SetScriptTimeLimit(OwnerOf(object), host::NumberParam(object));
    return 0;
  });
}

HostWord ZELK_CALL OpenAllLibrariesAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] {
    OpenAllLibraries(OwnerOf(object));
    return 0;
  });
}

HostWord ZELK_CALL OpenBaseAction(RunObject* object, HostWord, HostWord) {
  // Takes no parameter from the host: the action itself fixes the library, as do the eight below.
  return ZeroIfThrown(object, [&] { return Open(object, Library::kBase); });
}
HostWord ZELK_CALL OpenPackageAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return Open(object, Library::kPackage); });
}
HostWord ZELK_CALL OpenTableAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return Open(object, Library::kTable); });
}
HostWord ZELK_CALL OpenIoAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return Open(object, Library::kIo); });
}
HostWord ZELK_CALL OpenOsAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return Open(object, Library::kOs); });
}
HostWord ZELK_CALL OpenStringAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return Open(object, Library::kString); });
}
HostWord ZELK_CALL OpenMathAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return Open(object, Library::kMath); });
}
HostWord ZELK_CALL OpenDebugAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return Open(object, Library::kDebug); });
}
HostWord ZELK_CALL OpenBitAction(RunObject* object, HostWord, HostWord) {
  return ZeroIfThrown(object, [&] { return Open(object, Library::kBit); });
}

// The record's own text, valid until the next report replaces it.
HostWord ZELK_CALL ErrorStringExpression(RunObject* object, HostWord) {
  // The const char* type matters: it makes TextExpression return the record's text in place. A
  // body returning the std::string itself would take the other branch and have the text copied
  // into a host buffer.
  return TextExpression(object, [&] { return ErrorRecord::Get().lastError().c_str(); });
}

// The same record's detail, on the same terms.
HostWord ZELK_CALL ErrorDetailExpression(RunObject* object, HostWord) {
  return TextExpression(object, [&] { return ErrorRecord::Get().lastDetail().c_str(); });
}

}  // namespace zelk::extension
