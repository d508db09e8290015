#pragma once

// What the element-kind tests share: a page parsed with a fixed
// string-width function at font size 18, image providers that record what
// they are asked and answer with pictures of given sizes, and the bounds of
// the pixels of one colour in a drawing.

#include "docs/elements/MarkdownElements.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vantor::test
{

// Ten pixels a character, whatever the font.
inline MarkdownParser::StringWidthFunction tenPerCharacter()
{
    return [] (const juce::Font&, const juce::String& s) { return 10.0f * (float) s.length(); };
}

// Opaque colours that tell text, links, headlines and tables apart on a
// transparent picture.
inline MarkdownStyleData opaqueStyle()
{
    MarkdownStyleData s;
    s.textColour = juce::Colour (0xffff0000);
    s.linkColour = juce::Colour (0xff00ff00);
    s.headlineColour = juce::Colour (0xff0000ff);
    s.linkBgColour = juce::Colours::transparentBlack;
    s.codeBgColour = juce::Colours::transparentBlack;
    return s;
}

struct Page
{
    explicit Page (const juce::String& text, const MarkdownStyleData& style = opaqueStyle(), bool footer = false)
        : parser ("", tenPerCharacter())
    {
        parser.setStyleData (style);
        parser.setCreateFooter (footer);
        parser.setNewText (text);
        EXPECT_TRUE (parser.getParseResult().wasOk()) << parser.getParseResult().getErrorMessage();
    }

    template <typename T>
    T& first()
    {
        for (auto* e : parser.getElements())
            if (auto* t = dynamic_cast<T*> (e))
                return *t;

        ADD_FAILURE() << "no element of the kind";
        static T* none = nullptr;
        return *none;
    }

    MarkdownParser parser;
};

// Answers the links it knows with a picture of the stored size (filled with
// the colour), records every request.
struct SizedPictures : public MarkdownParser::ImageProvider
{
    explicit SizedPictures (juce::String providerId = "SizedPictures", int providerPriority = 6)
        : ImageProvider (nullptr), id (std::move (providerId)), priority (providerPriority) {}

    int getPriority() const override { return priority; }
    juce::Identifier getId() const override { return id; }
    ImageProvider* clone (MarkdownParser*) const override { return new SizedPictures (id, priority); }

    juce::Image getImage (const MarkdownLink& link, float width) override
    {
        requests.add (link.toString (MarkdownLink::UrlOnly) + "@" + juce::String (width));
        const auto found = sizes.find (link.toString (MarkdownLink::UrlOnly));

        if (found == sizes.end())
            return {};

        juce::Image image (juce::Image::ARGB, found->second.getX(), found->second.getY(), true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    juce::String id;
    int priority;
    std::map<juce::String, juce::Point<int>> sizes;
    juce::Colour colour { 0xffc03030 };
    juce::StringArray requests;
};

// The smallest rectangle around the pixels whose colour is within 40 per
// channel of c (alpha above 200); empty when there are none.
inline juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Colour c)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (p.getAlpha() > 200 && std::abs (p.getRed() - c.getRed()) < 40 && std::abs (p.getGreen() - c.getGreen()) < 40
                && std::abs (p.getBlue() - c.getBlue()) < 40)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
        }
    }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

// The element laid out at the width and drawn as the renderer draws it: its
// band from y 0, at x 0, on a transparent picture of that width.
inline juce::Image drawElement (MarkdownParser::Element& e, float width, int extraHeight = 20)
{
    const auto h = e.getHeightForWidthCached (width);
    const auto m = e.getTopMargin();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, (int) width), juce::jmax (1, (int) std::ceil (m + h) + extraHeight), true);
    juce::Graphics g (image);
    e.draw (g, { 0.0f, m, width, h });
    return image;
}

} // namespace vantor::test
