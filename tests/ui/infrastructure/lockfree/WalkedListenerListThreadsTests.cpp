#include "ui/infrastructure/lockfree/WalkedListenerList.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
TEST (WalkedListenerListThreads, ARemovalInsideAWalkWaitsForCallsOnOtherThreads)
{
    WalkedListenerList<Listener> list;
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
    EXPECT_EQ (list.getNumListeners(), 1);
}

// Two threads whose walks each remove a listener from inside do not wait
// for each other.
TEST (WalkedListenerListThreads, TwoWalksRemovingAtOnceBothEnd)
{
    WalkedListenerList<Listener> list;
    Listener first, second, victimA, victimB;
    std::atomic<int> inside { 0 };
    std::atomic<bool> doneA { false }, doneB { false };

    auto meetThenRemove = [&] (Listener& victim) {
        ++inside;
        waitFor ([&] { return inside.load() >= 2; }, 10000);
        list.remove (&victim);
    };

    std::atomic<std::thread::id> threadA, threadB;
    first.onCall = [&] { if (std::this_thread::get_id() == threadA.load()) meetThenRemove (victimA); };
    second.onCall = [&] { if (std::this_thread::get_id() == threadB.load()) meetThenRemove (victimB); };

    list.add (&first);
    list.add (&second);
    list.add (&victimA);
    list.add (&victimB);

    std::thread a ([&] { threadA = std::this_thread::get_id(); list.forEach (call); doneA = true; });
    std::thread b ([&] { threadB = std::this_thread::get_id(); list.forEach (call); doneB = true; });

    joinWithin (a, doneA, "the first removing walk");
    joinWithin (b, doneB, "the second removing walk");
    EXPECT_EQ (list.getNumListeners(), 2);
}

} // namespace
} // namespace vantor
