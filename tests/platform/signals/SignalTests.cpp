/*
 * Exercises signals that call connected slots, and observers whose end cuts their connections. A
 * slot is bound to an observer or held only by the connection that connect() returns; emissions
 * work on a snapshot of the slots. The observers here call disconnectAll() in their own
 * destructors, before their members go. The threaded tests check that this call waits for a slot
 * running on another thread.
 */
#include "platform/signals/Signal.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vantor::platform::signals
{
namespace
{

using vantor::test::waitFor;

// The slots write into values, so the connections must end in this destructor's body: the members
// are destroyed right after it, before the base class destructor runs.
struct Recorder : public Observer
{
    ~Recorder() override { disconnectAll(); }

    std::vector<int> values;
};

TEST (Signal, CallsConnectedSlotsInOrderUntilTheyAreDisconnected)
{
    Signal<int> s;
    Recorder a, b;
    std::vector<int> free;

    s.connect ([&] (const int& v) { a.values.push_back (v); }, &a);
    s.connect ([&] (const int& v) { b.values.push_back (v); }, &b);
    // Without an observer, the slot is ended through the returned connection, as below, or by the
    // signal's own disconnectAll().
    auto unbound = s.connect ([&] (const int& v) { free.push_back (v); });
    EXPECT_EQ (s.getNumSlots(), 3);
    EXPECT_EQ (a.getNumConnections(), 1);

    s.emit (1);
    s.disconnect (&a);
    // The call operator emits just as emit() does. a has left by now, so it keeps only 1, while
    // the unbound slot still gets 2 and misses 3.
    s (2);
    unbound.disconnect();
    EXPECT_FALSE (unbound.isConnected());
    s.emit (3);

    EXPECT_EQ (a.values, std::vector<int> { 1 });
    EXPECT_EQ (b.values, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (free, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (s.getNumSlots(), 1);

    s.disconnectAll();
    EXPECT_EQ (s.getNumSlots(), 0);
    s.emit (4);
    EXPECT_EQ (b.values.size(), 3u);
}

TEST (Signal, BlockedSignalsEmitNothing)
{
    Signal<int> s;
    int calls = 0;
    s.connect ([&] (const int&) { ++calls; });

    s.setBlocked (true);
    s.emit (1);
    EXPECT_EQ (calls, 0);

    // The blocked emission is dropped, not stored: after unblocking, the count is 1 and not 2.
    s.setBlocked (false);
    s.emit (1);
    EXPECT_EQ (calls, 1);
}

TEST (Signal, AnObserverThatIsDestroyedIsNoLongerCalled)
{
    Signal<int> s;
    int calls = 0;

    {
        Recorder r;
        s.connect ([&] (const int&) { ++calls; }, &r);
        s.emit (1);
    }

    s.emit (2);
    EXPECT_EQ (calls, 1);
    // The observer's end also removes its slot from the signal, rather than leaving an entry that
    // is skipped.
    EXPECT_EQ (s.getNumSlots(), 0);
}

TEST (Signal, SlotsMayDisconnectThemselvesAndChangeTheSignalDuringACall)
{
    Signal<int> s;
    auto self = std::make_unique<Recorder>();
    Recorder late;
    int selfCalls = 0, lateCalls = 0;

    s.connect ([&] (const int&)
    {
        ++selfCalls;
        // The captures are used again after this line, so the emission has to keep the slot's
        // function alive until the call returns, even though its connection is gone.
        self.reset(); // destroys the observer inside its own call: no wait for itself
        s.connect ([&] (const int&) { ++lateCalls; }, &late);
    }, self.get());

    s.emit (1); // the slot added during the emission is not in its snapshot
    s.emit (2);

    // The first emission runs self alone, which then ends; the second finds only the late slot.
    // One call each.
    EXPECT_EQ (selfCalls, 1);
    EXPECT_EQ (lateCalls, 1);
}

TEST (Signal, SignalsWithMoreSlotsThanTheStackSnapshotHoldsCallThemAll)
{
    Signal<int> s;
    int calls = 0;

    // The returned connections are dropped at once, which does not disconnect the slots.
    for (int i = 0; i < 100; ++i)
        s.connect ([&] (const int&) { ++calls; });

    s.emit (0);
    EXPECT_EQ (calls, 100);
}

// The observer is destroyed on another thread while its slot runs: the
// destruction waits until the call has returned, and no call starts after.
TEST (SignalThreads, DestructionWaitsForARunningCall)
{
    Signal<int> s;
    std::atomic<bool> inCall { false }, release { false }, destroyed { false }, callAfterDestruction { false };

    struct Guarded : public Observer
    {
        explicit Guarded (std::atomic<bool>& d) : destroyedFlag (d) {}
        ~Guarded() override
        {
            // The flag is set only after disconnectAll() has returned, so a true value means that
            // the wait for the running call is over.
            disconnectAll();
            destroyedFlag = true;
        }
        std::atomic<bool>& destroyedFlag;
    };

    auto observer = std::make_unique<Guarded> (destroyed);

    s.connect ([&] (const int& v)
    {
        if (destroyed.load())
            callAfterDestruction = true;

        if (v == 1)
        {
            inCall = true;
            waitFor ([&] { return release.load(); });
        }
    }, observer.get());

    std::thread emitter ([&] { s.emit (1); });
    // The destroyer may start only once the slot is running; otherwise the observer could be gone
    // before the first call.
    ASSERT_TRUE (waitFor ([&] { return inCall.load(); }));

    std::thread destroyer ([&] { observer.reset(); });

    EXPECT_FALSE (destroyed.load()); // waits for the running call
    // Must follow the check above: from here on the slot may return and the destruction may
    // finish.
    release = true;

    emitter.join();
    destroyer.join();
    EXPECT_TRUE (destroyed.load());

    // Both threads have been joined, so the observer is gone; a slot still connected would set
    // callAfterDestruction.
    s.emit (2);
    EXPECT_FALSE (callAfterDestruction.load());
}

// Emissions on several threads while another thread connects and destroys
// observers: every call lands in a live observer.
TEST (SignalThreads, EmissionsWhileObserversComeAndGo)
{
    Signal<int> s;
    std::atomic<bool> stop { false };
    std::atomic<int> badCalls { 0 }, calls { 0 };

    struct Live : public Observer
    {
        ~Live() override
        {
            // The order matters: a call that ran on after disconnectAll() returned would find
            // alive false and be counted as bad.
            disconnectAll();
            alive = false;
        }
        std::atomic<bool> alive { true };
    };

    std::vector<std::thread> emitters;

    for (int t = 0; t < 3; ++t)
        emitters.emplace_back ([&]
        {
            while (! stop.load())
                s.emit (0);
        });

    // Each observer dies at the end of its round, right after it was connected, so 2000 connects
    // and disconnects run against the three emitters.
    for (int i = 0; i < 2000; ++i)
    {
        auto o = std::make_unique<Live>();
        auto* raw = o.get();

        s.connect ([raw, &badCalls, &calls] (const int&)
        {
            if (! raw->alive.load())
                ++badCalls;

            ++calls;
        }, raw);
    }

    stop = true;

    for (auto& t : emitters)
        t.join();

    EXPECT_EQ (badCalls.load(), 0);
    EXPECT_EQ (s.getNumSlots(), 0);
}

} // namespace
} // namespace vantor::platform::signals
