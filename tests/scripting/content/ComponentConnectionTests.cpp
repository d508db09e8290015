// A component's connections: "processorId" and "parameterId" to a module
// of the instrument (its attribute, bypass, enabled state or modulation
// intensity, read back as the value), the option lists, and "automationID":
// the custom automation slot the component follows and drives, queued while
// the user-preset handler has no slots.

#include "core/tree/midi/MidiProcessor.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/CustomAutomationSourceManager.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace vantor::test
{
namespace
{

// A MIDI processor of the root chain with two parameters, "Alpha" and
// "Beta", that keep whatever they are given (NaN included).
class StoringProcessor : public MidiProcessor
{
public:
    StoringProcessor (MainController* mc, const juce::String& id) : MidiProcessor (mc, id)
    {
        addParameterName ("Alpha");
        addParameterName ("Beta");
        updateParameterSlots();
    }

    juce::Identifier getType() const override { return "StoringProcessor"; }
    juce::String getDescription() const override { return "keeps its values"; }
    void processEvent (VantorEvent&) override {}
    float getAttribute (int index) const override { return juce::isPositiveAndBelow (index, 2) ? values[index] : 0.0f; }

    void setInternalAttribute (int index, float v) override
    {
        if (juce::isPositiveAndBelow (index, 2))
            values[index] = v;
    }

    float values[2] = { 0.0f, 0.0f };
};

// An interface module with a knob "K" beside an instrument whose sine
// "Sine" holds the processor "Store" (MIDI chain) and the modulator "Mod"
// (gain chain).
struct Fixture
{
    explicit Fixture (const juce::String& extraInit = {})
    {
        auto* sine = new SineSynth (&mc, "Sine", 2);
        mc.getRootChain()->getHandler()->add (sine, nullptr);

        store = new StoringProcessor (&mc, "Store");
        store->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (store, nullptr);

        modulator = new TestTimeVariantModulator (&mc, "Mod", Modulation::GainMode);
        sine->getGainChain()->getHandler()->add (modulator, nullptr);

        module.doc ("onInit").setTextNow ("const var k = TestContent.addKnob(\"K\", 0, 0);\n" + extraInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    ScriptComponent& knob() { return module.component ("K"); }

    void set (const juce::String& property, const juce::String& text)
    {
        EXPECT_TRUE (module.run ("k.set(\"" + property + "\", \"" + text + "\");").wasOk());
    }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    StoringProcessor* store = nullptr;
    TestTimeVariantModulator* modulator = nullptr;
};

} // namespace

//==============================================================================
// The connection's index and the value it reads: 1 for a bypassed module's
// "Bypass", 0 for its "Enabled", 0 for an attribute that is not a normal
// float, the intensity of a modulator, -1 for an unknown parameter.
TEST (ComponentConnection, TheModuleAttributeIsReadBackAsTheValue)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        const char* processor;
        const char* parameter;
        bool bypassed;
        float alpha;
        int index;
        double value;
    };

    const Case cases[] = {
        { "Bypass of a bypassed module",    "Store", "Bypass",    true,  0.0f,    -3, 1.0 },
        { "Bypass of a playing module",     "Store", "Bypass",    false, 0.0f,    -3, 0.0 },
        { "Enabled of a bypassed module",   "Store", "Enabled",   true,  0.0f,    -4, 0.0 },
        { "Enabled of a playing module",    "Store", "Enabled",   false, 0.0f,    -4, 1.0 },
        { "an attribute",                   "Store", "Alpha",     false, 0.25f,    0, 0.25 },
        { "a NaN attribute",                "Store", "Alpha",     false, nan,      0, 0.0 },
        { "a subnormal attribute",          "Store", "Alpha",     false, 1.0e-40f, 0, 0.0 },
        { "the second attribute",           "Store", "Beta",      false, 0.0f,     1, 0.0 },
        { "a modulator's intensity",        "Mod",   "Intensity", false, 0.0f,    -2, 0.375 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        f.store->setBypassed (c.bypassed, dispatch::dontSendNotification);
        f.store->setInternalAttribute (0, c.alpha);
        f.modulator->setIntensity (0.375f);
        f.knob().setValue (-7.0);

        f.set ("processorId", c.processor);
        f.set ("parameterId", c.parameter);

        EXPECT_EQ (f.knob().getConnectedParameterIndex(), c.index);
        EXPECT_DOUBLE_EQ (f.knob().getValueAsDouble(), c.value);
    }

    // An unknown parameter connects nothing: the value stays as it was.
    Fixture f;
    f.knob().setValue (-7.0);
    f.set ("processorId", "Store");
    f.set ("parameterId", "Gamma");
    EXPECT_EQ (f.knob().getConnectedParameterIndex(), -1);
    EXPECT_DOUBLE_EQ (f.knob().getValueAsDouble(), -7.0);

    // A later change of the module is read through the script method.
    f.set ("parameterId", "Beta");
    f.store->setInternalAttribute (1, 0.5f);
    EXPECT_TRUE (f.module.run ("k.updateValueFromProcessorConnection();").wasOk());
    EXPECT_DOUBLE_EQ (f.knob().getValueAsDouble(), 0.5);

    // And the control path writes it back there.
    f.module.writeControlValue (0, 0.75);
    EXPECT_FLOAT_EQ (f.store->getAttribute (1), 0.75f);
}

// An empty "processorId" (or the default blank) clears the module and
// "parameterId"; an unknown module id connects nothing.
TEST (ComponentConnection, AnEmptyProcessorIdClearsTheParameter)
{
    for (const auto* cleared : { "", " " })
    {
        SCOPED_TRACE ("\"" + juce::String (cleared) + "\"");
        Fixture f;
        f.set ("processorId", "Store");
        f.set ("parameterId", "Alpha");
        ASSERT_EQ (f.knob().getConnectedProcessor(), f.store);

        f.set ("processorId", cleared);
        EXPECT_EQ (f.knob().getConnectedProcessor(), nullptr);
        EXPECT_EQ (f.knob().getConnectedParameterIndex(), -1);
        EXPECT_EQ (f.module.evaluate ("k.get(\"parameterId\")").toString(), "");
    }

    Fixture f;
    f.set ("processorId", "Nobody");
    EXPECT_EQ (f.knob().getConnectedProcessor(), nullptr);
    f.set ("parameterId", "Alpha");
    EXPECT_EQ (f.knob().getConnectedParameterIndex(), -1);
}

// The options: the instrument's module ids and "GlobalCable"; the connected
// module's parameters after "Bypass" and "Enabled" (and "Intensity" for a
// modulator); automation ids offer the empty text only while no slots
// exist.
TEST (ComponentConnection, TheOptionsListModulesAndTheConnectedModulesParameters)
{
    Fixture f;
    const auto processors = f.knob().getPropertyOptions ("processorId");
    EXPECT_EQ (processors[0], f.mc.getRootChain()->getId());
    EXPECT_TRUE (processors.contains ("Sine"));
    EXPECT_TRUE (processors.contains ("Store"));
    EXPECT_TRUE (processors.contains ("Mod"));
    EXPECT_EQ (processors[processors.size() - 1], "GlobalCable");

    EXPECT_TRUE (f.knob().getPropertyOptions ("parameterId").isEmpty());

    f.set ("processorId", "Mod");
    EXPECT_EQ (f.knob().getPropertyOptions ("parameterId").joinIntoString (","), "Bypass,Enabled,Intensity");

    f.set ("processorId", "Store");
    EXPECT_EQ (f.knob().getPropertyOptions ("parameterId").joinIntoString (","), "Bypass,Enabled,Alpha,Beta");

    EXPECT_EQ (f.knob().getPropertyOptions ("automationID"), juce::StringArray (""));
}

//==============================================================================
// Without custom automation slots every write of "automationID" queues a
// connection (and reports nothing); a deleted component's entry drops out
// at the next addition; the delivery tries each remaining one once.
TEST (ComponentConnection, AutomationIdsQueueWhileThereAreNoSlots)
{
    const ScopedMisuseTexts texts;
    Fixture f;
    auto& pending = f.mc.getUserPresetHandler().getPendingAutomationConnections();
    const auto before = pending.getNumListeners();

    f.set ("automationID", "Volume");
    f.set ("automationID", "Pan");
    EXPECT_EQ (pending.getNumListeners(), before + 2);

    // The empty text queues nothing.
    f.set ("automationID", "");
    EXPECT_EQ (pending.getNumListeners(), before + 2);

    {
        ScriptComponent::Ptr loose (new ScriptComponent (&f.module, &f.module.content(), "Loose", "ScriptSlider"));
        loose->setComponentProperty ("automationID", "Volume", false);
        EXPECT_EQ (pending.getNumListeners(), before + 3);
    }

    f.set ("automationID", "Width");
    EXPECT_EQ (pending.getNumListeners(), before + 3);

    // Delivered: nothing is found, nothing is reported, no component
    // connects.
    pending.sendMessage (juce::sendNotificationSync, true);
    pending.removeAllListeners();

    for (const auto& text : ScopedMisuseTexts::texts())
        EXPECT_FALSE (text.startsWith ("Automation ID")) << text;

    EXPECT_EQ (f.module.evaluate ("k.get(\"automationID\")").toString(), "Width");
}

//==============================================================================
namespace
{

using AutomationSlot = MainController::UserPresetHandler::CustomAutomationData;

const char* const countingCallback = "var cbCalls = 0;\ninline function onK(c, v) { cbCalls = cbCalls + 1; }\nk.setControlCallback(onK);";

// The slots of a JSON array, each seeing the ones before it.
AutomationSlot::List makeSlots (MainController& mc, const juce::String& json)
{
    AutomationSlot::List list;
    const auto descriptions = juce::JSON::parse (json);

    for (const auto& d : *descriptions.getArray())
        list.add (new AutomationSlot (list, &mc, list.size(), d));

    return list;
}

const char* const levelOnAlpha = R"([{"ID": "Pan", "connections": []},
                                     {"ID": "Level", "connections": [{"processorId": "Store", "parameterId": "Alpha"}]}])";

// The knob connected to "Level" of levelOnAlpha.
struct LevelFixture : public Fixture
{
    LevelFixture()
    {
        mc.getUserPresetHandler().enableCustomDataModel (false);
        slots = makeSlots (mc, levelOnAlpha);
        EXPECT_TRUE (mc.getUserPresetHandler().setCustomAutomationList (slots));
        set ("automationID", "Level");
        EXPECT_TRUE (knob().isConnectedToCustomAutomation());
    }

    AutomationSlot& level() { return *slots[1]; }

    AutomationSlot::List slots;
};

} // namespace

// A knob with "automationID" takes its slot's value at once, follows the
// slot one asynchronous delivery later without running its control
// callback, and sets the slot (and so the module) when it moves.
TEST (ComponentConnection, AKnobFollowsAndDrivesItsSlot)
{
    const ScopedMisuseTexts texts;
    Fixture f (countingCallback);
    f.mc.getUserPresetHandler().enableCustomDataModel (false);
    f.store->setInternalAttribute (0, 0.4f);

    auto slots = makeSlots (f.mc, levelOnAlpha);
    ASSERT_TRUE (f.mc.getUserPresetHandler().setCustomAutomationList (slots));
    auto& level = *slots[1];
    const auto callbacks = (int) f.module.global ("cbCalls");

    EXPECT_EQ (f.knob().getPropertyOptions ("automationID"), juce::StringArray ({ "", "Pan", "Level" }));

    f.set ("automationID", "Level");
    EXPECT_TRUE (f.knob().isConnectedToCustomAutomation());
    EXPECT_NEAR ((double) f.knob().getValue(), 0.4, 1.0e-6);

    level.call (0.7f, dispatch::sendNotificationSync);
    EXPECT_NEAR ((double) f.knob().getValue(), 0.4, 1.0e-6) << "followed before the delivery";
    f.mc.getCustomAutomationSourceManager().timerCallback();
    EXPECT_NEAR ((double) f.knob().getValue(), 0.7, 1.0e-6);
    EXPECT_EQ ((int) f.module.global ("cbCalls"), callbacks);

    // Moving the knob sets the slot, which sets the module; the slot takes
    // the change, so the control callback does not.
    f.module.setAttribute (0, 0.2f, dispatch::sendNotificationSync);
    EXPECT_FLOAT_EQ (level.getLastValue(), 0.2f);
    EXPECT_FLOAT_EQ (f.store->values[0], 0.2f);
    EXPECT_EQ ((int) f.module.global ("cbCalls"), callbacks);

    // An id the non-empty list does not have is reported and connects none.
    f.set ("automationID", "Nope");
    EXPECT_TRUE (texts.texts().contains ("Automation ID Nope wasn't found")) << texts.texts().joinIntoString ("|");
    EXPECT_FALSE (f.knob().isConnectedToCustomAutomation());

    // Unconnected, the knob follows nothing and its changes go to its
    // callback again.
    level.call (0.9f, dispatch::sendNotificationSync);
    f.mc.getCustomAutomationSourceManager().timerCallback();
    EXPECT_NEAR ((double) f.knob().getValue(), 0.2, 1.0e-6);

    f.set ("automationID", "Level");
    f.set ("automationID", "");
    EXPECT_FALSE (f.knob().isConnectedToCustomAutomation());
    EXPECT_FALSE (texts.texts().contains ("Automation ID  wasn't found"));
}

// An id written before the list exists connects when the list arrives, once:
// a later list leaves the component on the slot it found.
TEST (ComponentConnection, AnEarlyIdConnectsWhenTheListArrives)
{
    const ScopedMisuseTexts texts;
    Fixture f;
    auto& presets = f.mc.getUserPresetHandler();
    presets.enableCustomDataModel (false);

    f.set ("automationID", "Level");
    EXPECT_FALSE (f.knob().isConnectedToCustomAutomation());
    EXPECT_TRUE (texts.texts().isEmpty());
    EXPECT_GT (presets.getPendingAutomationConnections().getNumListeners(), 0);

    f.store->setInternalAttribute (0, 0.3f);
    auto slots = makeSlots (f.mc, levelOnAlpha);
    ASSERT_TRUE (presets.setCustomAutomationList (slots));

    EXPECT_TRUE (f.knob().isConnectedToCustomAutomation());
    EXPECT_NEAR ((double) f.knob().getValue(), 0.3, 1.0e-6);
    EXPECT_EQ (presets.getPendingAutomationConnections().getNumListeners(), 0);

    auto later = makeSlots (f.mc, levelOnAlpha);
    ASSERT_TRUE (presets.setCustomAutomationList (later));

    later[1]->call (0.8f, dispatch::sendNotificationSync);
    f.mc.getCustomAutomationSourceManager().timerCallback();
    EXPECT_NEAR ((double) f.knob().getValue(), 0.3, 1.0e-6) << "the later list's slot";

    slots[1]->call (0.6f, dispatch::sendNotificationSync);
    f.mc.getCustomAutomationSourceManager().timerCallback();
    EXPECT_NEAR ((double) f.knob().getValue(), 0.6, 1.0e-6) << "the slot it found";
}

// A knob's value for its slot may come on an audio thread while another
// thread changes a connection of the knob: the send does not wait for the
// change, and the value reaches the slot when the change lets go (a newer
// value sent meanwhile wins).
TEST (ComponentConnection, AValueMeetingAConnectionChangeReachesTheSlotLater)
{
    LevelFixture f;
    auto& knob = f.knob();
    auto& level = f.level();

    // Sends value while another thread holds the connection lock (as a
    // connection change does); answers whether the send came back before
    // that thread let go.
    const auto sendDuringAChange = [&knob] (double value)
    {
        std::atomic<bool> holding { false }, letGo { false }, released { false };

        std::thread changer ([&]
        {
            {
                const SpinReadWriteLock::ScopedWrite sw (knob.getConnectionLock());
                holding.store (true);
                waitFor ([&] { return letGo.load(); }, 3000);
                released.store (true);
            }
        });

        const auto held = waitFor ([&] { return holding.load(); }, 10000);
        EXPECT_TRUE (held) << "waited for the other thread to take the connection lock";

        EXPECT_TRUE (knob.sendToCustomAutomation (value));
        const auto returnedWhileHeld = held && ! released.load();
        letGo.store (true);
        changer.join();
        return returnedWhileHeld;
    };

    EXPECT_TRUE (sendDuringAChange (0.25)) << "the send waited for the connection change";
    EXPECT_FLOAT_EQ (level.getLastValue(), 0.0f) << "set before the change let go";

    // A change of a connection passes the waiting value on once it lets go.
    knob.connectToProcessorAttribute (nullptr, -1);
    EXPECT_FLOAT_EQ (level.getLastValue(), 0.25f);
    EXPECT_FLOAT_EQ (f.store->values[0], 0.25f);

    // A value that got through after one that waits replaces it.
    EXPECT_TRUE (sendDuringAChange (0.5));
    EXPECT_TRUE (knob.sendToCustomAutomation (0.75));
    knob.connectToProcessorAttribute (nullptr, -1);
    EXPECT_FLOAT_EQ (level.getLastValue(), 0.75f);
}

namespace
{

// The thread of a pass stopped in the lock's wait probe, until the test
// lets it go (the probe runs after the pass took its value and before it
// reads the connection).
struct StoppedPass
{
    std::atomic<std::thread::id> thread {};
    std::atomic<bool> stopped { false }, letGo { false };
};

std::atomic<StoppedPass*> stoppedPass { nullptr };
std::atomic<int> countedWaits { 0 };

void stopThePass() noexcept
{
    if (isCountingOnThisThread())
        countedWaits.fetch_add (1);

    auto* s = stoppedPass.load();

    if (s != nullptr && s->thread.load() == std::this_thread::get_id() && ! s->stopped.exchange (true))
        waitFor ([s] { return s->letGo.load(); }, 10000);
}

} // namespace

// A changing thread passes a waiting value on while a newer value from the
// audio thread gets through: the slot ends on the newer one (the older one
// reached the slot after it and stayed). The audio thread's sends neither
// wait nor allocate.
TEST (ComponentConnection, AWaitingValueNeverOverwritesANewerOne)
{
    LevelFixture f;
    auto& knob = f.knob();
    auto& level = f.level();
    StoppedPass pass;

    std::atomic<int> heap { 0 };

    const auto sendOnAnAudioThread = [&] (double value)
    {
        std::thread ([&]
        {
            f.mc.getKillStateHandler().registerAudioThread();
            const auto before = getHeapOperationCount();

            {
                const ScopedCounting counting;
                EXPECT_TRUE (knob.sendToCustomAutomation (value));
            }

            heap.fetch_add (getHeapOperationCount() - before);
            f.mc.getKillStateHandler().unregisterAudioThread();
        }).join();
    };

    countedWaits.store (0);
    stoppedPass.store (&pass);
    spin::setWaitProbe (&stopThePass);

    // A connection change holds the lock while the audio thread sends 0.25.
    auto change = std::make_unique<SpinReadWriteLock::ScopedWrite> (knob.getConnectionLock());
    sendOnAnAudioThread (0.25);
    ASSERT_FLOAT_EQ (level.getLastValue(), 0.0f);

    // The change's pass takes the waiting value and meets the lock taken
    // (by the next change); the audio thread's 0.75 gets through meanwhile.

    std::thread passer ([&]
    {
        pass.thread.store (std::this_thread::get_id());
        knob.passOnPendingAutomationValue();
    });

    const auto stopped = waitFor ([&] { return pass.stopped.load(); }, 10000);
    EXPECT_TRUE (stopped) << "waited for the pass to meet the lock";
    change.reset();

    sendOnAnAudioThread (0.75);
    pass.letGo.store (true);
    passer.join();

    spin::setWaitProbe (nullptr);
    stoppedPass.store (nullptr);

    EXPECT_FLOAT_EQ (level.getLastValue(), 0.75f) << "the waiting value came after the newer one";
    EXPECT_FLOAT_EQ (f.store->values[0], 0.75f);
    EXPECT_EQ (countedWaits.load(), 0) << "the audio thread waited for a lock";

    if (CORVANE_COUNTING_HOOKS)
        EXPECT_EQ (heap.load(), 0) << "heap calls of the audio thread's sends";
}

// An audio thread sends values for the slot while the message thread keeps
// changing a connection of the knob (each change holds the lock, then
// passes a waiting value on): every round ends on the audio thread's last
// value.
TEST (ComponentConnectionThreads, TheSlotEndsOnTheLatestValueWhileAConnectionChanges)
{
    LevelFixture f;
    auto& knob = f.knob();
    auto& level = f.level();
    constexpr int rounds = 40, valuesPerRound = 50;

    for (int round = 0; round < rounds; ++round)
    {
        const auto valueOf = [round] (int i) { return (double) (round * valuesPerRound + i) / (rounds * valuesPerRound); };
        std::atomic<bool> done { false };

        std::thread audio ([&]
        {
            f.mc.getKillStateHandler().registerAudioThread();

            for (int i = 1; i <= valuesPerRound; ++i)
                knob.sendToCustomAutomation (valueOf (i));

            f.mc.getKillStateHandler().unregisterAudioThread();
            done.store (true);
        });

        const Deadline deadline (10000);

        while (! done.load() && ! deadline.hasPassed())
        {
            knob.connectToProcessorAttribute (nullptr, -1);
            std::this_thread::yield();
        }

        audio.join();
        ASSERT_TRUE (done.load()) << "waited for the audio thread's values";
        ASSERT_FLOAT_EQ (level.getLastValue(), (float) valueOf (valuesPerRound)) << "round " << round;
    }
}

} // namespace vantor::test
