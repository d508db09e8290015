// A component's value: what setValue tells (the widgets once per tick, the
// value listener, the linked components, never the control callback),
// "changed" with its delivery, the undoable value, and "linkedTo".

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

const char* const countingOnControl = "calls = calls + 1;\nlast = value;\nlastName = number.getId();";

// A compiled module with the knobs A, B and C, whose onControl counts its
// calls; scripts run on the test's (message) thread.
struct Fixture
{
    explicit Fixture (const juce::String& extraInit = {})
    {
        module.doc ("onInit").setTextNow ("var calls = 0;\nvar last = -1;\nvar lastName = \"\";\n"
                                          "const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                                          "const var b = TestContent.addKnob(\"B\", 0, 0);\n"
                                          "const var c = TestContent.addKnob(\"C\", 0, 0);\n" + extraInit);
        module.doc ("onControl").setTextNow (onControlWith (countingOnControl));

        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        calls0 = calls();
    }

    int calls() { return (int) module.global ("calls"); }
    void run (const juce::String& code) { EXPECT_TRUE (module.run (code).wasOk()) << code; }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    int calls0 = 0;
};

juce::StringArray propertyNames (ContentTestModule& m, const char* variable)
{
    juce::StringArray names;
    const auto all = m.evaluate (juce::String (variable) + ".getAllProperties()");

    if (const auto* a = all.getArray())
        for (const auto& n : *a)
            names.add (n.toString());

    return names;
}

const char* const linkResetIds[] = { "min", "max", "saveInPreset", "macroControl", "isPluginParameter",
                                     "pluginParameterName", "isMetaParameter", "processorId", "parameterId" };

} // namespace

//==============================================================================
// setValue runs no control path; however often the value changes before a
// tick, the widgets hear of it once.
TEST (ComponentValue, SetValueRunsNoCallbackAndTheWidgetsHearOncePerTick)
{
    Fixture f ("inline function cb(component, value) { cbCalls = cbCalls + 1; }\nvar cbCalls = 0;\nb.setControlCallback(cb);");
    const auto cbCalls0 = (int) f.module.global ("cbCalls");

    CountingChangeListener widget;
    f.module.component ("A").addChangeListener (&widget);

    f.run ("a.setValue(0.1);\na.setValue(0.2);\na.setValue(0.3);\nb.setValue(1);");
    EXPECT_EQ (f.calls(), f.calls0);
    EXPECT_EQ ((int) f.module.global ("cbCalls"), cbCalls0);
    EXPECT_EQ (widget.count, 0);

    f.module.tickUpdates();
    EXPECT_EQ (widget.count, 1);
    f.module.tickUpdates();
    EXPECT_EQ (widget.count, 1);

    // A value set from outside the script tells them the same way.
    f.module.component ("A").setValue (0.4);
    f.module.tickUpdates();
    EXPECT_EQ (widget.count, 2);
    EXPECT_EQ (f.calls(), f.calls0);

    f.module.component ("A").removeChangeListener (&widget);

    // A whole number of the script (a 64-bit integer) is that number as the
    // module's attribute too.
    f.run ("c.setValue(3);");
    EXPECT_FLOAT_EQ (f.module.getAttribute (2), 3.0f);
    EXPECT_TRUE (f.module.evaluate ("c.getValue()").isInt64());
}

// The value listener hears of its own setting and of every value at once;
// an audio thread's value reaches it later on the message thread, without a
// heap call on the audio thread.
TEST (ComponentValueThreads, TheValueListenerIsToldAtOnceOrFromAnAudioThreadOnTheMessageThread)
{
    Fixture f;
    const auto listener = std::make_shared<RecordingCallable>();
    auto& a = f.module.component ("A");

    a.setValueListener (listener);
    ASSERT_EQ (listener->count(), 1);
    EXPECT_EQ (listener->last().component, "A");

    f.run ("a.setValue(0.5);");
    ASSERT_EQ (listener->count(), 2);
    EXPECT_DOUBLE_EQ ((double) listener->last().value, 0.5);
    EXPECT_EQ (listener->last().thread, juce::Thread::getCurrentThreadId());

    // The pooled tick is held back until the audio thread is done.
    f.mc.getGlobalUIUpdater()->suspendTimer (true);
    int heapCalls = -1;

    ExecutorThread audioThread;
    audioThread.call ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        const auto before = getHeapOperationCount();

        {
            const ScopedCounting counting;

            for (const auto v : { 0.1f, 0.2f, 0.25f })
                f.module.setAttribute (0, v, dispatch::dontSendNotification);
        }

        heapCalls = getHeapOperationCount() - before;
    });

    EXPECT_EQ (listener->count(), 2);

    f.mc.getGlobalUIUpdater()->suspendTimer (false);
    ASSERT_TRUE (pumpUntil ([&] { return listener->count() == 3; }));
    EXPECT_FLOAT_EQ ((float) (double) listener->last().value, 0.25f);
    EXPECT_EQ (listener->last().thread, juce::Thread::getCurrentThreadId());

    // Once, with the latest value.
    pumpFor (100);
    EXPECT_EQ (listener->count(), 3);

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }

    // Removed, it hears nothing more.
    a.setValueListener ({});
    a.setValue (0.9);
    EXPECT_EQ (listener->count(), 3);
}

//==============================================================================
// "changed" inside onInit runs nothing and says why; afterwards it runs the
// control path once.
TEST (ComponentValue, ChangedInsideOnInitRunsNothingAndOnceAfterwards)
{
    const ScopedMisuseTexts texts;
    Fixture f ("a.setValue(0.3);\na.changed();\nvar callsInOnInit = calls;");

    EXPECT_TRUE (ScopedMisuseTexts::texts().contains ("Skipping changed() callback during onInit for A"));
    EXPECT_EQ ((int) f.module.global ("callsInOnInit"), 0);

    // Nothing was queued for later either.
    f.module.tickUpdates();
    EXPECT_EQ (f.calls(), f.calls0);

    f.run ("a.changed();");
    f.module.tickUpdates();
    EXPECT_EQ (f.calls(), f.calls0 + 1);
    EXPECT_EQ (f.module.global ("lastName").toString(), "A");
}

// From the message thread the control path runs at the next tick, once for
// every "changed" before it, with the value current then.
TEST (ComponentValue, TwoChangedCallsBeforeATickRunTheCallbackOnceWithTheLatestValue)
{
    Fixture f ("var cbValue = -1;\ninline function cb(component, value) { cbValue = value; }\nb.setControlCallback(cb);");

    f.run ("a.setValue(0.1);\na.changed();\na.setValue(0.2);\na.changed();");
    EXPECT_EQ (f.calls(), f.calls0);

    f.module.tickUpdates();
    EXPECT_EQ (f.calls(), f.calls0 + 1);
    EXPECT_DOUBLE_EQ ((double) f.module.global ("last"), 0.2);

    f.module.tickUpdates();
    EXPECT_EQ (f.calls(), f.calls0 + 1);

    // The component's own callback takes it in place of onControl.
    f.run ("b.setValue(0.75);\nb.changed();");
    f.module.tickUpdates();
    EXPECT_DOUBLE_EQ ((double) f.module.global ("cbValue"), 0.75);
    EXPECT_EQ (f.calls(), f.calls0 + 1);

    // A request the dispatcher's full queue could not keep is lost, but the
    // next "changed" asks again.
    {
        struct Filler : public UpdateDispatcher::Listener
        {
            using Listener::Listener;
            void handleAsyncUpdate() override {}
        };

        std::vector<std::unique_ptr<Filler>> fillers;

        while (fillers.size() < 100000 && (fillers.empty() || fillers.back()->isUpdatePending()))
        {
            fillers.push_back (std::make_unique<Filler> (f.module.content().getUpdateDispatcher()));
            fillers.back()->requestUpdate();
        }

        ASSERT_FALSE (fillers.back()->isUpdatePending());
        f.run ("a.setValue(0.3);\na.changed();");
        f.module.tickUpdates();
        f.module.tickUpdates();
        EXPECT_EQ (f.calls(), f.calls0 + 1);

        f.run ("a.changed();");
        f.module.tickUpdates();
        EXPECT_EQ (f.calls(), f.calls0 + 2);
        EXPECT_DOUBLE_EQ ((double) f.module.global ("last"), 0.3);
        f.calls0 += 1;
    }

    // A recompilation withdraws a delivery the old script left queued.
    f.run ("a.changed();");
    f.module.content().releaseScriptReferences();
    f.module.tickUpdates();
    EXPECT_EQ (f.calls(), f.calls0 + 1);
}

// On the script thread "changed" runs the control path at once.
TEST (ComponentValueThreads, ChangedOnTheScriptThreadRunsTheCallbackAtOnce)
{
    RunningContentFixture f ("var calls = 0;\nvar last = -1;\nvar lastName = \"\";\n"
                             "const var a = TestContent.addKnob(\"A\", 0, 0);",
                             onControlWith (countingOnControl));
    ASSERT_TRUE (pumpUntil ([&] { return ! f.pool.isBusy(); }));
    const auto calls0 = (int) f.module.global ("calls");

    std::atomic<int> seen { -1 };
    f.pool.addJob (Pool::Task::HighPriorityCallback, &f.module, [&] (JavascriptProcessor&)
    {
        EXPECT_TRUE (f.module.run ("a.setValue(0.6);\na.changed();").wasOk());
        seen.store ((int) f.module.getEngine()->getRootObject()->getProperty ("calls"));
        return juce::Result::ok();
    });

    ASSERT_TRUE (pumpUntil ([&] { return seen.load() >= 0; }));
    EXPECT_EQ (seen.load(), calls0 + 1);
    EXPECT_DOUBLE_EQ ((double) f.module.global ("last"), 0.6);
}

// onControl calling changed() on another knob runs onControl nested on the
// script thread, up to three deep (A sets and changes B, B changes C, C
// changes D, each with half its value): every call reads its own "number",
// "value" and local variable after the nested calls returned.
TEST (ComponentValueThreads, ANestedChangedLeavesTheOuterCallItsArguments)
{
    RunningContentFixture f ("var depth = 0;\nvar seen = [];\n"
                             "const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                             "const var b = TestContent.addKnob(\"B\", 0, 0);\n"
                             "const var c = TestContent.addKnob(\"C\", 0, 0);\n"
                             "const var d = TestContent.addKnob(\"D\", 0, 0);\n",
                             onControlWith ("local own = number.getId() + \"!\";\n"
                                            "if (number == a && depth >= 1) { b.setValue(value * 0.5); b.changed(); }\n"
                                            "if (number == b && depth >= 2) { c.setValue(value * 0.5); c.changed(); }\n"
                                            "if (number == c && depth >= 3) { d.setValue(value * 0.5); d.changed(); }\n"
                                            "seen.push(number.getId() + \" \" + value + \" \" + own);"));
    ASSERT_TRUE (pumpUntil ([&] { return ! f.pool.isBusy(); }));

    const struct
    {
        int depth;
        juce::StringArray expected;
    } cases[] = {
        { 1, { "B 0.4 B!", "A 0.8 A!" } },
        { 2, { "C 0.2 C!", "B 0.4 B!", "A 0.8 A!" } },
        { 3, { "D 0.1 D!", "C 0.2 C!", "B 0.4 B!", "A 0.8 A!" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.depth);
        std::atomic<bool> ran { false };

        f.pool.addJob (Pool::Task::HighPriorityCallback, &f.module, [&] (JavascriptProcessor&)
        {
            const auto r = f.module.run ("seen = [];\ndepth = " + juce::String (c.depth) + ";\na.setValue(0.8);\na.changed();");
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            ran = true;
            return juce::Result::ok();
        });

        ASSERT_TRUE (pumpUntil ([&] { return ran.load(); })) << "the script thread's run";
        juce::StringArray seen;
        const auto list = f.module.global ("seen");

        if (const auto* entries = list.getArray())
            for (const auto& entry : *entries)
                seen.add (entry.toString());

        EXPECT_EQ (seen, c.expected) << seen.joinIntoString (" | ");
        EXPECT_EQ (f.module.getLastControlError(), juce::String());
    }
}

//==============================================================================
// The undoable value goes through the module's attribute: performing,
// undoing and redoing each set the value and run the control path.
TEST (ComponentValue, SetValueWithUndoUndoAndRedoRunTheCallbackEachTime)
{
    Fixture f;
    auto* undo = f.mc.getControlUndoManager();
    undo->clearUndoHistory();

    f.run ("b.setValue(0.25);\nb.setValueWithUndo(0.75);");
    EXPECT_DOUBLE_EQ (f.module.component ("B").getValueAsDouble(), 0.75);
    EXPECT_EQ (f.calls(), f.calls0 + 1);
    EXPECT_EQ (f.module.global ("lastName").toString(), "B");

    ASSERT_TRUE (undo->undo());
    EXPECT_DOUBLE_EQ (f.module.component ("B").getValueAsDouble(), 0.25);
    EXPECT_EQ (f.calls(), f.calls0 + 2);
    EXPECT_DOUBLE_EQ ((double) f.module.global ("last"), 0.25);

    ASSERT_TRUE (undo->redo());
    EXPECT_DOUBLE_EQ (f.module.component ("B").getValueAsDouble(), 0.75);
    EXPECT_EQ (f.calls(), f.calls0 + 3);
}

//==============================================================================
// A link copies the range, drops the follower's own connections and hides
// their ids; unlinking shows them again ("isPluginParameter" stays hidden).
TEST (ComponentValue, ALinkCopiesTheRangeAndHidesTheFollowersConnections)
{
    Fixture f ("a.set(\"min\", -10);\na.set(\"max\", 10);\n"
               "b.set(\"macroControl\", \"Macro 2\");\nb.set(\"processorId\", \"Somewhere\");");
    auto& b = f.module.component ("B");
    EXPECT_EQ (b.getMacroIndex(), 1);

    // A whole number of the script (a 64-bit integer) is the value 4.
    f.run ("a.setValue(4);\nb.set(\"linkedTo\", \"A\");");
    EXPECT_EQ (b.getLinkedComponent(), &f.module.component ("A"));
    EXPECT_DOUBLE_EQ ((double) f.module.evaluate ("b.get(\"min\")"), -10.0);
    EXPECT_DOUBLE_EQ ((double) f.module.evaluate ("b.get(\"max\")"), 10.0);
    EXPECT_EQ ((int) f.module.evaluate ("b.get(\"macroControl\")"), -1);
    EXPECT_LT (b.getMacroIndex(), 0);
    EXPECT_FALSE ((bool) f.module.evaluate ("b.get(\"saveInPreset\")"));
    EXPECT_DOUBLE_EQ (b.getValueAsDouble(), 4.0);

    auto names = propertyNames (f.module, "b");

    for (const auto* id : linkResetIds)
        EXPECT_FALSE (names.contains (id)) << id;

    // A slider's mode, middle position, step size, suffix and default
    // follow the link as well.
    for (const auto* id : { "mode", "middlePosition", "stepSize", "suffix", "defaultValue" })
        EXPECT_FALSE (names.contains (id)) << id;

    EXPECT_EQ (names.size(), b.getNumIds() - (int) std::size (linkResetIds) - 5);

    f.run ("b.set(\"linkedTo\", \"\");");
    EXPECT_EQ (b.getLinkedComponent(), nullptr);
    names = propertyNames (f.module, "b");

    for (const auto* id : linkResetIds)
        EXPECT_EQ (names.contains (id), juce::String (id) != "isPluginParameter") << id;

    // Unlinked, the value stays its own.
    f.run ("a.setValue(1);");
    EXPECT_DOUBLE_EQ (b.getValueAsDouble(), 4.0);
}

// A value goes down a chain of links; the followed one lets a follower go
// when it links elsewhere; a copy's new value from its module attribute is
// set on the one it follows.
TEST (ComponentValue, AValueGoesDownAChainOfLinks)
{
    Fixture f ("c.set(\"linkedTo\", \"B\");\nb.set(\"linkedTo\", \"A\");");
    auto& a = f.module.component ("A");
    auto& b = f.module.component ("B");
    auto& c = f.module.component ("C");

    f.run ("a.setValue(0.7);");
    EXPECT_DOUBLE_EQ (b.getValueAsDouble(), 0.7);
    EXPECT_DOUBLE_EQ (c.getValueAsDouble(), 0.7);

    // The copy's attribute sets A, and so all three.
    f.module.setAttribute (1, 0.2f, dispatch::dontSendNotification);
    EXPECT_FLOAT_EQ ((float) a.getValueAsDouble(), 0.2f);
    EXPECT_FLOAT_EQ ((float) c.getValueAsDouble(), 0.2f);

    // C follows A now: B no longer passes values to it.
    EXPECT_EQ (b.getNumLinkedTargets(), 1);
    f.run ("c.set(\"linkedTo\", \"A\");");
    EXPECT_EQ (b.getNumLinkedTargets(), 0);
    EXPECT_EQ (a.getNumLinkedTargets(), 2);

    f.run ("b.set(\"linkedTo\", \"\");\nb.setValue(0.9);");
    EXPECT_FLOAT_EQ ((float) c.getValueAsDouble(), 0.2f);
}

// A link to the component itself, or one that closes a cycle, is refused
// like an unknown name: setValue then still returns.
TEST (ComponentValue, LinksThatWouldCloseACycleAreRefused)
{
    struct Case
    {
        const char* what;
        const char* script;
        const char* refusedName;
    };

    const Case cases[] = {
        { "itself", "a.set(\"linkedTo\", \"A\");", "A" },
        { "each other", "b.set(\"linkedTo\", \"A\");\na.set(\"linkedTo\", \"B\");", "B" },
        { "round three", "b.set(\"linkedTo\", \"A\");\nc.set(\"linkedTo\", \"B\");\na.set(\"linkedTo\", \"C\");", "C" },
        { "an unknown name", "a.set(\"linkedTo\", \"Nobody\");", "Nobody" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        const ScopedMisuseTexts texts;

        f.run (c.script);
        EXPECT_TRUE (ScopedMisuseTexts::texts().contains ("Component with name " + juce::String (c.refusedName) + " wasn't found"));
        EXPECT_EQ (f.module.component ("A").getLinkedComponent(), nullptr);

        f.run ("a.setValue(0.5);");
        EXPECT_DOUBLE_EQ (f.module.component ("A").getValueAsDouble(), 0.5);
    }
}

} // namespace vantor::test
