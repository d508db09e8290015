#include "editor/mcl/document/TextDocument.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mcl
{
namespace
{

using test::EditedDocument;

void foldLines (EditedDocument& f, juce::Range<int> lines)
{
    FoldableLineRange::List roots;
    roots.add (new FoldableLineRange (f.code, lines));
    f.doc->getFoldRanges().setRanges (roots);
    f.doc->getFoldRanges().toggleFoldAt (lines.getStart());
}

TEST (DocumentGeometry, LinePositionsAndThePointUnderAPosition)
{
    EditedDocument f ("abc\nline one\nline two\nline three\nend");
    auto& doc = *f.doc;
    const auto w = doc.getCharacterRectangle().getWidth();
    const auto rowStep = doc.getLinePositions()[1] - doc.getLinePositions()[0];
    ASSERT_GT (rowStep, 0.0f);

    // A line takes the font height and one gap of (spacing - 1) x height / 2.
    const auto gap = (1.5f - 1.0f) * doc.getFontHeight() * 0.5f;
    EXPECT_FLOAT_EQ (rowStep, doc.getFontHeight() + gap);
    EXPECT_FLOAT_EQ (doc.lineY (2, 1) - doc.lineY (2, 0), gap);
    EXPECT_EQ (doc.caretPosition ({ 1, 2 }), juce::Point<float> (6.0f + 2.0f * w, doc.lineY (1, 2)));

    const auto inLine = [&doc] (int line) { return doc.lineY (line, 1) + 1.0f; };

    struct Case
    {
        const char* what;
        juce::Point<float> position;
        Point expected;
    };

    const Case cases[] = {
        { "below the last line", { 20.0f, 1.0e6f }, { 4, 3 } },
        { "left of the margin", { 2.0f, inLine (2) }, { 2, 0 } },
        { "left half of a character", { 6.0f + 2.2f * w, inLine (1) }, { 1, 2 } },
        { "right half of a character", { 6.0f + 2.7f * w, inLine (1) }, { 1, 3 } },
        { "past the line's end", { 6.0f + 40.0f * w, inLine (0) }, { 0, 3 } },
        { "no number", { std::numeric_limits<float>::quiet_NaN(), inLine (1) }, { 0, 0 } },
        { "no number down", { 10.0f, std::numeric_limits<float>::quiet_NaN() }, { 0, 0 } },
        { "infinitely far", { std::numeric_limits<float>::infinity(), inLine (1) }, { 0, 0 } },
        { "infinitely low", { 10.0f, -std::numeric_limits<float>::infinity() }, { 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (doc.pointNearest (c.position), c.expected) << c.what;

    // Folding lines 1 to 3 takes lines 2 and 3 out: line 4 starts right
    // below line 1, and a position there is on line 4.
    foldLines (f, { 1, 3 });
    EXPECT_FLOAT_EQ (doc.getLinePositions()[4], doc.getLinePositions()[1] + rowStep);
    EXPECT_FLOAT_EQ (doc.getLinePositions()[2], doc.getLinePositions()[4]);
    EXPECT_EQ (doc.pointNearest ({ 6.0f + 1.2f * w, doc.lineY (4, 1) + 1.0f }), Point (4, 1));
}

TEST (DocumentGeometry, VisibleLinesAndTotalBounds)
{
    juce::String text;

    for (int i = 0; i < 100; ++i)
        text << "line " << i << (i + 1 < 100 ? "\n" : "");

    EditedDocument f (text);
    auto& doc = *f.doc;
    const auto step = doc.getLinePositions()[1] - doc.getLinePositions()[0];

    struct Case
    {
        const char* what;
        juce::Rectangle<float> area;
        juce::Range<int> expected;
    };

    const Case cases[] = {
        { "above the document", { 0.0f, -500.0f, 100.0f, 50.0f }, { 0, 1 } },
        { "the top", { 0.0f, 0.0f, 100.0f, step * 3.5f }, { 0, 4 } },
        { "the middle, one line of slack above", { 0.0f, step * 10.0f, 100.0f, step * 2.0f }, { 9, 12 } },
        { "below the document", { 0.0f, step * 500.0f, 100.0f, 50.0f }, { 100, 100 } },
        { "no number", { 0.0f, std::numeric_limits<float>::quiet_NaN(), 100.0f, 50.0f }, { 0, 1 } },
        { "endless", { 0.0f, 0.0f, 100.0f, std::numeric_limits<float>::infinity() }, { 0, 100 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (doc.visibleLines (c.area), c.expected) << c.what;

    const auto w = doc.getCharacterRectangle().getWidth();
    const auto bounds = doc.totalBounds();
    EXPECT_FLOAT_EQ (bounds.getWidth(), 7.0f * w + 6.0f); // "line 10" and longer
    EXPECT_FLOAT_EQ (bounds.getHeight(), doc.lineY (99, 3));

    // Cached: a change of the layout alone leaves it; an edit reads the
    // lines it changed again.
    doc.getLayout().getEntry (5)->rowWidths.set (0, 50);
    EXPECT_EQ (doc.totalBounds(), bounds);
    Transaction t;
    t.selection = Selection ({ 7, 0 });
    t.content = juce::String::repeatedString ("x", 43);
    doc.apply (t);
    EXPECT_FLOAT_EQ (doc.totalBounds().getWidth(), 49.0f * w + 6.0f);
}

TEST (DocumentGeometry, CharacterAndSelectionAreas)
{
    EditedDocument f ("abc\n\tx\nlonger line\nend");
    auto& doc = *f.doc;
    const auto w = doc.getCharacterRectangle().getWidth();
    const auto rowHeight = doc.getRowHeight();

    // An empty column range is one character wide; a tab reaches its stop.
    const auto empty = doc.characterBounds (0, { 1, 1 }, 2);
    ASSERT_EQ (empty.getNumRectangles(), 1);
    EXPECT_FLOAT_EQ (empty.getRectangle (0).getWidth(), w);
    EXPECT_FLOAT_EQ (doc.characterBounds (1, { 0, 1 }, 2).getRectangle (0).getWidth(), 4.0f * w);
    EXPECT_FLOAT_EQ (doc.boundsAt ({ 1, 1 }, 2).getX(), 6.0f + 4.0f * w);

    // Three lines ending at column 0 of the third: two lines, each one
    // column longer than the line (the line break shows as selected).
    const auto area = doc.selectionArea (Selection (0, 0, 2, 0), {});
    ASSERT_EQ (area.getNumRectangles(), 2);
    const auto first = area.getRectangle (0);
    const auto second = area.getRectangle (1);
    EXPECT_FLOAT_EQ (first.getWidth(), 4.0f * w);
    EXPECT_FLOAT_EQ (second.getWidth(), 6.0f * w); // to the tab stop 4, x, the break
    EXPECT_FLOAT_EQ (first.getY(), doc.lineY (0, 0));
    EXPECT_FLOAT_EQ (second.getY(), doc.lineY (1, 0));

    // A clip keeps only the lines it overlaps; one line as a plain range.
    const auto clipped = doc.selectionArea (Selection (3, 2, 0, 1), { 0.0f, doc.lineY (2, 0) + 1.0f, 100.0f, 2.0f });
    ASSERT_EQ (clipped.getNumRectangles(), 1);
    EXPECT_FLOAT_EQ (clipped.getRectangle (0).getWidth(), 12.0f * w);
    EXPECT_FLOAT_EQ (doc.selectionArea (Selection (2, 7, 2, 2), {}).getRectangle (0).getWidth(), 5.0f * w);

    // Columns far past a line's end: one character each after the text,
    // however many.
    constexpr auto far = std::numeric_limits<int>::max();
    EXPECT_GE (doc.characterBounds (1, { far - 1, far }, 2).getRectangle (0).getX(), doc.boundsAt ({ 1, 2 }, 2).getRight());
    EXPECT_GE (doc.selectionArea (Selection (1, far, 1, far - 2), {}).getBounds().getX(),
               doc.boundsAt ({ 1, 2 }, 2).getRight());

    // A selection reaching far past the end stops after the last line.
    EXPECT_LE (doc.selectionArea (Selection (0, 0, std::numeric_limits<int>::max(), 3), {}).getNumRectangles(), 5);

    // Underlines: one segment per line, placed by the style.
    const auto lines = doc.selectionUnderlines (Selection (2, 7, 3, 2), 3);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_FLOAT_EQ (lines[0].getStartX(), 6.0f + 7.0f * w);
    EXPECT_FLOAT_EQ (lines[0].getEndX(), 6.0f + 11.0f * w);
    EXPECT_FLOAT_EQ (lines[0].getStartY(), doc.lineY (2, 0) + rowHeight);
    EXPECT_FLOAT_EQ (lines[1].getEndX(), 6.0f + 2.0f * w);
    const auto fontHeight = doc.getFontHeight();
    EXPECT_FLOAT_EQ (doc.selectionUnderlines (Selection (0, 0, 0, 2), 1)[0].getStartY(),
                     (rowHeight + fontHeight) * 0.5f + 2.0f);
    EXPECT_FLOAT_EQ (doc.selectionUnderlines (Selection (1, 0, 1, 2), 0)[0].getStartY(), doc.lineY (1, 0));

    // Folded lines get no underline.
    foldLines (f, { 1, 3 });
    EXPECT_EQ (doc.selectionUnderlines (Selection (0, 1, 3, 2), 0).size(), 2);
}

TEST (DocumentGeometry, ColumnsFarOutOfAWrappedLine)
{
    // Every column past the text (and, for underlines, before it) has the
    // place after the text: a range out to the largest int gives what a
    // range a few columns out gives, at the cost of the line.
    EditedDocument f ("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\nx");
    auto& doc = *f.doc;
    doc.setMaxLineWidth (juce::roundToInt (doc.getCharacterRectangle().getWidth() * 20.0f));
    ASSERT_GT (doc.rowCount (0), 1);

    constexpr auto far = std::numeric_limits<int>::max();
    const auto length = doc.lineLength (0);

    struct Case
    {
        Selection farOut;
        Selection near;
    };

    const Case cases[] = {
        { Selection (0, 3, 0, far), Selection (0, 3, 0, length + 3) },
        { Selection (0, far - 1, 0, far), Selection (0, length + 2, 0, length + 3) },
        { Selection (0, -far, 0, 5), Selection (0, -2, 0, 5) },
        { Selection (0, -far, 0, -far + 4), Selection (0, -3, 0, -1) },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (doc.selectionArea (c.farOut, {}).getBounds(), doc.selectionArea (c.near, {}).getBounds());
        EXPECT_EQ (doc.characterBounds (0, { c.farOut.head.y, c.farOut.tail.y }, 2).getBounds(),
                   doc.characterBounds (0, { c.near.head.y, c.near.tail.y }, 2).getBounds());

        for (int style : { 0, 1, 3 })
            EXPECT_EQ (doc.selectionUnderlines (c.farOut, style), doc.selectionUnderlines (c.near, style));
    }
}

TEST (DocumentGeometry, GutterRowsAndGlyphsOfAnArea)
{
    EditedDocument f ("first\nsecond\n\nfourth\nfifth");
    auto& doc = *f.doc;
    const auto w = doc.getCharacterRectangle().getWidth();
    doc.setSelections ({ Selection (3, 1, 1, 0), Selection ({ 0, 2 }) }, false);

    const auto rows = doc.rowsInArea ({ 0.0f, 0.0f, 200.0f, doc.lineY (5, 0) });
    ASSERT_EQ (rows.size(), 5);
    const bool touched[] = { true, true, true, true, false };

    for (int i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].row, i);
        EXPECT_EQ (rows[i].touchedBySelection, touched[i]) << i;
        ASSERT_EQ (rows[i].rects.size(), 1);
        EXPECT_FLOAT_EQ (rows[i].rects[0].getY(), doc.lineY (i, 0));
    }

    EXPECT_FLOAT_EQ (rows[1].rects[0].getWidth(), 6.0f * w);
    EXPECT_FLOAT_EQ (rows[2].rects[0].getWidth(), w); // an empty line: one column

    // Glyphs of an area: without wrapping only those across its width.
    const auto all = doc.glyphsInArea ({ 0.0f, 0.0f, 1000.0f, doc.lineY (5, 0) }, -1);
    EXPECT_EQ (all.getNumGlyphs(), 5 + 6 + 6 + 5);
    const auto left = doc.glyphsInArea ({ 0.0f, 0.0f, 6.0f + 2.0f * w, doc.lineY (5, 0) }, -1);
    EXPECT_LT (left.getNumGlyphs(), all.getNumGlyphs());
    EXPECT_GT (left.getNumGlyphs(), 0);

    doc.applyTokens ({ 0, 5 }, { Selection (3, 0, 3, 3).withToken (4) });
    EXPECT_EQ (doc.glyphsInArea ({ 0.0f, 0.0f, 1000.0f, doc.lineY (5, 0) }, 4).getNumGlyphs(), 3);
}

// The largest alpha in a rectangle of pixels and the sum of the alphas.
struct Coverage
{
    int largest = 0;
    int sum = 0;
    juce::Colour brightest;
};

Coverage coverage (const juce::Image& image, juce::Rectangle<float> r)
{
    Coverage c;
    const auto area = r.getSmallestIntegerContainer().getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            c.sum += pixel.getAlpha();

            if (pixel.getAlpha() > c.largest)
            {
                c.largest = pixel.getAlpha();
                c.brightest = pixel;
            }
        }

    return c;
}

TEST (DocumentGeometry, WhitespaceMarkersInsideSelectionsOnly)
{
    juce::String longLine;

    for (int i = 0; i < 200; ++i)
        longLine << "a ";

    longLine << "b"; // 401 characters
    EditedDocument f ("a b\tc d\n" + longLine);
    auto& doc = *f.doc;
    // From the blank at column 1 (the selection's very start) to column 6.
    doc.setSelections ({ Selection (0, 6, 0, 1), Selection ({ 0, 5 }), Selection (1, 0, 1, 401) }, false);

    const auto bounds = doc.totalBounds().getSmallestIntegerContainer();
    juce::Image image (juce::Image::ARGB, bounds.getRight() + 10, bounds.getBottom() + 10, true);

    {
        juce::Graphics g (image);
        doc.drawWhitespaceMarkers (0, g);
        doc.drawWhitespaceMarkers (1, g);
    }

    const auto cell = [&doc] (int line, int column) { return doc.boundsAt ({ line, column }, 2); };

    // The blank at column 1 starts the selection: no marker.
    EXPECT_EQ (coverage (image, cell (0, 1)).largest, 0);

    // The tab at column 3: a line one pixel high across the cell less a
    // pixel at each side (its alpha spread over at most two pixel rows).
    const auto tab = cell (0, 3);
    const auto tabMark = coverage (image, tab);
    EXPECT_GT (tabMark.largest, 0);
    EXPECT_NEAR ((float) tabMark.sum, 0x33 * (tab.getWidth() - 2.0f), 0x33 * 1.5f);

    // The blank at column 5, strictly inside: a 2 x 2 square, one pixel of
    // it fully covered in 0x33ffffff.
    const auto space = coverage (image, cell (0, 5));
    EXPECT_EQ (space.largest, 0x33);
    EXPECT_EQ (space.brightest.getARGB() | 0x01010100u, 0x33ffffffu);
    EXPECT_NEAR ((float) space.sum, 0x33 * 4.0f, 0x33 * 0.5f);

    // Nothing on the characters that are no whitespace, nothing on a line
    // of 401 characters.
    EXPECT_EQ (coverage (image, cell (0, 4)).largest, 0);
    EXPECT_EQ (coverage (image, doc.selectionArea (Selection (1, 0, 1, 401), {}).getBounds()).largest, 0);

    // A selection that starts past the line's end holds none of its
    // characters, however far past.
    for (const auto column : { 3, std::numeric_limits<int>::max() })
    {
        EditedDocument g ("a b\nx");
        g.doc->setSelections ({ Selection (0, column, 1, 1) }, false);
        juce::Image far (juce::Image::ARGB, bounds.getRight() + 10, bounds.getBottom() + 10, true);

        {
            juce::Graphics painter (far);
            g.doc->drawWhitespaceMarkers (0, painter);
        }

        EXPECT_EQ (coverage (far, g.doc->boundsAt ({ 0, 1 }, 2)).largest, 0) << column;
    }
}

} // namespace
} // namespace mcl
