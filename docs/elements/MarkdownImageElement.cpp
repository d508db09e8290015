// Images: the providers' picture at the layout width, drawn at its natural
// size from halfway into the top margin; GIFs with a play overlay; the
// "img" tag sized by the link's size part.

#include "docs/elements/MarkdownElements.h"

#include "docs/parser/MarkdownHtml.h"

#include <cmath>

namespace vantor
{

// The picture's own link is the single hotspot, at index 0, the number getHtml writes into its
// source.
MarkdownParser::ImageElement::ImageElement (MarkdownParser& parser, int line, const juce::String& altText,
                                            const juce::String& url)
    : Element (parser, line, Kind::ImageElement), imageName (altText), urlText (url), imageURL (juce::File(), url)
{
    LinkHotspot link;
    link.valid = true;
    link.url = imageURL;
    link.displayText = altText;
    hotspots.clearQuick();
    hotspots.add (link);
}

MarkdownParser::ImageElement::~ImageElement() = default;

// Extra data and anchor are removed first, as they would hide the ending. Only the last path
// segment counts: "anims/demo.gif" is a GIF, "gif/demo.png" is not.
bool MarkdownParser::ImageElement::namesGif (const juce::String& text)
{
    const auto path = MarkdownLink::Helpers::removeAnchor (MarkdownLink::Helpers::removeExtraData (text));
    return path.fromLastOccurrenceOf ("/", false, false).endsWith ("gif");
}

// Sets isGif and the image that draw and createComponent depend on. A GIF gets 50 pixels more, so
// a picture 200 high reports 250; without a picture the height is 0.
float MarkdownParser::ImageElement::getHeightForWidth (float width)
{
    if (namesGif (urlText))
        isGif = true;

    const auto extra = isGif ? 50.0f : 0.0f;

    // Only a valid picture is reused for the same width; a failed request is repeated at the next
    // call.
    if (image.isValid() && width == imageWidth)
        return (float) image.getHeight() + extra;

    imageWidth = width;
    image = parent->getImageForLink (imageURL, width);

    return image.isValid() ? (float) image.getHeight() + extra : 0.0f;
}

void MarkdownParser::ImageElement::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Images are drawn with the context's current opacity, so a translucent colour set earlier
    // would otherwise fade the picture.
    g.setOpacity (1.0f);

    if (! image.isValid() || g.getClipBounds().isEmpty())
        return;

    const auto toInt = [] (float v) { return std::isfinite (v) ? (int) juce::jlimit (-2.0e9f, 2.0e9f, v) : 0; };
    // The top is cut to a whole pixel before half the margin is taken off: 120.7 with a margin of
    // 20 gives 110, with a margin of 5 it gives 117.
    const auto y = toInt ((float) toInt (area.getY()) - getTopMargin() * 0.5f);
    g.drawImageAt (image, toInt (area.getX()), y);
}

// Returns null unless getHeightForWidth has recognised a GIF. The player is created once and stays
// owned by this element, so callers must not delete it.
juce::Component* MarkdownParser::ImageElement::createComponent (int)
{
    if (isGif && gifPlayer == nullptr)
        gifPlayer = std::make_unique<GifPlayer> (*this);

    if (gifPlayer != nullptr)
    {
        // The size is set again on each call, since a new width can bring a new picture. A 320 by
        // 200 picture gives 320 by 250, with the same 50 extra pixels as the reported height.
        if (image.isValid())
            gifPlayer->setSize (juce::jmax (50, image.getWidth()), juce::jmax (50, image.getHeight() + 50));
        else
            gifPlayer->setSize (50, 50);
    }

    return gifPlayer.get();
}

juce::String MarkdownParser::ImageElement::getTextToCopy() const
{
    return imageName;
}

void MarkdownParser::ImageElement::addImageLinks (juce::Array<MarkdownLink>& links)
{
    links.add (imageURL);
}

juce::String MarkdownParser::ImageElement::getHtml()
{
    // "50%" is half of 2000 pixels, "0.5" half the page's width, "300px"
    // 300 pixels; 2000 pixels or more is no limit.
    constexpr float fullWidth = 2000.0f;
    auto a = fullWidth;
    const auto size = imageURL.getExtraData();

    if (size.isNotEmpty())
    {
        const auto v = MarkdownLink::Helpers::parseImageSize (size);
        // A negative value is a share of the full width, so -0.5 becomes 1000 pixels; a positive
        // one is kept as it is.
        const auto c = v > 0.0f ? v : -v * fullWidth;
        a = juce::jmin (c, fullWidth);
    }

    juce::String attributes;

    if (a != fullWidth)
    {
        // Up to 1 the value is a fraction of the page, so 0.5 becomes 50%; above that it counts
        // pixels, so 300 becomes 300px.
        if (a <= 1.0f)
            attributes << "style=\"max-width:" << juce::roundToInt (a * 100.0f) << "%;\" ";
        else
            attributes << "style=\"max-width:" << juce::roundToInt (a) << "px;\" ";
    }

    attributes << "src=\"{LINK0}\"";
    return createHtmlTag ({}, "img", attributes);
}

//==============================================================================
void MarkdownParser::ImageElement::GifPlayer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x80));

    // In a 320 by 250 player the circle starts at 110, 75. In the smallest, 50 by 50, it starts at
    // -25, -25 and its edges are cut off.
    const juce::Rectangle<float> circle ((float) ((getWidth() - 100) / 2), (float) ((getHeight() - 100) / 2), 100.0f, 100.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (circle);

    juce::Path triangle;
    triangle.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    // Centred vertically but 5 pixels right of the circle's middle, because the triangle's bulk
    // lies towards its left side.
    const juce::Rectangle<float> symbol (circle.getX() + 30.0f, circle.getY() + 25.0f, 50.0f, 50.0f);
    triangle.applyTransform (triangle.getTransformToScaleToFit (symbol, true));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.fillPath (triangle);
}

void MarkdownParser::ImageElement::GifPlayer::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MarkdownParser::ImageElement::GifPlayer::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MarkdownParser::ImageElement::GifPlayer::mouseDown (const juce::MouseEvent&)
{
    if (auto* viewport = findParentComponentOfClass<ViewportWithScrollCallback>())
        viewport->addListener (this);

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

} // namespace vantor
