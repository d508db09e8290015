// The interface edit selection of the main controller: including parents
// and children, replacing and emptying with their notifications, listeners
// of other modules and deleted listeners, undoable property changes of the
// selection, parameter descriptions applied to a slider and a combo box,
// and the compilation that empties the selection.

#include "scripting/content/InterfaceEditSelection.h"
#include "scripting/content/components/controls/ScriptComboBox.h"
#include "scripting/content/components/controls/ScriptSlider.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace vantor::test
{
namespace
{

// Drives the selection through its public calls and compares two things after a step: the names it
// holds, in order, and what a recording listener has counted and logged. SelectionFixture compiles
// one script with two knobs inside a panel and a combo box outside it, then registers its listener
// on the controller's selection. A listener is bound to a processor, which decides whether a
// change concerns it. The selection belongs to the controller, so it outlives a module, and
// several tests delete or recompile a module and then look at what is left. Counts are cumulative,
// so a test either starts from zero or compares against a snapshot.
struct RecordingEditListener : public ScriptComponentEditListener
{
    using ScriptComponentEditListener::ScriptComponentEditListener;

    void scriptComponentSelectionChanged() override { ++selectionChanges; }

    void scriptComponentPropertyChanged (ScriptComponent* c, const juce::Identifier& id, const juce::var& value) override
    {
        // One string per call, such as "A.x=10", so a whole sequence of changes, order included,
        // can be compared with a single StringArray.
        properties.add (c->getName().toString() + "." + id.toString() + "=" + value.toString());
    }

    int selectionChanges = 0;
    juce::StringArray properties;
};

// A and B start at different x positions, 5 and 7, so an undo that gave both knobs the same value
// would show. C has no parent, which lets it be selected beside A without the parent and child
// rule taking part.
const char* selectionScript = "const var p = TestContent.add(\"ScriptPanel\", \"P\", 0, 0);\n"
                              "const var a = TestContent.addKnob(\"A\", 5, 0);\n"
                              "const var b = TestContent.addKnob(\"B\", 7, 0);\n"
                              "const var c = TestContent.add(\"ScriptComboBox\", \"C\", 0, 50);\n"
                              "a.set(\"parentComponent\", \"P\");\n"
                              "b.set(\"parentComponent\", \"P\");\n";

struct SelectionFixture : public CompiledContentFixture
{
    SelectionFixture() : CompiledContentFixture (selectionScript)
    {
        // The listener is a member, so it is fully built by the time this body runs, and it is
        // added after the base was constructed: its count is still 0 when a test begins. It is
        // also destroyed before the base's controller and module.
        selection().addListener (&listener);
    }

    InterfaceEditSelection& selection() { return mc.getInterfaceEditSelection(); }
    ScriptComponent* get (const char* name) { return module.content().getComponentWithName (name); }

    juce::StringArray selectedNames()
    {
        juce::StringArray names;

        for (auto* c : selection().getSelection())
            names.add (c->getName().toString());

        return names;
    }

    RecordingEditListener listener { &module };
};

TEST (InterfaceEditSelection, ParentsReplaceTheirChildrenAndChildrenOfASelectedParentStayOut)
{
    SelectionFixture f;
    auto& s = f.selection();
    ASSERT_TRUE (f.get ("A") != nullptr && f.get ("P") != nullptr);
    // Without this parent link the replacement below would have nothing to replace.
    ASSERT_EQ (f.get ("A")->getParentComponent(), f.get ("P"));

    s.includeInSelection (f.get ("A"));
    s.includeInSelection (f.get ("B"));
    EXPECT_EQ (f.selectedNames(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (f.listener.selectionChanges, 2);
    EXPECT_EQ (s.getCurrentProcessor(), &f.module);

    // Two components leave and one arrives, yet the count goes from 2 to 3 only: the change is
    // reported as a whole, not per component.
    s.includeInSelection (f.get ("P"));
    EXPECT_EQ (f.selectedNames(), juce::StringArray ({ "P" })) << "the parent replaces its selected children";
    EXPECT_EQ (f.listener.selectionChanges, 3) << "one notification";

    // Two ways to change nothing: A is covered by its selected parent, and P is already in. Both
    // must leave the array and the count of 3 as they are.
    for (const auto* name : { "A", "P" })
    {
        s.includeInSelection (f.get (name));
        EXPECT_EQ (f.selectedNames(), juce::StringArray ({ "P" })) << name;
    }

    EXPECT_EQ (f.listener.selectionChanges, 3);
}

TEST (InterfaceEditSelection, ReplaceSelectOnlyAndEmptyNotifyOnlyOnAChange)
{
    SelectionFixture f;
    auto& s = f.selection();
    s.selectOnly (f.get ("A"));
    s.includeInSelection (f.get ("C"));
    // The setup above has already notified, so the checks below count from here.
    const auto before = f.listener.selectionChanges;

    s.replaceSelection (s.getSelection());
    EXPECT_EQ (f.listener.selectionChanges, before) << "an equal array sends nothing";

    // The same two components the other way round. The comparison respects order, so this counts
    // as a change although the set is the same.
    juce::ReferenceCountedArray<ScriptComponent> reversed;
    reversed.add (f.get ("C"));
    reversed.add (f.get ("A"));
    s.replaceSelection (reversed);
    EXPECT_EQ (f.listener.selectionChanges, before + 1) << "another order";
    EXPECT_EQ (f.selectedNames(), juce::StringArray ({ "C", "A" }));

    // Null is a valid argument and means an empty selection. Since C and A were selected, this is
    // a real change and brings the second notification after the snapshot.
    s.selectOnly (nullptr);
    EXPECT_EQ (s.getNumSelected(), 0);
    EXPECT_EQ (f.listener.selectionChanges, before + 2);
}

TEST (InterfaceEditSelection, OnlyLiveListenersOfTheCurrentModuleAreTold)
{
    SelectionFixture f;
    auto& s = f.selection();

    // Shares the controller, and so the selection, with the fixture's module; only the processor
    // its listener is bound to differs.
    ContentTestModule other { &f.mc, "Other" };
    RecordingEditListener ofOther { &other };
    s.addListener (&ofOther);

    auto gone = std::make_unique<RecordingEditListener> (&f.module);
    s.addListener (gone.get());
    EXPECT_EQ (s.getNumListeners(), 3);
    // Deleted without removeListener: the selection has to notice by itself that the entry is
    // dead. The count of 3 (fixture, other module, this one) drops to 2, which is checked after
    // the next notification.
    gone.reset();

    s.selectOnly (f.get ("A"));
    EXPECT_EQ (f.listener.selectionChanges, 1);
    EXPECT_EQ (ofOther.selectionChanges, 0) << "a listener of another module";
    EXPECT_EQ (s.getNumListeners(), 2) << "the deleted listener was dropped";

    // A listener that removes itself while it is told: the others are told
    // all the same, and it hears nothing more.
    struct Leaving : public RecordingEditListener
    {
        Leaving (Processor* p, InterfaceEditSelection& sel) : RecordingEditListener (p), selection (sel) {}
        // Counts first, then leaves, so the listener list changes while it is being walked.
        void scriptComponentSelectionChanged() override { RecordingEditListener::scriptComponentSelectionChanged(); selection.removeListener (this); }
        InterfaceEditSelection& selection;
    };

    Leaving leaving (&f.module, s);
    // Taken out and added again so that it stands behind the leaving listener. A walk that skipped
    // the entry after a removed one would miss it here. Its count of 3 is one each for A, B and C,
    // while the leaving one hears of B only.
    s.removeListener (&f.listener);
    s.addListener (&leaving);
    s.addListener (&f.listener);
    s.selectOnly (f.get ("B"));
    s.selectOnly (f.get ("C"));
    EXPECT_EQ (leaving.selectionChanges, 1);
    EXPECT_EQ (f.listener.selectionChanges, 3);
}

TEST (InterfaceEditSelection, APropertyOfTheSelectionIsOneUndoStep)
{
    SelectionFixture f;
    auto& s = f.selection();
    auto* a = f.get ("A");
    auto* b = f.get ("B");
    s.selectOnly (a);
    s.includeInSelection (b);

    // One call writes both knobs and tells the listener once per component, in selection order.
    ASSERT_TRUE (s.setPropertyOfSelection ("x", 10));
    EXPECT_EQ ((int) a->getPropertyByName ("x"), 10);
    EXPECT_EQ ((int) b->getPropertyByName ("x"), 10);
    EXPECT_EQ (f.listener.properties, juce::StringArray ({ "A.x=10", "B.x=10" }));

    // A single undo must bring back both knobs, each to its own earlier value: 5 for A and 7 for
    // B, not one shared value.
    ASSERT_TRUE (s.getUndoManager().undo());
    EXPECT_EQ ((int) a->getPropertyByName ("x"), 5);
    EXPECT_EQ ((int) b->getPropertyByName ("x"), 7);
    EXPECT_EQ (f.listener.properties, juce::StringArray ({ "A.x=10", "B.x=10", "A.x=5", "B.x=7" })) << "each told its own value";

    ASSERT_TRUE (s.getUndoManager().redo());
    EXPECT_EQ ((int) b->getPropertyByName ("x"), 10);

    // A module that goes takes its components with it: a step that
    // touched one of them can no longer be undone, and nothing is written.
    auto second = std::make_unique<ContentTestModule> (&f.mc, "Second");
    // D lives in the second module while A lives in the fixture's, so the step made below spans
    // two modules of which only one will go.
    second->doc ("onInit").setTextNow ("const var d = TestContent.addKnob(\"D\", 3, 0);\n");
    ASSERT_TRUE (compileAndWait (*second).r.wasOk());
    auto* d = second->content().getComponentWithName ("D");
    ASSERT_NE (d, nullptr);
    s.selectOnly (a);
    s.includeInSelection (d);
    ASSERT_TRUE (s.setPropertyOfSelection ("x", 30));

    // Watches the knob without keeping it alive. The raw pointer d must not be used after the
    // module is reset; this reference shows when the object is really gone, which may take some
    // pumped messages.
    juce::WeakReference<ConstScriptingObject> oldD (d);
    second.reset();
    ASSERT_TRUE (pumpUntil ([&] { return oldD.get() == nullptr; }, 5000)) << "the knob went with its module";
    // The undo manager drops a history whose step fails.
    s.getUndoManager().undo();
    // The step had moved A from 10 to 30. Were A restored although D is gone, it would read 10
    // here.
    EXPECT_EQ ((int) a->getPropertyByName ("x"), 30) << "nothing half undone";
    EXPECT_FALSE (s.getUndoManager().canUndo());
    EXPECT_EQ (s.getNumSelected(), 0) << "the module emptied the selection as it went";
    EXPECT_FALSE (s.setPropertyOfSelection ("x", 3)) << "nothing is selected";
}

TEST (InterfaceEditSelection, ParameterDescriptionsFillSlidersAndComboBoxes)
{
    SelectionFixture f;
    auto& s = f.selection();
    auto* a = f.get ("A");

    InterfaceEditSelection::ParameterDescription d;
    d.processorId = "Interface";
    d.parameterId = "Gain";
    d.text = "Frequency";
    d.sliderMode = "Frequency";
    d.minimum = 20.0;
    d.maximum = 20000.0;
    d.skewFactor = 0.5;
    d.value = 440.0;

    // The description goes to the current component, which is set separately: nothing is selected
    // in this test.
    s.setCurrentComponent (a);
    s.applyParameterDescription (d);
    EXPECT_EQ (a->getPropertyByName ("mode").toString(), "Frequency");
    EXPECT_DOUBLE_EQ ((double) a->getPropertyByName ("min"), 20.0);
    EXPECT_DOUBLE_EQ ((double) a->getPropertyByName ("max"), 20000.0);
    // The middle is the value at half the slider's travel: min + (max - min) * 0.5^(1 / skew).
    // With skew 0.5 that is 20 + 19980 * 0.25 = 5015.
    EXPECT_NEAR ((double) a->getPropertyByName ("middlePosition"), 5015.0, 1e-9);
    EXPECT_EQ (a->getPropertyByName ("text").toString(), "Frequency");
    EXPECT_DOUBLE_EQ ((double) a->getValue(), 440.0);
    EXPECT_EQ (a->getPropertyByName ("processorId").toString(), "Interface");
    EXPECT_EQ (a->getPropertyByName ("parameterId").toString(), "Gain");

    // Skews that give no middle inside the range leave it as it was.
    for (const auto skew : { 1.0, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        // Applied with the good skew of 0.5 first, so each round starts from a middle of 5015. The
        // linear skew of 1.0 is expected to leave that value alone too.
        s.applyParameterDescription (d);
        d.skewFactor = skew;
        const auto middle = (double) a->getPropertyByName ("middlePosition");
        s.applyParameterDescription (d);
        EXPECT_EQ ((double) a->getPropertyByName ("middlePosition"), middle) << skew;
        EXPECT_TRUE (std::isfinite ((double) a->getPropertyByName ("middlePosition"))) << skew;
        // Puts the good skew back; the next round's first call relies on it.
        d.skewFactor = 0.5;
    }

    auto* c = f.get ("C");
    InterfaceEditSelection::ParameterDescription items;
    items.items = { "A", "B" };
    items.minimum = 1.0;
    items.maximum = 2.0;
    items.value = 2.0;
    s.setCurrentComponent (c);
    s.applyParameterDescription (items);
    // The list property is one string with a line per item.
    EXPECT_EQ (c->getPropertyByName ("items").toString(), "A\nB");

    // A component that went takes nothing (and nothing crashes).
    s.setCurrentComponent (nullptr);
    s.applyParameterDescription (d);
    EXPECT_EQ (s.getCurrentComponent(), nullptr);
}

TEST (InterfaceEditSelection, ACompilationEmptiesTheSelectionAndTellsTheListeners)
{
    SelectionFixture f;
    auto& s = f.selection();
    s.selectOnly (f.get ("A"));
    const auto before = f.listener.selectionChanges;

    // The same module is compiled again, with the fixture's listener still registered. It must
    // hear of the emptying exactly once.
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_EQ (s.getNumSelected(), 0);
    EXPECT_EQ (f.listener.selectionChanges, before + 1);
}

TEST (InterfaceEditSelection, AModuleThatReleasesItsEngineEmptiesTheSelection)
{
    ScriptTestController mc;
    // Held by pointer, so the module can go while the controller and its selection stay. The
    // fixture cannot do this, as its module lives as long as the fixture.
    auto module = std::make_unique<ContentTestModule> (&mc);
    module->doc ("onInit").setTextNow (selectionScript);
    ASSERT_TRUE (compileAndWait (*module).r.wasOk());

    auto& s = mc.getInterfaceEditSelection();
    RecordingEditListener listener { module.get() };
    s.addListener (&listener);
    s.selectOnly (module->content().getComponentWithName ("A"));
    EXPECT_EQ (listener.selectionChanges, 1);

    module.reset();
    EXPECT_EQ (s.getNumSelected(), 0);
}

// A module whose engine goes on the sample-loading thread empties the
// selection there: the listeners hear of it later, on the message thread,
// once, and see it empty.
TEST (InterfaceEditSelectionThreads, EmptiedOnAnotherThreadTheListenersHearOnTheMessageThread)
{
    SelectionFixture f;
    auto& s = f.selection();
    s.selectOnly (f.get ("A"));
    s.includeInSelection (f.get ("C"));
    const auto before = f.listener.selectionChanges;

    struct ThreadCheckingListener : public RecordingEditListener
    {
        using RecordingEditListener::RecordingEditListener;

        void scriptComponentSelectionChanged() override
        {
            RecordingEditListener::scriptComponentSelectionChanged();
            // Accumulates: one call on a wrong thread leaves the flag false, whatever later calls
            // do.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            selectedWhenTold = selection->getNumSelected();
        }

        // Has to be set before the first notification, because the callback dereferences it; the
        // test does so before adding the listener.
        InterfaceEditSelection* selection = nullptr;
        bool onMessageThread = true;
        // Starts at -1, a count no selection can have, so never being told is distinct from being
        // told of an empty selection.
        int selectedWhenTold = -1;
    };

    ThreadCheckingListener checking { &f.module };
    checking.selection = &s;
    s.addListener (&checking);

    // The other thread never waits for the message thread.
    std::thread other ([&] { s.emptySelection (juce::sendNotification); });
    // The test blocks here without pumping messages. If emptying waited for the message thread,
    // this join would never return. It also ensures that the checks below see the finished call,
    // with the notification still pending.
    other.join();
    EXPECT_EQ (s.getNumSelected(), 0) << "emptied at once";
    EXPECT_EQ (checking.selectionChanges, 0) << "told only on the message thread";

    ASSERT_TRUE (pumpUntil ([&] { return checking.selectionChanges > 0; }, 20000)) << "the listener's message";
    // Keeps pumping after the first notification, so that a second one would arrive and break the
    // exact counts below.
    pumpFor (50);

    EXPECT_EQ (checking.selectionChanges, 1);
    EXPECT_EQ (f.listener.selectionChanges, before + 1);
    EXPECT_TRUE (checking.onMessageThread);
    EXPECT_EQ (checking.selectedWhenTold, 0);
    EXPECT_EQ (s.getNumSelected(), 0);
    s.removeListener (&checking);
}

} // namespace
} // namespace vantor::test
