#pragma once

// BusySpinLock and SpinReadWriteLock: the engine's locks for short critical
// sections that the audio thread may enter. Neither ever sleeps, yields,
// allocates or calls into the operating system (apart from asking once per
// thread for the thread's id); waiting is done by spinning with the
// processor's pause instruction.
//
// BusySpinLock: one int32 word, 0 free, 1 taken. Not re-entrant: a thread that
// enters it twice spins for ever. Works with juce::GenericScopedLock.
//
// SpinReadWriteLock: any number of registered readers, or one writer. The
// thread that owns the write scope may open further read and write scopes on
// the same lock: they take nothing. A disabled lock grants and excludes
// nothing. A writer on another thread waits until the current write scope has
// ended (writers exclude each other). A thread must not open a write scope
// while it holds a read registration on the same lock (the writer waits for
// its own reader and never returns).
//
// Both tell the wait probe (spin::setWaitProbe) of every blocking entry that
// finds its lock taken, once, before it waits.
//
// Threads: every call may come from any thread (audio, message, loading,
// script). setEnabled belongs to the lock's owner and is meant to be called
// before the lock is shared.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace vantor
{

namespace spin
{
// One processor spin-wait hint (the pause instruction on x86).
void pause() noexcept;

// The wait probe: called by every blocking entry of the engine's spin locks
// (BusySpinLock, SpinReadWriteLock, SpinLock) that finds its lock taken,
// once per entry, on the waiting thread and before it waits; the real-time
// tests count these waits on the audio thread. Null (the default) calls
// nothing. The probe itself must neither wait nor allocate.
using WaitProbe = void (*)() noexcept;
void setWaitProbe (WaitProbe probe) noexcept;

// Tells the probe of a wait (what the locks call).
void noteWait() noexcept;
} // namespace spin

struct BusySpinLock
{
    BusySpinLock() noexcept = default;

    // Takes the word: 5 attempts back to back, then 10 attempts each followed
    // by one pause after a failure, then attempts without end separated by 10
    // pauses. Never sleeps and has no time-out.
    void enter() const noexcept;

    // One attempt; true when the word was free and is now taken.
    bool tryEnter() const noexcept { return flag.exchange (1, std::memory_order_acquire) == 0; }

    // Frees the word.
    void exit() const noexcept { flag.store (0, std::memory_order_release); }

    bool isLocked() const noexcept { return flag.load (std::memory_order_relaxed) != 0; }

    using ScopedLockType = juce::GenericScopedLock<BusySpinLock>;

    mutable std::atomic<int32_t> flag { 0 };

    JUCE_DECLARE_NON_COPYABLE (BusySpinLock)
};

class SpinReadWriteLock
{
public:
    SpinReadWriteLock() noexcept = default;

    // Told on the releasing thread each time a scope that held the lock
    // (ScopedRead, ScopedWrite, ScopedTryRead, ScopedTryWrite; not the
    // scopes that took nothing) has let it go: the owner of the data
    // learns that the lock may be free. It must neither wait nor allocate
    // (any thread, the audio thread included, releases scopes).
    struct ReleaseListener
    {
        virtual ~ReleaseListener() = default;
        virtual void lockReleased() noexcept = 0;
    };

    // One listener (null: none); set by the lock's owner, like setEnabled,
    // and cleared before the listener goes.
    void setReleaseListener (ReleaseListener* l) noexcept { releaseListener.store (l, std::memory_order_release); }

    // A registered reader (blocking entry). Takes nothing when the lock is
    // disabled or when the calling thread owns the write scope.
    struct ScopedRead
    {
        explicit ScopedRead (SpinReadWriteLock& lock) noexcept;
        ~ScopedRead();

        bool holdsLock() const noexcept { return holds; }

    private:
        bool holds = false;
        SpinReadWriteLock* lock;

        JUCE_DECLARE_NON_COPYABLE (ScopedRead)
    };

    // The write scope. Takes nothing when the lock is disabled or when the
    // calling thread already owns the write scope (re-entrant write). Waits
    // for a writer on another thread, then for the registered readers.
    struct ScopedWrite
    {
        explicit ScopedWrite (SpinReadWriteLock& lock) noexcept;
        ~ScopedWrite();

        bool holdsLock() const noexcept { return holds; }

    private:
        bool holds = false;
        SpinReadWriteLock* lock;

        JUCE_DECLARE_NON_COPYABLE (ScopedWrite)
    };

    // A non-blocking reader: holds a successful tryEnterRead. A null lock
    // holds nothing.
    struct ScopedTryRead
    {
        explicit ScopedTryRead (SpinReadWriteLock* lock) noexcept;
        explicit ScopedTryRead (SpinReadWriteLock& lock) noexcept : ScopedTryRead (&lock) {}
        ~ScopedTryRead();

        bool holdsLock() const noexcept { return holds; }

    private:
        SpinReadWriteLock* lock;
        bool holds = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedTryRead)
    };

    // A non-blocking write scope: takes the lock only when, at this moment,
    // no other thread owns the write scope and no reader is registered.
    // canWrite() is true when it took the lock, when the calling thread owns
    // the write scope already (it then takes nothing) or when the lock is
    // disabled.
    // tellListener false: its release tells the release listener nothing
    // (what the listener itself uses).
    struct ScopedTryWrite
    {
        explicit ScopedTryWrite (SpinReadWriteLock& lock, bool tellListener = true) noexcept;
        ~ScopedTryWrite();

        bool holdsLock() const noexcept { return holds; }
        bool canWrite() const noexcept { return ok; }

    private:
        SpinReadWriteLock* lock;
        bool holds = false, ok = false, tell = true;

        JUCE_DECLARE_NON_COPYABLE (ScopedTryWrite)
    };

    // Non-blocking read entry: false when disabled, when the calling thread
    // owns the write scope, or when a writer holds the spin word at this
    // moment. Readers register without the spin word (they count themselves
    // in, then step back while a writer holds it), so a reader never waits
    // for another. A true result must be paired with exactly one exitRead().
    bool tryEnterRead() noexcept;

    // Blocking read entry: false (without waiting) when disabled or when the
    // calling thread owns the write scope; otherwise waits as long as a writer
    // holds the spin word, registers and returns true.
    bool enterRead() noexcept;

    // Ends one registration made by a true tryEnterRead or enterRead.
    void exitRead() noexcept { readerCount.fetch_sub (1, std::memory_order_release); }

    // The writer's acquisition of the spin word: waits while readers are
    // registered, takes the spin word (new readers now wait), then waits until
    // the readers that registered meanwhile have left. ScopedWrite calls it
    // after claiming the writer id; a direct caller pairs it with exitWrite.
    void enterWrite() noexcept;

    // Frees the spin word taken by enterWrite (full barrier).
    void exitWrite() noexcept { spinLock.flag.exchange (0, std::memory_order_acq_rel); }

    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    // Inspection (tests, assertions).
    int getNumReaders() const noexcept { return readerCount.load (std::memory_order_acquire); }
    int32_t getWriterThreadId() const noexcept { return writerThread.load (std::memory_order_acquire); }
    bool isWriteLockedByCurrentThread() const noexcept { return getWriterThreadId() == getCurrentThreadId(); }
    bool isSpinWordTaken() const noexcept { return spinLock.isLocked(); }

    // The id the lock records for the calling thread: the kernel's thread id,
    // never 0.
    static int32_t getCurrentThreadId() noexcept;

private:
    // Counts the calling thread in as a reader unless a writer holds the
    // spin word.
    bool tryRegisterReader() noexcept;

    void tellReleased() const noexcept
    {
        if (auto* l = releaseListener.load (std::memory_order_acquire))
            l->lockReleased();
    }

    std::atomic<ReleaseListener*> releaseListener { nullptr };

    BusySpinLock spinLock;
    std::atomic<int32_t> readerCount { 0 };
    std::atomic<int32_t> writerThread { 0 };
    std::atomic<bool> enabled { true };

    JUCE_DECLARE_NON_COPYABLE (SpinReadWriteLock)
};

} // namespace vantor
