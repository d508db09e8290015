/*
 * Pins how the text editor turns its scale, horizontal offset and first line into the translation
 * and view transform that place the text, and how it lays out its child components. The tests
 * build an editor of a given size over generated text, drive it through its setters or the caret,
 * and compare what it reports with values worked out from the gutter width, row height and scale.
 * Order matters when a test scrolls: the scale comes first because the vertical limit depends on
 * it, and a wanted first line is set after the caret, since moving the caret can scroll the view
 * too.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mcl
{
namespace
{

using test::allFinite;
using test::EditorFixture;

// The text's x rests at the gutter's width until the offset exceeds it, and y stays between 0 and
// the point where the document's end meets the view's bottom. A first line outside the document
// must land on the limit itself; one inside it is checked against the range.
TEST (TextEditorView, TranslationStaysWithinItsLimits)
{
    struct Case
    {
        const char* what;
        int lines;
        float scale;
        // The horizontal offset in gutter widths.
        float offsetInGutters;
        int firstLine;
        int width, height;
    };

    const Case cases[] = {
        { "no offset", 300, 1.0f, 0.0f, 0, 400, 300 },
        { "an offset within the gutter keeps the text in place", 300, 1.0f, -0.5f, 10, 400, 300 },
        { "an offset of twice the gutter shifts the text", 300, 1.0f, -2.0f, 10, 400, 300 },
        { "scrolled past the end", 300, 1.0f, 0.0f, 100000, 400, 300 },
        { "scrolled before the start", 300, 1.0f, 0.0f, -50, 400, 300 },
        { "zoomed and scrolled past the end", 300, 2.5f, -0.25f, 290, 400, 300 },
        { "a document shorter than the view", 3, 1.0f, 0.0f, 2, 400, 300 },
        { "no size", 300, 1.0f, -0.5f, 100, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f (test::numberedLines (c.lines), c.width, c.height);
        auto& editor = *f.editor;
        editor.setScaleFactor (c.scale);

        // The offsets are multiples of the measured gutter width, so the cases hold whatever that
        // width is. A width of 0 would make them all the same case, hence the assertion.
        const auto g = editor.gutter.getGutterWidth();
        ASSERT_GT (g, 0.0f);
        editor.setHorizontalOffset (c.offsetInGutters * g);
        editor.setFirstLineOnScreen (c.firstLine);

        const auto t = editor.getTranslation();
        const auto offset = c.offsetInGutters * g;
        // An offset of -0.5 g leaves x at g, while -2 g gives g - 2 g = -g.
        EXPECT_FLOAT_EQ (t.x, offset > -g ? g : g + offset);

        const auto h = f.document().totalBounds().getHeight();
        // This is the view's height less the scaled document's, negative for a long document.
        // Three rows take less than 300 pixels and would make it positive; the cap at 0 keeps a
        // short document at the top and leaves y a single allowed value.
        const auto lowest = juce::jmin ((float) c.height - c.scale * h, 0.0f);
        EXPECT_GE (t.y, lowest);
        EXPECT_LE (t.y, 0.0f);

        if (c.firstLine <= 0)
        {
            EXPECT_EQ (t.y, 0.0f);
        }
        else if (c.firstLine >= c.lines)
        {
            EXPECT_FLOAT_EQ (t.y, lowest);
        }

        // The matrix has to carry the very scale and translation the editor reports, so the
        // entries are compared exactly and not within a tolerance.
        const auto& v = editor.getViewTransform();
        EXPECT_TRUE (allFinite (v));
        EXPECT_EQ (v.mat00, c.scale);
        EXPECT_EQ (v.mat11, c.scale);
        EXPECT_EQ (v.mat02, t.x);
        EXPECT_EQ (v.mat12, t.y);
    }
}

TEST (TextEditorView, ZoomKeepsTheCaretRowsBaselineAndRefusesSingularScales)
{
    // The argument is a factor on the start scale when useScaleBy is set, and otherwise the new
    // scale itself.
    struct Case
    {
        const char* what;
        float startScale;
        bool useScaleBy;
        float argument;
        float expectedScale;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // The relative zoom is limited to 0.5 .. 4: 3 x 2 = 6 stops at 4, and 1 x 0.1 stops at 0.5.
    // The absolute setter has no such limit and keeps 6, but both refuse values that would leave
    // the transform without an inverse or without numbers.
    const Case cases[] = {
        { "scaleBy 2 at 3 stops at 4", 3.0f, true, 2.0f, 4.0f },
        { "scaleBy 0.1 at 1 stops at 0.5", 1.0f, true, 0.1f, 0.5f },
        { "scaleBy 1.5 at 1", 1.0f, true, 1.5f, 1.5f },
        { "scaleBy NaN changes nothing", 1.0f, true, nan, 1.0f },
        { "setScaleFactor 0 changes nothing", 1.5f, false, 0.0f, 1.5f },
        { "setScaleFactor -1 changes nothing", 1.5f, false, -1.0f, 1.5f },
        { "setScaleFactor NaN changes nothing", 1.5f, false, nan, 1.5f },
        { "setScaleFactor infinity changes nothing", 1.5f, false, std::numeric_limits<float>::infinity(), 1.5f },
        { "setScaleFactor 6 stores 6", 1.0f, false, 6.0f, 6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f (test::numberedLines (400), 500, 400);
        auto& editor = *f.editor;
        editor.setScaleFactor (c.startScale);
        f.caretAt (200, 3);
        editor.setFirstLineOnScreen (198);

        // The row's baseline in view pixels: document position times scale plus translation. It is
        // read again after the zoom, so it must be a lambda and not a stored value.
        const auto baseline = [&] { return f.document().lineY (200, 2) * editor.getScaleFactor() + editor.getTranslation().y; };
        const auto before = baseline();
        const auto transformBefore = editor.getViewTransform();
        ASSERT_GT (before, 0.0f);
        ASSERT_LT (before, 400.0f);

        if (c.useScaleBy)
            editor.scaleBy (c.argument);
        else
            editor.setScaleFactor (c.argument);

        EXPECT_EQ (editor.getScaleFactor(), c.expectedScale);
        EXPECT_TRUE (allFinite (editor.getViewTransform()));
        EXPECT_NEAR (baseline(), before, 0.5f);

        // A refused argument must not disturb the scroll position either, so the whole transform
        // is compared, without the half pixel allowed above.
        if (c.expectedScale == c.startScale)
        {
            EXPECT_EQ (editor.getViewTransform(), transformBefore);
        }

        // The inverse mapping (the visible area, every mouse position) stays
        // a number.
        EXPECT_GE (editor.getFirstLineOnScreen(), 0);
        EXPECT_LE (editor.getFirstLineOnScreen(), 400);
    }
}

// Each block builds its own fixture, so no scale, fold or offset carries over from one to the
// next.
TEST (TextEditorView, TheCaretIsFollowedUnfoldedAndKeptClearOfTheSearchBox)
{
    // Above twice the search box's height.
    {
        EditorFixture f (test::numberedLines (300), 500, 400);
        auto& editor = *f.editor;
        editor.setScaleFactor (1.5f);
        editor.openSearchBox();

        // With rows of 22.5 pixels this is 1.5 x 22.5 x 1.2 + 5 = 45.5, cut to 45, so the box
        // covers y 355 .. 400 over the full width.
        const auto boxHeight = (int) (1.5f * f.document().getRowHeight() * 1.2f + 5.0f);
        ASSERT_NE (editor.getSearchBox(), nullptr);
        EXPECT_EQ (editor.getSearchBox()->getBounds(), juce::Rectangle<int> (0, 400 - boxHeight, 500, boxHeight));

        // (The last lines cannot rise above the box: the view ends with the
        // document.)
        for (const int line : { 40, 120, 250, 3 })
        {
            f.caretAt (line, 2);
            const auto bottom = f.document().lineY (line, 3) * 1.5f + editor.getTranslation().y;
            EXPECT_LE (bottom, 400.0f - 2.0f * (float) boxHeight + 0.01f) << line;
            EXPECT_GE (f.document().lineY (line, 0) * 1.5f + editor.getTranslation().y, -0.01f) << line;
        }
    }

    // A caret inside a folded range unfolds it; a zero-size editor does
    // nothing at all.
    for (const bool zeroSize : { false, true })
    {
        SCOPED_TRACE (zeroSize ? "zero size" : "laid out");
        EditorFixture f (test::numberedLines (50), zeroSize ? 0 : 500, zeroSize ? 0 : 400);
        auto& folds = f.document().getFoldRanges();
        FoldableLineRange::List roots;
        roots.add (new FoldableLineRange (f.code(), { 10, 20 }));
        folds.setRanges (roots);
        folds.toggleFoldAt (10);
        ASSERT_TRUE (folds.isHidden (15));

        const auto before = f.editor->getTranslation();
        f.caretAt (15, 1);

        EXPECT_EQ (folds.isHidden (15), zeroSize);
        EXPECT_EQ (f.editor->getTranslation(), before);
    }

    // A caret beyond the right edge shifts the offset by the overshoot.
    {
        EditorFixture f (juce::String::repeatedString ("abcd ", 100), 300, 200);
        auto& editor = *f.editor;
        const auto column = 120;
        const auto boxRight = [&]
        {
            return f.document().characterBounds (0, { column, column + 1 }, 2).getRectangle (0)
                .transformedBy (editor.getViewTransform()).getRight();
        };

        // Measured before the caret moves, as the move itself changes the transform that boxRight
        // reads.
        const auto overshoot = boxRight() - 300.0f;
        ASSERT_GT (overshoot, 0.0f);
        f.caretAt (0, column);

        EXPECT_NEAR (editor.getHorizontalOffset(), -overshoot, 0.01f);
        EXPECT_NEAR (boxRight(), 300.0f, 0.01f);

        // Back at the start the text returns to the gutter's edge.
        f.caretAt (0, 0);
        EXPECT_FLOAT_EQ (editor.getTranslation().x, editor.gutter.getGutterWidth());
    }
}

// Width is handed out from the right: first the scroll bar, then the strip if line breaks are on,
// and the gutter and highlight get the rest. Every share is capped by what is left, so sizes of 0
// and 10 pixels yield empty parts instead of negative ones.
TEST (TextEditorView, ResizedLaysOutBarsStripAndWrapWidthForEverySize)
{
    struct Case
    {
        int width, height;
        bool lineBreaks;
    };

    const Case cases[] = {
        { 0, 0, false }, { 0, 0, true }, { 10, 10, false }, { 10, 10, true }, { 800, 600, false }, { 800, 600, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.lineBreaks ? " with" : " without")
                      + " line breaks");
        EditorFixture f (test::numberedLines (40), c.width, c.height);
        auto& editor = *f.editor;
        editor.setLineBreakEnabled (c.lineBreaks);
        editor.resized();

        const auto bar = juce::jmin (c.width, 14);
        EXPECT_EQ (editor.getVerticalScrollBar().getBounds(), juce::Rectangle<int> (c.width - bar, 0, bar, c.height));

        // At 800 pixels 786 remain after the bar, and 771 after the strip. At 10 pixels the bar
        // takes everything and the strip gets 0.
        auto r = c.width - bar;

        if (c.lineBreaks)
        {
            const auto strip = juce::jmin (r, 15);
            EXPECT_EQ (editor.lineBreakDisplay.getBounds(), juce::Rectangle<int> (r - strip, 0, strip, c.height));
            r -= strip;
        }

        EXPECT_EQ (editor.lineBreakDisplay.isVisible(), c.lineBreaks);
        // This may be negative, since just the component bounds are capped: 771 - 16 = 755 for the
        // wide editor with line breaks, but 0 - 16 = -16 for the narrow ones.
        EXPECT_EQ (editor.getLineBreakWidth(), (int) ((float) r - 16.0f));
        EXPECT_EQ (editor.getHorizontalScrollBar().isVisible(), ! c.lineBreaks);
        EXPECT_EQ (editor.gutter.getBounds(), juce::Rectangle<int> (0, 0, r, c.height));
        EXPECT_EQ (editor.highlight.getBounds(), juce::Rectangle<int> (0, 0, r, c.height));
        EXPECT_EQ (editor.caret.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));

        // The horizontal bar starts where the gutter ends. Without the cap an editor narrower than
        // its gutter would give the bar a negative width.
        const auto x = juce::jmin (c.width, (int) editor.gutter.getGutterWidth());
        const auto barHeight = juce::jmin (c.height, 14);
        EXPECT_EQ (editor.getHorizontalScrollBar().getBounds(),
                   juce::Rectangle<int> (x, c.height - barHeight, c.width - x, barHeight));

        for (auto* child : editor.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }

        // Wrapping needs room for one character at least.
        const auto wrapWidth = f.document().getLayout().maxLineWidth;

        // The wrap width is the line break width less the gutter, 755 less the gutter here. For
        // the narrow editors that is below 0 and the layout gets -1, the same value as with line
        // breaks off.
        if (c.lineBreaks && c.width == 800)
        {
            EXPECT_EQ (wrapWidth, (int) ((float) editor.getLineBreakWidth() - editor.gutter.getGutterWidth()));
        }
        else
        {
            EXPECT_EQ (wrapWidth, -1);
        }

        EXPECT_TRUE (allFinite (editor.getViewTransform()));
    }
}

TEST (TextEditorView, SwitchingLineBreaksOnWrapsAndResetsTheOffset)
{
    // The first line has 300 characters on one row, so a caret at column 250 pushes the offset
    // below 0 and gives the switch something to reset.
    EditorFixture f (juce::String::repeatedString ("word ", 60) + "\nshort", 400, 300);
    auto& editor = *f.editor;
    f.caretAt (0, 250);
    ASSERT_LT (editor.getHorizontalOffset(), 0.0f);
    ASSERT_EQ (f.document().rowCount (0), 1);

    editor.setLineBreakEnabled (true);

    EXPECT_EQ (editor.getHorizontalOffset(), 0.0f);
    EXPECT_GT (f.document().rowCount (0), 1);
    EXPECT_EQ (f.document().rowCount (1), 1);

    // Zooming in narrows the wrap width in document pixels.
    const auto rowsAtOne = f.document().rowCount (0);
    editor.setScaleFactor (2.0f);
    EXPECT_GT (f.document().rowCount (0), rowsAtOne);

    editor.setLineBreakEnabled (false);
    EXPECT_EQ (f.document().rowCount (0), 1);
}

} // namespace
} // namespace mcl
namespace mcl
{
namespace
{

TEST (TextEditorView, RowsOnScreenStayACountAtEveryAllowedScale)
{
    // 400 px high, rows of 15 x 1.5 px: 400 / 22.5 rows at scale 1. A tiny
    // (but allowed) scale shows more rows than an int holds; the count
    // stays a large positive number instead of wrapping around.
    EditorFixture f (test::numberedLines (400), 500, 400);
    auto& editor = *f.editor;
    const auto rowHeight = f.document().getRowHeight();

    // The exact counts are about 17.8, 4.4 and 35.6 for the first three scales, rounded to 18, 4
    // and 36. 1e-12 gives about 1.8e13 rows and 1e-20 about 1.8e21, beyond 64 bits as well; 1e30
    // rounds to 0.
    for (const float scale : { 1.0f, 4.0f, 0.5f, 1.0e-12f, 1.0e-20f, 1.0e30f })
    {
        SCOPED_TRACE (scale);
        editor.setScaleFactor (scale);
        ASSERT_EQ (editor.getScaleFactor(), scale);

        const auto exact = 400.0 / (double) scale / (double) rowHeight;
        const auto rows = editor.getNumDisplayedRows();
        EXPECT_GE (rows, 0);

        if (exact < 1.0e6)
            EXPECT_EQ (rows, juce::roundToInt (exact));
        else
            EXPECT_GE (rows, 1000000);

        EXPECT_TRUE (allFinite (editor.getViewTransform()));
    }
}

} // namespace
} // namespace mcl
