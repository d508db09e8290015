#pragma once

// ComponentWithDefinedSize: the interface of display components with a
// fixed size of their own, which the editors that embed them adopt when
// they lay them out.
//
// Threads: the message thread.

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

class ComponentWithDefinedSize
{
public:
    virtual ~ComponentWithDefinedSize() = default;

    // The size the component wants, at (0, 0).
    virtual juce::Rectangle<int> getFixedBounds() const = 0;
};

} // namespace vantor
