#include "editor/mcl/document/GlyphArrangementArray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mcl
{

namespace
{
constexpr float leftMargin = 6.0f;

int nextTabStop (int column) noexcept
{
    return column - (column % 4) + 4;
}
} // namespace

GlyphArrangementArray::Entry::Entry (const juce::String& t, int maxWidth) : text (t), maxLineWidth (maxWidth)
{
    characters.ensureStorageAllocated ((int) text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        characters.add (p.getAndAdvance());
}

juce::Point<int> GlyphArrangementArray::Entry::positionOf (int index, int mode) const
{
    if (! isWrapped)
        return { 0, visualLength (text, juce::jmax (0, index)) };

    if (index >= 0 && index < positions.size())
        return positions.getUnchecked (index);

    const int rows = rowWidths.size();
    const int lastWidth = rows > 0 ? rowWidths.getLast() : 0;

    switch (mode)
    {
        case 0:
            return { rows, 0 };
        case 1:
            return rows == 0 ? juce::Point<int>() : juce::Point<int> (rows - 1, juce::jmax (0, lastWidth - 1));
        case 2:
        {
            if (rows == 0)
                return {};

            auto width = lastWidth;

            if (! characters.isEmpty() && characters[juce::jlimit (0, characters.size() - 1, index - 1)] == '\t')
                width = (width + 3) / 4 * 4;

            return { rows - 1, width };
        }
        case 3:
            return {};
        default:
        {
            if (index >= characters.size())
                return { juce::jmax (0, rows - 1), lastWidth };

            int row = 0;

            for (; row < rows && index >= rowWidths.getUnchecked (row); ++row)
                index -= rowWidths.getUnchecked (row);

            return { row, index };
        }
    }
}

void GlyphArrangementArray::Entry::buildGlyphs (const juce::Font& f)
{
    if (glyphsBuilt)
        return;

    glyphs.clear();
    glyphsWithSpace.clear();
    glyphs.addCurtailedLineOfText (f, text, 0.0f, 0.0f, 1e10f, false);
    glyphsWithSpace.addCurtailedLineOfText (f, text, 0.0f, 0.0f, 1e10f, false);
    glyphsBuilt = true;
}

juce::Array<juce::Line<float>> GlyphArrangementArray::Entry::rowSegments (juce::Range<int> columns,
                                                                          bool selectionNotEmpty) const
{
    juce::Array<juce::Line<float>> result;
    const auto w = cellBounds.getWidth();
    const auto h = cellBounds.getHeight();
    const auto x0 = cellBounds.getX();
    const auto y0 = cellBounds.getY();

    if (text.isEmpty() && selectionNotEmpty)
    {
        result.add ({ 0.0f, 0.0f, (x0 + w) * 0.5f, 0.0f });
        return result;
    }

    if (isWrapped)
    {
        const int rows = rowWidths.size();
        juce::Array<juce::Range<float>> spans;
        spans.insertMultiple (0, { std::numeric_limits<float>::max(), std::numeric_limits<float>::max() }, rows);
        juce::Array<bool> touched;
        touched.insertMultiple (0, false, rows);

        for (int k = columns.getStart(); k < columns.getEnd(); ++k)
        {
            juce::Point<int> p;

            if (k >= 0 && k < positions.size())
                p = positions.getUnchecked (k);
            else if (rows > 0)
                p = { rows - 1, juce::jmax (0, rowWidths.getLast() - 1) };

            if (p.x < 0 || p.x >= rows)
                continue;

            const auto left = (float) p.y * w + x0;
            auto& span = spans.getReference (p.x);

            if (! touched[p.x])
                span = { left, left + w };
            else
                span = { juce::jmin (span.getStart(), left), juce::jmax (span.getEnd(), left + w) };

            touched.set (p.x, true);
        }

        for (int r = 0; r < rows; ++r)
        {
            if (! touched[r])
                continue;

            const auto y = (float) r * h + y0;
            result.add ({ spans[r].getStart(), y, spans[r].getEnd(), y });
        }

        return result;
    }

    result.add ({ (float) visualLength (text, columns.getStart()) * w, 0.0f,
                  (float) visualLength (text, columns.getEnd()) * w, 0.0f });
    return result;
}

int GlyphArrangementArray::visualLength (const juce::String& text, int numCharacters)
{
    int column = 0;
    int i = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && (numCharacters < 0 || i < numCharacters); ++i)
        column = p.getAndAdvance() == '\t' ? nextTabStop (column) : column + 1;

    return column;
}

bool GlyphArrangementArray::canWrap() const
{
    const auto w = characterRectangle.getWidth();
    const auto h = characterRectangle.getHeight();
    return maxLineWidth != -1 && std::isfinite (w) && std::isfinite (h) && w > 0.0f && h > 0.0f;
}

void GlyphArrangementArray::layoutLine (int line)
{
    auto* e = entries[line].get();

    if (e == nullptr || ! e->needsLayout)
        return;

    ++layoutCount;

    e->tokens.resize (e->characters.size());
    e->glyphs.clear();
    e->glyphsWithSpace.clear();
    e->rowWidths.clearQuick();
    e->positions.clearQuick();

    const auto length = visualLength (e->text);
    bool wrap = canWrap();

    if (wrap)
    {
        // Clamped before rounding: a tiny character width must not overflow
        // the column count.
        const auto ratio = (double) maxLineWidth / (double) characterRectangle.getWidth();
        const auto maxColumns = juce::roundToInt (juce::jlimit (-1.0e9, 1.0e9, ratio));
        wrap = length > maxColumns;
    }

    e->cellBounds = characterRectangle;

    if (! wrap)
    {
        e->isWrapped = false;
        e->rowWidths.add (length);
        e->glyphsBuilt = false;
    }
    else
    {
        e->isWrapped = true;
        const juce::Justification justification (juce::Justification::left | juce::Justification::verticallyCentred);
        e->glyphs.addJustifiedText (font, e->text, 0.0f, 0.0f, (float) maxLineWidth, justification, 0.0f);
        e->glyphsWithSpace.addJustifiedText (font, e->text + " ", 0.0f, 0.0f, (float) maxLineWidth, justification,
                                             0.0f);

        const int n = e->glyphs.getNumGlyphs();

        if (n == 0)
        {
            e->rowWidths.add (0);
        }
        else
        {
            const auto b0 = e->glyphs.getGlyph (0).getBounds();

            for (int j = 0; j < n; ++j)
            {
                const auto bj = e->glyphs.getGlyph (j).getBounds();
                const auto row = juce::roundToInt ((bj.getY() - b0.getY()) / characterRectangle.getHeight());
                const auto column = juce::roundToInt ((bj.getX() - b0.getX()) / characterRectangle.getWidth());
                e->positions.add ({ row, column });

                if (row >= 0)
                {
                    while (e->rowWidths.size() <= row)
                        e->rowWidths.add (0);

                    e->rowWidths.set (row, juce::jmax (e->rowWidths[row], column + 1));
                }
            }

            if (e->rowWidths.isEmpty())
                e->rowWidths.add (0);
        }

        e->glyphsBuilt = true;
    }

    e->needsLayout = ! keepLayouts;
    e->height = (float) e->rowWidths.size() * font.getHeight();
}

const juce::String& GlyphArrangementArray::getText (int line) const
{
    static const juce::String empty;

    if (auto* e = entries[line].get())
        return e->text;

    return empty;
}

int GlyphArrangementArray::lineLength (int line) const
{
    auto* e = entries[line].get();
    return e != nullptr ? e->characters.size() : 0;
}

juce::juce_wchar GlyphArrangementArray::characterAt (int line, int column) const
{
    auto* e = entries[line].get();
    return e != nullptr ? e->characters[column] : 0;
}

int GlyphArrangementArray::tokenAt (int line, int column, int defaultType) const
{
    auto* e = entries[line].get();

    if (e == nullptr)
        return defaultType;

    if (column >= 0 && column < e->tokens.size())
        return e->tokens.getUnchecked (column);

    return 0;
}

bool GlyphArrangementArray::hasTokenType (int line, int type) const
{
    auto* e = entries[line].get();
    return e != nullptr && e->tokens.contains (type);
}

juce::GlyphArrangement GlyphArrangementArray::glyphsOfLine (int line, float baseline, int tokenType,
                                                            juce::Range<float> xRange, bool withSpace)
{
    juce::GlyphArrangement result;
    Entry::Ptr e = entries[line];

    if (e == nullptr)
    {
        if (withSpace)
            result.addCurtailedLineOfText (font, " ", leftMargin, baseline, 1e10f, false);

        return result;
    }

    layoutLine (line);
    auto& source = withSpace ? e->glyphsWithSpace : e->glyphs;
    const bool bold = tokenType == 2 || tokenType == 10 || tokenType == 11;
    const auto boldFont = font.boldened();

    for (int j = 0; j < source.getNumGlyphs(); ++j)
    {
        if (tokenType != -1 && e->tokens[j] != tokenType)
            continue;

        auto g = source.getGlyph (j);

        if (bold)
        {
            // A glyph's font cannot be changed in place: set the character
            // again in bold and put it where the plain one was.
            juce::GlyphArrangement single;
            single.addLineOfText (boldFont, juce::String::charToString (g.getCharacter()), g.getLeft(),
                                  g.getBaselineY());

            if (single.getNumGlyphs() > 0)
                g = single.getGlyph (0);
        }

        g.moveBy (leftMargin, baseline);

        if (xRange.getStart() != xRange.getEnd())
        {
            const auto x = g.getLeft();
            const auto w = g.getRight() - g.getLeft();
            const auto right = x + w;
            const auto lower = xRange.getStart() - w;

            if (! (lower <= right && right < juce::jmax (xRange.getEnd() + w, lower)))
                continue;
        }

        result.addGlyph (g);
    }

    return result;
}

void GlyphArrangementArray::applyToken (int line, const Selection& selection)
{
    layoutLine (line);
    auto* e = entries[line].get();

    if (e == nullptr)
        return;

    const auto s = selection.oriented();
    const int count = e->tokens.size();

    if (line >= s.head.x && line <= s.tail.x)
    {
        const int first = line == s.head.x ? s.head.y : 0;
        int last;

        if (line == s.tail.x)
            last = line != s.head.x ? s.tail.y : juce::jmax (s.head.y, s.tail.y);
        else
            last = line != s.head.x ? juce::jmax (0, count) : juce::jmax (s.head.y, count);

        for (int k = juce::jmax (0, first); k < juce::jmin (last, count); ++k)
            e->tokens.set (k, s.token);
    }

    e->tokensDirty = false;
}

void GlyphArrangementArray::clearLineTokens (int line)
{
    layoutLine (line);

    if (auto* e = entries[line].get())
        e->tokens.fill (0);
}

juce::String GlyphArrangementArray::withoutLineBreaks (const juce::String& text)
{
    return text.removeCharacters ("\r\n");
}

void GlyphArrangementArray::insertLine (int index, const juce::String& text)
{
    index = juce::jlimit (0, entries.size(), index);
    entries.insert (index, new Entry (withoutLineBreaks (text), maxLineWidth));
    layoutLine (index);
}

void GlyphArrangementArray::insertLines (int index, const juce::StringArray& texts)
{
    if (texts.isEmpty())
        return;

    index = juce::jlimit (0, entries.size(), index);
    const auto oldSize = entries.size();
    entries.ensureStorageAllocated (oldSize + texts.size());

    // Laid out at the end while each is fresh, then moved into place in one
    // pass over the pointers after them: a permutation, so no reference
    // count changes.
    for (const auto& text : texts)
    {
        entries.add (new Entry (withoutLineBreaks (text), maxLineWidth));
        layoutLine (entries.size() - 1);
    }

    std::rotate (entries.begin() + index, entries.begin() + oldSize, entries.end());
}

void GlyphArrangementArray::setLine (int index, const juce::String& text)
{
    if (index < 0)
        return;

    auto* e = new Entry (withoutLineBreaks (text), maxLineWidth);

    if (index < entries.size())
    {
        entries.set (index, e);
    }
    else
    {
        entries.add (e);
        index = entries.size() - 1;
    }

    layoutLine (index);
}

void GlyphArrangementArray::removeLines (juce::Range<int> lines)
{
    entries.removeRange (lines.getStart(), lines.getLength());
}

void GlyphArrangementArray::invalidate (juce::Range<int> lines)
{
    int first = 0;
    int last = entries.size() - 1;

    if (! lines.isEmpty())
    {
        first = juce::jmax (0, lines.getStart());
        last = juce::jmin (last, lines.getEnd());
    }

    for (int i = first; i <= last; ++i)
    {
        auto* e = entries.getUnchecked (i).get();
        e->needsLayout = true;
        e->tokensDirty = true;
    }

    // Entries outside the range keep their layout (or are laid out when
    // next read), so an edit costs what it changed.
    for (int i = first; i <= last; ++i)
        layoutLine (i);
}

} // namespace mcl
