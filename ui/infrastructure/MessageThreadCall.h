#pragma once

// Calls into a component from any thread.
//
// - MessageThreadCall::run: calls the function with the component at once on
//   the message thread; from any other thread it posts the call to the
//   message thread with a weak reference to the component, and the call is
//   skipped there when the component has been deleted meanwhile.
// - safeRepaint: repaints the whole component that way.
//
// Threads: any; the component must be alive when run is called (its weak
// reference is taken then), and the function always runs on the message
// thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

struct MessageThreadCall
{
    static void run (juce::Component& component, std::function<void (juce::Component&)> function);
};

void safeRepaint (juce::Component& component);

} // namespace vantor
