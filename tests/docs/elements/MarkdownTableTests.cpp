// Tables: column widths from the separator row, heights, the header band
// and grid as drawn, links over their glyphs, HTML, and widths that are no
// usable number.

#include "tests/docs/elements/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor
{
namespace
{

using Table = MarkdownParser::MarkdownTable;
using test::Page;

TEST (MarkdownTable, ColumnWidthsFromTheSeparatorRow)
{
    const struct { const char* separator; float x1; float w0; float w1; } cases[] = {
        { "| --- | ------ |", 100.0f, 100.0f, 200.0f },
        { "| :120 | --- |", 120.0f, 120.0f, 300.0f },
        { "| :50 | :70 |", 50.0f, 50.0f, 70.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.separator);
        Page p (juce::String ("| A | B |\n") + c.separator + "\n| 1 | 2 |\n");
        auto& table = p.first<Table>();
        table.getHeightForWidth (300.0f);

        for (const auto* row : { &table.headerRow, &table.rows.getReference (0) })
        {
            ASSERT_EQ (row->cells.size(), 2);
            EXPECT_FLOAT_EQ (row->cells[0].x, 0.0f);
            EXPECT_FLOAT_EQ (row->cells[0].width, c.w0);
            EXPECT_FLOAT_EQ (row->cells[1].x, c.x1);
            EXPECT_FLOAT_EQ (row->cells[1].width, c.w1);
        }

        // Each text starts its padding (and the run gap) into its cell.
        EXPECT_NEAR (table.rows[0].cells[1].layout.normalText.getGlyph (0).getLeft(), c.x1 + 8.0f + 2.0f, 1.0e-3f);
    }

    // The first column's text wraps at 100 - 2 x 8 = 84 pixels: "aaaa bbbb"
    // needs more than 84 (ten pixels a character), "aaa bbb" fits.
    Page wrap ("| A | B |\n| --- | ------ |\n| aaaa bbbbb | x |\n| aaa bbb | x |\n");
    auto& t = wrap.first<Table>();
    t.getHeightForWidth (300.0f);
    const auto oneLine = t.headerRow.cells[0].layout.getHeight();
    EXPECT_GT (t.rows[0].cells[0].layout.getHeight(), oneLine * 1.5f);
    EXPECT_FLOAT_EQ (t.rows[1].cells[0].layout.getHeight(), t.rows[1].cells[1].layout.getHeight());
}

TEST (MarkdownTable, HeightIsTheBandsAndEachRowsTallestCell)
{
    Page p ("| A | B |\n| --- | --- |\n| 1 | 2 |\n");
    auto& table = p.first<Table>();
    const auto height = table.getHeightForWidth (300.0f);
    // The texts at the column width less the padding, before they are
    // moved into their cells.
    const auto headerText = MarkdownTextLayout (table.headerRow.cells[0].content, 134.0f, test::tenPerCharacter()).getHeight();
    const auto rowText = MarkdownTextLayout (table.rows[0].cells[0].content, 134.0f, test::tenPerCharacter()).getHeight();
    EXPECT_FLOAT_EQ (height, 20.0f + (16.0f + headerText) + (16.0f + rowText));
    EXPECT_FLOAT_EQ (table.getTopMargin(), 10.0f);
    EXPECT_EQ (table.getTextToCopy(), "Table");

    // An image cell whose picture no provider has is 16 high.
    Page images ("| ![x](/x.png) |\n| --- |\n| ![y](/y.png) |\n");
    images.parser.clearResolversAndProviders();
    auto& t = images.first<Table>();
    EXPECT_FLOAT_EQ (t.getHeightForWidth (300.0f), 20.0f + 16.0f + 16.0f);

    juce::Array<MarkdownLink> links;
    t.addImageLinks (links);
    ASSERT_EQ (links.size(), 2);
    EXPECT_EQ (links[0].toString (MarkdownLink::UrlOnly), "/x.png");
    EXPECT_EQ (links[1].toString (MarkdownLink::UrlOnly), "/y.png");
}

TEST (MarkdownTable, ExtraCellsAndWidthsThatAreNoNumberEnd)
{
    // The separator has one column: the second cell has no length, width 0,
    // its text laid out at -16 (a word a line).
    Page p ("| A |\n| --- |\n| a b c | d e f |\n");
    auto& table = p.first<Table>();
    const auto height = table.getHeightForWidth (300.0f);
    EXPECT_TRUE (std::isfinite (height));
    EXPECT_FLOAT_EQ (table.rows[0].cells[1].width, 0.0f);
    EXPECT_GT (table.rows[0].cells[1].layout.getHeight(), table.rows[0].cells[0].layout.getHeight() * 2.0f);

    for (const auto width : { std::numeric_limits<float>::quiet_NaN(), -50.0f, std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        Page q ("| A | B |\n| --- | :80 |\n| one two | three |\n| ![i](/i.png) | x |\n");
        const auto h = q.first<Table>().getHeightForWidth (width);
        EXPECT_TRUE (std::isfinite (h)) << width;

        juce::Image canvas (juce::Image::ARGB, 50, 50, true);
        juce::Graphics g (canvas);
        q.first<Table>().draw (g, { 0.0f, 0.0f, 50.0f, 50.0f });
    }
}

TEST (MarkdownTable, TheHeaderBandIsInsetInsideItsOutlineAndRowsAreDivided)
{
    auto style = test::opaqueStyle();
    style.tableBgColour = juce::Colour (0xff000040);
    style.tableHeaderBgColour = juce::Colour (0xff004000);
    style.tableLineColour = juce::Colour (0xffffff00);
    style.textColour = juce::Colour (0xff400000);
    Page p ("| A | B |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n", style);
    auto& table = p.first<Table>();
    const auto height = table.getHeightForWidth (300.0f);

    juce::Image canvas (juce::Image::ARGB, 300, (int) height + 40, true);
    {
        juce::Graphics g (canvas);
        table.draw (g, { 0.0f, 10.0f, 300.0f, height });
    }

    const auto top = 20;
    const auto headerBottom = top + (int) table.headerRow.height;
    const auto row1 = (int) (top + table.headerRow.height + table.rows[0].height);
    const auto line = style.tableLineColour.getARGB();
    const auto band = style.tableHeaderBgColour.getARGB();
    const auto bg = style.tableBgColour.getARGB();

    EXPECT_EQ (canvas.getPixelAt (150, top - 1).getAlpha(), 0);
    EXPECT_EQ (canvas.getPixelAt (150, top).getARGB(), line);
    EXPECT_EQ (canvas.getPixelAt (0, top + 5).getARGB(), line);
    EXPECT_EQ (canvas.getPixelAt (299, top + 5).getARGB(), line);
    EXPECT_EQ (canvas.getPixelAt (150, top + 1).getARGB(), band);
    EXPECT_EQ (canvas.getPixelAt (1, top + 5).getARGB(), band);
    EXPECT_EQ (canvas.getPixelAt (150, headerBottom - 1).getARGB(), line);

    // No line between the header cells inside the band, one in the body.
    EXPECT_EQ (canvas.getPixelAt (150, top + 3).getARGB(), band);
    EXPECT_EQ (canvas.getPixelAt (150, headerBottom + 3).getARGB(), line);
    EXPECT_EQ (canvas.getPixelAt (0, headerBottom + 3).getARGB(), line);
    EXPECT_EQ (canvas.getPixelAt (299, headerBottom + 3).getARGB(), line);
    EXPECT_EQ (canvas.getPixelAt (200, headerBottom + 3).getARGB(), bg);

    // A line under each body row.
    EXPECT_EQ (canvas.getPixelAt (200, row1).getARGB(), line);
    EXPECT_EQ (canvas.getPixelAt (200, row1 - 1).getARGB(), bg);
    EXPECT_EQ (canvas.getPixelAt (200, row1 + 1).getARGB(), bg);
    EXPECT_EQ (canvas.getPixelAt (200, (int) (top + height - 20)).getARGB(), line);
}

TEST (MarkdownTable, LinksLieOverTheirGlyphsAndHtml)
{
    auto style = test::opaqueStyle();
    style.tableBgColour = style.tableHeaderBgColour = style.tableLineColour = juce::Colours::transparentBlack;
    Page p ("| A | B |\n| --- | --- |\n| 1 | 2 |\n| x | [go](/go) |\n", style);
    auto& table = p.first<Table>();
    const auto image = test::drawElement (table, 300.0f);
    const auto glyphs = test::boundsOfColour (image, style.linkColour);
    ASSERT_FALSE (glyphs.isEmpty());
    ASSERT_EQ (table.hotspots.size(), 1);
    EXPECT_TRUE (table.hotspots[0].area.expanded (1.0f).contains (glyphs.toFloat()))
        << table.hotspots[0].area.toString() << " around " << glyphs.toString();

    EXPECT_EQ (table.getHtml(), "<table><thead><td><b>A </b>\n</td>\n<td><b>B </b>\n</td>\n</thead>\n"
                                "<tr><td>1 </td>\n<td>2 </td>\n</tr>\n"
                                "<tr><td>x </td>\n<td><a href=\"{LINK0}\">go</a>\n </td>\n</tr>\n</table>\n");

    Page images ("| A |\n| --- |\n| ![i](/images/i.png) |\n");
    EXPECT_TRUE (images.first<Table>().getHtml().contains ("<tr><td><img src=\"images/i.png\"></img>\n</td>\n</tr>\n"));
}

} // namespace
} // namespace vantor

namespace vantor
{
namespace
{

// Fixed widths each within range add up along a row: thousands of the
// widest columns would place the last cells' glyphs beyond any int.
TEST (MarkdownTable, ManyWideFixedColumnsStayDrawable)
{
    constexpr int columns = 3000;
    juce::String header ("|"), separator ("|"), row ("|");

    for (int i = 0; i < columns; ++i)
    {
        header << " h |";
        separator << " :1000000 |";
        row << " x y |";
    }

    Page p (header + "\n" + separator + "\n" + row + "\n");
    auto& table = p.first<Table>();
    const auto height = table.getHeightForWidth (600.0f);
    EXPECT_TRUE (std::isfinite (height));

    for (const auto& c : table.rows[0].cells)
        ASSERT_LE (c.x + c.width, Table::maxLayoutWidth) << c.columnIndex;

    juce::Image canvas (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (canvas);
    table.draw (g, { 0.0f, 0.0f, 600.0f, height });
}

} // namespace
} // namespace vantor
