#pragma once

// ViewportWithScrollCallback: a juce::Viewport that stores its visible area
// and tells a list of listeners about every change of it (the markdown
// renderer keeps its scroll position this way; previews derive from it and
// do their own work before calling visibleAreaChanged of this class).
//
// Listeners are held by weak reference, in the order they were added, each
// once. A listener destroyed without being removed is dropped at the next
// notification. A listener may add or remove listeners, itself included,
// from inside scrolled: the notification walks a snapshot taken when it
// starts, skips the entries removed (or destroyed) meanwhile, and reaches
// listeners added meanwhile only from the next notification on. When a
// listener deletes the viewport the walk ends; juce::Viewport itself reads
// its scroll bars after the notification of a scroll, so a listener must
// not delete the viewport from inside a call that a scroll made.
//
// Threads: message thread only (as every juce::Viewport).

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class ViewportWithScrollCallback : public juce::Viewport
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void scrolled (juce::Rectangle<int> visibleArea) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    ViewportWithScrollCallback() = default;

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    // Appends the listener unless it is registered already.
    void addListener (Listener* l);

    // Removes every entry of the listener; the others keep their order.
    void removeListener (Listener* l);

    juce::Rectangle<int> getStoredVisibleArea() const noexcept { return visibleArea; }
    int getNumListenerEntries() const noexcept { return listeners.size(); }

private:
    juce::Rectangle<int> visibleArea;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewportWithScrollCallback)
};

} // namespace vantor
