#include "wine_exit.h"  // beside it: not every test program has the tree on its include path

#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>

namespace {

// Threads that ran their start (the main thread before any code of ours) and
// threads that ended, counted by the program's TLS callback, which a thread
// runs once it is set up and before its own function.
volatile LONG started = 1;
volatile LONG ended = 0;

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&started);
  if (reason == DLL_THREAD_DETACH) InterlockedIncrement(&ended);
}

// Live threads of this process, as the system lists them from their creation.
LONG LiveThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  LONG count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

void WaitAtExit() { zelk::test::WaitForThreadsToStart(); }

const int registered = std::atexit(WaitAtExit);

}  // namespace

extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK zelkThreadEvent = OnThreadEvent;

namespace zelk::test {

bool AllThreadsStarted() { return LiveThreads() <= started - ended; }

bool WaitForThreadsToStart() {
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (!AllThreadsStarted()) {
    if (GetTickCount64() > deadline) return false;
    Sleep(1);
  }
  return true;
}

}  // namespace zelk::test
