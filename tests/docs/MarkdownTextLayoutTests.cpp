// Laid-out markdown text: wrapping, run positions, the glyph sets of plain,
// code and link text, boxes and link areas, height, and bad widths. Words
// are measured by a fixed function (100 pixels a character), so where a line
// breaks never depends on the fonts; glyph advances come from the embedded
// Lato and the code font, read from the same fonts the layout uses.

#include "docs/elements/MarkdownTextLayout.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor
{
namespace
{

const juce::Font& plainFont()
{
    static const juce::Font f = getLatoRegular (10.0f);
    return f;
}

juce::Font underlined (juce::Font f)
{
    f.setUnderline (true);
    return f;
}

struct MeasureCount
{
    int calls = 0;
    juce::int64 characters = 0;
};

MarkdownTextLayout::StringWidthFunction fixedWidth (MeasureCount* count = nullptr)
{
    return [count] (const juce::Font&, const juce::String& s)
    {
        if (count != nullptr)
        {
            ++count->calls;
            count->characters += s.length();
        }

        return 100.0f * (float) s.length();
    };
}

juce::AttributedString runs (std::initializer_list<std::pair<const char*, juce::Font>> parts)
{
    // Each part in a colour of its own, so that runs of one font stay apart
    // (the layout never draws a run's colour).
    juce::AttributedString s;
    juce::uint32 colour = 0xff000000;

    for (const auto& p : parts)
        s.append (juce::String::fromUTF8 (p.first), p.second, juce::Colour (++colour));

    return s;
}

juce::AttributedString plain (const char* text)
{
    return runs ({ { text, plainFont() } });
}

// (JUCE gives glyphs only of an arrangement that may change.)
const juce::PositionedGlyph& glyphAt (const juce::GlyphArrangement& a, int index)
{
    return const_cast<juce::GlyphArrangement&> (a).getGlyph (index);
}

// The glyphs of an arrangement as text, "|" where the baseline moves down.
juce::String lines (const juce::GlyphArrangement& glyphs)
{
    juce::String s;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& g = glyphAt (glyphs, i);

        if (i > 0 && g.getBaselineY() > glyphAt (glyphs, i - 1).getBaselineY())
            s << "|";

        s << juce::String::charToString (g.getCharacter());
    }

    return s;
}

float advanceOf (const juce::Font& f, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    f.getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast() - offsets.getFirst();
}

bool allFinite (const juce::GlyphArrangement& glyphs)
{
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& g = glyphAt (glyphs, i);

        if (! std::isfinite (g.getLeft()) || ! std::isfinite (g.getRight()) || ! std::isfinite (g.getBaselineY()))
            return false;
    }

    return true;
}

TEST (MarkdownTextLayout, WrapsWordsWhole)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const struct { const char* name; juce::AttributedString text; float width; const char* expected; } cases[] = {
        { "width 0 is empty", plain ("aaa bbb"), 0.0f, "" },
        { "a word wider than the line stays on it", plain ("aaaaaaaaaa"), 20.0f, "aaaaaaaaaa" },
        { "the second word moves, the blank stays behind", plain ("aaa bbb"), 200.0f, "aaa |bbb" },
        { "both fit", plain ("aaa bbb"), 10000.0f, "aaa bbb" },
        { "a line feed breaks and gives no glyph", plain ("a\nb"), 10000.0f, "a|b" },
        { "the blank after an over-wide first word starts line 2", plain ("aaaaaaaaaaaaaaa bbb"), 20.0f, "aaaaaaaaaaaaaaa| bbb" },
        { "the wrap state carries from run to run", runs ({ { "aaa ", plainFont() }, { "bbb", plainFont() } }), 200.0f, "aaa |bbb" },
        { "a run change is no place to break", runs ({ { "aaa", plainFont() }, { "bbb", plainFont() } }), 20.0f, "aaabbb" },
        { "a negative width breaks at every blank", plain ("aa bb cc"), -5.0f, "aa| bb| cc" },
        { "NaN never breaks", plain ("aa bb cc"), nan, "aa bb cc" },
        { "a huge width never breaks", plain ("aa bb cc"), 1.0e9f, "aa bb cc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const MarkdownTextLayout layout (c.text, c.width, fixedWidth());
        EXPECT_EQ (lines (layout.normalText), c.expected);
        EXPECT_TRUE (allFinite (layout.normalText));
        EXPECT_TRUE (std::isfinite (layout.getHeight()));
    }

    EXPECT_EQ (MarkdownTextLayout (plain ("aaa bbb"), 0.0f, fixedWidth()).getHeight(), 0.0f);

    // The over-wide word overflows its line.
    const MarkdownTextLayout wide (plain ("aaaaaaaaaa"), 20.0f, fixedWidth());
    EXPECT_GT (glyphAt (wide.normalText, 9).getRight(), 20.0f);
}

TEST (MarkdownTextLayout, PlacesRunsTwoPixelsApartAndLinesOneAndAHalfFontsDown)
{
    const auto& f = plainFont();

    const MarkdownTextLayout twoRuns (runs ({ { "a", f }, { "b", f } }), 1000.0f, fixedWidth());
    ASSERT_EQ (twoRuns.normalText.getNumGlyphs(), 2);
    EXPECT_FLOAT_EQ (glyphAt (twoRuns.normalText, 0).getLeft(), 2.0f);
    EXPECT_FLOAT_EQ (glyphAt (twoRuns.normalText, 1).getLeft(), 2.0f + advanceOf (f, "a") + 2.0f);
    EXPECT_EQ (glyphAt (twoRuns.normalText, 0).getBaselineY(), 0.0f);

    // A line feed: the next line 1.5 font heights down at x 2 (the feed
    // itself leaves no glyph).
    const MarkdownTextLayout feed (plain ("ab\nc"), 1000.0f, fixedWidth());
    ASSERT_EQ (feed.normalText.getNumGlyphs(), 3);
    EXPECT_FLOAT_EQ (glyphAt (feed.normalText, 2).getLeft(), 2.0f);
    EXPECT_FLOAT_EQ (glyphAt (feed.normalText, 2).getBaselineY(), 1.5f * f.getHeight());

    // The blank after an over-wide first word is a glyph at x 2 on line 2.
    const MarkdownTextLayout overWide (plain ("aaaaaaaaaaaaaaa b"), 20.0f, fixedWidth());
    const auto& blank = glyphAt (overWide.normalText, 15);
    EXPECT_TRUE (blank.isWhitespace());
    EXPECT_FLOAT_EQ (blank.getLeft(), 2.0f);
    EXPECT_FLOAT_EQ (blank.getBaselineY(), 1.5f * f.getHeight());
}

TEST (MarkdownTextLayout, SortsCodeAndLinkRunsIntoTheirGlyphSetsAndBoxes)
{
    const auto code = getCodeFont (10.0f);
    ASSERT_TRUE (MarkdownTextLayout::isCodeFont (code));
    ASSERT_FALSE (MarkdownTextLayout::isCodeFont (plainFont()));

    // A code run: its glyphs in codeText, one box behind them.
    const MarkdownTextLayout codeRun (runs ({ { "x ", plainFont() }, { "abc", code } }), 1000.0f, fixedWidth());
    EXPECT_EQ (lines (codeRun.normalText), "x ");
    EXPECT_EQ (lines (codeRun.codeText), "abc");
    ASSERT_EQ (codeRun.codeBoxes.getNumRectangles(), 1);

    const auto first = glyphAt (codeRun.codeText, 0);
    const auto box = codeRun.codeBoxes.getRectangle (0);
    EXPECT_FLOAT_EQ (box.getX(), first.getLeft() - 2.0f);
    EXPECT_FLOAT_EQ (box.getY(), -code.getAscent());
    EXPECT_FLOAT_EQ (box.getHeight(), code.getHeight());
    EXPECT_NEAR (box.getWidth(), advanceOf (code, "abc") + 4.0f, 1.0e-3f);
    EXPECT_TRUE (codeRun.linkTexts.empty());
    EXPECT_TRUE (codeRun.linkAreas.empty());

    // An underlined code run is a link with code boxes as well.
    const MarkdownTextLayout codeLink (runs ({ { "see ", plainFont() }, { "fn", underlined (code) } }), 1000.0f, fixedWidth());
    EXPECT_EQ (codeLink.codeText.getNumGlyphs(), 0);
    ASSERT_EQ (codeLink.linkTexts.size(), 1u);
    EXPECT_EQ (lines (codeLink.linkTexts[0]), "fn");
    EXPECT_EQ (codeLink.linkBoxes.getNumRectangles(), 1);
    ASSERT_EQ (codeLink.linkAreas.size(), 1u);
    EXPECT_EQ (codeLink.linkAreas[0].range, juce::Range<int> (4, 6));
    EXPECT_EQ (codeLink.linkAreas[0].area, codeLink.linkBoxes.getBounds());
    EXPECT_EQ (codeLink.codeBoxes.getBounds(), codeLink.linkBoxes.getBounds());

    // Two plain links: one area each, in order.
    const MarkdownTextLayout twoLinks (runs ({ { "one", underlined (plainFont()) }, { " and ", plainFont() },
                                               { "two", underlined (plainFont()) } }),
                                       1000.0f, fixedWidth());
    ASSERT_EQ (twoLinks.linkAreas.size(), 2u);
    EXPECT_EQ (twoLinks.linkAreas[1].range, juce::Range<int> (8, 11));
    EXPECT_LT (twoLinks.linkAreas[0].area.getRight(), twoLinks.linkAreas[1].area.getX());
    EXPECT_EQ (twoLinks.codeBoxes.getNumRectangles(), 0);

    // Everything into normalText: indices are the characters, boxes stay.
    const MarkdownTextLayout all (runs ({ { "a ", plainFont() }, { "bc", code }, { "d", underlined (plainFont()) } }),
                                  1000.0f, fixedWidth(), true);
    EXPECT_EQ (lines (all.normalText), "a bcd");
    EXPECT_EQ (all.codeText.getNumGlyphs(), 0);
    EXPECT_EQ (all.codeBoxes.getNumRectangles(), 1);
    EXPECT_EQ (all.linkAreas.size(), 1u);
}

TEST (MarkdownTextLayout, HeightCountsFromZeroAndOffsetsMoveEverything)
{
    const auto code = getCodeFont (10.0f);
    MarkdownTextLayout layout (runs ({ { "a ", plainFont() }, { "b ", code }, { "c", underlined (plainFont()) } }),
                               1000.0f, fixedWidth());

    const auto descent = juce::jmax (plainFont().getDescent(), code.getDescent());
    const auto ascent = juce::jmax (plainFont().getAscent(), code.getAscent());
    EXPECT_NEAR (layout.getHeight(), ascent + descent, 1.0e-3f);

    const auto linkArea = layout.linkAreas[0].area;
    const auto codeBox = layout.codeBoxes.getBounds();

    layout.addYOffset (100.0f);
    layout.addXOffset (7.0f);

    // All below 0: the height still counts from 0.
    EXPECT_NEAR (layout.getHeight(), 100.0f + descent, 1.0e-3f);
    EXPECT_EQ (layout.linkAreas[0].area, linkArea.translated (7.0f, 100.0f));
    EXPECT_EQ (layout.linkBoxes.getBounds(), linkArea.translated (7.0f, 100.0f));
    EXPECT_EQ (layout.codeBoxes.getBounds(), codeBox.translated (7.0f, 100.0f));
    EXPECT_FLOAT_EQ (glyphAt (layout.codeText, 0).getBaselineY(), 100.0f);
    EXPECT_FLOAT_EQ (glyphAt (layout.linkTexts[0], 0).getBaselineY(), 100.0f);
    EXPECT_FLOAT_EQ (glyphAt (layout.normalText, 0).getLeft(), 9.0f);

    // A copy is a value of its own.
    auto copy = layout;
    copy.addYOffset (1.0f);
    EXPECT_FLOAT_EQ (glyphAt (layout.normalText, 0).getBaselineY(), 100.0f);
}

TEST (MarkdownTextLayout, GivesTheFirstHotspotOfEachLinkRangeItsArea)
{
    const MarkdownTextLayout layout (runs ({ { "go ", plainFont() }, { "here", underlined (plainFont()) } }), 1000.0f,
                                     fixedWidth());
    ASSERT_EQ (layout.linkAreas.size(), 1u);

    juce::Array<MarkdownParser::LinkHotspot> hotspots;
    hotspots.resize (3);
    hotspots.getReference (0).urlRange = { 0, 2 };
    hotspots.getReference (1).urlRange = { 3, 7 };
    hotspots.getReference (2).urlRange = { 3, 7 };

    layout.updateHotspotAreas (hotspots, 15.0f);

    EXPECT_TRUE (hotspots[0].area.isEmpty());
    EXPECT_EQ (hotspots[1].area, layout.linkAreas[0].area.translated (0.0f, 15.0f));
    EXPECT_TRUE (hotspots[2].area.isEmpty());
}

TEST (MarkdownTextLayout, LaysOutLongTextsInLinearWork)
{
    // 100 000 characters without a blank: never measured, one line.
    MeasureCount count;
    const auto longWord = juce::String::repeatedString ("x", 100000);
    const MarkdownTextLayout word (runs ({ { longWord.toRawUTF8(), plainFont() } }), 400.0f, fixedWidth (&count));
    EXPECT_EQ (word.normalText.getNumGlyphs(), 100000);
    EXPECT_EQ (count.calls, 0);
    EXPECT_EQ (glyphAt (word.normalText, 99999).getBaselineY(), 0.0f);
    EXPECT_TRUE (allFinite (word.normalText));

    // The same word after a blank is measured once, not once a character.
    count = {};
    const MarkdownTextLayout afterBlank (runs ({ { ("a " + longWord).toRawUTF8(), plainFont() } }), 400.0f,
                                         fixedWidth (&count));
    EXPECT_EQ (count.calls, 1);
    EXPECT_EQ (count.characters, 100000);
    EXPECT_EQ (lines (afterBlank.normalText).indexOfChar ('|'), 2);

    // Many words: each character measured at most once; a code run of the
    // same size keeps one box a line.
    count = {};
    const auto words = juce::String::repeatedString ("ab ", 33000);
    const MarkdownTextLayout manyWords (runs ({ { words.toRawUTF8(), getCodeFont (10.0f) } }), 400.0f,
                                        fixedWidth (&count));
    EXPECT_LE (count.characters, (juce::int64) words.length());
    EXPECT_EQ (manyWords.codeText.getNumGlyphs(), words.length());
    const auto numLines = lines (manyWords.codeText).removeCharacters ("ab ").length() + 1;
    EXPECT_GT (numLines, 100);
    EXPECT_EQ (manyWords.codeBoxes.getNumRectangles(), numLines);
    EXPECT_TRUE (allFinite (manyWords.codeText));
}

} // namespace
} // namespace vantor
