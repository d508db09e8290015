// The content owner: components as module parameters, and where a control
// change goes (macro, module attribute, own callback, onControl) on which
// thread.

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

const char* const countingOnControl = "calls = calls + 1;\nlast = value;\nlastName = number.getId();\nTestContent.noteThread();";

// A compiled module with a knob "A" and a button "B" whose onControl counts
// its calls.
struct Fixture
{
    explicit Fixture (const juce::String& extraInit = {}, bool activeOnControl = true)
    {
        module.doc ("onInit").setTextNow ("var calls = 0;\nvar last = -1;\nvar lastName = \"\";\n"
                                          "const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                                          "const var b = TestContent.addButton(\"B\", 0, 0);\n" + extraInit);

        if (activeOnControl)
            module.doc ("onControl").setTextNow (onControlWith (countingOnControl));

        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        calls0 = calls();
    }

    int calls() { return (int) module.global ("calls"); }
    ScriptComponent& component (int index) { return *module.content().getComponent (index); }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    int calls0 = 0;
};

struct RecordingAttributeListener : public Processor::AttributeListener
{
    explicit RecordingAttributeListener (MainController& mc) : AttributeListener (mc.getRootDispatcher()) {}
    void onAttributeUpdate (Processor*, uint16_t index) override { indexes.push_back (index); }
    std::vector<int> indexes;
};

// A controller whose engine runs (blocks pass through the thread guard on a
// host audio thread), so that the message thread's tasks go to the script
// thread.
struct RunningFixture : public RunningContentFixture
{
    RunningFixture()
        : RunningContentFixture ("var calls = 0;\nvar last = -1;\nvar lastName = \"\";\n"
                                 "const var a = TestContent.addKnob(\"A\", 0, 0);",
                                 onControlWith (countingOnControl))
    {
    }

    int calls() { return (int) module.global ("calls"); }
};

} // namespace

//==============================================================================
TEST (ControlHandling, ComponentsAreTheModulesParameters)
{
    Fixture f;
    f.component (0).setValue (0.25);
    f.component (1).setComponentProperty ("defaultValue", 0.5, false);

    EXPECT_EQ (f.module.getNumParameters(), 2);
    EXPECT_FLOAT_EQ (f.module.getAttribute (0), 0.25f);

    for (const auto outside : { -1, 2, 100 })
        EXPECT_FLOAT_EQ (f.module.getAttribute (outside), 1.0f) << outside;

    EXPECT_FLOAT_EQ (f.module.getDefaultValue (1), 0.5f);
    EXPECT_FLOAT_EQ (f.module.getDefaultValue (0), 0.0f);
    EXPECT_FLOAT_EQ (f.module.getDefaultValue (7), 0.0f);

    EXPECT_EQ (f.module.getIdentifierForParameterIndex (1).toString(), "B");
    EXPECT_EQ (f.module.getParameterIndexForIdentifier ("B"), 1);
    EXPECT_EQ (f.module.getParameterIndexForIdentifier ("Nobody"), -1);

    // Past the components, the design's node of that index names it.
    juce::ValueTree extra ("Component");
    extra.setProperty ("id", "Later", nullptr);
    extra.appendChild (juce::ValueTree ("Component"), nullptr);
    auto design = f.module.content().getDesignTree();
    design.appendChild (extra, nullptr);
    EXPECT_EQ (f.module.parameterName (2).toString(), "Later");
    EXPECT_FALSE (f.module.parameterName (5).isValid());
    EXPECT_EQ (f.module.countPropertyNodes(), 4);

    // The parameter handler answers the same.
    auto& handler = f.module.getContentParameterHandler();
    EXPECT_EQ (handler.getNumParameters(), 2);
    EXPECT_EQ (handler.getParameterId (1).toString(), "B");
    EXPECT_EQ (handler.getParameterIndexForIdentifier ("A"), 0);
    EXPECT_FLOAT_EQ (handler.getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (handler.getParameter (5), 1.0f);

    // Setting an attribute sets the value and runs the control path.
    f.module.setAttribute (1, 1.0f, dispatch::dontSendNotification);
    EXPECT_DOUBLE_EQ ((double) f.component (1).getValue(), 1.0);
    EXPECT_EQ (f.calls(), f.calls0 + 1);
    EXPECT_EQ (f.module.global ("lastName").toString(), "B");

    handler.setParameter (0, 0.125f);
    EXPECT_FLOAT_EQ (f.module.getAttribute (0), 0.125f);
    EXPECT_EQ (f.calls(), f.calls0 + 2);

    // Outside the list nothing is set and nothing runs.
    f.module.setAttribute (9, 1.0f, dispatch::dontSendNotification);
    handler.setParameter (-1, 1.0f);
    EXPECT_EQ (f.calls(), f.calls0 + 2);
}

// A connected module attribute takes the change (and its slot message);
// intensity and the two bypass forms; numbers that are not finite go as 0,
// numbers beyond float's range as its limits.
TEST (ControlHandling, AConnectedModuleAttributeTakesTheChange)
{
    struct Case
    {
        const char* what;
        int index;
        double value;
        bool bypassed;
        float attribute;
    };

    const Case cases[] = {
        { "an attribute",           2, 0.75, false, 0.75f },
        { "infinity",               2, std::numeric_limits<double>::infinity(), false, 0.0f },
        { "not a number",           2, std::numeric_limits<double>::quiet_NaN(), false, 0.0f },
        { "a subnormal number",     2, 1.0e-310, false, 0.0f },
        { "beyond float's range",   2, 1.0e300, false, std::numeric_limits<float>::max() },
        { "below float's range",    2, -1.0e300, false, std::numeric_limits<float>::lowest() },
        { "bypass above 0.5",      -3, 0.7, true, 0.0f },
        { "bypass at 0.5",         -3, 0.5, false, 0.0f },
        { "enabled below 0.5",     -4, 0.3, true, 0.0f },
        { "enabled above 0.5",     -4, 0.9, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        TestModule target (&f.mc, "Target");
        RecordingAttributeListener listener (f.mc);
        const uint16_t indexes[] = { 2 };
        listener.connectToProcessor (target, indexes, 1, dispatch::sendNotificationSync);

        f.component (0).connectToProcessorAttribute (&target, c.index);
        f.module.writeControlValue (0, c.value);

        EXPECT_EQ (target.isBypassed(), c.bypassed);
        EXPECT_FLOAT_EQ (target.getAttribute (2), c.attribute);
        EXPECT_EQ (listener.indexes.size(), c.index == 2 ? 1u : 0u);

        // The attribute took it: no script callback.
        EXPECT_EQ (f.calls(), f.calls0);
    }

    // -2: the modulation intensity.
    Fixture f;
    TestTimeVariantModulator modulator (&f.mc, "Mod", Modulation::GainMode);
    f.component (0).connectToProcessorAttribute (&modulator, -2);
    f.module.writeControlValue (0, 0.4);
    EXPECT_FLOAT_EQ (modulator.getIntensity(), 0.4f);

    // A number beyond float's range is limited to it, not cast.
    f.module.writeControlValue (0, 1.0e300);
    EXPECT_TRUE (std::isfinite (modulator.getIntensity()));

    // A module that went leaves the change to the next destination.
    {
        TestModule gone (&f.mc, "Gone");
        f.component (1).connectToProcessorAttribute (&gone, 1);
    }

    f.module.writeControlValue (1, 1.0);
    EXPECT_EQ (f.calls(), f.calls0 + 1);
}

// A macro index of 0 to 7 gives the macro the value (limited to 0 ... 127)
// and ends; any other index is no macro: the change goes on to onControl.
TEST (ControlHandling, OnlyTheEightMacroSlotsTakeAChange)
{
    struct Case
    {
        int macroIndex;
        double value;
        bool macroTakesIt;
        float macroValue;
    };

    const Case cases[] = {
        { 2, 200.0, true, 127.0f },
        { 7, 64.0, true, 64.0f },
        { 0, -5.0, true, 0.0f },
        { 8, 64.0, false, 0.0f },
        { 1000, 64.0, false, 0.0f },
        { -1, 64.0, false, 0.0f },
        { -2, 64.0, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.macroIndex);
        Fixture f;
        auto* chain = f.mc.getMacroChain();
        ASSERT_NE (chain, nullptr);

        f.component (0).setMacroIndex (c.macroIndex);
        f.module.writeControlValue (0, c.value);

        EXPECT_EQ (f.calls(), f.calls0 + (c.macroTakesIt ? 0 : 1));

        for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
            EXPECT_FLOAT_EQ (chain->getMacroControlData (i)->getCurrentValue(), i == c.macroIndex ? c.macroValue : 0.0f) << i;

        EXPECT_FALSE (f.component (0).macroGuard.load());
    }

    // A component inside its own macro update goes on to the next
    // destination.
    Fixture f;
    f.component (0).setMacroIndex (3);
    f.component (0).macroGuard.store (true);
    f.module.writeControlValue (0, 10.0);
    EXPECT_EQ (f.calls(), f.calls0 + 1);
    EXPECT_FLOAT_EQ (f.mc.getMacroChain()->getMacroControlData (3)->getCurrentValue(), 0.0f);
}

// The component's own callback comes before onControl; an inactive
// onControl runs nothing.
TEST (ControlHandling, TheOwnCallbackComesFirstAndAnInactiveOnControlRunsNothing)
{
    Fixture f ("var cbCalls = 0;\nvar cbValue = -1;\ninline function cb(c, v) { cbCalls = cbCalls + 1; cbValue = v; }\n"
               "b.setControlCallback(cb);");

    // The compilation's restore ran the callback once already.
    const auto cbCalls0 = (int) f.module.global ("cbCalls");
    EXPECT_EQ (cbCalls0, 1);

    f.module.writeControlValue (1, 1.0);
    EXPECT_EQ ((int) f.module.global ("cbCalls"), cbCalls0 + 1);
    EXPECT_DOUBLE_EQ ((double) f.module.global ("cbValue"), 1.0);
    EXPECT_EQ (f.calls(), f.calls0);

    // Without it, onControl.
    f.module.writeControlValue (0, 0.5);
    EXPECT_EQ (f.calls(), f.calls0 + 1);

    // A recompilation drops the callback the old script set.
    f.module.doc ("onInit").setTextNow ("var calls = 0;\nvar last = -1;\nvar lastName = \"\";\n"
                                        "const var b = TestContent.addButton(\"B\", 0, 0);");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_FALSE (f.component (1).hasControlCallback());

    Fixture inactive ({}, false);
    inactive.module.writeControlValue (0, 0.5);
    EXPECT_EQ (inactive.calls(), inactive.calls0);
    EXPECT_EQ ((int) inactive.module.global ("last"), -1);
}

// The values a restore puts back run their control paths.
TEST (ControlHandling, RestoredValuesRunTheirControlPaths)
{
    Fixture f;
    auto values = f.module.content().exportAsValueTree();
    values.getChild (0).setProperty ("value", 0.5, nullptr);
    values.getChild (1).setProperty ("value", 1.0, nullptr);

    const auto before = f.calls();
    f.module.content().restoreAllControlsFromPreset (values);
    EXPECT_EQ (f.calls(), before + 2);
    EXPECT_FLOAT_EQ (f.module.getAttribute (0), 0.5f);
    EXPECT_DOUBLE_EQ ((double) f.module.global ("last"), 1.0);

    // A component whose "macroControl" names a macro moves it with its
    // value: "Macro 3", range 0 ... 10, value 5 sets the third macro to 63.5.
    f.component (0).setComponentProperty ("macroControl", "Macro 3", false);
    f.component (0).setComponentProperty ("max", 10.0, false);
    values.getChild (0).setProperty ("value", 5.0, nullptr);
    f.module.content().restoreAllControlsFromPreset (values);
    EXPECT_FLOAT_EQ (f.mc.getMacroChain()->getMacroControlData (2)->getCurrentValue(), 63.5f);
}

//==============================================================================
// On the script thread the change runs onControl at once; on the message
// thread it runs later, on the script thread.
TEST (ControlHandlingThreads, TheMessageThreadHandsTheChangeToTheScriptThread)
{
    RunningFixture f;
    const auto calls0 = f.calls();
    f.module.scriptThread.store (nullptr);

    // The script thread is held inside a task (with the script lock) while
    // the change is made: it waits as a task of its own.
    Gate gate;
    f.pool.addJob (Pool::Task::HighPriorityCallback, &f.module, [&gate] (JavascriptProcessor&)
    {
        gate.wait();
        return juce::Result::ok();
    });
    ASSERT_TRUE (pumpUntil ([&] { return gate.entered.load(); }));

    f.module.writeControlValue (0, 0.25);
    EXPECT_EQ (f.pool.getNumPendingTasks (Pool::Task::HighPriorityCallback), 1);
    EXPECT_EQ (f.module.scriptThread.load(), nullptr);

    gate.open.store (true);
    ASSERT_TRUE (pumpUntil ([&] { return f.calls() == calls0 + 1; }));
    EXPECT_EQ (f.module.scriptThread.load(), f.guard.getScriptThread());
    EXPECT_DOUBLE_EQ ((double) f.module.global ("last"), 0.25);

    std::atomic<int> seenInside { -1 };
    f.pool.addJob (Pool::Task::HighPriorityCallback, &f.module, [&] (JavascriptProcessor&)
    {
        f.module.writeControlValue (0, 0.5);
        seenInside.store ((int) f.module.getEngine()->getRootObject()->getProperty ("calls"));
        return juce::Result::ok();
    });

    ASSERT_TRUE (pumpUntil ([&] { return seenInside.load() >= 0; }));
    EXPECT_EQ (seenInside.load(), calls0 + 2);
}

// On an audio thread no script runs and nothing is allocated; the message
// thread hands the latest of the values on, once.
TEST (ControlHandlingThreads, AnAudioThreadsChangesWaitAndTheLatestRunsOnce)
{
    RunningFixture f;
    const auto calls0 = f.calls();
    int heapCalls = -1;
    bool ranThere = true;

    // Held back until all three are in.
    f.mc.getGlobalUIUpdater()->suspendTimer (true);

    // Waited for without the message loop: a timer of the message thread
    // running meanwhile (the slower the build, the likelier) could hand the
    // values on before the test looks at what waits.
    ExecutorThread audioThread;
    audioThread.callWithoutMessageLoop ([&]
    {
        f.guard.registerAudioThread();
        const auto before = getHeapOperationCount();

        {
            const ScopedCounting counting;

            for (const auto v : { 0.1f, 0.2f, 0.3f })
                f.module.setAttribute (0, v, dispatch::dontSendNotification);
        }

        heapCalls = getHeapOperationCount() - before;
        ranThere = f.module.scriptThread.load() == juce::Thread::getCurrentThreadId();
    });

    EXPECT_FALSE (ranThere);
    EXPECT_TRUE (f.module.content().getComponent (0)->isPending());
    EXPECT_FLOAT_EQ (f.module.getAttribute (0), 0.3f);

    f.mc.getGlobalUIUpdater()->suspendTimer (false);
    ASSERT_TRUE (pumpUntil ([&] { return f.calls() == calls0 + 1; }));
    EXPECT_FLOAT_EQ ((float) (double) f.module.global ("last"), 0.3f);
    EXPECT_EQ (f.module.scriptThread.load(), f.guard.getScriptThread());

    pumpFor (100);
    EXPECT_EQ (f.calls(), calls0 + 1);
    EXPECT_FALSE (f.module.content().getComponent (0)->isPending());

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }
}

namespace
{

std::atomic<int> audioThreadWaits { 0 };

void countAudioThreadWaits() noexcept
{
    if (isCountingOnThisThread())
        audioThreadWaits.fetch_add (1);
}

} // namespace

// An audio thread's changes meet a connection change on another thread
// (which holds the connection's lock and connects another module
// meanwhile): the audio thread neither waits nor allocates, and the message
// thread passes the latest value on to the module connected then, without
// a script callback.
TEST (ControlHandlingThreads, AnAudioThreadsChangeDuringAConnectionChangeReachesTheNewModuleLater)
{
    RunningFixture f;
    const auto calls0 = f.calls();
    auto& knob = *f.module.content().getComponent (0);
    TestModule before (&f.mc, "Before"), after (&f.mc, "After");
    knob.connectToProcessorAttribute (&before, 2);

    int heapCalls = -1;
    audioThreadWaits.store (0);
    spin::setWaitProbe (&countAudioThreadWaits);

    auto change = std::make_unique<SpinReadWriteLock::ScopedWrite> (knob.getConnectionLock());

    ExecutorThread audioThread;
    const auto returned = audioThread.callWithoutMessageLoop ([&]
    {
        f.guard.registerAudioThread();
        const auto heap0 = getHeapOperationCount();

        {
            const ScopedCounting counting;

            // A script's read of the connected value skips it meanwhile.
            knob.updateValueFromProcessorConnection();

            for (const auto v : { 0.1f, 0.2f, 0.3f })
                f.module.setAttribute (0, v, dispatch::dontSendNotification);
        }

        heapCalls = getHeapOperationCount() - heap0;
    });

    // The thread that changes the connection (it owns the lock already).
    knob.connectToProcessorAttribute (&after, 2);
    change.reset();
    spin::setWaitProbe (nullptr);

    EXPECT_TRUE (returned) << "waited for the audio thread's changes while the connection changed";
    EXPECT_EQ (audioThreadWaits.load(), 0) << "waits of the audio thread";
    EXPECT_FLOAT_EQ (before.getAttribute (2), 0.0f);

    EXPECT_TRUE (pumpUntil ([&] { return after.getAttribute (2) == 0.3f; }))
        << "waited for the message thread to pass the latest value on to the module connected now";
    EXPECT_FLOAT_EQ (before.getAttribute (2), 0.0f);

    // A later change from the audio thread goes straight through.
    audioThread.callWithoutMessageLoop ([&] { f.module.setAttribute (0, 0.6f, dispatch::dontSendNotification); });
    EXPECT_FLOAT_EQ (after.getAttribute (2), 0.6f);

    pumpFor (50);
    EXPECT_FLOAT_EQ (after.getAttribute (2), 0.6f);
    EXPECT_EQ (f.calls(), calls0) << "a connected module took every change: no script callback";

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }
}

// A change meets a connection change that removes the module, the next one
// finds no connection and waits for the script: the message thread hands
// the latest value to the script once, not once for each kind that waited.
TEST (ControlHandlingThreads, AChangeDuringADisconnectionAndALaterOneRunTheScriptOnce)
{
    RunningFixture f;
    const auto calls0 = f.calls();
    auto& knob = *f.module.content().getComponent (0);
    TestModule before (&f.mc, "Before");
    knob.connectToProcessorAttribute (&before, 2);

    f.mc.getGlobalUIUpdater()->suspendTimer (true);
    auto change = std::make_unique<SpinReadWriteLock::ScopedWrite> (knob.getConnectionLock());

    ExecutorThread audioThread;
    audioThread.callWithoutMessageLoop ([&]
    {
        f.guard.registerAudioThread();
        f.module.setAttribute (0, 0.1f, dispatch::dontSendNotification);
    });

    knob.connectToProcessorAttribute (nullptr, 2);
    change.reset();

    audioThread.callWithoutMessageLoop ([&] { f.module.setAttribute (0, 0.2f, dispatch::dontSendNotification); });

    f.mc.getGlobalUIUpdater()->suspendTimer (false);
    ASSERT_TRUE (pumpUntil ([&] { return f.calls() >= calls0 + 1; })) << "waited for the script to take the latest value";
    pumpFor (100);
    EXPECT_EQ (f.calls(), calls0 + 1);
    EXPECT_FLOAT_EQ ((float) (double) f.module.global ("last"), 0.2f);
    EXPECT_FLOAT_EQ (before.getAttribute (2), 0.0f);
}

// More components than the queue holds change on an audio thread at once:
// the ones beyond it keep their value and run no script code, and their
// slot is free again, so that their next change is delivered.
TEST (ControlHandlingThreads, ChangesBeyondTheWaitingQueueAreDroppedWithoutBlockingTheirSlot)
{
    // A sanitizer's build runs the thousand additions of onInit past the
    // script's time limit.
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "too slow for the script time limit under a sanitizer";

    RunningFixture f;
    constexpr int extra = 6;
    constexpr int total = ProcessorWithScriptingContent::pendingQueueSize + extra;

    f.module.doc ("onInit").setTextNow ("var calls = 0;\nvar last = -1;\nvar lastName = \"\";\n"
                                        "for (var i = 0; i < " + juce::String (total) + "; i++)\n"
                                        "    TestContent.addKnob(\"K\" + i, 0, 0);");

    // A thousand components compile slowly in a sanitizer's build.
    ASSERT_TRUE (compileAndWait (f.module, 60000).r.wasOk());
    // The fixture's knob "A" stays first.
    const auto count = f.module.content().getNumComponents();
    ASSERT_EQ (count, total + 1);
    ASSERT_TRUE (pumpUntil ([&] { return ! f.pool.isBusy(); }, 60000));
    const auto calls0 = f.calls();

    f.mc.getGlobalUIUpdater()->suspendTimer (true);

    ExecutorThread audioThread;
    audioThread.call ([&]
    {
        f.guard.registerAudioThread();

        for (int i = 0; i < count; ++i)
            f.module.setAttribute (i, 0.5f, dispatch::dontSendNotification);
    });

    auto& last = *f.module.content().getComponent (count - 1);
    EXPECT_FALSE (last.isPending());
    EXPECT_TRUE (f.module.content().getComponent (0)->isPending());
    EXPECT_FLOAT_EQ (f.module.getAttribute (count - 1), 0.5f);

    f.mc.getGlobalUIUpdater()->suspendTimer (false);
    ASSERT_TRUE (pumpUntil ([&] { return f.calls() == calls0 + ProcessorWithScriptingContent::pendingQueueSize; }, 60000));

    // The dropped component's next change gets through.
    audioThread.call ([&] { f.module.setAttribute (count - 1, 0.75f, dispatch::dontSendNotification); });
    ASSERT_TRUE (pumpUntil ([&] { return f.calls() == calls0 + ProcessorWithScriptingContent::pendingQueueSize + 1; }));
    EXPECT_EQ (f.module.global ("lastName").toString(), "K" + juce::String (total - 1));
}

} // namespace vantor::test
