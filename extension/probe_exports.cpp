// Exports for tests only, which the host never calls: the armed allocator,
// and the height of an instance's Lua stack. Each lets nothing out.
#include "extension/exports.h"
#include "extension/context_owner.h"
#include "lua/allocator.h"

using zelk::host::HostWord;
using zelk::host::RunObject;

extern "C" {

ZELK_EXPORT HostWord ZELK_CALL ZelkFailAllocation(HostWord k) {
  return static_cast<HostWord>(zelk::FailAllocation(static_cast<std::uint32_t>(k)));
}

ZELK_EXPORT HostWord ZELK_CALL ZelkStackHeight(RunObject* object) {
  if (object == nullptr || zelk::host::ReaderOf(object) == nullptr) return -1;
  const zelk::extension::ContextOwner& context = zelk::extension::OwnerOf(object);
  if (context.state() == nullptr) return -1;
  return lua_gettop(context.state());
}

}  // extern "C"
