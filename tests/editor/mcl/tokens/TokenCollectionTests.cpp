// The token collection: matching, ordering and parameter ranges of tokens,
// and the rebuild rules as the editor sees them (one run per burst of
// requests, the listeners' calls and threads, clearing, the first
// provider's tokens, the look-up that never waits).

#include "tests/editor/mcl/tokens/TokenTestSupport.h"

#include <algorithm>
#include <thread>

namespace mcl
{
namespace
{

using test::FixedProvider;
using test::RecordingListener;
using test::settle;
using test::textsOf;
using vantor::test::pumpUntil;
using vantor::test::waitFor;

TEST (TokenCollection, MatchingOrderingAndParameterRanges)
{
    const struct
    {
        const char* input;
        const char* text;
        bool matches;
    } matchCases[] = {
        { "ab", "Abs", true },      // two characters: the start, ignoring case
        { "ab", "tab", false },
        { "abs", "fabs", true },    // three or more: anywhere
        { "ABS", "fabsf", true },
        { "abx", "fabs", false },
        { "", "anything", true },
    };

    for (const auto& c : matchCases)
        EXPECT_EQ (TokenCollection::Token::matchesText (c.input, c.text), c.matches) << c.input << " in " << c.text;

    TokenCollection::Token ranged ("value");
    ranged.lineRange = { 10, 20 };
    TokenCollection::Token everywhere ("value");

    for (const auto& [line, inRange] : { std::pair { 9, false }, { 10, true }, { 19, true }, { 20, false } })
    {
        EXPECT_EQ (ranged.isMatch ("va", {}, line), inRange) << "line " << line;
        EXPECT_TRUE (everywhere.isMatch ("va", {}, line)) << "line " << line;
    }

    EXPECT_FALSE (ranged.isMatch ("xy", {}, 15));

    const struct
    {
        const char* code;
        std::vector<juce::Range<int>> ranges;
    } rangeCases[] = {
        { "set(x,y)", { { 4, 5 }, { 6, 7 } } },
        { "set(x, y)", { { 4, 5 }, { 7, 8 } } },
        { "foo(a, b)", { { 4, 5 }, { 7, 8 } } },
        { "bar()", {} },
        { "Array<int>", { { 6, 9 } } },
        { "", {} },
    };

    for (const auto& c : rangeCases)
    {
        const auto ranges = TokenCollection::Token::parseParameterRanges (c.code);
        EXPECT_EQ (std::vector<juce::Range<int>> (ranges.begin(), ranges.end()), c.ranges) << c.code;
    }

    // The base token's ranges are those of its text.
    TokenCollection::Token call ("set(x, y)");
    EXPECT_EQ (call.getParameterRanges ({}).size(), 2);
    EXPECT_EQ (call.getTextToInsert ("se"), "set(x, y)");
    EXPECT_EQ (call.getDocumentationLink().getType(), vantor::MarkdownLink::Invalid);

    // Order: priority first (higher first), then the text ignoring case.
    TokenCollection collection ("Test");
    const struct
    {
        std::vector<FixedProvider::Entry> entries;
        juce::StringArray sorted;
    } orderCases[] = {
        { { { "zero", 0 }, { "five", 5 }, { "minus", -100 } }, { "five", "zero", "minus" } },
        { { { "beta", 0 }, { "Alpha", 0 }, { "alpha2", 0 } }, { "Alpha", "alpha2", "beta" } },
    };

    for (const auto& c : orderCases)
    {
        TokenCollection::List list;
        FixedProvider (c.entries).collectTokens (list);
        TokenCollection::Sorter sorter (collection);
        EXPECT_TRUE (sorter.sort (list));
        EXPECT_EQ (textsOf (list), c.sorted);
        EXPECT_FALSE (sorter.wasAborted());
    }
}

// Asks for the stop from its stopAt-th question on (never when stopAt is 0).
struct StoppingProvider : public TokenCollection::Provider
{
    void collectTokens (TokenCollection::List&) override {}

    bool shouldAbortRebuild (juce::Thread*) const override
    {
        ++questions;
        return stopAt > 0 && questions >= stopAt;
    }

    int stopAt = 0;
    mutable int questions = 0;
};

TEST (TokenCollection, TheSorterSortsEverySizeStablyAndAStopLeavesTheListAsItWas)
{
    TokenCollection collection ("Test");
    auto* stopper = new StoppingProvider();
    collection.addProvider (stopper);
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild to end";

    // Few priorities and texts that differ only in case, so that many
    // tokens compare equal; the expected order is a stable sort's.
    const auto makeList = [] (int size)
    {
        TokenCollection::List list;
        juce::Random random (size);

        for (int i = 0; i < size; ++i)
        {
            auto* t = new TokenCollection::Token (juce::String::charToString ((juce::juce_wchar) ('a' + random.nextInt (4)))
                                                  + (random.nextBool() ? "x" : "X"));
            t->priority = random.nextInt (3) - 1;
            t->description = juce::String (i); // the position in the collected list
            list.add (t);
        }

        return list;
    };

    const auto expectedOrder = [] (const TokenCollection::List& list)
    {
        std::vector<TokenCollection::Token*> v (list.begin(), list.end());
        std::stable_sort (v.begin(), v.end(), [] (const auto* a, const auto* b) {
            return a->priority != b->priority ? a->priority > b->priority : a->text.compareIgnoreCase (b->text) < 0;
        });
        juce::StringArray positions;

        for (auto* t : v)
            positions.add (t->description);

        return positions;
    };

    const auto positionsOf = [] (const TokenCollection::List& list)
    {
        juce::StringArray positions;

        for (auto* t : list)
            positions.add (t->description);

        return positions;
    };

    for (int size : { 0, 1, 2, 15, 16, 17, 33, 100, 1000, 2049 })
    {
        auto list = makeList (size);
        const auto expected = expectedOrder (list);
        TokenCollection::Sorter sorter (collection);
        EXPECT_TRUE (sorter.sort (list)) << size;
        EXPECT_EQ (positionsOf (list), expected) << size;
    }

    // A stop during the sorting of the short runs, during the merges and at
    // the last comparison: the sort ends at that comparison and leaves the
    // list as collected.
    int numComparisons = 0;
    {
        auto list = makeList (1000);
        stopper->questions = 0;
        TokenCollection::Sorter sorter (collection);
        ASSERT_TRUE (sorter.sort (list));
        numComparisons = stopper->questions;
    }

    for (int stopAt : { 1, 40, numComparisons / 2, numComparisons })
    {
        auto list = makeList (1000);
        const auto collected = positionsOf (list);
        stopper->questions = 0;
        stopper->stopAt = stopAt;
        TokenCollection::Sorter sorter (collection);
        EXPECT_FALSE (sorter.sort (list)) << stopAt;
        EXPECT_TRUE (sorter.wasAborted());
        EXPECT_EQ (stopper->questions, stopAt) << "the sort went on comparing after the stop";
        EXPECT_EQ (positionsOf (list), collected) << stopAt;
        EXPECT_EQ (sorter.compareElements (list[0], list[1]), 0);
    }

    stopper->stopAt = 0;
}

TEST (TokenCollection, TheFirstProvidersTokensAreInTheFirstPublishedListAndTheListenerIsToldInOrder)
{
    TokenCollection collection ("Test");
    RecordingListener listener;
    listener.collection = &collection;
    collection.addListener (&listener);
    collection.addListener (&listener); // told once

    int firstListSize = -1;
    listener.onRebuilt = [&]
    {
        if (firstListSize < 0)
            firstListSize = collection.getTokens().size();
    };

    collection.addProvider (new FixedProvider ({ { "alpha" }, { "beta" } }));
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild to end";

    EXPECT_EQ (firstListSize, 2) << "the first published list lacks the first provider's tokens";
    EXPECT_EQ (listener.numRebuilt.load(), 1);
    EXPECT_EQ (listener.getStates(), (std::vector<bool> { true, false }));
    EXPECT_EQ (listener.onRebuildThread, (std::vector<bool> { true, true }));
    EXPECT_EQ (textsOf (collection.getTokens()), (juce::StringArray { "alpha", "beta" }));

    // A listener that was never added: removing it changes nothing.
    RecordingListener stranger;
    collection.removeListener (&stranger);
    collection.requestRebuild();
    ASSERT_TRUE (settle (collection)) << "waited for the second rebuild to end";
    EXPECT_EQ (listener.numRebuilt.load(), 2);
    EXPECT_EQ (stranger.numRebuilt.load(), 0);

    // The look-up: a match, none, and none after a number.
    EXPECT_TRUE (collection.hasMatches ("al", {}, 0));
    EXPECT_TRUE (collection.hasMatches ("al", "Math.", 0));
    EXPECT_FALSE (collection.hasMatches ("al", "1.", 0));
    EXPECT_FALSE (collection.hasMatches ("zz", {}, 0));
}

TEST (TokenCollection, TwoRequestsBeforeTheThreadRunsGiveOneRebuild)
{
    TokenCollection collection ("Test");
    auto* provider = new FixedProvider ({ { "alpha" } });
    collection.addProvider (provider);
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild to end";
    ASSERT_EQ (provider->numCollections.load(), 1);

    // From another thread both are posted to the message thread, where no
    // run can begin before the message loop runs again.
    std::thread requester ([&] {
        collection.requestRebuild();
        collection.requestRebuild();
    });
    requester.join();

    ASSERT_TRUE (settle (collection)) << "waited for the requested rebuild to end";
    EXPECT_EQ (provider->numCollections.load(), 2);
}

TEST (TokenCollection, ClearTokensEmptiesTheListAndTellsEveryListener)
{
    TokenCollection collection ("Test");
    RecordingListener first, second;
    first.collection = second.collection = &collection;
    collection.addListener (&first);
    collection.addListener (&second);
    collection.addProvider (new FixedProvider ({ { "alpha" }, { "beta" } }));
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild to end";
    ASSERT_EQ (collection.getTokens().size(), 2);

    collection.clearTokens();
    EXPECT_TRUE (collection.getTokens().isEmpty());
    EXPECT_EQ (first.numRebuilt.load(), 2);
    EXPECT_EQ (second.numRebuilt.load(), 2);
    EXPECT_FALSE (collection.hasMatches ("al", {}, 0));

    // Through a provider, from another thread: the listeners hear it on the
    // message thread.
    collection.requestRebuild();
    ASSERT_TRUE (settle (collection)) << "waited for the rebuild to end";
    ASSERT_EQ (first.numRebuilt.load(), 3);

    auto* provider = new FixedProvider();
    collection.addProvider (provider);
    std::thread clearer ([&] { provider->clearTokens(); });
    clearer.join();
    EXPECT_TRUE (pumpUntil ([&] { return first.numRebuilt.load() == 4 && second.numRebuilt.load() == 4; }))
        << "waited for both listeners to hear of the cleared list";
    EXPECT_TRUE (collection.getTokens().isEmpty());
}

TEST (TokenCollection, ListenersMayRemoveThemselvesAndOthersFromTheirCallbacks)
{
    TokenCollection collection ("Test");
    RecordingListener selfRemoving, removedByOther, remover;

    for (auto* l : { &selfRemoving, &remover, &removedByOther })
    {
        l->collection = &collection;
        collection.addListener (l);
    }

    // On the rebuild thread: removes itself when the run starts.
    selfRemoving.onState = [&] (bool running)
    {
        if (running)
            collection.removeListener (&selfRemoving);
    };

    // On the message thread: removes the listener after it.
    remover.onRebuilt = [&] { collection.removeListener (&removedByOther); };

    collection.addProvider (new FixedProvider ({ { "alpha" } }));
    ASSERT_TRUE (settle (collection)) << "waited for the rebuild to end";

    EXPECT_EQ (selfRemoving.getStates(), (std::vector<bool> { true }));
    EXPECT_EQ (selfRemoving.numRebuilt.load(), 0);
    EXPECT_EQ (remover.numRebuilt.load(), 1);
    EXPECT_EQ (removedByOther.numRebuilt.load(), 0) << "a listener removed during the delivery was still called";
    EXPECT_EQ (removedByOther.getStates(), (std::vector<bool> { true, false }));
}

TEST (TokenCollection, HasMatchesAnswersAtOnceWhileARebuildHoldsTheWriteLock)
{
    TokenCollection collection ("Test");
    std::atomic<bool> inCollection { false }, release { false };

    auto* provider = new FixedProvider ({ { "alpha" } });
    collection.addProvider (provider);
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild to end";
    ASSERT_TRUE (collection.hasMatches ("al", {}, 0));

    provider->onCollect = [&] (TokenCollection::List&)
    {
        inCollection = true;
        waitFor ([&] { return release.load(); }, 30000);
    };

    collection.requestRebuild();
    ASSERT_TRUE (waitFor ([&] { return inCollection.load(); })) << "waited for the rebuild to hold the write lock";

    // Asked from another thread, so that an answer that waited would show
    // as a missed deadline instead of a hung test.
    std::atomic<int> answer { -1 };
    std::atomic<bool> readerDone { false };
    double elapsedMs = 0;
    std::thread reader ([&] {
        elapsedMs = vantor::test::millisecondsWithoutRunQueueWait ([&] { answer = collection.hasMatches ("al", {}, 0) ? 1 : 0; });
        readerDone = true;
    });

    EXPECT_TRUE (waitFor ([&] { return readerDone.load(); }, 5000)) << "waited for hasMatches to return while the lock is held";
    release = true;
    reader.join();
    EXPECT_EQ (answer.load(), 0);
    std::cout << "hasMatches under a held write lock: " << elapsedMs << " ms\n";

    ASSERT_TRUE (settle (collection)) << "waited for the held rebuild to end";
    EXPECT_TRUE (collection.hasMatches ("al", {}, 0));
}

} // namespace
} // namespace mcl
