// The scripted interface's content component and the wrapper base, with the
// test component type of InterfaceTestSupport.h: placement, property changes
// from script threads, z levels and fades, rebuilds, keys, extra mouse
// callbacks, drags between components and the set-up pass.

#include "frontend/threads/LockHelpers.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/infrastructure/dispatch/DispatchIds.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{

namespace
{
// The content component in a window of its own on the test display.
using ShownContent = ShownOnDesktop;
} // namespace

//==============================================================================
TEST (ScriptContentPlacement, OneWidgetPerComponentInItsParentAtItsPosition)
{
    InterfaceFixture f;
    auto& cc = *f.cc;

    ASSERT_EQ (cc.getNumWrappers(), 12);

    for (int i = 0; i < 12; ++i)
    {
        auto* w = cc.getWrapper (i);
        ASSERT_NE (w, nullptr);
        auto* sc = w->getScriptComponent();
        EXPECT_EQ (sc->getName().toString(), dozenNames()[i]);
        EXPECT_EQ (w->getComponent()->getComponentID(), dozenNames()[i]);
        EXPECT_EQ (w->getComponent()->getBounds(), sc->getPosition()) << dozenNames()[i];
        EXPECT_EQ (cc.getComponentFor (sc), w->getComponent());
        EXPECT_EQ (cc.getScriptComponentFor (w->getComponent()), sc);
    }

    EXPECT_EQ (f.widget ("Back")->getParentComponent(), &cc);
    EXPECT_EQ (f.widget ("Group")->getParentComponent(), f.widget ("Back"));
    EXPECT_EQ (f.widget ("Inner")->getParentComponent(), f.widget ("Group"));
    EXPECT_EQ (f.widget ("Knob1")->getParentComponent(), f.widget ("Inner"));
    EXPECT_EQ (f.widget ("Combo")->getParentComponent(), f.widget ("Group"));
    EXPECT_EQ (f.widget ("Label1")->getParentComponent(), f.widget ("Back"));
    EXPECT_EQ (f.widget ("Over2")->getParentComponent(), &cc);

    // Under a viewport the widget is the viewed component and keeps its own
    // visibility.
    auto* viewport = dynamic_cast<juce::Viewport*> (f.widget ("View"));
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent(), f.widget ("Viewed"));
    EXPECT_TRUE (f.widget ("Viewed")->isVisible());
    EXPECT_FALSE (f.widget ("Hidden")->isVisible());
    EXPECT_TRUE (f.widget ("Over1")->isVisible());

    // The look of the whole content: children drawn over their parents, the
    // viewport showing the top left of its viewed panel, the hidden one
    // missing (tolerance: ImageComparison.h's 8 per channel on 0.5 % of the
    // pixels).
    const auto image = cc.createComponentSnapshot (cc.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xFF304050));
    EXPECT_EQ (image.getPixelAt (22, 22), juce::Colour (0xFF708090));
    EXPECT_EQ (image.getPixelAt (30, 50), juce::Colour (0xFFC08040));
    EXPECT_EQ (image.getPixelAt (330, 160), juce::Colour (0xFF252525));
    EXPECT_EQ (image.getPixelAt (260, 190), juce::Colour (0xFF2020A0));
    EXPECT_EQ (checkAgainstReference (image, interfaceImageFolder(), renderFolder(), "dozen-components"), juce::String());
}

TEST (ScriptContentPlacement, ParentChangesMoveTheWidget)
{
    InterfaceFixture f;
    auto* knob = f.widget ("Knob1");

    // "" moves it back to the content component.
    f.run ("Knob1.set(\"parentComponent\", \"\");");
    f.module.tickUpdates();
    EXPECT_EQ (knob->getParentComponent(), f.cc.get());
    EXPECT_EQ (knob->getBounds(), f.module.component ("Knob1").getPosition());

    // Into another widget by its name.
    f.run ("Knob1.set(\"parentComponent\", \"Back\");");
    f.module.tickUpdates();
    EXPECT_EQ (knob->getParentComponent(), f.widget ("Back"));

    // An unknown name leaves it where it is.
    f.run ("Knob1.set(\"parentComponent\", \"Nowhere\");");
    f.module.tickUpdates();
    EXPECT_EQ (knob->getParentComponent(), f.widget ("Back"));
}

TEST (ScriptContentPlacement, APropertySetOnAScriptThreadReachesTheWidgetOnTheMessageThread)
{
    InterfaceFixture f;
    auto* knob = dynamic_cast<TestWidget*> (f.widget ("Knob1"));
    ASSERT_NE (knob, nullptr);

    std::thread scriptThread ([&] { f.run ("Knob1.set(\"x\", 23); Knob1.set(\"width\", 30); Back.set(\"enabled\", false);"); });
    scriptThread.join();

    EXPECT_EQ (knob->getX(), 5);
    f.module.tickUpdates();
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (23, 5, 30, 40));
    EXPECT_EQ (knob->lastMoveThread, juce::Thread::getCurrentThreadId());
    EXPECT_FALSE (f.widget ("Back")->isEnabled());
    EXPECT_FALSE (knob->isEnabled()); // through its parent

    f.run ("Back.set(\"visible\", false);");
    f.module.tickUpdates();
    EXPECT_FALSE (f.widget ("Back")->isVisible());
}

TEST (ScriptContentPlacement, TheAutomationIdReachesAModuleConnectedWidget)
{
    // A new id makes the control show the value and macro slot of that id:
    // it asks for a notifying value update, the refreshes ask for silent ones.
    InterfaceFixture f;
    auto* knob = dynamic_cast<TestControlWidget*> (f.widget ("Knob1"));
    ASSERT_NE (knob, nullptr);
    const auto before = knob->notifyingUpdates;

    f.run ("Knob1.set(\"automationID\", \"Gain\");");
    f.module.tickUpdates();
    EXPECT_EQ (knob->notifyingUpdates, before + 1);

    f.run ("Knob1.set(\"x\", 7);");
    f.module.tickUpdates();
    EXPECT_EQ (knob->notifyingUpdates, before + 1);
}

TEST (ScriptContentPlacement, ZLevelsAndFades)
{
    InterfaceFixture f;
    auto& cc = *f.cc;
    auto* over1 = f.widget ("Over1");
    const auto indexOf = [&cc] (juce::Component* c) { return cc.getIndexOfChildComponent (c); };
    const auto last = [&cc] { return cc.getNumChildComponents() - 1; };

    f.run ("Over1.setZLevel(\"AlwaysOnTop\");");
    ASSERT_TRUE (pumpUntil ([&] { return over1->isAlwaysOnTop(); }));

    // "Default" only clears always-on-top; the place among the siblings stays.
    const auto place = indexOf (over1);
    f.run ("Over1.setZLevel(\"Default\");");
    ASSERT_TRUE (pumpUntil ([&] { return ! over1->isAlwaysOnTop(); }));
    EXPECT_EQ (indexOf (over1), place);

    f.run ("Over1.setZLevel(\"Back\");");
    ASSERT_TRUE (pumpUntil ([&] { return indexOf (over1) == 0; }));

    f.run ("Over1.setZLevel(\"Front\");");
    ASSERT_TRUE (pumpUntil ([&] { return indexOf (over1) == last(); }));
    EXPECT_FALSE (over1->isAlwaysOnTop());

    // A fade out without time hides at once (no animation).
    f.run ("Over1.fadeComponent(false, 0);");
    ASSERT_TRUE (pumpUntil ([&] { return ! over1->isVisible(); }));
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating (over1));
}

//==============================================================================
TEST (ScriptContentRebuild, ARecompilationReplacesEveryWrapper)
{
    InterfaceFixture f;
    juce::Array<juce::Component::SafePointer<juce::Component>> old;

    for (int i = 0; i < f.cc->getNumWrappers(); ++i)
        old.add (f.cc->getWrapper (i)->getComponent());

    const auto r = compileAndWait (f.module);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    ASSERT_TRUE (pumpUntil ([&] { return old[0].getComponent() == nullptr; }));

    ASSERT_EQ (f.cc->getNumWrappers(), 12);

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (old[i].getComponent(), nullptr);
        EXPECT_EQ (f.cc->getWrapper (i)->getComponent()->getName(), dozenNames()[i]);
    }

    EXPECT_EQ (f.widget ("Knob1")->getParentComponent(), f.widget ("Inner"));

    // Without key callbacks the component does not want the focus.
    f.cc->componentsRebuilt();
    EXPECT_FALSE (f.cc->getWantsKeyboardFocus());
}

// The content component is a style-sheet root for the plug-in's whole life:
// what its watcher keeps of the widgets (states, shadow images, widget
// registrations) goes with them at each rebuild, before any paint.
TEST (ScriptContentRebuild, TheStyleRootForgetsTheWidgetsOfEachRebuild)
{
    InterfaceFixture f;
    auto& watcher = f.cc->getStateWatcher();

    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < f.cc->getNumWrappers(); ++i)
        {
            auto* c = f.cc->getWrapper (i)->getComponent();
            watcher.registerComponent (c);
            watcher.checkChanges (c, nullptr, 0);
            watcher.checkChanges (c, 2, nullptr, 0);
        }

        EXPECT_EQ (watcher.getNumEntries(), 24) << round;
        EXPECT_EQ (watcher.getNumRegistrations(), 12) << round;

        f.cc->setNewContent (f.cc->getContent());
        ASSERT_EQ (f.cc->getNumWrappers(), 12);
        EXPECT_EQ (watcher.getNumEntries(), 0) << round;
        EXPECT_EQ (watcher.getNumRegistrations(), 0) << round;
    }
}

TEST (ScriptContentRebuild, WhileTheContentRebuildsTheWidgetsAreGoneUnderTheRebuildingLayer)
{
    InterfaceFixture f;
    f.cc->contentRebuildStateChanged (true);

    EXPECT_EQ (f.cc->getNumWrappers(), 0);
    EXPECT_TRUE (f.cc->isContentRebuilding());

    // 0xCC000000 over the background 0xFF252525; the widgets are gone.
    const auto image = f.cc->createComponentSnapshot (f.cc->getLocalBounds(), true, 1.0f);
    const auto probe = image.getPixelAt (5, 5);
    EXPECT_NEAR (probe.getRed(), 0x25 * 0.2, 2.0);
    EXPECT_EQ (probe.getRed(), probe.getBlue());
    EXPECT_EQ (image.getPixelAt (260, 190), probe);

    // The text is white, centred.
    bool foundText = false;

    for (int x = 150; x < 250 && ! foundText; ++x)
        for (int y = 140; y < 160 && ! foundText; ++y)
            foundText = image.getPixelAt (x, y).getBrightness() > 0.8f;

    EXPECT_TRUE (foundText);
    EXPECT_EQ (checkAgainstReference (image, interfaceImageFolder(), renderFolder(), "rebuilding"), juce::String());

    f.cc->contentRebuildStateChanged (false);
    f.cc->componentsRebuilt();
    EXPECT_FALSE (f.cc->isContentRebuilding());
    EXPECT_EQ (f.cc->getNumWrappers(), 12);
}

TEST (ScriptContentRebuild, AModuleNotificationSentMeanwhileArrivesAfterTheRebuild)
{
    InterfaceFixture f;

    struct Recorder : public Processor::OtherListener
    {
        Recorder (Processor* p, TestContentComponent& c) : OtherListener (p, 0), cc (c) {}
        void otherChange (Processor*) override { seen.add (cc.getNumWrappers()); }
        TestContentComponent& cc;
        juce::Array<int> seen;
    } recorder (&f.module, *f.cc);

    f.cc->onWrapperCreation = [&] (int index)
    {
        if (index == 0)
            f.module.sendOtherChangeMessage (1, dispatch::sendNotificationSync);
    };

    f.cc->setNewContent (f.module.getScriptingContent());
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.seen.isEmpty(); }));
    EXPECT_EQ (recorder.seen[0], 12);
}

//==============================================================================
TEST (ScriptContentKeys, ContentCallbacksMatchTheWholeKeyPress)
{
    InterfaceFixture f ("var keys = [];\n"
                        "inline function onShiftA(e) { keys.push(\"shift+A \" + e.description); }\n"
                        "inline function onA(e) { keys.push(\"A \" + e.description); }\n"
                        "Content.setKeyPressCallback(\"shift + A\", onShiftA);\n"
                        "Content.setKeyPressCallback(\"A\", onA);\n");
    f.cc->componentsRebuilt();
    EXPECT_TRUE (f.cc->getWantsKeyboardFocus());

    const auto shiftA = juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 'A');
    EXPECT_TRUE (f.cc->keyPressed (shiftA));

    auto keys = f.module.global ("keys");
    ASSERT_EQ (keys.size(), 1);
    EXPECT_TRUE (keys[0].toString().startsWith ("shift+A ")) << keys[0].toString();

    EXPECT_TRUE (f.cc->keyPressed (juce::KeyPress ('A')));
    EXPECT_FALSE (f.cc->keyPressed (juce::KeyPress ('B')));
    keys = f.module.global ("keys");
    ASSERT_EQ (keys.size(), 2);
    EXPECT_TRUE (keys[1].toString().startsWith ("A ")) << keys[1].toString();
}

TEST (ScriptContentKeys, ComponentKeysAndFocusChangesReachTheScript)
{
    struct Case
    {
        const char* consumed;
        int key;
        bool used;
        bool called;
    };

    const Case cases[] = {
        { "\"all\"", 'Q', true, true },
        { "\"all_nonexclusive\"", 'Q', false, true },
        { "[\"K\"]", 'K', true, true },
        { "[\"K\"]", 'Q', false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.consumed);
        InterfaceFixture f (juce::String ("var events = [];\ninline function onKey(e) { events.push(e); }\n")
                            + "Button1.setConsumedKeyPresses(" + c.consumed + ");\n"
                            + "Button1.setKeyPressCallback(onKey);\n");
        auto* button = f.widget ("Button1");
        ASSERT_TRUE (button->getWantsKeyboardFocus());

        ShownContent shown (*f.cc);
        ASSERT_TRUE (pumpUntil ([&] { return button->isShowing(); }));

        EXPECT_EQ (pressKey (*button, juce::KeyPress (c.key, {}, (juce::juce_wchar) c.key)), c.used);

        // Focus changes come asynchronously. Another test's window on the
        // shared display may take the focus and this one take it back, so
        // more focus changes than the first may follow; the first is the
        // gain.
        ASSERT_TRUE (pumpUntil ([&] { return f.module.global ("events").size() >= (c.called ? 2 : 1); }));

        auto events = f.module.global ("events");
        juce::Array<juce::var> keyEvents, focusEvents;

        for (const auto& e : *events.getArray())
            ((bool) e["isFocusChange"] ? focusEvents : keyEvents).add (e);

        ASSERT_EQ (keyEvents.size(), c.called ? 1 : 0);

        if (c.called)
        {
            EXPECT_EQ ((int) keyEvents[0]["keyCode"], c.key);
            EXPECT_TRUE ((bool) keyEvents[0]["isLetter"]);
            EXPECT_FALSE ((bool) keyEvents[0]["specialKey"]);
        }

        ASSERT_GE (focusEvents.size(), 1);
        EXPECT_TRUE ((bool) focusEvents[0]["hasFocus"]);
    }
}

TEST (ScriptContentKeys, FocusLossIsReported)
{
    InterfaceFixture f ("var events = [];\ninline function onKey(e) { events.push(e); }\n"
                        "Button1.setConsumedKeyPresses(\"all\");\nButton1.setKeyPressCallback(onKey);\n");
    auto* w = f.wrapper ("Button1");
    w->globalFocusChanged (w->getComponent());
    w->globalFocusChanged (nullptr);
    w->globalFocusChanged (nullptr);

    const auto events = f.module.global ("events");
    ASSERT_EQ (events.size(), 2);
    EXPECT_TRUE ((bool) events[1]["isFocusChange"]);
    EXPECT_FALSE ((bool) events[1]["hasFocus"]);
}

TEST (ScriptContentKeys, AFocusLossAskedOnAScriptThreadHappensOnTheMessageThread)
{
    InterfaceFixture f ("inline function onKey(e) {}\nButton1.setConsumedKeyPresses(\"all\");\nButton1.setKeyPressCallback(onKey);\n");
    ShownContent shown (*f.cc);
    auto* button = dynamic_cast<TestWidget*> (f.widget ("Button1"));
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); }));
    ASSERT_TRUE (takeKeyboardFocus (*button)) << "the widget took no focus";

    std::thread scriptThread ([&] { f.run ("Button1.loseFocus();"); });
    scriptThread.join();
    EXPECT_TRUE (button->hasKeyboardFocus (false)); // not touched off the message thread

    ASSERT_TRUE (pumpUntil ([&] { return ! button->hasKeyboardFocus (false); })) << "the focus stayed";
    EXPECT_EQ (button->lastFocusLossThread, juce::Thread::getCurrentThreadId());
}

//==============================================================================
TEST (ScriptContentMouse, ExtraMouseCallbacksByLevel)
{
    CompiledContentFixture base (dozenComponents());
    RecordingCallable recorder;
    ScriptComponent::MouseListenerData drags;
    drags.listener = &recorder;
    drags.callbackLevel = 4;
    base.module.component ("Over1").addMouseListener (drags);

    RecordingCallable menuRecorder;
    ScriptComponent::MouseListenerData menu;
    menu.listener = &menuRecorder;
    menu.callbackLevel = 1;
    menu.popupModifier = juce::ModifierKeys::shiftModifier;
    menu.getItems = [] { return juce::StringArray { "One", "Two" }; };
    base.module.component ("Over2").addMouseListener (menu);

    TestContentComponent cc (base.module);
    cc.setSize (400, 300);
    ShownContent shown (cc);
    ASSERT_TRUE (pumpUntil ([&] { return cc.isShowing(); }));

    auto* over1 = cc.getComponentFor (&base.module.component ("Over1"));
    ASSERT_EQ (cc.getWrapper (8)->getMouseCallbacks().size(), 1);

    const auto dragEvents = [&recorder]
    {
        int n = 0;
        const juce::ScopedLock sl (recorder.lock);

        for (const auto& c : recorder.calls)
            n += (bool) c.value["drag"] ? 1 : 0;

        return n;
    };

    // 3 px: no drag event; 4 px: drag events (type 1).
    dragBy (*over1, { 10, 10 }, 3);
    EXPECT_EQ (dragEvents(), 0);
    EXPECT_GE (recorder.count(), 2); // the click and the mouse up
    EXPECT_EQ (recorder.last().component, "Over1");

    dragBy (*over1, { 10, 10 }, 4);
    EXPECT_GE (dragEvents(), 1);

    // A popup flagged for shift opens on no plain click, and a popup-only
    // level sends no click either.
    auto* over2 = cc.getComponentFor (&base.module.component ("Over2"));
    clickAt (*over2, { 50, 50 });
    EXPECT_EQ (menuRecorder.count(), 0);
}

// A shown content with a drag of "Back" whose validity function accepts
// "Over2" alone; the drag follows the display's own pointer.
struct DragScene
{
    DragScene()
    {
        // The scene moves the display's own pointer, which all test
        // processes share: its window goes to the bottom right corner, away
        // from where the other tests' windows open, so that the pointer makes
        // nothing there show a hover look; it goes to the corner afterwards.
        f.cc->setTopLeftPosition (870, 715);
        shownAtCorner = pumpUntil ([&] { return f.cc->isShowing() && f.cc->getScreenPosition() == juce::Point<int> (870, 715); });
    }

    ~DragScene() { juce::Desktop::setMousePosition ({ 1279, 1023 }); }

    // The drag calls, as a script makes them: under the script lock.
    bool startDrag (const char* data)
    {
        const auto value = f.eval (data);
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        return f.module.content().startInternalDrag (&f.module.component ("Back"), value);
    }

    juce::String target()
    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        return f.module.content().getComponentUnderDrag().toString();
    }

    void moveMouseTo (juce::Point<int> local)
    {
        const auto screen = f.cc->localPointToGlobal (local);
        juce::Desktop::setMousePosition (screen);
        pumpUntil ([&] { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == screen; }, 2000);
    }

    InterfaceFixture f { "var dropped = [];\n"
                         "inline function paintDrag(g, obj) { g.fillAll(0xFFFF0000); }\n"
                         "inline function onDrop(valid, target) { dropped.push([valid, target]); }\n"
                         "inline function isValid(target) { return target == \"Over2\"; }\n"
                         "const var dragData = { \"paintRoutine\": paintDrag, \"dragCallback\": onDrop, \"isValid\": isValid };\n"
                         "const var plainData = { \"paintRoutine\": paintDrag, \"dragCallback\": onDrop };\n" };
    ShownContent shown { *f.cc };
    bool shownAtCorner = false;
};

TEST (ScriptContentMouse, TheDragTargetIsTheLaterOfTwoOverlappingWidgets)
{
    DragScene scene;
    ASSERT_TRUE (scene.shownAtCorner);
    auto& f = scene.f;
    const auto startDrag = [&] (const char* data) { return scene.startDrag (data); };
    const auto target = [&] { return scene.target(); };
    const auto moveMouseTo = [&] (juce::Point<int> local) { scene.moveMouseTo (local); };

    ASSERT_TRUE (startDrag ("dragData"));
    ASSERT_NE (f.cc->getCurrentDragInfo(), nullptr);
    EXPECT_FALSE (startDrag ("dragData")); // one at a time

    // (260, 190) lies in Over1 and in Over2, which comes later.
    moveMouseTo ({ 260, 190 });
    ASSERT_EQ (f.cc->getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt()),
               juce::Point<int> (260, 190));
    EXPECT_EQ (target(), "Over2");

    f.cc->dragOperationEnded ({ {}, nullptr, {} });
    auto dropped = f.eval ("dropped");
    ASSERT_EQ (dropped.size(), 1);
    EXPECT_TRUE ((bool) dropped[0][0]);
    EXPECT_EQ (dropped[0][1].toString(), "Over2");

    // Over1 alone: the validity function refuses it.
    ASSERT_TRUE (startDrag ("dragData"));
    moveMouseTo ({ 225, 155 });
    EXPECT_EQ (target(), "Over1");
    f.cc->itemDropped ({ {}, nullptr, {} });
    dropped = f.eval ("dropped");
    ASSERT_EQ (dropped.size(), 2);
    EXPECT_FALSE ((bool) dropped[1][0]);
    EXPECT_EQ (dropped[1][1].toString(), "Over1");

    // Without a validity function every target is valid.
    ASSERT_TRUE (startDrag ("plainData"));
    moveMouseTo ({ 225, 155 });
    EXPECT_EQ (target(), "Over1");
    f.cc->dragOperationEnded ({ {}, nullptr, {} });
    dropped = f.eval ("dropped");
    ASSERT_EQ (dropped.size(), 3);
    EXPECT_TRUE ((bool) dropped[2][0]);
}

// A thread holds the script lock and waits, with a deadline, for a call it
// posted to the message thread (as a script that takes the message-manager
// lock does): the validity of the target under the drag is not waited for
// meanwhile, and the next move over the same target asks again, so that a
// drop there afterwards is valid.
TEST (ScriptContentMouseThreads, AValidityCheckWithheldByTheScriptLockIsAskedAgainOverTheSameTarget)
{
    DragScene scene;
    ASSERT_TRUE (scene.shownAtCorner);
    ASSERT_TRUE (scene.startDrag ("dragData"));
    const juce::DragAndDropTarget::SourceDetails details ({}, nullptr, {});

    {
        ScriptLockHolder script (scene.f.mc);
        ASSERT_TRUE (script.waitUntilHeld()) << "waited for the thread to hold the script lock";
        scene.moveMouseTo ({ 260, 190 }); // Over2
        EXPECT_FALSE (scene.f.cc->isInterestedInDragSource (details)) << "unconfirmed while the script holds the lock";
        EXPECT_TRUE (script.releaseThroughMessageLoop()) << "the message thread waited for the script lock";
    }

    scene.moveMouseTo ({ 261, 191 }); // Over2 still
    EXPECT_TRUE (scene.f.cc->isInterestedInDragSource (details));
    scene.f.cc->itemDropped (details);
    const auto dropped = scene.f.eval ("dropped");
    ASSERT_EQ (dropped.size(), 1);
    EXPECT_TRUE ((bool) dropped[0][0]);
    EXPECT_EQ (dropped[0][1].toString(), "Over2");
}

TEST (ScriptContentMouse, TheDragAreaOfTheScriptIsBounded)
{
    // The paint routine sees the area the drag image is made from: a
    // script's numbers are clamped to 4096, an empty or unreadable area
    // gives the source's bounds.
    InterfaceFixture f ("var seen = [];\n"
                        "inline function paintDrag(g, obj) { seen = obj.area; }\n"
                        "inline function onDrop(valid, target) {}\n");
    ShownContent shown (*f.cc);
    auto& source = f.module.component ("Back");
    const auto own = f.widget ("Back")->getLocalBounds();

    const struct { const char* area; juce::Rectangle<int> expected; } cases[] = {
        { "[10, 20, 40, 30]", { 0, 0, 40, 30 } },
        { "[0, 0, 2000000000, 1.0e300]", { 0, 0, 4096, 4096 } },
        { "[-1.0e300, 0, 12.6, 8]", { 0, 0, 13, 8 } },
        { "[0, 0, 0.2, 30]", own },
        { "[0, 0, \"wide\", 30]", own },
        { "[0, 0, 30]", own },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area);
        const auto data = f.eval (juce::String ("{ \"paintRoutine\": paintDrag, \"dragCallback\": onDrop, \"area\": ") + c.area + " }");

        {
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            ASSERT_TRUE (f.module.content().startInternalDrag (&source, data));
        }

        const auto seen = f.eval ("seen");
        ASSERT_EQ (seen.size(), 4);
        EXPECT_EQ (juce::Rectangle<int> ((int) seen[0], (int) seen[1], (int) seen[2], (int) seen[3]), c.expected);
        f.cc->dragOperationEnded ({ {}, nullptr, {} });
    }
}

//==============================================================================
TEST (ScriptContentSetUp, TheParentPropertyNeverReachesUpdateComponentAndDeadKeyFunctionsGiveNoListener)
{
    InterfaceFixture f ("inline function onKey(e) {}\nButton1.setConsumedKeyPresses(\"all\");\nButton1.setKeyPressCallback(onKey);\n");

    for (int i = 0; i < f.cc->getNumWrappers(); ++i)
    {
        auto* w = dynamic_cast<TestWrapper*> (f.cc->getWrapper (i));
        EXPECT_FALSE (w->updatedIndexes.contains (ScriptComponent::parentComponent)) << i;
        EXPECT_TRUE (w->updatedIndexes.contains (ScriptComponent::x)) << i;
    }

    EXPECT_TRUE (f.widget ("Button1")->getWantsKeyboardFocus());
    EXPECT_FALSE (f.widget ("Over1")->getWantsKeyboardFocus());

    // A recompilation without the callback releases its function.
    f.module.doc ("onInit").setTextNow (dozenComponents());
    const auto r = compileAndWait (f.module);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    f.makeContentComponent();
    EXPECT_FALSE (f.widget ("Button1")->getWantsKeyboardFocus());
}

} // namespace vantor::test
