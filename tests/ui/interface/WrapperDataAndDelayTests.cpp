// The wrapper base's connection of data editors to complex-data components,
// the modulation entries handed to module-connected widgets in the set-up
// pass and the extra mouse callbacks that a script delays (or that wait
// while another thread holds the script lock).

#include "scripting/content/components/ComplexDataScriptComponent.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/controls/ComponentWithAdditionalMouseProperties.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/data/Table.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{

namespace
{
// A data component of a test kind: its data index is property 27
// ("tableIndex"); the test chooses the current object.
class TestDataComponent : public ScriptingApi::Content::ComplexDataScriptComponent
{
public:
    explicit TestDataComponent (ProcessorWithScriptingContent* owner)
        : ComplexDataScriptComponent (owner, nullptr, "Data", "ScriptTable", 0, 0, DataType::Table)
    {
        addPropertyId ("tableIndex");
    }

    int dataIndexProperty() const override { return 27; }
    void choose (ComplexDataUIBase* d) { setCurrentData (d); }
};

// A data editor widget that records the objects it was given, and where.
struct RecordingEditor : public juce::Component,
                         public ComplexDataUIBase::EditorBase
{
    void setComplexDataUIBase (ComplexDataUIBase* d) override
    {
        given.add (d);
        threads.add (juce::Thread::getCurrentThreadId());
    }

    juce::Array<ComplexDataUIBase*> given;
    juce::Array<juce::Thread::ThreadID> threads;
};

class EditorWrapper : public ScriptCreatedComponentWrapper
{
public:
    EditorWrapper (ScriptContentComponent* content, ScriptComponent* sc) : ScriptCreatedComponentWrapper (content, sc)
    {
        setWidget (new RecordingEditor());
    }

    void updateComponent() override {}
    RecordingEditor& editor() { return *dynamic_cast<RecordingEditor*> (getComponent()); }
};

// The dozen components with one extra mouse callback recorded, shown on
// the test display once the test has set the entry up.
struct MouseFixture
{
    MouseFixture (const char* componentName, int level, int delay) : base (dozenComponents()), name (componentName)
    {
        data.listener = &recorder;
        data.callbackLevel = level;
        data.delay = delay;
    }

    bool show()
    {
        base.module.component (name).addMouseListener (data);
        cc = std::make_unique<TestContentComponent> (base.module);
        cc->setSize (400, 300);
        shown = std::make_unique<ShownOnDesktop> (*cc);
        return pumpUntil ([&] { return cc->isShowing(); });
    }

    juce::Component* widget() { return cc->getComponentFor (&base.module.component (name)); }

    void hide()
    {
        shown.reset();
        cc.reset();
    }

    CompiledContentFixture base;
    const char* name;
    RecordingCallable recorder;
    ScriptComponent::MouseListenerData data;
    std::unique_ptr<TestContentComponent> cc;
    std::unique_ptr<ShownOnDesktop> shown;
};

// A child inside a widget that tells the scripts where the mouse is (the
// test deletes one while a call is delayed).
struct ChildWidget : public juce::Component,
                     public ComponentWithAdditionalMouseProperties
{
    void attachAdditionalMouseProperties (const juce::MouseEvent& e, juce::var& object) override
    {
        object.getDynamicObject()->setProperty ("onChild", e.getEventRelativeTo (this).getPosition().x);
    }
};
} // namespace

//==============================================================================
TEST (ScriptWrapperData, TheSelectingPropertiesConnectTheEditorAndOthersDoNot)
{
    InterfaceFixture f;
    TestDataComponent::Ptr sc (new TestDataComponent (&f.module));
    SampleLookupTable::Ptr first (new SampleLookupTable());
    static_cast<TestDataComponent*> (sc.get())->choose (first.get());

    EditorWrapper w (f.cc.get(), sc.get());

    struct Case
    {
        int index;
        bool connects;
    };

    for (const auto& c : { Case { ScriptComponent::processorId, true }, Case { 27, true },
                           Case { ScriptComponent::parameterId, false }, Case { ScriptComponent::x, false }, Case { -1, false } })
    {
        w.editor().given.clear();
        EXPECT_EQ (w.checkComplexDataProperty (c.index), c.connects) << c.index;
        EXPECT_EQ (w.editor().given.size(), c.connects ? 1 : 0) << c.index;

        if (c.connects)
            EXPECT_EQ (w.editor().given[0], first.get());
    }

    // A component of another kind never connects.
    EditorWrapper plain (f.cc.get(), &f.module.component ("Knob1"));
    EXPECT_FALSE (plain.checkComplexDataProperty (ScriptComponent::processorId));
    EXPECT_TRUE (plain.editor().given.isEmpty());

    // A gone object reaches the editor as none.
    first = nullptr;
    w.editor().given.clear();
    EXPECT_TRUE (w.checkComplexDataProperty (27));
    ASSERT_EQ (w.editor().given.size(), 1);
    EXPECT_EQ (w.editor().given[0], nullptr);
}

TEST (ScriptWrapperData, AnExchangedSourceReconnectsOnTheMessageThreadAlwaysPosted)
{
    InterfaceFixture f;
    TestDataComponent::Ptr sc (new TestDataComponent (&f.module));
    auto* data = static_cast<TestDataComponent*> (sc.get());
    SampleLookupTable::Ptr a (new SampleLookupTable()), b (new SampleLookupTable());

    auto w = std::make_unique<EditorWrapper> (f.cc.get(), sc.get());

    // On the message thread: posted, not at once.
    data->choose (a.get());
    EXPECT_TRUE (w->editor().given.isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return w->editor().given.size() == 1; })) << "the posted reconnection";
    EXPECT_EQ (w->editor().given[0], a.get());

    // From another thread: the editor takes the new object on the message thread.
    std::thread t ([&] { data->choose (b.get()); });
    t.join();
    ASSERT_TRUE (pumpUntil ([&] { return w->editor().given.size() == 2; })) << "the reconnection from another thread";
    EXPECT_EQ (w->editor().given[1], b.get());
    EXPECT_EQ (w->editor().threads[1], juce::Thread::getCurrentThreadId());

    // The same object again tells nobody; a wrapper deleted before its
    // posted call runs is left alone, and a deleted wrapper hears nothing.
    data->choose (b.get());
    data->choose (a.get());
    w.reset();
    data->choose (b.get());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

//==============================================================================
TEST (ScriptWrapperSetUp, AModuleConnectedWidgetTakesTheComponentsModulationEntries)
{
    InterfaceFixture f;
    ModulationPopupData::Ptr entries (new ModulationPopupData());
    entries->targetName = "Knob1";
    entries->sources = { "LFO", "Env" };
    f.module.component ("Knob1").setModulationPopupData (entries);

    f.makeContentComponent();
    auto* knob = dynamic_cast<TestControlWidget*> (f.widget ("Knob1"));
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getModulationData(), entries.get());

    // An empty reference clears the entries at the next set-up.
    f.module.component ("Knob1").setModulationPopupData (nullptr);
    f.makeContentComponent();
    knob = dynamic_cast<TestControlWidget*> (f.widget ("Knob1"));
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getModulationData(), nullptr);
}

//==============================================================================
TEST (ScriptWrapperMouse, ADelayedCallComesLaterWithTheEventOfItsTime)
{
    MouseFixture f ("Over1", 2, 30);
    ASSERT_TRUE (f.show());
    auto* over1 = f.widget();
    ASSERT_NE (over1, nullptr);

    // The click goes through a child that is deleted before the delay ends:
    // the delayed call keeps the event as the widget saw it.
    auto child = std::make_unique<ChildWidget>();
    over1->addAndMakeVisible (*child);
    child->setBounds (20, 20, 20, 20);
    ASSERT_TRUE (clickAt (*child, { 5, 6 }));
    child.reset();

    EXPECT_EQ (f.recorder.count(), 0) << "the call came at once";
    ASSERT_TRUE (pumpUntil ([&] { return f.recorder.count() >= 2; })) << "the delayed click and mouse up";

    const auto first = f.recorder.calls.getFirst();
    EXPECT_EQ (first.component, "Over1");
    EXPECT_TRUE ((bool) first.value["clicked"]);
    EXPECT_EQ ((int) first.value["x"], 25);
    EXPECT_EQ ((int) first.value["y"], 26);
    EXPECT_EQ (first.thread, juce::Thread::getCurrentThreadId());
    EXPECT_FALSE (first.value.hasProperty ("onChild")) << "a deleted child was asked";
}

// Delay 0 calls the script before the peer's handler returns; a delay of
// 50 ms calls it later, from the message loop on the message thread, with
// the click's position although the mouse moved on meanwhile. (How much
// later is not checked: JUCE's timer thread may fire a timer's first
// callback some tens of milliseconds early, and late on a loaded machine.)
TEST (ScriptWrapperMouse, ADelayedCallComesFromTheMessageLoopWithThePositionOfTheClick)
{
    for (const auto delay : { 0, 50 })
    {
        SCOPED_TRACE (delay);
        MouseFixture f ("Over1", 2, delay);
        ASSERT_TRUE (f.show());
        auto* over1 = f.widget();
        ASSERT_NE (over1, nullptr);

        ASSERT_TRUE (clickAt (*over1, { 7, 9 }));
        EXPECT_EQ (f.recorder.count() > 0, delay == 0) << "the call came at once only without a delay";

        auto* peer = over1->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto moved = peer->getComponent().getLocalPoint (over1, juce::Point<int> (40, 41)).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, moved, {}, juce::MouseInputSource::defaultPressure,
                                0.0f, juce::Time::getMillisecondCounter());

        ASSERT_TRUE (pumpUntil ([&] { return f.recorder.count() >= 1; })) << "the click's call";
        const auto first = f.recorder.calls.getFirst();
        EXPECT_TRUE ((bool) first.value["clicked"]);
        EXPECT_EQ ((int) first.value["x"], 7);
        EXPECT_EQ ((int) first.value["y"], 9);
        EXPECT_EQ (first.thread, juce::Thread::getCurrentThreadId());
    }
}

TEST (ScriptWrapperMouse, TheNearestSourceWithMousePropertiesAddsThem)
{
    MouseFixture f ("Over1", 2, 0);
    ASSERT_TRUE (f.show());
    auto* over1 = f.widget();
    ChildWidget child;
    juce::Component grandChild;
    over1->addAndMakeVisible (child);
    child.setBounds (20, 20, 30, 30);
    child.addAndMakeVisible (grandChild);
    grandChild.setBounds (10, 0, 10, 10);

    // A press on the plain grandchild: its parent adds its properties.
    ASSERT_TRUE (clickAt (grandChild, { 2, 2 }));
    ASSERT_GE (f.recorder.count(), 1);
    EXPECT_EQ ((int) f.recorder.calls.getFirst().value["onChild"], 12);

    // A press on the widget itself: nobody adds any.
    ASSERT_TRUE (clickAt (*over1, { 2, 2 }));
    EXPECT_FALSE (f.recorder.last().value.hasProperty ("onChild"));
}

// A thread holds the script lock and waits, with a deadline, for a call it
// posted to the message thread (as a script that takes the message-manager
// lock does): the clicks meanwhile do not wait for the lock; their calls
// come afterwards, in order, each with the values of its own event.
TEST (ScriptWrapperMouseThreads, ClicksWhileAScriptHoldsTheLockWaitInOrderWithoutBlocking)
{
    MouseFixture f ("Over1", 2, 0);
    ASSERT_TRUE (f.show());
    auto* widget = f.widget();
    ASSERT_NE (widget, nullptr);

    ScriptLockHolder script (f.base.mc);
    ASSERT_TRUE (script.waitUntilHeld()) << "waited for the thread to hold the script lock";

    const bool clicked = clickAt (*widget, { 5, 6 }) && clickAt (*widget, { 15, 16 });

    // Counted while the lock is still held: the release pumps the message
    // loop, where the waiting calls may already run.
    const auto callsWhileHeld = f.recorder.count();
    EXPECT_TRUE (script.releaseThroughMessageLoop()) << "the message thread waited for the script lock";
    ASSERT_TRUE (clicked);
    EXPECT_EQ (callsWhileHeld, 0) << "a call ran while the lock was held";
    ASSERT_TRUE (pumpUntil ([&] { return f.recorder.count() >= 4; }, 5000)) << "waited for the calls after the script";

    juce::StringArray seen;

    for (auto& call : f.recorder.calls)
        seen.add (juce::String ((bool) call.value["clicked"] ? "click " : "up ") + call.value["x"].toString());

    EXPECT_EQ (seen.joinIntoString ("|"), "click 5|up 5|click 15|up 15");
}

TEST (ScriptWrapperMouse, ADelayedCallOfAWrapperThatWentIsDropped)
{
    MouseFixture gone ("Over1", 2, 20);
    ASSERT_TRUE (gone.show());
    ASSERT_TRUE (clickAt (*gone.widget(), { 10, 10 }));
    gone.hide();

    // A later delayed call of a live wrapper is the mark up to which the
    // dropped ones would have come.
    MouseFixture live ("Over2", 2, 40);
    ASSERT_TRUE (live.show());
    ASSERT_TRUE (clickAt (*live.widget(), { 10, 10 }));
    ASSERT_TRUE (pumpUntil ([&] { return live.recorder.count() >= 1; })) << "the live wrapper's delayed call";

    EXPECT_EQ (gone.recorder.count(), 0);
}

TEST (ScriptWrapperMouse, ADelayedPopupMenuOpensAfterTheDelayAndHandsTheChoice)
{
    MouseFixture f ("Over2", 1, 30);
    f.data.popupModifier = juce::ModifierKeys::leftButtonModifier;
    f.data.getItems = [] { return juce::StringArray { "One", "{DYNAMIC}", "Three" }; };
    f.data.getItemText = [] (int i) { return "Item " + juce::String (i); };

    RecordingDialogs dialogs;
    dialogs.menuAnswers.push_back (3);
    const platform::ScopedDialogHandler handler (dialogs);
    ASSERT_TRUE (f.show());

    ASSERT_TRUE (clickAt (*f.widget(), { 10, 10 }));
    EXPECT_TRUE (dialogs.menus.empty()) << "the menu opened at once";
    ASSERT_TRUE (pumpUntil ([&] { return f.recorder.count() == 1; })) << "the delayed menu's choice";

    ASSERT_EQ (dialogs.menus.size(), 1u);
    EXPECT_EQ (dialogs.menus[0].itemTexts, (juce::StringArray { "One", "Item 1", "Three" }));
    EXPECT_EQ ((int) f.recorder.last().value, 2);
}

} // namespace vantor::test
