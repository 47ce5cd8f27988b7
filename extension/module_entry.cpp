// The library's entry routine: at process attach the registry is complete,
// and the host's tables are built from it once.
#if defined(_WIN32)
#include <windows.h>

#include <cstring>

#include "extension/registry.h"

namespace zelk::extension {
HINSTANCE moduleInstance = nullptr;
}

// i686 MinGW unwinds with DWARF tables, which an unwinder knows only once
// they are registered with it. GCC's start-up code registers ours with the
// shared libgcc_s_dw2-1.dll instead of the unwinder linked into this library
// whenever another module of the process loaded that DLL first; every throw
// of ours (each Lua error is one) then finds none of our frames and ends the
// host. So, in that case, our own unwinder is given our tables too.
extern "C" void __register_frame_info(const void* tables, void* object);
extern "C" void* __deregister_frame_info(const void* tables);

namespace {

constexpr const char* kSharedUnwinder = "libgcc_s_dw2-1.dll";

// libgcc's record of a registration (six words), which it keeps until the
// tables are deregistered; room to spare.
alignas(8) unsigned char unwindRecord[64];
const void* ownTables = nullptr;

// The loaded image keeps eight bytes of each section name (the build keeps
// names short), so the unwind tables are ".eh_fram".
const void* UnwindTables(HINSTANCE instance) {
  const auto* base = reinterpret_cast<const BYTE*>(instance);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
    if (std::memcmp(section->Name, ".eh_fram", IMAGE_SIZEOF_SHORT_NAME) == 0) return base + section->VirtualAddress;
  return nullptr;
}

// The start-up code made the same test just before: without the DLL it gave
// the tables to our unwinder already.
void RegisterOwnUnwindTables(HINSTANCE instance) {
  if (GetModuleHandleA(kSharedUnwinder) == nullptr) return;
  ownTables = UnwindTables(instance);
  if (ownTables != nullptr) __register_frame_info(ownTables, unwindRecord);
}

void DeregisterOwnUnwindTables() {
  if (ownTables != nullptr) __deregister_frame_info(ownTables);
  ownTables = nullptr;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    RegisterOwnUnwindTables(instance);  // before anything of ours can throw
    zelk::extension::moduleInstance = instance;
    if (!zelk::extension::BuildHostTables()) return FALSE;
  }
  if (reason == DLL_PROCESS_DETACH) DeregisterOwnUnwindTables();
  return TRUE;
}
#endif
