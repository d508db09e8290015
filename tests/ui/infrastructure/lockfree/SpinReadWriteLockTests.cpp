/*
 * Exercises a spinning read-write lock, first on one thread (re-entry, try variants, disabled
 * state) and then under several, together with a plain exclusive spin lock. The lock is mostly
 * driven through scope objects, whose holdsLock says whether that scope itself took something; the
 * outcome is read back from the writer's thread id, the reader count and the spin word. In the
 * staged threaded tests a helper thread raises an atomic flag once it is inside, the main thread
 * checks who is kept out, then raises a release flag and joins. The last tests instead run threads
 * freely and compare totals.
 */
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using test::waitFor;

// A false from holdsLock, tryEnterRead or enterRead does not mean refusal here: the thread already
// has write access, so nothing was registered and nothing has to be given back.
TEST (SpinReadWriteLock, WriterThreadReadsAndWritesAgainWithoutTakingAnything)
{
    SpinReadWriteLock lock;

    {
        SpinReadWriteLock::ScopedWrite outer (lock);
        ASSERT_TRUE (outer.holdsLock());
        EXPECT_TRUE (lock.isWriteLockedByCurrentThread());
        EXPECT_TRUE (lock.isSpinWordTaken());

        {
            // All three kinds of scope are opened inside the outer write scope and closed before
            // the checks below, so a nested scope that wrongly released the lock would show up
            // there.
            SpinReadWriteLock::ScopedRead read (lock);
            SpinReadWriteLock::ScopedTryRead tryRead (lock);
            SpinReadWriteLock::ScopedWrite inner (lock);

            EXPECT_FALSE (read.holdsLock());
            EXPECT_FALSE (tryRead.holdsLock());
            EXPECT_FALSE (inner.holdsLock());
            EXPECT_EQ (lock.getNumReaders(), 0);
            EXPECT_FALSE (lock.tryEnterRead());
            EXPECT_FALSE (lock.enterRead());
        }

        // Only the outer scope gives the lock back.
        EXPECT_TRUE (lock.isWriteLockedByCurrentThread());
        EXPECT_TRUE (lock.isSpinWordTaken());
    }

    // An id of 0 stands for no writer, which works because thread ids are never 0 in the test of
    // getCurrentThreadId below.
    EXPECT_EQ (lock.getWriterThreadId(), 0);
    EXPECT_FALSE (lock.isSpinWordTaken());

    // With the write scope closed, the same thread counts as an ordinary reader again and is
    // registered.
    SpinReadWriteLock::ScopedRead afterwards (lock);
    EXPECT_TRUE (afterwards.holdsLock());
    EXPECT_EQ (lock.getNumReaders(), 1);
}

TEST (SpinReadWriteLock, ReadersRegisterAndUnregister)
{
    SpinReadWriteLock lock;

    {
        SpinReadWriteLock::ScopedRead a (lock);
        SpinReadWriteLock::ScopedTryRead b (lock);
        EXPECT_TRUE (a.holdsLock());
        EXPECT_TRUE (b.holdsLock());
        EXPECT_EQ (lock.getNumReaders(), 2);
        // Readers are only counted: the spin word is free while two of them are inside, which is
        // what lets the second one in beside the first.
        EXPECT_FALSE (lock.isSpinWordTaken());
    }

    EXPECT_EQ (lock.getNumReaders(), 0);

    // The try scope also takes a pointer, and a null one gives a scope that holds nothing.
    SpinReadWriteLock::ScopedTryRead none (nullptr);
    EXPECT_FALSE (none.holdsLock());
}

// While the lock is disabled every entry reports false, as for a nested scope of the writer, yet
// no thread is kept waiting. A caller therefore cannot read false alone as "access denied".
TEST (SpinLockThreads, DisabledLockGrantsAndExcludesNothing)
{
    SpinReadWriteLock lock;
    lock.setEnabled (false);

    SpinReadWriteLock::ScopedWrite write (lock);
    EXPECT_FALSE (write.holdsLock());
    EXPECT_EQ (lock.getWriterThreadId(), 0);

    // Another thread is not kept out by the (empty) write scope either.
    std::atomic<bool> otherDone { false };
    std::thread other ([&]
    {
        SpinReadWriteLock::ScopedRead read (lock);
        SpinReadWriteLock::ScopedTryRead tryRead (lock);
        SpinReadWriteLock::ScopedWrite otherWrite (lock);
        EXPECT_FALSE (read.holdsLock());
        EXPECT_FALSE (tryRead.holdsLock());
        EXPECT_FALSE (otherWrite.holdsLock());
        otherDone = true;
    });

    // The flag is polled before the join, so a thread that was kept out is reported as a failed
    // expectation first.
    EXPECT_TRUE (waitFor ([&] { return otherDone.load(); }));
    other.join();

    EXPECT_FALSE (lock.tryEnterRead());
    EXPECT_FALSE (lock.enterRead());
    EXPECT_EQ (lock.getNumReaders(), 0);
    EXPECT_FALSE (lock.isSpinWordTaken());
}

TEST (SpinLockThreads, TryEnterReadFailsAtOnceWhileTheSpinWordIsTaken)
{
    SpinReadWriteLock lock;

    // Held by another thread's write scope.
    std::atomic<bool> writing { false }, release { false };
    // The flag is raised inside the scope, so once the main thread sees it, the spin word is
    // certainly taken.
    std::thread writer ([&]
    {
        SpinReadWriteLock::ScopedWrite write (lock);
        writing = true;
        waitFor ([&] { return release.load(); });
    });

    ASSERT_TRUE (waitFor ([&] { return writing.load(); }));
    EXPECT_FALSE (lock.tryEnterRead());
    SpinReadWriteLock::ScopedTryRead guard (lock);
    EXPECT_FALSE (guard.holdsLock());
    EXPECT_EQ (lock.getNumReaders(), 0);

    release = true;
    writer.join();

    // Entered without a scope object, so a successful try has to be paired with exitRead by hand.
    EXPECT_TRUE (lock.tryEnterRead());
    lock.exitRead();
}

// Separates two answers of the try scope. For the first owner holdsLock and canWrite are both
// true; for a nested scope or a disabled lock only canWrite is true; for another thread, or while
// a reader is registered, canWrite is false. Callers decide by canWrite whether they may touch the
// data.
TEST (SpinLockThreads, TryWriteTakesTheLockOnlyWhenNobodyHoldsIt)
{
    SpinReadWriteLock lock;

    {
        SpinReadWriteLock::ScopedTryWrite write (lock);
        EXPECT_TRUE (write.holdsLock());
        EXPECT_TRUE (lock.isWriteLockedByCurrentThread());

        // The owner may write again without taking anything.
        SpinReadWriteLock::ScopedTryWrite inner (lock);
        EXPECT_FALSE (inner.holdsLock());
        EXPECT_TRUE (inner.canWrite());

        // Another thread gives up at once.
        bool otherCould = true;
        // The join right after the start orders the write to otherCould before its check, so a
        // plain bool is enough.
        std::thread other ([&]
        {
            SpinReadWriteLock::ScopedTryWrite attempt (lock);
            otherCould = attempt.canWrite();
        });
        other.join();
        EXPECT_FALSE (otherCould);
    }

    EXPECT_EQ (lock.getWriterThreadId(), 0);
    EXPECT_FALSE (lock.isSpinWordTaken());

    // A registered reader keeps it out and the failed try leaves no trace.
    ASSERT_TRUE (lock.enterRead());
    {
        SpinReadWriteLock::ScopedTryWrite write (lock);
        EXPECT_FALSE (write.canWrite());
    }
    // A writer id or spin word left behind by the failed try would shut out later readers and
    // writers, so both must be back to their free state although the reader is still registered.
    EXPECT_EQ (lock.getWriterThreadId(), 0);
    EXPECT_FALSE (lock.isSpinWordTaken());
    lock.exitRead();

    lock.setEnabled (false);
    SpinReadWriteLock::ScopedTryWrite disabled (lock);
    EXPECT_TRUE (disabled.canWrite());
    EXPECT_FALSE (disabled.holdsLock());
}

TEST (SpinLockThreads, BlockingReaderWaitsForTheWriter)
{
    SpinReadWriteLock lock;
    std::atomic<bool> writing { false }, release { false }, readerIn { false };
    // Deliberately not atomic: the lock alone has to order the writer's store before the reader's
    // load.
    int shared = 0;

    std::thread writer ([&]
    {
        SpinReadWriteLock::ScopedWrite write (lock);
        writing = true;
        // The store comes after the wait, at the very end of the scope, so a reader let in too
        // early would find 0 instead of 42.
        waitFor ([&] { return release.load(); });
        shared = 42;
    });

    ASSERT_TRUE (waitFor ([&] { return writing.load(); }));

    std::thread reader ([&]
    {
        SpinReadWriteLock::ScopedRead read (lock);
        readerIn = true;
        EXPECT_TRUE (read.holdsLock());
        EXPECT_EQ (shared, 42); // the whole write happened before the read
    });

    // The reader spins in its entry while the write scope is open.
    EXPECT_TRUE (test::spinsWithoutPassing (reader, [&] { return readerIn.load(); }));
    release = true;

    EXPECT_TRUE (waitFor ([&] { return readerIn.load(); }));
    writer.join();
    reader.join();
    EXPECT_EQ (lock.getNumReaders(), 0);
}

// A writer enters in two steps: it first publishes its thread id, then waits for the reader count
// to fall to 0. The test sees the id set while wrote is still false.
TEST (SpinLockThreads, WriterWaitsUntilEveryRegisteredReaderHasLeft)
{
    SpinReadWriteLock lock;
    std::atomic<bool> wrote { false };

    // Held by pointer so that each registration can be ended on its own, at a chosen moment.
    auto first = std::make_unique<SpinReadWriteLock::ScopedRead> (lock);
    auto second = std::make_unique<SpinReadWriteLock::ScopedRead> (lock);
    ASSERT_EQ (lock.getNumReaders(), 2);

    std::thread writer ([&]
    {
        SpinReadWriteLock::ScopedWrite write (lock);
        wrote = true;
    });

    // The writer has claimed the lock but spins until both readers left.
    ASSERT_TRUE (waitFor ([&] { return lock.getWriterThreadId() != 0; }));
    EXPECT_TRUE (test::spinsWithoutPassing (writer, [&] { return wrote.load(); }));

    // The count goes from 2 to 1, which must not be enough to let the writer in.
    first.reset();
    EXPECT_TRUE (test::spinsWithoutPassing (writer, [&] { return wrote.load(); }));

    second.reset();
    EXPECT_TRUE (waitFor ([&] { return wrote.load(); }));
    writer.join();

    EXPECT_EQ (lock.getWriterThreadId(), 0);
    EXPECT_FALSE (lock.isSpinWordTaken());
}

TEST (SpinLockThreads, WritersOnDifferentThreadsExcludeEachOther)
{
    SpinReadWriteLock lock;
    std::atomic<bool> firstIn { false }, releaseFirst { false }, secondIn { false };

    std::thread first ([&]
    {
        SpinReadWriteLock::ScopedWrite write (lock);
        firstIn = true;
        waitFor ([&] { return releaseFirst.load(); });
    });

    // The second writer starts only after the first is known to be inside, so it is settled which
    // of the two has to wait.
    ASSERT_TRUE (waitFor ([&] { return firstIn.load(); }));

    std::thread second ([&]
    {
        SpinReadWriteLock::ScopedWrite write (lock);
        secondIn = true;
        EXPECT_TRUE (write.holdsLock());
    });

    // The second writer spins in its entry while the first scope is open.
    EXPECT_TRUE (test::spinsWithoutPassing (second, [&] { return secondIn.load(); }));
    releaseFirst = true;
    EXPECT_TRUE (waitFor ([&] { return secondIn.load(); }));

    first.join();
    second.join();
    EXPECT_EQ (lock.getWriterThreadId(), 0);
}

TEST (BusySpinLock, ExcludesAndFreesAndWorksWithJuceScopedLocks)
{
    BusySpinLock lock;

    {
        BusySpinLock::ScopedLockType sl (lock);
        EXPECT_TRUE (lock.isLocked());
        // Unlike the read-write lock, this one does not let its holder in again: tryEnter fails on
        // the very thread that has it.
        EXPECT_FALSE (lock.tryEnter());
    }

    EXPECT_FALSE (lock.isLocked());
    EXPECT_TRUE (lock.tryEnter());
    lock.exit();
}

TEST (SpinLockThreads, ThreadIdsAreNonZeroAndDistinct)
{
    const auto mine = SpinReadWriteLock::getCurrentThreadId();
    // Starts at 0, so the check for a non-zero value also proves that the thread stored its id.
    int32_t other = 0;
    std::thread t ([&] { other = SpinReadWriteLock::getCurrentThreadId(); });
    t.join();

    EXPECT_NE (mine, 0);
    EXPECT_NE (other, 0);
    EXPECT_NE (mine, other);
    // The id has to stay the same for the life of the thread, or a writer could not be recognised
    // as the owner when it enters again.
    EXPECT_EQ (mine, SpinReadWriteLock::getCurrentThreadId());
}

// Several writers and readers hammer one lock. The guarded pair (a, b) is
// only ever seen equal by readers, and no increment is lost; the plain
// (non-atomic) fields let the thread sanitizer see any gap in the exclusion.
TEST (SpinLockThreads, WritersExcludeReadersUnderContention)
{
    struct Shared
    {
        // Equal whenever no writer is inside. A writer raises a first and b last, so in between a
        // is one ahead, for example 1 and 0.
        int64_t a = 0, b = 0;
    };

    SpinReadWriteLock lock;
    Shared data;
    constexpr int numWriters = 2, numReaders = 3, writesPerWriter = 20000, readsPerReader = 20000;

    std::atomic<int> torn { 0 }, readsDone { 0 }, tryFailures { 0 };
    // Holds all five threads back until each has arrived, so that they really compete.
    test::StartGate gate;
    std::vector<std::thread> threads;

    for (int w = 0; w < numWriters; ++w)
    {
        threads.emplace_back ([&]
        {
            gate.arriveAndWait();

            for (int i = 0; i < writesPerWriter; ++i)
            {
                SpinReadWriteLock::ScopedWrite write (lock);
                ++data.a;

                {
                    // The writer re-enters and reads its own data.
                    SpinReadWriteLock::ScopedWrite nested (lock);
                    // Both nested scopes end between the two increments. If either gave the lock
                    // back, a reader could get in and see a one ahead of b.
                    SpinReadWriteLock::ScopedRead ownRead (lock);
                    if (data.a != data.b + 1)
                        ++torn;
                }

                ++data.b;
            }
        });
    }

    for (int r = 0; r < numReaders; ++r)
    {
        threads.emplace_back ([&, r]
        {
            gate.arriveAndWait();

            for (int i = 0; i < readsPerReader; ++i)
            {
                // Blocking and try reads alternate, shifted by the reader's number: at i = 0
                // readers 0 and 2 block while reader 1 tries, and at i = 1 it is the other way
                // round.
                if ((i + r) % 2 == 0)
                {
                    SpinReadWriteLock::ScopedRead read (lock);
                    if (data.a != data.b)
                        ++torn;
                }
                else
                {
                    SpinReadWriteLock::ScopedTryRead read (lock);
                    if (! read.holdsLock())
                    {
                        // Without the lock the pair must not be looked at. The miss is counted and
                        // not repeated, so each pass adds to exactly one of the two counters.
                        ++tryFailures;
                        continue;
                    }

                    if (data.a != data.b)
                        ++torn;
                }

                ++readsDone;
            }
        });
    }

    ASSERT_TRUE (gate.openWhenArrived (numWriters + numReaders));

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (torn.load(), 0);
    // 2 writers with 20,000 writes each make 40,000; a lost increment would leave less. The plain
    // fields can be read here because all threads have been joined.
    EXPECT_EQ (data.a, (int64_t) numWriters * writesPerWriter);
    EXPECT_EQ (data.b, data.a);
    // Completed and failed reads together make up the 3 x 20,000 = 60,000 passes, however they
    // happen to be divided.
    EXPECT_EQ (readsDone.load() + tryFailures.load(), numReaders * readsPerReader);
    EXPECT_EQ (lock.getNumReaders(), 0);
    EXPECT_EQ (lock.getWriterThreadId(), 0);
    EXPECT_FALSE (lock.isSpinWordTaken());
}

TEST (SpinLockThreads, BusySpinLockLosesNoIncrement)
{
    BusySpinLock lock;
    int64_t counter = 0; // plain on purpose: only the lock guards it
    constexpr int numThreads = 4, perThread = 50000;

    test::StartGate gate;
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&]
        {
            gate.arriveAndWait();

            for (int i = 0; i < perThread; ++i)
            {
                BusySpinLock::ScopedLockType sl (lock);
                ++counter;
            }
        });

    ASSERT_TRUE (gate.openWhenArrived (numThreads));

    for (auto& t : threads)
        t.join();

    // 4 threads with 50,000 increments each give 200,000; two threads inside at once could
    // overwrite each other's increment and end lower.
    EXPECT_EQ (counter, (int64_t) numThreads * perThread);
}

} // namespace
} // namespace vantor
