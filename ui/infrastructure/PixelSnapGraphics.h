#pragma once

// PixelSnapGraphics: a drawing aid made on the stack in a paint call. From
// the graphics context's physical pixel scale and the scales of the
// component and its parents it knows the size of one physical pixel in the
// component's coordinates (`getPixelSize`: the width of a one-pixel line)
// and snaps x and y coordinates to the physical pixel grid as the top-level
// component sees it (`snapX`, `snapY`). It draws nothing itself; callers
// fill through the graphics it holds (`g`). With integer scaling the pixel
// step is a whole number of the component's units.
//
// Threads: message thread (a paint call).

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class PixelSnapGraphics
{
public:
    PixelSnapGraphics (juce::Graphics& graphics, juce::Component& component, bool integerScaling);

    float snapX (float x) const;
    float snapY (float y) const;

    // One physical pixel in the component's coordinates.
    float getPixelSize() const noexcept { return pixelSize; }

    juce::Graphics& g;

private:
    float snap (float v, bool isX) const;

    juce::Component& component;
    juce::Component* const top;
    float pixelSize = 1.0f;
    // One physical pixel in the top-level component's coordinates.
    float topStep = 1.0f;
};

} // namespace vantor
