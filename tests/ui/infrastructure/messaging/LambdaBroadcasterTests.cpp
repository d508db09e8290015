#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <thread>
#include <vector>

namespace vantor
{
namespace detail
{
// Stops a store of the last value halfway, as a preempted writer would be.
struct LastValueTestAccess
{
    template <typename Value>
    static std::pair<uint64_t, uint32_t> beginStore (Value& v)
    {
        const auto ticket = v.tickets.fetch_add (1) + 1;
        return { ticket, v.claim (ticket) };
    }

    template <typename Value>
    static void finishStore (Value& v, std::pair<uint64_t, uint32_t> held, const typename Value::Tuple& t)
    {
        typename Value::Words local {};
        Value::pack (t, local, std::make_index_sequence<std::tuple_size<typename Value::Tuple>::value>());
        v.write (held.second, local);
        v.publish (held.first, held.second);
    }
};
} // namespace detail

namespace
{

struct Target
{
    std::vector<int> received;
    std::vector<std::thread::id> threads;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
};

void record (Target& t, int v)
{
    t.received.push_back (v);
    t.threads.push_back (std::this_thread::get_id());
}

struct Mode
{
    const char* name;
    bool queued;
    bool copyBeforeSending;
    bool lockFree;
};

// Holds a listener list's write side on a thread of its own until released
// (or destroyed).
struct ListHolder
{
    explicit ListHolder (SpinReadWriteLock& lock)
        : writer ([this, &lock]
          {
              const SpinReadWriteLock::ScopedWrite sw (lock);
              holding = true;
              test::waitFor ([this] { return released.load(); });
          })
    {
    }

    ~ListHolder() { release(); }

    bool waitUntilHeld() { return test::waitFor ([this] { return holding.load(); }); }

    void release()
    {
        released = true;

        if (writer.joinable())
            writer.join();
    }

    std::atomic<bool> holding { false }, released { false };
    std::thread writer;
};

void PrintTo (const Mode& m, std::ostream* os) { *os << m.name; }

class LambdaBroadcasterModes : public ::testing::TestWithParam<Mode>
{
protected:
    void configure (LambdaBroadcaster<int>& b)
    {
        if (GetParam().queued)
            b.enableQueuedDelivery (16);

        b.setCopyBeforeSending (GetParam().copyBeforeSending);

        if (GetParam().lockFree)
            b.enableLockFreeUpdate (&updater);
    }

    PooledUIUpdater updater;
};

using LambdaBroadcasterModeThreads = LambdaBroadcasterModes;

TEST_P (LambdaBroadcasterModeThreads, AsynchronousSendsReachTheListenersOnTheMessageThread)
{
    LambdaBroadcaster<int> b;
    configure (b);
    Target a, c;
    b.addListener (a, record, false);
    b.addListener (c, record, false);

    std::thread sender ([&]
    {
        b.sendMessage (juce::sendNotificationAsync, 1);
        b.sendMessage (juce::sendNotificationAsync, 2);
        b.sendMessage (juce::sendNotificationAsync, 3);
    });
    sender.join();

    const auto expected = GetParam().queued ? std::vector<int> { 1, 2, 3 } : std::vector<int> { 3 };

    ASSERT_TRUE (test::pumpUntil ([&] { return a.received.size() == expected.size() && c.received.size() == expected.size(); }));
    test::pumpFor (80);

    EXPECT_EQ (a.received, expected);
    EXPECT_EQ (c.received, expected);
    EXPECT_EQ (a.threads.front(), std::this_thread::get_id());
}

TEST_P (LambdaBroadcasterModeThreads, SynchronousSendsCallOnTheSendersThread)
{
    LambdaBroadcaster<int> b;
    configure (b);
    Target a;
    b.addListener (a, record, false);

    std::thread::id senderId;
    std::thread sender ([&]
    {
        senderId = std::this_thread::get_id();
        b.sendMessage (juce::sendNotificationSync, 7);
    });
    sender.join();

    ASSERT_EQ (a.received, std::vector<int> { 7 });
    EXPECT_EQ (a.threads.front(), senderId);
}

TEST_P (LambdaBroadcasterModes, ListenersOfDeletedTargetsAreSkippedAndDropped)
{
    LambdaBroadcaster<int> b;
    configure (b);
    Target kept;
    auto doomed = std::make_unique<Target>();
    b.addListener (kept, record, false);
    b.addListener (*doomed, record, false);
    EXPECT_EQ (b.getNumListeners(), 2);

    b.sendMessage (juce::sendNotificationAsync, 5);
    doomed.reset();

    ASSERT_TRUE (test::pumpUntil ([&] { return kept.received.size() == 1; }));
    EXPECT_EQ (b.getNumListeners(), 1);
}

const Mode allModes[] = {
    Mode { "Plain", false, false, false },
    Mode { "Queued", true, false, false },
    Mode { "CopyBeforeSending", false, true, false },
    Mode { "LockFree", false, false, true },
    Mode { "QueuedLockFreeCopy", true, true, true },
};

std::string modeName (const ::testing::TestParamInfo<Mode>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P (Modes, LambdaBroadcasterModes, ::testing::ValuesIn (allModes), modeName);
INSTANTIATE_TEST_SUITE_P (Modes, LambdaBroadcasterModeThreads, ::testing::ValuesIn (allModes), modeName);

TEST (LambdaBroadcaster, KeepsTheLastValueEvenWithoutNotification)
{
    LambdaBroadcaster<juce::String, int> b;
    EXPECT_EQ (b.getLastValue(), std::make_tuple (juce::String(), 0));

    b.sendMessage (juce::dontSendNotification, "first", 1);
    EXPECT_EQ (b.getLastValue(), std::make_tuple (juce::String ("first"), 1));

    // A listener added with the initial call hears the last value at once.
    struct Receiver
    {
        juce::String text;
        int number = -1;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    } r;

    b.addListener (r, [] (Receiver& x, juce::String s, int n) { x.text = s; x.number = n; });
    EXPECT_EQ (r.text, "first");
    EXPECT_EQ (r.number, 1);

    // dontSendNotification stores without calling; the next delivery has the newest value.
    b.sendMessage (juce::dontSendNotification, "second", 2);
    EXPECT_EQ (r.number, 1);
    b.sendMessage (juce::sendNotificationAsync, "third", 3);
    b.sendMessage (juce::dontSendNotification, "fourth", 4);
    ASSERT_TRUE (test::pumpUntil ([&] { return r.number == 4; }));
    EXPECT_EQ (r.text, "fourth");
}

TEST (LambdaBroadcaster, RemoveListenerRemovesEveryListenerOfTheTarget)
{
    LambdaBroadcaster<int> b;
    Target twice, other;
    b.addListener (twice, record, false);
    b.addListener (other, record, false);
    b.addListener (twice, [] (Target& t, int v) { record (t, v * 10); }, false);

    EXPECT_TRUE (b.removeListener (twice));
    EXPECT_EQ (b.getNumListeners(), 1);

    b.sendMessage (juce::sendNotificationSync, 2);
    EXPECT_TRUE (twice.received.empty());
    EXPECT_EQ (other.received, std::vector<int> { 2 });

    b.removeAllListeners();
    EXPECT_EQ (b.getNumListeners(), 0);
}

TEST (LambdaBroadcaster, SendingWithoutListenersQueuesNothing)
{
    LambdaBroadcaster<int> b;
    b.enableQueuedDelivery (8);
    b.sendMessage (juce::sendNotificationAsync, 1);
    b.sendMessage (juce::sendNotificationAsync, 2);

    Target t;
    b.addListener (t, record, false);
    b.sendMessage (juce::sendNotificationSync, 3);
    EXPECT_EQ (t.received, std::vector<int> { 3 });
}

TEST (LambdaBroadcaster, AFullQueueDropsTheNewestTupleButKeepsTheLastValue)
{
    LambdaBroadcaster<int> b;
    b.enableQueuedDelivery (2); // one block of 4 slots: room for 3
    Target t;
    b.addListener (t, record, false);

    for (int i = 1; i <= 5; ++i)
        b.sendMessage (juce::sendNotificationAsync, i);

    EXPECT_EQ (std::get<0> (b.getLastValue()), 5);
    ASSERT_TRUE (test::pumpUntil ([&] { return t.received.size() == 3; }));
    EXPECT_EQ (t.received, (std::vector<int> { 1, 2, 3 }));
}

TEST (LambdaBroadcaster, EmptyListenerFunctionThrowsWhenCalled)
{
    LambdaBroadcaster<int> b;
    Target t;
    b.addListener (t, {}, false);
    EXPECT_THROW (b.sendMessage (juce::sendNotificationSync, 1), std::bad_function_call);
}

TEST (LambdaBroadcaster, ComponentTargetsAreTrackedThroughTheComponent)
{
    struct Panel : public juce::Component
    {
        int value = 0;
    };

    LambdaBroadcaster<int> b;
    auto p = std::make_unique<Panel>();
    b.addListener (*p, [] (Panel& x, int v) { x.value = v; }, false);
    b.sendMessage (juce::sendNotificationSync, 9);
    EXPECT_EQ (p->value, 9);

    p.reset();
    b.sendMessage (juce::sendNotificationSync, 10);
    EXPECT_EQ (b.getNumListeners(), 0);
}

TEST (LambdaBroadcaster, LockFreeUpdaterRunsOnlyWhileThereAreListeners)
{
    PooledUIUpdater updater;
    LambdaBroadcaster<int> b;
    b.enableLockFreeUpdate (&updater);
    EXPECT_EQ (updater.getNumStartedTimers(), 0);

    Target t;
    b.addListener (t, record, false);
    EXPECT_EQ (updater.getNumStartedTimers(), 1);

    b.sendMessage (juce::sendNotificationAsync, 4);
    EXPECT_TRUE (t.received.empty());
    updater.timerCallback();
    EXPECT_EQ (t.received, std::vector<int> { 4 });

    b.removeListener (t);
    EXPECT_EQ (updater.getNumStartedTimers(), 0);

    b.addListener (t, record, false);
    EXPECT_EQ (updater.getNumStartedTimers(), 1);
}

// A broadcaster nobody listens to (that of a widget never shown) has no
// pooled timer; the first listener makes it, and a send from another thread
// then goes through the timer's tick (not a posted message); a broadcaster
// that already has listeners gets its timer at once.
TEST (LambdaBroadcaster, ThePooledTimerIsMadeWithTheFirstListener)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    LambdaBroadcaster<int> b;
    b.enableLockFreeUpdate (&updater);
    b.sendMessage (juce::sendNotificationAsync, 1);
    EXPECT_FALSE (b.hasLockFreeTimer());
    EXPECT_EQ (updater.getNumStartedTimers(), 0);

    Target t;
    b.addListener (t, record, true);
    EXPECT_TRUE (b.hasLockFreeTimer());
    EXPECT_EQ (updater.getNumStartedTimers(), 1);
    EXPECT_EQ (t.received, std::vector<int> { 1 }) << "the value sent before anyone listened";

    std::thread sender ([&] { b.sendMessage (juce::sendNotificationAsync, 2); });
    sender.join();

    // No posted message delivers it: only the tick does.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (t.received, std::vector<int> { 1 });
    updater.timerCallback();
    EXPECT_EQ (t.received, (std::vector<int> { 1, 2 }));

    LambdaBroadcaster<int> listened;
    Target u;
    listened.addListener (u, record, false);
    listened.enableLockFreeUpdate (&updater);
    EXPECT_TRUE (listened.hasLockFreeTimer());
    EXPECT_EQ (updater.getNumStartedTimers(), 2);
    listened.sendMessage (juce::sendNotificationAsync, 3);
    updater.timerCallback();
    EXPECT_EQ (u.received, std::vector<int> { 3 });
}

// A broadcaster whose pooled updater went before its first listener has no
// timer: its asynchronous sends (the audio thread may make them) still never
// post a message.
TEST (LambdaBroadcaster, AnAsyncSendPostsNoMessageWhenThePooledUpdaterWentFirst)
{
    LambdaBroadcaster<int> b;

    {
        PooledUIUpdater updater;
        b.enableLockFreeUpdate (&updater);
    }

    Target t;
    b.addListener (t, record, false);
    EXPECT_FALSE (b.hasLockFreeTimer());

    std::thread sender ([&] { b.sendMessage (juce::sendNotificationAsync, 7); });
    sender.join();

    test::pumpFor (50);
    EXPECT_TRUE (t.received.empty()) << "a posted message delivered the send";
    EXPECT_EQ (b.getLastValue(), std::make_tuple (7));
}

// Broadcasters with the pooled updater go on a worker while the message
// thread ticks and may deliver to them: a tick calling one is waited for before
// its updater's part goes (the sanitizer sees no race on it).
TEST (LambdaBroadcasterThreads, ALockFreeBroadcasterGoesOnAnotherThreadWhileTicksRun)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    constexpr int numBroadcasters = 64;
    std::vector<std::unique_ptr<LambdaBroadcaster<int>>> broadcasters;
    Target t;

    for (int i = 0; i < numBroadcasters; ++i)
    {
        broadcasters.push_back (std::make_unique<LambdaBroadcaster<int>>());
        broadcasters.back()->enableLockFreeUpdate (&updater);
        broadcasters.back()->addListener (t, record, false);
    }

    std::atomic<int> destroyed { 0 };
    std::thread worker ([&]
    {
        for (auto& b : broadcasters)
        {
            b->sendMessage (juce::sendNotificationAsync, 1);
            std::this_thread::yield();
            b.reset();
            destroyed.fetch_add (1);
        }
    });

    const bool ended = test::waitFor ([&]
    {
        updater.timerCallback();
        return destroyed.load() == numBroadcasters;
    }, 30000);

    if (! ended)
    {
        // Stuck in a destruction: the process ends with the failure.
        worker.detach();
        FAIL() << "the worker did not destroy every broadcaster";
    }

    worker.join();
    EXPECT_EQ (updater.getNumStartedTimers(), 0);
}

// The last listener removed on a worker posts a stop; a listener added on the
// message thread before it runs keeps the timer: its deliveries still come.
TEST (LambdaBroadcasterThreads, AListenerAddedWhileAPostedStopIsOnItsWayKeepsTheTimer)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);

    LambdaBroadcaster<int> b;
    b.enableLockFreeUpdate (&updater);

    Target first, second;
    b.addListener (first, record, false);
    ASSERT_EQ (updater.getNumStartedTimers(), 1);

    std::thread worker ([&] { b.removeListener (first); });
    worker.join();

    b.addListener (second, record, false);

    // Messages run in order: once this one ran, the posted stop ran.
    std::atomic<bool> after { false };
    juce::MessageManager::callAsync ([&after] { after.store (true); });
    ASSERT_TRUE (test::pumpUntil ([&] { return after.load(); }, 10000)) << "the message loop delivered nothing";

    EXPECT_EQ (updater.getNumStartedTimers(), 1) << "the posted stop took the timer from the new listener";

    b.sendMessage (juce::sendNotificationAsync, 7);
    updater.timerCallback();
    EXPECT_EQ (second.received, std::vector<int> { 7 });
}

TEST (LambdaBroadcaster, CopyModeLetsCallbacksChangeTheList)
{
    LambdaBroadcaster<int> b;
    b.setCopyBeforeSending (true);
    Target oneShot, added, steady;

    b.addListener (steady, record, false);
    b.addListener (oneShot, [&] (Target& t, int v)
    {
        record (t, v);
        b.removeListener (t);
        b.addListener (added, record, false);
    }, false);

    b.sendMessage (juce::sendNotificationSync, 1);
    b.sendMessage (juce::sendNotificationSync, 2);

    EXPECT_EQ (oneShot.received, std::vector<int> { 1 });
    EXPECT_EQ (steady.received, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (added.received, std::vector<int> { 2 });
}

// A listener removed on another thread while a copy-mode delivery calls it
// stays alive until the delivery is over.
TEST (LambdaBroadcasterThreads, CopyModeDefersDeletionOfListenersRemovedDuringADelivery)
{
    struct Probe
    {
        explicit Probe (std::atomic<bool>& d) : destroyed (d) {}
        Probe (const Probe& other) : destroyed (other.destroyed) {}
        ~Probe() { destroyed = true; }
        std::atomic<bool>& destroyed;
    };

    LambdaBroadcaster<int> b;
    b.setCopyBeforeSending (true);

    std::atomic<bool> probeDestroyed { false }, inCall { false }, release { false }, aliveDuringWholeCall { true };
    Target t;

    {
        Probe probe (probeDestroyed);

        b.addListener (t, [probe, &inCall, &release, &aliveDuringWholeCall] (Target&, int)
        {
            inCall = true;
            test::waitFor ([&] { return release.load(); });
            aliveDuringWholeCall = aliveDuringWholeCall && ! probe.destroyed.load();
        }, false);
    }

    probeDestroyed = false; // the temporaries are gone; only the listener's copy remains

    std::thread deliverer ([&] { b.sendMessage (juce::sendNotificationSync, 1); });

    ASSERT_TRUE (test::waitFor ([&] { return inCall.load(); }));
    b.removeListener (t);            // returns: the delivery holds no registration
    EXPECT_FALSE (probeDestroyed.load());
    EXPECT_EQ (b.getNumListeners(), 0);

    release = true;
    deliverer.join();

    EXPECT_TRUE (aliveDuringWholeCall.load());
    EXPECT_TRUE (probeDestroyed.load()); // deleted once the delivery ended
}

// While another thread holds the listener list, a synchronous send waits for
// nothing (not even to drop a listener whose target is gone): the delivery
// is posted and happens later on the message thread, once.
TEST (LambdaBroadcasterThreads, ABusyListDeliversLaterOnceFromTheMessageThread)
{
    for (const bool queued : { false, true })
    {
        LambdaBroadcaster<int> b;

        if (queued)
            b.enableQueuedDelivery (8);

        Target live;
        auto dead = std::make_unique<Target>();
        b.addListener (live, record, false);
        b.addListener (*dead, record, false);
        dead.reset();

        std::atomic<bool> sent { false };
        ListHolder holder (b.getListenerLock());
        ASSERT_TRUE (holder.waitUntilHeld());

        std::thread sender ([&]
        {
            b.sendMessage (juce::sendNotificationSync, 1);
            b.sendMessage (juce::sendNotificationSync, 2);
            b.sendMessage (juce::sendNotificationSync, 3);
            sent = true;
        });

        const auto returnedWhileBusy = test::waitFor ([&] { return sent.load(); });
        holder.release();
        sender.join();

        EXPECT_TRUE (returnedWhileBusy) << queued;
        EXPECT_TRUE (live.received.empty()) << queued;

        const auto expected = queued ? std::vector<int> { 1, 2, 3 } : std::vector<int> { 3 };
        ASSERT_TRUE (test::pumpUntil ([&] { return live.received.size() >= expected.size(); }));
        test::pumpFor (80);

        EXPECT_EQ (live.received, expected) << queued;
        EXPECT_EQ (live.threads.front(), std::this_thread::get_id());
        EXPECT_EQ (b.getNumListeners(), 1);
    }
}

// The waiting send: while another thread holds the list it waits for it
// instead of posting, and every listener has been called on the sender's
// thread when it returns; a listener may change the list meanwhile.
TEST (LambdaBroadcasterThreads, AWaitingSendReachesEveryListenerBeforeItReturns)
{
    LambdaBroadcaster<int> b;
    Target first, second, added;
    b.addListener (first, record, false);
    b.addListener (second, [&] (Target& t, int v)
    {
        record (t, v);
        b.addListener (added, record, false);
    }, false);

    std::atomic<bool> sent { false };
    ListHolder holder (b.getListenerLock());
    ASSERT_TRUE (holder.waitUntilHeld());

    std::thread::id senderId;
    std::vector<int> seenWhenReturned;

    std::thread sender ([&]
    {
        senderId = std::this_thread::get_id();
        b.sendMessageWaiting (7);
        seenWhenReturned = second.received;
        sent = true;
    });

    // It does not return while the list is held.
    test::pumpFor (50);
    EXPECT_FALSE (sent.load());
    holder.release();
    sender.join();

    EXPECT_EQ (first.received, std::vector<int> { 7 });
    EXPECT_EQ (seenWhenReturned, std::vector<int> { 7 });
    ASSERT_EQ (first.threads.size(), 1u);
    EXPECT_EQ (first.threads.front(), senderId);
    EXPECT_TRUE (added.received.empty());
    EXPECT_EQ (b.getNumListeners(), 3);
}

// In direct mode a removal on another thread waits for the running delivery,
// so nothing is called once removeListener has returned.
TEST (LambdaBroadcasterThreads, DirectModeRemovalWaitsForTheRunningDelivery)
{
    LambdaBroadcaster<int> b;
    std::atomic<bool> inCall { false }, release { false }, removed { false }, calledAfterRemoval { false };
    Target t;

    b.addListener (t, [&] (Target&, int)
    {
        if (removed.load())
            calledAfterRemoval = true;

        inCall = true;
        test::waitFor ([&] { return release.load(); });
    }, false);

    std::thread deliverer ([&] { b.sendMessage (juce::sendNotificationSync, 1); });
    ASSERT_TRUE (test::waitFor ([&] { return inCall.load(); }));

    std::thread remover ([&]
    {
        b.removeListener (t);
        removed = true;
    });

    EXPECT_FALSE (removed.load());
    release = true;
    deliverer.join();
    remover.join();

    EXPECT_TRUE (removed.load());
    b.sendMessage (juce::sendNotificationSync, 2);
    EXPECT_FALSE (calledAfterRemoval.load());
}

// Senders on several threads overwrite the last value while readers copy it:
// every copy is one whole tuple that was sent (strings and plain data).
TEST (LambdaBroadcasterThreads, TheLastValueIsNeverTorn)
{
    LambdaBroadcaster<juce::String, juce::Identifier> strings;
    LambdaBroadcaster<int64_t, int64_t, double> plain;

    const juce::String textA = juce::String::repeatedString ("a", 100), textB = juce::String::repeatedString ("b", 100);
    const juce::Identifier idA ("Alpha"), idB ("Beta");

    constexpr int numSenders = 2, numReaders = 2, iterations = 20000;
    std::atomic<int> torn { 0 };
    test::StartGate gate;
    std::vector<std::thread> threads;

    for (int s = 0; s < numSenders; ++s)
        threads.emplace_back ([&, s]
        {
            gate.arriveAndWait();

            for (int i = 0; i < iterations; ++i)
            {
                const bool first = ((i + s) % 2) == 0;
                strings.sendMessage (juce::dontSendNotification, first ? textA : textB, first ? idA : idB);
                const int64_t k = i * (s + 1);
                plain.sendMessage (juce::dontSendNotification, k, -k, (double) k);
            }
        });

    for (int r = 0; r < numReaders; ++r)
        threads.emplace_back ([&]
        {
            gate.arriveAndWait();

            for (int i = 0; i < iterations; ++i)
            {
                const auto [text, id] = strings.getLastValue();
                const bool okText = (text == textA && id == idA) || (text == textB && id == idB)
                                    || (text.isEmpty() && id.isNull());

                const auto [a, b, c] = plain.getLastValue();
                const bool okPlain = a == -b && (double) a == c;

                if (! okText || ! okPlain)
                    ++torn;
            }
        });

    ASSERT_TRUE (gate.openWhenArrived (numSenders + numReaders));

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (torn.load(), 0);
}

// A writer stopped halfway through its copy (preempted) holds up neither a
// later writer nor a reader, and its older value, published after, does not
// replace the later one. Six stopped writers and the published value leave
// one slot free.
TEST (LambdaBroadcasterThreads, AStoppedWriterHoldsUpNoOtherWriterOrReader)
{
    using Value = detail::LastValue<true, int64_t, double>;
    Value value;
    std::vector<std::pair<uint64_t, uint32_t>> stopped;

    for (int i = 0; i < 6; ++i)
        stopped.push_back (detail::LastValueTestAccess::beginStore (value));

    std::atomic<bool> done { false };
    std::thread other ([&]
    {
        value.store ({ 42, 4.2 });
        done.store (std::get<0> (value.load()) == 42);
    });

    const bool passed = test::waitFor ([&] { return done.load(); }, 10000);

    // Let a store that waited go before joining it.
    for (auto& held : stopped)
        detail::LastValueTestAccess::finishStore (value, held, { -1, -1.0 });

    other.join();
    EXPECT_TRUE (passed) << "the store and load waited for the stopped writers";
    EXPECT_EQ (value.load(), std::make_tuple ((int64_t) 42, 4.2)) << "an older value replaced the later one";

    // The slots are free again: a long run of stores keeps working.
    for (int64_t i = 0; i < 100; ++i)
        value.store ({ i, (double) i });

    EXPECT_EQ (value.load(), std::make_tuple ((int64_t) 99, 99.0));
}

// Synchronous senders on several threads and listener changes on another
// thread: no listener of a deleted target is called, every call sees a whole
// value, and the sanitizer sees no race on the list.
TEST (LambdaBroadcasterThreads, SendsAndListenerChangesOnManyThreads)
{
    for (const bool copyMode : { false, true })
    {
        LambdaBroadcaster<int> b;
        b.setCopyBeforeSending (copyMode);

        struct Counter
        {
            std::atomic<int> calls { 0 };
            JUCE_DECLARE_WEAK_REFERENCEABLE (Counter)
        };

        Counter steady;
        b.addListener (steady, [] (Counter& c, int) { ++c.calls; }, false);

        constexpr int numSenders = 3, sends = 1000, churn = 200;

        // Targets are destroyed only when no delivery runs: a weak reference
        // does not make destroying a target safe while another thread calls it.
        std::vector<std::unique_ptr<Counter>> temporaries;
        for (int i = 0; i < churn; ++i)
            temporaries.push_back (std::make_unique<Counter>());

        test::StartGate gate;
        std::vector<std::thread> threads;

        for (int s = 0; s < numSenders; ++s)
            threads.emplace_back ([&]
            {
                gate.arriveAndWait();

                for (int i = 0; i < sends; ++i)
                    b.sendMessage (juce::sendNotificationSync, i);
            });

        threads.emplace_back ([&]
        {
            gate.arriveAndWait();

            for (int i = 0; i < churn; ++i)
            {
                b.addListener (*temporaries[(size_t) i], [] (Counter& c, int) { ++c.calls; }, false);

                if (i % 2 == 0)
                    b.removeListener (*temporaries[(size_t) i]);
            }
        });

        ASSERT_TRUE (gate.openWhenArrived (numSenders + 1));

        for (auto& t : threads)
            t.join();

        // Half of them die without unregistering.
        temporaries.clear();

        // Deliveries postponed because the list was busy arrive on the message thread.
        test::pumpFor (50);
        b.sendMessage (juce::sendNotificationSync, 0);

        EXPECT_GT (steady.calls.load(), 0);
        EXPECT_EQ (b.getNumListeners(), 1) << (copyMode ? "copy mode" : "direct mode");
    }
}

} // namespace
} // namespace vantor
