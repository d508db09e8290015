#include "docs/display/ViewportWithScrollCallback.h"

namespace vantor
{

void ViewportWithScrollCallback::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    visibleArea = newVisibleArea;

    // A listener may delete the viewport: nothing of it is touched after.
    const juce::Component::SafePointer<juce::Component> self (this);

    // Entries whose listener has gone are dropped first.
    listeners.removeIf ([] (const juce::WeakReference<Listener>& l) { return l.get() == nullptr; });

    // A listener's call may change the list: each entry of the snapshot is
    // called only while it is still registered and alive.
    const auto snapshot = listeners;

    for (const auto& entry : snapshot)
    {
        auto* l = entry.get();

        if (l == nullptr || ! listeners.contains (entry))
            continue;

        l->scrolled (visibleArea);

        if (self == nullptr)
            return;
    }

    listeners.removeIf ([] (const juce::WeakReference<Listener>& l) { return l.get() == nullptr; });
}

void ViewportWithScrollCallback::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    for (const auto& entry : listeners)
        if (entry.get() == l)
            return;

    listeners.add (l);
}

void ViewportWithScrollCallback::removeListener (Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

} // namespace vantor
