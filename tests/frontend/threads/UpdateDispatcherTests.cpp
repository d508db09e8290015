// The update dispatcher and the helpers built on it: requests collapse into
// one call per tick, cancels withdraw them, deleted listeners are skipped,
// value-tree property changes arrive in order and once each; the delayed
// function caller and the auto saver's settings.

#include "frontend/presets/AutoSaver.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "frontend/settings/VantorSettings.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

struct CountingListener : public UpdateDispatcher::Listener
{
    using Listener::Listener;
    void handleAsyncUpdate() override { ++calls; }
    std::atomic<int> calls { 0 };
};

struct DispatcherTest : public ::testing::Test
{
    // Ticks by hand: the timer is stopped, so that only these ticks deliver.
    DispatcherTest() { dispatcher.suspend (true); }

    void tick() { dispatcher.timerCallback(); }

    test::TestMainController mc;
    UpdateDispatcher dispatcher { &mc };
};

//==============================================================================
TEST_F (DispatcherTest, RequestsBeforeATickGiveOneCallAndCancelsWithdrawThem)
{
    struct Case
    {
        const char* name;
        std::vector<char> steps; // 'r' request, 'c' cancel, 't' tick
        std::vector<int> callsAfterEachTick;
    };

    const Case cases[] = {
        { "three requests", { 'r', 'r', 'r', 't', 't' }, { 1, 1 } },
        { "request, cancel", { 'r', 'c', 't' }, { 0 } },
        { "a request after the tick of a cancel", { 'r', 'c', 't', 'r', 't' }, { 0, 1 } },
        { "a request after a cancel before the tick", { 'r', 'c', 'r', 't', 't' }, { 1, 1 } },
        { "a cancel with nothing pending", { 'c', 'r', 't' }, { 1 } },
        { "one request per tick", { 'r', 't', 'r', 't', 'r', 't' }, { 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        CountingListener l (&dispatcher);
        std::vector<int> seen;

        for (auto step : c.steps)
        {
            if (step == 'r')
                l.requestUpdate();
            else if (step == 'c')
                l.cancelPendingUpdate();
            else
            {
                tick();
                seen.push_back (l.calls.load());
                EXPECT_FALSE (l.isUpdatePending()) << c.name;
            }
        }

        EXPECT_EQ (seen, c.callsAfterEachTick) << c.name;
    }
}

TEST_F (DispatcherTest, ListenersAreCalledInTheOrderOfTheirRequestsAndDeletedOnesAreSkipped)
{
    std::vector<int> order;

    struct Recording : public UpdateDispatcher::Listener
    {
        Recording (UpdateDispatcher* d, std::vector<int>& o, int n) : Listener (d), order (o), number (n) {}
        void handleAsyncUpdate() override { order.push_back (number); }
        std::vector<int>& order;
        const int number;
    };

    auto first = std::make_unique<Recording> (&dispatcher, order, 1);
    auto second = std::make_unique<Recording> (&dispatcher, order, 2);
    auto third = std::make_unique<Recording> (&dispatcher, order, 3);

    third->requestUpdate();
    second->requestUpdate();
    first->requestUpdate();
    second.reset();

    tick();
    EXPECT_EQ (order, (std::vector<int> { 3, 1 }));
}

TEST_F (DispatcherTest, AListenerThatAsksAgainInItsCallIsCalledAgainAtTheNextTick)
{
    struct AskingAgain : public UpdateDispatcher::Listener
    {
        using Listener::Listener;
        void handleAsyncUpdate() override { ++calls; requestUpdate(); }
        int calls = 0;
    };

    AskingAgain l (&dispatcher);
    l.requestUpdate();

    tick();
    EXPECT_EQ (l.calls, 1);
    EXPECT_TRUE (l.isUpdatePending());

    tick();
    EXPECT_EQ (l.calls, 2);
}

TEST_F (DispatcherTest, AListenerMayDeleteTheDispatcherInItsCall)
{
    auto owned = std::make_unique<UpdateDispatcher> (&mc);
    owned->suspend (true);

    struct Deleting : public UpdateDispatcher::Listener
    {
        Deleting (UpdateDispatcher* d, std::unique_ptr<UpdateDispatcher>& o) : Listener (d), owner (o) {}
        void handleAsyncUpdate() override { ++calls; owner.reset(); }
        std::unique_ptr<UpdateDispatcher>& owner;
        int calls = 0;
    };

    Deleting a (owned.get(), owned), b (owned.get(), owned);
    a.requestUpdate();
    b.requestUpdate();

    owned->timerCallback();

    EXPECT_EQ (owned, nullptr);
    EXPECT_EQ (a.calls + b.calls, 1);

    // Requests now go nowhere.
    a.requestUpdate();
    EXPECT_EQ (a.calls + b.calls, 1);
}

// A listener whose request found the queue full must be able to ask again:
// otherwise its pending flag would stay set and it would never be called.
TEST_F (DispatcherTest, ARequestThatFindsTheQueueFullIsNotLost)
{
    std::vector<std::unique_ptr<CountingListener>> listeners;

    for (int i = 0; i < UpdateDispatcher::queueCapacity; ++i)
    {
        listeners.push_back (std::make_unique<CountingListener> (&dispatcher));
        listeners.back()->requestUpdate();
    }

    CountingListener late (&dispatcher);
    late.requestUpdate();
    EXPECT_FALSE (late.isUpdatePending());

    tick();
    EXPECT_EQ (late.calls.load(), 0);

    late.requestUpdate();
    tick();
    EXPECT_EQ (late.calls.load(), 1);

    for (const auto& l : listeners)
        ASSERT_EQ (l->calls.load(), 1);
}

TEST (UpdateDispatcher, ItsOwnTimerDeliversAndSuspendingHoldsTheRequests)
{
    test::TestMainController mc;
    UpdateDispatcher dispatcher (&mc);
    EXPECT_EQ (dispatcher.getTimerInterval(), 30);

    CountingListener l (&dispatcher);
    l.requestUpdate();
    ASSERT_TRUE (test::pumpUntil ([&] { return l.calls.load() == 1; }));

    dispatcher.suspend (true);
    l.requestUpdate();
    test::pumpFor (100);
    EXPECT_EQ (l.calls.load(), 1);

    dispatcher.suspend (false);
    ASSERT_TRUE (test::pumpUntil ([&] { return l.calls.load() == 2; }));
}

TEST (UpdateDispatcher, DeletingTheDispatcherDropsTheWaitingRequestsUncalled)
{
    test::TestMainController mc;
    auto dispatcher = std::make_unique<UpdateDispatcher> (&mc);
    CountingListener l (dispatcher.get());

    l.requestUpdate();
    dispatcher.reset();
    test::pumpFor (80);

    EXPECT_EQ (l.calls.load(), 0);
}

// A listener that keeps itself alive while queued: one retain per entry
// that enters the queue, one release when it leaves (delivered, cancelled,
// dropped with the dispatcher); a refused retain withdraws the request.
TEST_F (DispatcherTest, ARetainingListenerIsReleasedOncePerQueuedRequest)
{
    struct Retaining : public UpdateDispatcher::Listener
    {
        using Listener::Listener;
        void handleAsyncUpdate() override { ++calls; EXPECT_EQ (retains - releases, 1); }
        bool retainWhileQueued() noexcept override { ++retains; return ! refuse; }
        void releaseAfterQueue() noexcept override { ++releases; }

        int calls = 0, retains = 0, releases = 0;
        bool refuse = false;
    };

    Retaining l (&dispatcher);
    l.requestUpdate();
    l.requestUpdate();
    EXPECT_EQ (l.retains, 1);
    tick();
    EXPECT_EQ (l.calls, 1);
    EXPECT_EQ (l.releases, 1);

    l.requestUpdate();
    l.cancelPendingUpdate();
    tick();
    EXPECT_EQ (l.calls, 1);
    EXPECT_EQ (l.releases, 2);

    l.refuse = true;
    l.requestUpdate();
    EXPECT_FALSE (l.isUpdatePending());
    tick();
    EXPECT_EQ (l.calls, 1);
    EXPECT_EQ (l.releases, 2);

    // The dispatcher's end releases what still waits.
    auto owned = std::make_unique<UpdateDispatcher> (&mc);
    owned->suspend (true);
    Retaining queued (owned.get());
    queued.requestUpdate();
    owned.reset();
    EXPECT_EQ (queued.calls, 0);
    EXPECT_EQ (queued.releases, 1);
}

//==============================================================================
using UpdateDispatcherThreads = DispatcherTest;

TEST_F (UpdateDispatcherThreads, RequestsFromManyThreadsGiveOneCallPerTick)
{
    std::vector<std::unique_ptr<CountingListener>> listeners;

    for (int i = 0; i < 16; ++i)
        listeners.push_back (std::make_unique<CountingListener> (&dispatcher));

    for (int round = 1; round <= 20; ++round)
    {
        std::vector<std::thread> threads;

        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&]
            {
                for (int k = 0; k < 50; ++k)
                    for (auto& l : listeners)
                        l->requestUpdate();
            });

        for (auto& t : threads)
            t.join();

        tick();

        for (const auto& l : listeners)
            ASSERT_EQ (l->calls.load(), round);
    }
}

TEST_F (UpdateDispatcherThreads, RequestsDuringTicksAreNeverLost)
{
    CountingListener l (&dispatcher);
    std::atomic<bool> stop { false };
    std::atomic<int> requests { 0 };

    std::thread asking ([&]
    {
        while (! stop.load())
        {
            l.requestUpdate();
            ++requests;
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 200 || requests.load() < 2000; ++i)
        tick();

    stop = true;
    asking.join();

    // The last request is delivered by the next tick, whatever the ticks
    // before saw.
    tick();
    EXPECT_FALSE (l.isUpdatePending());
    EXPECT_GE (l.calls.load(), 1);
    EXPECT_LE (l.calls.load(), requests.load());
}

// Callers made on another thread while the message thread deletes the
// pending ones: each is either deleted whole or calls once and goes, never
// deleted while its constructor still starts its timer.
TEST (DelayedFunctionCallerThreads, CallersMadeOnAnotherThreadDuringTheDeletionAreNeverHalfMade)
{
    constexpr int numThreads = 3;
    constexpr int numCallersPerThread = 4000;
    auto witness = std::make_shared<int> (0);
    std::atomic<int> calls { 0 };
    std::atomic<int> finished { 0 };
    std::vector<std::thread> making;

    for (int t = 0; t < numThreads; ++t)
        making.emplace_back ([&]
        {
            for (int i = 0; i < numCallersPerThread; ++i)
                new DelayedFunctionCaller ([witness, &calls] { ++calls; }, 1 + (i % 3));

            ++finished;
        });

    // Deleting and pumping at once, as long as callers are made.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (finished.load() < numThreads && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto spinEnd = juce::Time::getMillisecondCounter() + 5;

        while (juce::Time::getMillisecondCounter() < spinEnd)
            DelayedFunctionCaller::deleteAllPending();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    for (auto& t : making)
        t.join();

    ASSERT_EQ (finished.load(), numThreads) << "the making threads did not finish in 60 s";

    // The last ones call or are deleted; none stays behind.
    EXPECT_TRUE (test::pumpUntil ([&] { return witness.use_count() == 1; }, 10000))
        << "callers still hold the witness: " << witness.use_count() - 1;
    DelayedFunctionCaller::deleteAllPending();
    EXPECT_EQ (witness.use_count(), 1);
    EXPECT_LE (calls.load(), numThreads * numCallersPerThread);
}

//==============================================================================
struct RecordingTreeListener : public AsyncValueTreePropertyListener
{
    using AsyncValueTreePropertyListener::AsyncValueTreePropertyListener;

    void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        delivered.push_back (tree.getType().toString() + "." + property.toString());

        if (onDelivery)
            onDelivery (tree, property);
    }

    std::vector<juce::String> delivered;
    std::function<void (juce::ValueTree&, const juce::Identifier&)> onDelivery;
};

TEST_F (DispatcherTest, PropertyChangesArriveInOrderOncePerTreeAndProperty)
{
    juce::ValueTree root ("Root");
    juce::ValueTree child ("Child");
    root.appendChild (child, nullptr);

    RecordingTreeListener listener (root, &dispatcher);

    root.setProperty ("A", 1, nullptr);
    root.setProperty ("B", 1, nullptr);
    root.setProperty ("A", 2, nullptr);
    child.setProperty ("A", 1, nullptr);
    root.addChild (juce::ValueTree ("Other"), -1, nullptr);

    EXPECT_TRUE (listener.delivered.empty());

    tick();
    EXPECT_EQ (listener.delivered, (std::vector<juce::String> { "Root.A", "Root.B", "Child.A" }));

    // A pair that was delivered is queued again by its next change.
    listener.delivered.clear();
    root.setProperty ("A", 3, nullptr);
    tick();
    EXPECT_EQ (listener.delivered, (std::vector<juce::String> { "Root.A" }));
}

// Ten changes of one property are one delivery; children added, moved or
// removed are none.
TEST_F (DispatcherTest, RepeatedChangesAreOneDeliveryAndChildChangesNone)
{
    juce::ValueTree root ("Root");
    juce::ValueTree first ("First"), second ("Second");
    root.appendChild (first, nullptr);
    RecordingTreeListener listener (root, &dispatcher);

    for (int i = 0; i < 10; ++i)
        root.setProperty ("A", i, nullptr);

    tick();
    EXPECT_EQ (listener.delivered, (std::vector<juce::String> { "Root.A" }));

    listener.delivered.clear();
    root.appendChild (second, nullptr);
    root.moveChild (0, 1, nullptr);
    root.removeChild (first, nullptr);
    first.appendChild (juce::ValueTree ("Below"), nullptr);
    tick();
    EXPECT_TRUE (listener.delivered.empty());
}

// Two changes of one pair made on another thread: one delivery, on the
// message thread.
TEST_F (DispatcherTest, ChangesFromAnotherThreadArriveOnceOnTheMessageThread)
{
    juce::ValueTree root ("Root");
    RecordingTreeListener listener (root, &dispatcher);
    bool onMessageThread = false;

    listener.onDelivery = [&] (juce::ValueTree&, const juce::Identifier&)
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    };

    std::thread other ([&]
    {
        root.setProperty ("A", 1, nullptr);
        root.setProperty ("A", 2, nullptr);
    });
    other.join();

    EXPECT_TRUE (listener.delivered.empty());
    tick();
    EXPECT_EQ (listener.delivered, (std::vector<juce::String> { "Root.A" }));
    EXPECT_TRUE (onMessageThread);
}

TEST_F (DispatcherTest, ChangesMadeWhileDeliveringArriveInTheSamePass)
{
    juce::ValueTree root ("Root");
    RecordingTreeListener listener (root, &dispatcher);

    listener.onDelivery = [] (juce::ValueTree& tree, const juce::Identifier& property)
    {
        if (property == juce::Identifier ("A"))
            tree.setProperty ("C", 1, nullptr);
    };

    root.setProperty ("A", 1, nullptr);
    tick();

    EXPECT_EQ (listener.delivered, (std::vector<juce::String> { "Root.A", "Root.C" }));
}

TEST_F (DispatcherTest, ATreeListenerDeletedBeforeTheTickIsNotCalled)
{
    juce::ValueTree root ("Root");
    auto listener = std::make_unique<RecordingTreeListener> (root, &dispatcher);
    int calls = 0;
    listener->onDelivery = [&calls] (juce::ValueTree&, const juce::Identifier&) { ++calls; };

    root.setProperty ("A", 1, nullptr);
    listener.reset();
    tick();

    // And the tree no longer knows it.
    root.setProperty ("A", 2, nullptr);
    tick();
    EXPECT_EQ (calls, 0);
}

//==============================================================================
TEST (DelayedFunctionCaller, ADelayOfZeroFiresAfterOneMillisecondAndTheCallerGoes)
{
    auto witness = std::make_shared<int> (0);
    std::atomic<int> calls { 0 };

    auto* caller = new DelayedFunctionCaller ([witness, &calls] { ++calls; }, 0);
    EXPECT_EQ (caller->getTimerInterval(), 1);
    EXPECT_EQ (witness.use_count(), 2);

    ASSERT_TRUE (test::pumpUntil ([&] { return calls.load() > 0; }));

    // The caller deleted itself with its function, and fires only once.
    test::pumpFor (30);
    EXPECT_EQ (calls.load(), 1);
    EXPECT_EQ (witness.use_count(), 1);
}

TEST (DelayedFunctionCaller, AnEmptyFunctionIsNoCallButTheCallerStillGoes)
{
    auto* caller = new DelayedFunctionCaller ({}, 5);
    EXPECT_EQ (caller->getTimerInterval(), 5);
    test::pumpFor (40);
}

// A caller still waiting when JUCE shuts down is deleted there with what its
// function holds, uncalled; a caller made afterwards still calls.
TEST (DelayedFunctionCaller, OnesStillWaitingAtShutdownAreDeletedUncalled)
{
    auto witness = std::make_shared<int> (0);
    std::atomic<int> calls { 0 };

    new DelayedFunctionCaller ([witness, &calls] { ++calls; }, 60000);
    new DelayedFunctionCaller ([witness, &calls] { ++calls; }, 60000);
    EXPECT_EQ (witness.use_count(), 3);

    DelayedFunctionCaller::deleteAllPending();
    EXPECT_EQ (witness.use_count(), 1);

    new DelayedFunctionCaller ([witness, &calls] { ++calls; }, 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return calls.load() > 0; })) << "the caller made after the deletion never called";
    EXPECT_EQ (calls.load(), 1);
    EXPECT_EQ (witness.use_count(), 1);

    // The one that called is no longer pending.
    DelayedFunctionCaller::deleteAllPending();
}

// What a deleted caller's function holds may make a new caller as it goes
// (as at shutdown): that one is deleted uncalled with the rest.
TEST (DelayedFunctionCaller, ACallerMadeWhileThePendingOnesAreDeletedGoesWithThem)
{
    auto witness = std::make_shared<int> (0);
    std::atomic<int> calls { 0 };

    struct MakesACallerWhenDeleted
    {
        std::shared_ptr<int> witness;
        std::atomic<int>* calls;

        ~MakesACallerWhenDeleted()
        {
            if (witness != nullptr)
                new DelayedFunctionCaller ([w = witness, c = calls] { ++*c; }, 60000);
        }
    };

    auto maker = std::make_shared<MakesACallerWhenDeleted>();
    maker->witness = witness;
    maker->calls = &calls;
    new DelayedFunctionCaller ([maker] {}, 60000);
    maker.reset();
    EXPECT_EQ (witness.use_count(), 2);

    DelayedFunctionCaller::deleteAllPending();
    EXPECT_EQ (witness.use_count(), 1) << "the caller made during the deletion is still waiting";

    test::pumpFor (20);
    EXPECT_EQ (calls.load(), 0);
}

//==============================================================================
// The auto saver reads its two settings from the front end's settings data.
TEST (AutoSaver, TheIntervalIsUsedFromOneToThirtyMinutesAndFiveOtherwise)
{
    auto processor = test::createProcessor();
    auto* settings = processor->getSettingsObject();
    ASSERT_NE (settings, nullptr);

    auto other = settings->getValueTree().getChildWithName ("OtherSettings");
    auto interval = other.getChildWithName ("AutosaveInterval");
    ASSERT_TRUE (interval.isValid());

    auto& saver = processor->getAutoSaver();
    EXPECT_EQ (saver.getIntervalInMinutes(), 5);

    const std::pair<juce::var, int> cases[] = { { 45, 5 }, { 30, 30 }, { 1, 1 }, { 0, 5 }, { -3, 5 }, { 12.7, 12 },
                                                { "20", 20 }, { "soon", 5 }, { juce::var(), 5 } };

    for (const auto& [stored, minutes] : cases)
    {
        interval.setProperty ("value", stored, nullptr);
        EXPECT_EQ (saver.getIntervalInMinutes(), minutes) << stored.toString();
    }

    // Enabled by default: the timer runs with the interval in milliseconds.
    interval.setProperty ("value", 45, nullptr);
    EXPECT_TRUE (saver.isAutoSaving());
    saver.updateAutoSaving();
    EXPECT_TRUE (saver.isTimerRunning());
    EXPECT_EQ (saver.getTimerInterval(), 5 * 60000);

    other.getChildWithName ("EnableAutosave").setProperty ("value", "No", nullptr);
    EXPECT_FALSE (saver.isAutoSaving());
    saver.updateAutoSaving();
    EXPECT_FALSE (saver.isTimerRunning());
}

TEST (AutoSaver, AControllerWithoutSettingsDoesNotAutosave)
{
    test::TestMainController mc;
    EXPECT_FALSE (mc.getAutoSaver().isAutoSaving());
    EXPECT_EQ (mc.getAutoSaver().getIntervalInMinutes(), 5);

    mc.getAutoSaver().updateAutoSaving();
    EXPECT_FALSE (mc.getAutoSaver().isTimerRunning());
}

TEST (VantorSettings, SettingsAreReadFromTheirCategoryAndElseFromTheirDefault)
{
    test::TestMainController mc;
    VantorSettings::Data data (&mc);

    const auto root = data.getValueTree();
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_EQ (root.getChild (0).getType().toString(), "OtherSettings");
    EXPECT_EQ (root.getChild (1).getType().toString(), "AudioSettings");
    EXPECT_EQ (root.getChild (2).getType().toString(), "MidiSettings");
    EXPECT_EQ (root.getChild (0).getNumChildren(), 10);

    // "Yes" and "No" become booleans, numbers stay numbers.
    EXPECT_TRUE (data.getSetting ("EnableAutosave").isBool());
    EXPECT_TRUE ((bool) data.getSetting ("EnableAutosave"));
    EXPECT_FALSE ((bool) data.getSetting ("UseOpenGL"));
    EXPECT_EQ ((int) data.getSetting ("AutosaveInterval"), 5);
    EXPECT_EQ (data.getSetting ("GlobalVantorScaleFactor").toString(), "100%");

    // Keys no category holds answer their default; unknown keys are void.
    EXPECT_DOUBLE_EQ ((double) data.getSetting ("CodeFontSize"), 17.0);
    EXPECT_TRUE (data.getSetting ("NoSuchSetting").isVoid());

    root.getChild (0).getChildWithName ("UseOpenGL").setProperty ("value", "Yes", nullptr);
    EXPECT_TRUE ((bool) data.getSetting ("UseOpenGL"));
}

} // namespace
} // namespace vantor
