// The counting hooks of the real-time cases (RealTimeCounting.h). This file
// replaces the C library's blocking pthread calls and sleeps with versions
// that count the calls of a thread while it has switched counting on
// (HeapCounting.h), and forward to the C library; the heap calls are
// counted by HeapCounting.cpp. It is also the wait probe of the engine's
// spin locks (ui/infrastructure/lockfree/SpinLock.h), counting, as blocking
// lock calls, every blocking entry of such a lock that found it taken and
// waited, on a counting thread. With a sanitizer (which brings its own
// versions) only the spin-lock waits are counted.

#include "tests/support/counting/RealTimeCounting.h"

#include "tests/support/counting/HeapCounting.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

namespace vantor::test
{

std::atomic<int> blockingLockCalls { 0 };
std::atomic<int> readerLockCalls { 0 };
std::atomic<int> spinLockWaits { 0 };

} // namespace vantor::test

namespace
{

using vantor::test::blockingLockCalls;
using vantor::test::readerLockCalls;
using vantor::test::spinLockWaits;

inline void countLock() noexcept
{
    if (vantor::test::isCountingOnThisThread())
    {
        blockingLockCalls.fetch_add (1, std::memory_order_relaxed);
        vantor::test::traceCountedCall ("lock");
    }
}

// A reader's entry of a read-write lock, counted also as a blocking lock
// call.
inline void countReaderLock() noexcept
{
    if (vantor::test::isCountingOnThisThread())
        readerLockCalls.fetch_add (1, std::memory_order_relaxed);

    countLock();
}

// The waits for the engine's spin locks, counted also as blocking lock calls.
void countSpinLockWait() noexcept
{
    if (vantor::test::isCountingOnThisThread())
    {
        spinLockWaits.fetch_add (1, std::memory_order_relaxed);
        blockingLockCalls.fetch_add (1, std::memory_order_relaxed);
        vantor::test::traceCountedCall ("spin lock wait");
    }
}

// The probe is in place before any test runs.
const bool probeInstalled = []
{
    vantor::spin::setWaitProbe (&countSpinLockWait);
    return true;
}();

} // namespace

namespace vantor::test
{

bool spinLockProbeInstalled() noexcept
{
    return probeInstalled;
}

} // namespace vantor::test

#if CORVANE_COUNTING_HOOKS

 #include <dlfcn.h>
 #include <pthread.h>
 #include <semaphore.h>

namespace
{

// The C library's own function of that name (and version, where the
// library keeps an old one as well).
template <typename Function>
Function realFunction (const char* name, const char* version = nullptr)
{
    void* f = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name);
    return reinterpret_cast<Function> (f);
}

} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    static auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    countLock();
    return real (m);
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait", "GLIBC_2.3.2");
    countLock();
    return real (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait", "GLIBC_2.3.2");
    countLock();
    return real (c, m, t);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    countReaderLock();
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    countLock();
    return real (l);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t) noexcept
{
    static auto real = realFunction<int (*) (pthread_mutex_t*, const struct timespec*)> ("pthread_mutex_timedlock");
    countLock();
    return real (m, t);
}

int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t clock, const struct timespec* t) noexcept
{
    static auto real = realFunction<int (*) (pthread_mutex_t*, clockid_t, const struct timespec*)> ("pthread_mutex_clocklock");
    countLock();
    return real (m, clock, t);
}

// What std::condition_variable's timed waits use.
int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*)> ("pthread_cond_clockwait");
    countLock();
    return real (c, m, clock, t);
}

int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const struct timespec* t) noexcept
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*, const struct timespec*)> ("pthread_rwlock_timedrdlock");
    countReaderLock();
    return real (l, t);
}

int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const struct timespec* t) noexcept
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*, const struct timespec*)> ("pthread_rwlock_timedwrlock");
    countLock();
    return real (l, t);
}

// Sleeping is waiting too (std::this_thread::sleep_for, juce::Thread::sleep).
int nanosleep (const struct timespec* t, struct timespec* remaining)
{
    static auto real = realFunction<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
    countLock();
    return real (t, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const struct timespec* t, struct timespec* remaining)
{
    static auto real = realFunction<int (*) (clockid_t, int, const struct timespec*, struct timespec*)> ("clock_nanosleep");
    countLock();
    return real (clock, flags, t, remaining);
}

int sem_wait (sem_t* s)
{
    static auto real = realFunction<int (*) (sem_t*)> ("sem_wait");
    countLock();
    return real (s);
}

int sem_timedwait (sem_t* s, const struct timespec* t)
{
    static auto real = realFunction<int (*) (sem_t*, const struct timespec*)> ("sem_timedwait");
    countLock();
    return real (s, t);
}

} // extern "C"

#endif
