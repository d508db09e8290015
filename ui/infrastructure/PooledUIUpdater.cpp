#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 // The pending queue orders its slots with standalone fences, which the
 // thread sanitizer build warns about; the queue's atomics keep the order.
 #pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "ui/infrastructure/PooledUIUpdater.h"
#include "ui/infrastructure/WeakListenerList.h"

namespace vantor
{

//==============================================================================
PooledUIUpdater::Broadcaster::Broadcaster()
{
    // Creates the weak-reference anchor now, so that a send (perhaps on the
    // audio thread) never has to allocate it.
    const juce::WeakReference<Broadcaster> anchor (this);
    juce::ignoreUnused (anchor);
}

PooledUIUpdater::Broadcaster::~Broadcaster()
{
    masterReference.clear();
    handler = nullptr;

    const BusySpinLock::ScopedLockType sl (listenerLock);
    listeners.clear();
}

void PooledUIUpdater::Broadcaster::setHandler (PooledUIUpdater* updater)
{
    handler = updater;
}

void PooledUIUpdater::Broadcaster::addPooledChangeListener (Listener* l)
{
    const BusySpinLock::ScopedLockType sl (listenerLock);
    addWeakListenerOnce (listeners, l);
}

void PooledUIUpdater::Broadcaster::removePooledChangeListener (Listener* l)
{
    const BusySpinLock::ScopedLockType sl (listenerLock);
    removeWeakListener (listeners, l);
}

void PooledUIUpdater::Broadcaster::removeAllPooledChangeListeners()
{
    const BusySpinLock::ScopedLockType sl (listenerLock);
    listeners.clear();
}

int PooledUIUpdater::Broadcaster::getNumPooledChangeListeners() const
{
    const BusySpinLock::ScopedLockType sl (listenerLock);
    return listeners.size();
}

void PooledUIUpdater::Broadcaster::sendPooledChangeMessage()
{
    if (pending.load (std::memory_order_acquire))
        return;

    auto* u = handler.get();

    if (u == nullptr)
        return;

    // Test-and-set: of several threads marking at once, one queues the entry.
    if (pending.exchange (true, std::memory_order_acq_rel))
        return;

    if (! u->enqueue (*this))
        pending.store (false, std::memory_order_release);
}

//==============================================================================
PooledUIUpdater::SimpleTimer::SimpleTimer (PooledUIUpdater* u, bool shouldStart)
    : updater (u)
{
    const juce::WeakReference<SimpleTimer> anchor (this);
    juce::ignoreUnused (anchor);

    if (u != nullptr && shouldStart)
        start();
}

PooledUIUpdater::SimpleTimer::~SimpleTimer()
{
    stop();
    updater = nullptr;
    masterReference.clear();
}

void PooledUIUpdater::SimpleTimer::startOrStop (bool shouldStart)
{
    auto* u = updater.get();

    if (u == nullptr)
        return;

    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        juce::WeakReference<SimpleTimer> self (this);

        juce::MessageManager::callAsync ([self, shouldStart]
        {
            if (auto* t = self.get())
                if (auto* liveUpdater = t->updater.get())
                    t->applyStartOrStop (*liveUpdater, shouldStart);
        });

        return;
    }

    applyStartOrStop (*u, shouldStart);
}

void PooledUIUpdater::SimpleTimer::applyStartOrStop (PooledUIUpdater& u, bool shouldStart)
{
    running.store (shouldStart, std::memory_order_release);

    const juce::ScopedLock sl (u.timerLock);

    if (shouldStart)
    {
        for (auto& t : u.timers)
            if (t.get() == this)
                return;

        u.timers.add (juce::WeakReference<SimpleTimer> (this));
    }
    else
    {
        for (int i = u.timers.size(); --i >= 0;)
            if (u.timers.getReference (i).get() == this)
                u.timers.remove (i);
    }
}

//==============================================================================
PooledUIUpdater::PooledUIUpdater()
    // Room for the minimum plus one partly filled block for each of 16
    // sending threads; allocated once, never grown by a send.
    : pendingQueue ((size_t) MinimumQueueCapacity + 16 * PendingQueueTraits::BLOCK_SIZE)
{
    const juce::WeakReference<PooledUIUpdater> anchor (this);
    juce::ignoreUnused (anchor);

    timers.ensureStorageAllocated (64);
    tickSnapshot.ensureStorageAllocated (64);
    deliverySnapshot.ensureStorageAllocated (16);

    start (30);
}

PooledUIUpdater::~PooledUIUpdater()
{
    masterReference.clear();
    stop();

    juce::WeakReference<Broadcaster> entry;

    while (pendingQueue.try_dequeue (entry))
        entry = nullptr;

    const juce::ScopedLock sl (timerLock);
    timers.clear();
}

bool PooledUIUpdater::enqueue (Broadcaster& b)
{
    // The broadcaster's anchor exists since its construction: copying the
    // reference only raises a reference count.
    return pendingQueue.try_enqueue (juce::WeakReference<Broadcaster> (&b));
}

int PooledUIUpdater::getNumStartedTimers() const
{
    const juce::ScopedLock sl (timerLock);
    int n = 0;

    for (auto& t : timers)
        if (auto* timer = t.get())
            n += timer->isTimerRunning() ? 1 : 0;

    return n;
}

void PooledUIUpdater::timerCallback()
{
    {
        const juce::ScopedLock sl (timerLock);

        // Every timer that is started when the tick begins is called once, in
        // start order, unless it is stopped or destroyed by an earlier callback
        // of the same tick; a timer started during the tick is first called at
        // the next one.
        tickSnapshot.clearQuick();
        tickSnapshot.addArray (timers);

        for (auto& ref : tickSnapshot)
            if (auto* t = ref.get())
                if (t->isTimerRunning())
                    t->timerCallback();

        tickSnapshot.clearQuick();

        for (int i = timers.size(); --i >= 0;)
            if (timers.getReference (i).get() == nullptr)
                timers.remove (i);
    }

    deliverPending (pendingQueue.size_approx());
    deliverPending (pendingQueue.size_approx());
}

void PooledUIUpdater::deliverPending (size_t maxEntries)
{
    juce::WeakReference<Broadcaster> entry;

    for (size_t n = 0; n < maxEntries; ++n)
    {
        if (! pendingQueue.try_dequeue (entry))
            return;

        auto* b = entry.get();

        if (b == nullptr)
            continue;

        b->pending.store (false, std::memory_order_release);

        {
            const BusySpinLock::ScopedLockType sl (b->listenerLock);
            deliverySnapshot.clearQuick();
            deliverySnapshot.addArray (b->listeners);
        }

        for (auto& l : deliverySnapshot)
        {
            // A listener may destroy the broadcaster: stop then.
            if (entry.get() == nullptr)
                break;

            if (auto* listener = l.get())
                listener->handlePooledMessage (b);
        }

        deliverySnapshot.clearQuick();
    }

    entry = nullptr;
}

} // namespace vantor
