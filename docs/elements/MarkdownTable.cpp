// Tables: the width shared among the columns, each cell's text or picture
// laid out, rows as high as their tallest cell, the background, header
// band and grid, and the HTML table.

#include "docs/elements/MarkdownElements.h"

#include "docs/parser/MarkdownHtml.h"

#include <cmath>

namespace vantor
{
namespace
{
    // Converting a float outside the int range is undefined, so the value is first held to 2.0e9
    // either way, just inside the limit of 2147483647, and a NaN or infinity gives 0. The cast
    // drops the fraction: 10.9 gives 10.
    int truncatedInt (float v) noexcept
    {
        return std::isfinite (v) ? (int) juce::jlimit (-2.0e9f, 2.0e9f, v) : 0;
    }

    // Insets and cut rows can leave a size below zero, such as a header band 1 high less 2; it is
    // drawn as nothing instead of being passed on negative.
    void fillArea (juce::Graphics& g, float x, float y, float w, float h)
    {
        g.fillRect (juce::Rectangle<float> (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h)));
    }
}

// Only takes over the content. The sizes, pictures and link areas come from getHeightForWidth,
// which has to run before draw has anything to place.
MarkdownParser::MarkdownTable::MarkdownTable (MarkdownParser& parser, int line, const juce::Array<Cell>& headerCells,
                                              const juce::Array<int>& lengths,
                                              const juce::Array<juce::Array<Cell>>& bodyRows)
    : Element (parser, line, Kind::MarkdownTable), columnLengths (lengths), style (parser.getStyleData())
{
    // The header has row index -1 and the body rows count from 0, so the index alone tells them
    // apart.
    auto makeRow = [&] (const juce::Array<Cell>& cells, int index)
    {
        Row row;
        row.rowIndex = index;

        for (int i = 0; i < cells.size(); ++i)
        {
            const auto& c = cells.getReference (i);
            CellLayout cell;
            cell.content = c.content;
            // A width of 0 gives an empty layout that costs nothing; layOutRow replaces it once
            // the column width is known.
            cell.layout = MarkdownTextLayout ({}, 0.0f, parser.getStringWidthFunction());
            cell.imageURL = c.imageURL;
            cell.columnIndex = i;
            // A cell with no entry in the separator line gets length 0 and adds nothing to the
            // row's total.
            cell.length = i < lengths.size() ? lengths[i] : 0;
            cell.links = c.cellLinks;
            row.cells.add (std::move (cell));
        }

        return row;
    };

    headerRow = makeRow (headerCells, -1);

    for (int r = 0; r < bodyRows.size(); ++r)
        rows.add (makeRow (bodyRows.getReference (r), r));

    // The links in the order the HTML numbers them.
    hotspots.clearQuick();

    for (const auto& c : headerRow.cells)
        hotspots.addArray (c.links);

    for (const auto& r : rows)
        for (const auto& c : r.cells)
            hotspots.addArray (c.links);
}

// Places the cells of one row from left to right and sets the row's height. The offset is the
// height of the rows already laid out and grows by this row, so rows have to be passed from the
// top down, the header first, or the link areas land on the wrong line.
void MarkdownParser::MarkdownTable::layOutRow (Row& row, float width, float& offset)
{
    row.height = 0.0f;
    row.totalLength = 0;

    // Lengths up to fixedWidthOffset are shares of the width and are summed here; longer ones
    // carry a width in pixels above that offset and stay out of the sum.
    for (const auto& c : row.cells)
        if (c.length <= fixedWidthOffset)
            row.totalLength += c.length;

    // The glyphs lie where drawRow puts them: the table's margin, the band
    // of 10 above the grid and the rows above, less the text offset.
    const auto textOffset = 20.0f - style.fontSize;
    // With a font size of 18 the text offset is 2, so the header's links move down by the top
    // margin plus 8, and those of the first body row by the header's height more.
    const auto linkOffset = getTopMargin() + 10.0f + offset - textOffset;
    float x = 0.0f;

    for (auto& cell : row.cells)
    {
        const auto length = row.cells[cell.columnIndex].length;
        float w = 0.0f;

        // Lengths 3 and 9 at a width of 600 give 3 / 12 * 600 = 150 and 450. A total below 1 gives
        // no width, which also keeps the division from a zero divisor.
        if (length <= fixedWidthOffset)
            w = row.totalLength < 1 ? 0.0f : (float) length / (float) row.totalLength * width;
        else
            w = (float) (length - fixedWidthOffset);

        // Fixed widths add up along a row: the cells end within the width
        // limit (those beyond it get no room), so no glyph lies where the
        // renderer's integer positions overflow.
        w = juce::jmin (w, juce::jmax (0.0f, maxLayoutWidth - x));

        // A cell narrower than its two paddings gets a negative text width here; its text then
        // wraps at every blank.
        const auto textWidth = w - 2.0f * row.padding;
        cell.layout = MarkdownTextLayout (cell.content, textWidth, stringWidthFunction, false,
                                          MarkdownTextLayout::getLinkBreaks (cell.links));
        cell.layout.styleData = parent->getStyleData();

        float h = 0.0f;

        // Text goes before a picture: an image is asked for only when the cell has no text, and
        // only at a width that is finite and above 0.
        if (cell.content.getText().isNotEmpty())
        {
            h = cell.layout.getHeight();
        }
        else
        {
            const auto imageWidth = textWidth - 4.0f;
            cell.image = (std::isfinite (imageWidth) && imageWidth > 0.0f) ? parent->getImageForLink (cell.imageURL, imageWidth)
                                                                            : juce::Image();
            h = cell.image.isValid() ? (float) cell.image.getHeight() : 0.0f;
        }

        row.height = juce::jmax (row.height, 2.0f * row.padding + h);

        // The layout has its first baseline at y 0, so it is moved down into the row and right to
        // its column. Both moves have to come before updateHotspotAreas, which copies the link
        // areas as they stand at that moment.
        cell.layout.addYOffset (2.0f * row.padding + 10.0f);
        cell.layout.addXOffset (x + row.padding);
        cell.layout.updateHotspotAreas (cell.links, linkOffset);

        cell.x = x;
        cell.y = 0.0f;
        cell.width = w;
        cell.height = row.height;
        x += w;
    }

    offset += row.height;
}

// Lays out the whole table as well as measuring it, and remembers the result for the last width. A
// NaN equals nothing, itself included, so it is laid out again on every call.
float MarkdownParser::MarkdownTable::getHeightForWidth (float width)
{
    if (width == tableWidth)
        return tableHeight;

    // The width is kept as it was passed, before the limit below changes it; otherwise a repeated
    // call with an oversized width would never match.
    tableWidth = width;
    // The hotspots are copies of the cells' links, whose areas change with each layout. They are
    // collected again after each row, header first, in the same order as in the constructor, so a
    // link keeps its index.
    hotspots.clearQuick();
    float offset = 0.0f;
    // Starts with the bands of 10 above and below the grid that draw trims off.
    float height = 20.0f;

    // Column widths are shares of the width: one that is no number, or
    // beyond any screen, would place glyphs where no renderer can draw.
    width = std::isfinite (width) ? juce::jlimit (-maxLayoutWidth, maxLayoutWidth, width) : 0.0f;

    layOutRow (headerRow, width, offset);

    for (const auto& c : headerRow.cells)
        hotspots.addArray (c.links);

    height += headerRow.height;

    for (auto& row : rows)
    {
        layOutRow (row, width, offset);

        for (const auto& c : row.cells)
            hotspots.addArray (c.links);

        height += row.height;
    }

    tableHeight = height;
    return height;
}

// The area is that of the row, and the cells bring their own x within it. The text layout uses
// only the area's top left corner, so text is not cut at the row's height.
void MarkdownParser::MarkdownTable::drawRow (juce::Graphics& g, const Row& row, juce::Rectangle<float> area,
                                             float textOffset) const
{
    for (const auto& cell : row.cells)
    {
        if (! cell.image.isValid())
        {
            cell.layout.draw (g, { area.getX(), area.getY() - textOffset, area.getWidth(), area.getHeight() });
            continue;
        }

        // Images are drawn with the opacity of the current colour, which may be a translucent one
        // left from the grid or the text.
        g.setOpacity (1.0f);

        // The picture is centred in its column and row: 100 wide in a column of 200, it starts 50
        // from the column's left edge.
        if (! g.getClipBounds().isEmpty())
            g.drawImageAt (cell.image,
                           truncatedInt (area.getX() + cell.x + (cell.width - (float) cell.image.getWidth()) * 0.5f),
                           truncatedInt (area.getY() + cell.y + (area.getHeight() - (float) cell.image.getHeight()) * 0.5f));
    }
}

// Heights are taken from the last layout but held to the area given, so a smaller area cuts the
// table off at its lower edge.
void MarkdownParser::MarkdownTable::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto s = style.fontSize;
    const auto textOffset = 20.0f - s;

    // Each trim takes at most what is left: of an area 12 high, the top takes 10 and the bottom
    // the remaining 2.
    area.removeFromTop (juce::jlimit (0.0f, juce::jmax (0.0f, area.getHeight()), 10.0f));
    area.removeFromBottom (juce::jlimit (0.0f, juce::jmax (0.0f, area.getHeight()), 10.0f));

    g.setColour (style.tableBgColour);
    g.fillRect (area);

    // The header band, inset by one pixel inside its outline.
    const auto headerHeight = juce::jmin (juce::jmax (0.0f, headerRow.height), area.getHeight());
    const juce::Rectangle<float> header (area.getX(), area.getY(), area.getWidth(), headerHeight);
    g.setColour (style.tableHeaderBgColour);
    fillArea (g, header.getX() + 1.0f, header.getY() + 1.0f, header.getWidth() - 2.0f, header.getHeight() - 2.0f);
    g.setColour (style.tableLineColour);
    g.drawRect (header, 1.0f);

    auto body = area.withTrimmedTop (headerHeight);

    if (body.getHeight() > 0.0f)
    {
        g.setColour (style.tableLineColour);
        const auto verticalLine = [&] (int x) { fillArea (g, (float) x, body.getY(), 1.0f, body.getHeight()); };

        verticalLine (truncatedInt (area.getX()));

        // Inner lines follow the header's columns, so a table without header cells has none. The
        // last column is left out because the right edge gets its own line, one pixel inside: at x
        // 0 and width 300 it lies at 299.
        for (int i = 0; i < headerRow.cells.size() - 1; ++i)
        {
            const auto& c = headerRow.cells.getReference (i);
            verticalLine (truncatedInt (area.getX() + c.x + c.width));
        }

        verticalLine (truncatedInt (area.getX() + area.getWidth()) - 1);
    }

    drawRow (g, headerRow, header, textOffset);

    // Without header cells the band has height 0, and this line closes the grid at the top.
    if (headerRow.cells.isEmpty())
    {
        g.setColour (style.tableLineColour);
        fillArea (g, area.getX(), (float) truncatedInt (body.getY()), area.getWidth(), 1.0f);
    }

    auto top = body.getY();
    auto left = body.getHeight();

    // Rows take their height from what is left of the body: with 50 left, two rows of 30 get 30
    // and 20, and later ones 0.
    for (const auto& row : rows)
    {
        const auto h = juce::jmin (juce::jmax (0.0f, row.height), left);
        left -= h;
        drawRow (g, row, { area.getX(), top, area.getWidth(), h }, textOffset);
        top += h;

        // Set again for each row, since drawing the cells changes the colour.
        g.setColour (style.tableLineColour);
        fillArea (g, area.getX(), (float) truncatedInt (top), area.getWidth(), 1.0f);
    }
}

juce::String MarkdownParser::MarkdownTable::getTextToCopy() const
{
    return "Table";
}

juce::String MarkdownParser::MarkdownTable::getHtml()
{
    // One counter runs through the header and all rows, so link numbers are unique in the table;
    // the link breaks are made per cell, as their positions count from the start of the cell's own
    // text.
    int linkCounter = 0;
    juce::String headerCells;

    // The header cells are not wrapped in a row.
    for (const auto& c : headerRow.cells)
        headerCells << createHtmlTag (markdownRunsToHtml (c.content, linkCounter, MarkdownTextLayout::getLinkBreaks (c.links)), "td");

    auto html = createHtmlTag (headerCells, "thead");

    for (const auto& row : rows)
    {
        juce::String cells;

        for (const auto& c : row.cells)
        {
            const auto cellHtml = c.imageURL.getType() != MarkdownLink::Invalid
                                      ? createHtmlTag ({}, "img", "src=\"" + c.imageURL.toString (MarkdownLink::HtmlPath) + "\"")
                                      : markdownRunsToHtml (c.content, linkCounter, MarkdownTextLayout::getLinkBreaks (c.links));
            cells << createHtmlTag (cellHtml, "td");
        }

        html << createHtmlTag (cells, "tr");
    }

    return createHtmlTag (html, "table");
}

// Header first, then the rows from the top; a picture used twice is added twice.
void MarkdownParser::MarkdownTable::addImageLinks (juce::Array<MarkdownLink>& links)
{
    auto addRow = [&] (const Row& row)
    {
        for (const auto& c : row.cells)
            if (c.imageURL.getType() != MarkdownLink::Invalid)
                links.add (c.imageURL);
    };

    addRow (headerRow);

    for (const auto& r : rows)
        addRow (r);
}

} // namespace vantor
