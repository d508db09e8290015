/*
 * Tells listeners about changes to a pool's entries and lists those entries together with the data
 * provider's embedded references. A change is delivered at once on the calling thread, or stored
 * as the pending event for the notifier to deliver later on the message thread. There is one
 * pending slot, so of several asynchronous changes sent before that callback runs, listeners get
 * only the last type and reference.
 */
#include "core/pools/PoolBase.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

namespace vantor
{

PoolBase::PoolBase (ResourceServices* s, FileHandlerBase* handler)
    : services (s),
      parentHandler (handler),
      dataProvider (std::make_unique<DataProvider> (this))
{
    // The weak-reference master is made now: references to archive items
    // are made on loading threads.
    masterReference.getSharedPointer (this);
}

PoolBase::~PoolBase()
{
    // Weak references turn null first, then a queued callback is cancelled; the provider, built
    // with a pointer to this pool, goes while the members still exist.
    masterReference.clear();
    notifier.cancelPendingUpdate();
    dataProvider.reset();
}

void PoolBase::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    addWeakListenerOnce (listeners, listener);
}

void PoolBase::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (listeners, listener);
}

void PoolBase::sendPoolChangeMessage (EventType t, juce::NotificationType n, const PoolReference& ref)
{
    if (n == juce::dontSendNotification)
        return;

    const bool async = n == juce::sendNotificationAsync;

    if (async && skipNotifications.load())
        return;

    {
        const juce::ScopedLock sl (pendingLock);
        lastType = t;
        lastReference = ref;
    }

    if (async)
        notifier.triggerAsyncUpdate();
    else
        deliver (t, ref);
}

void PoolBase::Notifier::handleAsyncUpdate()
{
    EventType t;
    PoolReference ref;

    {
        // Copied out so that listeners run without pendingLock held.
        const juce::ScopedLock sl (pool.pendingLock);
        t = pool.lastType;
        ref = pool.lastReference;
    }

    pool.deliver (t, ref);
}

void PoolBase::deliver (EventType t, const PoolReference& ref)
{
    // The lock is re-entrant, so callbacks can change the list on this thread; other threads wait
    // until the delivery ends.
    const juce::ScopedLock sl (listenerLock);

    // By index: a callback may add or remove listeners of this pool.
    for (int i = 0; i < listeners.size(); ++i)
    {
        auto* l = listeners.getReference (i).get();

        if (l == nullptr)
            continue;

        switch (t)
        {
            case Added:    l->poolEntryAdded(); break;
            case Removed:  l->poolEntryRemoved(); break;
            case Changed:  l->poolEntryChanged (ref); break;
            case Reloaded: l->poolEntryReloaded (ref); break;
            default: break;
        }
    }
}

juce::Array<PoolReference> PoolBase::getListOfAllReferences() const
{
    juce::Array<PoolReference> refs;

    for (int i = 0; i < getNumEntries(); ++i)
        refs.add (getReferenceAt (i));

    if (dataProvider != nullptr)
    {
        for (const auto& r : dataProvider->getListOfEmbeddedReferences())
        {
            // Compared by hash code against the growing list: entries A, B and embedded B, C give
            // A, B, C.
            bool found = false;
            for (const auto& existing : refs)
                found = found || existing.getHashCode() == r.getHashCode();

            if (! found)
                refs.add (r);
        }
    }

    return refs;
}

void PoolBase::setDataProvider (DataProvider* newProvider)
{
    // Resetting to the pointer already owned would delete the provider in use.
    if (newProvider == dataProvider.get())
        return;

    dataProvider.reset (newProvider);
}

//==============================================================================
PoolBase::NotificationDelayer::NotificationDelayer (PoolBase& p, EventType t)
    : pool (p), type (t)
{
    pool.skipNotifications = true;
}

PoolBase::NotificationDelayer::~NotificationDelayer()
{
    // Cleared first, or the closing asynchronous message would be dropped too.
    pool.skipNotifications = false;
    pool.sendPoolChangeMessage (type, juce::sendNotificationAsync, {});
}

} // namespace vantor
