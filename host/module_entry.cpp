// The library's entry routine: at process attach the registry is complete,
// and the host's tables are built from it once.
#if defined(_WIN32)
#include <windows.h>

#include "host/registry.h"

namespace zelk::host {
HINSTANCE moduleInstance = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    zelk::host::moduleInstance = instance;
    if (!zelk::host::BuildHostTables()) return FALSE;
  }
  return TRUE;
}
#endif
