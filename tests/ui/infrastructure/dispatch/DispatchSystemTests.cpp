/*
 * Checks how slot changes travel from senders to listeners. A source registers with a manager
 * under a root object and owns slot senders; a send marks a bit for the slot, and a flush hands
 * the marked bits to the connections that match. Synchronous listeners are called during the send,
 * asynchronous ones when the manager ticks, which the tests do by hand through timerCallback.
 * States set through paths can hold deliveries back. The id, path, bitmap and string tests cover
 * the parts this rests on, and the thread tests check marks, destruction and tree building across
 * threads.
 */
#include "ui/infrastructure/dispatch/DispatchSystem.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantor::dispatch
{
namespace
{

//==============================================================================
// Ids, paths, bitmaps and the string builder

TEST (DispatchIds, HashesAreTheTextsHashOverSignedBytes)
{
    struct Case
    {
        const char* text;
        int32_t hash;
    };

    // The hash is built as hash * 31 + byte, with bytes taken as signed. The bytes c3 a9 count as
    // -61 and -87, which gives -61 * 31 - 87 = -1978; unsigned bytes would give another value.
    for (auto c : { Case { "", 0 }, Case { "a", 97 }, Case { "ab", 97 * 31 + 98 },
                    Case { "\xc3\xa9", -61 * 31 - 87 }, Case { "attribute", 13085340 } })
    {
        EXPECT_EQ (HashedId::hashText (c.text, (int) strlen (c.text)), c.hash) << c.text;
    }

    // Built four ways, the same text gives the same hash.
    const juce::Identifier ident ("modules");
    const juce::String str ("modules");
    // The pointer form reads 7 characters and stops before the "!", so the text needs no
    // terminator at that place.
    const HashedId fromIdentifier (ident), fromCString ("modules"), fromPointer ("modules!", 7), fromString (str);

    EXPECT_EQ (fromIdentifier.getKind(), identifierId);
    EXPECT_EQ (fromCString.getKind(), cStringId);
    EXPECT_EQ (fromPointer.getKind(), pointerAndLengthId);
    EXPECT_EQ (fromString.getKind(), stringId);

    for (auto& id : { fromIdentifier, fromCString, fromPointer, fromString })
    {
        EXPECT_EQ (id.getHash(), fromCString.getHash());
        EXPECT_EQ (id.toString(), "modules");
    }
}

TEST (DispatchIds, MatchingUsesKindsAndHashesOnly)
{
    // Text is never compared, so two different names with equal hashes count as the same id. Names
    // that must be told apart need different hashes.
    const auto wildcard = HashedId::wildcard();
    // "Aa" is 65 * 31 + 97 = 2112 and "BB" is 66 * 31 + 66 = 2112, a true collision, while "Cc"
    // gives 2176.
    const HashedId empty, a ("Aa"), b ("BB"), c ("Cc"), star ("*"), starFromPointer ("*x", 1);

    // 42 is the character code of "*", the same value the hash rule gives for that one-character
    // text.
    EXPECT_EQ (wildcard.getHash(), 42);
    EXPECT_TRUE (star.isWildcard());
    EXPECT_TRUE (starFromPointer.isWildcard());
    EXPECT_EQ (IdText ("*").kind, wildcardId);

    struct Case
    {
        const HashedId& x;
        const HashedId& y;
        bool matches;
    };

    // An empty id matches nothing, not even a wildcard or another empty id.
    for (auto& t : { Case { a, b, true },         // different texts, equal hashes
                     Case { a, c, false },
                     Case { a, wildcard, true },
                     Case { wildcard, c, true },
                     Case { empty, wildcard, false },
                     Case { empty, empty, false },
                     Case { a, a, true } })
    {
        EXPECT_EQ (t.x.matches (t.y), t.matches) << t.x.toString() << " / " << t.y.toString();
        // Matching must give the same answer with the two sides swapped.
        EXPECT_EQ (t.y.matches (t.x), t.matches);
    }
}

TEST (DispatchIds, PathsParseIntoFourIds)
{
    // The segments are, in order, manager, source, slot sender and slot.
    HashedPath p ("modules.*.attribute.*");
    EXPECT_EQ (p.manager.toString(), "modules");
    EXPECT_TRUE (p.source.isWildcard());
    EXPECT_EQ (p.slotSender.toString(), "attribute");
    EXPECT_TRUE (p.slot.isWildcard());
    EXPECT_EQ (p.manager.getKind(), pointerAndLengthId);

    // Missing segments become empty ids and not wildcards, so a short path does not reach the
    // levels below it.
    HashedPath twoSegments ("modules.Sampler1");
    EXPECT_EQ (twoSegments.source.toString(), "Sampler1");
    EXPECT_TRUE (twoSegments.slotSender.isEmpty());
    EXPECT_TRUE (twoSegments.slot.isEmpty());

    // A fifth segment is ignored without an error.
    HashedPath extra ("a.b.c.d.e");
    EXPECT_EQ (extra.slot.toString(), "d");

    // A star at the end of a segment turns the whole segment into a wildcard; the letters before
    // it do not narrow the match.
    HashedPath trailingStar ("mod*.x");
    EXPECT_TRUE (trailingStar.manager.isWildcard());

    // Two dots in a row give a segment that is present with length 0, which has another kind than
    // a missing one.
    HashedPath emptySegment ("a..c");
    EXPECT_EQ (emptySegment.source.getKind(), pointerAndLengthId);
    EXPECT_EQ (emptySegment.source.getLength(), 0);

    // A long path lives on the builder's heap and still parses.
    const auto longName = juce::String::repeatedString ("x", 100);
    // The joined string is a temporary that is gone after this statement, so the ids must point
    // into text the path holds itself.
    HashedPath longPath (longName + ".b");
    EXPECT_EQ (longPath.manager.toString(), longName);

    const auto w = HashedPath::wildcard();
    EXPECT_TRUE (w.manager.isWildcard() && w.source.isWildcard() && w.slotSender.isWildcard() && w.slot.isWildcard());
}

TEST (DispatchIds, BadPathsThrowAFailedResult)
{
    struct Case
    {
        const char* text;
        const char* message;
    };

    // A segment must have text before its first dot, and after a star only a dot or the end may
    // follow.
    for (auto c : { Case { ".modules", "expected token" }, Case { "mod*x.a", "expected '.'" }, Case { "a.*b", "expected '.'" } })
    {
        try
        {
            HashedPath p (c.text);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << c.text << " parsed";
        }
        catch (const juce::Result& r)
        {
            EXPECT_TRUE (r.failed());
            EXPECT_EQ (r.getErrorMessage(), c.message) << c.text;
        }
    }
}

TEST (VoiceBitMap, EmptyFlagBitsAndBounds)
{
    VoiceBitMap<32, uint8_t, true> b;
    EXPECT_TRUE (b.isEmpty());
    EXPECT_FALSE (b.isBitSet (3));

    b.setBit (3);
    b.setBit (31);
    EXPECT_FALSE (b.isEmpty());
    EXPECT_TRUE (b.isBitSet (3));
    EXPECT_TRUE (b.isBitSet (31));
    EXPECT_FALSE (b.isBitSet (4));
    // Slot n is bit n of the raw value, so slots 3 and 31 give 8 + 2147483648.
    EXPECT_EQ (b.toRaw(), (1ull << 3) | (1ull << 31));

    // Valid bits are 0 to 31. 32 is the first one refused, and negative numbers are refused as
    // well.
    for (int bad : { 32, 100, -1 })
    {
        EXPECT_THROW (b.setBit (bad), std::out_of_range);

        try
        {
            b.isBitSet (bad);
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ (e.what(), "out of bounds");
        }
    }

    b.clear();
    EXPECT_TRUE (b.isEmpty());
    EXPECT_EQ (b.toRaw(), 0u);
}

TEST (StringBuilder, GrowsFromInlineToHeapAndFormatsEveryInteger)
{
    StringBuilder sb;
    EXPECT_FALSE (sb.isOnHeap());
    EXPECT_STREQ (sb.get(), "");

    sb.appendCString ("slot").appendInt (7);
    EXPECT_STREQ (sb.get(), "slot7");

    // Integers of 8 and more characters fit.
    for (int64_t v : { (int64_t) 12345678, (int64_t) -2147483648LL, (int64_t) 1234567890123LL, std::numeric_limits<int64_t>::min() })
    {
        StringBuilder n;
        n.appendInt (v);
        EXPECT_EQ (n.toString(), juce::String (v));
    }

    sb.appendString (juce::String::repeatedString ("y", 70));
    EXPECT_TRUE (sb.isOnHeap());
    // 5 characters of "slot7" and 70 of "y" make 75; the capacity of 76 adds the terminator.
    EXPECT_EQ (sb.length(), 75);
    EXPECT_EQ (sb.getCapacity(), 76);
    EXPECT_EQ (sb.toString(), "slot7" + juce::String::repeatedString ("y", 70));

    // The argument is room on top of the text, not a total size: 75 + 10 + 1 = 86. As a total, 10
    // would already fit into 76.
    sb.reserve (10);
    EXPECT_GE (sb.getCapacity(), 86);
}

//==============================================================================
// Sources, senders, listeners

struct Owner : public SourceOwner
{
};

// A source with two senders: "alpha" with 5 slots and "beta" with 32.
struct TestSource : public Source
{
    // The numbers 0 and 1 given to the senders must agree with getSlotSender, since connections
    // name a sender by that index.
    TestSource (SourceManager& m, Owner& o, const char* name)
        : Source (m, &o, HashedId (name)),
          alpha (*this, 0, HashedId ("alpha")),
          beta (*this, 1, HashedId ("beta"))
    {
        alpha.raiseNumSlots (5);
        beta.raiseNumSlots (32);
    }

    // Done here and not left to the base class: alpha and beta are destroyed before the base
    // destructor runs, and by then getSlotSender no longer resolves to this class.
    ~TestSource() override { unregisterFromManager(); }

    int getNumSlotSenders() const override { return 2; }
    // An index without a sender gives nullptr.
    SlotSender* getSlotSender (uint8_t i) override { return i == 0 ? &alpha : i == 1 ? &beta : nullptr; }

    SlotSender alpha, beta;
};

// A plain copy of one delivery, so that a test can look at it after the callback has returned.
struct Event
{
    uint8_t kind, sender, slot;
    uint64_t bits;
    bool empty;
};

struct RecordingListener : public Listener
{
    RecordingListener (RootObject& r, ListenerOwner* o) : Listener (r, o) {}
    // Disconnects while the object is still a RecordingListener. Once the base destructor runs,
    // slotChanged no longer leads here and the events vector is gone.
    ~RecordingListener() override { removeAllConnections(); }

    void slotChanged (const ListenerQueue::EventData& e) override
    {
        events.push_back ({ e.kind, e.senderIndex, e.slotIndex, e.bits.toRaw(), e.bits.isEmpty() });
    }

    std::vector<Event> events;
};

// A full tree with one manager and one source, with the timer suspended so that nothing is
// delivered asynchronously until a test calls tick.
struct DispatchFixture : public ::testing::Test
{
    DispatchFixture()
    {
        updater.suspendTimer (true); // ticks by hand
    }

    void tick() { manager.timerCallback(); }

    // The order of these members matters: each object refers to ones above it, and they are
    // destroyed from the bottom up.
    PooledUIUpdater updater;
    RootObject root { &updater };
    SourceManager manager { root, HashedId ("test") };
    Owner owner;
    ListenerOwner listenerOwner;
    TestSource source { manager, owner, "src" };
};

using DispatchSystem = DispatchFixture;

TEST_F (DispatchSystem, ObjectsRegisterWithTheirRootAndManager)
{
    EXPECT_EQ (root.getNumSourceManagers(), 1);
    EXPECT_EQ (manager.getNumSources(), 1);
    // The two children are the manager and the source. Listeners and further sources count too,
    // but slot senders do not, hence 4 inside the block below.
    EXPECT_EQ (root.getNumChildren(), 2);
    EXPECT_EQ (source.getOwner(), &owner);
    EXPECT_EQ (manager.getRootObject().getUpdater(), &updater);

    {
        RecordingListener l (root, &listenerOwner);
        TestSource second (manager, owner, "second");
        EXPECT_EQ (root.getNumChildren(), 4);
        EXPECT_EQ (manager.getNumSources(), 2);
        EXPECT_EQ (l.getDispatchId().toString(), "listener");
    }

    // Leaving the block has taken both the listener and the second source off the root again.
    EXPECT_EQ (root.getNumChildren(), 2);
    EXPECT_EQ (manager.getNumSources(), 1);
}

TEST_F (DispatchSystem, SlotsAtOrAboveTheCountAreRefused)
{
    // alpha has 5 slots, so 4 is the highest valid index. A refused send must not leave a bit
    // behind.
    EXPECT_FALSE (source.alpha.sendChangeMessage (5, sendNotificationAsync));
    EXPECT_TRUE (source.alpha.getPendingSlots (sendNotificationAsync).isEmpty());
    EXPECT_TRUE (source.alpha.sendChangeMessage (4, sendNotificationAsync));
    EXPECT_TRUE (source.alpha.getPendingSlots (sendNotificationAsync).isBitSet (4));

    source.alpha.raiseNumSlots (3); // never lowered
    EXPECT_EQ (source.alpha.getNumSlots(), 5);
}

TEST_F (DispatchSystem, AsynchronousChangesAreCoalescedUntilTheTick)
{
    RecordingListener async (root, &listenerOwner);
    async.connectToSlotSender (source, 1, sendNotificationAsync);

    // Three sends before a tick set the same bit and lead to one delivery.
    for (int i = 0; i < 3; ++i)
        source.beta.sendChangeMessage (7, sendNotificationAsync);

    // A high-priority send on the same sender must not add a second event for a listener connected
    // as sendNotificationAsync.
    source.beta.sendChangeMessage (9, sendNotificationAsyncHiPriority);
    EXPECT_TRUE (async.events.empty());

    tick();
    ASSERT_EQ (async.events.size(), 1u);
    EXPECT_EQ (async.events[0].kind, wholeSenderEvent);
    EXPECT_EQ (async.events[0].sender, 1);
    EXPECT_TRUE (async.events[0].empty); // a whole-sender connection gets no bits

    // The first tick has cleared the pending bits, so a second one finds nothing to deliver.
    tick();
    EXPECT_EQ (async.events.size(), 1u);
}

TEST_F (DispatchSystem, SynchronousListenersHearAtOnceAsynchronousOnesAtTheTick)
{
    RecordingListener sync (root, &listenerOwner), async (root, &listenerOwner), hi (root, &listenerOwner);
    // One listener for each way of being told, all on the same slot, so one send shows who hears
    // it and when.
    sync.connectToSingleSlot (source, 1, 2, sendNotificationSync);
    async.connectToSingleSlot (source, 1, 2, sendNotificationAsync);
    hi.connectToSingleSlot (source, 1, 2, sendNotificationAsyncHiPriority);

    source.beta.sendChangeMessage (2, sendNotificationSync);
    ASSERT_EQ (sync.events.size(), 1u);
    EXPECT_EQ (sync.events[0].kind, singleSlotEvent);
    EXPECT_EQ (sync.events[0].slot, 2);
    EXPECT_TRUE (async.events.empty());

    // The synchronous send also left the slot marked for the two asynchronous queues. The
    // synchronous listener has had its event and must not get it again.
    tick();
    EXPECT_EQ (async.events.size(), 1u);
    EXPECT_EQ (hi.events.size(), 1u);
    EXPECT_EQ (sync.events.size(), 1u);

    // dontSendNotification marks the slot for everyone: all hear of it at the tick.
    source.beta.sendChangeMessage (2, dontSendNotification);
    EXPECT_EQ (sync.events.size(), 1u);
    tick();
    EXPECT_EQ (sync.events.size(), 2u);
    EXPECT_EQ (async.events.size(), 2u);
    EXPECT_EQ (hi.events.size(), 2u);
}

// With nobody connected, marks must not pile up and reach a listener that connects later.
TEST_F (DispatchSystem, SlotsOfQueuesWithoutListenersAreDroppedByTheFlush)
{
    source.alpha.sendChangeMessage (1, sendNotificationAsync);
    // flush returns whether something was delivered. Here it returns false, and the marks are
    // dropped in all three queue types.
    EXPECT_FALSE (source.alpha.flush (sendNotificationAsync));
    EXPECT_TRUE (source.alpha.getPendingSlots (sendNotificationAsync).isEmpty());
    EXPECT_TRUE (source.alpha.getPendingSlots (sendNotificationSync).isEmpty());
    EXPECT_TRUE (source.alpha.getPendingSlots (sendNotificationAsyncHiPriority).isEmpty());

    RecordingListener l (root, &listenerOwner);
    l.connectToSlotSender (source, 0, sendNotificationAsync);
    source.alpha.sendChangeMessage (1, sendNotificationAsync);
    EXPECT_TRUE (source.alpha.flush (sendNotificationAsync));
}

TEST_F (DispatchSystem, ConnectionsMatchOnlyTheirOwnSlots)
{
    RecordingListener slot3 (root, &listenerOwner), mask (root, &listenerOwner);
    slot3.connectToSingleSlot (source, 1, 3, sendNotificationAsync);
    const uint8_t slots[] = { 3, 6 };
    // This connection covers two slots with one mask and takes up one event for them.
    mask.connectToSlots (source, 1, slots, 2, sendNotificationAsync);

    // Slot 4 is in neither connection, so a pending bit alone is not enough for a call.
    source.beta.sendChangeMessage (4, sendNotificationAsync);
    tick();
    EXPECT_TRUE (slot3.events.empty());
    EXPECT_TRUE (mask.events.empty());

    source.beta.sendChangeMessage (6, sendNotificationAsync);
    source.beta.sendChangeMessage (4, sendNotificationAsync);
    tick();
    EXPECT_TRUE (slot3.events.empty());
    // Slot 6 makes the mask match. The event then carries 64 + 16 = 80, including slot 4, so a
    // listener with a mask has to pick out its own bits.
    ASSERT_EQ (mask.events.size(), 1u);
    EXPECT_EQ (mask.events[0].kind, slotMaskEvent);
    EXPECT_EQ (mask.events[0].bits, (1u << 6) | (1u << 4)); // the whole pending bitmap

    // 32 does not fit the 32-bit mask, so the call throws instead of connecting slot 1 alone.
    const uint8_t bad[] = { 1, 32 };
    EXPECT_THROW (mask.connectToSlots (source, 1, bad, 2, sendNotificationAsync), std::out_of_range);
}

TEST_F (DispatchSystem, RecordsOfOneSenderDoNotMatchEventsOfAnotherSender)
{
    // Slot 3 of alpha and slot 1 of beta: an event of beta with bit 3 must not
    // be reported as alpha's slot 3.
    RecordingListener l (root, &listenerOwner);
    l.connectToSingleSlot (source, 0, 3, sendNotificationAsync);
    l.connectToSingleSlot (source, 1, 1, sendNotificationAsync);

    source.beta.sendChangeMessage (3, sendNotificationAsync);
    tick();
    EXPECT_TRUE (l.events.empty());

    source.alpha.sendChangeMessage (3, sendNotificationAsync);
    source.beta.sendChangeMessage (1, sendNotificationAsync);
    tick();
    ASSERT_EQ (l.events.size(), 2u);
    EXPECT_EQ (l.events[0].sender, 0);
    EXPECT_EQ (l.events[0].slot, 3);
    EXPECT_EQ (l.events[1].sender, 1);
    EXPECT_EQ (l.events[1].slot, 1);
}

TEST_F (DispatchSystem, SeveralConnectionsOnOneQueueReportEachMatchOnce)
{
    RecordingListener l (root, &listenerOwner);
    l.connectToSingleSlot (source, 1, 2, sendNotificationAsync);
    l.connectToSingleSlot (source, 1, 5, sendNotificationAsync);
    // The listener keeps a record per connection, but the queue lists the listener once and checks
    // its records for each event.
    EXPECT_EQ (l.getNumConnections(), 2);
    EXPECT_EQ (source.beta.getListenerQueue (sendNotificationAsync).getNumListeners(), 1);

    source.beta.sendChangeMessage (2, sendNotificationAsync);
    source.beta.sendChangeMessage (5, sendNotificationAsync);
    tick();

    ASSERT_EQ (l.events.size(), 2u);
    EXPECT_EQ (l.events[0].slot, 2);
    EXPECT_EQ (l.events[1].slot, 5);
}

TEST_F (DispatchSystem, AListenerMayDestroyItselfInsideItsCallback)
{
    // Holds a reference to the pointer that owns it, so its callback can end its own life.
    struct SelfDestroying : public Listener
    {
        SelfDestroying (RootObject& r, std::unique_ptr<SelfDestroying>& h, int& c) : Listener (r, nullptr), holder (h), calls (c) {}
        ~SelfDestroying() override { removeAllConnections(); }

        void slotChanged (const ListenerQueue::EventData&) override
        {
            ++calls;
            // Destroys this object, so nothing may touch a member after this line. The counter is
            // raised first for that reason.
            holder.reset();
        }

        std::unique_ptr<SelfDestroying>& holder;
        int& calls;
    };

    int calls = 0;
    std::unique_ptr<SelfDestroying> l;
    // The constructor only binds a reference to l, so it does not matter that l is still empty at
    // this point.
    l = std::make_unique<SelfDestroying> (root, l, calls);
    l->connectToSingleSlot (source, 1, 2, sendNotificationSync);
    l->connectToSingleSlot (source, 1, 5, sendNotificationSync);

    // One event matches both connections: the second call is not made.
    source.beta.sendChangeMessage (2, dontSendNotification);
    // Slot 2 is already marked, so this send flushes bits 2 and 5 together. After the first call
    // the queue has to notice that the listener is gone before it looks at the second record.
    source.beta.sendChangeMessage (5, sendNotificationSync);

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (l, nullptr);
    EXPECT_EQ (source.beta.getListenerQueue (sendNotificationSync).getNumListeners(), 0);
}

TEST_F (DispatchSystem, AFullConnectionTableRefusesFurtherConnections)
{
    RecordingListener l (root, &listenerOwner);

    // The limit is 31, so slots 0 to 30 fill the table and slot 31 is the first connection
    // refused.
    for (int i = 0; i < Listener::MaxConnections; ++i)
        EXPECT_TRUE (l.connectToSingleSlot (source, 1, (uint8_t) i, sendNotificationAsync));

    EXPECT_FALSE (l.connectToSingleSlot (source, 1, 31, sendNotificationAsync));
    EXPECT_EQ (l.getNumConnections(), Listener::MaxConnections);

    // Slot 31 is marked too, but its connection was refused, so only slot 30 is reported.
    source.beta.sendChangeMessage (31, sendNotificationAsync);
    source.beta.sendChangeMessage (30, sendNotificationAsync);
    tick();
    ASSERT_EQ (l.events.size(), 1u);
    EXPECT_EQ (l.events[0].slot, 30);

    EXPECT_FALSE (l.connectToSlotSender (source, 9, sendNotificationAsync)); // no such sender
}

TEST_F (DispatchSystem, RemoveFromSourceDisconnectsTheQueuesOfThatType)
{
    RecordingListener l (root, &listenerOwner);
    l.connectToSlotSender (source, 0, sendNotificationSync);
    l.connectToSlotSender (source, 0, sendNotificationAsync);
    l.connectToSlotSender (source, 1, sendNotificationAsync);

    // The type selects what goes: both asynchronous connections are removed, on alpha and on beta,
    // and the synchronous one stays.
    l.removeFromSource (source, sendNotificationAsync);
    EXPECT_EQ (l.getNumConnections(), 1);

    source.alpha.sendChangeMessage (0, sendNotificationSync);
    source.beta.sendChangeMessage (0, sendNotificationAsync);
    tick();
    ASSERT_EQ (l.events.size(), 1u);
    EXPECT_EQ (l.events[0].sender, 0);

    // sendNotification covers the remaining synchronous connection too, so the listener has
    // nothing left on this source.
    l.removeFromSource (source, sendNotification);
    EXPECT_EQ (l.getNumConnections(), 0);
    source.alpha.sendChangeMessage (0, sendNotificationSync);
    EXPECT_EQ (l.events.size(), 1u);
}

TEST_F (DispatchSystem, DestroyedListenersAreSkippedByLaterFlushes)
{
    RecordingListener kept (root, &listenerOwner);
    kept.connectToSlotSender (source, 0, sendNotificationAsync);

    {
        RecordingListener gone (root, &listenerOwner);
        gone.connectToSlotSender (source, 0, sendNotificationAsync);
        // The mark is made while both listeners are connected, and one of them is destroyed before
        // the flush. The tick must pass over it and still reach the other.
        source.alpha.sendChangeMessage (0, sendNotificationAsync);
    }

    tick();
    EXPECT_EQ (kept.events.size(), 1u);
}

TEST_F (DispatchSystem, AClearedSenderLetsItsListenersConnectAgain)
{
    RecordingListener l (root, &listenerOwner);
    l.connectToSlotSender (source, 0, sendNotificationAsync);

    // Clearing a sender drops its connections. A listener must be able to connect again
    // afterwards, without its old record standing in the way.
    source.alpha.clear();
    source.alpha.sendChangeMessage (0, sendNotificationAsync);
    tick();
    EXPECT_TRUE (l.events.empty());

    EXPECT_TRUE (l.connectToSlotSender (source, 0, sendNotificationAsync));
    source.alpha.sendChangeMessage (0, sendNotificationAsync);
    tick();
    EXPECT_EQ (l.events.size(), 1u);
}

TEST_F (DispatchSystem, GlobalSuspensionHoldsBackAndThenReleasesDeliveries)
{
    RecordingListener sync (root, &listenerOwner), async (root, &listenerOwner);
    sync.connectToSlotSender (source, 1, sendNotificationSync);
    // The temporary vector lives until the end of this statement, so the slot list has to be read
    // during the call.
    async.connectToSlots (source, 1, std::vector<uint8_t> { 1, 2, 3 }.data(), 3, sendNotificationAsync);

    {
        // Suspends the root and everything below it for as long as the object lives. Sends are
        // still marked meanwhile, but not delivered.
        RootObject::ScopedGlobalSuspender outer (root, IdText ("rebuild"));
        EXPECT_EQ (root.getState(), State::suspended);
        EXPECT_EQ (source.getState(), State::suspended);

        {
            // The state was already suspended, so the inner suspender must not set it running when
            // it ends.
            RootObject::ScopedGlobalSuspender inner (root, IdText ("nested"));
        }

        EXPECT_EQ (root.getState(), State::suspended); // the inner one did nothing

        source.beta.sendChangeMessage (1, sendNotificationSync);
        source.beta.sendChangeMessage (3, sendNotificationAsync);
        tick();
        EXPECT_TRUE (sync.events.empty());
        EXPECT_TRUE (async.events.empty());
    }

    // The synchronous backlog arrives during the resume, the rest at the tick.
    ASSERT_EQ (sync.events.size(), 1u);
    EXPECT_TRUE (async.events.empty());
    EXPECT_EQ (root.getState(), State::running);

    tick();
    ASSERT_EQ (async.events.size(), 1u);
    // 2 + 8 = 10: both slots marked so far arrive in one event, slot 1 from the synchronous send
    // and slot 3 from the asynchronous one.
    EXPECT_EQ (async.events[0].bits, (1u << 1) | (1u << 3));

    // Neither the resume nor the tick may leave marks behind that would be delivered twice.
    tick();
    EXPECT_EQ (async.events.size(), 1u);
    EXPECT_EQ (sync.events.size(), 1u);
}

// A path reaches a queue only if each of its four parts matches, while a source needs just the
// first two.
TEST_F (DispatchSystem, PathsSelectWhichQueuesChangeState)
{
    struct Case
    {
        const char* path;
        bool alphaSuspended, betaSuspended, sourceSuspended;
    };

    // "test.src" has empty sender and slot parts, which match nothing, and "test.src.beta.3" names
    // one slot where a queue needs the wildcard. Both suspend the source and leave its queues
    // running.
    for (auto c : { Case { "test.src.alpha.*", true, false, true }, Case { "test.*.*.*", true, true, true },
                    Case { "*.src.*.*", true, true, true }, Case { "other.*.*.*", false, false, false },
                    Case { "test.src", false, false, true }, Case { "test.src.beta.3", false, false, true },
                    Case { "*.elsewhere.*.*", false, false, false } })
    {
        root.setState (HashedPath (c.path), State::suspended);

        // The three queues of a sender change state together.
        for (auto type : { sendNotificationSync, sendNotificationAsync, sendNotificationAsyncHiPriority })
        {
            EXPECT_EQ (source.alpha.getListenerQueue (type).getState() == State::suspended, c.alphaSuspended) << c.path;
            EXPECT_EQ (source.beta.getListenerQueue (type).getState() == State::suspended, c.betaSuspended) << c.path;
        }

        EXPECT_EQ (source.getState() == State::suspended, c.sourceSuspended) << c.path;

        // Puts everything back to running, so that one row does not carry over into the next.
        root.setState (HashedPath::wildcard(), State::running);
        EXPECT_EQ (source.getState(), State::running);
        EXPECT_EQ (source.beta.getListenerQueue (sendNotificationAsync).getState(), State::running);
    }
}

TEST_F (DispatchSystem, ShutDownStopsEveryDelivery)
{
    RecordingListener sync (root, &listenerOwner), async (root, &listenerOwner);
    sync.connectToSlotSender (source, 0, sendNotificationSync);
    async.connectToSlotSender (source, 0, sendNotificationAsync);

    // Marked before the shutdown but not yet flushed, so this one must not arrive either.
    source.alpha.sendChangeMessage (1, sendNotificationAsync);
    root.setState (HashedPath::wildcard(), State::shutdown);
    EXPECT_EQ (root.getState(), State::shutdown);

    source.alpha.sendChangeMessage (2, sendNotificationSync);
    tick();
    EXPECT_TRUE (sync.events.empty());
    EXPECT_TRUE (async.events.empty());
}

//==============================================================================
// Threads

// Several threads mark slots while the message thread flushes: every mark
// reaches a delivery (none is lost between a flush's read and its clear).
TEST (DispatchThreads, MarksFromManyThreadsAreNeverLost)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);
    RootObject root (&updater);
    SourceManager manager (root, HashedId ("test"));
    Owner owner;
    ListenerOwner listenerOwner;
    TestSource source (manager, owner, "src");

    // Collects the bits of the deliveries with OR. Marks may arrive spread over several flushes,
    // so their number says nothing, but their union must be complete.
    struct Accumulator : public Listener
    {
        using Listener::Listener;
        ~Accumulator() override { removeAllConnections(); }
        void slotChanged (const ListenerQueue::EventData& e) override { delivered |= (uint32_t) e.bits.toRaw(); ++events; }
        uint32_t delivered = 0;
        int events = 0;
    };

    Accumulator acc (root, &listenerOwner);
    std::vector<uint8_t> all;
    for (uint8_t i = 0; i < 32; ++i)
        all.push_back (i);
    // Connected through a mask, as these events carry the pending bits; a whole-sender connection
    // would get none.
    acc.connectToSlots (source, 1, all.data(), 32, sendNotificationAsync);

    constexpr int numThreads = 4, rounds = 20;
    std::atomic<int> round { 0 }, marked { 0 };
    test::StartGate gate;
    const test::Deadline deadline (20000);
    std::vector<std::thread> threads;

    // In every round each thread marks its 8 slots once; the message thread
    // flushes concurrently and checks after the round that all 32 arrived.
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            // Holds the threads until all have arrived, so that they mark at the same time.
            gate.arriveAndWait();

            for (int r = 0; r < rounds; ++r)
            {
                // No thread starts a round before the message thread opens it, so marks of two
                // rounds do not mix. The deadline keeps a stuck run from hanging.
                if (! test::waitFor ([&] { return round.load() >= r; }, deadline))
                    return;

                // Each thread has its own 8 slots, thread 3 for example 24 to 31, so a lost mark
                // cannot be hidden by another thread setting the same bit.
                for (int s = 0; s < 8; ++s)
                    source.beta.sendChangeMessage ((uint8_t) (t * 8 + s), sendNotificationAsync);

                // Counted after the sends, so a full count proves that the marks of the round have
                // been made.
                ++marked;
            }
        });

    ASSERT_TRUE (gate.openWhenArrived (numThreads));

    bool allDelivered = true, allMarked = true;

    for (int r = 0; r < rounds && allMarked; ++r)
    {
        // Cleared before the round is opened. Deliveries happen on this thread alone, so the plain
        // integer needs no lock.
        acc.delivered = 0;
        round = r;

        // Flushing while the marks come in.
        allMarked = test::waitFor ([&]
        {
            manager.timerCallback();
            return marked.load() >= (r + 1) * numThreads;
        }, deadline);

        // The last marks may have come after the flush but before the count was read. This extra
        // flush fetches them.
        manager.timerCallback();
        allDelivered = allDelivered && acc.delivered == 0xffffffffu;
    }

    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (allMarked) << "the message thread waited in vain for the marking threads";
    EXPECT_TRUE (allDelivered);
    EXPECT_TRUE (source.beta.getPendingSlots (sendNotificationAsync).isEmpty());
}

// Synchronous sends on other threads while listeners are destroyed on the
// message thread: no call reaches a listener after its destruction began.
TEST (DispatchThreads, NoCallIntoADestroyedListener)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);
    RootObject root (&updater);
    SourceManager manager (root, HashedId ("test"));
    Owner owner;
    ListenerOwner listenerOwner;
    TestSource source (manager, owner, "src");

    std::atomic<int> lateCalls { 0 };

    // Notes calls that begin after its destructor has cut the connections.
    struct Guarded : public Listener
    {
        Guarded (RootObject& r, ListenerOwner* o, std::atomic<int>& late) : Listener (r, o), lateCalls (late) {}

        ~Guarded() override
        {
            // The order is the point of the test: once the connections are removed no call may
            // come, so one that finds the flag set is late.
            removeAllConnections();
            destroyed = true;
        }

        void slotChanged (const ListenerQueue::EventData&) override
        {
            if (destroyed.load())
                ++lateCalls;
        }

        std::atomic<bool> destroyed { false };
        std::atomic<int>& lateCalls;
    };

    std::atomic<bool> stop { false };
    std::vector<std::thread> senders;

    for (int t = 0; t < 2; ++t)
        senders.emplace_back ([&]
        {
            while (! stop.load())
                source.alpha.sendChangeMessage (1, sendNotificationSync);
        });

    // Each round connects a listener and destroys it at the end of the loop body, while two
    // threads keep sending to the same queue.
    for (int i = 0; i < 500; ++i)
    {
        auto l = std::make_unique<Guarded> (root, &listenerOwner, lateCalls);
        l->connectToSlotSender (source, 0, sendNotificationSync);
        manager.timerCallback();
    }

    // Ends the sending loops; without it the joins below would wait forever.
    stop = true;

    for (auto& t : senders)
        t.join();

    EXPECT_EQ (lateCalls.load(), 0);
    EXPECT_EQ (source.alpha.getListenerQueue (sendNotificationSync).getNumListeners(), 0);
}

// Managers made on the message thread go on another thread while the message
// thread ticks without pause: no tick flushes a manager that is going.
TEST (DispatchThreads, AManagerDestroyedOnAnotherThreadIsNotTickedWhileItGoes)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);
    RootObject root (&updater);
    Owner owner;

    for (int i = 0; i < 200; ++i)
    {
        // Held by pointers so that another thread can destroy them at a chosen moment.
        auto manager = std::make_unique<SourceManager> (root, HashedId ("passing"));
        auto source = std::make_unique<TestSource> (*manager, owner, "src");
        // The pending change keeps the manager's timer running, so the ticks below really concern
        // the manager that is being destroyed.
        source->alpha.sendChangeMessage (1, sendNotificationAsync);
        ASSERT_TRUE (manager->isTimerRunning());

        std::atomic<bool> gone { false };
        std::thread worker ([&]
        {
            // The source goes first, as its destructor unregisters from the manager.
            source.reset();
            manager.reset();
            gone = true;
        });

        const auto wentInTime = test::waitFor ([&]
        {
            // Ticks go through the updater, which outlives the manager. Calling the manager
            // directly could reach an object that is already gone.
            updater.timerCallback();
            return gone.load();
        });

        worker.join();
        ASSERT_TRUE (wentInTime) << "the ticks waited in vain for the manager to go (round " << i << ")";
    }

    EXPECT_EQ (root.getNumSourceManagers(), 0);
    EXPECT_EQ (updater.getNumStartedTimers(), 0);
}

// While a thread builds a tree, the ticks of the other threads skip their
// flush (the change arrives at the first tick after the build), and their
// state changes wait and are applied in order when the build ends; the
// building thread's own ones apply at once.
TEST (DispatchThreads, ATreeBuildHoldsBackTheWalksOfOtherThreads)
{
    PooledUIUpdater updater;
    updater.suspendTimer (true);
    RootObject root { &updater };
    SourceManager manager { root, HashedId ("test") };
    Owner owner;
    ListenerOwner listenerOwner;
    TestSource source { manager, owner, "src" };

    RecordingListener listener (root, &listenerOwner);
    listener.connectToSlotSender (source, 0, sendNotificationAsync);

    // Hands the turn back and forth: 1 means the build is open and its changes are made, 2 lets
    // the builder finish.
    std::atomic<int> phase { 0 };

    std::thread builder ([&]
    {
        // Lasts until the end of the lambda, so the build stays open while the thread waits for
        // phase 2.
        const RootObject::ScopedTreeBuild build (root);
        source.alpha.sendChangeMessage (2, sendNotificationAsync);

        // Its own change applies at once.
        root.setState (HashedPath ("test.src.beta.*"), State::suspended);
        EXPECT_EQ (source.beta.getListenerQueue (sendNotificationAsync).getState(), State::suspended);

        phase = 1;
        test::waitFor ([&] { return phase.load() == 2; });
    });

    ASSERT_TRUE (test::waitFor ([&] { return phase.load() == 1; }));

    // This tick comes from another thread during the build. It must leave the mark in place rather
    // than drop it.
    manager.timerCallback();
    EXPECT_TRUE (listener.events.empty());

    // Suspended, then running again: both wait for the build.
    root.setState (HashedPath ("test.src.alpha.*"), State::suspended);
    // The second path covers both senders, so once applied it also undoes the builder's suspension
    // of beta.
    root.setState (HashedPath ("test.src.*.*"), State::running);
    // Nothing has been applied yet: alpha was never suspended, and beta still has the state the
    // builder gave it.
    EXPECT_EQ (source.alpha.getListenerQueue (sendNotificationAsync).getState(), State::running);
    EXPECT_EQ (source.beta.getListenerQueue (sendNotificationAsync).getState(), State::suspended);

    phase = 2;
    builder.join();

    // The order counts: with the two waiting changes swapped, alpha would end up suspended.
    EXPECT_EQ (source.alpha.getListenerQueue (sendNotificationAsync).getState(), State::running);
    EXPECT_EQ (source.beta.getListenerQueue (sendNotificationAsync).getState(), State::running);

    // The mark made during the build is delivered now, once.
    manager.timerCallback();
    ASSERT_EQ (listener.events.size(), 1u);
    EXPECT_EQ (listener.events[0].sender, 0);
}

} // namespace
} // namespace vantor::dispatch
