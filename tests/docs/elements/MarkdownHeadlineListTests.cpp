// Headlines and lists: margins, anchors, the rule and the icon, the list
// indent, labels and heights, where their links and search hits lie, their
// copy texts and HTML.

#include "tests/docs/elements/ElementTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using Headline = MarkdownParser::Headline;
using BulletPointList = MarkdownParser::BulletPointList;
using test::Page;

TEST (MarkdownHeadline, MarginsByLevelPlaceAndStyleSheet)
{
    const struct { const char* text; float top; float bottom; } cases[] = {
        { "# A", 30.88f, 10.0f },
        { "Text\n\n# A", 50.88f, 10.0f },
        { "## A", 25.59f, 10.0f },
        { "### A", 20.29f, 10.0f },
        { "#### A", 15.0f, 10.0f },
        { "Text\n\n## A", 45.59f, 10.0f },
        { "Text\n\n#### A", 35.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Page p (c.text);
        auto& h = p.first<Headline>();
        EXPECT_NEAR (h.getTopMargin(), c.top, 0.005f);
        EXPECT_FLOAT_EQ (h.bottomMargin, c.bottom);
    }

    // A style sheet's "h2" entry (type 14); "h3" keeps the rule.
    auto style = test::opaqueStyle();
    style.headlineMarginOverrides[3] = { 14, 5.0f, 3.0f };
    Page overridden ("Text\n\n## Middle\n\n### Other", style);
    auto& h2 = overridden.first<Headline>();
    EXPECT_FLOAT_EQ (h2.getTopMargin(), 25.0f);
    EXPECT_FLOAT_EQ (h2.bottomMargin, 3.0f);
    auto* h3 = dynamic_cast<Headline*> (overridden.parser.getElements()[2]);
    ASSERT_NE (h3, nullptr);
    EXPECT_NEAR (h3->getTopMargin(), 40.29f, 0.005f);

    // The height is the layout's and the bottom margin.
    const auto height = h2.getHeightForWidth (400.0f);
    EXPECT_FLOAT_EQ (height, h2.layout.getHeight() + 3.0f);
}

TEST (MarkdownHeadline, AnchorsCopyTextAndHtml)
{
    const struct { const char* text; const char* anchor; } anchors[] = {
        { "## Hello World", "#hello-world" },
        { "# A_B C", "#a_b-c" },
        { "# Mixed Case-Text", "#mixed-case-text" },
    };

    for (const auto& c : anchors)
        EXPECT_EQ (Page (c.text).first<Headline>().anchorURL, c.anchor) << c.text;

    Page p ("## Hello World");
    auto& h = p.first<Headline>();
    EXPECT_EQ (h.getTextToCopy(), "Hello World");

    const auto html = h.getHtml();
    EXPECT_TRUE (html.startsWith ("<h2 id=\"hello-world\">")) << html;
    EXPECT_TRUE (html.endsWith ("<b>Hello World</b>\n</h2>\n")) << html;

    // With an icon: the picture's tag first, the icon link offered at 256
    // pixels.
    Page icon ("# ![i](/images/logo.png)Title");
    auto& withIcon = icon.first<Headline>();
    EXPECT_EQ (withIcon.getHtml(), "<h1 id=\"title\"><img src=\"images/logo.png\"></img>\n<b>Title</b>\n</h1>\n");

    juce::Array<MarkdownLink> links;
    withIcon.addImageLinks (links);
    ASSERT_EQ (links.size(), 1);
    EXPECT_EQ (links[0].toString (MarkdownLink::UrlWithAnchorAndExtra), "/images/logo.png:256px");

    links.clear();
    h.addImageLinks (links);
    EXPECT_TRUE (links.isEmpty());
}

TEST (MarkdownHeadline, TheRuleLiesUnderLevelsOneToThreeOnly)
{
    for (int level = 1; level <= 4; ++level)
    {
        SCOPED_TRACE (level);
        Page p (juce::String::repeatedString ("#", level) + " A");
        auto& h = p.first<Headline>();
        const auto image = test::drawElement (h, 300.0f);

        // The text area ends the bottom margin above the band's end.
        const auto ruleY = (int) (h.getTopMargin() + h.layout.getHeight());
        const auto atRule = image.getPixelAt (250, ruleY);
        EXPECT_EQ (atRule.getAlpha() > 0, level <= 3);

        if (level <= 3)
        {
            // Grey at alpha 0x33 (premultiplied on the transparent picture).
            EXPECT_EQ (atRule.getAlpha(), 0x33);
            EXPECT_NEAR (atRule.getRed(), 0x80, 4);
            EXPECT_EQ (atRule.getRed(), atRule.getBlue());
            EXPECT_EQ (image.getPixelAt (250, ruleY - 1).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (250, ruleY + 1).getAlpha(), 0);
            EXPECT_GT (image.getPixelAt (0, ruleY).getAlpha(), 0);
        }

        // The text in the headline colour, below the top margin.
        const auto text = test::boundsOfColour (image, juce::Colour (0xff0000ff));
        EXPECT_FALSE (text.isEmpty());
        EXPECT_GE (text.getY(), (int) h.getTopMargin());
        EXPECT_LE (text.getBottom(), ruleY + 1);
    }
}

TEST (MarkdownHeadline, AnIconWiderThanTheAreaLeavesNoRoomAndNothingOutside)
{
    Page p ("# ![i](/images/icon.png) Title");
    auto* pictures = new test::SizedPictures();
    pictures->sizes["/images/icon.png"] = { 40, 20 };
    p.parser.addImageProvider (pictures);

    auto& h = p.first<Headline>();
    const auto height = h.getHeightForWidth (30.0f);

    // Asked at the width of the layout's height, in the headline colour.
    ASSERT_EQ (pictures->requests.size(), 1);
    EXPECT_EQ (pictures->requests[0], "/images/icon.png@" + juce::String (h.layout.getHeight()));
    ASSERT_TRUE (h.icon.isValid());

    juce::Image image (juce::Image::ARGB, 100, 150, true);
    {
        juce::Graphics g (image);
        h.draw (g, { 10.0f, 40.0f, 30.0f, height });
    }

    EXPECT_FLOAT_EQ (h.anchorY, 25.0f);

    // The icon from x 15, cut at the area's right edge; no text or rule
    // beside it: the text area has no width left.
    const auto drawn = test::boundsOfColour (image, pictures->colour);
    EXPECT_EQ (drawn, juce::Rectangle<int> (15, 40, 25, 20));

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (x < 10 || x >= 40 || y < 40 || y >= 40 + (int) std::ceil (height))
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    EXPECT_TRUE (test::boundsOfColour (image, juce::Colour (0xff0000ff)).isEmpty());

    // Without a picture from any provider the headline draws no icon and
    // keeps its height.
    Page none ("# ![i](/images/missing.png) Title");
    none.parser.clearResolversAndProviders();
    auto& plain = none.first<Headline>();
    const auto plainHeight = plain.getHeightForWidth (300.0f);
    EXPECT_FLOAT_EQ (plainHeight, plain.layout.getHeight() + 10.0f);
    EXPECT_FALSE (plain.icon.isValid());
}

TEST (MarkdownHeadline, SearchHitsLieOverTheDrawnText)
{
    Page p ("Text\n\n## Find the needle here");
    auto& h = p.first<Headline>();
    const auto image = test::drawElement (h, 400.0f);
    h.searchInContent ("needle");
    ASSERT_EQ (h.searchResults.getNumRectangles(), 1);

    const auto text = test::boundsOfColour (image, juce::Colour (0xff0000ff)).toFloat();
    const auto hit = h.searchResults.getRectangle (0);
    EXPECT_TRUE (text.expanded (1.0f).contains (hit.getCentre())) << hit.toString() << " in " << text.toString();
    EXPECT_GT (hit.getX(), text.getX() + 50.0f);
}

//==============================================================================
TEST (MarkdownLists, RowsAreIndentedAndStackedWithTheirGaps)
{
    Page p ("- one\n- two\n- three\n");
    auto& list = p.first<BulletPointList>();
    ASSERT_EQ (list.rows.size(), 3);

    const auto height = list.getHeightForWidth (300.0f);
    float expected = 16.0f;

    for (auto& row : list.rows)
    {
        // The same text laid out at the narrower width, 21.6 further right.
        MarkdownTextLayout plain (row.content, 300.0f - 21.6f, test::tenPerCharacter());
        ASSERT_GT (row.layout.normalText.getNumGlyphs(), 0);
        EXPECT_NEAR (row.layout.normalText.getGlyph (0).getLeft() - plain.normalText.getGlyph (0).getLeft(), 21.6f, 1.0e-4f);
        expected += 10.0f + row.layout.getHeight();
    }

    EXPECT_FLOAT_EQ (height, expected);

    // No rows: the padding only.
    BulletPointList empty (p.parser, 0, {}, {});
    EXPECT_FLOAT_EQ (empty.getHeightForWidth (300.0f), 16.0f);
    EXPECT_FLOAT_EQ (empty.getTopMargin(), 10.0f);
}

TEST (MarkdownLists, EnumerationsAreNumberedFromOne)
{
    // The labels drawn for "3." and "7." are those of "1." and "2.".
    Page written ("3. a\n7. b\n");
    Page counted ("1. a\n2. b\n");
    auto& a = written.first<MarkdownParser::EnumerationList>();
    auto& b = counted.first<MarkdownParser::EnumerationList>();
    const auto first = test::drawElement (a, 200.0f);
    const auto second = test::drawElement (b, 200.0f);
    ASSERT_EQ (first.getBounds(), second.getBounds());

    int different = 0;

    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            different += first.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (different, 0);

    // The labels are drawn (in the text colour at 80 %), left of the text.
    const auto labels = test::boundsOfColour (first, juce::Colour (0xffff0000));
    EXPECT_FALSE (labels.isEmpty());
    EXPECT_LT (labels.getX(), 21);
    EXPECT_EQ (a.getListTag(), "ol");
}

TEST (MarkdownLists, CopyTextsAndHtml)
{
    const struct { const char* text; const char* copied; const char* html; } cases[] = {
        { "- a\n- b\n", "- a\n- b\n", "<ul><li>a</li>\n<li>b</li>\n</ul>\n" },
        { "1. a\n2. b\n", "1. a\n2. b\n", "<ol><li>a</li>\n<li>b</li>\n</ol>\n" },
        { "5. a\n9. b\n", "1. a\n2. b\n", "<ol><li>a</li>\n<li>b</li>\n</ol>\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Page p (c.text);
        auto& list = p.first<BulletPointList>();
        EXPECT_EQ (list.getTextToCopy(), c.copied);
        EXPECT_EQ (list.getHtml(), c.html);
    }
}

TEST (MarkdownLists, LinksAreNumberedAcrossRowsAndLieOverTheirGlyphs)
{
    {
        Page p ("- plain\n- [x](/x) and [y](/y)\n");
        auto& list = p.first<BulletPointList>();
        const auto html = list.getHtml();
        EXPECT_TRUE (html.contains ("{LINK0}") && html.contains ("{LINK1}") && ! html.contains ("{LINK2}")) << html;
        EXPECT_TRUE (html.startsWith ("<ul><li>plain</li>\n")) << html;
    }

    Page p ("- [w](/w) first\n- [x](/x) and [y](/y)\n");
    auto& list = p.first<BulletPointList>();
    const auto html = list.getHtml();
    EXPECT_TRUE (html.contains ("<li><a href=\"{LINK0}\">")) << html;
    EXPECT_TRUE (html.contains ("{LINK1}") && html.contains ("{LINK2}")) << html;
    EXPECT_LT (html.indexOf ("{LINK1}"), html.indexOf ("{LINK2}"));

    // The element's hotspots are the rows' links in row order, so each
    // placeholder gets its own link.
    ASSERT_EQ (list.hotspots.size(), 3);
    const auto rendered = list.renderHtml ({});
    EXPECT_LT (rendered.indexOf ("href=\"w\""), rendered.indexOf ("href=\"x\""));
    EXPECT_LT (rendered.indexOf ("href=\"x\""), rendered.indexOf ("href=\"y\""));

    // Drawn, the link of the second row lies in its hotspot's area.
    auto style = test::opaqueStyle();
    Page one ("- first row\n- [link](/l)\n", style);
    auto& l = one.first<BulletPointList>();
    const auto image = test::drawElement (l, 300.0f);
    const auto glyphs = test::boundsOfColour (image, style.linkColour);
    ASSERT_FALSE (glyphs.isEmpty());
    ASSERT_EQ (l.hotspots.size(), 1);
    const auto area = l.hotspots[0].area;
    EXPECT_TRUE (area.expanded (1.0f).contains (glyphs.toFloat())) << area.toString() << " around " << glyphs.toString();
    EXPECT_EQ (p.parser.getLinkAt (area.getCentre(), { 0.0f, 0.0f, 300.0f, 1000.0f }).getType(), MarkdownLink::Invalid);
    EXPECT_EQ (one.parser.getLinkAt (area.getCentre(), { 0.0f, 0.0f, 300.0f, 1000.0f }).toString (MarkdownLink::UrlOnly), "/l");

    // A search for the link's text finds it where it was drawn.
    l.searchInContent ("link");
    ASSERT_EQ (l.searchResults.getNumRectangles(), 1);
    EXPECT_TRUE (area.expanded (2.0f).contains (l.searchResults.getRectangle (0).getCentre()));
}

} // namespace
} // namespace vantor
