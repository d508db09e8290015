/*
 * Lines of text go into a GlyphArrangementArray, and the tests check how it wraps, measures,
 * caches and draws them. The fixture gives the array a font and a character cell, and its add()
 * appends a line and hands back the entry to inspect. The wrap width and the cell are set before a
 * line is added, because the line is laid out with the values in force then. Glyphs are fetched by
 * token type once tokens are applied.
 */
#include "editor/mcl/document/GlyphArrangementArray.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::codeFont;

struct LayoutFixture : ::testing::Test
{
    LayoutFixture()
    {
        layout.font = codeFont();
        charWidth = layout.font.getStringWidthFloat (" ");
        layout.characterRectangle = { 0.0f, 0.0f, charWidth, layout.font.getHeight() };
    }

    // Inserting at size() appends, so the last entry is the new one. Tests go on reading a
    // returned entry after adding more lines, so it has to stay valid through later inserts.
    GlyphArrangementArray::Entry& add (const juce::String& text)
    {
        layout.insertLine (layout.size(), text);
        return *layout.getEntry (layout.size() - 1);
    }

    GlyphArrangementArray layout;
    float charWidth = 0.0f;
};

TEST_F (LayoutFixture, WrapsOnlyPastTheColumnCount)
{
    auto& unlimited = add (juce::String::repeatedString ("x", 500));
    EXPECT_FALSE (unlimited.isWrapped);
    EXPECT_EQ (unlimited.rowWidths, juce::Array<int> ({ 500 }));
    EXPECT_FLOAT_EQ (unlimited.height, layout.font.getHeight());

    layout.maxLineWidth = juce::roundToInt (charWidth * 20.0f);
    // Twenty characters, the last of them a blank. With the blank replaced by q the line is 20
    // columns and fits; with q after the blank it is 21, so q moves to the second row and column
    // 20 is found on row 1.
    const auto twenty = juce::String ("abcd efgh ijkl mnop ");
    auto& fits = add (twenty.trimEnd() + "q");
    auto& wraps = add (twenty + "q");

    EXPECT_EQ (GlyphArrangementArray::visualLength (fits.text), 20);
    EXPECT_FALSE (fits.isWrapped);
    EXPECT_TRUE (wraps.isWrapped);
    EXPECT_EQ (wraps.rowWidths.size(), 2);
    EXPECT_FLOAT_EQ (wraps.height, 2.0f * layout.font.getHeight());
    EXPECT_EQ (wraps.positionOf (21, 0), juce::Point<int> (2, 0));
    EXPECT_EQ (wraps.positionOf (0, 0), juce::Point<int> (0, 0));
    EXPECT_EQ (wraps.positionOf (20, 0).x, 1);
}

TEST_F (LayoutFixture, TabStopsOfFour)
{
    struct Case
    {
        const char* text;
        int length;
    };

    // A tab runs to the next multiple of four: after "a" it ends at column 4 and b makes 5, while
    // after "abcd" it starts at column 4 and ends at 8.
    const Case cases[] = { { "\t", 4 }, { "a\tb", 5 }, { "abcd\t", 8 }, { "", 0 }, { "\t\tx", 9 } };

    for (const auto& c : cases)
        EXPECT_EQ (GlyphArrangementArray::visualLength (c.text), c.length) << c.text;

    auto& entry = add ("a\tb");
    EXPECT_EQ (entry.positionOf (2, 0), juce::Point<int> (0, 4));
}

TEST_F (LayoutFixture, NoWrappingWithoutACharacterWidth)
{
    layout.maxLineWidth = 100;

    // None of these widths gives a usable column count: 100 / 1.0e-30 is 1.0e32, more than an int
    // holds, and 100 / infinity is 0. The 500 columns must stay on one row.
    for (const auto& cell : { juce::Rectangle<float>(), juce::Rectangle<float> (0.0f, 0.0f, 0.0f, 15.0f),
                              juce::Rectangle<float> (0.0f, 0.0f, 1.0e-30f, 15.0f),
                              juce::Rectangle<float> (0.0f, 0.0f, std::numeric_limits<float>::infinity(), 15.0f) })
    {
        layout.characterRectangle = cell;
        auto& entry = add (juce::String::repeatedString ("word ", 100));
        EXPECT_FALSE (entry.isWrapped) << cell.toString();
        EXPECT_EQ (entry.rowWidths, juce::Array<int> ({ 500 }));
    }
}

TEST_F (LayoutFixture, LayoutsAreCachedUnlessNotKept)
{
    add ("some text");
    const auto before = layout.layoutCount;
    layout.layoutLine (0);
    EXPECT_EQ (layout.layoutCount, before);

    layout.keepLayouts = false;
    // The flag accounts for one of the two layouts counted below. The second comes from
    // keepLayouts being off, which makes layoutLine() do the work again.
    layout.getEntry (0)->needsLayout = true;
    layout.layoutLine (0);
    layout.layoutLine (0);
    EXPECT_EQ (layout.layoutCount, before + 2);

    layout.layoutLine (7); // no such line
    EXPECT_EQ (layout.layoutCount, before + 2);
}

TEST_F (LayoutFixture, GlyphsOfATokenTypeComeAloneAndBold)
{
    auto& entry = add ("mm mm");
    entry.buildGlyphs (layout.font);
    // Token ranges leave out their end column, so the blank at column 2 keeps type 0 and is the
    // one glyph found for that type below.
    layout.applyToken (0, Selection (0, 0, 0, 2).withToken (2));
    layout.applyToken (0, Selection (0, 3, 0, 5).withToken (10));

    const auto pathBounds = [] (const juce::PositionedGlyph& g)
    {
        juce::Path p;
        g.createPath (p);
        return p.getBounds();
    };

    // Draws an m in the given font at the tested glyph's own x and baseline, so that equal outline
    // bounds mean equal fonts and not just equal places.
    const auto reference = [&] (const juce::Font& f, float x)
    {
        juce::GlyphArrangement a;
        a.addLineOfText (f, "m", x, 20.0f);
        return pathBounds (a.getGlyph (0));
    };

    auto all = layout.glyphsOfLine (0, 20.0f, -1, {}, false);
    ASSERT_EQ (all.getNumGlyphs(), 5);

    for (int i : { 0, 4 })
        EXPECT_EQ (pathBounds (all.getGlyph (i)), reference (layout.font, all.getGlyph (i).getLeft())) << i;

    for (int type : { 2, 10 })
    {
        auto typed = layout.glyphsOfLine (0, 20.0f, type, {}, false);
        ASSERT_EQ (typed.getNumGlyphs(), 2) << type;

        for (int i = 0; i < 2; ++i)
        {
            const auto& g = typed.getGlyph (i);
            EXPECT_EQ (pathBounds (g), reference (layout.font.boldened(), g.getLeft())) << type;
            // Without this check the one above would prove nothing for a font whose bold and plain
            // shapes are the same.
            EXPECT_NE (pathBounds (g), reference (layout.font, g.getLeft())) << type;
        }
    }

    EXPECT_EQ (layout.glyphsOfLine (0, 20.0f, 0, {}, false).getNumGlyphs(), 1); // the blank
    EXPECT_EQ (layout.glyphsOfLine (0, 20.0f, 5, {}, false).getNumGlyphs(), 0);

    // A missing line gives nothing, or one blank with the space.
    EXPECT_EQ (layout.glyphsOfLine (3, 20.0f, -1, {}, false).getNumGlyphs(), 0);
    EXPECT_EQ (layout.glyphsOfLine (3, 20.0f, -1, {}, true).getNumGlyphs(), 1);
}

TEST_F (LayoutFixture, EntriesOutsideTheArrayReadEmpty)
{
    add ("one");
    EXPECT_EQ (layout.getText (-1), "");
    EXPECT_EQ (layout.getText (1), "");

    layout.setLine (-2, "ignored");
    // An index past the end appends one line and does not pad up to 5, and the line break is left
    // out of the stored text.
    layout.setLine (5, "appended\r\n");
    EXPECT_EQ (layout.size(), 2);
    EXPECT_EQ (layout.getText (1), "appended");

    layout.removeLines ({ 0, 1 });
    EXPECT_EQ (layout.getText (0), "appended");
}

} // namespace
} // namespace mcl
