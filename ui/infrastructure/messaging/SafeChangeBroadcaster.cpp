/*
 * Registered listeners sit in two weak-reference lists: one walked here by synchronous and
 * asynchronous sends, the other by the pooled updater's tick. An asynchronous send comes back
 * through the dispatcher into sendSynchronousChangeMessage, so both share one loop. Adding and
 * removing change both lists under this class's lock.
 */
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

namespace vantor
{

SafeChangeListener::~SafeChangeListener()
{
    // Empties the references held in the broadcasters' own lists; the pooled lists refer to the
    // base class's separate master.
    masterReference.clear();
}

void SafeChangeListener::handlePooledMessage (PooledUIUpdater::Broadcaster* b)
{
    changeListenerCallback (dynamic_cast<SafeChangeBroadcaster*> (b));
}

SafeChangeBroadcaster::SafeChangeBroadcaster (const juce::String& n)
    : name (n), dispatcher (*this)
{
}

SafeChangeBroadcaster::~SafeChangeBroadcaster()
{
    dispatcher.cancelPendingUpdate();
    masterReference.clear();

    const juce::ScopedLock sl (lock);
    listeners.clear();
}

void SafeChangeBroadcaster::addChangeListener (SafeChangeListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    addWeakListenerOnce (listeners, listener);
    addPooledChangeListener (listener);
}

void SafeChangeBroadcaster::removeChangeListener (SafeChangeListener* listener)
{
    // A null listener matches entries whose listener is gone, so passing null prunes both lists.
    const juce::ScopedLock sl (lock);
    removeWeakListener (listeners, listener);
    removePooledChangeListener (listener);
}

void SafeChangeBroadcaster::removeAllChangeListeners()
{
    dispatcher.cancelPendingUpdate();

    const juce::ScopedLock sl (lock);
    listeners.clearQuick();
    listeners.minimiseStorageOverheads();

    // The pooled list too: removed listeners must not keep receiving pooled
    // messages.
    removeAllPooledChangeListeners();
}

int SafeChangeBroadcaster::getNumChangeListeners() const
{
    const juce::ScopedLock sl (lock);
    return listeners.size();
}

void SafeChangeBroadcaster::sendChangeMessage()
{
    dispatcher.triggerAsyncUpdate();
}

void SafeChangeBroadcaster::sendSynchronousChangeMessage()
{
    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        dispatcher.triggerAsyncUpdate();
        return;
    }

    const juce::ScopedLock sl (lock);

    // With A, B, C and A removing itself at i = 0, B moves to 0 and is called next. A listener
    // added by a callback lands at the end and is called in this same pass.
    for (int i = 0; i < listeners.size();)
    {
        if (auto* l = listeners.getReference (i).get())
        {
            l->changeListenerCallback (this);

            // Advance unless the callback removed this entry (or one before
            // it): the entry now at i has not been called yet.
            if (i < listeners.size() && listeners.getReference (i).get() == l)
                ++i;
        }
        else
        {
            listeners.remove (i);
        }
    }
}

void SafeChangeBroadcaster::enablePooledUpdate (PooledUIUpdater* updater)
{
    setHandler (updater);
}

} // namespace vantor
