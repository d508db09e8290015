#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <sys/syscall.h>
#include <unistd.h>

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
// Waits until test() holds with the engine's back-off schedule: 5 tests back
// to back, 10 tests each followed by one pause, then tests separated by 10
// pauses.
template <typename Test>
void spinUntil (Test&& test) noexcept
{
    for (int i = 0; i < 5; ++i)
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
} // namespace

void BusySpinLock::enter() const noexcept
{
    spinUntil ([this] { return tryEnter(); });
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

    if (! spinLock.tryEnter())
        return false;

    readerCount.fetch_add (1, std::memory_order_acq_rel);
    spinLock.exit();
    return true;
}

bool SpinReadWriteLock::enterRead() noexcept
{
    if (! isEnabled())
        return false;

    if (writerThread.load (std::memory_order_acquire) == getCurrentThreadId())
        return false;

    spinLock.enter();
    readerCount.fetch_add (1, std::memory_order_acq_rel);
    spinLock.exit();
    return true;
}

void SpinReadWriteLock::enterWrite() noexcept
{
    while (readerCount.load (std::memory_order_acquire) > 0)
    {
        spin::pause();
        spin::pause();
    }

    spinLock.enter();

    spinUntil ([this] { return readerCount.load (std::memory_order_acquire) == 0; });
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
    spinUntil ([this, me]
    {
        int32_t expected = 0;
        return lock->writerThread.compare_exchange_strong (expected, me, std::memory_order_acq_rel);
    });

    lock->enterWrite();
    holds = true;
}

SpinReadWriteLock::ScopedWrite::~ScopedWrite()
{
    if (holds)
    {
        lock->writerThread.exchange (0, std::memory_order_acq_rel);
        lock->exitWrite();
        holds = false;
    }
}

SpinReadWriteLock::ScopedTryWrite::ScopedTryWrite (SpinReadWriteLock& l) noexcept
    : lock (&l)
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

    // Readers register while holding the spin word, so once it is taken the
    // count is final until it is freed.
    if (lock->readerCount.load (std::memory_order_acquire) == 0 && lock->spinLock.tryEnter())
    {
        if (lock->readerCount.load (std::memory_order_acquire) == 0)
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
        lock->exitRead();

    holds = false;
}

} // namespace vantor
