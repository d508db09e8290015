/*
 * Turns attributed text into positioned glyphs in one pass of the constructor, then measures,
 * moves and draws the result. The pass carries a cursor and the wrap state through the runs, sorts
 * glyphs by kind and collects boxes and link areas beside them. Glyphs, boxes and areas share one
 * coordinate space, so whatever moves one has to move all. Link areas reach the hotspots only
 * through a separate copying step, which therefore belongs after the last move. Colours play no
 * part in the layout and are read only when drawing.
 */
#include "docs/elements/MarkdownTextLayout.h"

#include "ui/infrastructure/InterfaceFonts.h"

#include <algorithm>
#include <unordered_map>

namespace vantor
{

namespace
{
    float fontStringWidth (const juce::Font& f, const juce::String& s)
    {
        return f.getStringWidthFloat (s);
    }

    // Only these six characters separate words; a no-break space, for one, counts as part of its
    // word.
    bool isLayoutWhitespace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Boxes in the order they are placed, each joined to the one before when
    // both lie on one row (same top and height) and meet or overlap: what
    // consolidating a RectangleList gives for the boxes of glyphs in a row,
    // in time linear in their number.
    class RowBoxes
    {
    public:
        // Glyph boxes reach 2 beyond both ends of the advance, so neighbours overlap: glyphs at x
        // 2 and 10 with an advance of 8 have boxes 0 to 12 and 8 to 20, which become one from 0 to
        // 20.
        void add (juce::Rectangle<float> r)
        {
            // A link that got no glyph arrives with an empty box and leaves nothing to draw.
            if (r.isEmpty() || ! r.isFinite())
                return;

            if (! boxes.empty())
            {
                auto& last = boxes.back();

                // Exact comparison works because glyphs of one font on one line compute their top
                // from the same y and ascent. A different font height in the line starts a new
                // box.
                if (last.getY() == r.getY() && last.getHeight() == r.getHeight()
                    && r.getX() <= last.getRight() && last.getX() <= r.getRight())
                {
                    // Only across: the row keeps its exact top and height.
                    const auto left = juce::jmin (last.getX(), r.getX());
                    const auto right = juce::jmax (last.getRight(), r.getRight());
                    last.setX (left);
                    last.setWidth (right - left);
                    return;
                }
            }

            boxes.push_back (r);
        }

        // A merging add would compare each box with the whole list, at a cost that grows with the
        // square of their number, and would cut overlapping boxes into pieces that get rounded
        // corners of their own.
        void addTo (juce::RectangleList<float>& list) const
        {
            list.ensureStorageAllocated (list.getNumRectangles() + (int) boxes.size());

            for (const auto& b : boxes)
                list.addWithoutMerging (b);
        }

    private:
        std::vector<juce::Rectangle<float>> boxes;
    };

    void fillRoundedBoxes (juce::Graphics& g, const juce::RectangleList<float>& boxes, juce::Colour c,
                           juce::Point<float> offset)
    {
        g.setColour (c);

        for (const auto& r : boxes)
            g.fillRoundedRectangle (r + offset, 2.0f);
    }
}

bool MarkdownTextLayout::isCodeFont (const juce::Font& f)
{
    return f.getTypefaceName() == EmbeddedTypefaces::codeFontName;
}

// Links at 0 to 4 and 4 to 9 give 0, 4, 4, 9 and finally 0, 4, 9. The sort has to come first:
// unique removes only neighbouring duplicates, and the constructor walks the breaks forward once.
MarkdownTextLayout::LinkBreaks MarkdownTextLayout::getLinkBreaks (const juce::Array<MarkdownParser::LinkHotspot>& hotspots)
{
    LinkBreaks breaks;
    breaks.reserve ((size_t) hotspots.size() * 2);

    for (const auto& h : hotspots)
    {
        breaks.push_back (h.urlRange.getStart());
        breaks.push_back (h.urlRange.getEnd());
    }

    std::sort (breaks.begin(), breaks.end());
    breaks.erase (std::unique (breaks.begin(), breaks.end()), breaks.end());
    return breaks;
}

MarkdownTextLayout::MarkdownTextLayout (const juce::AttributedString& content, float width,
                                        const StringWidthFunction& widthFunction, bool allIntoNormalText,
                                        const LinkBreaks& linkBreaks)
    : stringWidthFunction (widthFunction != nullptr ? widthFunction : StringWidthFunction (fontStringWidth))
{
    // The width function is set by now, so even an empty layout can measure words.
    if (width == 0.0f)
        return;

    const auto text = content.getText();
    const auto textLength = text.length();
    auto textPosition = text.getCharPointer();
    int characterIndex = 0;

    float x = 0.0f, y = 0.0f;

    // Whitespace was met since the line began; the word at the cursor was
    // measured already.
    bool wrap = false, wordMeasured = false;

    RowBoxes codeRows, linkRows;
    juce::Array<int> glyphNumbers;
    juce::Array<float> xOffsets;

    const auto numAttributes = content.getNumAttributes();
    auto nextBreak = linkBreaks.begin();

    for (int a = 0; a < numAttributes; ++a)
    {
        const auto& attribute = content.getAttribute (a);
        const auto& font = attribute.font;
        const auto range = attribute.range.getIntersectionWith ({ 0, textLength });

        // The gap is added before the first run too, so the first line starts at x 2 like every
        // wrapped one.
        x += runGap;

        // The run's characters, walked to once (the cursor only moves
        // forward: runs come in order).
        if (range.getStart() < characterIndex)
            continue;

        textPosition += (range.getStart() - characterIndex);
        characterIndex = range.getStart();
        const auto runStart = textPosition;
        textPosition += range.getLength();
        characterIndex = range.getEnd();
        const juce::String runText (runStart, textPosition);

        const bool underlined = font.isUnderlined();
        const bool codeFont = isCodeFont (font);

        juce::GlyphArrangement linkGlyphs;
        // Underlining wins over the code font. When all glyphs go to normalText, linkGlyphs stays
        // empty but is still stored per link, so linkTexts and linkAreas keep matching indices.
        auto& destination = allIntoNormalText ? normalText : (underlined ? linkGlyphs : (codeFont ? codeText : normalText));
        juce::Rectangle<float> linkBounds;
        bool hasLinkBox = false;
        auto linkStart = attribute.range.getStart();

        // The link of the run so far ends here: its box, area and glyphs.
        auto finishLink = [&] (int end)
        {
            // The glyph set is assigned anew after the move, because a moved-from object has no
            // defined content to go on with. The next piece starts at the character where this one
            // ended.
            linkRows.add (linkBounds);
            linkAreas.push_back ({ linkBounds, { linkStart, end } });
            linkTexts.push_back (std::move (linkGlyphs));
            linkGlyphs = {};
            linkBounds = {};
            hasLinkBox = false;
            linkStart = end;
        };

        if (runText.isNotEmpty())
        {
            glyphNumbers.clearQuick();
            xOffsets.clearQuick();
            font.getGlyphPositions (runText, glyphNumbers, xOffsets);

            const auto lineStep = font.getHeight() * 1.5f;
            const auto ascent = font.getAscent();
            const auto boxHeight = juce::jmax (font.getHeight(), 0.0f);
            // There is one offset more than glyphs, the end of the last one, as each advance is
            // the difference of two offsets. The smallest count keeps all three reads below in
            // range.
            const int numGlyphs = juce::jmin (glyphNumbers.size(), xOffsets.size() - 1, runText.length());

            auto p = runText.getCharPointer();

            for (int i = 0; i < numGlyphs; ++i, ++p)
            {
                if (underlined)
                {
                    const auto at = range.getStart() + i;

                    // For a run from 0 to 9 with breaks 0, 4 and 9, the 0 is passed over, the 4
                    // closes the piece 0 to 4, and the 9 is the run's end, closed after the loop.
                    // The iterator is shared by all runs and never goes back.
                    while (nextBreak != linkBreaks.end() && *nextBreak <= linkStart)
                        ++nextBreak;

                    if (nextBreak != linkBreaks.end() && *nextBreak == at)
                        finishLink (at);
                }

                const auto c = *p;
                const bool whitespace = isLayoutWhitespace (c);

                if (whitespace)
                {
                    // Set before the wrap test, so a line feed always reaches the break below,
                    // even as the first character.
                    wrap = true;
                    wordMeasured = false;
                }

                const auto advance = xOffsets.getUnchecked (i + 1) - xOffsets.getUnchecked (i);

                // A word is measured once, at its first character after a
                // blank (a blank measures nothing: it breaks only when the
                // line is already past the width).
                if (wrap && (whitespace || ! wordMeasured))
                {
                    // Measures to the end of this run at most. When a word goes on in the next
                    // run, wordMeasured is still set, and the rest follows without a test of its
                    // own.
                    const auto wordWidth = whitespace ? 0.0f : measureWord (p, font);
                    wordMeasured = ! whitespace;

                    // One pixel of tolerance: at width 100 and x 60 a word of 41 stays and one of
                    // 42 wraps.
                    if (c == '\n' || x + wordWidth > width + 1.0f)
                    {
                        y += lineStep;
                        x = runGap;
                        // Until the next blank no further break can happen, so a word wider than
                        // the line is placed as it is instead of wrapping forever.
                        wrap = false;

                        if (c == '\n')
                            continue;
                    }
                }

                juce::PositionedGlyph glyph (font, c, glyphNumbers.getUnchecked (i), x, y, advance, whitespace);
                destination.addGlyph (glyph);

                const juce::Rectangle<float> box (x - 2.0f, y - ascent, juce::jmax (advance + 4.0f, 0.0f), boxHeight);

                if (underlined)
                {
                    // A link that wraps gets a single box around all its lines, whereas code boxes
                    // are kept per line by RowBoxes.
                    linkBounds = hasLinkBox ? linkBounds.getUnion (box) : box;
                    hasLinkBox = true;
                }

                if (codeFont)
                    codeRows.add (box);

                x += advance;
            }
        }

        // Takes the run's own end, not the one cut to the text, and runs even for a run without
        // glyphs, so every link run leaves an area.
        if (underlined)
            finishLink (attribute.range.getEnd());
    }

    codeRows.addTo (codeBoxes);
    linkRows.addTo (linkBoxes);
}

float MarkdownTextLayout::measureWord (juce::CharPointer_UTF8 position, const juce::Font& font) const
{
    auto end = position;

    // The terminating null ends the word too, so the pointer has to belong to a null-terminated
    // string.
    while (! end.isEmpty() && ! isLayoutWhitespace (*end))
        ++end;

    if (end == position)
        return 0.0f;

    return stringWidthFunction (font, juce::String (position, end));
}

float MarkdownTextLayout::getHeight() const
{
    // Both start at 0, the first baseline. With font height 20 and ascent 15, two lines reach from
    // -15 to 30 + 5 = 35, which gives 50.
    float top = 0.0f, bottom = 0.0f;

    auto include = [&] (const juce::GlyphArrangement& glyphs)
    {
        if (glyphs.getNumGlyphs() == 0)
            return;

        const auto bounds = glyphs.getBoundingBox (0, -1, true);
        top = juce::jmin (top, bounds.getY());
        bottom = juce::jmax (bottom, bounds.getBottom());
    };

    include (normalText);
    include (codeText);

    for (const auto& l : linkTexts)
        include (l);

    return bottom - top;
}

// Works on a moved copy, so the layout stays where it is and can be drawn at any place again, at
// the cost of copying all glyphs.
void MarkdownTextLayout::draw (juce::Graphics& g, juce::Rectangle<float> area) const
{
    auto moved = *this;
    moved.addXOffset (area.getX());
    moved.addYOffset (area.getY());
    moved.drawInPlace (g);
}

void MarkdownTextLayout::drawInPlace (juce::Graphics& g) const
{
    // Boxes first: drawn later they would cover the glyphs.
    fillRoundedBoxes (g, codeBoxes, styleData.codeBgColour, {});
    fillRoundedBoxes (g, linkBoxes, styleData.linkBgColour, {});

    g.setColour (styleData.textColour);
    normalText.draw (g);

    g.setColour (styleData.codeColour);
    codeText.draw (g);

    g.setColour (styleData.linkColour);

    for (const auto& l : linkTexts)
        l.draw (g);
}

// Everything with a position moves here, as in addYOffset. A member left out would part from its
// text on the screen or under the mouse.
void MarkdownTextLayout::addXOffset (float dx)
{
    normalText.moveRangeOfGlyphs (0, -1, dx, 0.0f);
    codeText.moveRangeOfGlyphs (0, -1, dx, 0.0f);

    for (auto& l : linkTexts)
        l.moveRangeOfGlyphs (0, -1, dx, 0.0f);

    codeBoxes.offsetAll (dx, 0.0f);
    linkBoxes.offsetAll (dx, 0.0f);

    for (auto& l : linkAreas)
        l.area.translate (dx, 0.0f);
}

void MarkdownTextLayout::addYOffset (float dy)
{
    normalText.moveRangeOfGlyphs (0, -1, 0.0f, dy);
    codeText.moveRangeOfGlyphs (0, -1, 0.0f, dy);

    for (auto& l : linkTexts)
        l.moveRangeOfGlyphs (0, -1, 0.0f, dy);

    codeBoxes.offsetAll (0.0f, dy);
    linkBoxes.offsetAll (0.0f, dy);

    for (auto& l : linkAreas)
        l.area.translate (0.0f, dy);
}

void MarkdownTextLayout::updateHotspotAreas (juce::Array<MarkdownParser::LinkHotspot>& hotspots, float yOffset) const
{
    if (linkAreas.empty() || hotspots.isEmpty())
        return;

    // The first hotspot of each range (a page has as many links as it has
    // hotspots: no walk over all of them per link).
    auto key = [] (juce::Range<int> r) { return ((juce::uint64) (juce::uint32) r.getStart() << 32) | (juce::uint32) r.getEnd(); };
    std::unordered_map<juce::uint64, int> firstOfRange;
    firstOfRange.reserve ((size_t) hotspots.size());

    // emplace leaves an existing entry alone, which is what makes the first hotspot of a range
    // win.
    for (int i = 0; i < hotspots.size(); ++i)
        firstOfRange.emplace (key (hotspots.getReference (i).urlRange), i);

    for (const auto& l : linkAreas)
    {
        const auto found = firstOfRange.find (key (l.range));

        // A hotspot without a matching link area keeps the area it had.
        if (found != firstOfRange.end())
            hotspots.getReference (found->second).area = l.area.translated (0.0f, yOffset);
    }
}

} // namespace vantor
