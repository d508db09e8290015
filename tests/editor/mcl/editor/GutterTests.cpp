/*
 * Drives the breakpoint and line-number gutter with hand-made mouse events and checks breakpoints,
 * folding, menu, markers, injected code and painting. The fixture joins a document, a gutter whose
 * menu answers from a queued id, and a listener that counts notifications; its click turns a line
 * into gutter coordinates and calls mouseDown directly. The gutter gets its size and view
 * transform before it is clicked. Changes to a breakpoint's values can arrive through the message
 * loop, so tests that depend on them pump messages with a time limit. Several tests destroy the
 * gutter, the document or a popup in a chosen order to check who still holds what.
 */
#include "editor/mcl/editor/GutterComponent.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace mcl
{
namespace
{

using test::EditedDocument;
using test::numberedLines;

// A gutter whose breakpoint menu answers with a queued id and keeps the
// menu's item texts.
struct TestGutter : public GutterComponent
{
    using GutterComponent::GutterComponent;

    // Stands in for the menu shown on screen: it keeps the item texts of the latest menu, marking
    // ticked ones, and returns the queued id at once, so no modal loop runs.
    int showBreakpointMenu (const juce::PopupMenu& menu) override
    {
        menuTexts.clear();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            menuTexts.add (it.getItem().text + (it.getItem().isTicked ? " (ticked)" : ""));

        return menuAnswer;
    }

    // 0 is what a dismissed menu gives. The answer stays queued until it is replaced, so
    // consecutive right clicks choose the same item.
    int menuAnswer = 0;
    juce::StringArray menuTexts;
};

struct CountingListener : public GutterComponent::BreakpointListener
{
    void breakpointsChanged (GutterComponent&) override { ++calls; }
    int calls = 0;
};

// A plain press without a drag: the down position and time equal the current ones, it counts as
// one click, and the component is both target and originator. The position is in the component's
// own coordinates.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

// A range from first to last line. With a parent the link is made in both directions, so a nested
// range reaches the document through its root and only roots go into the list for setRanges.
FoldableLineRange::Ptr makeRange (const juce::CodeDocument& doc, int first, int last, FoldableLineRange* parent = nullptr)
{
    FoldableLineRange::Ptr r = new FoldableLineRange (doc, { first, last });

    if (parent != nullptr)
    {
        r->parent = parent;
        parent->children.add (r);
    }

    return r;
}

struct GutterFixture
{
    // Size and transform are set before any click, because click takes the scale factor and the
    // gutter width from the gutter.
    explicit GutterFixture (int lines, float scale = 1.0f) : doc (numberedLines (lines)), gutter (*doc.doc)
    {
        gutter.setSize (400, 600);
        gutter.setViewTransform (juce::AffineTransform::scale (scale));
        gutter.addBreakpointListener (&listener);
    }

    TextDocument& document() { return *doc.doc; }

    // A click on the line: x 2 (the breakpoint column) or in the fold strip.
    void click (int line, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, bool foldStrip = false)
    {
        // The target is 3 unscaled pixels below the top of the line's row. In the fold strip x is
        // 5 unscaled pixels in from the gutter's right edge, at scale 2 thus 10 pixels, so the
        // click stays in the strip at both scales; the 2 of the breakpoint column needs no
        // scaling.
        const auto s = gutter.getScaleFactor();
        const auto y = (document().lineY (line, 0) + 3.0f) * s;
        const auto x = foldStrip ? gutter.getGutterWidth() - 5.0f * s : 2.0f;
        gutter.mouseDown (eventAt (gutter, { x, y }, mods));
    }

    juce::Array<int> breakpointLines() const
    {
        juce::Array<int> lines;

        for (auto* bp : gutter.getBreakpoints())
            lines.add (bp->getLineNumber());

        return lines;
    }

    // The document comes first because the gutter is built on it, and members are destroyed in
    // reverse, so the gutter is gone before its document.
    EditedDocument doc;
    TestGutter gutter;
    CountingListener listener;
};

TEST (Gutter, WidthGrowsWithTheDigitsAndTheFirstBreakpoint)
{
    struct Case
    {
        int lines;
        float scale;
        // Expected width in characters: the digits of the line count plus three, so 9 lines give
        // 4, 10 give 5 and 100 give 6.
        int characters;
    };

    for (const auto& c : { Case { 1, 1.0f, 4 }, Case { 9, 1.0f, 4 }, Case { 10, 1.0f, 5 }, Case { 99, 2.0f, 5 },
                           Case { 100, 1.0f, 6 } })
    {
        SCOPED_TRACE (c.lines);
        GutterFixture f (c.lines, c.scale);
        const auto character = f.document().getCharacterRectangle();
        const auto plain = (float) c.characters * character.getWidth() * c.scale;
        EXPECT_FLOAT_EQ (f.gutter.getGutterWidth(), plain);

        // The first breakpoint adds a column 0.6 of a character's height wide, scaled like the
        // rest, and removing the only one takes it back.
        f.click (0);
        ASSERT_EQ (f.breakpointLines(), juce::Array<int> ({ 0 }));
        EXPECT_FLOAT_EQ (f.gutter.getGutterWidth(), plain + 0.6f * character.getHeight() * c.scale);

        f.click (0);
        EXPECT_FLOAT_EQ (f.gutter.getGutterWidth(), plain);
    }
}

TEST (Gutter, TheEditorTextMovesRightWithTheFirstBreakpointAndBack)
{
    test::EditorFixture f (numberedLines (20), 600, 400);
    auto& editor = *f.editor;
    const auto before = editor.getTranslation().x;
    const auto y = (f.document().lineY (4, 0) + 3.0f) * editor.getScaleFactor();

    // The gutter takes clicks only in its own strip.
    EXPECT_TRUE (editor.gutter.hitTest (2, (int) y));
    EXPECT_FALSE (editor.gutter.hitTest ((int) editor.gutter.getGutterWidth() + 1, (int) y));

    editor.gutter.mouseDown (eventAt (editor.gutter, { 2.0f, y }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ (editor.gutter.getBreakpoints().size(), 1);
    EXPECT_EQ (editor.gutter.getBreakpoints()[0]->getLineNumber(), 4);
    EXPECT_FLOAT_EQ (editor.getTranslation().x - before, 0.6f * f.document().getCharacterRectangle().getHeight());

    editor.gutter.mouseDown (eventAt (editor.gutter, { 2.0f, y }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (editor.gutter.getBreakpoints().isEmpty());
    EXPECT_FLOAT_EQ (editor.getTranslation().x, before);
}

TEST (Gutter, ClicksAddRemoveFoldAndNotify)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto command = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);

    struct Case
    {
        const char* what;
        std::vector<int> before;
        int line;
        juce::ModifierKeys mods;
        bool foldStrip;
        int menuAnswer;
        bool recompile;
        std::vector<int> after;
        int calls;
    };

    // With recompiling on, an added or removed breakpoint and a dismissed menu each bring one
    // call, clearing all with shift or command brings none, and clearing through the menu does
    // bring one. With recompiling off nothing is told, which is also why the menu item that turns
    // it off stays silent.
    const Case cases[] = {
        { "left click on a free line adds", {}, 3, left, false, 0, true, { 3 }, 1 },
        { "right click on a free line adds", {}, 3, right, false, 0, true, { 3 }, 1 },
        { "left click removes both on its line", { 3, 3, 6 }, 3, left, false, 0, true, { 6 }, 1 },
        { "shift-click clears all, silently", { 3, 6 }, 8, shift, false, 0, true, {}, 0 },
        { "command-click clears all, silently", { 3, 6 }, 3, command, false, 0, true, {}, 0 },
        { "the fold strip never touches breakpoints", { 3 }, 3, left, true, 0, true, { 3 }, 0 },
        { "the fold strip on a free line does nothing", {}, 4, left, true, 0, true, {}, 0 },
        { "a dismissed menu only notifies", { 3 }, 3, right, false, 0, true, { 3 }, 1 },
        { "menu item 3 clears and notifies", { 3, 6 }, 3, right, false, GutterComponent::deleteAll, true, {}, 1 },
        { "menu item 2 opens the editor only", { 3 }, 3, right, false, GutterComponent::editBreakpoint, true, { 3 }, 0 },
        { "with recompiling off nothing is told", {}, 3, left, false, 0, false, { 3 }, 0 },
        { "menu item 4 turns recompiling off first", { 3 }, 3, right, false, GutterComponent::toggleRecompile, true, { 3 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GutterFixture f (12);
        f.gutter.setRecompileOnBreakpointChange (c.recompile);

        for (auto line : c.before)
        {
            // Two on one line: a second click would remove the first.
            f.gutter.setRecompileOnBreakpointChange (false);
            // Recompiling is off during the set-up so the listener count is still 0 at the click
            // under test. For { 3, 3, 6 } the clicks go to 3, 9 and 6, and the loop below then
            // moves 9 to 3, giving two breakpoints on one line.
            f.click (line == 3 && f.gutter.getBreakpoint (3) != nullptr ? 9 : line);
            f.gutter.setRecompileOnBreakpointChange (c.recompile);
        }

        // The second breakpoint of line 3 was put on line 9: move it up.
        for (auto* bp : f.gutter.getBreakpoints())
            if (bp->getLineNumber() == 9)
                bp->position.setLineAndIndex (3, 0);

        f.gutter.menuAnswer = c.menuAnswer;
        f.click (c.line, c.mods, c.foldStrip);

        EXPECT_EQ (f.breakpointLines(), juce::Array<int> (c.after.data(), (int) c.after.size()));
        EXPECT_EQ (f.listener.calls, c.calls);
    }
}

TEST (Gutter, TheMenuNamesItsItemsAndTogglesTheBreakpoint)
{
    GutterFixture f (12);
    f.click (5);
    auto* bp = f.gutter.getBreakpoint (5);
    ASSERT_NE (bp, nullptr);

    // The menu is built before its answer takes effect, so the first text still offers to disable
    // the enabled breakpoint. The empty text in the list is the separator.
    f.gutter.menuAnswer = GutterComponent::toggleEnabled;
    f.click (5, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (f.gutter.menuTexts, juce::StringArray ({ "Disable Breakpoint", "Edit breakpoint", "Show injected code",
                                                        "", "Delete all breakpoints",
                                                        "Recompile when breakpoints change (ticked)" }));
    EXPECT_FALSE ((bool) bp->enabled.getValue());

    f.click (5, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (f.gutter.menuTexts[0], "Enable Breakpoint");
    EXPECT_TRUE ((bool) bp->enabled.getValue());

    // A change of a value reaches the listeners from the message loop.
    const auto calls = f.listener.calls;
    bp->condition = "x > 1";
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return f.listener.calls > calls; }, 5000)) << "waited for " << "the condition's change message";
}

TEST (Gutter, TheFoldStripFoldsTheRangeStartingOnTheLine)
{
    GutterFixture f (30);
    auto& folds = f.document().getFoldRanges();
    FoldableLineRange::List roots;
    roots.add (makeRange (f.doc.code, 2, 8));
    folds.setRanges (roots);

    // At scale 2 the strip is still 18 unscaled pixels wide.
    f.gutter.setViewTransform (juce::AffineTransform::scale (2.0f));
    f.click (2, juce::ModifierKeys::leftButtonModifier, true);
    EXPECT_EQ (folds.lineState (2), FoldableLineRange::foldedRangeStart);
    EXPECT_TRUE (f.gutter.getBreakpoints().isEmpty());

    f.click (2, juce::ModifierKeys::leftButtonModifier, true);
    EXPECT_EQ (folds.lineState (2), FoldableLineRange::rangeStart);
}

TEST (Gutter, MarkersAreCirclesForTrueAndDiamondsOtherwise)
{
    EditedDocument doc ("a\nb");
    // Made without a gutter, so the breakpoint's own values decide the shape; a new one has the
    // condition true.
    GutterComponent::Breakpoint bp (nullptr, 0, doc.code);

    // Seen from the centre (0.5, 0.5) the probe is 0.3 away on both axes. Its distance of about
    // 0.42 is within the circle's radius of 0.5, while 0.3 + 0.3 = 0.6 exceeds the 0.5 that the
    // diamond reaches.
    const auto isCircle = [&bp]
    {
        // (0.2, 0.2) lies inside the unit circle, outside the diamond.
        return bp.createMarkerPath().contains (0.2f, 0.2f);
    };

    EXPECT_TRUE (isCircle());
    bp.useCondition = false;
    EXPECT_TRUE (isCircle());
    EXPECT_FALSE (bp.hasCondition());

    // The text of the condition decides, not useCondition: with the switch still off, x > 5
    // already gives a diamond and hasCondition is true.
    bp.condition = "x > 5";
    EXPECT_FALSE (isCircle());
    EXPECT_TRUE (bp.hasCondition());
    EXPECT_TRUE (bp.createMarkerPath().contains (0.5f, 0.5f));
    bp.useCondition = true;
    EXPECT_FALSE (isCircle());
}

TEST (Gutter, InjectedCode)
{
    struct Case
    {
        const char* what;
        bool enabled;
        const char* condition;
        bool useCondition;
        const char* message;
        bool breakWhenHit, blink;
        const char* expected;
    };

    // The tail comes last in every case. Blink and print are wrapped in an if when a condition
    // applies, but the stop stays outside it and takes the condition as its argument. A condition
    // of true gives no if, and one that is switched off makes the stop's argument true.
    const Case cases[] = {
        { "disabled gives the tail", false, "x > 5", true, "x", true, true, "TAIL" },
        { "break only, condition off", true, "x > 5", false, "", true, false, "Console.stop(true); TAIL" },
        { "everything", true, "x > 5", true, "x", true, true,
          "if(x > 5){ Console.blink(); Console.print(x); }Console.stop(x > 5); TAIL" },
        { "print without condition", true, "true", true, "a + b", false, false, "Console.print(a + b); TAIL" },
        { "nothing to do", true, "x", true, "", false, false, "TAIL" },
    };

    EditedDocument doc ("a\nb");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GutterComponent::Breakpoint bp (nullptr, 1, doc.code);
        bp.enabled = c.enabled;
        bp.condition = c.condition;
        bp.useCondition = c.useCondition;
        bp.logMessage = juce::String (c.message);
        bp.breakWhenHit = c.breakWhenHit;
        bp.blinkWhenHit = c.blink;
        EXPECT_EQ (bp.getInjectedCode ("TAIL"), juce::String (c.expected));
    }
}

TEST (Gutter, ABreakpointFollowsItsLineAndLinesOutOfRangeAreClamped)
{
    GutterFixture f (10);
    f.click (6);
    // Two lines inserted above move the breakpoint from 6 to 8, and lookup by line goes by the
    // current position, so 6 finds nothing.
    f.doc.code.insertText (0, "new 1\nnew 2\n");
    EXPECT_EQ (f.breakpointLines(), juce::Array<int> ({ 8 }));
    EXPECT_NE (f.gutter.getBreakpoint (8), nullptr);
    EXPECT_EQ (f.gutter.getBreakpoint (6), nullptr);

    // A line of -4 becomes 0 and 500 becomes the last line's index, so neither breakpoint lies
    // outside the document.
    EXPECT_EQ (GutterComponent::Breakpoint (nullptr, -4, f.doc.code).getLineNumber(), 0);
    EXPECT_EQ (GutterComponent::Breakpoint (nullptr, 500, f.doc.code).getLineNumber(), f.doc.code.getNumLines() - 1);
}

TEST (Gutter, ThePopupStoresOnReturnAndGreysTheUnusedCondition)
{
    EditedDocument doc ("a\nb");
    GutterComponent::Breakpoint::Ptr bp = new GutterComponent::Breakpoint (nullptr, 0, doc.code);
    {
        GutterComponent::Popup popup (bp);
        EXPECT_EQ (popup.getWidth(), 300);
        EXPECT_EQ (popup.getHeight(), 178);
        EXPECT_EQ (popup.conditionEditor.getBounds(), juce::Rectangle<int> (5, 25, 290, 28));
        EXPECT_EQ (popup.blinkButton.getBounds(), juce::Rectangle<int> (150, 135, 145, 20));

        // Setting the text without a notification must not reach the breakpoint. Return does store
        // it, possibly through the message loop, hence the wait after the key press.
        popup.conditionEditor.setText ("y == 2", juce::dontSendNotification);
        EXPECT_EQ (bp->condition.toString(), "true") << "only Return commits";
        popup.conditionEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return bp->condition.toString() == "y == 2"; }, 5000))
            << "waited for the field's Return";

        popup.logMessageEditor.setText ("counter", juce::dontSendNotification);
        popup.logMessageEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return bp->logMessage.toString() == "counter"; }, 5000))
            << "waited for the field's Return";

        // The toggles are the breakpoint's values.
        popup.blinkButton.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE ((bool) bp->blinkWhenHit.getValue());

        // Switching the condition off greys its field through a change message, so the disabled
        // state is awaited before the colour is read.
        bp->useCondition = false;
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! popup.conditionEditor.isEnabled(); }, 5000)) << "waited for " << "the greyed condition";
        EXPECT_EQ (popup.conditionEditor.findColour (juce::TextEditor::textColourId), juce::Colour (0xff808080));
        EXPECT_EQ (popup.getLookAndFeel().getTypefaceForFont (juce::Font (14.0f)) != nullptr, true);
    }

    // The popup let go of the breakpoint's values.
    bp->useCondition = true;
    // One reference is left, bp itself: the popup gave up its own when it was destroyed at the end
    // of the block.
    EXPECT_EQ (bp->getReferenceCount(), 1);
}

TEST (Gutter, EditBreakpointOpensACallOutThatReturnCloses)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // The call-out box is looked for among this window's children, so the gutter is placed in the
    // window and shown on the desktop before the menu is used.
    juce::Component window;
    window.setSize (500, 400);
    GutterFixture f (12);
    window.addAndMakeVisible (f.gutter);
    window.addToDesktop (0);
    window.setVisible (true);

    f.click (3);
    auto* bp = f.gutter.getBreakpoint (3);
    ASSERT_NE (bp, nullptr);
    const auto calls = f.listener.calls;

    f.gutter.menuAnswer = GutterComponent::editBreakpoint;
    f.click (3, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (f.listener.calls, calls) << "opening the editor sends nothing";

    // Searches anew on each call instead of keeping a pointer, because the box and its popup go
    // away when Return closes them. Null means that no box with a popup is open.
    const auto findPopup = [&window]() -> GutterComponent::Popup*
    {
        for (auto* c : window.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                if (auto* popup = dynamic_cast<GutterComponent::Popup*> (box->getChildComponent (0)))
                    return popup;

        return nullptr;
    };

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return findPopup() != nullptr; }, 5000)) << "waited for the call-out box";
    auto* popup = findPopup();
    EXPECT_EQ (popup->breakpoint.get(), bp);

    // Return both stores the text and closes the box, so the value is read from the breakpoint,
    // which the gutter still holds.
    popup->conditionEditor.setText ("n > 3", juce::dontSendNotification);
    popup->conditionEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return findPopup() == nullptr; }, 5000)) << "waited for the box to close";
    EXPECT_EQ (bp->condition.toString(), "n > 3");
    window.removeFromDesktop();
}

TEST (Gutter, APopupOutlivesItsGutterAndItsBreakpoint)
{
    EditedDocument doc (numberedLines (5));
    // Declared outside the block of the gutter but after the document, so it outlives the gutter
    // and not the document.
    std::unique_ptr<GutterComponent::Popup> popup;
    {
        TestGutter gutter (*doc.doc);
        gutter.setSize (200, 300);
        gutter.setViewTransform ({});
        gutter.mouseDown (eventAt (gutter, { 2.0f, 3.0f }, juce::ModifierKeys::leftButtonModifier));
        ASSERT_EQ (gutter.getBreakpoints().size(), 1);
        // The popup holds a counted reference, so the breakpoint stays alive when the second click
        // removes it from the gutter.
        popup = std::make_unique<GutterComponent::Popup> (gutter.getBreakpoints()[0]);

        // Removed from the gutter while the popup still edits it.
        gutter.mouseDown (eventAt (gutter, { 2.0f, 3.0f }, juce::ModifierKeys::leftButtonModifier));
        EXPECT_TRUE (gutter.getBreakpoints().isEmpty());
    }

    // Neither the gutter nor anything else hears these any more.
    popup->breakpoint->condition = "late";
    popup->breakButton.setToggleState (false, juce::sendNotificationSync);
    // Change messages of the two edits are delivered here; a listener still registered for the
    // deleted gutter would be called now.
    vantor::test::pumpFor (50);
    EXPECT_FALSE ((bool) popup->breakpoint->breakWhenHit.getValue());
    popup.reset();
}

// A popup in its call-out box may outlive the gutter and the script's
// document: the breakpoints it holds must not follow (nor, when they go,
// reach back into) a document that is gone.
TEST (Gutter, BreakpointsLetGoOfTheDocumentWhenTheyLeaveTheGutter)
{
    auto doc = std::make_unique<EditedDocument> (numberedLines (10));
    auto gutter = std::make_unique<TestGutter> (*doc->doc);
    gutter->setSize (200, 400);
    gutter->setViewTransform ({});

    const auto click = [&] (int line)
    {
        const auto y = doc->doc->lineY (line, 0) + 3.0f;
        gutter->mouseDown (eventAt (*gutter, { 2.0f, y }, juce::ModifierKeys::leftButtonModifier));
    };

    click (3);
    click (6);
    ASSERT_EQ (gutter->getBreakpoints().size(), 2);
    // These references keep the breakpoints alive past the gutter: one leaves it by a click, the
    // other when the gutter is destroyed.
    GutterComponent::Breakpoint::Ptr removed (gutter->getBreakpoint (3));
    GutterComponent::Breakpoint::Ptr kept (gutter->getBreakpoint (6));

    // While in the gutter a breakpoint follows its line.
    doc->code.insertText (0, "top\n");
    EXPECT_EQ (kept->getLineNumber(), 7);

    click (4);
    EXPECT_EQ (gutter->getBreakpoint (4), nullptr);
    gutter.reset();

    // Neither is moved by the document any more.
    doc->code.insertText (0, "another\n");
    // Still 4 and 7 although a line came in above; had they followed it, they would be 5 and 8.
    EXPECT_EQ (removed->getLineNumber(), 4);
    EXPECT_EQ (kept->getLineNumber(), 7);

    // The document goes before the last holders of its breakpoints.
    doc.reset();
    // Releasing the last references destroys the breakpoints with no document left, which works
    // only if they have already let go of it.
    removed = nullptr;
    kept = nullptr;
}

// The breakpoint menu runs a modal loop, in which the editor (and its
// gutter) may be deleted.
TEST (Gutter, TheMenuLoopMayDeleteTheGutter)
{
    struct DeletedByItsMenu : public TestGutter
    {
        DeletedByItsMenu (TextDocument& d, std::unique_ptr<GutterComponent>& o) : TestGutter (d), owner (o) {}

        int showBreakpointMenu (const juce::PopupMenu&) override
        {
            // Copied first, because resetting the owner destroys this object and its menuAnswer
            // with it.
            const auto answer = menuAnswer;
            owner.reset();
            return answer;
        }

        std::unique_ptr<GutterComponent>& owner;
    };

    // A dismissed menu, an item that acts on the clicked breakpoint and one that acts on all:
    // after each the gutter has to notice that it is gone before it touches its members.
    for (const int answer : { 0, (int) GutterComponent::toggleEnabled, (int) GutterComponent::deleteAll })
    {
        SCOPED_TRACE (answer);
        EditedDocument doc (numberedLines (10));
        CountingListener listener;
        std::unique_ptr<GutterComponent> owner;
        auto* gutter = new DeletedByItsMenu (*doc.doc, owner);
        gutter->menuAnswer = answer;
        owner.reset (gutter);
        gutter->setSize (200, 400);
        gutter->setViewTransform ({});

        const auto y = doc.doc->lineY (2, 0) + 3.0f;
        gutter->mouseDown (eventAt (*gutter, { 2.0f, y }, juce::ModifierKeys::leftButtonModifier));
        ASSERT_EQ (gutter->getBreakpoints().size(), 1);
        gutter->addBreakpointListener (&listener);

        gutter->mouseDown (eventAt (*gutter, { 2.0f, y }, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (owner, nullptr);
        EXPECT_EQ (listener.calls, 0) << "a deleted gutter sends nothing";
    }
}

// A listener may delete the editor, and so the gutter, when it hears of a
// change (a recompile rebuilding the interface).
TEST (Gutter, AListenerMayDeleteTheGutter)
{
    struct Deleting : public GutterComponent::BreakpointListener
    {
        void breakpointsChanged (GutterComponent&) override { owner.reset(); }
        std::unique_ptr<GutterComponent> owner;
    };

    // Two ways to a notification: a left click that adds a breakpoint, and a menu choice on a
    // breakpoint that exists already, which is why the second needs a click beforehand.
    for (const bool fromMenu : { false, true })
    {
        SCOPED_TRACE (fromMenu);
        EditedDocument doc (numberedLines (10));
        Deleting deleting;
        CountingListener later;
        auto* gutter = new TestGutter (*doc.doc);
        deleting.owner.reset (gutter);
        gutter->setSize (200, 400);
        gutter->setViewTransform ({});
        const auto y = doc.doc->lineY (2, 0) + 3.0f;

        if (fromMenu)
        {
            gutter->setRecompileOnBreakpointChange (false);
            gutter->mouseDown (eventAt (*gutter, { 2.0f, y }, juce::ModifierKeys::leftButtonModifier));
            gutter->setRecompileOnBreakpointChange (true);
            gutter->menuAnswer = GutterComponent::toggleEnabled;
        }

        gutter->addBreakpointListener (&deleting);
        // Registered second, so its count shows whether the round of calls goes on after the
        // gutter is gone.
        gutter->addBreakpointListener (&later);
        gutter->mouseDown (eventAt (*gutter, { 2.0f, y },
                                    fromMenu ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ (deleting.owner, nullptr);
        EXPECT_EQ (later.calls, 0) << "the gutter that called is gone";
    }
}

// The stop line is given 1-based; the last line of the document too.
TEST (Gutter, TheStopLineIsKeptForEveryLineOfTheDocument)
{
    GutterFixture f (6);

    struct Case
    {
        int lineNumber, index;
    };

    // With 6 lines, 1 to 6 map to the indices 0 to 5, and a number outside them, be it 7, 0 or
    // negative, gives -1 for no stop line.
    for (const auto& c : { Case { 1, 0 }, Case { 4, 3 }, Case { 6, 5 }, Case { 7, -1 }, Case { 0, -1 }, Case { -3, -1 } })
    {
        SCOPED_TRACE (c.lineNumber);
        f.gutter.setStopLine (c.lineNumber);
        EXPECT_EQ (f.gutter.getStoppedLineIndex(), c.index);
    }
}

TEST (Gutter, BlinksFadeAndEnd)
{
    GutterFixture f (5);
    f.gutter.blinkLine (2);
    ASSERT_EQ (f.gutter.getBlinkHandler().getEntries().size(), 1);
    EXPECT_TRUE (f.gutter.getBlinkHandler().isTimerRunning());
    EXPECT_EQ (f.gutter.getBlinkHandler().getTimerInterval(), 30);

    // The accessor gives a const handler; the cast lets the test run the timer's steps by hand
    // instead of waiting 30 milliseconds for each.
    auto& handler = const_cast<GutterComponent::BlinkHandler&> (f.gutter.getBlinkHandler());
    handler.timerCallback();
    EXPECT_FLOAT_EQ (handler.getEntries()[0].alpha, 0.8f);

    // At most 40 steps, so a fade that does not end fails the check below instead of looping for
    // ever.
    for (int i = 0; i < 40 && ! handler.getEntries().isEmpty(); ++i)
        handler.timerCallback();

    EXPECT_TRUE (handler.getEntries().isEmpty());
    EXPECT_FALSE (handler.isTimerRunning());
}

// 120 lines: a range 2-14 with 4-8 inside it, a folded range 16-20, a
// tinted range 22-26; the current line 1, the stop on line 10 (1-based 11)
// and three breakpoints: an enabled break (line 5), an enabled log-only
// one with a condition (line 10) and a disabled one (line 24).
TEST (Gutter, TheGutterMatchesItsPictures)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        GutterFixture f (120, scale);
        auto& code = f.doc.code;
        auto outer = makeRange (code, 2, 14);
        makeRange (code, 4, 8, outer.get());
        auto folded = makeRange (code, 16, 20);
        auto tinted = makeRange (code, 22, 26);
        tinted->tinted = true;
        auto& folds = f.document().getFoldRanges();
        FoldableLineRange::List roots;

        for (auto r : { outer, folded, tinted })
            roots.add (r);

        folds.setRanges (roots);
        folds.toggleFoldAt (16);

        f.gutter.setRecompileOnBreakpointChange (false);
        // The breakpoints are set later, so the width adds the 0.6 of a character's height that
        // the first one will bring, plus 10 pixels beyond the gutter.
        const auto width = (int) std::ceil (f.gutter.getGutterWidth() + 0.6f * f.document().getCharacterRectangle().getHeight() * scale) + 10;
        f.gutter.setSize (width, (int) (scale * 32.0f * f.document().getRowHeight()));

        for (int line : { 5, 10, 24 })
            f.click (line);

        ASSERT_EQ (f.breakpointLines(), juce::Array<int> ({ 5, 10, 24 }));
        auto* logOnly = f.gutter.getBreakpoint (10);
        logOnly->breakWhenHit = false;
        logOnly->condition = "x > 5";
        f.gutter.getBreakpoint (24)->enabled = false;

        f.gutter.setCurrentLine (1);
        f.gutter.setStopLine (11);
        EXPECT_EQ (f.gutter.getStoppedLineIndex(), 10);

        juce::Image image (juce::Image::ARGB, f.gutter.getWidth(), f.gutter.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff202020));
            f.gutter.paintEntireComponent (g, false);
        }

        // The marker fills: a point of each marker square that only the
        // fill covers (the stop arrow runs through the middle of line 10).
        const auto fillAt = [&] (int line, float fx, float fy)
        {
            // The row is looked up by its line, because the folded range moves the lines below it
            // up.
            for (const auto& row : f.document().rowsInArea ({ 0.0f, 0.0f, 100.0f, 2000.0f }))
            {
                if (row.row == line)
                {
                    const auto rb = f.gutter.getRowBounds (row);
                    // The marker square is the row's height less 6 unscaled pixels at top and
                    // bottom; fx and fy are fractions of that square.
                    const auto side = f.document().getRowHeight() * scale - 12.0f * scale;
                    return image.getPixelAt ((int) (rb.getX() + 6.0f * scale + fx * side),
                                             (int) (rb.getY() + 6.0f * scale + fy * side));
                }
            }

            return juce::Colour();
        };

        const auto near = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
                   && std::abs (a.getBlue() - b.getBlue()) <= 3;
        };

        EXPECT_TRUE (near (fillAt (5, 0.5f, 0.5f), juce::Colour (0xff683333))) << fillAt (5, 0.5f, 0.5f).toDisplayString (true);
        // The point (0.3, 0.25) is 0.2 and 0.25 from the centre, together 0.45, which is still
        // inside a diamond that reaches 0.5, and it keeps clear of the stop arrow.
        EXPECT_TRUE (near (fillAt (10, 0.3f, 0.25f), juce::Colour (0xff333368))) << fillAt (10, 0.3f, 0.25f).toDisplayString (true);
        EXPECT_FALSE (near (fillAt (24, 0.5f, 0.5f), juce::Colour (0xff683333))) << "a disabled breakpoint is not filled";

        const auto name = "gutter-scale-" + juce::String ((int) scale);
        EXPECT_EQ (vantor::test::checkAgainstReference (image,
                                                       juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/mcl/data"),
                                                       vantor::test::testHome().getChildFile ("gutter"), name),
                   juce::String());
    }
}

} // namespace
} // namespace mcl
