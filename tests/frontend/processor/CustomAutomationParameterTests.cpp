// The host parameters of the custom automation slots: host values into the
// slot's range and slot values back to the host, echoes, the threads a
// report is made on, and the plug-in's parameter list (slots first).

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/CustomAutomationParameter.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/processor/ScriptedControlAudioParameter.h"
#include "project/EmbeddedProject.h"
#include "tests/frontend/presets/CustomAutomationTestSupport.h"
#include "tests/frontend/processor/ScriptedParameterSupport.h"
#include "tests/support/StubAudioProcessor.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{
namespace
{

std::vector<std::string> gesture (int index, const char* value)
{
    return { "begin " + std::to_string (index), "value " + std::to_string (index) + " " + value, "end " + std::to_string (index) };
}

// The slots "Level" (0 ... 100 on the module's gain), "Meta" (on "Level")
// and "Hidden" (no host parameter), published through a plug-in of their
// own whose updater the tests tick.
struct ParameterFixture : public AutomationFixture
{
    ParameterFixture()
    {
        slots = makeSlots (R"([{"ID": "Level", "min": 0, "max": 100, "connections": [{"processorId": "Sine", "parameterId": "Gain"}]},
                               {"ID": "Meta", "connections": [{"automationId": "Level"}]},
                               {"ID": "Hidden", "allowHostAutomation": false, "connections": []}])");
        EXPECT_TRUE (presets().setCustomAutomationList (slots));

        for (auto* s : slots)
            if (s->allowsHostAutomation())
                plugin.addParameter (new CustomAutomationParameter (s, &updater));

        plugin.addListener (&recorder);
    }

    ~ParameterFixture() { plugin.removeListener (&recorder); }

    CustomAutomationParameter& parameter (int index) { return *dynamic_cast<CustomAutomationParameter*> (plugin.getParameters()[index]); }
    AutomationSlot& level() { return *slots[0]; }

    AutomationSlot::List slots;
    PooledUIUpdater updater;
    StubAudioProcessor plugin;
    HostRecorder recorder;
};

} // namespace

//==============================================================================
// Host values into the slot's range, slot values back as normalised ones;
// what the host sets is not reported back and calls the connections once.
TEST (CustomAutomationParameters, HostAndSlotMeetInTheNormalisedRange)
{
    ParameterFixture f;
    auto& p = f.parameter (0);
    ASSERT_EQ (f.plugin.getParameters().size(), 2);

    EXPECT_EQ (p.getParameterID(), "Level");
    EXPECT_EQ (p.getName (100), "Level");
    EXPECT_EQ (p.getName (3), "Lev");
    EXPECT_EQ (p.getLabel(), "");
    EXPECT_FALSE (p.isMetaParameter());
    EXPECT_TRUE (f.parameter (1).isMetaParameter());

    p.setValue (0.25f);
    EXPECT_EQ (f.level().getLastValue(), 25.0f);
    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 25.0f);
    EXPECT_EQ (f.sine->getCalls (AutomatedModule::Gain), 1);
    EXPECT_FLOAT_EQ (p.getValue(), 0.25f);
    f.flushAutomation();
    EXPECT_TRUE (f.recorder.take().empty()) << "the host's own value came back";

    // A slot change (a script, a widget) reaches the host; the wrapper's
    // echo into setValue changes nothing.
    f.level().call (50.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.500"));
    EXPECT_FLOAT_EQ (p.getValue(), 0.5f);
    EXPECT_EQ (f.sine->getCalls (AutomatedModule::Gain), 2);

    // The same value again is nothing new to the host.
    f.level().call (50.0f, dispatch::sendNotificationSync);
    EXPECT_TRUE (f.recorder.take().empty());

    // A value that is no number reaches the host as 0; host values that are
    // none, or beyond 0 ... 1, come in limited.
    f.level().getDispatcher().setValue (std::numeric_limits<float>::quiet_NaN());
    f.level().getDispatcher().sendSlotChange (0, dispatch::sendNotificationSync);
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.000"));

    for (const auto& c : { std::make_pair (std::numeric_limits<float>::quiet_NaN(), 0.0f), std::make_pair (7.0f, 100.0f),
                          std::make_pair (-3.0f, 0.0f) })
    {
        p.setValue (c.first);
        EXPECT_EQ (f.level().getLastValue(), c.second) << c.first;
    }

    // Texts: the normalised value with two decimals, and back unchanged.
    EXPECT_FLOAT_EQ (p.getValueForText ("0.3"), 0.3f);
    EXPECT_FLOAT_EQ (p.getValueForText ("7"), 1.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("-2"), 0.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("abc"), 0.0f);
    EXPECT_EQ (p.getText (0.25f, 100), "0.25");
    EXPECT_EQ (p.getText (std::numeric_limits<float>::quiet_NaN(), 100), "0.00");
    EXPECT_EQ (p.getDefaultValue(), 0.0f);

    // A slot without width reports 0 and takes its start from any value.
    auto flat = f.makeSlot (R"({"ID": "Flat", "min": 3, "max": 3, "connections": []})");
    {
        CustomAutomationParameter flatParameter (flat.get(), &f.updater);
        EXPECT_EQ (flatParameter.getValue(), 0.0f);
        flatParameter.setValue (0.8f);
        EXPECT_EQ (flat->getLastValue(), 3.0f);
    }
}

// Echo suppression is per thread: a slot change on the message thread while
// the host sets a value on another thread reaches the host, and a host
// value that arrives while the message thread reports goes to the slot.
// (One flag shared by both threads dropped either.)
TEST (CustomAutomationParameters, EchoSuppressionIsPerThread)
{
    ParameterFixture f;
    auto& p = f.parameter (0);

    // The host's thread waits inside its set while the message thread
    // changes the slot.
    std::atomic<bool> hostInside { false }, release { false };
    std::atomic<std::thread::id> hostThread;

    f.sine->whileSetting = [&]
    {
        if (std::this_thread::get_id() != hostThread.load())
            return;

        hostInside.store (true);
        waitFor ([&] { return release.load(); }, 5000);
    };

    std::thread host ([&]
    {
        hostThread.store (std::this_thread::get_id());
        p.setValue (0.1f);
    });

    ASSERT_TRUE (waitFor ([&] { return hostInside.load(); }, 5000)) << "the host's set on its thread";
    f.level().call (70.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.700"));

    release.store (true);
    host.join();
    f.sine->whileSetting = nullptr;

    // The message thread reports; meanwhile the host sets a value on its
    // thread.
    std::atomic<bool> hostDone { false };

    f.recorder.onValue = [&]
    {
        f.recorder.onValue = nullptr;

        std::thread other ([&]
        {
            p.setValue (0.2f);
            hostDone.store (true);
        });

        other.join();
    };

    f.level().call (40.0f, dispatch::sendNotificationSync);
    EXPECT_TRUE (hostDone.load());
    EXPECT_EQ (f.level().getLastValue(), 20.0f) << "the host's value while the message thread reported";
    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 20.0f);
}

// One thread reports at a time: a slot change made on another thread while
// the message thread's gesture runs is left to the updater, which sends it
// as a gesture of its own (gestures of two threads interleaved before).
TEST (CustomAutomationParameters, OneThreadReportsAtATime)
{
    ParameterFixture f;

    f.recorder.onValue = [&]
    {
        f.recorder.onValue = nullptr;
        std::thread other ([&] { f.level().call (30.0f, dispatch::sendNotificationSync); });
        other.join();
    };

    f.level().call (60.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.600"));
    EXPECT_TRUE (f.parameter (0).hasPendingValue());

    f.updater.timerCallback();
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.300"));
    EXPECT_FLOAT_EQ (f.parameter (0).getValue(), 0.3f);
}

// A slot change on an audio thread is sent by the updater on the message
// thread as one gesture with the latest value; the slot's listener hearing
// it later on the message thread sends nothing more. The host's own value
// set on an audio thread is never reported back.
TEST (CustomAutomationParameters, AudioThreadReportsWaitForTheUpdater)
{
    ParameterFixture f;
    auto& p = f.parameter (0);

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        f.level().call (20.0f, dispatch::sendNotificationSync);
        f.level().call (40.0f, dispatch::sendNotificationSync);
    });

    audio.join();

    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Gain), 40.0f);
    EXPECT_TRUE (f.recorder.take().empty()) << "sent on the audio thread";
    EXPECT_TRUE (p.hasPendingValue());

    f.updater.timerCallback();
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.400"));
    EXPECT_FALSE (p.hasPendingValue());

    f.flushAutomation();
    f.updater.timerCallback();
    EXPECT_TRUE (f.recorder.take().empty());

    std::thread host ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        p.setValue (0.6f);
    });

    host.join();
    EXPECT_FLOAT_EQ (f.level().getLastValue(), 60.0f);
    EXPECT_FALSE (p.hasPendingValue());
    f.flushAutomation();
    f.updater.timerCallback();
    EXPECT_TRUE (f.recorder.take().empty()) << "the host's own value came back";
}

// A report waiting for the updater sends the slot's value at the tick: a
// host value set after the audio thread's change, or a later change made
// while another report ran, is what the host ends at (the stored value, or
// a report clearing the waiting one, left the host on an older value).
TEST (CustomAutomationParameters, TheUpdaterSendsTheSlotsLatestValue)
{
    ParameterFixture f;
    auto& p = f.parameter (0);

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        f.level().call (20.0f, dispatch::sendNotificationSync);
    });

    audio.join();
    ASSERT_TRUE (p.hasPendingValue());

    // The host sets its value on its own thread before the tick.
    p.setValue (0.6f);
    ASSERT_FLOAT_EQ (f.level().getLastValue(), 60.0f);

    f.updater.timerCallback();
    f.flushAutomation();
    f.updater.timerCallback();
    EXPECT_TRUE (f.recorder.take().empty()) << "the host has the slot's value already";
    EXPECT_FLOAT_EQ (p.getValue(), 0.6f);

    // A change on an audio thread stored while the message thread's report
    // runs is sent at the tick.
    f.recorder.onValue = [&]
    {
        f.recorder.onValue = nullptr;
        std::thread other ([&]
        {
            f.mc.getKillStateHandler().registerAudioThread();
            f.level().call (90.0f, dispatch::sendNotificationSync);
        });
        other.join();
    };

    f.level().call (10.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.100"));
    f.updater.timerCallback();
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.900"));
}

// A host value set on the host's thread after the message thread changed
// the slot but before its report went out: the report carries the older
// value, and the updater then sends the slot's (the host stayed on the
// report's value before).
TEST (CustomAutomationParameters, AHostValueOvertakenByAReportIsSentAgain)
{
    ParameterFixture f;
    auto& p = f.parameter (0);

    f.sine->whileSetting = [&]
    {
        f.sine->whileSetting = nullptr;
        std::thread host ([&] { p.setValue (0.2f); });
        host.join();
    };

    f.level().call (40.0f, dispatch::sendNotificationSync);
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.400"));
    ASSERT_FLOAT_EQ (f.level().getLastValue(), 20.0f) << "the host's value came after the message thread's";

    f.updater.timerCallback();
    EXPECT_EQ (f.recorder.take(), gesture (0, "0.200")) << "the host stayed on the report's older value";
    EXPECT_FLOAT_EQ (p.getValue(), 0.2f);

    f.flushAutomation();
    f.updater.timerCallback();
    EXPECT_TRUE (f.recorder.take().empty());
}

//==============================================================================
// The plug-in publishes the slots that allow host automation first, in slot
// order, then the scripted controls; its host parameters drive the slots.
TEST (CustomAutomationParameters, ThePluginPublishesTheSlotsFirst)
{
    auto project = EmbeddedProject::open();
    project.preset = juce::ValueTree();
    std::unique_ptr<FrontendProcessor> p (FrontendProcessor::create (std::move (project)));
    ASSERT_NE (p, nullptr);

    juce::ValueTree preset;
    ASSERT_TRUE (JsonTree::readFile (juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-knob.json"),
                                     "Processor", preset).wasOk());

    std::function<void (juce::ValueTree)> edit = [&] (juce::ValueTree v)
    {
        if (v["ID"].toString() == "Interface")
        {
            v.setProperty ("Script", scriptedParameterInterface(), nullptr);
            v.getChildWithName ("Content").removeAllChildren (nullptr);
        }

        for (auto c : v)
            edit (c);
    };

    edit (preset);
    p->getMainSynthChain()->setId (preset["ID"].toString());
    p->buildModuleTree (preset);

    auto& presets = p->getUserPresetHandler();
    presets.enableCustomDataModel (false);

    const auto rootId = p->getMainSynthChain()->getId();
    const auto json = "[{\"ID\": \"Level\", \"connections\": [{\"processorId\": \"" + rootId + "\", \"parameterId\": \"Gain\"}]},"
                      "{\"ID\": \"Private\", \"allowHostAutomation\": false, \"connections\": []},"
                      "{\"ID\": \"Meta\", \"connections\": [{\"automationId\": \"Level\"}]}]";

    AutomationSlot::List slots;
    const auto descriptions = juce::JSON::parse (json);

    for (const auto& d : *descriptions.getArray())
        slots.add (new AutomationSlot (slots, p.get(), slots.size(), d));

    ASSERT_TRUE (presets.setCustomAutomationList (slots));
    ASSERT_TRUE (slots[0]->getLastResult().wasOk()) << slots[0]->getLastResult().getErrorMessage();
    p->addScriptedParameters();

    juce::StringArray ids;

    for (auto* parameter : p->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->getParameterID());

    EXPECT_EQ (ids.joinIntoString (","), "Level,Meta,Knob,Skewed,Btn,Combo,Pnl");
    EXPECT_NE (dynamic_cast<CustomAutomationParameter*> (p->getParameters()[1]), nullptr);
    EXPECT_TRUE (p->getParameters()[1]->isMetaParameter());
    EXPECT_NE (dynamic_cast<ScriptedControlAudioParameter*> (p->getParameters()[2]), nullptr);

    p->getParameters()[0]->setValue (0.25f);
    EXPECT_FLOAT_EQ (slots[0]->getLastValue(), 0.25f);
    EXPECT_FLOAT_EQ (p->getMainSynthChain()->getAttribute (ModulatorSynth::Gain), 0.25f);

    p->getParameters()[1]->setValue (0.75f);
    EXPECT_FLOAT_EQ (slots[0]->getLastValue(), 0.75f);

    // A second call adds nothing.
    p->addScriptedParameters();
    EXPECT_EQ (p->getParameters().size(), 7);
}

} // namespace vantor::test
