// The controls of the scripted interface as host parameters, in the plug-in
// processor built from a test interface: which controls are published, their
// ranges, steps and texts, host automation reaching the control and the
// script, and changes made in the plug-in reaching the host as gestures,
// from the message thread, from an audio thread and while the host sets a
// value on another thread.

#include "frontend/processor/FrontendProcessor.h"
#include "frontend/HostNotificationScopes.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/processor/ScriptedControlAudioParameter.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ScriptedParameterSupport.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/controls/VaSlider.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{
namespace
{

class ScriptedParameters : public ::testing::Test
{
protected:
    ScriptedParameters()
    {
        p = createScriptedParameterProcessor();
        front = p->findInterfaceScriptProcessor();
        p->addListener (&recorder);
    }

    ~ScriptedParameters() override { p->removeListener (&recorder); }

    ScriptedControlAudioParameter* parameter (int index) const
    {
        return dynamic_cast<ScriptedControlAudioParameter*> (p->getParameters()[index]);
    }

    ScriptingApi::Content::ScriptComponent& component (const char* name) const
    {
        return *front->getScriptingContent()->getComponentWithName (name);
    }

    // A global of the script, read under the script lock (the script thread
    // may be writing it).
    juce::var global (const char* name) const
    {
        const LockHelpers::ScopedCheckedLock sl (p.get(), LockHelpers::Type::ScriptLock);
        return front->getEngine()->getRootObject()->getProperty (name);
    }

    void setGlobal (const char* name, const juce::var& value) const
    {
        const LockHelpers::ScopedCheckedLock sl (p.get(), LockHelpers::Type::ScriptLock);
        front->getEngine()->getRootObject()->setProperty (name, value);
    }

    std::unique_ptr<FrontendProcessor> p;
    JavascriptMidiProcessor* front = nullptr;
    HostRecorder recorder;
};

// The tests with threads of their own.
class ScriptedParameterThreads : public ScriptedParameters
{
};

} // namespace

TEST_F (ScriptedParameters, TheFourAutomatableTypesArePublishedInComponentOrder)
{
    ASSERT_NE (front, nullptr);
    ASSERT_EQ (p->getParameters().size(), 5);

    struct Case
    {
        const char* id;
        const char* name;
        ScriptedControlAudioParameter::Type type;
        int steps;
    };

    const Case cases[] = {
        { "Knob", "Knob", ScriptedControlAudioParameter::Type::Slider, 100 },
        { "Skewed", "Skewed Knob", ScriptedControlAudioParameter::Type::Slider, 100 },
        { "Btn", "Btn", ScriptedControlAudioParameter::Type::Button, 2 },
        { "Combo", "Combo", ScriptedControlAudioParameter::Type::ComboBox, 3 },
        { "Pnl", "Pnl", ScriptedControlAudioParameter::Type::Panel, 10000 },
    };

    for (int i = 0; i < 5; ++i)
    {
        auto* param = parameter (i);
        ASSERT_NE (param, nullptr) << i;
        EXPECT_EQ (param->getParameterID(), cases[i].id);
        EXPECT_EQ (param->getName (100), cases[i].name);
        EXPECT_EQ (param->getControlType(), cases[i].type) << cases[i].id;
        EXPECT_EQ (param->getNumSteps(), cases[i].steps) << cases[i].id;
        EXPECT_TRUE (param->isAutomatable());
    }

    // A panel without a step gets the smallest one; the middle position
    // skews the slider.
    EXPECT_FLOAT_EQ (parameter (4)->getRange().interval, 0.001f);
    EXPECT_NEAR (parameter (1)->getRange().skew, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (parameter (0)->getRange().skew, 1.0f);
    EXPECT_EQ (parameter (1)->getLabel(), " u");
    EXPECT_EQ (parameter (2)->getLabel(), "");

    // A second call adds nothing.
    p->addScriptedParameters();
    EXPECT_EQ (p->getParameters().size(), 5);
}

TEST_F (ScriptedParameters, TextsAndValuesForTexts)
{
    auto* button = parameter (2);
    auto* combo = parameter (3);
    auto* knob = parameter (0);

    EXPECT_EQ (button->getText (0.5f, 100), "Off");
    EXPECT_EQ (button->getText (0.51f, 100), "On");

    EXPECT_EQ (combo->getText (0.0f, 100), "One");
    EXPECT_EQ (combo->getText (0.5f, 100), "Two");
    EXPECT_EQ (combo->getText (1.0f, 100), "Three");

    // Texts read back give the host's 0 ... 1 scale.
    EXPECT_FLOAT_EQ (combo->getValueForText ("Two"), 0.5f);
    EXPECT_FLOAT_EQ (combo->getValueForText ("Three"), 1.0f);
    EXPECT_FLOAT_EQ (button->getValueForText ("On"), 1.0f);
    EXPECT_FLOAT_EQ (knob->getValueForText ("0.3"), 0.3f);
    EXPECT_FLOAT_EQ (knob->getValueForText ("7"), 1.0f);
    EXPECT_EQ (knob->getText (0.26f, 100), "0.3");
    EXPECT_EQ (parameter (4)->getText (0.55f, 100), "5");
}

TEST_F (ScriptedParameters, HostAutomationReachesTheControlAndTheScriptOnce)
{
    auto* knob = parameter (0);
    const auto before = (int) global ("controls");

    knob->setValue (0.42f);
    knob->setValue (0.42f);
    EXPECT_NEAR ((double) component ("Knob").getValue(), 0.42, 1e-6);
    EXPECT_NEAR (knob->getValue(), 0.42f, 1e-6f);

    ASSERT_TRUE (pumpUntil ([&] { return (int) global ("controls") > before; })) << "onControl after the host's change";
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ ((int) global ("controls"), before + 1);
    EXPECT_NEAR ((double) global ("lastControl"), 0.42, 1e-6);

    // The host's own change never travels back to it.
    pumpUntil ([] { return false; }, 100);
    EXPECT_TRUE (recorder.take().empty());
}

// A change the host never heard of (a MIDI controller drives the knob) lies
// between two host changes to the same value: the second still applies.
TEST_F (ScriptedParameters, TheHostsValueAppliesAgainAfterAChangeTheHostDidNotHear)
{
    auto* knob = parameter (0);
    knob->setValue (0.3f);

    {
        const ScopedHostNotificationSuppression learned;
        front->setAttribute (knob->getComponentIndex(), 0.7f, dispatch::sendNotificationSync);
    }

    ASSERT_NEAR ((double) component ("Knob").getValue(), 0.7, 1e-6);
    knob->setValue (0.3f);
    EXPECT_NEAR ((double) component ("Knob").getValue(), 0.3, 1e-6);
}

TEST_F (ScriptedParameters, AUserChangeReachesTheHostAsOneClampedGesture)
{
    struct Case
    {
        const char* id;
        float value;
        std::vector<std::string> expected;
    };

    const Case cases[] = {
        { "Knob", 0.25f, { "begin 0", "value 0 0.250", "end 0" } },
        { "Knob", 7.0f, { "begin 0", "value 0 1.000", "end 0" } },
        { "Knob", -2.0f, { "begin 0", "value 0 0.000", "end 0" } },
        { "Combo", 2.0f, { "begin 3", "value 3 0.500", "end 3" } },
        { "Unknown", 0.5f, {} },
        { "NotPublished", 0.5f, {} },
    };

    for (const auto& c : cases)
    {
        p->setScriptedPluginParameter (juce::Identifier (c.id), c.value);
        EXPECT_EQ (recorder.take(), c.expected) << c.id << " " << c.value;
    }

    // Through the control path of the script processor (as a widget's
    // change arrives): the same gesture, and no second control callback for
    // the host's echo.
    const auto before = (int) global ("controls");
    front->setAttribute (0, 0.75f, dispatch::sendNotificationSync);
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "begin 0", "value 0 0.750", "end 0" }));
    ASSERT_TRUE (pumpUntil ([&] { return (int) global ("controls") > before; })) << "onControl";
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ ((int) global ("controls"), before + 1);

    // Suppressed on this thread: nothing.
    {
        const ScopedHostNotificationSuppression suppression;
        front->setAttribute (0, 0.5f, dispatch::sendNotificationSync);
    }

    EXPECT_TRUE (recorder.take().empty());
}

// The host hands a user's change straight back: the control keeps the value
// as the user set it (off the step, or not exact through the skew) and the
// script hears of it once.
TEST_F (ScriptedParameters, TheHostsEchoOfAUserChangeLeavesTheControlAsItIs)
{
    const struct
    {
        int parameterIndex;
        const char* name;
        float value;
    } cases[] = { { 0, "Knob", 0.375f }, { 1, "Skewed", 0.37f }, { 1, "Skewed", 0.123f } };

    for (const auto& c : cases)
    {
        const auto before = (int) global ("controls");
        front->setAttribute (parameter (c.parameterIndex)->getComponentIndex(), c.value, dispatch::sendNotificationSync);
        EXPECT_EQ ((float) component (c.name).getValue(), c.value) << c.name << " " << c.value;

        ASSERT_TRUE (pumpUntil ([&] { return (int) global ("controls") > before; })) << "onControl";
        pumpUntil ([] { return false; }, 150);
        EXPECT_EQ ((int) global ("controls"), before + 1) << c.name << " " << c.value;
        recorder.take();
    }
}

// JUCE's VST3 host hands a change it is told of back to the parameter when
// the plug-in's controller no longer has that value: the control moved on
// meanwhile (the script thread set it while the message thread told the
// host). The control keeps its newer value. A different value the host
// sets on that thread meanwhile is the host's own and applies.
TEST_F (ScriptedParameters, TheHostsHandBackOfAValueTheControlLeftMeanwhileChangesNothing)
{
    const struct
    {
        const char* name;
        float hostSets, expected;
    } cases[] = { { "the told value handed back", 0.375f, 0.7f }, { "another value of the host's", 0.62f, 0.62f } };

    auto* knob = parameter (0);

    for (const auto& c : cases)
    {
        front->setAttribute (knob->getComponentIndex(), 0.1f, dispatch::sendNotificationSync);
        bool handedBack = false;

        recorder.onValue = [&]
        {
            if (std::exchange (handedBack, true))
                return;

            component ("Knob").setValue (0.7);
            knob->setValue (c.hostSets);
        };

        front->setAttribute (knob->getComponentIndex(), 0.375f, dispatch::sendNotificationSync);
        recorder.onValue = nullptr;

        ASSERT_TRUE (handedBack) << c.name << ": the host heard no value";
        EXPECT_NEAR ((double) component ("Knob").getValue(), (double) c.expected, 1e-6) << c.name;
        EXPECT_NEAR (knob->getValue(), c.expected, 1e-6f) << c.name;
        recorder.take();
    }
}

TEST_F (ScriptedParameters, EachChangeOfAWidgetDragReachesTheHostAsAGesture)
{
    ScriptContentComponent cc (*front);
    auto* knob = dynamic_cast<VaSlider*> (cc.getComponentFor (&component ("Knob")));
    ASSERT_NE (knob, nullptr);

    for (const auto value : { 0.3, 0.45 })
    {
        knob->setValue (value, juce::sendNotificationSync);
        const auto text = juce::String (value, 3).toStdString();
        EXPECT_EQ (recorder.take(), (std::vector<std::string> { "begin 0", "value 0 " + text, "end 0" })) << value;
        EXPECT_NEAR ((double) component ("Knob").getValue(), value, 1e-6);
    }
}

TEST_F (ScriptedParameterThreads, ChangesOnAnAudioThreadReachTheHostLaterAsOneGestureWithTheLastValue)
{
    p->prepareToPlay (44100.0, 512);
    HostBlock block (512, 0.0f);

    std::thread audio ([&]
    {
        p->processBlock (block.audio, block.midi);
        p->setScriptedPluginParameter ("Knob", 0.2f);
        p->setScriptedPluginParameter ("Knob", 0.6f);
        p->setScriptedPluginParameter ("Unknown", 0.6f);
    });

    audio.join();

    // Nothing reached the host on the audio thread.
    EXPECT_TRUE (recorder.take().empty());
    EXPECT_TRUE (parameter (0)->hasPendingValue());

    ASSERT_TRUE (pumpUntil ([&] { return ! parameter (0)->hasPendingValue(); })) << "the message thread's delivery";
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "begin 0", "value 0 0.600", "end 0" }));
}

// With no editor open the interface's updater is suspended soon after
// start-up: a change from an audio thread still reaches the host.
TEST_F (ScriptedParameterThreads, ChangesOnAnAudioThreadReachTheHostWhileNoEditorIsOpen)
{
    p->prepareToPlay (44100.0, 512);
    HostBlock block (512, 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return p->areInterfaceTimersSuspended(); })) << "the suspension without an editor";

    std::thread audio ([&]
    {
        p->processBlock (block.audio, block.midi);
        p->setScriptedPluginParameter ("Knob", 0.3f);
    });

    audio.join();
    EXPECT_TRUE (recorder.take().empty());

    ASSERT_TRUE (pumpUntil ([&] { return ! parameter (0)->hasPendingValue(); })) << "the delivery while suspended";
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "begin 0", "value 0 0.300", "end 0" }));
}

// As a VST3 host automates a parameter: JUCE's wrapper sets the value
// (setValueNotifyingHost) on the host's audio thread, more than a second
// after start-up, while no editor is open and the interface's timers rest.
// Each change reaches onControl once, with its value; so does a change from
// a host thread that is neither the audio nor the message thread.
TEST_F (ScriptedParameterThreads, HostAutomationReachesOnControlWithNoEditorOpen)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    p->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (pumpUntil ([&] { return p->areInterfaceTimersSuspended(); })) << "the suspension without an editor";
    pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - started > 1200.0; }, 2000);

    const struct
    {
        bool onAudioThread;
        float value;
    } cases[] = { { true, 0.25f }, { true, 0.5f }, { true, 0.75f }, { false, 0.3f }, { false, 0.6f } };

    // The host's audio thread lives through the whole automation, as a
    // host's does; it waits for each delivery between its blocks.
    std::atomic<int> step { -1 }, done { -1 };

    std::thread audio ([&]
    {
        HostBlock block (512, 0.0f);
        p->processBlock (block.audio, block.midi);

        for (int i = 0; i < (int) std::size (cases); ++i)
        {
            if (! cases[i].onAudioThread)
                continue;

            if (! waitFor ([&] { return step.load() >= i; }, Deadline (10000)) || step.load() != i)
                return;

            parameter (0)->setValueNotifyingHost (cases[i].value);
            p->processBlock (block.audio, block.midi);
            done = i;
        }
    });

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE ((c.onAudioThread ? "audio thread " : "other thread ") + juce::String (c.value));
        const auto before = (int) global ("controls");

        if (c.onAudioThread)
        {
            step = i;

            if (! pumpUntil ([&] { return done.load() == i; }))
            {
                ADD_FAILURE() << "the audio thread's block";
                break;
            }
        }
        else
        {
            std::thread other ([&] { parameter (0)->setValueNotifyingHost (c.value); });
            other.join();
        }

        if (! pumpUntil ([&] { return (int) global ("controls") > before; }))
        {
            ADD_FAILURE() << "onControl";
            break;
        }

        pumpUntil ([] { return false; }, 150);
        EXPECT_EQ ((int) global ("controls"), before + 1);
        EXPECT_NEAR ((double) global ("lastControl"), c.value, 1e-6);
        EXPECT_TRUE (p->areInterfaceTimersSuspended());
    }

    // (A failure above leaves the audio thread to its own deadline.)
    step = (int) std::size (cases);
    audio.join();
}

// As a DAW plays automation over consecutive blocks: the host hands each
// block's change to setValue on its audio thread just before the block, and
// the message thread takes none of them in between (the blocks come faster
// than its ticks). Each distinct value reaches onControl once, in the host's
// order, on the script thread; every sequence starts on a thread that never
// rendered before, as a VST3 host's first block does (its changes come
// before the block that makes the thread an audio thread of the engine).
TEST_F (ScriptedParameterThreads, EachHostValueOfConsecutiveBlocksReachesTheScriptOnceInTheHostsOrder)
{
    p->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (pumpUntil ([&] { return p->areInterfaceTimersSuspended(); })) << "the suspension without an editor";

    // Host parameters: 0 Knob, 2 Btn, 3 Combo (1 ... 3).
    struct Change
    {
        int parameter;
        float value;
    };

    const struct
    {
        const char* name;
        std::vector<Change> blocks;
        const char* heard;
    } cases[] = {
        { "eight distinct values",
          { { 0, 0.1f }, { 0, 0.2f }, { 0, 0.3f }, { 0, 0.4f }, { 0, 0.5f }, { 0, 0.6f }, { 0, 0.7f }, { 0, 0.8f } },
          "Knob=10 Knob=20 Knob=30 Knob=40 Knob=50 Knob=60 Knob=70 Knob=80 " },
        { "a button pressed for one block", { { 2, 1.0f }, { 2, 0.0f } }, "Btn=100 Btn=0 " },
        { "two controls alternating", { { 0, 0.3f }, { 3, 0.5f }, { 0, 0.6f }, { 3, 1.0f } }, "Knob=30 Combo=200 Knob=60 Combo=300 " },
        { "the same value twice", { { 0, 0.4f }, { 0, 0.4f } }, "Knob=40 " },
    };

    // Each case's thread waits until the end: a thread that ended may hand
    // its id to the next one, which the engine then knows as an audio
    // thread already.
    std::atomic<bool> release { false };
    std::vector<std::thread> hosts;

    const auto releaseHosts = [&]
    {
        release = true;

        for (auto& t : hosts)
            t.join();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pumpFor (100);
        setGlobal ("order", "");
        setGlobal ("offScriptThread", "");

        std::atomic<bool> done { false }, knownBefore { true };

        hosts.emplace_back ([&]
        {
            knownBefore = p->getKillStateHandler().isAudioThread();
            HostBlock block (512, 0.0f);

            for (const auto& change : c.blocks)
            {
                parameter (change.parameter)->setValue (change.value);
                p->processBlock (block.audio, block.midi);
            }

            done = true;
            waitFor ([&] { return release.load(); }, Deadline (60000));
        });

        if (! waitFor ([&] { return done.load(); }, Deadline (20000)))
        {
            releaseHosts();
            FAIL() << "the host thread's blocks did not end";
        }

        EXPECT_FALSE (knownBefore.load()) << "the engine knew the host's new thread as an audio thread before its first block";

        EXPECT_TRUE (pumpUntil ([&] { return global ("order").toString() == c.heard; }))
            << "onControl heard " << global ("order").toString();
        pumpFor (150);
        EXPECT_EQ (global ("order").toString(), c.heard) << "a value came again";
        EXPECT_EQ (global ("offScriptThread").toString(), "") << "onControl ran on the host's thread";
    }

    releaseHosts();
}

// More host changes than the queue holds before the message thread takes
// any: the oldest ones reach the script in order, the rest merge into the
// host's last value, and the console says so once (also for a second
// flood).
TEST_F (ScriptedParameterThreads, HostChangesBeyondTheQueueMergeAndTheConsoleSaysSoOnce)
{
    p->prepareToPlay (44100.0, 512);
    pumpFor (100);
    flushConsole (*p);

    constexpr auto queued = ProcessorWithScriptingContent::hostQueueSize;
    constexpr auto total = queued + 500;

    // "Pnl": 0 ... 10 by 0.001, so that every change is a distinct value.
    const auto valueOf = [] (int i) { return (float) (i + 1) / (float) (total + 1); };
    auto* panel = parameter (4);
    ASSERT_EQ (panel->getComponentId(), juce::Identifier ("Pnl"));

    for (int flood = 0; flood < 2; ++flood)
    {
        SCOPED_TRACE (flood == 0 ? "first flood" : "second flood");
        int before = 0;

        {
            const LockHelpers::ScopedCheckedLock sl (p.get(), LockHelpers::Type::ScriptLock);
            front->getEngine()->getRootObject()->setProperty ("order", "");
            before = (int) front->getEngine()->getRootObject()->getProperty ("controls");
        }

        std::thread audio ([&]
        {
            HostBlock block (512, 0.0f);
            p->processBlock (block.audio, block.midi);

            for (int i = 0; i < total; ++i)
                panel->setValue (flood == 0 ? valueOf (i) : valueOf (total - 1 - i));
        });

        audio.join();

        const auto last = 10.0 * (double) (flood == 0 ? valueOf (total - 1) : valueOf (0));
        ASSERT_TRUE (pumpUntil ([&] { return (int) global ("controls") >= before + queued + 1; }, 20000))
            << (int) global ("controls") - before << " calls";
        pumpFor (150);

        // The queue's changes and one merged change, the host's last.
        EXPECT_EQ ((int) global ("controls"), before + queued + 1);
        EXPECT_NEAR ((double) global ("lastControl"), last, 0.002);

        // Each value after the one before it in the host's order.
        auto heard = juce::StringArray::fromTokens (global ("order").toString(), " ", "");
        heard.removeEmptyStrings();
        ASSERT_EQ (heard.size(), queued + 1);
        double previous = flood == 0 ? -1.0 : 1.0e9;

        for (const auto& h : heard)
        {
            const auto v = h.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
            EXPECT_TRUE (flood == 0 ? v >= previous : v <= previous) << h << " after " << previous;
            previous = v;
        }
    }

    const auto console = flushConsole (*p);
    const auto text = juce::String ("some values of a control were merged");
    EXPECT_TRUE (console.contains (text)) << console;
    EXPECT_EQ (console.indexOf (text), console.lastIndexOf (text)) << console;
}

// A value the plug-in changed and has not told the host yet (its gesture
// waits for the message thread): the host's repeat of the value they last
// agreed on is older and leaves the control alone; once the host heard, its
// own change of the value applies again.
TEST_F (ScriptedParameterThreads, TheHostsRepeatOfAnOlderValueLeavesAChangeThatWaitsForTheHost)
{
    p->prepareToPlay (44100.0, 512);
    auto* knob = parameter (0);
    knob->setValue (0.3f);
    ASSERT_NEAR ((double) component ("Knob").getValue(), 0.3, 1e-6);

    std::thread audio ([&]
    {
        HostBlock block (512, 0.0f);
        p->processBlock (block.audio, block.midi);

        // The plug-in's change (a script or broadcaster on this thread), then
        // the host's repeat of 0.3 in the same block.
        component ("Knob").setValue (0.8);
        p->setScriptedPluginParameter ("Knob", 0.8f);
        knob->setValue (0.3f);
    });

    audio.join();
    EXPECT_NEAR ((double) component ("Knob").getValue(), 0.8, 1e-6) << "the host's older value replaced the plug-in's";

    ASSERT_TRUE (pumpUntil ([&] { return ! knob->hasPendingValue(); })) << "the message thread's delivery";
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "begin 0", "value 0 0.800", "end 0" }));

    knob->setValue (0.3f);
    EXPECT_NEAR ((double) component ("Knob").getValue(), 0.3, 1e-6);
}

// A state restored into a fresh instance before its first block runs the
// control paths' scripts on the message thread, where onControl copies Knob
// into Echo and calls Echo.changed(). That delivery runs at once there, as
// on the script thread: the script hears Echo and the host hears Echo's
// value before the restore returns. (Left for the interface dispatcher's
// next tick it came after the host's first change, which a late script
// thread may have turned into Echo's new value already: the host heard the
// restored value again and kept it.) The host's change in the first block
// then gives Echo its value for good.
TEST_F (ScriptedParameterThreads, TheRestoresOwnChangedCallsAreDeliveredBeforeTheHostsFirstChange)
{
    const char* script = "Content.makeFrontInterface(600, 400);\n"
                         "var order = \"\";\n"
                         "const var Knob = Content.addKnob(\"Knob\", 0, 0);\n"
                         "Knob.set(\"isPluginParameter\", true);\n"
                         "const var Echo = Content.addKnob(\"Echo\", 150, 0);\n"
                         "Echo.set(\"isPluginParameter\", true); Echo.set(\"saveInPreset\", false);\n"
                         "function onNoteOn()\n{\n\t\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\n"
                         "function onTimer()\n{\n\t\n}\n"
                         "function onControl(number, value)\n{\n"
                         "\torder = order + number.getId() + \"=\" + Math.round(value * 100) + \" \";\n"
                         "\tif (number == Knob) { Echo.setValue(value); Echo.changed(); }\n}\n";

    juce::MemoryBlock state;
    {
        auto saved = createScriptedParameterProcessor (script);
        auto* savedFront = saved->findInterfaceScriptProcessor();
        ASSERT_NE (savedFront, nullptr);
        savedFront->setAttribute (0, 0.9f, dispatch::sendNotificationSync);
        ASSERT_NEAR ((double) savedFront->getScriptingContent()->getComponentWithName ("Knob")->getValue(), 0.9, 1e-6);
        saved->getStateInformation (state);
    }

    p->removeListener (&recorder);
    p = createScriptedParameterProcessor (script);
    front = p->findInterfaceScriptProcessor();
    ASSERT_NE (front, nullptr);
    p->addListener (&recorder);
    ASSERT_FALSE (p->getKillStateHandler().isInitialised()) << "the instance rendered before its restore";
    setGlobal ("order", "");

    p->setStateInformation (state.getData(), (int) state.getSize());

    // No message was handled since the restore began. Echo's change waits
    // for the message thread to reach the host (as every change made inside
    // a changed() call does), ahead of anything the host sets from now on.
    EXPECT_EQ (global ("order").toString(), "Knob=90 Echo=90 ");
    EXPECT_NEAR ((double) component ("Echo").getValue(), 0.9, 1e-6);
    EXPECT_TRUE (parameter (1)->hasPendingValue()) << "Echo's change is not on its way to the host";

    // The host's first block sets Knob to 0.1.
    p->prepareToPlay (44100.0, 512);

    std::thread audio ([&]
    {
        HostBlock block (512, 0.0f);
        parameter (0)->setValue (0.1f);
        p->processBlock (block.audio, block.midi);
    });

    audio.join();

    const auto echoFollowed = [&] { return std::abs ((double) component ("Echo").getValue() - 0.1) < 1e-6 && ! parameter (1)->hasPendingValue(); };
    ASSERT_TRUE (pumpUntil (echoFollowed, 20000)) << "onControl did not copy the host's 0.1 into Echo, or Echo's change did not reach the host";
    pumpUntil ([] { return false; }, 200);

    EXPECT_TRUE (echoFollowed());
    EXPECT_EQ (global ("order").toString(), "Knob=90 Echo=90 Knob=10 Echo=10 ");

    std::string lastEcho;

    for (const auto& e : recorder.take())
        if (e.rfind ("value 1 ", 0) == 0)
            lastEcho = e;

    EXPECT_EQ (lastEcho, "value 1 0.100") << "the host's last value of Echo";
}

// While another thread builds a module tree (a preset load on the
// sample-loading thread holds the root dispatcher's build), a change the host
// made on an audio thread waits: its onControl would reach into the tree
// being built. It runs once, with its value, when the build ends.
TEST_F (ScriptedParameterThreads, AnAudioThreadsChangeWaitsForATreeBuildOfAnotherThread)
{
    p->prepareToPlay (44100.0, 512);
    pumpUntil ([] { return false; }, 100);
    const auto before = (int) global ("controls");
    std::atomic<bool> building { false }, release { false };

    std::thread loader ([&]
    {
        const dispatch::RootObject::ScopedTreeBuild build (p->getRootDispatcher());
        building = true;
        waitFor ([&] { return release.load(); }, Deadline (10000));
    });

    const auto ended = [&]
    {
        release = true;
        loader.join();
    };

    if (! waitFor ([&] { return building.load(); }, Deadline (10000)))
    {
        ended();
        FAIL() << "the other thread's build";
    }

    std::thread audio ([&]
    {
        HostBlock block (512, 0.0f);
        p->processBlock (block.audio, block.midi);
        parameter (0)->setValueNotifyingHost (0.4f);
    });

    audio.join();

    // Ticks come meanwhile; none delivers the change.
    pumpUntil ([] { return false; }, 200);
    const auto duringBuild = (int) global ("controls");
    ended();
    EXPECT_EQ (duringBuild, before) << "onControl ran while the tree was being built";

    ASSERT_TRUE (pumpUntil ([&] { return (int) global ("controls") > before; })) << "onControl after the build";
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ ((int) global ("controls"), before + 1);
    EXPECT_NEAR ((double) global ("lastControl"), 0.4, 1e-6);
}

TEST_F (ScriptedParameters, InsideAComponentsChangedCallTheHostHearsLater)
{
    {
        const ScopedComponentChangedCall changed;
        EXPECT_TRUE (p->insideComponentChangedCall());
        p->setScriptedPluginParameter ("Btn", 1.0f);
        EXPECT_TRUE (recorder.take().empty());
    }

    EXPECT_FALSE (p->insideComponentChangedCall());
    ASSERT_TRUE (pumpUntil ([&] { return ! parameter (2)->hasPendingValue(); })) << "the message thread's delivery";
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "begin 2", "value 2 1.000", "end 2" }));
}

// The host sets a value on its own thread over and over while the user moves
// another control on the message thread: every user change reaches the host.
TEST_F (ScriptedParameterThreads, AUserChangeWhileTheHostSetsAValueOnAnotherThreadReachesTheHost)
{
    std::atomic<bool> stop { false };
    std::atomic<int> hostCalls { 0 };

    std::thread host ([&]
    {
        for (int i = 0; ! stop.load() && i < 100000; ++i)
        {
            parameter (1)->setValue ((float) (i % 10) / 10.0f);
            hostCalls.fetch_add (1);
        }
    });

    ASSERT_TRUE (waitFor ([&] { return hostCalls.load() > 10; }, Deadline (10000))) << "the host thread's first calls";

    int userGestures = 0;

    for (int i = 0; i < 20; ++i)
    {
        p->setScriptedPluginParameter ("Btn", (float) (i % 2));

        for (const auto& e : recorder.take())
            if (e == "begin 2")
                ++userGestures;
    }

    stop = true;
    host.join();
    EXPECT_EQ (userGestures, 20);
}

} // namespace vantor::test
