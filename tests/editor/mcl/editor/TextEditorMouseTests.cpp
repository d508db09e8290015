/*
 * Sends hand-made mouse events straight to a text editor and compares the selections, word
 * highlights, scrolling, zoom and cursor that result. A test builds a fixture with its text, turns
 * a line and column into a pixel through the editor's view transform, wraps the pixel in an event
 * and calls the handler itself. Places are given as line then column, counted from 0, and a
 * selection names its head first and its tail second. The caret history starts empty and is
 * counted by undoing it, which moves the carets, so that count has to follow the checks on
 * selections.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int command = juce::ModifierKeys::commandModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
constexpr int left = juce::ModifierKeys::leftButtonModifier;

// A synthetic event on the editor at a pixel position (editor coordinates),
// pressed at `down`.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> position, int mods, int clicks = 1,
                          std::optional<juce::Point<float>> down = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    // Without `down` the press position equals the event position, so the event reports no
    // distance moved; a drag has to pass both `down` and `dragged`.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down.value_or (position), now, clicks,
                             dragged);
}

struct MouseFixture : public test::EditorFixture
{
    explicit MouseFixture (const juce::String& text, int width = 800, int height = 600) : EditorFixture (text, width, height)
    {
        // Both histories are emptied after the text is set up, so undoSteps() counts just what the
        // test itself causes.
        code().getUndoManager().clearUndoHistory();
        document().getSelectionUndoManager()->clearUndoHistory();
    }

    // The pixel just right of the left edge of a column, in the row's
    // middle: the document position nearest to it is that column.
    juce::Point<float> pixelOf (int line, int column)
    {
        auto& d = document();
        const auto w = d.getCharacterRectangle().getWidth();
        // Columns are multiplied by one character width, which holds for a fixed-width font
        // without tabs. The extra pixel keeps the point from sitting exactly on the column's edge,
        // where rounding could pick the neighbour.
        const juce::Point<float> p (TextDocument::leftMargin + (float) column * w + 1.0f,
                                    d.lineY (line, 0) + d.getRowHeight() * 0.5f);
        // The point is built in document coordinates and mapped by the current view transform, so
        // scroll or zoom first and ask for pixels afterwards.
        return p.transformedBy (editor->getViewTransform());
    }

    juce::MouseEvent at (int line, int column, int mods, int clicks = 1)
    {
        return eventAt (*editor, pixelOf (line, column), mods, clicks);
    }

    // The steps the caret history holds, counted by undoing them (so last
    // in a check).
    int undoSteps()
    {
        auto& undo = *document().getSelectionUndoManager();
        int n = 0;

        // The bound of 100 ends the loop even if undoing never empties the history; a result of
        // 100 therefore means "at least 100".
        while (undo.canUndo() && n < 100)
        {
            undo.undo();
            ++n;
        }

        return n;
    }

    juce::Array<Selection> selections() { return document().getSelections(); }
};

juce::String tenLines()
{
    return test::numberedLines (10, "0123456789abc");
}

TEST (TextEditorMouse, ClicksPlaceAddAndExtendCarets)
{
    // One press on a prepared set of selections. `click` holds the line in x and the column in y,
    // and `undoSteps` is the number of caret history steps expected after both the setup and the
    // press.
    struct Case
    {
        const char* what;
        juce::Array<Selection> before;
        Point click;
        int mods;
        juce::Array<Selection> after;
        int undoSteps;
    };

    const Case cases[] = {
        { "a plain click on a caret", { Selection (1, 2, 1, 2) }, { 1, 2 }, left, { Selection (1, 2, 1, 2) }, 0 },
        { "a command-click on a caret", { Selection (1, 2, 1, 2), Selection (3, 1, 3, 1) }, { 3, 1 }, left | command,
          { Selection (1, 2, 1, 2), Selection (3, 1, 3, 1) }, 0 },
        { "a command-click elsewhere adds", { Selection (1, 2, 1, 2) }, { 3, 1 }, left | command,
          { Selection (1, 2, 1, 2), Selection (3, 1, 3, 1) }, 1 },
        { "a plain click leaves one", { Selection (1, 2, 1, 2), Selection (3, 1, 3, 1) }, { 5, 4 }, left,
          { Selection (5, 4, 5, 4) }, 1 },
        // Lines 1 to 3: the middle is line 2.
        { "shift below the middle keeps the start", { Selection (3, 2, 1, 0) }, { 4, 1 }, left | shift,
          { Selection (4, 1, 1, 0) }, 0 },
        { "shift above the middle keeps the end", { Selection (1, 0, 3, 2) }, { 0, 1 }, left | shift,
          { Selection (0, 1, 3, 2) }, 0 },
        { "shift on the middle line keeps the end", { Selection (1, 0, 3, 2) }, { 2, 5 }, left | shift,
          { Selection (2, 5, 3, 2) }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new editor for each row keeps carets and history from leaking into the next one.
        MouseFixture f (tenLines());
        f.select (c.before);
        f.editor->mouseDown (f.at (c.click.x, c.click.y, c.mods));
        EXPECT_EQ (f.selections(), c.after);
        EXPECT_EQ (f.undoSteps(), c.undoSteps);
    }
}

TEST (TextEditorMouse, AClickOnAPlaceholderOnlySwitchesTheCurrentOne)
{
    MouseFixture f ("call (first, second);");
    TextEditor::ParameterList list;
    // On a single line the character position equals the column: 6 to 11 covers "first" and 13 to
    // 19 covers "second".
    list.add (new Autocomplete::ParameterSelection (f.document(), 6, 11));
    list.add (new Autocomplete::ParameterSelection (f.document(), 13, 19));
    f.editor->setParameterSelection (list, list[0], false);
    f.caretAt (0, 6);

    // The placeholder becomes current (its text selected); no caret goes
    // to the click.
    f.editor->mouseDown (f.at (0, 15, left));
    EXPECT_EQ (f.editor->getCurrentParameter(), list[1]);
    EXPECT_EQ (f.selections(), juce::Array<Selection> ({ list[1]->getSelection() }));

    // Off the placeholders the click places the caret and none is current.
    f.editor->mouseDown (f.at (0, 2, left));
    EXPECT_EQ (f.editor->getCurrentParameter(), nullptr);
    EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (0, 2, 0, 2) }));
}

TEST (TextEditorMouse, AltDragSelectsARectangleInBothDirections)
{
    struct Case
    {
        const char* what;
        Point from, to;
    };

    for (const auto& c : { Case { "downwards", { 2, 4 }, { 5, 9 } }, Case { "upwards", { 5, 9 }, { 2, 4 } } })
    {
        SCOPED_TRACE (c.what);
        MouseFixture f (tenLines());
        // Only the drag is sent, so the caret is put where the press would have left it.
        f.caretAt (c.from.x, c.from.y);
        f.editor->mouseDrag (eventAt (*f.editor, f.pixelOf (c.to.x, c.to.y), left | alt, 1, f.pixelOf (c.from.x, c.from.y), true));

        const auto s = f.selections();
        ASSERT_EQ (s.size(), 4);

        for (int i = 0; i < 4; ++i)
        {
            // Rows from the upper line down, tails in the pressed column.
            EXPECT_EQ (s[i], Selection (2 + i, c.to.y, 2 + i, c.from.y)) << i;
        }

        // The cut that the empty list once broke takes the first row.
        f.editor->writeClipboard = [] (const juce::String&) {};
        f.editor->cut();
        EXPECT_EQ (f.document().getLineText (2), juce::String ("0123456789abc2").replaceSection (4, 5, {}));
        // The drag creates four selections, yet drag and cut together leave a single step in the
        // caret history.
        EXPECT_EQ (f.undoSteps(), 1);
    }
}

TEST (TextEditorMouse, DragsMoveTheHeadAndStopRightOfTheGutter)
{
    // The first line has 200 characters, far wider than the 800 pixel editor, so there is room to
    // scroll sideways.
    MouseFixture f (juce::String::repeatedString ("abcdefghij", 20) + "\nsecond line");
    f.select ({ Selection (0, 150, 0, 150) });

    // Scrolled right, so that the left edge shows a column far from 0.
    f.editor->setHorizontalOffset (-300.0f);
    // The new offset has to reach the view transform before the pixels below are computed from it.
    f.editor->translateView (0.0f);
    const auto gutter = f.editor->gutter.getGutterWidth();
    const auto y = f.pixelOf (0, 0).y;
    // The expected head: the column shown 5 pixels right of the gutter, found by mapping that
    // pixel back into the document.
    const auto clamped = f.document().pointNearest (juce::Point<float> (gutter + 5.0f, y).transformedBy (f.editor->getViewTransform().inverted()));
    // Guards the check below: if x = 0 and the clamped x fell on the same column, the drag would
    // pass without any clamping.
    ASSERT_GT (clamped.y, f.document().pointNearest (juce::Point<float> (0.0f, y).transformedBy (f.editor->getViewTransform().inverted())).y);

    f.editor->mouseDrag (eventAt (*f.editor, { 0.0f, y }, left, 1, f.pixelOf (0, 150), true));
    EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (0, clamped.y, 0, 150) }));

    // No movement since the press: nothing.
    f.select ({ Selection (1, 3, 1, 3) });
    // The pointer is on column 8 and the caret on column 3, so a drag that ignored the missing
    // movement would show up as a changed selection.
    f.editor->mouseDrag (eventAt (*f.editor, f.pixelOf (1, 8), left, 1, {}, false));
    EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (1, 3, 1, 3) }));
}

TEST (TextEditorMouse, DoubleClicksMarkWholeWordsAndTripleClicksTakeTheLine)
{
    MouseFixture f ("x x1 x_y x\nx");
    f.caretAt (0, 0);
    // The count of clicks in the event, not the handler called, tells a double click (2) from a
    // triple click (3).
    f.editor->mouseDoubleClick (f.at (0, 0, left, 2));

    EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (0, 0, 0, 1) }));
    // '_' is no word character here; "x1" is another word.
    EXPECT_EQ (f.editor->getWordHighlights(),
               juce::Array<Selection> ({ Selection (0, 5, 0, 6), Selection (0, 9, 0, 10), Selection (1, 0, 1, 1) }));

    {
        // Places that overlap are all marked.
        MouseFixture g ("a_a_a\na_a");
        g.caretAt (1, 1);
        g.editor->mouseDoubleClick (g.at (1, 1, left, 2));
        // The selected word does take '_' in, so it is "a_a". In "a_a_a" it occurs at columns 0
        // and 2, and both places share column 2.
        ASSERT_EQ (g.selections(), juce::Array<Selection> ({ Selection (1, 0, 1, 3) }));
        EXPECT_EQ (g.editor->getWordHighlights(), juce::Array<Selection> ({ Selection (0, 0, 0, 3), Selection (0, 2, 0, 5) }));
    }

    {
        // A place that begins inside a partial match of the word (its start
        // repeats within it) is found, also in a long line.
        const auto line = juce::String::repeatedString ("aa_a", 5000) + "aa_aa_aab";
        MouseFixture g (line + " aa_aab");
        // The second word starts one column after the space at line.length(), so + 2 is inside it.
        g.caretAt (0, line.length() + 2);
        g.editor->mouseDoubleClick (g.at (0, line.length() + 2, left, 2));
        ASSERT_EQ (g.document().textOf (g.selections()[0]), "aa_aab");
        EXPECT_EQ (g.editor->getWordHighlights(), juce::Array<Selection> ({ Selection (0, line.length() - 6, 0, line.length()) }));
    }

    f.caretAt (0, 3);
    // The triple click takes the line without its line break, and also clears the highlights left
    // by the double click above.
    f.editor->mouseDoubleClick (f.at (0, 3, left, 3));
    EXPECT_EQ (f.document().textOf (f.document().getSelection (0)), juce::String ("x x1 x_y x"));
    EXPECT_TRUE (f.editor->getWordHighlights().isEmpty());
}

TEST (TextEditorMouse, WheelScrollsAndZooms)
{
    // Shared by all blocks below, so a delta stays set until it is overwritten; each block relies
    // on the other axis being 0.
    juce::MouseWheelDetails wheel {};

    {
        MouseFixture f (tenLines());
        wheel.deltaY = 0.5f;
        f.editor->mouseWheelMove (f.at (0, 0, command), wheel);
        EXPECT_FLOAT_EQ (f.editor->getScaleFactor(), 1.1f);
    }

    {
        // Line breaks on: a horizontal movement does nothing.
        MouseFixture f (juce::String::repeatedString ("long ", 400));
        f.editor->setLineBreakEnabled (true);
        wheel.deltaX = -1.0f;
        wheel.deltaY = 0.0f;
        f.editor->mouseWheelMove (f.at (0, 0, 0), wheel);
        EXPECT_EQ (f.editor->getHorizontalOffset(), 0.0f);
    }

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        MouseFixture f (juce::String::repeatedString ("long ", 400));
        f.editor->setScaleFactor (scale);
        // Far more than the text is wide, so the offset stops at its limit: the document's width
        // times the scale.
        wheel.deltaX = -1000.0f;
        f.editor->mouseWheelMove (f.at (0, 0, 0), wheel);
        EXPECT_FLOAT_EQ (f.editor->getHorizontalOffset(), -(scale * f.document().totalBounds().getWidth()));

        // Shift turns the vertical wheel into the horizontal one.
        wheel.deltaX = 0.0f;
        wheel.deltaY = 0.5f;
        f.editor->mouseWheelMove (f.at (0, 0, shift), wheel);
        // Half a unit at 160 pixels per unit gives 80 pixels back towards 0, and the same 80 at
        // scale 2, so the step does not grow with the zoom.
        EXPECT_FLOAT_EQ (f.editor->getHorizontalOffset(), -(scale * f.document().totalBounds().getWidth()) + 80.0f);
        // Back to 0 for the next pass, which is meant to scroll by deltaX alone.
        wheel.deltaY = 0.0f;
    }

    {
        // The vertical wheel scrolls 160 pixels per unit.
        MouseFixture f (test::numberedLines (200), 400, 200);
        wheel.deltaY = -1.0f;
        f.editor->mouseWheelMove (f.at (0, 0, 0), wheel);
        EXPECT_FLOAT_EQ (f.editor->getTranslation().y, -160.0f);
    }
}

TEST (TextEditorMouse, CursorIsAnArrowOverTheGutterAndAnIBeamRightOfIt)
{
    MouseFixture f (tenLines());
    const auto g = f.editor->gutter.getGutterWidth();
    EXPECT_TRUE (f.editor->getMouseCursorAt (0.0f) == juce::MouseCursor::NormalCursor);
    // One pixel is tested on each side of the gutter's edge; the edge itself is left open.
    EXPECT_TRUE (f.editor->getMouseCursorAt (g - 1.0f) == juce::MouseCursor::NormalCursor);
    EXPECT_TRUE (f.editor->getMouseCursorAt (g + 1.0f) == juce::MouseCursor::IBeamCursor);

    f.editor->mouseMagnify (f.at (0, 0, 0), 2.0f);
    EXPECT_FLOAT_EQ (f.editor->getScaleFactor(), 2.0f);
}

TEST (TextEditorMouse, SelectionOffAndBackButtonsLeaveEverything)
{
    MouseFixture f (tenLines());
    f.caretAt (1, 1);
    f.editor->mouseSelectionDisabled = true;
    f.editor->mouseDown (f.at (4, 4, left));
    f.editor->mouseDrag (eventAt (*f.editor, f.pixelOf (5, 5), left | alt, 1, f.pixelOf (2, 2), true));
    f.editor->mouseSelectionDisabled = false;
    // The back button (raw flag 128).
    f.editor->mouseDown (f.at (4, 4, left | 128));
    EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (1, 1, 1, 1) }));

    // The back (128) and forward (256) buttons, each with every press,
    // drag and multiple click: nothing moves, nothing is marked.
    for (const int button : { 128, 256 })
    {
        SCOPED_TRACE (button);
        MouseFixture g ("x y x\nx");
        g.caretAt (0, 4);
        g.editor->mouseDown (g.at (1, 1, left | button));
        g.editor->mouseDown (g.at (1, 1, juce::ModifierKeys::rightButtonModifier | button));
        g.editor->mouseDrag (eventAt (*g.editor, g.pixelOf (1, 1), left | button, 1, g.pixelOf (0, 0), true));
        g.editor->mouseDrag (eventAt (*g.editor, g.pixelOf (1, 1), left | alt | button, 1, g.pixelOf (0, 0), true));
        g.editor->mouseDoubleClick (g.at (0, 4, left | button, 2));
        g.editor->mouseDoubleClick (g.at (0, 4, left | button, 3));
        EXPECT_EQ (g.selections(), juce::Array<Selection> ({ Selection (0, 4, 0, 4) }));
        EXPECT_TRUE (g.editor->getWordHighlights().isEmpty());
        EXPECT_EQ (g.undoSteps(), 0);
    }
}

TEST (TextEditorMouse, PressesDragsAndClicksAtTheDocumentsLimits)
{
    {
        // An empty document: every gesture ends on the one place there is.
        MouseFixture f ("");
        f.editor->mouseDown (f.at (0, 0, left));
        // Inside the 800 by 600 editor but far from any text, so the handler has to fall back to
        // the nearest position, (0, 0).
        f.editor->mouseDown (eventAt (*f.editor, { 700.0f, 500.0f }, left | shift));
        f.editor->mouseDrag (eventAt (*f.editor, { 700.0f, 500.0f }, left | alt, 1, juce::Point<float> (1.0f, 1.0f), true));
        EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (0, 0, 0, 0) }));
        f.editor->mouseDrag (eventAt (*f.editor, { 700.0f, 500.0f }, left, 1, juce::Point<float> (1.0f, 1.0f), true));
        f.editor->mouseDoubleClick (f.at (0, 0, left, 2));
        EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (0, 0, 0, 0) }));
        EXPECT_TRUE (f.editor->getWordHighlights().isEmpty());
        f.editor->mouseDoubleClick (f.at (0, 0, left, 3));
        EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (0, 0, 0, 0) }));
    }

    {
        // Below the last line and right of a line's end: the nearest end.
        MouseFixture f ("long first line\nab");
        f.editor->mouseDown (eventAt (*f.editor, { 700.0f, 500.0f }, left));
        EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (1, 2, 1, 2) }));
        f.editor->mouseDown (eventAt (*f.editor, { 700.0f, f.pixelOf (0, 0).y }, left));
        EXPECT_EQ (f.selections(), juce::Array<Selection> ({ Selection (0, 15, 0, 15) }));
    }

    {
        // A rectangle over lines shorter than its columns: what is cut and
        // typed stays within each line.
        MouseFixture f ("0123456789\nab\n\n0123456789");
        f.editor->mouseDrag (eventAt (*f.editor, f.pixelOf (3, 8), left | alt, 1, f.pixelOf (0, 4), true));
        // The two lines that end before column 4 still get a selection each, so the typed text
        // reaches all four lines.
        ASSERT_EQ (f.selections().size(), 4);
        f.editor->writeClipboard = [] (const juce::String&) {};
        f.editor->insert ("X");
        // Columns 4 to 8 are replaced in the long lines, giving "0123X89". "ab" and the empty line
        // have nothing to remove there, so X is appended at their ends.
        EXPECT_EQ (f.code().getAllContent(), "0123X89\nabX\nX\n0123X89");
    }
}

} // namespace
} // namespace mcl
