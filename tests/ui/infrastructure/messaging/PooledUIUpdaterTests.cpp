/*
 * Tests how a pooled updater coalesces change messages and drives simple timers. Broadcasters are
 * marked by sends and the listeners are called from a tick, which most tests run by hand through
 * timerCallback() after suspending or without pumping messages. Deliveries are noted in a shared
 * journal and timer calls are counted, so a test can check the number and often the order of calls
 * after a given tick. The thread tests make sends, starts, stops or tick holds on workers, while
 * ticks and checks stay on the test's own thread. They join the worker or pump the message loop
 * before checking what must have arrived.
 */
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using Broadcaster = PooledUIUpdater::Broadcaster;

// Records every delivery (listener name, broadcaster) in order.
struct Journal
{
    struct Entry
    {
        int listener;
        // Kept for comparing addresses only. The broadcaster may be gone by the time a test looks
        // at the entry, so it must not be dereferenced.
        Broadcaster* broadcaster;
    };

    std::vector<Entry> entries;

    // Counts one listener's deliveries over all broadcasters, so tests that care about how often,
    // not in which order, need no index into the entries.
    int count (int listener) const
    {
        int n = 0;
        for (auto& e : entries)
            n += e.listener == listener ? 1 : 0;
        return n;
    }
};

struct RecordingListener : public PooledUIUpdater::Listener
{
    RecordingListener (Journal& j, int id_) : journal (j), id (id_) {}

    void handlePooledMessage (Broadcaster* b) override
    {
        // The entry is written before the hook runs, because a hook may destroy the broadcaster or
        // tick the updater again. The journal order is therefore the order in which calls began.
        journal.entries.push_back ({ id, b });

        if (onMessage)
            onMessage (b);
    }

    // Held by reference: the journal must be declared before its listeners, so that it outlives
    // them.
    Journal& journal;
    int id;
    // Optional; when empty the listener only records. A test can replace or clear it between
    // ticks.
    std::function<void (Broadcaster*)> onMessage;
};

struct CountingTimer : public PooledUIUpdater::SimpleTimer
{
    using SimpleTimer::SimpleTimer;

    void timerCallback() override
    {
        // Counted before the hook, so a timer that stops itself or starts a nested tick in onTick
        // has this call included already.
        ++calls;

        if (onTick)
            onTick();
    }

    std::atomic<int> calls { 0 };
    std::function<void()> onTick;
};

TEST (PooledUIUpdater, ManySendsBetweenTwoTicksGiveOneDeliveryPerListener)
{
    PooledUIUpdater updater;
    Broadcaster b;
    Journal journal;
    RecordingListener first (journal, 1), second (journal, 2);

    b.setHandler (&updater);
    b.addPooledChangeListener (&first);
    b.addPooledChangeListener (&second);
    b.addPooledChangeListener (&first); // registered once only

    for (int i = 0; i < 10; ++i)
        b.sendPooledChangeMessage();

    // The ten sends have left one pending mark; delivery clears it, which the check after the tick
    // confirms.
    EXPECT_TRUE (b.isPooledMessagePending());
    updater.timerCallback();

    ASSERT_EQ (journal.entries.size(), 2u);
    EXPECT_EQ (journal.entries[0].listener, 1);
    EXPECT_EQ (journal.entries[1].listener, 2);
    EXPECT_EQ (journal.entries[0].broadcaster, &b);
    EXPECT_FALSE (b.isPooledMessagePending());

    // A tick with no new send must deliver nothing, so the count stays at 2.
    updater.timerCallback();
    EXPECT_EQ (journal.entries.size(), 2u);
}

TEST (PooledUIUpdaterThreads, DeliversOnItsOwnTick)
{
    PooledUIUpdater updater;
    Broadcaster b;
    Journal journal;
    RecordingListener l (journal, 1);
    b.setHandler (&updater);
    b.addPooledChangeListener (&l);

    // The updater is not suspended here and nobody calls timerCallback(): the mark made on the
    // worker has to be picked up by the updater's own tick while the loop is pumped.
    std::thread worker ([&] { b.sendPooledChangeMessage(); });
    worker.join();

    EXPECT_TRUE (test::pumpUntil ([&] { return journal.entries.size() == 1; }));
}

TEST (PooledUIUpdaterThreads, SendWithoutLiveHandlerLeavesTheBroadcasterIdle)
{
    Broadcaster b;
    // No handler has been set yet. The broadcaster must not stay marked as pending, or a later
    // send could be taken for one already queued.
    b.sendPooledChangeMessage();
    EXPECT_FALSE (b.isPooledMessagePending());

    {
        PooledUIUpdater gone;
        // The updater ends with this block while the broadcaster still has it as its handler, so
        // the send below meets a handler that no longer exists.
        b.setHandler (&gone);
    }

    std::thread audio ([&] { b.sendPooledChangeMessage(); });
    audio.join();
    EXPECT_FALSE (b.isPooledMessagePending());
}

TEST (PooledUIUpdater, DestroyedBroadcastersAndListenersAreSkipped)
{
    PooledUIUpdater updater;
    Journal journal;
    RecordingListener kept1 (journal, 1), kept3 (journal, 3);

    auto doomedBroadcaster = std::make_unique<Broadcaster>();
    doomedBroadcaster->setHandler (&updater);
    doomedBroadcaster->addPooledChangeListener (&kept1);
    doomedBroadcaster->sendPooledChangeMessage();
    // Destroyed while its message is pending: the tick must pass over the queued entry without
    // calling kept1 for it.
    doomedBroadcaster.reset();

    Broadcaster b;
    auto doomedListener = std::make_unique<RecordingListener> (journal, 2);
    b.setHandler (&updater);
    b.addPooledChangeListener (&kept1);
    b.addPooledChangeListener (doomedListener.get());
    b.addPooledChangeListener (&kept3);
    b.sendPooledChangeMessage();
    // Destroyed after the send but without unregistering. It sits between two live listeners, so
    // the test also shows that kept3 behind it is still reached.
    doomedListener.reset();

    updater.timerCallback();

    ASSERT_EQ (journal.entries.size(), 2u);
    EXPECT_EQ (journal.entries[0].listener, 1);
    EXPECT_EQ (journal.entries[1].listener, 3);
    EXPECT_EQ (journal.entries[0].broadcaster, &b);
}

TEST (PooledUIUpdater, AListenerMayDestroyTheBroadcasterDuringItsDelivery)
{
    PooledUIUpdater updater;
    Journal journal;
    RecordingListener killer (journal, 1), after (journal, 2);

    auto b = std::make_unique<Broadcaster>();
    b->setHandler (&updater);
    b->addPooledChangeListener (&killer);
    b->addPooledChangeListener (&after);
    // Resets the broadcaster from inside its own delivery. The listener after this one must then
    // not be called, since the broadcaster it would be told about is gone.
    killer.onMessage = [&] (Broadcaster*) { b.reset(); };

    b->sendPooledChangeMessage();
    updater.timerCallback();

    EXPECT_EQ (journal.count (1), 1);
    EXPECT_EQ (journal.count (2), 0);
}

TEST (PooledUIUpdater, ResendingFromTheCallbackIsDeliveredOnceMoreInTheSameTickButNotForEver)
{
    PooledUIUpdater updater;
    Journal journal;
    Broadcaster once, always;
    RecordingListener onceListener (journal, 1), alwaysListener (journal, 2);

    once.setHandler (&updater);
    always.setHandler (&updater);
    once.addPooledChangeListener (&onceListener);
    always.addPooledChangeListener (&alwaysListener);

    bool resent = false;
    onceListener.onMessage = [&] (Broadcaster* b)
    {
        if (! resent)
        {
            resent = true;
            b->sendPooledChangeMessage();
        }
    };
    // Marks the broadcaster again on each delivery, so a tick that drained until nothing was
    // pending would never return.
    alwaysListener.onMessage = [] (Broadcaster* b) { b->sendPooledChangeMessage(); };

    once.sendPooledChangeMessage();
    always.sendPooledChangeMessage();

    updater.timerCallback(); // returns although one listener always sends again

    // Both get the first delivery and the one for the resend made in it, giving 2 and 2. The
    // second resend of the other broadcaster is left pending for the next tick.
    EXPECT_EQ (journal.count (1), 2);
    EXPECT_EQ (journal.count (2), 2);
    EXPECT_TRUE (always.isPooledMessagePending());
    EXPECT_FALSE (once.isPooledMessagePending());

    // With the hook cleared, the leftover mark gives one last delivery, 2 + 1 = 3, and nothing
    // marks the broadcaster again.
    alwaysListener.onMessage = nullptr;
    updater.timerCallback();
    EXPECT_EQ (journal.count (2), 3);
    EXPECT_FALSE (always.isPooledMessagePending());
}

TEST (PooledUIUpdater, RemovedListenersAreNotCalled)
{
    PooledUIUpdater updater;
    Journal journal;
    Broadcaster b;
    RecordingListener a (journal, 1), c (journal, 2);
    b.setHandler (&updater);
    b.addPooledChangeListener (&a);
    b.addPooledChangeListener (&c);
    b.removePooledChangeListener (&a);

    b.sendPooledChangeMessage();
    updater.timerCallback();
    ASSERT_EQ (journal.entries.size(), 1u);
    EXPECT_EQ (journal.entries[0].listener, 2);

    b.removeAllPooledChangeListeners();
    b.sendPooledChangeMessage();
    updater.timerCallback();
    EXPECT_EQ (journal.entries.size(), 1u);
}

TEST (PooledUIUpdater, TimersRunOncePerTickInStartOrder)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true); // ticks by hand only

    std::vector<int> order;
    // Two of these start on construction; the one given false starts only at start() below. The
    // start order is thus a, c, b, which gives 1, 3, 2 although b was constructed second.
    CountingTimer a (&updater), b (&updater, false), c (&updater);
    a.onTick = [&] { order.push_back (1); };
    b.onTick = [&] { order.push_back (2); };
    c.onTick = [&] { order.push_back (3); };
    b.start();

    updater.timerCallback();
    EXPECT_EQ (order, (std::vector<int> { 1, 3, 2 }));
    EXPECT_EQ (updater.getNumStartedTimers(), 3);
}

TEST (PooledUIUpdater, StoppingTimersInsideATickSkipsThemAndNoOtherTimer)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    CountingTimer selfStopping (&updater), next (&updater), stoppedByNext (&updater), last (&updater);
    // Stopping itself changes the list of started timers during the tick, which must not make the
    // tick pass over the following timer.
    selfStopping.onTick = [&] { selfStopping.stop(); };
    // Stops a timer whose turn in this tick has not come yet; it must not be called any more, not
    // even in this tick.
    next.onTick = [&] { stoppedByNext.stop(); };

    updater.timerCallback();
    EXPECT_EQ (selfStopping.calls, 1);
    EXPECT_EQ (next.calls, 1);       // not skipped although the list moved under it
    EXPECT_EQ (stoppedByNext.calls, 0);
    EXPECT_EQ (last.calls, 1);

    updater.timerCallback();
    EXPECT_EQ (selfStopping.calls, 1);
    EXPECT_EQ (next.calls, 2);
    EXPECT_EQ (last.calls, 2);
    // Four were started, and the self-stopping one and the one stopped by its neighbour have left.
    EXPECT_EQ (updater.getNumStartedTimers(), 2);
}

TEST (PooledUIUpdaterThreads, TimersStartedOnAWorkerThreadWaitForTheMessageThread)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    CountingTimer later (&updater, false);
    std::thread worker ([&]
    {
        // Off the message thread a start is only posted, so the timer is not running yet when the
        // worker has ended.
        later.start();

        // Started and destroyed before the posted request runs: never called.
        CountingTimer shortLived (&updater, true);
    });
    worker.join();

    // Ticked before any message is pumped: the posted start has not run, so this tick must not
    // reach the timer.
    updater.timerCallback();
    EXPECT_EQ (later.calls, 0);
    EXPECT_FALSE (later.isTimerRunning());

    ASSERT_TRUE (test::pumpUntil ([&] { return later.isTimerRunning(); }));
    updater.timerCallback();
    EXPECT_EQ (later.calls, 1);
    // Only the surviving timer counts; the request of the short-lived one must not leave an entry
    // behind.
    EXPECT_EQ (updater.getNumStartedTimers(), 1);
}

// A start posted from a worker and a stop made on the message thread before
// the posted request runs: the later stop holds (and the other way round).
TEST (PooledUIUpdaterThreads, TheLatestRequestHoldsWhicheverThreadMadeIt)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    for (const bool workerStarts : { true, false })
    {
        CountingTimer timer (&updater, false);

        if (! workerStarts)
            timer.start();

        // Joined before the opposite request is made, so it is certain which of the two is the
        // later one.
        std::thread worker ([&] { timer.startOrStop (workerStarts); });
        worker.join();

        // The message thread asks for the opposite before the posted request runs.
        timer.startOrStop (! workerStarts);

        // Messages run in order: once this one ran, the posted request ran.
        std::atomic<bool> after { false };
        juce::MessageManager::callAsync ([&after] { after.store (true); });
        ASSERT_TRUE (test::pumpUntil ([&] { return after.load(); }, 10000)) << "the message loop delivered nothing";

        EXPECT_EQ (timer.isTimerRunning(), ! workerStarts) << (workerStarts ? "the posted start undid the later stop"
                                                                            : "the posted stop undid the later start");
        // If the worker started the timer, the later stop leaves 0 running; if the worker stopped
        // it, the later start leaves 1.
        EXPECT_EQ (updater.getNumStartedTimers(), workerStarts ? 0 : 1);
    }
}

TEST (PooledUIUpdater, SuspendingHoldsBackTimersAndDeliveriesTogether)
{
    PooledUIUpdater updater;
    CountingTimer t (&updater);
    Broadcaster b;
    Journal journal;
    RecordingListener l (journal, 1);
    b.setHandler (&updater);
    b.addPooledChangeListener (&l);

    // Waits for a real tick first, so that the unchanged count after suspending shows that ticks
    // stopped, not that they had never begun.
    ASSERT_TRUE (test::pumpUntil ([&] { return t.calls > 0; }));

    updater.suspendTimer (true);
    const int callsAtSuspend = t.calls;
    // Two sends while suspended: they must be kept, yet still come as a single delivery after
    // resuming.
    b.sendPooledChangeMessage();
    b.sendPooledChangeMessage();
    test::pumpFor (100);
    EXPECT_EQ (t.calls, callsAtSuspend);
    EXPECT_TRUE (journal.entries.empty());

    updater.suspendTimer (false);
    ASSERT_TRUE (test::pumpUntil ([&] { return journal.entries.size() == 1 && t.calls > callsAtSuspend; }));
    // Pumps on for a while so that a wrong second delivery would have time to show up.
    test::pumpFor (60);
    EXPECT_EQ (journal.entries.size(), 1u);
}

TEST (PooledUIUpdater, AFullQueueDropsSendsThatCanBeRepeatedLater)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    Journal journal;
    RecordingListener l (journal, 1);
    // Must be more than the queue really holds, which may be above the minimum capacity; otherwise
    // nothing is dropped and the check for dropped sends fails.
    constexpr int numBroadcasters = 9000;
    std::vector<std::unique_ptr<Broadcaster>> broadcasters;

    for (int i = 0; i < numBroadcasters; ++i)
    {
        broadcasters.push_back (std::make_unique<Broadcaster>());
        broadcasters.back()->setHandler (&updater);
        broadcasters.back()->addPooledChangeListener (&l);
        broadcasters.back()->sendPooledChangeMessage();
    }

    // A send that found the queue full leaves its broadcaster not pending, which is how the
    // dropped ones are told apart and why they can be sent again.
    std::vector<Broadcaster*> dropped;
    for (auto& b : broadcasters)
        if (! b->isPooledMessagePending())
            dropped.push_back (b.get());

    const int queued = numBroadcasters - (int) dropped.size();
    EXPECT_GE (queued, PooledUIUpdater::MinimumQueueCapacity);
    EXPECT_FALSE (dropped.empty());

    updater.timerCallback();
    EXPECT_EQ ((int) journal.entries.size(), queued);

    for (auto* b : dropped)
        b->sendPooledChangeMessage();

    // The previous tick emptied the queue, so the repeated sends fit. Queued and dropped together
    // make one delivery for each of the 9000 broadcasters.
    updater.timerCallback();
    EXPECT_EQ ((int) journal.entries.size(), numBroadcasters);
}

// A callback may run a modal loop, which ticks the updater again from inside
// the tick. The nested ticks here see more timers and listeners than the
// outer tick's lists hold; the outer tick goes on with its own lists.
TEST (PooledUIUpdater, ANestedTickLeavesTheOuterTickItsLists)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    constexpr int numExtra = 100;
    Journal journal;
    std::vector<std::unique_ptr<CountingTimer>> extraTimers;
    std::vector<std::unique_ptr<RecordingListener>> extraListeners;

    CountingTimer modal (&updater), after (&updater);
    bool timerLoopDone = false;

    modal.onTick = [&]
    {
        // The first call gets false and goes on to the nested tick; the call made from that nested
        // tick gets true and returns, which limits the nesting to one level.
        if (std::exchange (timerLoopDone, true))
            return;

        // A hundred timers started in mid-tick make the nested tick's list much longer than the
        // outer one, so a list shared by both would be overwritten or moved.
        for (int i = 0; i < numExtra; ++i)
            extraTimers.push_back (std::make_unique<CountingTimer> (&updater));

        updater.timerCallback();
    };

    updater.timerCallback();

    // The nested tick ran both timers and the new ones; the outer tick then
    // ran the rest of its own list (the new timers are not part of it).
    EXPECT_EQ (modal.calls, 2);
    // Called once by the nested tick and once when the outer tick resumes behind the modal timer.
    EXPECT_EQ (after.calls, 2);

    for (auto& t : extraTimers)
        EXPECT_EQ (t->calls, 1);

    Broadcaster first, second;
    first.setHandler (&updater);
    second.setHandler (&updater);

    RecordingListener modalListener (journal, 0), afterListener (journal, 1);
    first.addPooledChangeListener (&modalListener);
    first.addPooledChangeListener (&afterListener);

    for (int i = 0; i < numExtra; ++i)
    {
        extraListeners.push_back (std::make_unique<RecordingListener> (journal, 2 + i));
        second.addPooledChangeListener (extraListeners.back().get());
    }

    modalListener.onMessage = [&] (Broadcaster*)
    {
        // Sent from inside the delivery of the first broadcaster, so the nested tick walks 100
        // listeners while the outer walk over two is still unfinished.
        second.sendPooledChangeMessage();
        updater.timerCallback();
    };

    first.sendPooledChangeMessage();
    updater.timerCallback();

    // The nested tick must not deliver the first broadcaster again, and the outer tick must still
    // reach the second listener afterwards.
    EXPECT_EQ (journal.count (0), 1);
    EXPECT_EQ (journal.count (1), 1);

    for (int i = 0; i < numExtra; ++i)
        EXPECT_EQ (journal.count (2 + i), 1) << i;
}

// Several threads mark shared broadcasters while the message thread ticks.
// Every broadcaster's last mark is delivered, nothing is delivered twice for
// one entry, and the sanitizer sees no race.
TEST (PooledUIUpdaterThreads, MarksFromManyThreadsAreDeliveredCoalesced)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    // The map needs no lock because the ticks, and so the deliveries, run on the test's thread
    // only; the workers just send.
    struct CountingListener : public PooledUIUpdater::Listener
    {
        void handlePooledMessage (Broadcaster* b) override { ++counts[b]; }
        std::map<Broadcaster*, int> counts;
    };

    constexpr int numBroadcasters = 64, numThreads = 4, rounds = 300;
    std::vector<std::unique_ptr<Broadcaster>> broadcasters;
    CountingListener listener;

    for (int i = 0; i < numBroadcasters; ++i)
    {
        broadcasters.push_back (std::make_unique<Broadcaster>());
        broadcasters.back()->setHandler (&updater);
        broadcasters.back()->addPooledChangeListener (&listener);
    }

    test::StartGate gate;
    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            gate.arriveAndWait();

            // The workers go round the same broadcasters with starts 7 apart, so they meet on
            // shared ones at different times. For worker 3, i = 50 gives (50 + 21) % 64 = 7.
            for (int r = 0; r < rounds; ++r)
                for (int i = 0; i < numBroadcasters; ++i)
                    broadcasters[(size_t) ((i + t * 7) % numBroadcasters)]->sendPooledChangeMessage();

            // Raised only after the worker's last send, so once all have raised it no new mark can
            // appear.
            ++finished;
        });

    ASSERT_TRUE (gate.openWhenArrived (numThreads));

    int ticks = 0;

    // The condition does the ticking itself, so marks are drained on this thread while the workers
    // are still sending.
    const auto allFinished = test::waitFor ([&]
    {
        updater.timerCallback();
        ++ticks;
        return finished.load() >= numThreads;
    });

    // Joined before the assertion, because leaving the test with joinable threads would terminate
    // the process.
    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (allFinished) << "the ticks waited in vain for the sending threads";

    // Delivers marks made after the last drain of the loop. With the workers finished, nothing may
    // be pending after this tick.
    updater.timerCallback();
    ++ticks;

    int total = 0;

    for (auto& b : broadcasters)
    {
        EXPECT_FALSE (b->isPooledMessagePending());
        EXPECT_GE (listener.counts[b.get()], 1);
        total += listener.counts[b.get()];
    }

    // Coalesced: at most one delivery per broadcaster per drain round.
    EXPECT_LE (total, ticks * 2 * numBroadcasters);
    // No more deliveries than sends: 4 threads × 300 rounds × 64 broadcasters = 76800.
    EXPECT_LE (total, numThreads * rounds * numBroadcasters);
}

// While a thread builds a tree the ticks are skipped; the marks and timers
// that waited are served by the first tick afterwards. The holding thread's
// own ticks pass.
TEST (PooledUIUpdaterThreads, ATickHoldOnAnotherThreadSkipsTheTicksUntilItEnds)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true); // ticks by hand
    CountingTimer t (&updater);
    Broadcaster b;
    Journal journal;
    RecordingListener l (journal, 1);
    b.setHandler (&updater);
    b.addPooledChangeListener (&l);

    // Steps the two threads through the test: 1 means the hold is in place, 2 tells the holder to
    // let it go.
    std::atomic<int> phase { 0 };

    std::thread holder ([&]
    {
        const PooledUIUpdater::ScopedTickHold hold (&updater);
        phase = 1;
        test::waitFor ([&] { return phase.load() == 2; });
    });

    // Without this wait the tick below could run before the hold exists and would not be skipped.
    ASSERT_TRUE (test::waitFor ([&] { return phase.load() == 1; }));

    b.sendPooledChangeMessage();
    updater.timerCallback();
    EXPECT_EQ (t.calls, 0);
    EXPECT_TRUE (journal.entries.empty());

    phase = 2;
    holder.join();

    // The mark made during the hold was not lost: this one tick serves both the timer and the
    // waiting delivery.
    updater.timerCallback();
    EXPECT_EQ (t.calls, 1);
    EXPECT_EQ (journal.entries.size(), 1u);

    // Held on this thread, the ticks pass.
    {
        // The hold now belongs to the ticking thread itself, so the tick runs and the timer's
        // count goes from 1 to 2.
        const PooledUIUpdater::ScopedTickHold hold (&updater);
        updater.timerCallback();
    }

    EXPECT_EQ (t.calls, 2);
}

} // namespace
} // namespace vantor
