// Geometry of the text document: document coordinates of lines and
// characters, and what the editor, gutter and maps draw from them.

#include "editor/mcl/document/CharacterClasses.h"
#include "editor/mcl/document/TextDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace mcl
{

// Turns places in the document (line and column) into pixel coordinates and back, and builds the
// glyphs, selection shapes, underlines, whitespace markers and row rectangles that are drawn from
// them. The vertical side rests on linePositions, the tops of the lines, which must stay in
// ascending order because visibleLines searches it by halves. The horizontal side goes through
// characterBounds, which counts in character cells and adds the left margin. Methods that need
// glyphs lay the line out first and so are not const. totalBounds keeps its result and the widest
// line between calls, and rereads only changed lines where it can.
float TextDocument::lineY (int line, int anchor) const
{
    const auto numEntries = lines.size();
    const auto i = juce::jmin (line, numEntries);
    const auto index = juce::jmin (i, linePositions.size() - 1);
    const auto top = index >= 0 ? linePositions.getUnchecked (index) : 0.0f;

    switch (anchor)
    {
        case 0:
            return top;
        case 1:
            return top + gap();
        case 2:
            return top + gap() + font.getAscent();
        case 3:
        {
            const auto* e = i >= 0 ? lines.getEntry (i) : nullptr;
            return top + gap() + (e != nullptr ? e->height : lines.characterRectangle.getHeight());
        }
        default:
            return 0.0f;
    }
}

int TextDocument::rowCount (int line) const
{
    const auto* e = lines.getEntry (line);
    const auto h = font.getHeight();

    // The height test also keeps the division below from dividing by zero.
    if (e == nullptr || h <= 0.0f)
        return 1;

    // Rounded, not truncated: a height of 47.99 at a font height of 16 is still 3 rows.
    return juce::roundToInt (e->height / h);
}

// Takes one of three ways: plain arithmetic for a line of one row, one rectangle per row for a
// whole wrapped line in mode 2, and otherwise one cell per column, merged at the end.
juce::RectangleList<float> TextDocument::characterBounds (int line, juce::Range<int> columns, int mode) const
{
    juce::RectangleList<float> result;
    const auto y = lineY (line, 0);
    const auto rowHeight = getRowHeight();

    // A line without an entry still gets one cell at the left margin, so callers have a place to
    // draw; lineY has already bounded its y.
    if (line >= getNumLines() || lines.getEntry (line) == nullptr)
    {
        result.add ({ leftMargin, y, lines.characterRectangle.getWidth(), rowHeight });
        return result;
    }

    const auto* e = lines.getEntry (line);
    auto w = e->cellBounds.getWidth();
    auto h = e->cellBounds.getHeight();
    auto origin = e->cellBounds.getPosition();

    // Written as a negation so that a width or height that is no number takes the fallback as
    // well; "w <= 0" would let it through.
    if (! (w > 0.0f) || ! (h > 0.0f))
    {
        w = font.getStringWidthFloat (" ");
        h = font.getHeight();
        origin = {};
    }

    const auto a = juce::jmax (0, columns.getStart());
    const auto b = juce::jmax (a, columns.getEnd());
    const auto rows = e->rowWidths.size();

    if (rows <= 1)
    {
        // Columns past the text are one character each (the line break
        // shown as selected).
        // (Wide sums: a column near the largest int past a line of tabs.)
        const auto length = e->characters.size();
        const auto va = (juce::int64) GlyphArrangementArray::visualLength (e->text, a) + juce::jmax (0, a - length);
        const auto vb = (juce::int64) GlyphArrangementArray::visualLength (e->text, b) + juce::jmax (0, b - length);
        auto width = (float) (vb - va) * w;

        // An empty range such as { 3, 3 } still gets one cell here. On a wrapped line the column
        // loop further down gives nothing for it.
        if (width == 0.0f)
            width = w;

        result.add ({ (float) va * w + leftMargin, y, width, rowHeight });
        return result;
    }

    // Needs the exact range from the start to the text's end. A range one longer, which includes
    // the line break, goes through the column loop.
    if (a < 1 && b == juce::jmax (0, e->characters.size()) && mode == 2)
    {
        for (int r = 0; r < rows; ++r)
            result.add ({ leftMargin, y + (float) r * rowHeight, (float) e->rowWidths[r] * w, rowHeight });

        return result;
    }

    // Every column from `last` on has the place after the text: one of them
    // stands for all, so that a range reaching far past the line costs no
    // more than the line.
    const auto last = juce::jmax (e->characters.size(), e->positions.size());
    // With last = 10, columns { 4, 1000 } run from 4 to 10, and { 50, 60 } shrink to column 10
    // alone. An empty range stays empty.
    const auto from = juce::jmin (a, last);
    const auto to = a < b ? juce::jmin (b, last + 1) : from;

    for (int k = from; k < to; ++k)
    {
        // pos.x is the row within the line, pos.y the cell within that row.
        const auto pos = e->positionOf (k, mode);
        auto height = h;

        // Cells on the last row also take in the difference between row height and font height: a
        // cell of 16 with a row height of 20 and a font height of 16 becomes 20 high.
        if (pos.x == rows - 1)
            height = juce::jmax (0.0f, h + rowHeight - font.getHeight());

        auto width = w;

        // A tab reaches to the next multiple of 4: from cell 5 it is 3 cells wide, from cell 8 it
        // is 4. The checked [] matters, since k can lie past the last character.
        if (e->characters[k] == '\t')
            width = (float) (4 - pos.y % 4) * w;

        if (width > 0.0f && height > 0.0f)
            result.add ({ (float) pos.y * w + leftMargin + origin.x, (float) pos.x * h + y + origin.y, width, height });
    }

    result.consolidate();
    return result;
}

juce::Rectangle<float> TextDocument::boundsAt (Point p, int mode) const
{
    const auto line = juce::jlimit (0, juce::jmax (0, lines.size() - 1), p.x);
    const auto column = juce::jlimit (0, lineLength (line), p.y);
    // The column may equal the line length, which asks for the cell after the text, where a caret
    // at the line's end stands.
    const auto bounds = characterBounds (line, { column, column + 1 }, mode);

    if (bounds.isEmpty())
        return {};

    return bounds.getRectangle (0);
}

Point TextDocument::pointNearest (juce::Point<float> position)
{
    if (! std::isfinite (position.x) || ! std::isfinite (position.y))
        return {};

    const auto y = position.y;
    // Half a character is added so that the nearer edge wins: with cells 8 wide, 5 pixels into a
    // character counts as 9, which is the next one. Positions in the margin count as the first
    // column.
    const auto x = juce::jmax (leftMargin, position.x + lines.characterRectangle.getWidth() * 0.5f);
    const auto lastTop = linePositions.isEmpty() ? 0.0f : linePositions.getLast();

    if (y > lastTop && lines.size() > 0)
        return { lines.size() - 1, lineLength (lines.size() - 1) };

    const auto g0 = gap();
    auto f = g0;
    int found = -1;

    for (int i = 0; i < getNumLines(); ++i)
    {
        if (isLineHidden (i))
            continue;

        const auto* e = lines.getEntry (i);
        const auto h = e != nullptr ? e->height : 0.0f;
        const auto g = juce::jmax (f + h + g0, f - g0);

        if (f - g0 <= y && y < g)
        {
            found = i;
            break;
        }

        f = g;
    }

    if (found < 0)
        return {};

    // Spaces are asked for as well because the glyph's index is returned as the column; leaving
    // some out would shift every column after them.
    auto glyphs = glyphsOfLine (found, {}, -1, true);

    for (int j = 0; j < glyphs.getNumGlyphs(); ++j)
    {
        const auto b = glyphs.getGlyph (j).getBounds();

        // The gap is added above and below, so that a position between the glyphs and the line's
        // edge still hits. The y test also picks the row of a wrapped line.
        if (b.getX() <= x && x < b.getX() + juce::jmax (b.getWidth(), 0.0f) && b.getY() - g0 <= y
            && y < b.getY() - g0 + juce::jmax (b.getHeight() + 2.0f * g0, 0.0f))
            return { found, j };
    }

    return { found, glyphs.getNumGlyphs() };
}

juce::GlyphArrangement TextDocument::glyphsOfLine (int line, juce::Range<float> xRange, int tokenType, bool withSpace)
{
    if (auto* e = lines.getEntry (line))
    {
        // Lines are laid out lazily, so the layout has to be current before the glyphs are built
        // from the entry.
        lines.layoutLine (line);
        e->buildGlyphs (lines.font);
    }

    return lines.glyphsOfLine (line, lineY (line, 2), tokenType, xRange, withSpace);
}

// x follows the column, but y is the baseline of the line's first row, whichever row p is on.
juce::Point<float> TextDocument::caretPosition (Point p) const
{
    return { boundsAt (p, 2).getX(), lineY (p.x, 2) };
}

namespace
{
// A coordinate as a whole number without undefined conversions: truncated
// towards 0, a value that is no number as 0, bounded far past any document.
int truncatedCoordinate (float v)
{
    if (! std::isfinite (v))
        return std::isnan (v) ? 0 : (v > 0.0f ? (1 << 30) : -(1 << 30));

    return (int) juce::jlimit (-1.0e9f, 1.0e9f, v);
}
} // namespace

// Gives the first line whose top is at or below y, or the number of tops if there is none: with
// tops 0, 20 and 40, y = 20 gives 1, 21 gives 2 and 50 gives 3.
int TextDocument::firstLinePositionFrom (float y) const
{
    const auto* first = linePositions.begin();
    return (int) (std::lower_bound (first, linePositions.end(), y) - first);
}

juce::Range<int> TextDocument::visibleLines (juce::Rectangle<float> area) const
{
    const auto n = linePositions.size();

    if (n == 0)
        return { 0, 1 };

    // The tops only grow (hidden lines add nothing): both look-ups are
    // binary searches.
    const auto i = firstLinePositionFrom ((float) juce::jmax (0, truncatedCoordinate (area.getY())));
    const auto bottom = area.getY() + area.getHeight();
    const auto below = std::isnan (bottom) ? 0 : firstLinePositionFrom (bottom);
    const auto last = below - 1 >= i ? below - 1 : i;

    const auto start = juce::jmax (0, i - 1);
    const auto end = juce::jmin (getNumLines(), juce::jmax (last + 1, start));
    return { juce::jmin (start, end), end };
}

juce::GlyphArrangement TextDocument::glyphsInArea (juce::Rectangle<float> area, int tokenType)
{
    const auto range = visibleLines (area);
    juce::Range<float> xRange;

    // Without wrapping only the glyphs across the area's width.
    if (lines.maxLineWidth == -1)
        xRange = { area.getX(), juce::jmax (area.getX(), area.getRight()) };

    juce::GlyphArrangement result;

    for (int line = range.getStart(); line < range.getEnd(); ++line)
    {
        if (isLineHidden (line))
            continue;

        // Tested before glyphsOfLine, so that lines without such a token cost no layout.
        if (tokenType != -1 && (lines.getEntry (line) == nullptr || ! lines.hasTokenType (line, tokenType)))
            continue;

        result.addGlyphArrangement (glyphsOfLine (line, xRange, tokenType, false));
    }

    return result;
}

juce::Rectangle<float> TextDocument::totalBounds() const
{
    // A filled cache is returned unread, so whatever changes the lines has to empty cachedBounds
    // as well as record the lines in linesChangedSinceBounds.
    if (cachedBounds.getWidth() > 0.0f && cachedBounds.getHeight() > 0.0f)
        return cachedBounds;

    const auto widestOf = [this] (int i)
    {
        int columns = 0;

        for (auto w : lines.getEntry (i)->rowWidths)
            columns = juce::jmax (columns, w);

        return columns;
    };

    // Only the lines changed since the last reading, while the widest line
    // is untouched; else every line. Wrapped lines are laid out lazily (a
    // row width may change without an edit), so then every line too.
    bool readAll = widestColumns < 0 || ! juce::isPositiveAndBelow (widestLine, lines.size()) || lines.maxLineWidth != -1;

    // The widest line got narrower: another may be the widest now.
    if (! readAll && linesChangedSinceBounds.contains (widestLine) && widestOf (widestLine) < widestColumns)
        readAll = true;

    // The recorded range is bounded to the present lines, since lines may have gone after it was
    // recorded; widestOf reads the entry without a null test.
    const auto from = readAll ? 0 : juce::jlimit (0, lines.size(), linesChangedSinceBounds.getStart());
    const auto to = readAll ? lines.size() : juce::jlimit (from, lines.size(), linesChangedSinceBounds.getEnd());

    if (readAll)
    {
        widestColumns = 0;
        widestLine = 0;
    }

    for (int i = from; i < to; ++i)
    {
        const auto columns = widestOf (i);

        // Of equally wide lines the first one found stays the widest.
        if (columns > widestColumns)
        {
            widestColumns = columns;
            widestLine = i;
        }
    }

    linesChangedSinceBounds = {};
    const auto maxColumns = widestColumns;

    const auto last = lines.size() - 1;
    const auto index = juce::jmin (last, linePositions.size() - 1);
    const auto top = index >= 0 ? linePositions.getUnchecked (index) : 0.0f;
    const auto* e = last >= 0 ? lines.getEntry (last) : nullptr;
    // The same bottom as lineY (last, 3). An empty document still gets the height of one
    // character.
    const auto height = top + gap() + (e != nullptr ? e->height : lines.characterRectangle.getHeight());

    cachedBounds = { 0.0f, 0.0f, (float) maxColumns * lines.characterRectangle.getWidth() + leftMargin, height };
    return cachedBounds;
}

juce::RectangleList<float> TextDocument::selectionArea (const Selection& s, juce::Rectangle<float> clip) const
{
    const auto o = s.oriented();
    const auto start = o.head;
    const auto end = o.tail;

    // Within one line the clip is not looked at.
    if (start.x == end.x)
        return characterBounds (start.x, { start.y, juce::jmax (start.y, end.y) }, 2);

    juce::RectangleList<float> result;
    const bool clipped = clip.getWidth() > 0.0f && clip.getHeight() > 0.0f;
    // Lines past the document give no more than the line after the last.
    const auto lastLine = juce::jmin (end.x, getNumLines());

    for (int i = juce::jmax (0, start.x); i <= lastLine; ++i)
    {
        if (clipped)
        {
            const auto top = lineY (i, 0);
            const auto* e = lines.getEntry (i);
            const auto h = e != nullptr ? e->height : 0.0f;

            // A line is kept when its band, gap included, overlaps the clip; one that only touches
            // its edge is left out.
            if (! (top < clip.getBottom() && clip.getY() < top + gap() + h))
                continue;
        }

        if (i == end.x && end.y == 0)
            continue;

        // The extra column shows the line break as selected.
        const auto length = lineLength (i);
        juce::Range<int> columns;

        if (i == start.x)
            columns = { start.y, juce::jmax (start.y, length + 1) };
        else if (i == end.x)
            columns = { 0, juce::jmax (0, end.y) };
        else
            columns = { 0, length + 1 };

        result.add (characterBounds (i, columns, 2));
    }

    return result;
}

juce::Array<juce::Line<float>> TextDocument::selectionUnderlines (const Selection& s, int style) const
{
    juce::Array<juce::Line<float>> result;
    const auto o = s.oriented();
    const auto start = o.head;
    const auto end = o.tail;
    const auto fontHeight = font.getHeight();

    // At a font height of 16 and a line spacing of 1.5, styles 1 and 2 lie 22 below the line's top
    // and style 3 lies 24 below; other styles add nothing.
    float offset = 0.0f;

    if (style == 1 || style == 2)
        offset = (fontHeight * lineSpacing + fontHeight) * 0.5f + 2.0f;
    else if (style == 3)
        offset = fontHeight * lineSpacing;

    // Stops at the last real line, unlike selectionArea, as the segments come from the line's
    // entry.
    const auto lastLine = juce::jmin (end.x, getNumLines() - 1);

    for (int f = juce::jmax (0, start.x); f <= lastLine; ++f)
    {
        const auto* e = lines.getEntry (f);

        if (e == nullptr || isLineHidden (f))
            continue;

        auto a = f == start.x ? start.y : 0;
        auto b = juce::jmax (a, f == end.x ? end.y : lineLength (f));

        // A wrapped line places every column before 0 or from its last
        // position on after the text: one of each stands for all of them,
        // so that columns far out cost no more than the line.
        if (e->isWrapped)
        {
            // With 10 positions, columns { 4, 500 } become { 4, 11 } and { 20, 30 } become { 10,
            // 11 }; an empty range stays empty.
            const auto positions = e->positions.size();
            const auto from = juce::jlimit (-1, positions, a);
            b = a < b ? juce::jlimit (from + 1, positions + 1, b) : from;
            a = from;
        }

        const auto y = lineY (f, 0) + offset;

        for (auto segment : e->rowSegments ({ a, b }, ! s.isSingular()))
            result.add ({ segment.getStartX() + leftMargin, segment.getStartY() + y, segment.getEndX() + leftMargin,
                          segment.getEndY() + y });
    }

    return result;
}

void TextDocument::drawWhitespaceMarkers (int line, juce::Graphics& g) const
{
    constexpr int longestMarkedLine = 400;
    const auto* e = lines.getEntry (line);

    // The length limit also keeps the indices within steps, whose extra element takes the closing
    // step of a selection reaching the end of a line of 400 characters.
    if (e == nullptr || isLineHidden (line) || e->characters.size() > longestMarkedLine)
        return;

    const auto length = e->characters.size();

    // How many non-empty selections hold each column strictly inside them,
    // as steps: one pass over the selections, one over the line.
    int steps[longestMarkedLine + 1] = {};

    for (const auto& s : selections)
    {
        if (s.isSingular())
            continue;

        const auto o = s.oriented();

        if (line < o.head.x || line > o.tail.x)
            continue;

        // Strictly after the start (a start past the line's end holds
        // nothing of it).
        const auto from = line == o.head.x ? juce::jlimit (0, length, juce::jmin (o.head.y, length) + 1) : 0;
        const auto to = juce::jlimit (0, length, line == o.tail.x ? o.tail.y : length);

        if (from < to)
        {
            // Columns 2 to 6 selected on one line open at 3 and close at 6, so 3, 4 and 5 count as
            // inside. Overlapping selections simply add up.
            ++steps[from];
            --steps[to];
        }
    }

    g.setColour (juce::Colour (0x33ffffffu));
    int inside = 0;

    for (int j = 0; j < length; ++j)
    {
        inside += steps[j];
        const auto c = e->characters.getUnchecked (j);

        if (inside <= 0 || ! CharacterClasses::isWhitespace (c))
            continue;

        const auto bounds = characterBounds (line, { j, j + 1 }, 2);

        if (bounds.isEmpty())
            continue;

        const auto r = bounds.getRectangle (0);

        // A space gets a 2 by 2 dot in the middle of its cell, at (3, 9) in a cell of 8 by 20.
        // Other whitespace gets a line one pixel high, inset by a pixel at each side.
        if (c == ' ')
            g.fillRect (r.getX() + (r.getWidth() - 2.0f) * 0.5f, r.getY() + (r.getHeight() - 2.0f) * 0.5f, 2.0f, 2.0f);
        else
            g.fillRect (r.getX() + 1.0f, r.getY() + (r.getHeight() - 1.0f) * 0.5f, r.getWidth() - 2.0f, 1.0f);
    }
}

juce::Array<TextDocument::RowData> TextDocument::rowsInArea (juce::Rectangle<float> area) const
{
    juce::Array<RowData> result;
    const auto range = visibleLines (area);
    const auto first = range.getStart();
    const auto count = range.getLength();

    if (count <= 0)
        return result;

    // Which visible lines a selection's line span reaches, as steps over
    // the range: one pass over the selections.
    std::vector<int> steps ((size_t) count + 1, 0);

    for (const auto& s : selections)
    {
        const auto o = s.oriented();
        const auto a = juce::jmax (o.head.x, first);
        const auto b = juce::jmin (o.tail.x, range.getEnd() - 1);

        if (a <= b)
        {
            ++steps[(size_t) (a - first)];
            --steps[(size_t) (b - first + 1)];
        }
    }

    const auto rowHeight = getRowHeight();
    int touched = 0;
    result.ensureStorageAllocated (count);

    for (int line = first; line < range.getEnd(); ++line)
    {
        touched += steps[(size_t) (line - first)];

        // Hidden lines get a row too; they are not skipped here as they are in glyphsInArea.
        RowData row;
        row.row = line;
        row.touchedBySelection = touched > 0;

        for (const auto& r : characterBounds (line, { 0, juce::jmax (0, lineLength (line)) }, 2))
            row.rects.add (r);

        // A line that gave no rectangle still gets a strip one pixel wide, so that its row keeps a
        // position and a height.
        if (row.rects.isEmpty() && rowHeight > 0.0f)
            row.rects.add ({ 0.0f, lineY (line, 0), 1.0f, rowHeight });

        result.add (std::move (row));
    }

    return result;
}

} // namespace mcl
