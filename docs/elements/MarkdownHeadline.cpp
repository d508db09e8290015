// Headlines: their margins and anchor, the text in the level's size with an
// optional icon at its left, the rule under levels 1 to 3, and their HTML.

#include "docs/elements/MarkdownElements.h"

#include "docs/parser/MarkdownHtml.h"

#include <cmath>

namespace vantor
{
namespace
{
    // Converting a NaN or an out-of-range float to int is undefined behaviour, so anything not
    // finite becomes 0 and the rest is clamped into int range before the cast drops the fraction.
    int truncatedInt (float v) noexcept
    {
        return std::isfinite (v) ? (int) juce::jlimit (-2.0e9f, 2.0e9f, v) : 0;
    }
}

// The anchor comes from the plain text, so "Getting Started" gives "#getting-started". The level
// is clamped to 1 to 4, which later lookups rely on, and the layout has width 0 until
// getHeightForWidth builds the real one.
MarkdownParser::Headline::Headline (MarkdownParser& parser, int line, int l, const juce::String& imageURLText,
                                    const juce::AttributedString& text, bool first)
    : Element (parser, line, Kind::Headline),
      anchorURL ("#" + text.getText().toLowerCase().replaceCharacter (' ', '-')),
      content (text),
      layout (text, 0.0f, parser.getStringWidthFunction()),
      level (juce::jlimit (1, 4, l)),
      isFirst (first),
      imageURL (juce::File(), imageURLText)
{
    const auto& style = parser.getStyleData();
    // The four levels have consecutive codes: level 1 is firstElementTypeCode itself, level 4 is
    // that plus 3.
    const auto key = firstElementTypeCode + level - 1;
    bool overridden = false;

    for (const auto& m : style.headlineMarginOverrides)
    {
        if (m.elementType == key)
        {
            topMargin = m.marginTop;
            bottomMargin = m.marginBottom;
            overridden = true;
            // The first matching override wins; later entries for the same level are ignored.
            break;
        }
    }

    if (! overridden)
    {
        // Only the step between levels scales with the font. At font size 17, level 1 gets 3 * 5 +
        // 15 = 30 and level 4 gets 15; at size 34, level 1 gets 45.
        topMargin = style.fontSize / 17.0f * (float) ((4 - level) * 5) + 15.0f;
        bottomMargin = 10.0f;
    }

    // Added after the overrides, so an overridden top margin grows by 20 as well.
    if (! isFirst)
        topMargin += 20.0f;
}

float MarkdownParser::Headline::getSizeFactor() const
{
    return parent->getStyleData().headlineSizeFactors[(size_t) (level - 1)];
}

// Rebuilds the layout on each call and stores layoutWidth and the icon, which draw and
// searchInContent read, so it has to run before them. The result includes the bottom margin, which
// draw takes off again, but not the top margin.
float MarkdownParser::Headline::getHeightForWidth (float width)
{
    const auto& style = parent->getStyleData();

    layout = MarkdownTextLayout (content, width, stringWidthFunction, false, MarkdownTextLayout::getLinkBreaks (hotspots));
    layout.styleData = style;

    // The first baseline one heading-font height below the top.
    layout.addYOffset (getSizeFactor() * style.fontSize);

    // These colours go into the layout's own copy of the style, so the parser's style keeps its
    // values.
    auto& own = layout.styleData;
    own.textColour = own.codeColour = own.linkColour = style.headlineColour;
    own.codeBgColour = own.linkBgColour = juce::Colours::white.withAlpha ((juce::uint8) 0x1a);
    layoutWidth = width;

    if (imageURL.getType() != MarkdownLink::Invalid)
    {
        // Icons drawn from paths take the headline's colour.
        struct TextColourScope
        {
            explicit TextColourScope (MarkdownStyleData& s) : style (s), saved (s.textColour) { s.textColour = s.headlineColour; }
            ~TextColourScope() { style.textColour = saved; }

            MarkdownStyleData& style;
            const juce::Colour saved;
        };

        // Has to exist before the icon is requested; its destructor puts the text colour back
        // however the block is left.
        const TextColourScope scope (parent->styleData);
        icon = parent->getImageForLink (imageURL, layout.getHeight());
    }

    return layout.getHeight() + bottomMargin;
}

void MarkdownParser::Headline::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    anchorY = area.getY() - 15.0f;

    // Nothing leaves the area: an icon wider than it is cut at its edge.
    const auto clip = area.getSmallestIntegerContainer();
    // Taken before the area is trimmed, because search hits are measured from the left edge, icon
    // included, and from the top of the margin.
    const juce::Point<float> bandTopLeft (area.getX(), area.getY() - getTopMargin());

    area.removeFromBottom (juce::jlimit (0.0f, juce::jmax (0.0f, area.getHeight()), bottomMargin));

    float lineOffset = 0.0f;

    if (icon.isValid())
    {
        // With a 32 pixel icon in a 400 pixel area the text starts at 32 + 5 = 37, just where the
        // icon, drawn 5 pixels in, ends.
        const auto w = juce::jmin (area.getWidth(), (float) icon.getWidth());

        if (! g.getClipBounds().isEmpty())
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (clip);
            g.drawImageAt (icon, juce::roundToInt (area.getX()) + 5, truncatedInt (area.getY()));
        }

        area.removeFromLeft (juce::jmax (0.0f, w));
        area.removeFromLeft (juce::jlimit (0.0f, juce::jmax (0.0f, area.getWidth()), 5.0f));
        lineOffset = 15.0f;
    }

    drawHighlights (g, area, bandTopLeft);

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);

    // The rule needs some width left after the offset, or its rectangle would be empty or
    // negative.
    if (level <= 3 && area.getRight() > area.getX() + lineOffset)
    {
        g.setColour (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x33));
        const auto left = area.getX() + lineOffset;
        g.fillRect (juce::Rectangle<float> (left, std::trunc (area.getY() + area.getHeight()), area.getRight() - left, 1.0f));
    }

    layout.draw (g, area);
}

void MarkdownParser::Headline::searchInContent (const juce::String& searchText)
{
    // Where draw puts the text: right of the icon, the first baseline one
    // heading-font height below the area's top.
    float x = 0.0f;

    if (icon.isValid() && layoutWidth > 0.0f)
    {
        // Repeats draw's arithmetic, and both must change together or highlights slip off the
        // text. An icon as wide as the layout leaves no room for the 5 pixel gap.
        const auto w = juce::jmin (layoutWidth, (float) icon.getWidth());
        x = w + juce::jmin (5.0f, layoutWidth - w);
    }

    const auto y = getTopMargin() + getSizeFactor() * parent->getStyleData().fontSize;
    updateSearchResults (content, searchText, layoutWidth, { x, y });
}

juce::String MarkdownParser::Headline::getTextToCopy() const
{
    return content.getText();
}

void MarkdownParser::Headline::addImageLinks (juce::Array<MarkdownLink>& links)
{
    if (imageURL.getType() != MarkdownLink::Invalid)
        links.add (imageURL.withExtraData ("256px"));
}

juce::String MarkdownParser::Headline::getHtml()
{
    juce::String iconTag;

    if (imageURL.getType() != MarkdownLink::Invalid)
        iconTag = createHtmlTag ({}, "img", "src=\"" + imageURL.toString (MarkdownLink::HtmlPath) + "\"");

    int linkCounter = 0;
    const auto runs = markdownRunsToHtml (content, linkCounter, MarkdownTextLayout::getLinkBreaks (hotspots));
    // The id is the anchor without its "#", so a link to "#getting-started" finds it.
    return createHtmlTag (iconTag + runs, "h" + juce::String (level), "id=\"" + anchorURL.substring (1) + "\"");
}

} // namespace vantor
