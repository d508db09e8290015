#pragma once

// ComponentWithAdditionalMouseProperties: a component that tells the mouse
// callbacks of scripts what the mouse is on; the extra mouse callbacks of
// the scripted interface let the event's source component (or the nearest
// of its parents that implements this) add its properties to the event
// object before the script is called.
//
// Threads: message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class ComponentWithAdditionalMouseProperties
{
public:
    virtual ~ComponentWithAdditionalMouseProperties() = default;

    // Adds properties for the event to the object (a DynamicObject).
    virtual void attachAdditionalMouseProperties (const juce::MouseEvent& e, juce::var& object) = 0;
};

} // namespace vantor
