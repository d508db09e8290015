// Compiler messages as markers: where a message puts its marker, how the
// marker follows edits, the error and warning calls, the zig-zag, and which
// tooltip the editor shows where (placeholders, error, warnings, the
// owner's hover text) with its documentation link.

#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/AutocompleteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditorFixture;

const juce::String script ("var a = 1;\n"
                           "var b = 2;\n"
                           "  let value = foo.bar + 1;  \n"
                           "Console.print(value);");

TEST (ErrorMarker, WhereAMessagePutsItsMarker)
{
    struct Case
    {
        const char* message;
        Selection expected;
        bool wholeLine;
        const char* text;
    };

    const Case cases[] = {
        { "Line 3, column 7: text", Selection (2, 6, 2, 11), false, "text" },
        { "Line 3(7): text", Selection (2, 6, 2, 11), false, "text" },
        { "Line 3, column 15: inside a dotted name", Selection (2, 14, 2, 21), false, "inside a dotted name" },
        { "Line 4, column 7: the dot", Selection (3, 0, 3, 13), false, "the dot" },
        // The last non-blank character is column 25: from there on the
        // whole line, from its indentation.
        { "Line 3, column 25: last", Selection (2, 2, 2, 28), true, "last" },
        { "Line 3, column 400: past", Selection (2, 2, 2, 28), true, "past" },
        { "Line 3, column -1: the line", Selection (2, 2, 2, 28), true, "the line" },
        { "Line 3, column 12: a blank", Selection (2, 12, 2, 13), false, "a blank" },
        { "Line 2, column abc: no number", Selection (1, 0, 1, 3), false, "no number" },
        { "Line 99999999999, column 5: x", Selection (3, 0, 3, 13), false, "x" },
        { "Line -4: x", Selection (0, 0, 0, 10), true, "x" },
        { "Line 2, column 99999999999999999999: y", Selection (1, 0, 1, 10), true, "y" },
        { "no line at all", Selection (0, 0, 0, 10), true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        test::EditedDocument doc (script);
        const TextEditor::ErrorMarker m (*doc.doc, c.message, TextEditor::ErrorMarker::error);
        EXPECT_EQ (m.getSelection(), c.expected);
        EXPECT_EQ (m.wholeLine, c.wholeLine);
        EXPECT_EQ (m.message, juce::String (c.text));
        EXPECT_FALSE (m.underlines.isEmpty());
        EXPECT_GT (m.area.getWidth(), 0.0f);
    }
}

TEST (ErrorMarker, TheMarkerFollowsItsWordThroughEdits)
{
    EditorFixture f (script);
    auto& e = *f.editor;
    e.setError ("Line 3, column 7: text");
    ASSERT_NE (e.getCurrentError(), nullptr);
    // A copy of the rectangle, since the marker's own area changes with the edit.
    const auto areaBefore = e.getCurrentError()->area;

    f.caretAt (0, 0);
    e.insert ("\n\n");

    // Two line breaks at the top push row 2 to row 4 and leave the columns alone, so the area has
    // to move down by exactly two rows and not sideways.
    auto* m = e.getCurrentError();
    EXPECT_EQ (m->getSelection(), Selection (4, 6, 4, 11));
    EXPECT_EQ (f.document().textOf (m->getSelection()), "value");
    EXPECT_NEAR (m->area.getY() - areaBefore.getY(), f.document().lineY (4, 0) - f.document().lineY (2, 0), 0.01f);
    EXPECT_FLOAT_EQ (m->area.getX(), areaBefore.getX());
}

TEST (ErrorMarker, ErrorsAndWarningsAreSetAddedAndCleared)
{
    EditorFixture f (script);
    auto& e = *f.editor;

    e.setError ("Line 1, column 0: first");
    ASSERT_NE (e.getCurrentError(), nullptr);
    EXPECT_EQ (e.getCurrentError()->kind, TextEditor::ErrorMarker::error);
    e.setError ("Line 2, column 0: second");
    EXPECT_EQ (e.getCurrentError()->message, "second");
    // An empty message removes the error, while an empty warning further down is still added to
    // the list.
    e.setError ("");
    EXPECT_EQ (e.getCurrentError(), nullptr);

    e.addWarning ("Line 1, column 0: w");
    e.addWarning ("");
    ASSERT_EQ (e.getWarnings().size(), 2);
    EXPECT_EQ (e.getWarnings()[0]->kind, TextEditor::ErrorMarker::warning);
    EXPECT_EQ (e.getWarnings()[1]->message, "");

    e.setError ("Line 1, column 0: again");
    e.clearWarningsAndErrors();
    EXPECT_EQ (e.getCurrentError(), nullptr);
    EXPECT_TRUE (e.getWarnings().isEmpty());
}

TEST (ErrorMarker, TheZigZagRunsEveryTwoPixelsBetweenThreeAndOneAbove)
{
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (image);
        TextEditor::ErrorMarker::drawZigZag ({ 10.5f, 15.5f, 40.5f, 15.5f }, g, juce::AffineTransform::translation (0.0f, 0.0f),
                                             juce::Colours::white);
    }

    const auto lit = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha() > 100; };

    // Tips at x = 12.5 (3 above), 14.5 (1 above), 16.5 (3 above) ...
    for (int k = 1; k < 14; ++k)
    {
        SCOPED_TRACE (k);
        // Tip k lies 2k to the right of 10.5: k = 1 gives x 12 and the upper tip at 15.5 - 3 =
        // 12.5, row 12; k = 2 gives x 14 and the lower tip at 14.5, row 14.
        const auto x = 10 + 2 * k;
        const auto tipY = (k % 2) == 1 ? 12 : 14;
        EXPECT_TRUE (lit (x, tipY));
    }

    // Nothing above the upper tips or below the segment.
    for (int x = 0; x < 60; ++x)
    {
        EXPECT_FALSE (lit (x, 10)) << x;
        EXPECT_FALSE (lit (x, 17)) << x;
    }

    // A segment far out on the screen's axis ends, counted.
    juce::Image wide (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (wide);
    // Near 1e9 neighbouring floats are 64 apart, so adding 2 to x would change nothing and a loop
    // waiting for x to pass the end would not stop. Nothing is asserted: returning is the test.
    TextEditor::ErrorMarker::drawZigZag ({ 1.0e9f, 4.0f, 1.0e9f + 5.0e8f, 4.0f }, g, {}, juce::Colours::white);
}

//==============================================================================
TEST (TextEditorTooltips, PlaceholdersThenTheErrorThenWarningsThenTheHoverText)
{
    EditorFixture f (script);
    auto& e = *f.editor;
    juce::StringArray hovered;
    // Records each question as word@row, so the test can tell that the editor asked even when the
    // answer is empty.
    e.hoverTooltipFunction = [&hovered] (const juce::String& word, int row)
    {
        hovered.add (word + "@" + juce::String (row));
        return word == "Console" ? juce::String ("the console") : juce::String();
    };

    // Middle of a text range as a mouse position: selectionArea gives document coordinates, so the
    // view transform has to be applied first.
    const auto centreOf = [&] (const Selection& s)
    { return f.document().selectionArea (s, {}).getBounds().transformedBy (e.getViewTransform()).getCentre(); };

    const Selection valueWord (2, 6, 2, 11);
    const auto onValue = centreOf (valueWord);

    // Everything lies over "value" on line 3.
    TextEditor::ParameterList list;
    list.add (new Autocomplete::ParameterSelection (f.document(), 0, 3));
    const auto start = juce::CodeDocument::Position (f.code(), 2, 6).getPosition();
    list.add (new Autocomplete::ParameterSelection (f.document(), start, start + 5));
    e.setParameterSelection (list, nullptr, false);
    e.setError ("Line 3, column 7: the error");
    e.addWarning ("Line 3, column 8: first warning");
    e.addWarning ("Line 3, column 8: second warning");

    auto d = e.getTooltip (onValue);
    EXPECT_EQ (d.id, juce::Identifier ("ps1"));
    EXPECT_EQ (d.text, "value");
    EXPECT_EQ (d.relativePosition, list[1]->outline.getBounds().getBottomLeft());

    e.setParameterSelection ({}, nullptr, false);
    d = e.getTooltip (onValue);
    EXPECT_EQ (d.text, "the error");
    const auto area = e.getCurrentError()->area.transformedBy (e.getViewTransform());
    EXPECT_EQ (d.relativePosition, juce::Point<float> (area.getX(), area.getBottom() + 5.0f));
    // The id is the hash of the tooltip's position written as text, so it stays the same as long
    // as the area does.
    const auto where = juce::String (area.getX()) + ", " + juce::String (area.getBottom() + 5.0f);
    EXPECT_EQ (d.id, juce::Identifier (juce::String (where.hashCode64())));
    EXPECT_EQ (e.getTooltip (onValue).id, d.id) << "the same id while the same area is hovered";

    e.setError ("");
    EXPECT_EQ (e.getTooltip (onValue).text, "first warning");

    // Without markers the hover text of the word under the mouse.
    e.clearWarningsAndErrors();
    EXPECT_EQ (e.getTooltip (onValue).id, juce::Identifier()) << "no hover text for value";
    EXPECT_TRUE (hovered.contains ("value@2"));

    const auto onConsole = centreOf (Selection (3, 0, 3, 7));
    d = e.getTooltip (onConsole);
    EXPECT_EQ (d.id, juce::Identifier ("Console"));
    EXPECT_EQ (d.text, "the console");
    const auto box = f.document().characterBounds (3, { 0, 7 }, 1).getRectangle (0);
    EXPECT_EQ (d.relativePosition, box.getBottomLeft().transformedBy (e.getViewTransform()));

    // Over no word (the blanks at the end of line 3): nothing.
    e.hoverTooltipFunction = [] (const juce::String&, int) { return juce::String ("anything"); };
    // The function now answers for any word, so an empty id here shows that the blanks gave the
    // editor no word to ask about.
    const auto trailing = centreOf (Selection (2, 27, 2, 28));
    EXPECT_EQ (e.getTooltip (trailing).id, juce::Identifier());
}

TEST (TextEditorTooltips, TheDocumentationLinkIsThatOfTheSelectedCompletion)
{
    auto tokens = test::collectionOf ({ { "Console", 0, {}, juce::Colours::white, "/scripting/api/console" },
                                        { "count", 0, {}, juce::Colours::white, {} } });
    EditorFixture f ("x = Con", 600, 400, tokens);
    auto& e = *f.editor;
    EXPECT_EQ (e.getLink(), vantor::MarkdownLink()) << "no popup";

    f.caretAt (0, 7);
    // With the caret after Con the update opens the popup, whose selected entry Console carries a
    // link; the entry count has none.
    e.update (false);
    ASSERT_NE (e.getCurrentAutocomplete(), nullptr);
    ASSERT_EQ (e.getCurrentAutocomplete()->getCurrentText(), "Console");
    EXPECT_EQ (e.getLink(), vantor::MarkdownLink ({}, "/scripting/api/console"));

    juce::Array<juce::Range<int>> none;
    e.closeAutocomplete (false, {}, none);
    EXPECT_EQ (e.getLink(), vantor::MarkdownLink());
}

} // namespace
} // namespace mcl
