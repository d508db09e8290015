// Bullet and enumeration lists: rows indented behind their labels, the
// rows' links as the element's hotspots, search hits per row, their copy
// text and HTML.

#include "docs/elements/MarkdownElements.h"

#include "docs/parser/MarkdownHtml.h"

namespace vantor
{

MarkdownParser::BulletPointList::BulletPointList (MarkdownParser& parser, int line,
                                                  const juce::Array<juce::AttributedString>& texts,
                                                  const juce::Array<juce::Array<LinkHotspot>>& links)
    : BulletPointList (parser, line, texts, links, Kind::BulletPointList)
{
}

// Shared by both list kinds; the kind passed in later decides between numbers and dashes in the
// copied text. Texts and links are paired by index, and a row beyond the end of the links gets
// none.
MarkdownParser::BulletPointList::BulletPointList (MarkdownParser& parser, int line,
                                                  const juce::Array<juce::AttributedString>& texts,
                                                  const juce::Array<juce::Array<LinkHotspot>>& links, Kind k)
    : Element (parser, line, k)
{
    for (int i = 0; i < texts.size(); ++i)
        rows.add ({ texts.getReference (i), MarkdownTextLayout (texts.getReference (i), 0.0f, parser.getStringWidthFunction()),
                    i < links.size() ? links.getReference (i) : juce::Array<LinkHotspot>() });

    hotspots.clearQuick();

    // The element's hotspots are the rows' links joined in row order.
    for (const auto& r : rows)
        hotspots.addArray (r.links);
}

MarkdownParser::EnumerationList::EnumerationList (MarkdownParser& parser, int line,
                                                  const juce::Array<juce::AttributedString>& texts,
                                                  const juce::Array<juce::Array<LinkHotspot>>& links)
    : BulletPointList (parser, line, texts, links, Kind::EnumerationList)
{
}

float MarkdownParser::BulletPointList::getIndent() const
{
    return parent->getStyleData().fontSize * 1.2f;
}

// Lays out the rows, places their links and stores the total height. A repeated width returns the
// stored height and leaves the rows as they are. Drawing and searching use these layouts, so this
// has to come first.
float MarkdownParser::BulletPointList::getHeightForWidth (float width)
{
    if (width == listWidth)
        return listHeight;

    const auto indent = getIndent();
    listWidth = width;
    hotspots.clearQuick();
    float height = 0.0f;

    for (auto& row : rows)
    {
        // The text wraps in the width left beside the label and is then shifted right. At font
        // size 20 the indent is 24, so a 500 pixel list gives rows of 476.
        row.layout = MarkdownTextLayout (row.content, width - indent, stringWidthFunction, false,
                                         MarkdownTextLayout::getLinkBreaks (row.links));
        row.layout.addXOffset (indent);
        row.layout.styleData = parent->getStyleData();
        height += rowGap;

        // The row's first baseline in the band: margin, padding, the rows
        // above and the gap.
        row.layout.updateHotspotAreas (row.links, getTopMargin() + height + topPadding);
        height += row.layout.getHeight();
        // Copied only after the areas are updated, or the element's hotspots would keep the old
        // positions.
        hotspots.addArray (row.links);
    }

    // The gaps are already in the height, one above each row, so only the padding at top and
    // bottom is added.
    listHeight = 2.0f * topPadding + height;
    return listHeight;
}

void MarkdownParser::BulletPointList::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    drawHighlights (g, area, { area.getX(), area.getY() - getTopMargin() });

    auto y = area.getY() + topPadding;
    // The height still available below the top padding. Gaps and rows are cut to it so that
    // nothing is placed past the area: with 40 left after the gap, a row 60 high gets 40 and the
    // rows after it get 0.
    auto left = juce::jmax (0.0f, area.getHeight() - topPadding);

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows.getReference (i);
        const auto gap = juce::jmin (rowGap, left);
        left -= gap;
        const auto top = y + gap;
        const auto h = juce::jmin (row.layout.getHeight(), left);
        left -= h;
        y = top + h;

        drawLabel (g, i, area, top, h);
        // The row gets the full width because its layout already carries the indent as an x
        // offset.
        row.layout.draw (g, { area.getX(), top, area.getWidth(), h });
    }
}

void MarkdownParser::BulletPointList::drawLabel (juce::Graphics& g, int, juce::Rectangle<float> area, float top, float h)
{
    const auto& style = parent->getStyleData();
    const auto font = style.font.withHeight (style.fontSize);
    g.setFont (font);
    g.setColour (style.textColour);
    // The top passed in is the row's first baseline, so the label's box starts one font height
    // above it to stand beside the first line.
    g.drawText (juce::String::fromUTF8 (" \xe2\x80\xa2 "), juce::Rectangle<float> (area.getX(), top - font.getHeight(), area.getWidth(), h),
                juce::Justification::topLeft, true);
}

void MarkdownParser::EnumerationList::drawLabel (juce::Graphics& g, int rowIndex, juce::Rectangle<float> area, float top,
                                                 float h)
{
    const auto& style = parent->getStyleData();
    const auto font = style.getBoldFont();
    // The number is drawn at 80% of the text colour's alpha, so 255 becomes 204. The cap keeps the
    // value within a byte.
    const auto alpha = juce::jmin (255, juce::roundToInt ((float) style.textColour.getAlpha() * 0.8f));
    g.setFont (font);
    g.setColour (style.textColour.withAlpha ((juce::uint8) alpha));
    g.drawText (juce::String (rowIndex + 1) + ".",
                juce::Rectangle<float> (area.getX() + 5.0f, top + 3.0f - font.getHeight(), area.getWidth(), h),
                juce::Justification::topLeft, true);
}

// Walks down the rows with the same steps as getHeightForWidth, margin, padding, then gap and row
// height, so hits land on the drawn text. A change to the spacing there is needed here too.
void MarkdownParser::BulletPointList::searchInContent (const juce::String& searchText)
{
    const auto indent = getIndent();
    std::vector<juce::Rectangle<float>> found;
    auto y = getTopMargin() + topPadding;

    for (const auto& row : rows)
    {
        y += rowGap;
        updateSearchResults (row.content, searchText, listWidth - indent, { indent, y });

        // Hits are collected row by row because searchResults is the working list for each call;
        // the joined list replaces it at the end.
        for (const auto& r : searchResults)
            found.push_back (r);

        y += row.layout.getHeight();
    }

    searchResults = mergeOverlapping (std::move (found));
}

// Each row ends with a line break, the last one included: "1. One" and "2. Two" for an
// enumeration, "- One" and "- Two" for bullets.
juce::String MarkdownParser::BulletPointList::getTextToCopy() const
{
    juce::String text;

    for (int i = 0; i < rows.size(); ++i)
        text << (kind == Kind::EnumerationList ? juce::String (i + 1) + ". " : juce::String ("- "))
             << rows.getReference (i).content.getText() << "\n";

    return text;
}

juce::String MarkdownParser::BulletPointList::getHtml()
{
    // One counter serves the whole list, so link numbers run on from row to row in the order of
    // the hotspots instead of starting again at 0.
    int linkCounter = 0;
    juce::String items;

    for (const auto& row : rows)
        items << createHtmlTag (markdownRunsToHtml (row.content, linkCounter, MarkdownTextLayout::getLinkBreaks (row.links)), "li");

    return createHtmlTag (items, getListTag());
}

} // namespace vantor
