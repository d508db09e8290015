// The range editor over a 100 x 76 knob, driven with synthetic mouse
// events: zones, skew and edge drags, the zoom back out, the menu with its
// presets, the text field, the fades, and the snapshots of the knob and
// the editor (compared with the PNGs in tests/ui/images, per channel within
// 8, at most 0.5 % of the pixels outside).

#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"

#include <cmath>
#include "tests/nodes/NodePictures.h"

using namespace nodalis;
using namespace nodalis::test;

using Zone = ParameterSlider::RangeComponent::DragZone;
using Editor = ParameterSlider::RangeComponent;

namespace
{
const auto left = juce::ModifierKeys::leftButtonModifier;
const auto right = juce::ModifierKeys::rightButtonModifier;

// Stores the range with a null undo manager, so preparing a range adds no undo step. The knob does
// not follow the tree at once, so callers pump messages before they rely on the knob's limits or
// skew.
void setTreeRange (juce::ValueTree t, const ParameterRange& r)
{
    ParameterRange::storeInValueTree (t, r, nullptr);
}

// A pinned editor over the knob with its fade-in done.
Editor& openEditor (ParameterSlider& knob, bool temporary = false)
{
    // With the default argument the editor is pinned; passing true gives a temporary one, which
    // can close by itself. The returned reference is good only until the knob drops that editor,
    // so fetch it again after any close.
    knob.showRangeComponent (temporary);
    auto& e = *knob.getRangeComponent();

    // The fade is stepped by calling the timer callback directly, so no real time has to pass and
    // the zones can be used as soon as this returns.
    while (e.isFadingIn())
        e.timerCallback();

    return e;
}

// Waits until the knob has caught up with the tree in minimum, maximum and skew; the interval is
// not compared. The comparison is exact, so expected values must be computed the same way as the
// stored ones. A failed ASSERT here leaves only this helper, and the calling test carries on.
void settle (ParameterSlider& knob, const ParameterRange& expected)
{
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getMinimum() == expected.rng.start && knob.getMaximum() == expected.rng.end
                                             && knob.getSkewFactor() == expected.rng.skew; }));
}

// Returns an empty string when the component matches its stored picture, and otherwise a text that
// the callers print as the failure message.
juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    return vantor::test::matchesStoredPicture (c, "knob-renders", name);
}
} // namespace

TEST (RangeEditor, ZonesFollowTheShownRange)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    auto& editor = openEditor (knob);
    ASSERT_EQ (editor.getBounds(), knob.getBounds());
    // The positions in these tests follow from this rectangle: a share s of the shown width lies
    // at x = 3 + 94 * s, and the content ends at y = 58, above the bottom of the 76 px knob.
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<float> (3, 0, 94, 58));

    // start and end are shares of the shown width from 0 to 1, not parameter values; x and y are
    // editor coordinates.
    struct Case
    {
        double start, end;
        float x, y;
        Zone expected;
    };

    // For 0.25 .. 0.75 the edges lie at x = 26.5 and 73.5. So 35 still grabs the minimum and 65
    // the maximum, both 8.5 px inside, while 10 and 90 fall outside the selection and give the
    // value area. For 0.45 .. 0.5 the selection is only 4.7 px wide, from 45.3 to 50, and the
    // minimum edge wins even at 52, to the right of both edges. Points just outside the content
    // still count as an edge (2 and 99), but y = 60 does not.
    const Case cases[] = {
        { 0.0, 1.0, 2, 30, Zone::MinEdge },     { 0.0, 1.0, 13, 30, Zone::MinEdge },
        { 0.0, 1.0, 15, 30, Zone::SkewArea },   { 0.0, 1.0, 50, 30, Zone::SkewArea },
        { 0.0, 1.0, 87, 30, Zone::MaxEdge },    { 0.0, 1.0, 99, 30, Zone::MaxEdge },
        { 0.0, 1.0, 50, 60, Zone::ValueArea },  { 0.0, 1.0, 50, 1, Zone::ValueArea },
        { 0.0, 1.0, 150, 30, Zone::None },      { 0.25, 0.75, 10, 30, Zone::ValueArea },
        { 0.25, 0.75, 90, 30, Zone::ValueArea }, { 0.25, 0.75, 35, 30, Zone::MinEdge },
        { 0.25, 0.75, 65, 30, Zone::MaxEdge },  { 0.25, 0.75, 50, 30, Zone::SkewArea },
        { 0.45, 0.5, 48, 30, Zone::MinEdge },   { 0.45, 0.5, 52, 30, Zone::MinEdge }, // narrower than 16 px
    };

    for (const auto& c : cases)
    {
        // The selection is set directly, so the zones are checked without changing the parameter's
        // range.
        editor.setSelection (c.start, c.end);
        EXPECT_EQ (editor.getZone ({ c.x, c.y }), c.expected) << c.start << " .. " << c.end << " at " << c.x << ", " << c.y;
    }
}

TEST (RangeEditor, SkewAndEdgeDrags)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    auto tree = rig.tree ("gain1");
    auto& editor = openEditor (knob);
    // The skew factor is 2 to the power of (pixels moved up / content height), so distances are
    // given in content heights, 58 px each.
    const auto height = editor.getContentArea().getHeight();

    // Up by the content height doubles, down halves.
    dragOn (editor, { 50, 30 }, { 50, 30 - height });
    EXPECT_EQ ((double) tree[kids::SkewFactor], 2.0);
    // The knob has to catch up before the next drag, because each drag multiplies the skew it
    // finds: the halving below starts at 2 and must end at 1.
    settle (knob, ParameterRange (0.0, 1.0, 0.0, 2.0));

    dragOn (editor, { 50, 30 }, { 50, 30 + height });
    EXPECT_EQ ((double) tree[kids::SkewFactor], 1.0);
    settle (knob, ParameterRange (0.0, 1.0, 0.0, 1.0));

    // Thirty heights down would multiply the skew by 2^-30, about 1e-9, so the lower limit decides
    // the result.
    dragOn (editor, { 50, 30 }, { 50, 30 + 30 * height });
    EXPECT_EQ ((double) tree[kids::SkewFactor], 0.001) << "never below 0.001";
    settle (knob, ParameterRange (0.0, 1.0, 0.0, 0.001));
    // Back to skew 1 without an undo step; otherwise the next drag would start from 0.001 and
    // eight heights would only reach 0.256, never touching the upper limit.
    setTreeRange (tree, ParameterRange (0.0, 1.0));
    settle (knob, ParameterRange (0.0, 1.0));

    // Eight heights up would be 256: the tree keeps the reader's largest.
    dragOn (editor, { 50, 30 }, { 50, 30 - 8 * height });
    EXPECT_EQ ((double) tree[kids::SkewFactor], 100.0) << "never above 100";
    settle (knob, ParameterRange (0.0, 1.0, 0.0, 100.0));
    setTreeRange (tree, ParameterRange (0.0, 1.0));
    settle (knob, ParameterRange (0.0, 1.0));

    // With Ctrl the max edge moves in quarter steps: 40 px of 94 is 0.43.
    dragOn (editor, { 94, 30 }, { 134, 30 }, juce::ModifierKeys::ctrlModifier);
    // 1 + 40 / 94 is 1.4255. The quarter step goes down to 1.25 here; rounding to the nearest
    // quarter would give 1.5.
    EXPECT_DOUBLE_EQ ((double) tree[kids::MaxValue], 1.25);
    // Releasing the edge starts a zoom animation. It is run to its end so that the minimum edge is
    // back at the left of the content when the next drag presses at x = 6.
    while (editor.isTimerRunning())
        editor.timerCallback();
    settle (knob, ParameterRange (0.0, 1.25));

    // The min edge never comes closer than 0.05 of the shown width.
    dragOn (editor, { 6, 30 }, { 300, 30 });
    // The pointer travels 294 px, more than three content widths, which would carry the minimum
    // far past the maximum of 1.25. It stops at 0.95 * 1.25 = 1.1875 instead.
    EXPECT_NEAR ((double) tree[kids::MinValue], 0.95 * 1.25, 1e-12);
}

TEST (RangeEditor, AMaxEdgeDraggedPastTheEndWidensTheRangeAndZoomsBackOut)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    auto tree = rig.tree ("gain1");
    auto& editor = openEditor (knob);

    const auto held = left;
    editor.mouseDown (mouseAt (editor, { 94, 30 }, held));
    // The drag is sent in separate steps rather than through dragOn, so that the zone text can be
    // read while the button is still down. The last argument is the press position, from which the
    // distance is measured.
    editor.mouseDrag (mouseAt (editor, { 150, 30 }, held, juce::Point<float> (94, 30)));
    EXPECT_EQ (editor.getTextForZone (Zone::MaxEdge), "0.00 - 1.60");
    // The release carries no button modifier, since the button is already up when a mouse-up event
    // arrives.
    editor.mouseUp (mouseAt (editor, { 150, 30 }, {}, juce::Point<float> (94, 30)));

    const auto end = (double) tree[kids::MaxValue];
    // The pointer moved 56 px over a content 94 px wide that showed a range of width 1, so the end
    // grows by 56 / 94 = 0.5957. The text above shows the same value rounded to 1.60.
    EXPECT_NEAR (end, 1.0 + 56.0 / 94.0, 1e-12);
    EXPECT_TRUE (editor.isTimerRunning()) << "the zoom back out runs";
    EXPECT_EQ (editor.getTextForZone (Zone::SkewArea), "") << "no zone text while it runs";

    int ticks = 0;

    // The cap of 100 keeps a zoom that never stops from hanging the test; the check after the loop
    // then fails on the count.
    while (editor.isTimerRunning() && ticks < 100)
    {
        editor.timerCallback();
        ++ticks;
    }

    EXPECT_LT (ticks, 30);
    // The selection is again the full width, 0 to 1, while the reference range has taken over the
    // wider limits. The knob's new range therefore fills the editor instead of part of it.
    EXPECT_EQ (editor.getSelection().rng.start, 0.0);
    EXPECT_EQ (editor.getSelection().rng.end, 1.0);
    EXPECT_EQ (editor.getReferenceRange().rng.end, end) << "the range at release is the new reference";
    EXPECT_NE (knob.getRangeComponent(), nullptr) << "a pinned editor stays";
}

TEST (RangeEditor, MenuResetsPresetsSourceAndDefault)
{
    KnobRig rig;
    // Without a stored file the list is the built-in one, which the preset ids, the names and the
    // counts below rely on.
    RangePresets::getPresetFile().deleteFile();
    // Stands in for real menus and alert windows: it records what was shown and takes the answers
    // from queues. An answer must be pushed before the click that opens the menu.
    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope (dialogs);

    auto& knob = rig.knob ("gain1");
    auto tree = rig.tree ("gain1");
    auto& editor = openEditor (knob);

    // Opens the menu with a right click, answers it with the given item id and returns what was
    // recorded. The record shows the state at opening, before the answer took effect. Answer 0
    // picks nothing, so menu (0) only looks.
    const auto menu = [&] (int answer)
    {
        dialogs.menuAnswers.push_back (answer);
        editor.mouseDown (mouseAt (editor, { 50, 30 }, right));
        editor.mouseUp (mouseAt (editor, { 50, 30 }, right));
        return dialogs.menus.back();
    };

    // Turns an item id into its position in the allItem arrays, which also hold the entries of
    // submenus. itemTexts covers just the top level, with an empty string for each separator.
    const auto item = [] (const vantor::test::RecordingDialogs::MenuRequest& m, int id)
    {
        return m.allItemIds.indexOf (id);
    };

    auto m = menu (0);
    EXPECT_EQ (m.itemTexts, juce::StringArray ({ "Make sticky", "", "Load Range Preset", "Save Range Preset", "",
                                                 "Reset Range", "Reset skew", "", "Invert range",
                                                 "Copy range to source", "Set as default value" }));
    EXPECT_TRUE (m.itemTicks[0]) << "a pinned editor is sticky";
    EXPECT_FALSE (m.allItemEnabled[item (m, 6)]) << "skew exactly 1";
    EXPECT_FALSE (m.allItemEnabled[item (m, 7)]) << "no source connection";
    // Preset entries have the id 9000 plus the one-based preset index, so 9001 is "0-1" and 9006
    // is "Osc Freq".
    EXPECT_TRUE (m.allItemTicks[item (m, 9001)]) << "0-1 is the current range";
    EXPECT_FALSE (m.allItemTicks[item (m, 9002)]);

    // Several changes, then "Reset Range".
    editor.setRange (ParameterRange (2.0, 5.0, 0.5, 3.0), true);
    // Two changes in a row, neither ending at 0 .. 1: a reset that merely took back the last one
    // would leave 2 .. 5 and fail below.
    editor.setRange (ParameterRange (-1.0, 1.0, 0.0, 0.5), true);
    settle (knob, ParameterRange (-1.0, 1.0, 0.0, 0.5));
    m = menu (4);
    // The menu was recorded while the skew was still 0.5, so "Reset skew" is enabled even though
    // the chosen item then brings the skew back to 1.
    EXPECT_TRUE (m.allItemEnabled[item (m, 6)]);
    settle (knob, ParameterRange (0.0, 1.0));
    EXPECT_EQ (ParameterRange::fromValueTree (tree), ParameterRange (0.0, 1.0));

    // A preset: "Osc Freq" (the sixth) and "Inverted 0-1" with its flag.
    menu (9006);
    const auto osc = ParameterRange::fromValueTree (tree);
    EXPECT_EQ (osc.rng.start, 20.0);
    EXPECT_EQ (osc.rng.end, 20000.0);
    // This skew puts 1000 at the middle of the knob: log (0.5) / log ((1000 - 20) / (20000 - 20))
    // = 0.2299.
    EXPECT_DOUBLE_EQ (osc.rng.skew, 0.22990455846863825);
    settle (knob, osc);
    m = menu (9002);
    // The tick belongs to the preset that was current when the menu opened; the choice of 9002
    // shows only in the tree and in the next menu.
    EXPECT_TRUE (m.allItemTicks[item (m, 9006)]);
    EXPECT_TRUE (ParameterRange::isInvertedInTree (tree));
    // An inverted range is stored with its limits exchanged, 1 as the minimum and 0 as the
    // maximum. The knob still gets them in ascending order, which is why its maximum is awaited as
    // 1 on the next line.
    EXPECT_EQ ((double) tree[kids::MinValue], 1.0);
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getMaximum() == 1.0; }));
    m = menu (0);
    EXPECT_TRUE (m.allItemTicks[item (m, 9002)]);
    EXPECT_TRUE (m.allItemTicks[item (m, 5)]) << "invert is ticked";

    // "Set as default value".
    tree.setProperty (kids::Value, 0.3, nullptr);
    menu (8);
    EXPECT_EQ ((double) tree[kids::DefaultValue], 0.3);

    // "Save Range Preset": in this editor's list only.
    dialogs.onAlertWindow = [] (juce::AlertWindow& w)
    {
        if (auto* e = w.getTextEditor ("Name"))
            e->setText ("Mine");
    };
    dialogs.alertAnswers.push_back (1);
    menu (3);
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    m = menu (0);
    EXPECT_TRUE (m.allItemTexts.contains ("Mine"));
    EXPECT_TRUE (m.allItemTicks[m.allItemTexts.indexOf ("Mine")]);
    // The ten built-in presets hold the indices 1 to 10, so the saved one is 11. The fresh list
    // below is read from the file and still has ten.
    EXPECT_EQ (editor.getPresets().getPresets().back().index, 11);
    EXPECT_EQ (RangePresets().getNumPresets(), 10) << "the file does not have it";
}

TEST (RangeEditor, CopyRangeToAMacroSourceAndAnEditorGoneWhileItsMenuIsOpen)
{
    KnobRig rig;
    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope (dialogs);

    auto& knob = rig.knob ("gain1");
    rig.connect ("folder", "Mix", "gain1");
    // The connection reaches the knob only after messages are pumped. The editor is opened
    // afterwards, with the source already known.
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.isParameterConnected(); }));
    setTreeRange (rig.tree ("gain1"), ParameterRange (-4.0, 4.0, 0.5, 1.0));
    settle (knob, ParameterRange (-4.0, 4.0, 0.5, 1.0));

    auto& editor = openEditor (knob);
    ASSERT_TRUE (editor.getSourceConnection().isValid());
    dialogs.menuAnswers.push_back (7);
    // The menu opens and is answered inside the mouse-down call, so the range is already on the
    // source when the macro is read.
    editor.mouseDown (mouseAt (editor, { 50, 30 }, right));
    EXPECT_TRUE (dialogs.menus.back().allItemEnabled[dialogs.menus.back().allItemIds.indexOf (7)]);

    const auto macro = rig.tree ("folder", "Mix");
    EXPECT_EQ (ParameterRange::fromValueTree (macro), ParameterRange (-4.0, 4.0, 0.5, 1.0));

    // Deleted while the menu is open: the answer is ignored.
    const auto before = rig.tree ("gain1")[kids::DefaultValue];
    // 2.5 becomes the current value, so carrying out answer 8 would store it as the default and
    // the comparison with the earlier default would show it.
    rig.tree ("gain1").setProperty (kids::Value, 2.5, nullptr);
    // Closes the editor from within its own mouse-down handler, while the menu waits for an
    // answer. The reference taken above is dead after this, so the test asks the knob for its
    // editor from here on.
    dialogs.onPopupMenu = [&knob] { knob.closeRangeComponent(); };
    dialogs.menuAnswers.push_back (8);
    knob.getRangeComponent()->mouseDown (mouseAt (*knob.getRangeComponent(), { 50, 30 }, right));
    EXPECT_EQ (knob.getRangeComponent(), nullptr);
    EXPECT_EQ (rig.tree ("gain1")[kids::DefaultValue], before);
}

TEST (RangeEditor, TextFieldForTheMidpointValueAndEdges)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    auto tree = rig.tree ("gain1");
    setTreeRange (tree, ParameterRange (0.0, 10.0));
    settle (knob, ParameterRange (0.0, 10.0));
    auto& editor = openEditor (knob);

    struct Case
    {
        const char* typed;
        double skew;
    };

    // On 0 .. 10 a midpoint m gives the skew log (0.5) / log (m / 10): 5 gives 1 and 2 gives
    // 0.4307. The end value 10 would divide by log (1) = 0 and "abc" is no number, so both leave
    // the 0.4307 of the row before. The rows therefore depend on their order.
    const Case cases[] = {
        { "5", 1.0 },
        { "2", std::log (0.5) / std::log (0.2) },
        { "10", std::log (0.5) / std::log (0.2) },
        { "abc", std::log (0.5) / std::log (0.2) },
    };

    for (const auto& c : cases)
    {
        editor.mouseDown (mouseAt (editor, { 50, 30 }, juce::ModifierKeys::shiftModifier | left));
        auto* field = editor.getTextField();
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (editor.getEditZone(), Zone::SkewArea);
        // The field opens with the value at the middle of the current skew, 5 in the first round
        // and 2 from the third on.
        EXPECT_NEAR (field->getText().getDoubleValue(), editor.getCurrentRange().convertFrom0to1 (0.5, false), 1e-6);
        EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (0, 52, 100, 24));

        // The text is set without a notification and the Return handler is called directly, so
        // nothing depends on keyboard focus.
        field->setText (c.typed, juce::dontSendNotification);
        editor.textEditorReturnKeyPressed (*field);
        EXPECT_DOUBLE_EQ ((double) tree[kids::SkewFactor], c.skew) << c.typed;
        // The field is removed later, from the message loop, not inside its own Return handler.
        // Waiting here keeps the next click from finding the old field.
        ASSERT_TRUE (pumpUntilTrue ([&] { return editor.getTextField() == nullptr; })) << "the field goes";
        settle (knob, ParameterRange (0.0, 10.0, 0.0, c.skew));
    }

    EXPECT_FALSE (editor.isTemporary()) << "shift-click pins the editor";

    // The value: a number too long to be finite changes nothing.
    editor.setSelection (0.5, 1.0);
    editor.mouseDown (mouseAt (editor, { 10, 30 }, juce::ModifierKeys::shiftModifier | left));
    ASSERT_EQ (editor.getEditZone(), Zone::ValueArea);
    const auto value = knob.getValue();
    editor.getTextField()->setText (juce::String::repeatedString ("9", 400), juce::dontSendNotification);
    editor.textEditorReturnKeyPressed (*editor.getTextField());
    // Leaves time for a delayed update to arrive; comparing at once would also pass if a wrong
    // value were still on its way.
    pumpFor (30);
    EXPECT_EQ (knob.getValue(), value);
    EXPECT_EQ ((double) tree[kids::MaxValue], 10.0);

    // An edge typed above the other is stored as typed.
    editor.setSelection (0.0, 1.0);
    editor.mouseDown (mouseAt (editor, { 8, 30 }, juce::ModifierKeys::shiftModifier | left));
    ASSERT_EQ (editor.getEditZone(), Zone::MinEdge);
    editor.getTextField()->setText ("12", juce::dontSendNotification);
    editor.textEditorReturnKeyPressed (*editor.getTextField());
    // Unlike a drag, which stops 0.05 of the width before the other edge, typing has no such
    // limit: 12 goes in above the maximum of 10.
    EXPECT_EQ ((double) tree[kids::MinValue], 12.0);
    EXPECT_EQ ((double) tree[kids::MaxValue], 10.0);
}

TEST (RangeEditor, TypedEdgesThatAreNoFiniteNumberChangeNothing)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");
    auto tree = rig.tree ("gain1");
    // The minimum starts at 2 rather than 0, so that a text wrongly read as 0 would show up as a
    // change.
    setTreeRange (tree, ParameterRange (2.0, 10.0));
    settle (knob, ParameterRange (2.0, 10.0));
    auto& editor = openEditor (knob);

    struct Case
    {
        juce::String typed;
        double minimum;
    };

    // 1e309 and the 400 nines exceed the largest double, about 1.8e308, and would become infinite.
    // The rejected texts come first, so they all expect the starting 2; each accepted one sets a
    // new minimum that the knob must reach before the next round.
    const Case cases[] = {
        { "abc", 2.0 },
        { "", 2.0 },
        { "1e309", 2.0 },
        { juce::String::repeatedString ("9", 400), 2.0 },
        { "-1e309", 2.0 },
        { "-0", 0.0 },
        { " 3.5", 3.5 },
        { "1e-3", 0.001 },
    };

    for (const auto& c : cases)
    {
        editor.setSelection (0.0, 1.0);
        editor.mouseDown (mouseAt (editor, { 8, 30 }, juce::ModifierKeys::shiftModifier | left));
        ASSERT_EQ (editor.getEditZone(), Zone::MinEdge);
        ASSERT_NE (editor.getTextField(), nullptr);
        editor.getTextField()->setText (c.typed, juce::dontSendNotification);
        editor.textEditorReturnKeyPressed (*editor.getTextField());
        EXPECT_EQ ((double) tree[kids::MinValue], c.minimum) << c.typed.substring (0, 10);
        EXPECT_EQ ((double) tree[kids::MaxValue], 10.0) << c.typed.substring (0, 10);
        ASSERT_TRUE (pumpUntilTrue ([&] { return editor.getTextField() == nullptr; })) << "the field goes";
        settle (knob, ParameterRange (c.minimum, 10.0));
    }

    // A midpoint a rounding step below the end would give a skew far above
    // what the reader keeps.
    setTreeRange (tree, ParameterRange (0.0, 10.0));
    settle (knob, ParameterRange (0.0, 10.0));
    editor.mouseDown (mouseAt (editor, { 50, 30 }, juce::ModifierKeys::shiftModifier | left));
    ASSERT_EQ (editor.getEditZone(), Zone::SkewArea);
    // Seventeen decimals keep the number distinct from 10 when it is turned into text and back.
    // Its share of the range is so close to 1 that the formula gives a skew of about 3e15, which
    // is stored as 100.
    editor.getTextField()->setText (juce::String (std::nextafter (10.0, 0.0), 17), juce::dontSendNotification);
    editor.textEditorReturnKeyPressed (*editor.getTextField());
    EXPECT_EQ ((double) tree[kids::SkewFactor], 100.0);
}

TEST (RangeEditor, DragsMenuChoicesAndTypedEdgesAreUndoStepsOfTheirOwn)
{
    KnobRig rig;
    vantor::test::RecordingDialogs dialogs;
    vantor::platform::ScopedDialogHandler scope (dialogs);
    auto& knob = rig.knob ("gain1");
    auto tree = rig.tree ("gain1");
    auto& editor = openEditor (knob);
    const auto height = editor.getContentArea().getHeight();

    rig.undo().beginNewTransaction();
    // Leaves an edit in the open transaction. If the drag did not begin a transaction of its own,
    // the undo below would take this 0.9 back too.
    rig.tree ("gain2").setProperty (kids::Value, 0.9, &rig.undo());

    const auto held = left;
    editor.mouseDown (mouseAt (editor, { 50, 30 }, held));
    // An intermediate step that already changes the skew, to about 2^(10 / 58) = 1.13. A single
    // undo must go back past it to 1.
    editor.mouseDrag (mouseAt (editor, { 50, 20 }, held, juce::Point<float> (50, 30)));
    editor.mouseDrag (mouseAt (editor, { 50, 30 - height }, held, juce::Point<float> (50, 30)));
    editor.mouseUp (mouseAt (editor, { 50, 30 - height }, {}, juce::Point<float> (50, 30)));
    ASSERT_EQ ((double) tree[kids::SkewFactor], 2.0);

    ASSERT_TRUE (rig.undo().undo());
    EXPECT_EQ ((double) tree[kids::SkewFactor], 1.0) << "one undo takes back the whole drag";
    EXPECT_EQ ((double) rig.tree ("gain2")[kids::Value], 0.9) << "and only the drag";

    // A menu choice and a typed edge right after another edit.
    setTreeRange (tree, ParameterRange (0.0, 1.0, 0.0, 3.0));
    settle (knob, ParameterRange (0.0, 1.0, 0.0, 3.0));
    rig.tree ("gain2").setProperty (kids::Value, 0.4, &rig.undo());
    dialogs.menuAnswers.push_back (ParameterSlider::RangeComponent::ResetSkew);
    editor.mouseDown (mouseAt (editor, { 50, 30 }, right));
    editor.mouseUp (mouseAt (editor, { 50, 30 }, right));
    ASSERT_EQ ((double) tree[kids::SkewFactor], 1.0);

    editor.mouseDown (mouseAt (editor, { 94, 30 }, juce::ModifierKeys::shiftModifier | left));
    ASSERT_EQ (editor.getEditZone(), Zone::MaxEdge);
    editor.getTextField()->setText ("3", juce::dontSendNotification);
    editor.textEditorReturnKeyPressed (*editor.getTextField());
    ASSERT_EQ ((double) tree[kids::MaxValue], 3.0);

    // The steps come back in reverse order: first the typed edge, with the skew still at 1, then
    // the menu choice. The 0.4 set just before them shows that the menu choice did not join that
    // edit's transaction.
    ASSERT_TRUE (rig.undo().undo());
    EXPECT_EQ ((double) tree[kids::MaxValue], 1.0) << "the typed edge is one step";
    EXPECT_EQ ((double) tree[kids::SkewFactor], 1.0);
    ASSERT_TRUE (rig.undo().undo());
    EXPECT_EQ ((double) tree[kids::SkewFactor], 3.0) << "the menu choice is the next";
    EXPECT_EQ ((double) rig.tree ("gain2")[kids::Value], 0.4) << "the edit before it stays";
}

TEST (RangeEditor, TemporaryEditorsFadeAfterTheGraceAndOnlyOneIsOpen)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");

    // Alt-hover opens a temporary editor.
    knob.mouseMove (mouseAt (knob, { 50, 30 }, juce::ModifierKeys::altModifier));
    auto* editor = knob.getRangeComponent();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isTemporary());
    EXPECT_EQ (editor->getParentComponent(), &rig.graph);
    EXPECT_NEAR (editor->getFadeAlpha(), 0.15f, 1e-6) << "the fade-in begins at once";

    while (editor->isFadingIn())
        editor->timerCallback();

    // The knob is fully transparent while its editor covers it, and gets its opacity back when the
    // editor goes.
    EXPECT_EQ (knob.getAlpha(), 0.0f);

    // Leaving: gone after the grace and the fade-out.
    const auto left = juce::Time::getMillisecondCounterHiRes();
    editor->mouseExit (mouseAt (*editor, { 150, 30 }));
    editor->timerCallback();
    EXPECT_TRUE (editor->hasCloseRequest()) << "still in the grace";
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getRangeComponent() == nullptr; }));
    // A lower bound only, 500 ms of grace plus five intervals of 30 ms for the fade-out, 650 ms in
    // all; a slow machine may take longer without failing.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - left, 500.0 + 5 * 30.0);
    EXPECT_EQ (knob.getAlpha(), 1.0f);

    // Re-entering within the grace keeps it.
    knob.showRangeComponent (true);
    // The earlier editor has been deleted, so the pointer has to be fetched again.
    editor = knob.getRangeComponent();
    while (editor->isFadingIn())
        editor->timerCallback();
    editor->mouseExit (mouseAt (*editor, { 150, 30 }));
    editor->mouseEnter (mouseAt (*editor, { 50, 30 }));
    EXPECT_FALSE (editor->hasCloseRequest());
    // Longer than the 650 ms after which the first editor could be gone, so a close request that
    // survived the re-entry would have taken effect by now.
    pumpFor (700);
    EXPECT_EQ (knob.getRangeComponent(), editor);
    EXPECT_FALSE (editor->isFadingOut());

    // Alt plus double click pins it: leaving no longer closes it.
    editor->mouseDoubleClick (mouseAt (*editor, { 50, 30 }, juce::ModifierKeys::altModifier));
    EXPECT_FALSE (editor->isTemporary());
    editor->mouseExit (mouseAt (*editor, { 150, 30 }));
    EXPECT_FALSE (editor->hasCloseRequest());

    // A plain double click on a temporary one pins it and closes it after
    // the grace.
    editor->mouseDoubleClick (mouseAt (*editor, { 50, 30 }));
    ASSERT_TRUE (editor->isTemporary());
    editor->mouseDoubleClick (mouseAt (*editor, { 50, 30 }));
    EXPECT_FALSE (editor->isTemporary());
    EXPECT_TRUE (editor->hasCloseRequest());
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getRangeComponent() == nullptr; }));

    // A temporary editor of another knob closes the open temporary one (of
    // those showing); a move without Alt starts the fade-out of a temporary
    // editor at once.
    rig.graph.addToDesktop (0);
    rig.graph.setVisible (true);
    auto& other = rig.knob ("gain2", "Value", { 120, 0 });
    knob.showRangeComponent (true);
    auto* first = knob.getRangeComponent();
    while (first->isFadingIn())
        first->timerCallback();
    other.mouseMove (mouseAt (other, { 50, 30 }, juce::ModifierKeys::altModifier));
    EXPECT_TRUE (first->isFadingOut());
    ASSERT_NE (other.getRangeComponent(), nullptr);
    EXPECT_FALSE (other.getRangeComponent()->isFadingOut());

    auto* second = other.getRangeComponent();
    while (second->isFadingIn())
        second->timerCallback();
    // The event carries no Alt modifier, and the fade-out begins without the grace that follows a
    // mouse exit.
    second->mouseMove (mouseAt (*second, { 50, 30 }));
    EXPECT_TRUE (second->isFadingOut());
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getRangeComponent() == nullptr && other.getRangeComponent() == nullptr; }));
    rig.graph.removeFromDesktop();
}

TEST (RangeEditor, SnapshotsOfTheKnobAndTheEditor)
{
    KnobRig rig;
    auto tree = rig.tree ("gain1");
    setTreeRange (tree, ParameterRange (0.0, 4.0));
    tree.setProperty (kids::Value, 1.0, nullptr);

    // The knob sits alone in a holder of exactly its own size, so the picture contains nothing
    // else of the graph. It is declared after the holder and is therefore destroyed first.
    juce::Component holder;
    holder.setSize (100, 76);
    auto* node = rig["gain1"];
    ParameterSlider knob (node, 0);
    holder.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 100, 76);
    pumpFor (30);
    // These checks come before the picture: a knob that has not yet taken over its value or label
    // would otherwise appear as an unexplained pixel difference.
    ASSERT_EQ (knob.getValue(), 1.0);
    ASSERT_EQ (knob.getSliderLabel()->getText(), "Value");

    auto error = matchesReference (holder, "parameter-knob-quarter");
    EXPECT_TRUE (error.isEmpty()) << error;

    // Connected, the ring at full.
    rig.connect ("folder", "Mix", "gain1");
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.isParameterConnected(); }));
    rig.parameter ("gain1").setValueAsync (1.0);
    // Steps the knob's timer by hand, so that the modulation ring reflects the new value without
    // waiting for the next tick.
    knob.timerCallback();
    ASSERT_EQ (knob.getModulationAlpha(), 1.0f);
    error = matchesReference (holder, "parameter-knob-connected");
    EXPECT_TRUE (error.isEmpty()) << error;
    // An empty var as the source removes the connection, so the ring is not part of the editor's
    // picture.
    rig.parameter ("gain1").addConnectionFrom (juce::var());
    ASSERT_TRUE (pumpUntilTrue ([&] { return ! knob.isParameterConnected(); }));

    // The editor with the curve of "Osc Freq", the skew zone hovered.
    RangePresets presets;
    const auto osc = presets.getPresets()[5].range;
    setTreeRange (tree, osc);
    tree.setProperty (kids::Value, 1000.0, nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getMaximum() == 20000.0 && knob.getValue() == 1000.0; }));

    auto& editor = openEditor (knob);
    // The synthetic enter and move put the editor into its hovered state, which is part of the
    // stored picture.
    editor.mouseEnter (mouseAt (editor, { 50, 30 }));
    editor.mouseMove (mouseAt (editor, { 50, 30 }));
    const auto text = editor.getTextForZone (editor.getZone ({ 50, 30 }));
    ASSERT_TRUE (text.startsWith ("Mid: ")) << text;
    // The skew of this preset was made for a centre of 1000, so the middle of the content reads
    // 1000 although the range ends at 20000.
    EXPECT_NEAR (text.fromFirstOccurrenceOf ("Mid: ", false, false).getDoubleValue(), 1000.0, 1e-9);

    error = matchesReference (holder, "parameter-range-editor-osc-freq");
    EXPECT_TRUE (error.isEmpty()) << error;
}

TEST (RangeEditor, ARangeOfAnySizeDrawsItsCurve)
{
    // The same linear curve with the value at its middle: on 0 ... 1, and on
    // a range whose numbers are far beyond single precision.
    const auto render = [] (const ParameterRange& range, double value)
    {
        KnobRig rig;
        auto tree = rig.tree ("gain1");
        setTreeRange (tree, range);
        tree.setProperty (kids::Value, value, nullptr);

        juce::Component holder;
        holder.setSize (100, 76);
        ParameterSlider knob (rig["gain1"], 0);
        holder.addAndMakeVisible (knob);
        knob.setBounds (0, 0, 100, 76);
        pumpFor (30);
        EXPECT_EQ (knob.getMaximum(), range.rng.end);
        EXPECT_EQ (knob.getValue(), value);

        openEditor (knob);
        juce::Image image (juce::Image::ARGB, 100, 76, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1b1b1b));
            holder.paintEntireComponent (g, true);
        }
        return image;
    };

    const auto unit = render (ParameterRange (0.0, 1.0), 0.5);
    // The width of 2e300 still fits a double but is far above the largest float, about 3.4e38. The
    // limits must be reduced to shares of the range before they become float coordinates.
    const auto huge = render (ParameterRange (-1e300, 1e300), 0.0);

    int curvePixels = 0, different = 0;

    for (int y = 0; y < 76; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const auto a = unit.getPixelAt (x, y), b = huge.getPixelAt (x, y);
            // The background 0x1b has a brightness of about 0.11, so 0.4 counts only clearly drawn
            // pixels. The minimum count below keeps two empty pictures from passing as equal.
            curvePixels += a.getBrightness() > 0.4f ? 1 : 0;
            different += std::abs (a.getBrightness() - b.getBrightness()) > 0.1f ? 1 : 0;
        }

    ASSERT_GT (curvePixels, 50) << "the unit range draws its curve";
    EXPECT_LE (different, 4) << "the huge range draws the same curve";
}

TEST (RangeEditor, AClosingEditorReplacedMeanwhileLeavesTheNewOneOpen)
{
    KnobRig rig;
    auto& knob = rig.knob ("gain1");

    // The close is only scheduled here; the editor is replaced before any message is handled. When
    // the scheduled removal runs during the pump, it must recognise that the knob now holds
    // another editor.
    openEditor (knob, true).close (0);
    knob.showRangeComponent (false);
    auto* replacement = knob.getRangeComponent();
    pumpFor (50);
    EXPECT_EQ (knob.getRangeComponent(), replacement);

    // Closing the current one removes it and gives the knob its opacity back.
    replacement->close (0);
    ASSERT_TRUE (pumpUntilTrue ([&] { return knob.getRangeComponent() == nullptr; }));
    EXPECT_EQ (knob.getAlpha(), 1.0f);
}
