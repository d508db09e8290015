/*
 * Checks how module sources pass name, colour, bypass, attribute and other changes through their
 * slot senders to listeners. Each test builds a TestModule on the fixture's handler, connects
 * listeners to slots, triggers changes and compares what the callbacks recorded. Synchronous
 * connections are expected to call back inside the triggering call, while asynchronous ones leave
 * a pending slot that is delivered when tick() runs the handler's timer callback by hand. The
 * recorded calls live in the fixture and add up until a test clears them.
 */
#include "ui/infrastructure/dispatch/ProcessorDispatch.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vantor::dispatch::library
{
namespace
{

// The smallest module: owns its dispatch source and keeps the id text the
// source's id points into, as the module base will.
struct TestModule : public SourceOwner
{
    TestModule (ProcessorHandler& handler, const juce::String& id, uint16_t numAttributes)
        : idText (id), source (handler, this, HashedId (idText))
    {
        source.setNumAttributes (numAttributes);
    }

    // The text is replaced before the source gets its new id, because that id points into idText.
    // Nothing should read the source's id between the two statements.
    void rename (const juce::String& newId)
    {
        idText = newId;
        source.setIdAndNotify (HashedId (idText));
    }

    // Must stay declared before source: members are constructed in this order, so the text exists
    // when HashedId reads it, and destroyed in reverse, so it outlives the source.
    juce::String idText;
    Processor source;
};

struct ModuleFixture : public ::testing::Test
{
    // With the updater's timer suspended, asynchronous delivery waits for an explicit tick(),
    // which lets tests inspect pending slots first.
    ModuleFixture() { updater.suspendTimer (true); }

    void tick() { handler.timerCallback(); }

    // Drops the source pointer and widens the index to int, so expectations can be written as
    // plain int lists in call order.
    std::vector<int> attributesOf (const std::vector<std::pair<Processor*, uint16_t>>& calls) const
    {
        std::vector<int> r;
        for (auto& c : calls)
            r.push_back (c.second);
        return r;
    }

    // The declaration order matters from here to attributeListener. Destruction runs backwards, so
    // the listener goes first, while the call vector its lambda writes to, the handler and the
    // root still exist.
    PooledUIUpdater updater;
    RootObject root { &updater };
    ProcessorHandler handler { root };
    std::vector<std::pair<Processor*, uint16_t>> attributeCalls;
    ProcessorHandler::AttributeListener attributeListener { root, &handler, [this] (Processor* p, uint16_t a) { attributeCalls.push_back ({ p, a }); } };
};

using ModuleDispatch = ModuleFixture;

TEST_F (ModuleDispatch, SourcesHaveTheFourSendersOfAModule)
{
    TestModule m (handler, "Sampler1", 0);
    ASSERT_EQ (m.source.getNumSlotSenders(), 4);

    struct Case
    {
        int index;
        const char* id;
        int slots;
    };

    // The attribute sender is present even for a module with 0 attributes; it then has no slots.
    for (auto c : { Case { 0, "namecolour", 2 }, Case { 1, "bypassed", 1 }, Case { 2, "other", 5 }, Case { 3, "attribute", 0 } })
    {
        auto* s = m.source.getSlotSender ((uint8_t) c.index);
        // A fatal assertion, since the lines below dereference the pointer.
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->getDispatchId().toString(), c.id);
        EXPECT_EQ (s->getDispatchId().getKind(), identifierId);
        EXPECT_EQ (s->getNumSlots(), c.slots) << c.id;
    }

    // Four senders use indices 0 to 3, so 4 is the first one past the end and yields null.
    EXPECT_EQ (m.source.getSlotSender (4), nullptr);
    EXPECT_EQ (handler.getDispatchId().toString(), "modules");
    EXPECT_EQ (m.source.getDispatchId().getKind(), stringId);
    EXPECT_EQ (m.source.getOwner(), &m);
}

// A sender holds up to 32 attribute slots and further attributes spill into extra senders after
// index 3. The expected count is numAttributes / 32 + 1, so an exact multiple ends with an empty
// sender: 64 gives 32, 32 and 0, while 70 gives 32, 32 and 6.
TEST_F (ModuleDispatch, AttributeSlotsAreSizedAndNeverShrink)
{
    struct Case
    {
        uint16_t numAttributes;
        std::vector<int> slotCounts; // senders 3, 4, ...
    };

    for (const auto& c : { Case { 5, { 5 } }, Case { 31, { 31 } }, Case { 32, { 32, 0 } }, Case { 40, { 32, 8 } }, Case { 64, { 32, 32, 0 } }, Case { 70, { 32, 32, 6 } } })
    {
        TestModule m (handler, "M", c.numAttributes);
        ASSERT_EQ (m.source.getNumSlotSenders(), 3 + (int) c.slotCounts.size()) << c.numAttributes;

        for (size_t i = 0; i < c.slotCounts.size(); ++i)
        {
            auto* s = m.source.getSlotSender ((uint8_t) (3 + i));
            EXPECT_EQ (s->getNumSlots(), c.slotCounts[i]) << c.numAttributes << " sender " << 3 + i;
            EXPECT_EQ (s->getIndex(), 3 + i);
            EXPECT_EQ (s->getDispatchId().toString(), "attribute");
        }

        // The minimum keeps the first case from growing: with 5 attributes it passes 5 again, not
        // 10.
        m.source.setNumAttributes ((uint16_t) std::min<int> (10, c.numAttributes)); // a smaller count changes nothing
        EXPECT_EQ (m.source.getNumAttributeSlots(), std::accumulate (c.slotCounts.begin(), c.slotCounts.end(), 0));
    }
}

// Five attributes have indices 0 to 4, so 5 is the first refused. The listener follows all five,
// which means a mark wrongly left by a refused call would show up after the tick.
TEST_F (ModuleDispatch, AttributesBeyondTheSlotCountAreRefused)
{
    TestModule m (handler, "M", 5);
    const uint16_t all[] = { 0, 1, 2, 3, 4 };
    m.source.addAttributeListener (&attributeListener, all, 5, sendNotificationAsync);

    EXPECT_FALSE (m.source.setAttribute (5, sendNotificationAsync));
    EXPECT_FALSE (m.source.setAttribute (100, sendNotificationAsync));
    EXPECT_TRUE (m.source.setAttribute (4, sendNotificationAsync));

    // dontSendNotification marks nothing.
    EXPECT_FALSE (m.source.setAttribute (2, dontSendNotification));

    tick();
    EXPECT_EQ (attributesOf (attributeCalls), std::vector<int> { 4 });
    EXPECT_EQ (attributeCalls[0].first, &m.source);
}

TEST_F (ModuleDispatch, AttributesInExtraSendersMapBackToTheirIndex)
{
    TestModule m (handler, "M", 40);
    const uint16_t one[] = { 39 };
    m.source.addAttributeListener (&attributeListener, one, 1, sendNotificationAsync);

    // 39 / 32 is 1, so the attribute sits one sender after index 3, and 39 - 32 gives slot 7
    // there. The listener must still be told 39, not 7.
    EXPECT_EQ (m.source.getSenderForAttribute (39)->getIndex(), 4);
    EXPECT_TRUE (m.source.setAttribute (39, sendNotificationAsync));
    EXPECT_TRUE (m.source.getSlotSender (4)->getPendingSlots (sendNotificationAsync).isBitSet (7));

    tick();
    EXPECT_EQ (attributesOf (attributeCalls), std::vector<int> { 39 });
}

TEST_F (ModuleDispatch, ListenerGroupsAttributesPerSender)
{
    TestModule m (handler, "M", 48);
    const uint16_t wanted[] = { 3, 1, 40 };
    m.source.addAttributeListener (&attributeListener, wanted, 3, sendNotificationAsync);

    // {1, 3} as one set on sender 3, 40 as one slot on sender 4.
    EXPECT_EQ (attributeListener.getNumConnections(), 2);

    struct Case
    {
        std::vector<uint16_t> changed;
        std::vector<int> reported;
    };

    // Calls arrive in sender order, not in the order of the changes: setting 40 and then 3 reports
    // 3 first. Attribute 40 is slot 8 of sender 4, hence the check that slot 8 of sender 3 stays
    // apart from it.
    for (const auto& c : { Case { { 1 }, { 1 } },
                           Case { { 2 }, {} },            // not asked for, alone
                           Case { { 2, 3 }, { 2, 3 } },   // the whole pending set of the sender
                           Case { { 40 }, { 40 } },
                           Case { { 41 }, {} },
                           Case { { 8 }, {} },            // slot 8 of sender 3 is not attribute 40
                           Case { { 40, 3 }, { 3, 40 } } })
    {
        attributeCalls.clear();

        for (auto a : c.changed)
            m.source.setAttribute (a, sendNotificationAsync);

        // The tick also has to clear marks that matched no listener. If 8 stayed pending on sender
        // 3, the last case would report it along with 3.
        tick();
        EXPECT_EQ (attributesOf (attributeCalls), c.reported);
    }
}

TEST_F (ModuleDispatch, SynchronousAttributeListenersHearAtOnce)
{
    TestModule m (handler, "M", 4);
    const uint16_t one[] = { 2 };
    m.source.addAttributeListener (&attributeListener, one, 1, sendNotificationSync);

    m.source.setAttribute (2, sendNotificationSync);
    // No tick() has run, so the call was recorded inside setAttribute.
    EXPECT_EQ (attributesOf (attributeCalls), std::vector<int> { 2 });
}

TEST_F (ModuleDispatch, BypassIsSentOnChangeAndReadAtDelivery)
{
    TestModule m (handler, "M", 0);
    std::vector<bool> reported;
    ProcessorHandler::BypassListener bypass (root, &handler, [&] (Processor* p, bool b)
    {
        EXPECT_EQ (p, &m.source);
        reported.push_back (b);
    });

    bypass.connectToSlotSender (m.source, Processor::bypassedSender, sendNotificationAsync);

    m.source.setBypassed (true, sendNotificationAsync);
    EXPECT_TRUE (m.source.isBypassed());
    EXPECT_TRUE (m.source.getSlotSender (1)->getPendingSlots (sendNotificationAsync).isBitSet (0));
    tick();
    EXPECT_EQ (reported, std::vector<bool> { true });

    m.source.setBypassed (true, sendNotificationAsync); // unchanged: nothing sent
    EXPECT_TRUE (m.source.getSlotSender (1)->getPendingSlots (sendNotificationAsync).isEmpty());

    // Bypassed and back again before the tick: the delivery reports the flag now.
    m.source.setBypassed (false, sendNotificationAsync);
    // The flag was true, so each of these three calls is a real change. They share slot 0, and a
    // single tick turns them into one callback with false.
    m.source.setBypassed (true, sendNotificationAsync);
    m.source.setBypassed (false, sendNotificationAsync);
    tick();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
}

TEST_F (ModuleDispatch, NameColourAndOtherChanges)
{
    TestModule m (handler, "Before", 0);
    int nameEvents = 0, colourEvents = 0;
    std::vector<int> otherAll, otherFiltered;

    struct NameListener : public Listener
    {
        NameListener (RootObject& r, std::function<void (const ListenerQueue::EventData&)> f_) : Listener (r, nullptr), f (std::move (f_)) {}
        // Disconnects while f and the slotChanged override still exist; once this destructor is
        // done, both are gone.
        ~NameListener() override { removeAllConnections(); }
        void slotChanged (const ListenerQueue::EventData& e) override { f (e); }
        std::function<void (const ListenerQueue::EventData&)> f;
    };

    // Slots 0 and 1 are the ones connected below, so anything other than 0 counts as a colour
    // change.
    NameListener names (root, [&] (const ListenerQueue::EventData& e) { ++(e.slotIndex == 0 ? nameEvents : colourEvents); });
    names.connectToSingleSlot (m.source, 0, 0, sendNotificationSync);
    names.connectToSingleSlot (m.source, 0, 1, sendNotificationAsync);

    m.rename ("After");
    EXPECT_EQ (nameEvents, 1); // synchronous
    EXPECT_EQ (m.source.getDispatchId().toString(), "After");
    // The path starts with the handler's id, then the source's. Matching must follow the rename at
    // once, and the old name must stop matching.
    EXPECT_TRUE (m.source.matchesPath (HashedPath ("modules.After.*.*")));
    EXPECT_FALSE (m.source.matchesPath (HashedPath ("modules.Before.*.*")));

    m.source.notifyColourChange();
    EXPECT_EQ (colourEvents, 0);
    tick();
    EXPECT_EQ (colourEvents, 1);

    ProcessorHandler::OtherChangeListener all (root, &handler, [&] (Processor*) { otherAll.push_back (1); });
    ProcessorHandler::OtherChangeListener onlyFour (root, &handler, [&] (Processor*) { otherFiltered.push_back (1); }, 4);
    all.connectToSlotSender (m.source, Processor::otherSender, sendNotificationAsync);
    // The sender has 5 slots, so 4 is the last. The slot is given both to the listener and to the
    // connection, and a change on slot 1 reaches the unfiltered listener alone.
    onlyFour.connectToSingleSlot (m.source, Processor::otherSender, 4, sendNotificationAsync);

    m.source.getSlotSender (Processor::otherSender)->sendChangeMessage (1, sendNotificationAsync);
    tick();
    EXPECT_EQ (otherAll.size(), 1u);
    EXPECT_TRUE (otherFiltered.empty());

    m.source.getSlotSender (Processor::otherSender)->sendChangeMessage (4, sendNotificationAsync);
    tick();
    EXPECT_EQ (otherAll.size(), 2u);
    EXPECT_EQ (otherFiltered.size(), 1u);
}

TEST_F (ModuleDispatch, DestroyingAModuleDisconnectsItsListeners)
{
    auto m = std::make_unique<TestModule> (handler, "M", 8);
    const uint16_t some[] = { 1, 2 };
    m->source.addAttributeListener (&attributeListener, some, 2, sendNotificationAsync);
    EXPECT_EQ (handler.getNumSources(), 1);

    m->source.setAttribute (1, sendNotificationAsync);
    // Destroyed while attribute 1 is still pending. The next tick must not deliver it, as the
    // callback would receive a pointer to a dead source.
    m.reset();
    EXPECT_EQ (handler.getNumSources(), 0);
    tick();
    EXPECT_TRUE (attributeCalls.empty());

    // The listener can follow another module afterwards.
    TestModule other (handler, "Other", 8);
    other.source.addAttributeListener (&attributeListener, some, 2, sendNotificationAsync);
    other.source.setAttribute (2, sendNotificationAsync);
    tick();
    EXPECT_EQ (attributesOf (attributeCalls), std::vector<int> { 2 });
}

TEST_F (ModuleDispatch, GlobalSuspensionCoversModuleSources)
{
    TestModule m (handler, "M", 4);
    const uint16_t one[] = { 0 };
    m.source.addAttributeListener (&attributeListener, one, 1, sendNotificationAsync);

    {
        RootObject::ScopedGlobalSuspender suspender (root, IdText ("rebuilding the interface"));
        m.source.setAttribute (0, sendNotificationAsync);
        tick();
        EXPECT_TRUE (attributeCalls.empty());
    }

    // Nothing is set again after the suspension ends, so this delivery shows that the change made
    // during it was kept pending, not dropped.
    tick();
    EXPECT_EQ (attributesOf (attributeCalls), std::vector<int> { 0 });
}

TEST_F (ModuleDispatch, AnEmptyCallbackThrowsAtTheFirstCall)
{
    TestModule m (handler, "M", 2);
    // The braces make an empty std::function. Constructing and connecting the listener succeed;
    // the exception comes when the callback is invoked, and the synchronous connection lets it
    // travel out through setAttribute.
    ProcessorHandler::AttributeListener empty (root, &handler, {});
    const uint16_t one[] = { 1 };
    m.source.addAttributeListener (&empty, one, 1, sendNotificationSync);

    EXPECT_THROW (m.source.setAttribute (1, sendNotificationSync), std::bad_function_call);
}

} // namespace
} // namespace vantor::dispatch::library
