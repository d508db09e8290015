/*
 * Sets up the state that page elements share, and lays out, draws, searches and exports plain
 * paragraphs and draws the ruler line. A paragraph's getHeightForWidth builds the text layout,
 * places the link areas and keeps the width and height it used. Drawing and searching rely on what
 * it left, so it has to run before them. The HTML is made from the paragraph's content instead of
 * the layout.
 */
#include "docs/elements/MarkdownElements.h"

#include "docs/parser/MarkdownHtml.h"

#include <cmath>

namespace vantor
{

// Takes the links the parser has recorded up to now, so they must be recorded before the element
// is made.
MarkdownParser::Element::Element (MarkdownParser& parser, int line, Kind k)
    : parent (&parser), lineNumber (line), kind (k), hotspots (parser.currentHotspots),
      stringWidthFunction (parser.getStringWidthFunction())
{
}

MarkdownParser::TextBlock::TextBlock (MarkdownParser& parser, int line, const juce::AttributedString& text)
    : Element (parser, line, Kind::TextBlock), content (text), layout (text, 0.0f, parser.getStringWidthFunction())
{
}

float MarkdownParser::TextBlock::getHeightForWidth (float width)
{
    if (width == layoutWidth)
        return layoutHeight;

    layout = MarkdownTextLayout (content, width, parent->getStringWidthFunction(), false,
                                 MarkdownTextLayout::getLinkBreaks (hotspots));
    // Only the margin goes into the layout; draw adds the padding through its area, and the link
    // areas get both, 10 + 5 = 15, from getLayoutOrigin.
    layout.addYOffset (getTopMargin());
    layout.styleData = parent->getStyleData();
    layout.updateHotspotAreas (hotspots, getLayoutOrigin().getY());

    layoutWidth = width;
    layoutHeight = layout.getHeight() + 2.0f * padding;
    return layoutHeight;
}

void MarkdownParser::TextBlock::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const juce::Point<float> bandTopLeft (area.getX(), area.getY() - getTopMargin());

    auto textArea = area;
    textArea.removeFromTop (juce::jlimit (0.0f, juce::jmax (0.0f, textArea.getHeight()), padding));
    textArea.removeFromBottom (juce::jlimit (0.0f, juce::jmax (0.0f, textArea.getHeight()), padding));

    drawHighlights (g, textArea, bandTopLeft);
    layout.draw (g, textArea);
}

void MarkdownParser::TextBlock::searchInContent (const juce::String& searchText)
{
    // The search lays the text out as it was drawn: at the layout's width,
    // the first baseline the top margin below the layout's origin.
    updateSearchResults (content, searchText, layoutWidth, getLayoutOrigin().translated (0.0f, getTopMargin()));
}

juce::String MarkdownParser::TextBlock::getHtml()
{
    int linkCounter = 0;
    return createHtmlTag (markdownRunsToHtml (content, linkCounter, MarkdownTextLayout::getLinkBreaks (hotspots)), "p");
}

MarkdownParser::HorizontalRuler::HorizontalRuler (MarkdownParser& parser, int line)
    : Element (parser, line, Kind::HorizontalRuler)
{
}

void MarkdownParser::HorizontalRuler::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (! (area.getWidth() > 0.0f))
        return;

    g.setColour (parent->getStyleData().tableLineColour);
    // Cut to a whole pixel so that the line is not smeared over two: a top of 20.6 gives 21.
    g.fillRect (juce::Rectangle<float> (area.getX(), std::trunc (area.getY() + 1.0f), area.getWidth(), 1.0f));
}

} // namespace vantor
