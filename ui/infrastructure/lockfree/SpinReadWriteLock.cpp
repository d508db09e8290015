#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace vantor
{

void spin::pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile ("yield" ::: "memory");
#endif
}

namespace
{
std::atomic<spin::WaitProbe> waitProbe { nullptr };
} // namespace

void spin::setWaitProbe (WaitProbe probe) noexcept
{
    waitProbe.store (probe, std::memory_order_release);
}

void spin::noteWait() noexcept
{
    if (auto* probe = waitProbe.load (std::memory_order_acquire))
        probe();
}

namespace
{
// Waits until test() holds with the engine's back-off schedule: 5 tests back
// to back, 10 tests each followed by one pause, then tests separated by 10
// pauses. A first test that fails is a wait, which the probe hears of once
// per acquisition (`waited` tells whether it did already).
template <typename Test>
void spinUntil (Test&& test, bool& waited) noexcept
{
    if (test())
        return;

    if (! std::exchange (waited, true))
        spin::noteWait();

    for (int i = 1; i < 5; ++i)
        if (test())
            return;

    for (int i = 0; i < 10; ++i)
    {
        if (test())
            return;

        spin::pause();
    }

    for (;;)
    {
        if (test())
            return;

        for (int i = 0; i < 10; ++i)
            spin::pause();
    }
}

// The writer's acquisition of the spin word (see enterWrite).
void enterWriteOf (BusySpinLock& spinLock, std::atomic<int32_t>& readerCount, bool& waited) noexcept
{
    if (readerCount.load (std::memory_order_acquire) > 0 && ! std::exchange (waited, true))
        spin::noteWait();

    while (readerCount.load (std::memory_order_acquire) > 0)
    {
        spin::pause();
        spin::pause();
    }

    spinUntil ([&spinLock] { return spinLock.tryEnter(); }, waited);

    // The word is taken before the count is read (see tryRegisterReader).
    std::atomic_thread_fence (std::memory_order_seq_cst);
    spinUntil ([&readerCount] { return readerCount.load (std::memory_order_seq_cst) == 0; }, waited);
}
} // namespace

void BusySpinLock::enter() const noexcept
{
    bool waited = false;
    spinUntil ([this] { return tryEnter(); }, waited);
}

int32_t SpinReadWriteLock::getCurrentThreadId() noexcept
{
    // Cached per thread in the static TLS block, so asking costs neither a
    // system call nor an allocation after the first time (also inside a
    // plug-in library that the host loads at run time).
    static thread_local int32_t cachedId __attribute__ ((tls_model ("initial-exec"))) = 0;

    if (cachedId == 0)
        cachedId = (int32_t) ::syscall (SYS_gettid);

    return cachedId;
}

bool SpinReadWriteLock::tryEnterRead() noexcept
{
    if (! isEnabled())
        return false;

    if (writerThread.load (std::memory_order_acquire) == getCurrentThreadId())
        return false;

    return tryRegisterReader();
}

bool SpinReadWriteLock::tryRegisterReader() noexcept
{
    // Counted in first, then the spin word checked, both sequentially
    // consistent (a writer takes the word, then checks the count): either
    // the writer sees this reader and waits for it, or this reader sees the
    // writer and steps back.
    readerCount.fetch_add (1, std::memory_order_seq_cst);

    if (spinLock.flag.load (std::memory_order_seq_cst) == 0)
        return true;

    readerCount.fetch_sub (1, std::memory_order_release);
    return false;
}

bool SpinReadWriteLock::enterRead() noexcept
{
    if (! isEnabled())
        return false;

    if (writerThread.load (std::memory_order_acquire) == getCurrentThreadId())
        return false;

    bool waited = false;

    while (! tryRegisterReader())
        spinUntil ([this] { return ! spinLock.isLocked(); }, waited);

    return true;
}

void SpinReadWriteLock::enterWrite() noexcept
{
    bool waited = false;
    enterWriteOf (spinLock, readerCount, waited);
}

SpinReadWriteLock::ScopedRead::ScopedRead (SpinReadWriteLock& l) noexcept
    : lock (&l)
{
    holds = lock->enterRead();
}

SpinReadWriteLock::ScopedRead::~ScopedRead()
{
    if (holds)
    {
        lock->exitRead();
        holds = false;
        lock->tellReleased();
    }
}

SpinReadWriteLock::ScopedWrite::ScopedWrite (SpinReadWriteLock& l) noexcept
    : lock (&l)
{
    if (! lock->isEnabled())
        return;

    const auto me = getCurrentThreadId();

    if (lock->writerThread.load (std::memory_order_acquire) == me)
        return; // re-entrant write: the outer scope holds the lock

    // A writer on another thread owns the lock: wait (with the spin lock's
    // back-off) until its scope has ended and the id can be claimed.
    bool waited = false;
    spinUntil ([this, me]
    {
        int32_t expected = 0;
        return lock->writerThread.compare_exchange_strong (expected, me, std::memory_order_acq_rel);
    }, waited);

    enterWriteOf (lock->spinLock, lock->readerCount, waited);
    holds = true;
}

SpinReadWriteLock::ScopedWrite::~ScopedWrite()
{
    if (holds)
    {
        lock->writerThread.exchange (0, std::memory_order_acq_rel);
        lock->exitWrite();
        holds = false;
        lock->tellReleased();
    }
}

SpinReadWriteLock::ScopedTryWrite::ScopedTryWrite (SpinReadWriteLock& l, bool tellListener) noexcept
    : lock (&l), tell (tellListener)
{
    if (! lock->isEnabled())
    {
        ok = true;
        return;
    }

    const auto me = getCurrentThreadId();

    if (lock->writerThread.load (std::memory_order_acquire) == me)
    {
        ok = true;
        return;
    }

    int32_t expected = 0;

    if (! lock->writerThread.compare_exchange_strong (expected, me, std::memory_order_acq_rel))
        return;

    // Once the spin word is taken no reader stays registered beyond the
    // ones counted now (see tryRegisterReader).
    if (lock->readerCount.load (std::memory_order_acquire) == 0 && lock->spinLock.tryEnter())
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (lock->readerCount.load (std::memory_order_seq_cst) == 0)
        {
            holds = ok = true;
            return;
        }

        lock->exitWrite();
    }

    lock->writerThread.store (0, std::memory_order_release);
}

SpinReadWriteLock::ScopedTryWrite::~ScopedTryWrite()
{
    if (holds)
    {
        lock->writerThread.exchange (0, std::memory_order_acq_rel);
        lock->exitWrite();
        holds = false;

        if (tell)
            lock->tellReleased();
    }
}

SpinReadWriteLock::ScopedTryRead::ScopedTryRead (SpinReadWriteLock* l) noexcept
    : lock (l)
{
    if (lock != nullptr)
        holds = lock->tryEnterRead();
}

SpinReadWriteLock::ScopedTryRead::~ScopedTryRead()
{
    if (lock != nullptr && holds)
    {
        lock->exitRead();
        holds = false;
        lock->tellReleased();
    }

    holds = false;
}

} // namespace vantor
