#pragma once

// Listener lists held as weak references: add a listener once, remove every
// entry that names it (removing nullptr drops the entries whose listener is
// gone). The caller guards the list with whatever lock the list needs.
// Threads: any, under the list's own lock.

#include <juce_core/juce_core.h>

namespace vantor
{

/** Adds the listener unless it is null or already in the list; returns true if it was added. */
template <typename ListenerType>
bool addWeakListenerOnce (juce::Array<juce::WeakReference<ListenerType>>& list, ListenerType* listener)
{
    if (listener == nullptr)
        return false;

    for (const auto& ref : list)
        if (ref.get() == listener)
            return false;

    list.add (listener);
    return true;
}

/** Removes every entry naming the listener; returns how many went. */
template <typename ListenerType>
int removeWeakListener (juce::Array<juce::WeakReference<ListenerType>>& list, ListenerType* listener)
{
    int numRemoved = 0;

    for (int i = list.size(); --i >= 0;)
    {
        if (list.getReference (i).get() == listener)
        {
            list.remove (i);
            ++numRemoved;
        }
    }

    return numRemoved;
}

} // namespace vantor
