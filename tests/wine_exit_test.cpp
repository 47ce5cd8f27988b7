// The wait that keeps a Windows test program from ending while a thread of
// its is still starting (wine_exit.h). A thread created while this one holds
// the loader lock cannot finish starting until the lock is let go.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/wine_exit.h"

namespace {

using LockLoader = LONG(NTAPI*)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
using UnlockLoader = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);

template <typename Function>
Function FromNtdll(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

DWORD WINAPI WaitForRelease(LPVOID release) {
  WaitForSingleObject(static_cast<HANDLE>(release), INFINITE);
  return 0;
}

}  // namespace

TEST(ExitWait, WaitsForAThreadStillStartingAndNoLonger) {
  const auto lock = FromNtdll<LockLoader>("LdrLockLoaderLock");
  const auto unlock = FromNtdll<UnlockLoader>("LdrUnlockLoaderLock");
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(unlock, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  ASSERT_TRUE(zelk::test::AllThreadsStarted());

  ULONG_PTR cookie = 0;
  ASSERT_EQ(lock(0, nullptr, &cookie), 0);
  HANDLE thread = CreateThread(nullptr, 0, WaitForRelease, release, 0, nullptr);
  const bool startedUnderLock = thread != nullptr && zelk::test::AllThreadsStarted();
  unlock(0, cookie);
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(startedUnderLock);
  EXPECT_TRUE(zelk::test::WaitForThreadsToStart());

  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(zelk::test::WaitForThreadsToStart());  // an ended thread is not waited for
  CloseHandle(thread);
  CloseHandle(release);
}
