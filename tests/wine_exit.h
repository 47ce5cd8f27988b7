// Windows test programs end only once every thread of theirs has started:
// Wine 8 ends a 32-bit process with SIGSEGV when the process exits while one
// of its threads is still starting (the thread's quit signal runs before the
// thread has recorded its %gs, and the handler faults on its first system
// call). GoogleTest's Windows port starts a thread at a test's first
// SCOPED_TRACE, often just before the test and the process end.
// wine_exit.cpp is part of every program linked with GoogleTest's main.
#pragma once

namespace zelk::test {

// Whether every live thread of the process has started.
bool AllThreadsStarted();

// Waits until AllThreadsStarted(), for a few seconds at most; whether it did.
// The process calls it as it exits.
bool WaitForThreadsToStart();

}  // namespace zelk::test
