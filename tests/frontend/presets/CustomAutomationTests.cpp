// Custom automation slots: a slot's call (limits, snapping, the connections
// it drives and the announcement of its value), its JSON description, its
// three kinds of connection, and the user-preset handler's list of slots.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/ModuleStateManager.h"
#include "frontend/threads/KillStateHandler.h"
#include "tests/frontend/presets/CustomAutomationTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using Listener = dispatch::SingleValueSource<float>::Listener;

const char* levelSlot = R"({"ID": "Level", "min": 0, "max": 10, "stepSize": 1,
                            "connections": [{"processorId": "Sine", "parameterId": "Gain"}]})";

// Every (index, value) a listener hears.
struct HeardValues
{
    explicit HeardValues (MainController& mc) : listener (mc.getRootDispatcher(), nullptr, [this] (int i, float v) { heard.push_back ({ i, v }); }) {}

    std::vector<std::pair<int, float>> heard;
    Listener listener;
};

// The target of a broadcaster's listener.
struct ListOwner
{
    JUCE_DECLARE_WEAK_REFERENCEABLE (ListOwner)
};

// The attribute changes a module's listener hears.
struct HeardAttributes : public Processor::AttributeListener
{
    explicit HeardAttributes (MainController& mc) : AttributeListener (mc.getRootDispatcher()) {}
    void onAttributeUpdate (Processor*, uint16_t index) override { heard.push_back (index); }
    std::vector<int> heard;
};

//==============================================================================
// One table over the slot "Level" (0 ... 10, step 1) on the module's gain:
// what the module is given and what the slot stores.
TEST (CustomAutomationSlot, CallsLimitSnapAndPassTheValueOn)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float value;
        float expected;
    };

    for (const auto c : { Case { 3.4f, 3.0f }, Case { 12.0f, 10.0f }, Case { -1.0f, 0.0f }, Case { 6.6f, 7.0f },
                          Case { nan, 0.0f }, Case { inf, 0.0f }, Case { -inf, 0.0f }, Case { 1.0e-40f, 0.0f } })
    {
        AutomationFixture f;
        auto slot = f.makeSlot (levelSlot);
        f.sine->values[AutomatedModule::Gain].store (5.0f);

        slot->call (c.value, dispatch::sendNotificationSync);

        EXPECT_EQ (slot->getLastValue(), c.expected) << c.value;
        EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), c.expected) << c.value;
        EXPECT_EQ (f.sine->getCalls (AutomatedModule::Gain), 1) << c.value;
        EXPECT_EQ (slot->getLastCallArguments(), std::make_pair (0, c.expected)) << c.value;
    }
}

// The no-notification kind stores the value and the call arguments, calls
// no connection and announces nothing, now or later.
TEST (CustomAutomationSlot, NoNotificationStoresOnly)
{
    AutomationFixture f;
    auto slot = f.makeSlot (levelSlot, f.makeSlots (R"([{"ID": "First", "connections": []}])"));
    HeardValues sync (f.mc), async (f.mc);
    slot->getDispatcher().addValueListener (&sync.listener, false, dispatch::sendNotificationSync);
    slot->getDispatcher().addValueListener (&async.listener, false, dispatch::sendNotificationAsync);

    slot->call (3.4f, dispatch::dontSendNotification);
    f.flushAutomation();

    EXPECT_EQ (slot->getLastValue(), 3.0f);
    EXPECT_EQ (slot->getLastCallArguments(), std::make_pair (1, 3.0f));
    EXPECT_EQ (f.sine->getCalls (AutomatedModule::Gain), 0);
    EXPECT_TRUE (sync.heard.empty());
    EXPECT_TRUE (async.heard.empty());
}

// A filter that refuses the cable connection leaves the cable alone while
// the module is set.
TEST (CustomAutomationSlot, AFilterChoosesTheConnections)
{
    AutomationFixture f;
    auto slot = f.makeSlot (R"({"ID": "Both", "min": 0, "max": 10,
                                "connections": [{"processorId": "Sine", "parameterId": "Gain"}, {"cableId": "C"}]})");
    auto cable = f.cable ("C");
    CountingCableTarget counter;
    cable->registerTarget (&counter);
    const auto callsBefore = counter.calls.load();

    using Cable = AutomationSlot::CableConnection;
    slot->call (5.0f, dispatch::sendNotificationSync, [] (const AutomationSlot::ConnectionBase& c) { return dynamic_cast<const Cable*> (&c) == nullptr; });

    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 5.0f);
    EXPECT_EQ (cable->getValue(), 0.0);
    EXPECT_EQ (counter.calls.load(), callsBefore);

    // Without the filter the cable gets it too.
    slot->call (5.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (cable->getValue(), 1.0);
    EXPECT_EQ (counter.calls.load(), callsBefore + 1);

    cable->unregisterTarget (&counter);
}

// The dispatch slot "value" announces with the kind given: a synchronous
// listener hears the value before the call returns, the asynchronous ones
// at the next delivery, each listener on its own queue.
TEST (CustomAutomationSlot, TheValueIsAnnouncedWithTheKindGiven)
{
    struct Case
    {
        dispatch::DispatchType kind;
        size_t syncAtOnce, asyncLater, highPriorityLater;
    };

    for (const auto c : { Case { dispatch::sendNotificationSync, 1, 1, 1 }, Case { dispatch::sendNotificationAsync, 0, 1, 1 },
                          Case { dispatch::sendNotificationAsyncHiPriority, 0, 1, 1 } })
    {
        AutomationFixture f;
        auto slot = f.makeSlot (levelSlot);
        HeardValues sync (f.mc), async (f.mc), high (f.mc);
        slot->getDispatcher().addValueListener (&sync.listener, false, dispatch::sendNotificationSync);
        slot->getDispatcher().addValueListener (&async.listener, false, dispatch::sendNotificationAsync);
        slot->getDispatcher().addValueListener (&high.listener, false, dispatch::sendNotificationAsyncHiPriority);

        slot->call (4.0f, c.kind);

        EXPECT_EQ (sync.heard.size(), c.syncAtOnce) << c.kind;
        EXPECT_TRUE (async.heard.empty()) << c.kind;
        EXPECT_TRUE (high.heard.empty()) << c.kind;

        if (! sync.heard.empty())
        {
            EXPECT_EQ (sync.heard.front(), std::make_pair (0, 4.0f));
        }

        f.flushAutomation();

        EXPECT_EQ (async.heard.size(), c.asyncLater) << c.kind;
        EXPECT_EQ (high.heard.size(), c.highPriorityLater) << c.kind;
        ASSERT_FALSE (async.heard.empty());
        EXPECT_EQ (async.heard.front(), std::make_pair (0, 4.0f));
    }
}

// A slot set on an audio thread sets its module and its cable there, at
// once, but its synchronous listeners and the module's (which may lock) are
// not called there: the slot's value and the module's change reach every
// listener at the next deliveries on the message thread.
TEST (CustomAutomationSlot, OnAnAudioThreadTheListenersHearLater)
{
    AutomationFixture f;
    auto slot = f.makeSlot (R"({"ID": "Level", "min": 0, "max": 10,
                                "connections": [{"processorId": "Sine", "parameterId": "Gain"}, {"cableId": "C"}]})");
    HeardValues sync (f.mc), async (f.mc);
    slot->getDispatcher().addValueListener (&sync.listener, false, dispatch::sendNotificationSync);
    slot->getDispatcher().addValueListener (&async.listener, false, dispatch::sendNotificationAsync);

    HeardAttributes syncModule (f.mc), asyncModule (f.mc);
    const uint16_t gain[] = { AutomatedModule::Gain };
    syncModule.connectToProcessor (*f.sine, gain, 1, dispatch::sendNotificationSync);
    asyncModule.connectToProcessor (*f.sine, gain, 1, dispatch::sendNotificationAsync);

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        slot->call (0.5f, dispatch::sendNotificationSync);
    });

    audio.join();

    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 0.5f);
    EXPECT_EQ (f.cable ("C")->getValue(), 0.5);
    EXPECT_TRUE (sync.heard.empty());
    EXPECT_TRUE (syncModule.heard.empty());
    EXPECT_TRUE (async.heard.empty());
    EXPECT_TRUE (asyncModule.heard.empty());

    f.flushAutomation();
    f.mc.getProcessorHandler().timerCallback();

    for (const auto* heard : { &sync.heard, &async.heard })
        EXPECT_EQ (*heard, (std::vector<std::pair<int, float>> { { 0, 0.5f } }));

    for (const auto* heard : { &syncModule.heard, &asyncModule.heard })
        EXPECT_EQ (*heard, std::vector<int> { AutomatedModule::Gain });

    // On the message thread the synchronous ones hear it at once.
    slot->call (3.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (sync.heard.size(), 2u);
    EXPECT_EQ (sync.heard.back(), std::make_pair (0, 3.0f));
    EXPECT_EQ (syncModule.heard.size(), 2u);
    EXPECT_EQ (async.heard.size(), 1u);
}

//==============================================================================
// One table of descriptions: the result text and the connections made by
// the slot looked at (the list's slot of that index).
TEST (CustomAutomationSlot, DescriptionsGiveTheirResultsAndConnections)
{
    struct Case
    {
        const char* slots; // a JSON array, each slot seeing the ones before it
        int slotIndex;
        const char* result;
        int numConnections;
    };

    const Case cases[] = {
        { R"([{"ID": "A", "connections": [{"processorId": "Sine", "parameterId": "Gain"}, {"cableId": "C"}]}])", 0, "", 2 },
        { R"([{"ID": "", "connections": [{"processorId": "Sine", "parameterId": "Gain"}]}])", 0, "No ID", 1 },
        { R"([{"connections": [{"processorId": "Nope", "parameterId": "Gain"}]}])", 0, "No ID", 0 },
        { R"([{"ID": "A"}])", 0, "No connections", 0 },
        { R"([{"ID": "A", "connections": 5}])", 0, "No connections", 0 },
        { R"([{"ID": "A", "connections": [{"processorId": "Nope", "parameterId": "Gain"}, {"processorId": "Sine", "parameterId": "Gain"}]}])", 0,
          "Can't find processor / parameter with ID Nope.Gain", 0 },
        { R"([{"ID": "A", "connections": [{"processorId": "Sine", "parameterId": "Width"}]}])", 0,
          "Can't find processor / parameter with ID Sine.Width", 0 },
        { R"([{"ID": "A", "connections": [{"processorId": "Sine", "parameterId": "Gain"}, {"automationId": "Later"}, {"cableId": "C"}]},
              {"ID": "Later", "connections": []}])", 0, "Can't find automation ID for meta automation: Later", 1 },
        { R"([{"ID": "First", "connections": []}, {"ID": "A", "connections": [{"automationId": "First"}, {"cableId": "C"}]}])", 1, "", 2 },
        { R"([{"ID": "First", "connections": []}, {"ID": "A", "connections": [{"automationId": "first"}]}])", 1,
          "Can't find automation ID for meta automation: first", 0 },
        { R"([{"ID": "A", "connections": [{}]}])", 0, "unknown target type: {}", 0 },
        { R"([{"ID": "A", "connections": [{"processorId": "Sine", "parameterId": ""}]}])", 0,
          R"(unknown target type: {"processorId": "Sine", "parameterId": ""})", 0 },
        { R"([{"ID": "A", "connections": [7]}])", 0, "unknown target type: 7", 0 },
    };

    for (const auto& c : cases)
    {
        AutomationFixture f;
        auto list = f.makeSlots (c.slots);
        ASSERT_LT (c.slotIndex, list.size()) << c.slots;

        const auto* slot = list[c.slotIndex].get();
        EXPECT_EQ (slot->getLastResult().getErrorMessage(), c.result) << c.slots;
        EXPECT_EQ (slot->getNumConnections(), c.numConnections) << c.slots;
        EXPECT_EQ (slot->getIndex(), c.slotIndex);
    }
}

// The range: "middlePosition" sets the skew only from inside the open
// range (elsewhere the formula gives NaN or an infinity, which every
// conversion would carry to the host); a range without width reports 0 and
// takes its start from any host value.
TEST (CustomAutomationSlot, RangesStayUsable)
{
    struct Case
    {
        const char* extra;
        float skew;
    };

    for (const auto c : { Case { R"("middlePosition": 5)", 1.0f }, Case { R"("middlePosition": 2.5)", 0.5f },
                          Case { R"("middlePosition": -3)", 1.0f }, Case { R"("middlePosition": 0)", 1.0f },
                          Case { R"("middlePosition": 10)", 1.0f }, Case { R"("middlePosition": 12)", 1.0f },
                          Case { R"("middlePosition": "x")", 1.0f } })
    {
        AutomationFixture f;
        auto slot = f.makeSlot (juce::String (R"({"ID": "S", "min": 0, "max": 10, )") + c.extra + R"(, "connections": []})");

        EXPECT_FLOAT_EQ (slot->getRange().skew, c.skew) << c.extra;

        for (const auto v : { 0.0f, 2.5f, 5.0f, 10.0f })
        {
            EXPECT_TRUE (std::isfinite (slot->convertTo0to1 (v))) << c.extra;
            EXPECT_NEAR (slot->convertFrom0to1 (slot->convertTo0to1 (v)), v, 1.0e-4f) << c.extra;
        }
    }

    AutomationFixture f;
    auto flat = f.makeSlot (R"({"ID": "Flat", "min": 3, "max": 3, "middlePosition": 3, "connections": []})");
    auto reversed = f.makeSlot (R"({"ID": "Reversed", "min": 3, "max": -2, "connections": []})");

    for (auto* s : { flat.get(), reversed.get() })
    {
        EXPECT_EQ (s->getRange().start, 3.0f);
        EXPECT_EQ (s->getRange().end, 3.0f);
        EXPECT_EQ (s->getRange().skew, 1.0f);
        EXPECT_EQ (s->convertTo0to1 (3.0f), 0.0f);
        EXPECT_EQ (s->convertFrom0to1 (0.7f), 3.0f);

        s->call (8.0f, dispatch::sendNotificationSync);
        EXPECT_EQ (s->getLastValue(), 3.0f);
    }

    // Numbers that are no numbers, or far beyond float's range, give ranges
    // whose conversions stay finite.
    auto wild = f.makeSlot (R"({"ID": "Wild", "min": -1e300, "max": 1e300, "stepSize": -4, "connections": []})");
    EXPECT_TRUE (std::isfinite (wild->getRange().end - wild->getRange().start));
    EXPECT_EQ (wild->getRange().interval, 0.0f);
    EXPECT_FLOAT_EQ (wild->convertTo0to1 (0.0f), 0.5f);

    auto defaults = f.makeSlot (R"({"ID": "Defaults", "min": "abc", "connections": []})");
    EXPECT_EQ (defaults->getRange().start, 0.0f);
    EXPECT_EQ (defaults->getRange().end, 1.0f);
    EXPECT_TRUE (defaults->allowsHostAutomation());
    EXPECT_TRUE (defaults->allowsMidiAutomation());

    auto flags = f.makeSlot (R"({"ID": "Flags", "allowHostAutomation": false, "allowMidiAutomation": 0, "connections": []})");
    EXPECT_FALSE (flags->allowsHostAutomation());
    EXPECT_FALSE (flags->allowsMidiAutomation());
}

// A module connection starts the slot at the attribute's value (the last
// module connection's); a cable that does not exist yet is made.
TEST (CustomAutomationSlot, ConnectionsGiveTheStartAndMakeCables)
{
    AutomationFixture f;
    f.sine->values[AutomatedModule::Gain].store (0.25f);
    f.sine->values[AutomatedModule::Pan].store (0.75f);

    auto slot = f.makeSlot (R"({"ID": "S", "connections": [{"processorId": "Sine", "parameterId": "Gain"},
                                                            {"processorId": "Sine", "parameterId": "Pan"}, {"cableId": "Fresh"}]})");

    EXPECT_EQ (slot->getLastValue(), 0.75f);
    EXPECT_EQ (slot->getDispatcher().getValue(), 0.75f);
    EXPECT_EQ (slot->getLastCallArguments(), std::make_pair (0, 0.75f));
    EXPECT_EQ (f.sine->getCalls (AutomatedModule::Gain), 0);

    using Manager = nodalis::routing::GlobalRoutingManager;
    EXPECT_TRUE (Manager::getOrCreate (&f.mc)->getIdList (Manager::SlotType::Cable).contains ("Fresh"));
}

//==============================================================================
// The connections' display strings and validity.
TEST (CustomAutomationConnections, DisplayStringsAndValidity)
{
    AutomationFixture f;
    auto list = f.makeSlots (R"([{"ID": "Level", "connections": [{"processorId": "Sine", "parameterId": "Gain"}]},
                                 {"ID": "Meta", "connections": [{"automationId": "Level"}, {"cableId": "Level"},
                                                                {"processorId": "Sine", "parameterId": "Pan"}]}])");
    auto* level = list[0].get();
    auto* meta = list[1].get();

    EXPECT_EQ (level->getConnection (0)->getDisplayString(), "Sine::Gain");
    EXPECT_EQ (meta->getConnection (0)->getDisplayString(), "Automation: Level");
    EXPECT_EQ (meta->getConnection (1)->getDisplayString(), "Cable: Level");
    EXPECT_EQ (dynamic_cast<AutomationSlot::CableConnection*> (meta->getConnection (1))->getTargetId(), "Automation");
    EXPECT_TRUE (meta->hasMetaConnection());
    EXPECT_FALSE (level->hasMetaConnection());

    for (auto* s : { level, meta })
        for (int i = 0; i < s->getNumConnections(); ++i)
            EXPECT_TRUE (s->getConnection (i)->isValid());

    const AutomationSlot::CableConnection noCable (nullptr);
    EXPECT_EQ (noCable.getDisplayString(), "Unknown cable");
    EXPECT_FALSE (noCable.isValid());
    EXPECT_EQ (noCable.getLastValue(), 0.0f);

    const AutomationSlot::MetaConnection noTarget (nullptr);
    EXPECT_FALSE (noTarget.isValid());
    EXPECT_EQ (noTarget.getLastValue(), 0.0f);

    // An index of -1 is never valid, though the module lives.
    AutomationSlot::ProcessorConnection none (f.sine, -1);
    EXPECT_FALSE (none.isValid());
    EXPECT_EQ (none.getLastValue(), 0.0f);
    none.call (0.5f, dispatch::sendNotificationSync);
    EXPECT_EQ (f.sine->getCalls (AutomatedModule::Gain) + f.sine->getCalls (AutomatedModule::Pan), 0);

    // The module goes: its connection dangles and is skipped, the others
    // still work.
    auto* sine = f.sine;
    f.mc.getRoot().getHandler()->remove (sine, false);
    delete sine;
    f.sine = nullptr;

    EXPECT_EQ (level->getConnection (0)->getDisplayString(), "Dangling connection");
    EXPECT_FALSE (level->getConnection (0)->isValid());
    EXPECT_EQ (level->getConnection (0)->getLastValue(), 0.0f);

    meta->call (0.5f, dispatch::sendNotificationSync);
    EXPECT_EQ (level->getLastValue(), 0.5f);
    EXPECT_EQ (meta->getConnection (1)->getLastValue(), 0.5f);
}

// Slot to cable limited to 0 ... 1; cable to slot mapped into the slot's
// range, and the cable's other targets hear nothing back.
TEST (CustomAutomationConnections, CablesDriveAndFollowTheirSlots)
{
    AutomationFixture f;
    auto cable = f.cable ("Level");
    CountingCableTarget sender, listener;
    cable->registerTarget (&sender);
    cable->registerTarget (&listener);

    auto slot = f.makeSlot (R"({"ID": "Level", "min": 0, "max": 100,
                                "connections": [{"cableId": "Level"}, {"processorId": "Sine", "parameterId": "Gain"}]})");
    const auto senderBefore = sender.calls.load();
    const auto listenerBefore = listener.calls.load();

    slot->call (0.25f, dispatch::sendNotificationSync);
    EXPECT_EQ (cable->getValue(), 0.25);
    slot->call (5.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (cable->getValue(), 1.0);
    EXPECT_EQ (listener.calls.load(), listenerBefore + 2);

    cable->setValue (&sender, 0.5);

    EXPECT_EQ (slot->getLastValue(), 50.0f);
    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 50.0f);
    EXPECT_EQ (cable->getValue(), 0.5);
    EXPECT_EQ (sender.calls.load(), senderBefore + 2); // the slot's two calls above, nothing from its own value
    EXPECT_EQ (listener.calls.load(), listenerBefore + 3);
    EXPECT_EQ (slot->getConnection (0)->getLastValue(), 0.5f);

    cable->unregisterTarget (&sender);
    cable->unregisterTarget (&listener);
}

// A cable connection learns its slot only when every connection was made:
// one whose description failed later ignores its cable.
TEST (CustomAutomationConnections, ACableWithoutItsSlotIsIgnored)
{
    AutomationFixture f;
    auto slot = f.makeSlot (R"({"ID": "Half", "min": 0, "max": 10, "connections": [{"cableId": "C"}, {}]})");
    ASSERT_EQ (slot->getNumConnections(), 1);
    ASSERT_TRUE (slot->getLastResult().failed());

    auto* connection = dynamic_cast<AutomationSlot::CableConnection*> (slot->getConnection (0));
    ASSERT_NE (connection, nullptr);
    EXPECT_EQ (connection->getOwner(), nullptr);

    f.cable ("C")->setValue (nullptr, 0.7);
    EXPECT_EQ (slot->getLastValue(), 0.0f);

    // The slot still drives the cable.
    slot->call (5.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (f.cable ("C")->getValue(), 1.0);
}

// A value that came from a cable never goes back into it: a slot with two
// connections to one cable, or whose meta target shares its cable, ends
// its delivery (each went on calling the other's cable connection until
// the stack ran out), and every other target hears the value once.
TEST (CustomAutomationConnections, CableLoopsEndTheirDelivery)
{
    struct Case
    {
        const char* slots;
        const char* slotId;
        float expected;
    };

    for (const auto c : { Case { R"([{"ID": "Twice", "connections": [{"cableId": "C"}, {"cableId": "C"}]}])", "Twice", 0.3f },
                          Case { R"([{"ID": "Target", "connections": [{"cableId": "C"}]},
                                     {"ID": "Meta", "min": 0, "max": 2, "connections": [{"automationId": "Target"}, {"cableId": "C"}]}])", "Meta", 0.6f } })
    {
        AutomationFixture f;
        auto cable = f.cable ("C");
        CountingCableTarget sender, other;
        cable->registerTarget (&sender);
        auto list = f.makeSlots (c.slots);
        cable->registerTarget (&other);

        const auto senderBefore = sender.calls.load();
        const auto otherBefore = other.calls.load();

        cable->setValue (&sender, 0.3);

        for (auto* s : list)
        {
            if (s->getId() == c.slotId)
            {
                EXPECT_FLOAT_EQ (s->getLastValue(), c.expected) << c.slots;
            }
        }

        EXPECT_EQ (cable->getValue(), 0.3) << c.slots;
        EXPECT_EQ (other.calls.load(), otherBefore + 1) << c.slots;
        EXPECT_EQ (sender.calls.load(), senderBefore) << c.slots;

        cable->unregisterTarget (&sender);
        cable->unregisterTarget (&other);
    }
}

//==============================================================================
// The handler's list: only with the custom data model; lookups by id (case
// sensitive) and by index; the list broadcaster.
TEST (CustomAutomationList, TheHandlerHoldsTheListOfTheDataModel)
{
    {
        AutomationFixture f (false);
        auto list = f.makeSlots (R"([{"ID": "Level", "connections": []}])");
        EXPECT_FALSE (f.presets().setCustomAutomationList (list));
        EXPECT_EQ (f.presets().getNumCustomAutomationData(), 0);
        EXPECT_FALSE (f.presets().isUsingCustomAutomation());
    }

    AutomationFixture f;
    std::vector<bool> told;
    ListOwner owner;
    f.presets().getCustomAutomationBroadcaster().addListener (owner, [&told] (ListOwner&, bool b) { told.push_back (b); }, false);

    auto first = f.makeSlots (R"([{"ID": "Old", "connections": []}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (first));

    auto list = f.makeSlots (R"([{"ID": "Level", "connections": []}, {"ID": "Pan", "connections": []}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (list));
    EXPECT_EQ (told, (std::vector<bool> { true, true }));

    auto& h = f.presets();
    EXPECT_TRUE (h.isUsingCustomAutomation());
    EXPECT_EQ (h.getNumCustomAutomationData(), 2);
    EXPECT_EQ (h.findCustomAutomation ("Level").get(), list[0].get());
    EXPECT_EQ (h.findCustomAutomation ("level"), nullptr);
    EXPECT_EQ (h.findCustomAutomation ("Old"), nullptr);
    EXPECT_EQ (h.findCustomAutomation (1).get(), list[1].get());
    EXPECT_EQ (h.findCustomAutomation (-1), nullptr);
    EXPECT_EQ (h.findCustomAutomation (2), nullptr);
    EXPECT_EQ (h.getCustomAutomationIndex ("Pan"), 1);
    EXPECT_EQ (h.getCustomAutomationIndex ("Unknown"), -1);
    EXPECT_EQ (h.getCustomAutomationIds(), juce::StringArray ({ "Level", "Pan" }));

    EXPECT_TRUE (h.callCustomAutomation (1, 0.5f, dispatch::sendNotificationSync));
    EXPECT_EQ (list[1]->getLastValue(), 0.5f);
    EXPECT_FALSE (h.callCustomAutomation (2, 0.5f, dispatch::sendNotificationSync));

    // With an expected id only a slot of that id is set.
    const juce::String level ("Level"), pan ("Pan");
    EXPECT_FALSE (h.callCustomAutomation (1, 0.25f, dispatch::sendNotificationSync, &level));
    EXPECT_EQ (list[1]->getLastValue(), 0.5f);
    EXPECT_TRUE (h.callCustomAutomation (1, 0.25f, dispatch::sendNotificationSync, &pan));
    EXPECT_EQ (list[1]->getLastValue(), 0.25f);

    // The old list's slot went with it (nothing else held it).
    first.clear();
    EXPECT_EQ (h.getCustomAutomationList().size(), 2);

    f.presets().getCustomAutomationBroadcaster().removeListener (owner);
}

// updateFromConnection takes one connection's value (the index limited to
// the list) without calling any connection, and announces it at once.
TEST (CustomAutomationList, SlotsReadTheirConnections)
{
    AutomationFixture f;
    auto slot = f.makeSlot (R"({"ID": "Two", "connections": [{"processorId": "Sine", "parameterId": "Gain"},
                                                              {"processorId": "Sine", "parameterId": "Pan"}]})");
    auto empty = f.makeSlot (R"({"ID": "Empty", "connections": []})");
    HeardValues heard (f.mc), heardEmpty (f.mc);
    slot->getDispatcher().addValueListener (&heard.listener, false, dispatch::sendNotificationSync);
    empty->getDispatcher().addValueListener (&heardEmpty.listener, false, dispatch::sendNotificationSync);

    f.sine->values[AutomatedModule::Gain].store (0.2f);
    f.sine->values[AutomatedModule::Pan].store (0.6f);

    slot->updateFromConnection (7);
    EXPECT_EQ (slot->getLastValue(), 0.6f);
    slot->updateFromConnection (-3);
    EXPECT_EQ (slot->getLastValue(), 0.2f);
    EXPECT_EQ (heard.heard, (std::vector<std::pair<int, float>> { { 0, 0.6f }, { 0, 0.2f } }));

    f.sine->values[AutomatedModule::Gain].store (std::numeric_limits<float>::quiet_NaN());
    slot->updateFromConnection (0);
    EXPECT_EQ (slot->getLastValue(), 0.0f);

    empty->call (0.4f, dispatch::dontSendNotification);
    empty->updateFromConnection (0);
    EXPECT_EQ (empty->getLastValue(), 0.4f);
    EXPECT_TRUE (heardEmpty.heard.empty());

    EXPECT_EQ (f.sine->getCalls (AutomatedModule::Gain) + f.sine->getCalls (AutomatedModule::Pan), 0);
}

// A "Modules" restore leaves every slot at its first connection's value.
TEST (CustomAutomationList, AModuleRestoreRereadsTheSlots)
{
    AutomationFixture f;
    auto list = f.makeSlots (R"([{"ID": "Level", "connections": [{"processorId": "Sine", "parameterId": "Gain"}]},
                                 {"ID": "Pan", "connections": [{"processorId": "Sine", "parameterId": "Pan"},
                                                               {"processorId": "Sine", "parameterId": "Gain"}]}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (list));

    auto& states = f.mc.getModuleStateManager();
    states.addModule ("Sine", f.sine);

    f.sine->values[AutomatedModule::Gain].store (0.3f);
    f.sine->values[AutomatedModule::Pan].store (0.8f);
    const auto stored = states.exportAsValueTree();
    ASSERT_EQ (stored.getNumChildren(), 1);

    list[0]->call (0.9f, dispatch::sendNotificationSync);
    list[1]->call (0.1f, dispatch::sendNotificationSync);
    ASSERT_EQ (f.sine->getAttribute (AutomatedModule::Pan), 0.1f);
    ASSERT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 0.1f);

    states.restoreFromValueTree (stored);

    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 0.3f);
    EXPECT_EQ (list[0]->getLastValue(), 0.3f);
    EXPECT_EQ (list[1]->getLastValue(), 0.8f);
}

// A list replaced while an audio thread sets one of its slots: the
// replacement does not wait for the audio thread, whose reference is then
// the slot's last; the slot goes on the message thread at the
// control-change updater's next tick, not on the audio thread.
TEST (CustomAutomationList, ASlotLetGoOnAnAudioThreadGoesOnTheMessageThread)
{
    AutomationFixture f;
    auto list = f.makeSlots (juce::String ("[") + levelSlot + "]");
    ASSERT_TRUE (f.presets().setCustomAutomationList (list));
    list.clear();

    auto& sources = f.mc.getCustomAutomationSourceManager();
    ASSERT_EQ (sources.getNumSources(), 1);

    std::atomic<bool> inside { false }, replaced { false };
    f.sine->whileSetting = [&]
    {
        inside.store (true);
        waitFor ([&] { return replaced.load(); }, 5000);
    };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        f.presets().callCustomAutomation (0, 4.0f, dispatch::sendNotificationSync);
    });

    const auto wasInside = waitFor ([&] { return inside.load(); }, 5000);
    const auto wasReplaced = wasInside && f.presets().setCustomAutomationList ({});
    const auto sourcesWhileSetting = sources.getNumSources();

    replaced.store (true);
    audio.join();
    f.sine->whileSetting = nullptr;

    ASSERT_TRUE (wasInside) << "the audio thread inside the slot's call";
    ASSERT_TRUE (wasReplaced);
    EXPECT_EQ (sourcesWhileSetting, 1) << "the slot went while the audio thread set it";
    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 4.0f);
    EXPECT_EQ (sources.getNumSources(), 1) << "the slot went on the audio thread";

    f.mc.getControlChangeUpdater()->timerCallback();
    EXPECT_EQ (sources.getNumSources(), 0);
}

// A list replaced from inside a cable's delivery to one of its slots (a
// listener of the slot replaces it): the old slots, which would leave the
// cable and so wait for the very delivery that runs, go on the message
// thread.
TEST (CustomAutomationList, AListReplacedInsideACableDeliveryGoesLater)
{
    AutomationFixture f;
    auto list = f.makeSlots (R"([{"ID": "Level", "connections": [{"cableId": "C"}]}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (list));

    std::atomic<bool> replaced { false };
    Listener replacer (f.mc.getRootDispatcher(), nullptr, [&] (int, float)
    {
        if (! replaced.exchange (true))
            f.presets().setCustomAutomationList ({});
    });

    list[0]->getDispatcher().addValueListener (&replacer, false, dispatch::sendNotificationSync);
    list.clear();

    auto& sources = f.mc.getCustomAutomationSourceManager();
    ASSERT_EQ (sources.getNumSources(), 1);

    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        f.cable ("C")->setValue (nullptr, 0.5);
        done.store (true);
    });

    if (! waitFor ([&] { return done.load(); }, 5000))
    {
        worker.detach();
        FAIL() << "the cable's delivery that replaced the list never ended";
    }

    worker.join();
    EXPECT_TRUE (replaced.load());
    EXPECT_EQ (f.presets().getNumCustomAutomationData(), 0);
    EXPECT_EQ (sources.getNumSources(), 1) << "the slot went inside its own delivery";

    replacer.removeAllConnections();
    f.mc.getControlChangeUpdater()->timerCallback();
    EXPECT_EQ (sources.getNumSources(), 0);
}

//==============================================================================
// With the custom data model a MIDI assignment's "Attribute" names a slot:
// the controller sets the slot (127 its end), and the export names it again.
TEST (CustomAutomationMidi, AnAssignmentDrivesTheSlotItNames)
{
    AutomationFixture f;
    auto list = f.makeSlots (R"([{"ID": "Other", "connections": []},
                                 {"ID": "Level", "min": 0, "max": 10, "stepSize": 1,
                                  "connections": [{"processorId": "Sine", "parameterId": "Gain"}]}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (list));

    juce::ValueTree assignment ("Controller");

    for (const auto& p : { std::pair<const char*, juce::var> { "Controller", 64 }, { "Processor", "Sine" }, { "MacroIndex", -1 },
                           { "Start", 0.0 }, { "End", 10.0 }, { "FullStart", 0.0 }, { "FullEnd", 10.0 }, { "Skew", 1.0 },
                           { "Interval", 1.0 }, { "Converter", "" }, { "Attribute", "Level" }, { "Inverted", false } })
        assignment.setProperty (p.first, p.second, nullptr);

    juce::ValueTree tree ("MidiAutomation");
    tree.appendChild (assignment, nullptr);

    auto& midi = f.mc.getMidiControlAutomationHandler();
    midi.restoreFromValueTree (tree);

    struct Case
    {
        int controllerValue;
        float expected;
    };

    for (const auto c : { Case { 127, 10.0f }, Case { 64, 5.0f }, Case { 0, 0.0f } })
    {
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::controllerEvent (1, 64, c.controllerValue), 0);
        midi.applyToMidiBuffer (buffer);

        EXPECT_EQ (list[1]->getLastValue(), c.expected) << c.controllerValue;
        EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), c.expected) << c.controllerValue;
        EXPECT_EQ (list[0]->getLastValue(), 0.0f);
    }

    const auto exported = midi.exportAsValueTree();
    ASSERT_EQ (exported.getNumChildren(), 1);
    EXPECT_EQ (exported.getChild (0)["Attribute"].toString(), "Level");
    EXPECT_EQ (exported.getChild (0)["Processor"].toString(), "Sine");

    // A stored index without letters names the slot by position.
    assignment.setProperty ("Attribute", "0", nullptr);
    midi.restoreFromValueTree (tree);
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    midi.applyToMidiBuffer (buffer);
    EXPECT_EQ (list[0]->getLastValue(), 1.0f);
    EXPECT_EQ (midi.exportAsValueTree().getChild (0)["Attribute"].toString(), "Other");
}

// An assignment restored under the custom data model before the slots
// exist finds the slot of its id once the list arrives (and again after a
// list with another order); one whose text names a module parameter but no
// slot never drives the slot at that parameter's index.
TEST (CustomAutomationMidi, AnAssignmentRestoredBeforeTheSlotsFindsItsSlotLater)
{
    AutomationFixture f;

    const auto makeAssignment = [] (int controller, const char* attribute)
    {
        juce::ValueTree assignment ("Controller");

        for (const auto& p : { std::pair<const char*, juce::var> { "Controller", controller }, { "Processor", "Sine" },
                               { "MacroIndex", -1 }, { "Start", 0.0 }, { "End", 1.0 }, { "Skew", 1.0 }, { "Interval", 0.0 },
                               { "Attribute", attribute } })
            assignment.setProperty (p.first, p.second, nullptr);

        return assignment;
    };

    juce::ValueTree tree ("MidiAutomation");
    tree.appendChild (makeAssignment (20, "Level"), nullptr);
    tree.appendChild (makeAssignment (20, "Depth"), nullptr);
    tree.appendChild (makeAssignment (21, "Pan"), nullptr);

    auto& midi = f.mc.getMidiControlAutomationHandler();
    midi.restoreFromValueTree (tree);
    ASSERT_EQ (midi.getNumMappings(), 3) << "two assignments of one module to unresolved slots are both kept";

    const auto send = [&midi] (int controller, int value)
    {
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0);
        midi.applyToMidiBuffer (buffer);
    };

    // "Pan" is the module's parameter 1 and no slot: slot 1 stays untouched.
    auto list = f.makeSlots (R"([{"ID": "Level", "connections": []}, {"ID": "Other", "connections": []},
                                 {"ID": "Depth", "connections": []}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (list));

    send (21, 127);
    EXPECT_EQ (list[1]->getLastValue(), 0.0f) << "a module parameter's index drove an unrelated slot";

    send (20, 127);
    EXPECT_EQ (list[0]->getLastValue(), 1.0f);
    EXPECT_EQ (list[2]->getLastValue(), 1.0f);
    EXPECT_EQ (list[1]->getLastValue(), 0.0f);

    // A new list with another order: the ids find their slots again, and an
    // id that no slot has drives nothing and is exported as stored.
    auto reordered = f.makeSlots (R"([{"ID": "Depth", "connections": []}, {"ID": "Pan", "connections": []}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (reordered));

    send (20, 64);
    EXPECT_NEAR (reordered[0]->getLastValue(), 64.0f / 127.0f, 1.0e-6f);
    EXPECT_EQ (reordered[1]->getLastValue(), 0.0f) << "the unresolved \"Level\" drove the slot at its stale index";

    send (21, 127);
    EXPECT_EQ (reordered[1]->getLastValue(), 1.0f) << "\"Pan\" names a slot now";

    juce::StringArray exported;

    for (const auto& child : midi.exportAsValueTree())
        exported.add (child["Attribute"].toString());

    EXPECT_EQ (exported.joinIntoString (","), "Level,Depth,Pan");
}

} // namespace
} // namespace vantor::test
