#pragma once

// Listener lists held as weak references: add a listener once, remove every
// entry that names it (removing nullptr drops the entries whose listener is
// gone), call every listener. The caller guards the list with whatever lock
// the list needs.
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

/** Calls f (listener) for every listener of the list in order and drops the
    entries whose listener is gone. A listener may add or remove listeners
    from its call (the size is read again on every pass): one that removed
    itself leaves its place to the next, which is called in turn. */
template <typename ListenerType, typename Function>
void callWeakListeners (juce::Array<juce::WeakReference<ListenerType>>& list, Function&& f)
{
    int i = 0;

    while (i < list.size())
    {
        if (auto* l = list.getReference (i).get())
        {
            f (*l);

            if (i < list.size() && list.getReference (i).get() == l)
                ++i;
        }
        else
        {
            list.remove (i);
        }
    }
}

} // namespace vantor
