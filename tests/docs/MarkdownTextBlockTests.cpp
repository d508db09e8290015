// Paragraphs and rulers: their heights, link areas, drawing, selection and
// search highlights, their HTML, and where a drawn page puts its link and
// search boxes compared with the pixels of the glyphs.

#include "docs/elements/MarkdownElements.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor
{
namespace
{

using TextBlock = MarkdownParser::TextBlock;

MarkdownParser::StringWidthFunction hundredPerCharacter()
{
    return [] (const juce::Font&, const juce::String& s) { return 100.0f * (float) s.length(); };
}

// Opaque colours that tell plain text, links and highlights apart on black.
MarkdownStyleData drawingStyle()
{
    MarkdownStyleData s;
    s.bgColour = juce::Colours::black;
    s.textColour = juce::Colour (0xffff0000);
    s.linkColour = juce::Colour (0xff00ff00);
    s.linkBgColour = juce::Colours::transparentBlack;
    s.codeBgColour = juce::Colours::transparentBlack;
    s.tableLineColour = juce::Colour (0xff0000ff);
    return s;
}

struct Page
{
    explicit Page (const juce::String& text, const MarkdownParser::StringWidthFunction& f = {},
                   const MarkdownStyleData& style = drawingStyle())
        : parser ("", f)
    {
        parser.setStyleData (style);
        parser.setNewText (text);
    }

    template <typename T>
    T& element (int i)
    {
        auto* e = dynamic_cast<T*> (parser.getElements()[i]);
        EXPECT_NE (e, nullptr);
        return *e;
    }

    // The elements stacked from y 0 as the renderer does; the top of each
    // band.
    std::vector<float> layOut (float width)
    {
        std::vector<float> tops;
        float y = 0.0f;

        for (auto* e : parser.getElements())
        {
            tops.push_back (y);
            y += e->getTopMargin() + e->getHeightForWidthCached (width);
        }

        tops.push_back (y);
        return tops;
    }

    juce::Image draw (float width, int height)
    {
        juce::Image image (juce::Image::ARGB, (int) width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);

        const auto tops = layOut (width);

        for (int i = 0; i < parser.getElements().size(); ++i)
        {
            auto* e = parser.getElements()[i];
            e->draw (g, { 0.0f, tops[(size_t) i] + e->getTopMargin(), width, e->cachedHeight });
        }

        return image;
    }

    MarkdownParser parser;
};

// The bounds of the pixels that pass the test.
template <typename Test>
juce::Rectangle<int> pixelBounds (const juce::Image& image, Test&& test)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (image.getPixelAt (x, y), x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left, bottom - top);
}

TEST (MarkdownTextBlock, IsItsLayoutHighPlusPaddingAtAnyWidth)
{
    Page page ("Some words of a paragraph");
    auto& block = page.element<TextBlock> (0);

    EXPECT_EQ (block.getTopMargin(), 10.0f);
    const auto height = block.getHeightForWidth (300.0f);
    EXPECT_FLOAT_EQ (height, block.layout.getHeight() + 10.0f);
    EXPECT_GT (block.layout.getHeight(), 10.0f);

    MarkdownParser parser ("");
    TextBlock empty (parser, 0, {});
    EXPECT_EQ (empty.getHeightForWidth (300.0f), 10.0f);
    EXPECT_EQ (empty.getTextToCopy(), "");
    EXPECT_EQ (block.getTextToCopy(), "Some words of a paragraph");

    // Bad widths: finite heights, no glyph anywhere but at a finite place.
    for (const float width : { std::numeric_limits<float>::quiet_NaN(), -50.0f, 1.0e9f,
                               std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (width);
        const auto h = block.getHeightForWidthCached (width);
        EXPECT_TRUE (std::isfinite (h));
        EXPECT_GE (h, 10.0f);

        const auto bounds = block.layout.normalText.getBoundingBox (0, -1, true);
        EXPECT_TRUE (bounds.isFinite());
    }
}

TEST (MarkdownTextBlock, PutsItsLinkAreasInBandCoordinatesForEachWidth)
{
    Page page ("word word word [link](/x) after", hundredPerCharacter());
    auto& block = page.element<TextBlock> (0);
    ASSERT_EQ (block.hotspots.size(), 1);

    block.getHeightForWidth (10000.0f);
    ASSERT_EQ (block.layout.linkAreas.size(), 1u);
    const auto wide = block.hotspots[0].area;
    EXPECT_EQ (wide, block.layout.linkAreas[0].area.translated (0.0f, 15.0f));

    // Narrower: the link moves down a line, then back.
    block.getHeightForWidth (250.0f);
    const auto narrow = block.hotspots[0].area;
    EXPECT_GT (narrow.getY(), wide.getY());
    EXPECT_FLOAT_EQ (narrow.getX(), 0.0f);

    block.getHeightForWidth (10000.0f);
    EXPECT_EQ (block.hotspots[0].area, wide);
}

// Links side by side in one font are one run of the attributed text; each
// still has its own area, hit and HTML link, and the links after them keep
// their numbers.
TEST (MarkdownTextBlock, KeepsAdjacentLinksApart)
{
    Page page ("[a](/x)[bb](/y) and [c](/z)", hundredPerCharacter());
    auto& block = page.element<TextBlock> (0);
    ASSERT_EQ (block.hotspots.size(), 3);
    ASSERT_LT (block.content.getNumAttributes(), 4);

    const auto tops = page.layOut (10000.0f);
    const juce::Rectangle<float> area (0.0f, 0.0f, 10000.0f, tops.back());

    for (const auto& h : block.hotspots)
    {
        SCOPED_TRACE (h.url.toString (MarkdownLink::UrlWithAnchor));
        EXPECT_FALSE (h.area.isEmpty());
        EXPECT_EQ (page.parser.getLinkAt (h.area.getCentre(), area).toString (MarkdownLink::UrlWithAnchor),
                   h.url.toString (MarkdownLink::UrlWithAnchor));
    }

    EXPECT_LT (block.hotspots[0].area.getRight(), block.hotspots[1].area.getRight());
    EXPECT_FALSE (block.hotspots[1].area.contains (block.hotspots[0].area.getCentre()));
    EXPECT_EQ (block.layout.linkTexts.size(), 3u);
    EXPECT_EQ (block.layout.linkTexts[1].getNumGlyphs(), 2);

    EXPECT_EQ (block.getHtml(), "<p><a href=\"{LINK0}\">a</a>\n<a href=\"{LINK1}\">bb</a>\n"
                                " and <a href=\"{LINK2}\">c</a>\n</p>\n");
    EXPECT_EQ (block.renderHtml ({}), "<p><a href=\"x\">a</a>\n<a href=\"y\">bb</a>\n"
                                      " and <a href=\"z\">c</a>\n</p>\n");
}

TEST (MarkdownTextBlock, SearchesItsTextWhereItWasDrawn)
{
    Page page ("ab cd ab\nsecond line with ab", hundredPerCharacter());
    auto& block = page.element<TextBlock> (0);
    block.getHeightForWidthCached (500.0f);

    block.searchInContent ("");
    EXPECT_TRUE (block.searchResults.isEmpty());

    block.searchInContent ("a");
    EXPECT_TRUE (block.searchResults.isEmpty());

    block.searchInContent ("a much longer text than the paragraph holds");
    EXPECT_TRUE (block.searchResults.isEmpty());

    // Every hit is the box of the drawn glyphs, put into the band (the
    // narrow width wraps, so the hits lie on several lines).
    block.searchInContent ("ab");
    const auto ranges = MarkdownParser::Element::findSearchRanges (block.content.getText(), "ab", false);
    ASSERT_EQ (block.searchResults.getNumRectangles(), ranges.size());
    ASSERT_EQ (ranges.size(), 3);

    float lastY = -1.0f;

    for (int i = 0; i < ranges.size(); ++i)
    {
        const auto drawn = block.layout.normalText.getBoundingBox (ranges[i].getStart(), 2, true).translated (0.0f, 15.0f);
        const auto hit = block.searchResults.getRectangle (i);
        EXPECT_NEAR (hit.getX(), drawn.getX(), 1.0e-3f);
        EXPECT_NEAR (hit.getY(), drawn.getY(), 1.0e-3f);
        EXPECT_NEAR (hit.getWidth(), drawn.getWidth(), 1.0e-3f);
        EXPECT_NEAR (hit.getHeight(), drawn.getHeight(), 1.0e-3f);
        EXPECT_GE (drawn.getY(), lastY);
        lastY = drawn.getY();
    }

    EXPECT_GT (block.searchResults.getRectangle (2).getY(), block.searchResults.getRectangle (0).getY());

    block.searchInContent ("");
    EXPECT_TRUE (block.searchResults.isEmpty());
}

TEST (MarkdownTextBlock, LaysOutLongParagraphsOfOneWordOrManyLinks)
{
    // 100 000 characters without a blank: one line, every glyph placed.
    Page word (juce::String::repeatedString ("x", 100000), hundredPerCharacter());
    auto& block = word.element<TextBlock> (0);
    const auto height = block.getHeightForWidthCached (400.0f);
    EXPECT_TRUE (std::isfinite (height));
    EXPECT_EQ (block.layout.normalText.getNumGlyphs(), 100000);
    EXPECT_LT (height, 2.0f * block.content.getAttribute (0).font.getHeight() + 10.0f);

    block.searchInContent ("xxx");
    EXPECT_EQ (block.searchResults.getNumRectangles(), 33333);
    EXPECT_TRUE (block.searchResults.getBounds().isFinite());

    // 20 000 links: each hotspot gets the area of its own run.
    juce::MemoryOutputStream text;

    for (int i = 0; i < 20000; ++i)
        text << "[l" << i << "](/p" << i << ") ";

    Page links (text.toString(), hundredPerCharacter());
    auto& linked = links.element<TextBlock> (0);
    ASSERT_EQ (linked.hotspots.size(), 20000);
    linked.getHeightForWidthCached (400.0f);
    ASSERT_EQ (linked.layout.linkAreas.size(), 20000u);

    for (int i : { 0, 1, 9999, 19999 })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (linked.hotspots[i].area, linked.layout.linkAreas[(size_t) i].area.translated (0.0f, 15.0f));
    }

    EXPECT_GT (linked.hotspots[19999].area.getY(), linked.hotspots[0].area.getY());

    const auto html = linked.renderHtml ({});
    EXPECT_TRUE (html.contains ("<a href=\"p19999\">l19999</a>"));
    EXPECT_FALSE (html.contains ("{LINK"));
}

// Font sizes from a caller: the parser keeps them within the style's sizes,
// so the layout's heights and link areas stay finite.
TEST (MarkdownTextBlock, KeepsPositionsFiniteForAnyFontSize)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct { float size; float kept; } cases[] = {
        { nan, 18.0f }, { inf, 18.0f }, { -inf, 18.0f }, { -5.0f, MarkdownStyleData::minFontSize },
        { 1e30f, MarkdownStyleData::maxFontSize }, { 12.0f, 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);

        for (const bool throughStyle : { false, true })
        {
            MarkdownParser parser ("");

            if (throughStyle)
            {
                MarkdownStyleData style;
                style.fontSize = c.size;
                parser.setStyleData (style);
            }
            else
            {
                parser.setFontSize (c.size);
            }

            EXPECT_EQ (parser.getStyleData().fontSize, c.kept);
            parser.setNewText ("some [link](/x) and `code`");
            auto& block = *parser.getElements()[0];
            const auto h = block.getHeightForWidthCached (300.0f);
            EXPECT_TRUE (std::isfinite (h) && h > 10.0f);
            ASSERT_EQ (block.hotspots.size(), 1);
            EXPECT_TRUE (block.hotspots[0].area.isFinite() && ! block.hotspots[0].area.isEmpty());
        }
    }
}

TEST (MarkdownTextBlock, TintsASelectionFromAPixelAboveToAPixelBelowItsArea)
{
    Page page ("Hi");
    auto& block = page.element<TextBlock> (0);
    block.selected = true;
    const auto height = block.getHeightForWidthCached (200.0f);

    juce::Image image (juce::Image::ARGB, 200, 80, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        block.draw (g, { 0.0f, 20.0f, 200.0f, height });
    }

    // Away from the text: only the tint.
    auto tinted = [&] (int y) { return image.getPixelAt (150, y).getBrightness() > 0.02f; };
    const auto bottom = 20.0f + height + 1.0f;

    EXPECT_FALSE (tinted (18));
    EXPECT_TRUE (tinted (19));
    EXPECT_TRUE (tinted ((int) std::ceil (bottom) - 1));
    EXPECT_FALSE (tinted ((int) std::ceil (bottom) + 1));

    // The tint is the background's contrast, faint.
    EXPECT_NEAR (image.getPixelAt (150, 30).getBrightness(), 13.0f / 255.0f, 0.01f);
}

TEST (MarkdownHorizontalRuler, IsTwentyTwoHighAndDrawsOneLine)
{
    Page page ("___");
    auto& ruler = page.element<MarkdownParser::HorizontalRuler> (0);

    for (const float width : { 0.0f, 1.0f, 800.0f, -5.0f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (ruler.getHeightForWidthCached (width), 22.0f);

    EXPECT_EQ (ruler.getTopMargin(), 10.0f);
    EXPECT_EQ (ruler.getTextToCopy(), "");

    auto drawn = [&] (juce::Rectangle<float> area)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        ruler.draw (g, area);
        return pixelBounds (image, [] (juce::Colour c, int, int) { return c.getBlue() > 0; });
    };

    // At the integer part of y + 1, one pixel high, over the width.
    EXPECT_EQ (drawn ({ 0.0f, 10.6f, 40.0f, 22.0f }), juce::Rectangle<int> (0, 11, 40, 1));
    EXPECT_EQ (drawn ({ 5.0f, 3.0f, 20.0f, 22.0f }), juce::Rectangle<int> (5, 4, 20, 1));
    EXPECT_TRUE (drawn ({ 0.0f, 10.0f, 0.0f, 22.0f }).isEmpty());
}

TEST (MarkdownTextBlock, WritesItsRunsAsHtml)
{
    const struct { const char* markdown; const char* html; } cases[] = {
        { "a<b", "<p>a<b</p>\n" },
        { "a  b", "<p>a<br>b</p>\n" },
        { "[x](/a) and [y](/b)", "<p><a href=\"{LINK0}\">x</a>\n and <a href=\"{LINK1}\">y</a>\n</p>\n" },
        { "say `code` here", "<p>say <code>code</code>\n here</p>\n" },
        { "**bold** and *it*", "<p><b>bold</b>\n and <i>it</i>\n</p>\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.markdown);
        Page page (c.markdown);
        ASSERT_EQ (page.parser.getElements().size(), 1);
        EXPECT_EQ (page.element<TextBlock> (0).getHtml(), c.html);
    }

    // Bold comes before code: a bold run in the code font is bold.
    MarkdownParser parser ("");
    juce::AttributedString boldCode;
    boldCode.append ("x", getCodeFont (14.0f).boldened());
    EXPECT_EQ (TextBlock (parser, 0, boldCode).getHtml(), "<p><b>x</b>\n</p>\n");

    // The placeholders filled from the paragraph's links.
    Page links ("[x](https://a.example/) and [y](https://b.example/)");
    EXPECT_EQ (links.element<TextBlock> (0).renderHtml ({}),
               "<p><a href=\"https://a.example/\">x</a>\n and <a href=\"https://b.example/\">y</a>\n</p>\n");

    // A ruler writes nothing: a page of a ruler has an empty body.
    Page ruler ("___");
    juce::String body;

    for (auto* e : ruler.parser.getElements())
        body << e->renderHtml ({});

    EXPECT_EQ (ruler.parser.getElements().size(), 1);
    EXPECT_EQ (body, "");
}

TEST (MarkdownTextBlock, DrawnLinkAndSearchBoxesCoverTheirGlyphs)
{
    const float width = 400.0f;
    Page page ("Some text with [a link](/x) and the word needle");
    auto& block = page.element<TextBlock> (0);
    const auto image = page.draw (width, 100);
    const auto bandTop = page.layOut (width)[0];

    // The link is the only green, the plain text the only red.
    const auto linkPixels = pixelBounds (image, [] (juce::Colour c, int, int) { return c.getGreen() > 40 && c.getRed() < 20; });
    ASSERT_FALSE (linkPixels.isEmpty());

    // "needle" alone: what the page without it does not draw.
    Page without ("Some text with [a link](/x) and the word");
    const auto imageWithout = without.draw (width, 100);
    const auto needlePixels = pixelBounds (image, [&] (juce::Colour c, int x, int y) {
        return c.getRed() > 40 && imageWithout.getPixelAt (x, y).getRed() < 20;
    });
    ASSERT_FALSE (needlePixels.isEmpty());

    block.searchInContent ("needle");
    ASSERT_EQ (block.searchResults.getNumRectangles(), 1);

    const auto font = block.content.getAttribute (0).font;
    const struct { const char* name; juce::Rectangle<float> box; juce::Rectangle<int> pixels; } boxes[] = {
        { "link", block.hotspots[0].area.translated (0.0f, bandTop), linkPixels },
        { "needle", block.searchResults.getRectangle (0).translated (0.0f, bandTop), needlePixels },
    };

    for (const auto& b : boxes)
    {
        SCOPED_TRACE (juce::String (b.name) + ": box " + b.box.toString() + ", pixels " + b.pixels.toString());
        const auto pixels = b.pixels.toFloat();

        // Covered within 2 pixels.
        EXPECT_TRUE (b.box.expanded (2.0f).contains (pixels));

        // And not much more: left and right within the 2 pixels each side
        // that a link box adds, the top at the glyphs' top (both words
        // have letters as tall as the font's ascent), so a box one line
        // or one padding off fails.
        EXPECT_NEAR (b.box.getX(), pixels.getX(), 4.0f);
        EXPECT_NEAR (b.box.getRight(), pixels.getRight(), 4.0f);
        EXPECT_NEAR (b.box.getY(), pixels.getY(), 2.0f);
        EXPECT_LE (b.box.getHeight(), font.getHeight() + 0.01f);
    }

    // The hit test finds the link at its pixels' centre, in page
    // coordinates.
    const auto centre = linkPixels.toFloat().getCentre();
    EXPECT_TRUE (page.parser.getHotspotAt (centre, { 0.0f, 0.0f, width, 100.0f }).valid);
    EXPECT_FALSE (page.parser.getHotspotAt (needlePixels.toFloat().getCentre(), { 0.0f, 0.0f, width, 100.0f }).valid);
}

} // namespace
} // namespace vantor
