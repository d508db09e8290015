// The mouse-callback component with synthetic events: callback levels and
// what each fills into the event objects, the popup menu through the dialog
// seam, file-drop levels and patterns, the listener list and dragging
// inside an area.

#include "platform/dialogs/DialogSeam.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/MouseCallbackComponent.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
// Keeps a copy of each event as it arrived (the component refills its
// objects) and the object itself.
struct RecordingListener : public MouseCallbackComponent::Listener
{
    void mouseCallback (const juce::var& e) override
    {
        // The clone freezes the values of this call, while the var added next still refers to the
        // component's own object. Both arrays grow together, so one index names the same callback
        // in each.
        events.add (e.clone());
        objects.add (e);
    }

    // Only clones are kept for file events, so these can be checked for values but not for object
    // identity.
    void fileDropCallback (const juce::var& e) override { files.add (e.clone()); }

    juce::Array<juce::var> events, objects, files;
};

struct BoundsListener : public MouseCallbackComponent::RectangleConstrainer::Listener
{
    // The rectangle is stored by value, so a report stays valid after the call and the last entry
    // is where the component ended up.
    void boundsChanged (const juce::Rectangle<int>& b) override { reported.add (b); }
    juce::Array<juce::Rectangle<int>> reported;
};

// Builds an event whose component and originator are both c, so position and down are in c's own
// coordinates. With position (15, 22) and down (10, 20) the event counts as dragged by (5, 2);
// with equal points it counts as not dragged. Event time and press time are the same instant.
juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                            juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, clicks,
                             position != down);
}

struct Fixture
{
    // The size matters to the drag tests: x = 15.7 lies inside the width of 100 and x = 150
    // outside it.
    explicit Fixture (const juce::String& level)
    {
        c.setSize (100, 50);
        c.setCallbackLevel (level);
        c.addMouseCallbackListener (&listener);
    }

    // Press, drag, release, double click, enter, move and exit.
    void sendAll (juce::ModifierKeys button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        // The two points differ, so makeEvent marks both the drag and the release as dragged,
        // while the press and the double click are not.
        const juce::Point<float> down (10.0f, 20.0f), there (15.0f, 22.0f);
        c.mouseDown (makeEvent (c, down, down, button));
        c.mouseDrag (makeEvent (c, there, down, button));
        c.mouseUp (makeEvent (c, there, down, button));
        c.mouseDoubleClick (makeEvent (c, down, down, button, 2));
        // Enter, move and exit carry no modifiers at all, whatever button was passed in.
        c.mouseEnter (makeEvent (c, down, down, {}));
        c.mouseMove (makeEvent (c, there, there, {}));
        c.mouseExit (makeEvent (c, there, there, {}));
    }

    // "clicked", "drag", "mouseUp", "doubleClick" or "hover:<value>" for
    // each event in turn.
    juce::StringArray kinds() const
    {
        // A property that an event lacks reads as a void var, which converts to false, so the
        // flags can be tested without asking whether they exist. Hover needs hasProperty because
        // its false value means an exit. It must also come last: at the hover levels clicks and
        // drags carry the property too and would be labelled as hovers.
        juce::StringArray k;

        for (auto& e : listener.events)
        {
            if ((bool) e["clicked"]) k.add ("clicked");
            else if ((bool) e["drag"]) k.add ("drag");
            else if ((bool) e["mouseUp"]) k.add ("mouseUp");
            else if ((bool) e["doubleClick"]) k.add ("doubleClick");
            else if (e.hasProperty ("hover")) k.add ("hover:" + e["hover"].toString());
            else k.add ("?");
        }

        return k;
    }

    // Declared before the component, so it is destroyed after it and outlives the pointer
    // registered in the constructor.
    RecordingListener listener;
    MouseCallbackComponent c;
};
} // namespace

TEST (MouseCallbackComponent, LevelNamesAndIdentifiersBothWaysAndUnknownIsZero)
{
    // The position in this list is the level's number, so a level inserted or moved in the
    // component must be moved here as well.
    const juce::StringArray ids { "NoCallbacks", "PopupMenuOnly", "ClicksOnly", "ClicksAndEnter", "Drag", "AllCallbacks" };

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto& name = MouseCallbackComponent::getCallbackLevels()[i];
        EXPECT_EQ ((int) MouseCallbackComponent::getCallbackLevel (name), i);
        EXPECT_EQ (MouseCallbackComponent::getCallbackLevelIdentifier (i).toString(), ids[i]);

        MouseCallbackComponent c;
        c.setCallbackLevel (name);
        EXPECT_EQ (c.getCallbackLevelIndex(), i) << name;
    }

    MouseCallbackComponent c;
    // A known level (2) is set first. Otherwise the 0 after the unknown name could just be the
    // value the component started with, or an ignored call.
    c.setCallbackLevel ("Clicks Only");
    c.setCallbackLevel ("Everything");
    EXPECT_EQ (c.getCallbackLevelIndex(), 0);
    EXPECT_EQ (MouseCallbackComponent::getCallbackLevels (true), MouseCallbackComponent::getFileCallbackLevels());
    EXPECT_EQ (MouseCallbackComponent::getEventPropertyNames().size(), 20);
}

TEST (MouseCallbackComponent, EachLevelSendsItsEventsAndFillsOnlyItsProperties)
{
    struct Case
    {
        const char* level;
        juce::StringArray expected;
        bool hasHover, hasDrag;
    };

    // The rows are sent with the left button and no menu items, so "Context Menu" stays silent.
    // The last two rows differ by one "hover:1", which comes from the mouse move; the other is the
    // enter.
    const Case cases[] = {
        { "No Callbacks", {}, false, false },
        { "Context Menu", {}, false, false },
        { "Clicks Only", { "clicked", "mouseUp", "doubleClick" }, false, false },
        { "Clicks & Hover", { "clicked", "mouseUp", "doubleClick", "hover:1", "hover:0" }, true, false },
        { "Clicks, Hover & Dragging", { "clicked", "drag", "mouseUp", "doubleClick", "hover:1", "hover:0" }, true, true },
        { "All Callbacks", { "clicked", "drag", "mouseUp", "doubleClick", "hover:1", "hover:1", "hover:0" }, true, true },
    };

    for (const auto& tc : cases)
    {
        Fixture f (tc.level);
        f.sendAll();
        EXPECT_EQ (f.kinds(), tc.expected) << tc.level;

        // Presence is checked on each event, not just on hovers and drags: a click at a dragging
        // level also has "drag" and "insideDrag". For the two rows without events this loop does
        // nothing and the comparison of kinds is the whole check.
        for (auto& e : f.listener.events)
        {
            EXPECT_EQ (e.hasProperty ("hover"), tc.hasHover) << tc.level;
            EXPECT_EQ (e.hasProperty ("drag"), tc.hasDrag) << tc.level;
            EXPECT_EQ (e.hasProperty ("insideDrag"), tc.hasDrag) << tc.level;
        }
    }
}

TEST (MouseCallbackComponent, EventValuesOfADragAndARightButtonDrag)
{
    Fixture f ("Clicks, Hover & Dragging");
    const juce::Point<float> down (10.0f, 20.0f);

    // No mouseDown comes first; the press position travels in the event. The position is cut to
    // whole pixels, 15.7 to 15, but the drag distance keeps its fraction: 15.7 - 10 = 5.7.
    f.c.mouseDrag (makeEvent (f.c, { 15.7f, 22.0f }, down));
    ASSERT_EQ (f.listener.events.size(), 1);
    auto e = f.listener.events[0];
    EXPECT_EQ ((int) e["x"], 15);
    EXPECT_EQ ((int) e["y"], 22);
    EXPECT_FLOAT_EQ ((float) e["dragX"], 5.7f);
    EXPECT_FLOAT_EQ ((float) e["dragY"], 2.0f);
    EXPECT_FLOAT_EQ ((float) e["mouseDownX"], 10.0f);
    EXPECT_TRUE ((bool) e["isDragOnly"]);
    // The type is checked on its own because the cast in the next check would accept a non-zero
    // number as well.
    EXPECT_TRUE (e["insideDrag"].isBool());
    EXPECT_TRUE ((bool) e["insideDrag"]);
    EXPECT_FALSE ((bool) e["rightClick"]);

    // Outside the component; then the right button with shift.
    f.c.mouseDrag (makeEvent (f.c, { 150.0f, 22.0f }, down));
    // x = 150 is past the width of 100, although y = 22 is still within the height of 50. The drag
    // is reported all the same, just flagged as outside.
    EXPECT_FALSE ((bool) f.listener.events[1]["insideDrag"]);

    f.c.mouseDrag (makeEvent (f.c, { 10.2f, 20.3f }, down, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier)));
    e = f.listener.events[2];
    EXPECT_TRUE ((bool) e["rightClick"]);
    EXPECT_TRUE ((bool) e["drag"]);
    EXPECT_TRUE ((bool) e["shiftDown"]);
    EXPECT_FALSE ((bool) e["isDragOnly"]);

    // One object per kind, refilled in place.
    EXPECT_EQ (f.listener.objects[0].getObject(), f.listener.objects[2].getObject());
    // The object handed out by index 1 is the very one the drags were sent with, so a listener
    // that keeps it sees later drags overwrite its values.
    EXPECT_EQ (f.listener.objects[0].getObject(), f.c.getEventObject (1).getObject());
}

TEST (MouseCallbackComponent, AComponentDeletedWhileItsMenuIsOpenSendsNothing)
{
    // The menu runs its own loop: an interface rebuilt meanwhile deletes the
    // component before the choice comes back.
    struct DeletingDialogs : public RecordingDialogs
    {
        int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
        {
            // The base call records the menu, so the test can tell that it was opened; its answer
            // is dropped.
            RecordingDialogs::showPopupMenu (menu, options);
            // This destroys the component while its own mouseDown is still on the call stack, so
            // after the menu returns that method must not touch its members before it has checked
            // that it still exists.
            toDelete.reset();
            // A valid choice, the second of the two items, so the silence expected below comes
            // from the deletion and not from the answer.
            return 2;
        }

        std::unique_ptr<MouseCallbackComponent> toDelete;
    } dialogs;

    platform::ScopedDialogHandler scope (dialogs);
    RecordingListener listener;
    dialogs.toDelete = std::make_unique<MouseCallbackComponent>();
    // Dangles once mouseDown below has returned, so the checks after it use dialogs and listener
    // only.
    auto& c = *dialogs.toDelete;
    c.setSize (100, 50);
    c.setCallbackLevel ("Clicks Only");
    c.addMouseCallbackListener (&listener);
    c.setPopupMenuItems ({ "A", "B" });

    const juce::Point<float> p (5.0f, 5.0f);
    c.mouseDown (makeEvent (c, p, p, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));

    ASSERT_EQ (dialogs.menus.size(), 1u);
    EXPECT_EQ (dialogs.toDelete, nullptr);
    EXPECT_TRUE (listener.events.isEmpty());
}

TEST (MouseCallbackComponent, PopupMenuOnTheConfiguredButtonOnly)
{
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope (dialogs);

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), right (juce::ModifierKeys::rightButtonModifier);
    const juce::Point<float> p (5.0f, 5.0f);

    // "Context Menu": a right press opens the menu; a left press sends
    // nothing. The empty choice gives 0 and "".
    {
        Fixture f ("Context Menu");
        f.c.setPopupMenuItems ({ "A", "B", "C" });
        // The left press goes first, while the menu and event counts are still zero, so anything
        // it caused would show.
        f.c.mouseDown (makeEvent (f.c, p, p, left));
        EXPECT_EQ (dialogs.menus.size(), 0u);
        EXPECT_TRUE (f.listener.events.isEmpty());

        f.c.mouseDown (makeEvent (f.c, p, p, right));
        ASSERT_EQ (dialogs.menus.size(), 1u);
        EXPECT_EQ (dialogs.menus[0].itemTexts, juce::StringArray ({ "A", "B", "C" }));
        ASSERT_EQ (f.listener.events.size(), 1);
        // No answer was queued, so this is a menu closed without a choice. It is still reported,
        // with result 0.
        EXPECT_EQ ((int) f.listener.events[0]["result"], 0);
        EXPECT_EQ (f.listener.events[0]["itemText"].toString(), "");
        EXPECT_TRUE ((bool) f.listener.events[0]["rightClick"]);
        EXPECT_FALSE (f.listener.events[0].hasProperty ("clicked"));
    }

    // popupOnRightClick off: a left press opens the menu and sends no click.
    {
        // The recorder is shared by the three blocks, so its menus are cleared to count from zero
        // again. The queued answer 2 is a one-based item number, hence "B" below.
        dialogs.menus.clear();
        dialogs.menuAnswers.push_back (2);
        Fixture f ("Clicks Only");
        f.c.setPopupMenuItems ({ "A", "B", "C" });
        f.c.setUseRightClickForPopup (false);
        f.c.mouseDown (makeEvent (f.c, p, p, left));
        ASSERT_EQ (dialogs.menus.size(), 1u);
        ASSERT_EQ (f.listener.events.size(), 1);
        EXPECT_EQ ((int) f.listener.events[0]["result"], 2);
        EXPECT_EQ (f.listener.events[0]["itemText"].toString(), "B");
        EXPECT_FALSE ((bool) f.listener.events[0]["rightClick"]);
        EXPECT_FALSE (f.listener.events[0].hasProperty ("clicked"));

        // The right press is a click.
        f.c.mouseDown (makeEvent (f.c, p, p, right));
        // The count is unchanged: with the setting off, the right press opened no second menu.
        EXPECT_EQ (dialogs.menus.size(), 1u);
        ASSERT_EQ (f.listener.events.size(), 2);
        EXPECT_TRUE ((bool) f.listener.events[1]["clicked"]);
    }

    // Without items the levels behave as without a menu.
    {
        dialogs.menus.clear();
        Fixture f ("Context Menu");
        f.c.mouseDown (makeEvent (f.c, p, p, right));
        EXPECT_EQ (dialogs.menus.size(), 0u);
        EXPECT_TRUE (f.listener.events.isEmpty());
    }
}

TEST (MouseCallbackComponent, ALongPressIsARightClickOrTheMenu)
{
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope (dialogs);

    Fixture f ("Clicks Only");
    // No mouse button is involved, yet the event has "rightClick" set, and its position is the
    // point passed in.
    f.c.touchAndHold ({ 4, 6 });
    ASSERT_EQ (f.listener.events.size(), 1);
    EXPECT_TRUE ((bool) f.listener.events[0]["clicked"]);
    EXPECT_TRUE ((bool) f.listener.events[0]["rightClick"]);
    EXPECT_EQ ((int) f.listener.events[0]["x"], 4);
    EXPECT_EQ ((int) f.listener.events[0]["y"], 6);

    // With items shown on the right button: the menu, no click.
    f.c.setPopupMenuItems ({ "A" });
    // setUseRightClickForPopup was not called, so the menu is on the right button by default, and
    // a long press counts as that button.
    f.c.touchAndHold ({ 4, 6 });
    EXPECT_EQ (dialogs.menus.size(), 1u);
    ASSERT_EQ (f.listener.events.size(), 2);
    EXPECT_EQ ((int) f.listener.events[1]["result"], 0);

    // Nothing at level 0.
    f.c.setCallbackLevel ("No Callbacks");
    // The item "A" is still set, so the level alone holds back the menu as well as the click.
    f.c.touchAndHold ({ 4, 6 });
    EXPECT_EQ (f.listener.events.size(), 2);
    EXPECT_EQ (dialogs.menus.size(), 1u);
}

TEST (MouseCallbackComponent, FileDropLevelsPatternsAndFiles)
{
    struct Case
    {
        const char* level;
        const char* patterns;
        int expectedLevel;
        juce::StringArray expectedPatterns;
    };

    // Dropping needs both a known level other than "No Callbacks" and a pattern; if either is
    // missing, the level is 0 and the patterns are empty. Commas and semicolons both separate,
    // spaces around an entry are trimmed and the empty entry in ",," vanishes. Quotes of either
    // kind protect separators, so "a;b.wav" stays one pattern.
    const Case cases[] = {
        { "Drop Only", "", 0, {} },
        { "", "*.wav", 0, {} },
        { "Unknown", "*.wav", 0, {} },
        { "No Callbacks", "*.wav", 0, {} },
        { "Drop Only", "*.wav", 1, { "*.wav" } },
        { "All Callbacks", " *.wav ; *.aif,, *.flac ", 3, { "*.wav", "*.aif", "*.flac" } },
        { "Drop & Hover", "\"a;b.wav\", 'c,d.wav';*.txt", 2, { "a;b.wav", "c,d.wav", "*.txt" } },
    };

    for (const auto& tc : cases)
    {
        MouseCallbackComponent c;
        // Starts from level 3 with one pattern, so the rows that expect 0 and an empty list show
        // that both are reset, not left as they were.
        c.setAllowedFileDrop ("All Callbacks", "*.x");
        c.setAllowedFileDrop (tc.level, tc.patterns);
        EXPECT_EQ (c.getFileCallbackLevelIndex(), tc.expectedLevel) << tc.level << " " << tc.patterns;
        EXPECT_EQ (c.getFileWildcards(), tc.expectedPatterns) << tc.level << " " << tc.patterns;
    }

    // The mouse level is "No Callbacks" throughout, so the file events below show that they depend
    // on the file-drop level alone.
    Fixture f ("No Callbacks");
    f.c.setAllowedFileDrop ("Drop Only", "*.WAV");
    EXPECT_TRUE (f.c.isInterestedInFileDrag ({ "/tmp/x.wav" }));
    EXPECT_TRUE (f.c.isInterestedInFileDrag ({ "/tmp/X.Wav" }));
    EXPECT_FALSE (f.c.isInterestedInFileDrag ({ "/tmp/x.aif" }));
    // Both files match the pattern; it is their number that is refused.
    EXPECT_FALSE (f.c.isInterestedInFileDrag ({ "/tmp/x.wav", "/tmp/y.wav" }));

    // "Drop Only" reports only the drop; "All Callbacks" enter, move, exit
    // and drop, with zeros and no hover on the exit.
    f.c.fileDragEnter ({ "/tmp/x.wav" }, 3, 4);
    f.c.fileDragMove ({ "/tmp/x.wav" }, 5, 6);
    f.c.filesDropped ({ "/tmp/x.wav" }, 7, 8);
    // Enter and move came first but were not reported, so entry 0 is the drop, with its own x of
    // 7.
    ASSERT_EQ (f.listener.files.size(), 1);
    EXPECT_TRUE ((bool) f.listener.files[0]["drop"]);
    EXPECT_EQ (f.listener.files[0]["fileName"].toString(), "/tmp/x.wav");
    EXPECT_EQ ((int) f.listener.files[0]["x"], 7);

    // Emptied so that the indices below follow the calls: 0 is the enter, 1 the move, 2 the exit.
    f.listener.files.clear();
    f.c.setAllowedFileDrop ("All Callbacks", "*.wav");
    f.c.fileDragEnter ({ "/tmp/x.wav" }, 3, 4);
    f.c.fileDragMove ({ "/tmp/x.wav" }, 5, 6);
    f.c.fileDragExit ({ "/tmp/x.wav" });
    ASSERT_EQ (f.listener.files.size(), 3);
    EXPECT_EQ ((int) f.listener.files[1]["y"], 6);
    EXPECT_TRUE ((bool) f.listener.files[1]["hover"]);
    EXPECT_EQ ((int) f.listener.files[2]["x"], 0);
    EXPECT_FALSE ((bool) f.listener.files[2]["hover"]);
    EXPECT_FALSE ((bool) f.listener.files[2]["drop"]);
}

TEST (MouseCallbackComponent, ListenersAddedOnceAndDeletedOnesSkipped)
{
    MouseCallbackComponent c;
    c.setSize (20, 20);
    c.setCallbackLevel ("Clicks Only");

    RecordingListener kept;
    c.addMouseCallbackListener (&kept);
    c.addMouseCallbackListener (&kept);
    EXPECT_EQ (c.getNumMouseCallbackListeners(), 1);

    {
        RecordingListener gone;
        // Goes out of scope without being removed, so the mouseDown after this block runs with a
        // registered listener that no longer exists and must pass over it.
        c.addMouseCallbackListener (&gone);
        EXPECT_EQ (c.getNumMouseCallbackListeners(), 2);
    }

    const juce::Point<float> p (1.0f, 1.0f);
    c.mouseDown (makeEvent (c, p, p));
    // One event, not two, although the listener was added twice.
    EXPECT_EQ (kept.events.size(), 1);

    c.removeMouseCallbackListener (&kept);
    c.mouseDown (makeEvent (c, p, p));
    EXPECT_EQ (kept.events.size(), 1);
}

TEST (MouseCallbackComponent, DraggingFreeWithoutAreaAndKeptInsideOne)
{
    juce::Component parent;
    parent.setSize (300, 300);

    struct Case
    {
        juce::Rectangle<int> area;
        juce::Point<float> to;
        juce::Point<int> expected;
    };

    // The component is 30 x 20 and held at (0, 5), so its free target is the pointer minus that
    // offset: (250, 260 - 5) = (250, 255). The area from 10 to 110 limits its top left corner to
    // 110 - 30 = 80 and 110 - 20 = 90, and to 10 at the other end. A rectangle of zero width sets
    // no limit, even with a height of 100.
    const Case cases[] = {
        { {}, { 250.0f, 260.0f }, { 250, 255 } },
        { { 0, 0, 0, 100 }, { 250.0f, 260.0f }, { 250, 255 } },
        { { 10, 10, 100, 100 }, { 250.0f, 260.0f }, { 80, 90 } },
        { { 10, 10, 100, 100 }, { -50.0f, -50.0f }, { 10, 10 } },
    };

    for (const auto& tc : cases)
    {
        MouseCallbackComponent c;
        BoundsListener bounds;
        parent.addAndMakeVisible (c);
        c.setBounds (20, 20, 30, 20);
        c.setAllowDragging (true);
        c.setDraggingArea (tc.area, &bounds);

        // Press at (0, 5) in the component; the drag's position is in the
        // parent's coordinates shifted by the press offset.
        const juce::Point<float> down (0.0f, 5.0f);
        c.mouseDown (makeEvent (c, down, down));
        EXPECT_TRUE (c.isAlwaysOnTop());
        // Events are relative to the component, so its position (20, 20) is taken off: 250 becomes
        // 230. This must be worked out before the drag, which moves the component. The release
        // reuses the same value and must not move it again.
        const auto local = tc.to - c.getPosition().toFloat();
        c.mouseDrag (makeEvent (c, local, down));
        c.mouseUp (makeEvent (c, local, down));

        EXPECT_EQ (c.getPosition(), tc.expected) << tc.area.toString();
        EXPECT_FALSE (c.isAlwaysOnTop());
        // The listener is told about moves in the rows without an area too.
        ASSERT_FALSE (bounds.reported.isEmpty());
        EXPECT_EQ (bounds.reported.getLast().getPosition(), tc.expected);
        parent.removeChildComponent (&c);
    }
}

} // namespace vantor::test
