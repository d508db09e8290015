/*
 * Checks the behaviour that every module inherits from its base: default values, IDs, parameter
 * lookup, the listener kinds and weak references. Small recording listeners store each call, so a
 * test can compare the exact sequence and not just that something arrived. Synchronous changes are
 * expected as soon as the setter returns, while asynchronous ones need the message loop to be
 * pumped. Modules are built directly on the fixture's controller, without a parent chain.
 */
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

struct ModuleBase : public ::testing::Test
{
    // Destroyed after the test body's locals, so modules and listeners can use the controller and
    // its root dispatcher right into their destructors.
    TreeTestController mc;
};

//==============================================================================
TEST_F (ModuleBase, ANewModuleHasTheDefaultsOfTheBase)
{
    TestModule m (&mc, "Module1");

    // -1 marks a module that has not been prepared; the values turn real with prepareToPlay at the
    // end of this test.
    EXPECT_EQ (m.getSampleRate(), -1.0);
    EXPECT_EQ (m.getLargestBlockSize(), -1);
    EXPECT_FALSE (m.isBypassed());
    EXPECT_FALSE (m.isOnAir());
    EXPECT_EQ (m.getParentProcessor (false), nullptr);
    EXPECT_EQ (m.getColour(), juce::Colour (0xff808080));
    EXPECT_EQ (m.getName(), "TestModule");
    EXPECT_EQ (m.getDefaultValue (0), 1.0f);
    EXPECT_EQ (m.getNumAttributes(), 4);
    EXPECT_EQ (m.createDocumentation(), nullptr);

    // Editor states: "BodyShown" and "Visible" on, "Solo" off, "Folded" not set.
    const juce::StringArray names { "Folded", "BodyShown", "Visible", "Solo" };

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (m.getEditorStateForIndex (i).toString(), names[i]);

    // Not set and off are different things: "Folded" is absent from the values, while "Solo" is
    // present and false. An export writes only the states that are present.
    EXPECT_FALSE (m.getEditorStateValues().contains ("Folded"));
    EXPECT_TRUE (m.getEditorState (Processor::BodyShown));
    EXPECT_TRUE (m.getEditorState (Processor::Visible));
    EXPECT_FALSE (m.getEditorState (Processor::Solo));
    EXPECT_TRUE (m.getEditorStateValues().contains ("Solo"));

    m.prepareToPlay (48000.0, 512);
    EXPECT_EQ (m.getSampleRate(), 48000.0);
    EXPECT_EQ (m.getLargestBlockSize(), 512);
}

TEST_F (ModuleBase, IdsKeepTheirTextAndHaveAnIdentifierOnlyWhenValid)
{
    struct Case
    {
        const char* id;
        bool hasIdentifier;
    };

    // An ID may hold any text, but an identifier allows only certain characters: a blank, a dot, a
    // non-ASCII letter or an empty text make it invalid. The umlaut is given as UTF-8 bytes, which
    // is why the texts go through fromUTF8.
    for (auto c : { Case { "Sampler1", true },
                    Case { "a_b-c:d#e@f$g%h", true },
                    Case { "with blank", false },
                    Case { "", false },
                    Case { "Umlaut\xc3\xa4", false },
                    Case { "dot.ted", false } })
    {
        TestModule m (&mc, juce::String::fromUTF8 (c.id));
        EXPECT_EQ (m.getId(), juce::String::fromUTF8 (c.id));
        EXPECT_EQ (m.getIDAsIdentifier().isValid(), c.hasIdentifier) << c.id;

        if (c.hasIdentifier)
        {
            EXPECT_EQ (m.getIDAsIdentifier().toString(), m.getId());
        }

        // setId follows the same rule.
        TestModule other (&mc, "Other");
        // Starts from a valid ID, so for the invalid cases this also shows that the old identifier
        // does not linger after the rename.
        other.setId (juce::String::fromUTF8 (c.id));
        EXPECT_EQ (other.getId(), juce::String::fromUTF8 (c.id));
        EXPECT_EQ (other.getIDAsIdentifier().isValid(), c.hasIdentifier) << c.id;
    }
}

TEST_F (ModuleBase, ParameterLookupByIndexAndIdentifier)
{
    TestModule m (&mc, "M", 3);

    EXPECT_EQ (m.getNumParameters(), 3);
    EXPECT_EQ (m.getIdentifierForParameterIndex (2).toString(), "P2");
    // With three parameters the valid indexes are 0 to 2. Both neighbours, -1 and 3, give an
    // invalid identifier and do not read past the list.
    EXPECT_FALSE (m.getIdentifierForParameterIndex (-1).isValid());
    EXPECT_FALSE (m.getIdentifierForParameterIndex (3).isValid());
    EXPECT_EQ (m.getParameterIndexForIdentifier (juce::Identifier ("P1")), 1);
    EXPECT_EQ (m.getParameterIndexForIdentifier (juce::Identifier ("Nope")), -1);

    TestModule none (&mc, "None", 0);
    EXPECT_EQ (none.getParameterIndexForIdentifier (juce::Identifier ("P0")), -1);

    // A static lookup that accepts a null module; it gives an empty text for that and for an index
    // the module does not have.
    EXPECT_EQ (Processor::getAttributeDisplayName (&m, 1), "P1");
    EXPECT_EQ (Processor::getAttributeDisplayName (&m, 7), "");
    EXPECT_EQ (Processor::getAttributeDisplayName (nullptr, 0), "");
}

//==============================================================================
// Records attribute changes through the module's own listener class.
struct RecordingAttributeListener : public Processor::AttributeListener
{
    // The listener is tied to the root dispatcher alone. It hears nothing until connectToProcessor
    // names a module and the attribute indexes.
    explicit RecordingAttributeListener (MainController& mc) : AttributeListener (mc.getRootDispatcher()) {}

    void onAttributeUpdate (Processor* p, uint16_t index) override { calls.push_back ({ p, index }); }

    std::vector<std::pair<Processor*, int>> calls;
};

TEST_F (ModuleBase, AttributeFortyIsSlotEightOfTheSecondAttributeSender)
{
    TestModule m (&mc, "Big", 64);

    // A raw connection to the second attribute sender's slot 8.
    RecordingSlotListener raw (mc.getRootDispatcher(), nullptr);

    // Attributes are spread over several senders, so the index splits into a sender and a slot: 40
    // = 1 * 32 + 8, the second sender's slot 8. Changing the number of slots per sender would
    // break this line.
    const uint8_t secondAttributeSender = dispatch::library::Processor::attributeSender + 1;
    ASSERT_TRUE (raw.connectToSingleSlot (m.getDispatcher(), secondAttributeSender, 8, dispatch::sendNotificationSync));

    RecordingAttributeListener listener (mc);
    const uint16_t indexes[] = { 40 };
    // The second argument is an array and the third its length, so the two have to be changed
    // together.
    listener.connectToProcessor (m, indexes, 1, dispatch::sendNotificationSync);

    m.setAttribute (40, 0.5f, dispatch::sendNotificationSync);

    EXPECT_EQ (m.getAttribute (40), 0.5f);
    ASSERT_EQ (raw.events.size(), 1u);
    EXPECT_EQ (raw.events[0].senderIndex, secondAttributeSender);
    EXPECT_TRUE (raw.events[0].bits.isBitSet (8));
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].first, &m);
    EXPECT_EQ (listener.calls[0].second, 40);

    // Other attributes, silent changes and indexes without a slot reach
    // neither of them; the value is still stored.
    m.setAttribute (8, 1.0f, dispatch::sendNotificationSync);
    m.setAttribute (40, 0.25f, dispatch::dontSendNotification);
    // Beyond the slots of a 64-attribute module. The call must neither wrap round to an existing
    // slot nor fail; -1 below does the same at the other end.
    m.setAttribute (700, 1.0f, dispatch::sendNotificationSync);
    m.setAttribute (-1, 1.0f, dispatch::sendNotificationSync);

    EXPECT_EQ (m.getAttribute (40), 0.25f);
    EXPECT_EQ (raw.events.size(), 1u);
    EXPECT_EQ (listener.calls.size(), 1u);
}

TEST_F (ModuleBase, AttributeListenersHearAsynchronousChangesOnceAtTheTick)
{
    TestModule m (&mc, "M", 8);
    RecordingAttributeListener listener (mc);
    const uint16_t indexes[] = { 3, 5 };
    listener.connectToProcessor (m, indexes, 2, dispatch::sendNotificationAsync);

    // Two changes of the same attribute before one tick. They are merged even though the value
    // goes to 1 and back to 0, and the listener gets only the index, so it has to read the current
    // value itself.
    m.setAttribute (3, 1.0f, dispatch::sendNotificationAsync);
    m.setAttribute (3, 0.0f, dispatch::sendNotificationAsync);
    EXPECT_TRUE (listener.calls.empty());

    ASSERT_TRUE (pumpUntil ([&] { return ! listener.calls.empty(); }));
    // Leaves time for a second delivery, which would make the count 2.
    pumpFor (80);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].second, 3);

    // Disconnected, it hears nothing more.
    listener.disconnect();
    // Attribute 5 was among the connected indexes, so only the disconnect explains the silence.
    // The change is synchronous and needs no pumping to prove it.
    m.setAttribute (5, 1.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.getConnectedProcessor(), nullptr);
}

TEST_F (ModuleBase, AListenerOutlivesItsModule)
{
    RecordingAttributeListener listener (mc);

    {
        TestModule m (&mc, "Short", 2);
        const uint16_t indexes[] = { 1 };
        listener.connectToProcessor (m, indexes, 1, dispatch::sendNotificationSync);
        m.setAttribute (1, 1.0f, dispatch::sendNotificationSync);
    }

    // The listener was not disconnected by hand: the module's end cleared the connection, so no
    // dangling pointer is handed out.
    EXPECT_EQ (listener.getConnectedProcessor(), nullptr);
    EXPECT_EQ (listener.calls.size(), 1u);
    // Disconnecting once more, after the module has already gone, has to be a call without effect.
    listener.disconnect();
}

//==============================================================================
struct RecordingBypassListener : public Processor::BypassListener
{
    explicit RecordingBypassListener (MainController& mc) : BypassListener (mc.getRootDispatcher()) {}

    void bypassStateChanged (Processor* p, bool b) override { calls.push_back ({ p, b }); }

    std::vector<std::pair<Processor*, bool>> calls;
};

TEST_F (ModuleBase, BypassChangesClearTheDisplayValuesAndReachBypassListeners)
{
    TestModule m (&mc, "M");
    RecordingBypassListener listener (mc);
    m.addBypassListener (&listener, dispatch::sendNotificationSync);

    // Non-zero values to start with, so that the test can tell clearing them from leaving them
    // alone.
    for (int i = 0; i < 4; ++i)
        m.setDisplayValue (i, 0.5f);

    // Unchanged: nothing sent, display values kept.
    m.setBypassed (false, dispatch::sendNotificationSync);
    // Setting the state it already has returns without side effects; otherwise each redundant call
    // would blank the display values.
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_EQ (m.getDisplayValue (1), 0.5f);

    m.setBypassed (true, dispatch::sendNotificationSync);
    EXPECT_TRUE (m.isBypassed());
    // The dispatch source keeps a bypass flag of its own, which has to follow the module's.
    EXPECT_TRUE (m.getDispatcher().isBypassed());

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (m.getDisplayValue (i), 0.0f);

    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].first, &m);
    EXPECT_TRUE (listener.calls[0].second);

    m.removeBypassListener (&listener);
    m.setBypassed (false, dispatch::sendNotificationSync);
    EXPECT_EQ (listener.calls.size(), 1u);
}

//==============================================================================
struct RecordingOtherListener : public Processor::OtherListener
{
    // A selection of 0 hears every slot, any other number only that slot. This makes 0 unusable as
    // the number of a single slot to listen to.
    RecordingOtherListener (Processor* p, int selection) : OtherListener (p, selection) {}

    void otherChange (Processor* p) override { calls.push_back (p); }

    std::vector<Processor*> calls;
};

TEST_F (ModuleBase, OtherListenersHearTheirSlotsOnTheMessageThread)
{
    TestModule m (&mc, "M");
    RecordingOtherListener all (&m, 0), onlyFour (&m, 4);

    m.sendOtherChangeMessage (2, dispatch::sendNotificationAsync);
    ASSERT_TRUE (pumpUntil ([&] { return ! all.calls.empty(); }));
    pumpFor (60);
    EXPECT_EQ (all.calls, std::vector<Processor*> { &m });
    EXPECT_TRUE (onlyFour.calls.empty());

    m.sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
    // One message on slot 4 reaches both listeners: onlyFour for the first time and `all` for the
    // second, after slot 2.
    ASSERT_TRUE (pumpUntil ([&] { return onlyFour.calls.size() == 1 && all.calls.size() == 2; }));

    // Slots above 5 are ignored.
    m.sendOtherChangeMessage (6, dispatch::sendNotificationAsync);
    m.sendOtherChangeMessage (-1, dispatch::sendNotificationAsync);
    // Silence cannot be waited for with a condition, so this pumps for a fixed time that is long
    // enough for a message to arrive.
    pumpFor (100);
    EXPECT_EQ (all.calls.size(), 2u);
    EXPECT_EQ (onlyFour.calls.size(), 1u);
}

TEST_F (ModuleBase, SetIdRenamesTheDispatchSourceAndAnnouncesItAtOnce)
{
    TestModule m (&mc, "Before");

    struct NameListener : public dispatch::Listener
    {
        using Listener::Listener;
        // Connections have to be removed here and not in a base destructor: by then the override
        // and the `names` list would be gone, and a call arriving in between would hit a
        // half-destroyed object.
        ~NameListener() override { removeAllConnections(); }
        // Reads the ID at the moment of the call, so recording "After" proves that the source was
        // renamed before the change was announced.
        void slotChanged (const dispatch::ListenerQueue::EventData& e) override { names.add (e.source->getDispatchId().toString()); }
        juce::StringArray names;
    } names (mc.getRootDispatcher(), nullptr);

    names.connectToSingleSlot (m.getDispatcher(), dispatch::library::Processor::nameAndColourSender, 0, dispatch::sendNotificationSync);

    EXPECT_EQ (m.getDispatcher().getDispatchId().toString(), "Before");
    m.setId ("After");
    // Exactly one entry: connecting did not send the current name, and the synchronous connection
    // delivered the change inside setId, without a pump.
    EXPECT_EQ (names.names, juce::StringArray { "After" });
    EXPECT_EQ (m.getDispatcher().getDispatchId().toString(), "After");
}

//==============================================================================
struct RecordingDeleteListener : public Processor::DeleteListener
{
    RecordingDeleteListener (std::vector<int>& l, int n) : log (l), number (n) {}

    void processorDeleted (Processor*) override { log.push_back (number); }
    // Offset by 100, so that a child-list update would stand out in the log from a deletion and
    // fail the comparison.
    void updateChildEditorList (bool) override { log.push_back (100 + number); }

    std::vector<int>& log;
    int number;
};

TEST_F (ModuleBase, DeleteListenersAreToldLastFirstOnceEachAndSkippedWhenDead)
{
    TestModule m (&mc, "M");
    std::vector<int> log;
    RecordingDeleteListener a (log, 1), b (log, 2);
    auto c = std::make_unique<RecordingDeleteListener> (log, 3);

    m.addDeleteListener (&a);
    m.addDeleteListener (&b);
    // A repeated registration is ignored: the count below is 3 and not 4, and the listener is told
    // once.
    m.addDeleteListener (&a);
    m.addDeleteListener (c.get());
    EXPECT_EQ (m.getNumDeleteListeners(), 3);

    // Dies without being removed from the module. The list has to notice this by itself, so the
    // order 3, 2, 1 becomes 2, 1.
    c.reset();
    m.sendDeleteMessage();
    EXPECT_EQ (log, (std::vector<int> { 2, 1 }));

    log.clear();
    m.removeDeleteListener (&b);
    // Removing a listener that is no longer registered must have no effect on the others.
    m.removeDeleteListener (&b);
    // Sending does not use up the list: the remaining listener hears the second message too.
    m.sendDeleteMessage();
    EXPECT_EQ (log, std::vector<int> { 1 });
}

TEST_F (ModuleBase, WeakReferencesReadNullOnceTheModuleIsGone)
{
    auto m = std::make_unique<TestModule> (&mc, "M");
    juce::WeakReference<Processor> ref (m.get());
    EXPECT_EQ (ref.get(), m.get());

    m.reset();
    EXPECT_EQ (ref.get(), nullptr);
}

using ModuleBaseThreads = ModuleBase;

// Threads that meet a new module make weak references to it at the same
// moment; once the module is gone every one of them reads null.
TEST_F (ModuleBaseThreads, WeakReferencesMadeOnSeveralThreadsAtOnceAllSeeTheModuleGo)
{
    // The threads collide only by chance in a single round, so the test repeats it with a new
    // module each time; an old one already has its shared reference state.
    constexpr int numThreads = 4, rounds = 200;

    for (int r = 0; r < rounds; ++r)
    {
        auto m = std::make_unique<TestModule> (&mc, "M");
        // Sized before the threads start, and each thread writes only its own element, so the
        // vector needs no lock and the module's reference state is the one thing they share.
        std::vector<juce::WeakReference<Processor>> refs ((size_t) numThreads);
        StartGate gate;
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back ([&, t]
            {
                // Holds the threads until all four are ready. Without the gate the first could be
                // done before the last one exists, and they would hardly ever overlap.
                gate.arriveAndWait();
                refs[(size_t) t] = m.get();
            });

        ASSERT_TRUE (gate.openWhenArrived (numThreads));

        // The joins come before the reset: the threads read `m`, and their references must be
        // complete before the module goes.
        for (auto& t : threads)
            t.join();

        m.reset();

        for (auto& ref : refs)
            ASSERT_EQ (ref.get(), nullptr) << "round " << r;
    }
}

} // namespace
} // namespace vantor::test
