#pragma once

// Rendering helpers of the look-and-feel tests: drawings go through JUCE's
// software renderer into ARGB images and are compared with the PNGs in
// tests/ui/lookandfeel/images (tests/support/display/ImageComparison.h).

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor::test
{

inline juce::Image renderImage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    draw (g);
    return image;
}

inline juce::Image renderComponent (juce::Component& c)
{
    return renderImage (c.getWidth(), c.getHeight(), [&c] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
}

inline juce::String matchesReference (const juce::Image& image, const juce::String& name)
{
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/lookandfeel/images"),
                                  testHome().getChildFile ("lookandfeel-renders"), name);
}

// Whether two renders are the same pixel for pixel.
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    const auto d = compareImages (a, b, 0);
    return d.sizeMatches && d.pixelsOutside == 0;
}

inline bool isEmptyImage (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

} // namespace vantor::test
