#pragma once

// Calls into a component from any thread.
//
// - MessageThreadCall::run: calls the function with the component at once on
//   the message thread; from any other thread it posts the call to the
//   message thread with a weak reference to the component, and the call is
//   skipped there when the component has been deleted meanwhile
//   (SafeAsyncCall::callAsyncIfNotOnMessageThread for a component).
// - MessageThreadCall::prepare: makes the component's weak reference on the
//   message thread. JUCE makes a component's weak reference the first time
//   one is asked for, without a lock, so two threads asking for the first
//   one at once race. A component that other threads call into is prepared
//   once on the message thread (in its constructor, say) before any other
//   thread may call run for it; afterwards each run from another thread
//   only shares the existing reference (an atomic count).
// - safeRepaint: repaints the whole component that way.
//
// Threads: prepare on the message thread; run and safeRepaint from any
// thread, for a prepared component that is alive when run is called (its
// weak reference is taken then). The function always runs on the message
// thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

struct MessageThreadCall
{
    static void prepare (juce::Component& component);
    static void run (juce::Component& component, std::function<void (juce::Component&)> function);
};

void safeRepaint (juce::Component& component);

} // namespace vantor
