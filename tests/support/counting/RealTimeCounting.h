#pragma once

// The counting fixture of the real-time cases (tests/<area>/realtime/, the
// program realtime_tests): on a thread that has switched counting on
// (ScopedCounting, HeapCounting.h) every heap call is counted by
// HeapCounting.cpp, and every blocking lock call, timed wait, semaphore
// wait and sleep by RealTimeCounting.cpp, which replaces those functions of
// the C library in the executable that links the object library
// corvane_realtime_counting (tests/CMakeLists.txt). Every blocking entry of
// an engine spin lock that found its lock taken counts as a blocking lock
// call too, and as a spin-lock wait. With a sanitizer (which brings its own
// allocation and lock functions) CORVANE_COUNTING_HOOKS is 0: only the
// spin-lock waits are counted.
//
// Threads: the counters are read and written from any thread.

#include "tests/support/counting/HeapCounting.h"

#include <atomic>

namespace vantor::test
{

// The blocking lock calls, waits and sleeps of counting threads.
extern std::atomic<int> blockingLockCalls;

// Of those, the entries of read-write locks as a reader
// (pthread_rwlock_rdlock, pthread_rwlock_timedrdlock).
extern std::atomic<int> readerLockCalls;

// The waits of counting threads for an engine spin lock that was taken.
extern std::atomic<int> spinLockWaits;

// True once the engine's spin locks report their waits here (before any
// test runs).
bool spinLockProbeInstalled() noexcept;

} // namespace vantor::test
