/*
 * Checks what the editor draws over its text: the selection outline, the carets with their line
 * band, and the caret's blinking. Each test builds an EditorFixture, sets selections on its
 * document and then queries the highlight and caret components directly. Outlines are checked as
 * geometry, through sub-path counts and flattened points, while the band is painted into an image
 * and sampled. The blink test sets the phase and calls the timer callback itself, so it does not
 * depend on elapsed time.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mcl
{
namespace
{

using test::EditorFixture;

int countSubPaths (const juce::Path& p)
{
    int n = 0;

    for (juce::Path::Iterator it (p); it.next();)
        n += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;

    return n;
}

// The outline's points, flattened, in path order.
juce::Array<juce::Point<float>> pointsOf (const juce::Path& p)
{
    juce::Array<juce::Point<float>> points;

    for (juce::PathFlatteningIterator it (p); it.next();)
    {
        // Segments join end to end, so the start is added just once and n segments give n + 1
        // points. This holds for a path with one sub-path, which the caller checks first.
        if (points.isEmpty())
            points.add ({ it.x1, it.y1 });

        points.add ({ it.x2, it.y2 });
    }

    return points;
}

TEST (SelectionHighlight, OutlinesOfOneAndOfThreeLines)
{
    EditorFixture f ("abcdef\nabcdefghij\nab\nabcdefg");
    auto& h = f.editor->highlight;
    auto& doc = f.document();

    {
        SCOPED_TRACE ("one line: a rounded rectangle over the characters");
        // The selection runs backwards, from column 4 to column 1, yet must give the same outline
        // as the forward range used for the expected bounds below.
        const auto outline = h.createSelectionOutline (Selection (0, 4, 0, 1));
        EXPECT_EQ (countSubPaths (outline), 1);

        const auto chars = doc.selectionArea (Selection (0, 1, 0, 4), {}).getBounds();
        const auto b = outline.getBounds();
        EXPECT_NEAR (b.getX(), chars.getX(), 0.01f);
        EXPECT_NEAR (b.getRight(), chars.getRight(), 0.01f);
        EXPECT_NEAR (b.getY(), chars.getY() - 1.0f, 0.01f);
        EXPECT_LT (b.getBottom(), chars.getBottom());
        EXPECT_TRUE (outline.contains (b.getCentre()));
        // Rounded: the box's corners lie outside.
        EXPECT_FALSE (outline.contains (b.getTopLeft() + juce::Point<float> (0.3f, 0.3f)));
        EXPECT_FALSE (outline.contains (b.getBottomRight() - juce::Point<float> (0.3f, 0.3f)));
    }

    {
        SCOPED_TRACE ("three lines: one outline, right edge never up, left edge never down");
        const Selection s (3, 3, 1, 4);
        const auto outline = h.createSelectionOutline (s);
        EXPECT_EQ (countSubPaths (outline), 1);

        const auto points = pointsOf (outline);
        ASSERT_GT (points.size(), 8);

        // The path goes down the right edge to its lowest point and back up
        // the left edge.
        int lowest = 0;

        // The margin keeps the first of several equally low points. The flat bottom edge therefore
        // belongs to the second loop below, which accepts equal heights.
        for (int i = 1; i < points.size(); ++i)
            if (points[i].y > points[lowest].y + 1.0e-3f)
                lowest = i;

        for (int i = 1; i <= lowest; ++i)
            EXPECT_GE (points[i].y, points[i - 1].y - 1.0e-3f) << "down the right edge at " << i;

        for (int i = lowest + 1; i < points.size(); ++i)
            EXPECT_LE (points[i].y, points[i - 1].y + 1.0e-3f) << "up the left edge at " << i;

        // Covers the middle of all three rows.
        for (const auto& p : { Point (1, 6), Point (2, 1), Point (3, 1) })
            EXPECT_TRUE (outline.contains (doc.boundsAt (p, 2).getCentre())) << p.x << ", " << p.y;

        EXPECT_FALSE (outline.contains (doc.boundsAt ({ 1, 2 }, 2).getCentre()));
        EXPECT_FALSE (outline.contains (doc.boundsAt ({ 3, 5 }, 2).getCentre()));
    }

    {
        SCOPED_TRACE ("a caret adds no outline, but a caret");
        f.caretAt (1, 2);
        EXPECT_TRUE (h.getOutline().isEmpty());
        EXPECT_EQ (f.editor->caret.getCaretRectangles().size(), 1);

        // Two of the three selections cover text, giving two outlines, but each of the three has
        // its own caret.
        f.select ({ Selection (0, 0, 0, 0), Selection (0, 1, 0, 3), Selection (2, 0, 1, 5) });
        EXPECT_EQ (countSubPaths (h.getOutline()), 2);
        EXPECT_EQ (f.editor->caret.getCaretRectangles().size(), 3);
    }
}

TEST (Carets, PlaceBandAndFolds)
{
    EditorFixture f ("abc\nabc\nabc\nabc\nabc\nabc");
    auto& caret = f.editor->caret;
    const auto& t = f.editor->getViewTransform();

    const auto offsetFromGlyph = [&] (Point p)
    {
        f.caretAt (p.x, p.y);
        const auto r = caret.getCaretRectangles();
        // With no caret drawn the result is -100, so one missing caret throws the difference below
        // far from 0.75. Subtracting the glyph's left edge leaves only the caret's own shift,
        // which is 0.75 pixels greater at column 0 than at column 2.
        return r.isEmpty() ? -100.0f : r[0].getX() - f.document().boundsAt (p, 2).transformedBy (t).getX();
    };

    EXPECT_NEAR (offsetFromGlyph ({ 1, 0 }) - offsetFromGlyph ({ 1, 2 }), 0.75f, 1.0e-4f);

    // The band of a single empty selection, right across the component.
    const auto bandAlpha = [&] (const juce::Array<Selection>& s)
    {
        f.select (s);
        // The image starts out transparent, so the sampled alpha comes from the caret component
        // alone. The sample sits near the right edge, away from the short text and its caret.
        juce::Image image (juce::Image::ARGB, caret.getWidth(), caret.getHeight(), true);
        {
            juce::Graphics g (image);
            caret.paintEntireComponent (g, false);
        }
        const auto r = caret.getCaretRectangles().getFirst();
        return image.getPixelAt (caret.getWidth() - 3, (int) r.getCentreY()).getAlpha();
    };

    EXPECT_NEAR (bandAlpha ({ Selection (2, 1, 2, 1) }), 0x0a, 1);
    // The band belongs to a lone empty selection: a second caret removes it, and so does a
    // selection with text in it.
    EXPECT_EQ (bandAlpha ({ Selection (2, 1, 2, 1), Selection (3, 1, 3, 1) }), 0);
    EXPECT_EQ (bandAlpha ({ Selection (2, 1, 2, 3) }), 0);

    // A caret inside a folded range is not drawn.
    FoldableLineRange::List ranges;
    ranges.add (new FoldableLineRange (f.code(), { 1, 4 }));
    f.document().getFoldRanges().setRanges (ranges);
    f.document().getFoldRanges().toggleFoldAt (1);
    ASSERT_TRUE (f.document().getFoldRanges().isHidden (2));
    f.select ({ Selection (2, 1, 2, 1), Selection (5, 1, 5, 1) });
    const auto rectangles = caret.getCaretRectangles();
    ASSERT_EQ (rectangles.size(), 1);
    EXPECT_NEAR (rectangles[0].getCentreY(), f.document().boundsAt ({ 5, 1 }, 2).transformedBy (t).getCentreY(), 1.0f);
}

TEST (Carets, BlinkAlpha)
{
    EditorFixture f ("abc");
    auto& caret = f.editor->caret;
    // With the timer stopped the caret has a steady alpha of 0.6, whatever the phase; the phase
    // counts only once the timer runs again.
    caret.stopTimer();
    EXPECT_FLOAT_EQ (caret.getCaretAlpha(), 0.6f);

    caret.startTimer (50);

    struct Case
    {
        float phase;
        float alpha;
    };

    const float pi = juce::MathConstants<float>::pi;

    // The last case rules out a plain (1 + sin) / 2, which would give about 0.095 at 1.3 pi: the
    // caret is already fully invisible there, before the sine reaches its minimum.
    for (const auto& c : { Case { 0.0f, 0.5f }, Case { pi * 0.5f, 1.0f }, Case { pi * 1.5f, 0.0f }, Case { pi * 1.3f, 0.0f } })
    {
        caret.setBlinkPhase (c.phase);
        EXPECT_NEAR (caret.getCaretAlpha(), c.alpha, 1.0e-5f) << c.phase;
    }

    // A selection change starts the blink over.
    caret.setBlinkPhase (2.0f);
    f.caretAt (0, 1);
    EXPECT_EQ (caret.getBlinkPhase(), 0.0f);
    // Called by hand, as no messages are pumped here. One tick moves the phase from 0 to 0.32.
    caret.timerCallback();
    EXPECT_FLOAT_EQ (caret.getBlinkPhase(), 0.32f);
    caret.stopTimer();
}

} // namespace
} // namespace mcl
