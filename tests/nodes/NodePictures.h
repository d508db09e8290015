#pragma once

// The graph editor's in-process pictures: a component painted with its
// children over the editor's background (0xff1b1b1b) and compared with a
// stored PNG (by default "tests/ui/images/<name>.png" of the source tree) at
// the in-process tolerance unless another is given; the rendering goes to
// <test home>/<renderFolder> for a look.
//
// Threads: the message thread.

#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::test
{

// An empty component gives a 1 × 1 image.
inline juce::Image renderOverGraphBackground (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1b1b1b));
    c.paintEntireComponent (g, true);
    return image;
}

// Empty when the picture matches, else what differs.
inline juce::String matchesStoredPicture (juce::Component& c, const juce::String& renderFolder, const juce::String& name,
                                          const ImageTolerance& tolerance = {},
                                          const juce::String& imageFolder = "tests/ui/images")
{
    return checkAgainstReference (renderOverGraphBackground (c), juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile (imageFolder),
                                  testHome().getChildFile (renderFolder), name, tolerance);
}

} // namespace vantor::test
