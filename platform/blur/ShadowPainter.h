#pragma once

// ShadowPainter: a shadow painter that keeps what it rendered. It draws a
// list of shadows (ShadowKit.h) around a path, or around the outline of a
// text, into a graphics context: the shadows are rendered onto an image of
// the context's physical pixels covering the path and what the shadows
// reach, and that image is drawn. The image is kept and rendered again only
// when the path, the shadow list or the context's scale changes, so a box
// that paints the same shadow again and again blurs it once.
//
// The outer kind draws each shadow as a drop shadow (the shape's own area
// is left to whatever is drawn over it), the inner kind as an inner shadow
// clipped to the shape. The kind of each shadow is the painter's; the
// parameters' inner flags are not consulted.
//
// Threads: the thread that paints (message thread); one painter is never
// shared between threads.

#include "platform/blur/ShadowKit.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vantor::platform::blur
{

class ShadowPainter
{
public:
    explicit ShadowPainter (bool innerKind) : inner (innerKind) {}

    bool isInnerKind() const noexcept { return inner; }

    // Draws the shadows of the list, one after the other by index, around
    // the path (in the context's coordinates). An empty list or path draws
    // nothing and keeps the cached image.
    void draw (juce::Graphics& g, const juce::Path& path, const std::vector<ShadowParameters>& shadows);

    // The same around a text's outline laid out in an area (getTextPath).
    void drawForText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      juce::Rectangle<float> area, juce::Justification justification,
                      const std::vector<ShadowParameters>& shadows);

    // How many times this painter rendered its image (for tests and
    // benchmarks: a repeated paint of an unchanged box renders none).
    int getNumRenders() const noexcept { return numRenders; }

    // Forgets the image.
    void reset();

    // The largest image side rendered, in physical pixels: a path beyond it
    // is drawn without shadow (a script's huge box must not allocate
    // gigabytes).
    static constexpr int maxImageSide = 4096;

private:
    bool sameList (const std::vector<ShadowParameters>& shadows) const;
    void render (const juce::Path& path, const std::vector<ShadowParameters>& shadows, float scale);

    const bool inner;
    juce::Path cachedPath;
    std::vector<ShadowParameters> cachedShadows;
    float cachedScale = 0.0f;
    juce::Image image;
    juce::Rectangle<float> imageArea;
    int numRenders = 0;
};

} // namespace vantor::platform::blur
