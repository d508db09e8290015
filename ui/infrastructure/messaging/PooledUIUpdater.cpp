#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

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
    detachFromUpdater();

    // Under the timer lock: a tick or a posted request reads this reference
    // under it.
    if (auto* u = updater.get())
    {
        const juce::ScopedLock sl (u->timerLock);
        masterReference.clear();
    }
    else
    {
        masterReference.clear();
    }
}

void PooledUIUpdater::SimpleTimer::detachFromUpdater()
{
    detached.store (true, std::memory_order_release);

    if (auto* u = updater.get())
    {
        // Taken only once a tick on another thread has called its timers.
        const juce::ScopedLock sl (u->timerLock);
        applyStartOrStop (*u, false);
    }

    running.store (false, std::memory_order_release);
}

void PooledUIUpdater::SimpleTimer::startOrStop (bool shouldStart)
{
    auto* u = updater.get();

    if (u == nullptr || detached.load (std::memory_order_acquire))
        return;

    wanted.store (shouldStart, std::memory_order_release);

    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        // The request reads the timer under the updater's timer lock, which
        // the timer's destruction takes as well. It applies the latest
        // request: one made on the message thread before it runs holds.
        juce::WeakReference<SimpleTimer> self (this);
        juce::WeakReference<PooledUIUpdater> target (u);

        juce::MessageManager::callAsync ([self, target]
        {
            if (auto* liveUpdater = target.get())
            {
                const juce::ScopedLock sl (liveUpdater->timerLock);

                if (auto* t = self.get())
                    t->applyStartOrStop (*liveUpdater, t->wanted.load (std::memory_order_acquire));
            }
        });

        return;
    }

    const juce::ScopedLock sl (u->timerLock);
    applyStartOrStop (*u, wanted.load (std::memory_order_acquire));
}

void PooledUIUpdater::SimpleTimer::applyStartOrStop (PooledUIUpdater& u, bool shouldStart)
{
    // A detached timer never starts again.
    shouldStart = shouldStart && ! detached.load (std::memory_order_acquire);
    running.store (shouldStart, std::memory_order_release);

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
    : pendingQueue ((size_t) MinimumQueueCapacity)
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

    while (pendingQueue.pop (entry))
        entry = nullptr;

    const juce::ScopedLock sl (timerLock);
    timers.clear();
}

bool PooledUIUpdater::enqueue (Broadcaster& b)
{
    // The broadcaster's anchor exists since its construction: copying the
    // reference only raises a reference count.
    return pendingQueue.push (juce::WeakReference<Broadcaster> (&b));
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

PooledUIUpdater::ScopedTickHold::ScopedTickHold (PooledUIUpdater* u)
    : updater (u)
{
    if (updater != nullptr)
        updater->tickHoldLock.enterWrite();
}

PooledUIUpdater::ScopedTickHold::~ScopedTickHold()
{
    if (updater != nullptr)
        updater->tickHoldLock.exitWrite();
}

namespace
{
thread_local int ticksCallingOut = 0;
} // namespace

bool PooledUIUpdater::isCallingOutFromATick() noexcept
{
    return ticksCallingOut > 0;
}

void PooledUIUpdater::timerCallback()
{
    // While another thread builds a tree the tick is skipped.
    if (! tickHoldLock.tryEnterRead())
        return;

    const juce::ScopeGuard leaveHold { [this] { tickHoldLock.exitRead(); } };

    // A callback may run a modal loop and with it a nested tick, which must
    // not refill the lists this tick is going through: only the outermost
    // tick uses the lists allocated with the updater.
    TimerList nestedTimers;
    ListenerList nestedListeners;
    const auto nested = tickDepth > 0;
    auto& timerSnapshot = nested ? nestedTimers : tickSnapshot;
    auto& listenerSnapshot = nested ? nestedListeners : deliverySnapshot;

    ++tickDepth;
    ++ticksCallingOut;
    const juce::ScopeGuard leaveTick { [this] { --tickDepth; --ticksCallingOut; } };

    {
        const juce::ScopedLock sl (timerLock);

        // Every timer that is started when the tick begins is called once, in
        // start order, unless it is stopped or destroyed by an earlier callback
        // of the same tick; a timer started during the tick is first called at
        // the next one.
        timerSnapshot.clearQuick();
        timerSnapshot.addArray (timers);

        for (auto& ref : timerSnapshot)
            if (auto* t = ref.get())
                if (t->isTimerRunning())
                    t->timerCallback();

        timerSnapshot.clearQuick();

        for (int i = timers.size(); --i >= 0;)
            if (timers.getReference (i).get() == nullptr)
                timers.remove (i);
    }

    deliverPending (pendingQueue.sizeApprox(), listenerSnapshot);
    deliverPending (pendingQueue.sizeApprox(), listenerSnapshot);
}

void PooledUIUpdater::deliverPending (size_t maxEntries, ListenerList& snapshot)
{
    juce::WeakReference<Broadcaster> entry;

    for (size_t n = 0; n < maxEntries; ++n)
    {
        if (! pendingQueue.pop (entry))
            return;

        auto* b = entry.get();

        if (b == nullptr)
            continue;

        b->pending.store (false, std::memory_order_release);

        {
            const BusySpinLock::ScopedLockType sl (b->listenerLock);
            snapshot.clearQuick();
            snapshot.addArray (b->listeners);
        }

        for (auto& l : snapshot)
        {
            // A listener may destroy the broadcaster: stop then.
            if (entry.get() == nullptr)
                break;

            if (auto* listener = l.get())
                listener->handlePooledMessage (b);
        }

        snapshot.clearQuick();
    }

    entry = nullptr;
}

} // namespace vantor
