// The token collection's rebuild thread under stress: requests that stop a
// running sort, a collection deleted while a provider ignores the request to
// stop, a listener deleted on the message thread while the rebuild thread
// calls listeners, and a burst of requests from a worker thread. Every wait
// has a deadline; the cases pass pinned to one core.

#include "tests/editor/mcl/tokens/TokenTestSupport.h"

#include <thread>

namespace mcl
{
namespace
{

using test::FixedProvider;
using test::RecordingListener;
using test::settle;
using vantor::test::pumpUntil;
using vantor::test::sleepUntil;
using vantor::test::waitFor;

// 2,000 tokens, collected at once; every abort check (one per comparison
// of the sort) takes a short sleep now and then, so that a sort runs long
// enough for requests to land in it. Counts the runs that saw the request
// to stop.
struct SlowSortProvider : public TokenCollection::Provider
{
    void collectTokens (TokenCollection::List& tokens) override
    {
        abortSeen = false;
        ++runs;

        for (int i = 0; i < 2000; ++i)
        {
            auto* t = new TokenCollection::Token ("token" + juce::String ((i * 7919) % 2000));
            t->priority = i % 3;
            tokens.add (t);
        }
    }

    bool shouldAbortRebuild (juce::Thread* thread) const override
    {
        if ((++sortChecks % 64) == 0)
            juce::Thread::sleep (1);

        const bool abort = Provider::shouldAbortRebuild (thread);

        if (abort && ! abortSeen.exchange (true))
            ++abortedRuns;

        return abort;
    }

    mutable std::atomic<int> sortChecks { 0 };
    mutable std::atomic<bool> abortSeen { false };
    mutable std::atomic<int> abortedRuns { 0 };
    std::atomic<int> runs { 0 };
};

bool isCompleteAndSorted (const TokenCollection::List& list)
{
    if (list.size() != 2000)
        return false;

    for (int i = 1; i < list.size(); ++i)
    {
        const auto* a = list[i - 1].get();
        const auto* b = list[i].get();

        if (a->priority < b->priority || (a->priority == b->priority && a->text.compareIgnoreCase (b->text) > 0))
            return false;
    }

    return true;
}

TEST (TokenCollectionThreads, RequestsDuringSortingNeitherEndTheProcessNorPublishAnAbortedRun)
{
    TokenCollection collection ("Test");
    RecordingListener listener;
    listener.collection = &collection;
    collection.addListener (&listener);

    std::atomic<int> badLists { 0 };
    listener.onRebuilt = [&]
    {
        if (! isCompleteAndSorted (collection.getTokens()))
            ++badLists;
    };

    auto* provider = new SlowSortProvider();
    collection.addProvider (provider);

    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE (sleepUntil ([&] { return provider->sortChecks.load() > 100 || ! collection.isThreadRunning(); }))
            << "waited for request " << i << " to find the run sorting";
        collection.requestRebuild();
        provider->sortChecks = 0; // the old run has ended: wait for the new one's sort
    }

    ASSERT_TRUE (settle (collection, 120000)) << "waited for the last run to end";

    EXPECT_GT (provider->abortedRuns.load(), 0) << "no request landed in a sort";
    EXPECT_LE (collection.getNumPublishedLists(), provider->runs.load() - provider->abortedRuns.load())
        << "a run whose sort was stopped published its list";
    EXPECT_GE (collection.getNumPublishedLists(), 1);
    EXPECT_EQ (badLists.load(), 0) << "a published list was incomplete or out of order";
    EXPECT_TRUE (isCompleteAndSorted (collection.getTokens()));
    EXPECT_EQ (listener.numStarted.load(), provider->runs.load());
    EXPECT_EQ (listener.numEnded.load(), provider->runs.load());
}

// What the two providers below record, kept outside them: the collection
// deletes them.
struct ProviderRecord
{
    std::atomic<bool> slowStarted { false };
    std::atomic<int> slowCollected { 0 };
    std::atomic<int> stubbornState { 0 }; // 1 sleeping, 2 finished
    std::atomic<bool> stubbornDestroyedAfterFinishing { false };
};

// Sleeps 5 ms per token over 2,000 tokens, stopping between tokens when asked.
struct SlowProvider : public TokenCollection::Provider
{
    explicit SlowProvider (ProviderRecord& r) : record (r) {}

    void collectTokens (TokenCollection::List& tokens) override
    {
        record.slowStarted = true;
        auto* thread = juce::Thread::getCurrentThread();

        for (int i = 0; i < 2000; ++i)
        {
            if (shouldAbortRebuild (thread))
                return;

            juce::Thread::sleep (5);
            tokens.add (new TokenCollection::Token ("slow" + juce::String (i)));
            ++record.slowCollected;
        }
    }

    ProviderRecord& record;
};

// Ignores the request to stop: sleeps 3 s once it has begun.
struct StubbornProvider : public TokenCollection::Provider
{
    explicit StubbornProvider (ProviderRecord& r) : record (r) {}
    ~StubbornProvider() override { record.stubbornDestroyedAfterFinishing = record.stubbornState.load() == 2; }

    void collectTokens (TokenCollection::List& tokens) override
    {
        record.stubbornState = 1;
        juce::Thread::sleep (3000);
        tokens.add (new TokenCollection::Token ("stubborn"));
        record.stubbornState = 2;
    }

    ProviderRecord& record;
};

TEST (TokenCollectionThreads, DeletingTheCollectionDuringARebuildWaitsForAProviderThatIgnoresTheRequest)
{
    ProviderRecord record;
    TokenCollection::Ptr collection = new TokenCollection ("Test");
    collection->addProvider (new FixedProvider ({ { "fixed" } }));
    ASSERT_TRUE (settle (*collection)) << "waited for the first rebuild to end";

    collection->addProvider (new StubbornProvider (record));
    collection->addProvider (new SlowProvider (record));
    collection->requestRebuild();
    ASSERT_TRUE (sleepUntil ([&] { return record.stubbornState.load() == 1; })) << "waited for the stubborn provider to begin";

    // Deleted during the stubborn provider's sleep. The destructor takes the
    // write lock once the thread has ended, so its return also shows that
    // the run left the lock free.
    collection = nullptr;

    EXPECT_EQ (record.stubbornState.load(), 2) << "the destructor returned before the provider finished (or the thread was killed)";
    EXPECT_TRUE (record.stubbornDestroyedAfterFinishing.load());
    EXPECT_FALSE (record.slowStarted.load()) << "the stopped run went on to the next provider";
}

TEST (TokenCollectionThreads, ARestartWaitsForAProviderThatIgnoresTheRequestAndLeavesTheLockFree)
{
    ProviderRecord record;
    TokenCollection collection ("Test");
    collection.addProvider (new StubbornProvider (record));
    ASSERT_TRUE (sleepUntil ([&] { return record.stubbornState.load() == 1; })) << "waited for the stubborn provider to begin";

    collection.requestRebuild(); // waits for the stubborn run, then starts again
    EXPECT_EQ (record.stubbornState.load(), 2) << "the restart did not wait for the running provider";

    // The lock is free between runs: a copy, a new provider and a clear
    // return (asked from another thread, so that a lock left taken shows as
    // a missed deadline).
    ASSERT_TRUE (settle (collection, 60000)) << "waited for the restarted run to end";
    std::atomic<bool> done { false };
    std::thread reader ([&] {
        (void) collection.getTokens();
        done = true;
    });
    EXPECT_TRUE (waitFor ([&] { return done.load(); }, 10000)) << "waited for getTokens to take the read lock";
    reader.join();

    EXPECT_EQ (test::textsOf (collection.getTokens()), juce::StringArray ("stubborn"));
    collection.addProvider (new FixedProvider ({ { "fixed" } }));
    collection.clearTokens();
    EXPECT_TRUE (collection.getTokens().isEmpty());
}

// An editor-like listener: it removes itself in its destructor and records,
// in a record that outlives it, any call that came after its end.
struct EditorLikeListener : public TokenCollection::Listener
{
    struct Record
    {
        std::atomic<bool> holdCalls { false }; // a call waits until the deletion has begun
        std::atomic<bool> deleting { false };
        std::atomic<bool> destroyed { false };
        std::atomic<bool> inCall { false };
        std::atomic<int> callsAfterDestruction { 0 };
        std::atomic<int> calls { 0 };
    };

    EditorLikeListener (TokenCollection& c, Record& r) : collection (c), record (r) { collection.addListener (this); }

    ~EditorLikeListener() override
    {
        record.deleting = true;
        collection.removeListener (this);
        record.destroyed = true;
    }

    void tokensRebuilt() override { called(); }

    void rebuildStateChanged (bool) override
    {
        record.inCall = true;
        called();

        // A call in flight that the deletion meets: held until the
        // destructor has begun, then a little longer.
        if (record.holdCalls.load())
        {
            waitFor ([this] { return record.deleting.load(); }, 10000);
            juce::Thread::sleep (2);
        }

        record.inCall = false;
    }

    void called()
    {
        ++record.calls;

        if (record.destroyed.load())
            ++record.callsAfterDestruction;
    }

    TokenCollection& collection;
    Record& record;
};

TEST (TokenCollectionThreads, AListenerDeletedOnTheMessageThreadDuringARebuildIsNeverCalledAfterwards)
{
    ProviderRecord providerRecord;
    TokenCollection collection ("Test");
    collection.addProvider (new SlowProvider (providerRecord));

    for (int round = 0; round < 20; ++round)
    {
        EditorLikeListener::Record record;
        record.holdCalls = round % 2 == 1;
        auto listener = std::make_unique<EditorLikeListener> (collection, record);

        collection.requestRebuild();

        // Deleted while its first call is in flight (odd rounds) or while
        // the providers collect (even rounds).
        if (round % 2 == 1)
            ASSERT_TRUE (waitFor ([&] { return record.inCall.load(); })) << "waited for the call in flight, round " << round;
        else
            ASSERT_TRUE (waitFor ([&] { return record.calls.load() > 0 && ! record.inCall.load(); }))
                << "waited for the rebuild to begin, round " << round;

        listener.reset();
        EXPECT_FALSE (record.inCall.load()) << "the deletion did not wait for the call in flight, round " << round;
        EXPECT_EQ (record.callsAfterDestruction.load(), 0) << "round " << round;

        // Stops the slow run (whose end the deleted listener must not
        // hear) and starts one without listeners.
        collection.requestRebuild();
        EXPECT_EQ (record.callsAfterDestruction.load(), 0) << "round " << round;
    }
}

TEST (TokenCollectionThreads, AThousandRequestsFromAWorkerGiveAtMostTwoRunsAfterTheLoop)
{
    TokenCollection collection ("Test");
    RecordingListener listener;
    listener.collection = &collection;
    collection.addListener (&listener);
    collection.addProvider (new FixedProvider ({ { "alpha" }, { "beta" } }));
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild to end";

    std::atomic<bool> workerDone { false };
    std::atomic<int> runsAtLoopEnd { 0 };

    std::thread worker ([&] {
        for (int i = 0; i < 1000; ++i)
            collection.requestRebuild();

        runsAtLoopEnd = listener.numStarted.load();
        workerDone = true;
    });

    const bool finished = pumpUntil ([&] { return workerDone.load(); }, 60000);
    worker.join();
    ASSERT_TRUE (finished) << "waited for the worker's requests";
    ASSERT_TRUE (settle (collection)) << "waited for the requested runs to end";

    EXPECT_LE (listener.numStarted.load() - runsAtLoopEnd.load(), 2);
    EXPECT_GE (listener.numStarted.load(), 2) << "the requests started no run";
    EXPECT_EQ (test::textsOf (collection.getTokens()), (juce::StringArray { "alpha", "beta" }));
}

} // namespace
} // namespace mcl
