// The run-time and general exports. Every export takes exactly the host's
// list of 32-bit words, used or not: on Windows the callee pops them.
#include <cstdint>
#include <new>

#include "extension/context_owner.h"
#include "host/events.h"
#include "host/instances.h"
#include "extension/exports.h"
#include "host/params.h"
#include "extension/registry.h"
#include "extension/run_info.h"
#include "context/export_registry.h"

using zelk::extension::AceKind;
using zelk::host::HostWord;
using zelk::host::RunObject;

namespace {

HostWord InfoEntry(AceKind kind, HostWord code) {
  // The host passes a 16-bit code in a word.
  auto entry = zelk::extension::FindInfoEntry(kind, static_cast<std::int16_t>(code & 0xFFFF));
  return reinterpret_cast<HostWord>(entry);
}

// An empty debug item list.
const std::uint16_t kNoDebugItems[] = {0xFFFF};

}  // namespace

extern "C" {

ZELK_EXPORT HostWord ZELK_CALL GetInfos(HostWord info) { return zelk::extension::AnswerInfoQuery(info); }

ZELK_EXPORT HostWord ZELK_CALL Initialize(void*, HostWord) { return 0; }
ZELK_EXPORT HostWord ZELK_CALL Free(void*) { return 0; }
ZELK_EXPORT const char** ZELK_CALL GetDependencies() { return nullptr; }

ZELK_EXPORT HostWord ZELK_CALL GetConditionInfos(void*, HostWord code) { return InfoEntry(AceKind::kCondition, code); }
ZELK_EXPORT HostWord ZELK_CALL GetActionInfos(void*, HostWord code) { return InfoEntry(AceKind::kAction, code); }
ZELK_EXPORT HostWord ZELK_CALL GetExpressionInfos(void*, HostWord code) { return InfoEntry(AceKind::kExpression, code); }

ZELK_EXPORT HostWord ZELK_CALL GetRunObjectInfos(void*, void* infoBlock) {
  zelk::extension::FillRunInfo(infoBlock);
  return 1;
}

ZELK_EXPORT HostWord ZELK_CALL GetRunObjectDataSize(void*, void*) {
  return static_cast<HostWord>(zelk::host::kRunObjectSize);
}

// The context is built before the instance becomes current, so what it
// reports while being built goes to the previous instance, or to none.
ZELK_EXPORT HostWord ZELK_CALL CreateRunObject(RunObject* object, void*, void*) {
  zelk::host::SetReader(object, nullptr);  // the host's record may hold anything
  zelk::extension::SetOwner(object, nullptr);
  try {
    auto* reader = new zelk::host::ParamReader{object, zelk::host::FetchFirstExprParam};
    zelk::host::SetReader(object, reader);
    auto* context = new zelk::extension::ContextOwner();
    zelk::extension::SetOwner(object, context);
    context->Initialise();
    zelk::host::Instances::Get().Created(object);
  } catch (const std::exception&) {
    // Out of memory: the instance stays without a ready context.
  }
  return 0;
}

// The instance stops being current before its Lua state closes, so nothing
// the closing state runs can reach it. Called inside an event that one of
// our calls on this instance raised, the state closes when that call
// returns: the host frees the record at once, the context is elsewhere.
ZELK_EXPORT HostWord ZELK_CALL DestroyRunObject(RunObject* object, HostWord) {
  zelk::host::Instances::Get().Destroyed(object);
  if (zelk::host::ReaderOf(object) == nullptr) return 0;  // its creation failed
  zelk::host::InstanceEntry::InstanceDestroyed(object);
  zelk::extension::ContextOwner* context = zelk::extension::OwnerAt(object);
  zelk::extension::SetOwner(object, nullptr);
  zelk::ReleaseContext(context);
  delete zelk::host::ReaderOf(object);
  zelk::host::SetReader(object, nullptr);
  return 0;
}

// Not called by every host: one that never reports a destruction keeps
// each ID on the object it was first exported with.
ZELK_EXPORT void ZELK_CALL ObjectDestroyed(zelk::HostObjectRecord* object) {
  if (object == nullptr) return;
  for (RunObject* instance : zelk::host::Instances::Get().live())
    if (zelk::extension::ContextOwner* context = zelk::extension::OwnerAt(instance)) zelk::ForgetObject(*context, object);
}

ZELK_EXPORT HostWord ZELK_CALL HandleRunObject(RunObject*) { return 1; }
ZELK_EXPORT HostWord ZELK_CALL DisplayRunObject(RunObject*) { return 0; }
ZELK_EXPORT HostWord ZELK_CALL PauseRunObject(RunObject*) { return 0; }
ZELK_EXPORT HostWord ZELK_CALL ContinueRunObject(RunObject*) { return 0; }

ZELK_EXPORT void ZELK_CALL StartApp(void*, void*) {}
ZELK_EXPORT void ZELK_CALL EndApp(void*, void*) {}
ZELK_EXPORT void ZELK_CALL StartFrame(void*, HostWord, HostWord) {}
ZELK_EXPORT void ZELK_CALL EndFrame(void*, HostWord, HostWord) {}

ZELK_EXPORT const std::uint16_t* ZELK_CALL GetDebugTree(RunObject*) { return kNoDebugItems; }
ZELK_EXPORT void ZELK_CALL GetDebugItem(char*, RunObject*, HostWord) {}
ZELK_EXPORT void ZELK_CALL EditDebugItem(RunObject*, HostWord) {}

}  // extern "C"
