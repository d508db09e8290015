#include "ui/infrastructure/lockfree/CalloutList.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace vantor
{
namespace
{

using test::waitFor;

struct Listener
{
    virtual ~Listener() { masterReference.clear(); }
    std::function<void()> onCall;

private:
    friend class juce::WeakReference<Listener>;
    juce::WeakReference<Listener>::Master masterReference;
};

void call (Listener& l)
{
    if (l.onCall)
        l.onCall();
}

// Joins the thread, or ends the test program when it hangs (a waiting
// thread cannot be cancelled).
void joinWithin (std::thread& t, std::atomic<bool>& done, const char* what)
{
    if (! waitFor ([&] { return done.load(); }, 10000))
    {
        std::fprintf (stderr, "FAILED: %s did not end within 10 s\n", what);
        std::fflush (stderr);
        std::_Exit (1);
    }

    t.join();
}

// A listener removed from inside a walk on one thread while another thread
// is calling it: remove returns only once that call has ended, and nobody
// calls the listener afterwards.
TEST (CalloutListThreads, ARemovalInsideAWalkWaitsForCallsOnOtherThreads)
{
    CalloutList<Listener> list;
    Listener remover, blocker;
    std::atomic<bool> blockerEntered { false }, releaseBlocker { false }, removed { false }, callAfterRemoval { false };
    std::atomic<std::thread::id> removerThread;

    blocker.onCall = [&] {
        if (removed.load())
            callAfterRemoval = true;

        if (std::this_thread::get_id() != removerThread.load())
        {
            blockerEntered = true;
            waitFor ([&] { return releaseBlocker.load(); }, 10000);
        }
    };

    remover.onCall = [&] {
        if (std::this_thread::get_id() == removerThread.load() && ! removed.load())
        {
            list.remove (&blocker);
            removed = true;
        }
    };

    list.add (&remover);
    list.add (&blocker);

    std::atomic<bool> walkerDone { false };
    std::thread walker ([&] { list.forEach (call); walkerDone = true; });
    ASSERT_TRUE (waitFor ([&] { return blockerEntered.load(); }, 10000)) << "the other thread's walk did not reach the listener";

    std::atomic<bool> removerDone { false };
    std::thread removing ([&] {
        removerThread = std::this_thread::get_id();
        list.forEach (call);
        removerDone = true;
    });

    // The removal waits while the other thread is inside the listener.
    juce::Thread::sleep (100);
    EXPECT_FALSE (removed.load());

    releaseBlocker = true;
    joinWithin (walker, walkerDone, "the blocked walk");
    joinWithin (removing, removerDone, "the removing walk");
    EXPECT_TRUE (removed.load());

    list.forEach (call);
    EXPECT_FALSE (callAfterRemoval.load());
    EXPECT_EQ (list.size(), 1);
}

// A display pass that keeps weak references of the entries holds each one
// while it is handed out: a remove on another thread (after which the owner
// deletes the listener) waits until the pass lets the entry go, and the pass
// hands out null for a listener that is gone.
TEST (CalloutListThreads, ARemovalWaitsForAHeldDisplayPassOfTheListener)
{
    CalloutList<Listener> list;
    auto listener = std::make_unique<Listener>();
    auto gone = std::make_unique<Listener>();
    list.add (gone.get());
    list.add (listener.get());
    gone.reset();

    std::atomic<bool> inside { false }, release { false }, passDone { false }, removed { false }, removerDone { false };
    juce::Array<juce::WeakReference<Listener>> seen;

    std::thread pass ([&] {
        list.forEachEntryHeld ([&] (Listener* l) {
            if (l != nullptr)
            {
                inside = true;
                waitFor ([&] { return release.load(); }, 10000);
            }

            seen.add (l);
        });
        passDone = true;
    });

    ASSERT_TRUE (waitFor ([&] { return inside.load(); }, 10000)) << "the pass did not reach the listener";

    std::thread removing ([&] {
        list.remove (listener.get());
        removed = true;
        listener.reset();
        removerDone = true;
    });

    juce::Thread::sleep (100);
    EXPECT_FALSE (removed.load()) << "the removal did not wait for the pass holding the listener";

    release = true;
    joinWithin (pass, passDone, "the held pass");
    joinWithin (removing, removerDone, "the removal");

    // The gone entry comes first: the removal drops gone entries, so one
    // after the held entry would be skipped.
    ASSERT_EQ (seen.size(), 2);
    EXPECT_EQ (seen[0].get(), nullptr); // gone before the pass
    EXPECT_EQ (seen[1].get(), nullptr); // deleted after the pass let it go
    EXPECT_EQ (list.size(), 0);
}

// Two threads whose walks each remove a listener from inside do not wait
// for each other: neither when each removes a listener nobody calls, nor
// when each removes the listener the other one is in (both cannot wait for
// the other call to end).
TEST (CalloutListThreads, TwoWalksRemovingAtOnceBothEnd)
{
    for (const bool removeEachOther : { false, true })
    {
        SCOPED_TRACE (removeEachOther ? "each removing the listener the other is in" : "each removing another listener");
        CalloutList<Listener> list;
        Listener first, second, victimA, victimB;
        std::atomic<int> inside { 0 };
        std::atomic<bool> doneA { false }, doneB { false };

        auto meetThenRemove = [&] (Listener& victim) {
            ++inside;
            waitFor ([&] { return inside.load() >= 2; }, 10000);
            list.remove (&victim);
        };

        // Thread B reaches `second` after passing `first`, which does
        // nothing on it.
        std::atomic<std::thread::id> threadA, threadB;
        first.onCall = [&] { if (std::this_thread::get_id() == threadA.load()) meetThenRemove (removeEachOther ? second : victimA); };
        second.onCall = [&] { if (std::this_thread::get_id() == threadB.load()) meetThenRemove (removeEachOther ? first : victimB); };

        list.add (&first);
        list.add (&second);
        list.add (&victimA);
        list.add (&victimB);

        std::thread a ([&] { threadA = std::this_thread::get_id(); list.forEach (call); doneA = true; });
        std::thread b ([&] { threadB = std::this_thread::get_id(); list.forEach (call); doneB = true; });

        joinWithin (a, doneA, "the first removing walk");
        joinWithin (b, doneB, "the second removing walk");
        EXPECT_EQ (list.size(), 2);
    }
}

// A walk that waits in its own removal while it is inside a call of a
// listener that another thread's walk removes: that removal returns only once
// the call has ended, and the first removal does not wait for the second.
TEST (CalloutListThreads, ARemovalWaitsForARemovingWalkThatIsInsideTheListener)
{
    CalloutList<Listener> list;
    Listener inner, outer, victim;
    std::atomic<std::thread::id> waiterThread, removerThread;
    std::atomic<bool> waiterInside { false }, waiterRemoving { false }, removerInside { false };
    std::atomic<bool> removedInner { false }, returnedWhileInside { false }, waiterDone { false }, removerDone { false };

    // The waiting walk: inside `inner`, it removes `victim` (and so waits for
    // the other walk, inside `outer`), then stays in `inner` a while, so that
    // a removal of `inner` that did not wait for it returns meanwhile.
    inner.onCall = [&] {
        if (std::this_thread::get_id() != waiterThread.load())
            return;

        waiterInside = true;
        waitFor ([&] { return removerInside.load(); }, 10000);
        waiterRemoving = true;
        list.remove (&victim);
        waitFor ([&] { return removedInner.load(); }, 300);
        waiterInside = false;
    };

    outer.onCall = [&] {
        if (std::this_thread::get_id() != removerThread.load())
            return;

        removerInside = true;
        waitFor ([&] { return waiterRemoving.load(); }, 10000);
        list.remove (&inner);
        returnedWhileInside = waiterInside.load();
        removedInner = true;
    };

    list.add (&inner);
    list.add (&outer);
    list.add (&victim);

    std::thread waiter ([&] { waiterThread = std::this_thread::get_id(); list.forEach (call); waiterDone = true; });
    ASSERT_TRUE (waitFor ([&] { return waiterInside.load(); }, 10000)) << "the waiting walk did not reach its listener";

    std::thread remover ([&] { removerThread = std::this_thread::get_id(); list.forEach (call); removerDone = true; });

    joinWithin (remover, removerDone, "the walk removing the listener");
    joinWithin (waiter, waiterDone, "the walk inside the removed listener");
    EXPECT_TRUE (removedInner.load());
    EXPECT_FALSE (returnedWhileInside.load()) << "remove returned while another thread was inside the listener";
    EXPECT_EQ (list.size(), 1);
}

// A change from inside a walk on one thread costs a walk on another thread
// nothing: that walk goes on with the entries it began with, and its end
// frees nothing (it could be the audio thread). The added listener is there
// for the walks that begin later.
TEST (CalloutListThreads, AWalkEndFreesNothingForAChangeThatAnotherThreadMade)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted with a sanitizer";
#else
    CalloutList<Listener> list;
    Listener gate, adder, added, later;
    std::atomic<std::thread::id> quietThread, changingThread;
    std::atomic<bool> quietInside { false }, changeDone { false }, quietDone { false }, changerDone { false };
    std::optional<test::ScopedCounting> counting;
    int heapCallsAtWalkEnd = -1, before = 0;

    gate.onCall = [&] {
        if (std::this_thread::get_id() != quietThread.load())
            return;

        quietInside = true;
        waitFor ([&] { return changeDone.load(); }, 10000);
        counting.emplace();
        before = test::getHeapOperationCount();
    };

    adder.onCall = [&] {
        if (std::this_thread::get_id() == changingThread.load())
            list.add (&added);
    };

    list.add (&gate);
    list.add (&adder);

    std::thread quiet ([&] {
        quietThread = std::this_thread::get_id();
        list.forEach (call);
        heapCallsAtWalkEnd = test::getHeapOperationCount() - before;
        counting.reset();
        quietDone = true;
    });

    ASSERT_TRUE (waitFor ([&] { return quietInside.load(); }, 10000)) << "the quiet walk did not start";

    std::thread changing ([&] {
        changingThread = std::this_thread::get_id();
        list.forEach (call);
        changerDone = true;
    });

    joinWithin (changing, changerDone, "the walk that adds a listener");
    changeDone = true;
    joinWithin (quiet, quietDone, "the quiet walk");

    EXPECT_EQ (heapCallsAtWalkEnd, 0);
    EXPECT_EQ (list.size(), 3);

    list.add (&later);
    EXPECT_EQ (list.size(), 4);
#endif
}

} // namespace
} // namespace vantor
