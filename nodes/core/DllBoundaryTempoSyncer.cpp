#include "nodes/core/DllBoundaryTempoSyncer.h"

#include <algorithm>
#include <cmath>

namespace ostrin::Types
{

namespace
{
// The syncers whose callbacks the calling thread is inside (innermost
// first), so that a registration made from inside a callback is refused
// instead of waiting for ever for the read registration of its own thread.
// Static TLS, so that no access allocates (also inside a plug-in library).
struct CallbackScope
{
    explicit CallbackScope (const DllBoundaryTempoSyncer& s) noexcept : syncer (&s), outer (innermost)
    {
        innermost = this;
    }

    ~CallbackScope() { innermost = outer; }

    static bool isInside (const DllBoundaryTempoSyncer& s) noexcept
    {
        for (auto* scope = innermost; scope != nullptr; scope = scope->outer)
            if (scope->syncer == &s)
                return true;

        return false;
    }

    const DllBoundaryTempoSyncer* syncer;
    const CallbackScope* outer;

    static thread_local const CallbackScope* innermost __attribute__ ((tls_model ("initial-exec")));

    JUCE_DECLARE_NON_COPYABLE (CallbackScope)
};

thread_local const CallbackScope* CallbackScope::innermost = nullptr;
} // namespace

DllBoundaryTempoSyncer::~DllBoundaryTempoSyncer()
{
    const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

    for (auto& item : items)
        item = nullptr;

    numItems.store (0, std::memory_order_relaxed);
}

//==============================================================================
void DllBoundaryTempoSyncer::tempoChanged (double newTempo)
{
    if (! (std::isfinite (newTempo) && newTempo > 0.0) || newTempo == bpm.load (std::memory_order_relaxed))
        return;

    const vantor::SpinReadWriteLock::ScopedRead sl (lock);
    const CallbackScope inside (*this);

    bpm.store (newTempo, std::memory_order_relaxed);

    forEachListener ([&] (vantor::TempoListener& l) { l.tempoChanged (newTempo); });
}

void DllBoundaryTempoSyncer::onTransportChange (bool isPlayingNow, double position)
{
    if (! std::isfinite (position))
        return;

    if (isPlayingNow == playing.load (std::memory_order_relaxed)
        && position == ppqPosition.load (std::memory_order_relaxed))
        return;

    const vantor::SpinReadWriteLock::ScopedRead sl (lock);
    const CallbackScope inside (*this);

    playing.store (isPlayingNow, std::memory_order_relaxed);
    ppqPosition.store (position, std::memory_order_relaxed);

    forEachListener ([&] (vantor::TempoListener& l) { l.onTransportChange (isPlayingNow, position); });
}

void DllBoundaryTempoSyncer::onResync (double position)
{
    if (! std::isfinite (position))
        return;

    const vantor::SpinReadWriteLock::ScopedRead sl (lock);
    const CallbackScope inside (*this);

    ppqPosition.store (position, std::memory_order_relaxed);

    forEachListener ([&] (vantor::TempoListener& l) { l.onResync (position); });
}

//==============================================================================
int DllBoundaryTempoSyncer::indexOf (const vantor::TempoListener* listener) const noexcept
{
    const auto n = numItems.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
        if (items[(size_t) i].get() == listener)
            return i;

    return -1;
}

void DllBoundaryTempoSyncer::sendCurrentValues (vantor::TempoListener& listener)
{
    listener.tempoChanged (getTempo());
    listener.onTransportChange (isPlaying(), getPpqPosition());
}

bool DllBoundaryTempoSyncer::mayChangeTable() const noexcept
{
    // Inside a callback of this syncer, the thread holds a read registration
    // that a write scope would wait for; inside its own write scope (a
    // registration's hand-over) it takes nothing and may.
    return lock.isWriteLockedByCurrentThread() || ! CallbackScope::isInside (*this);
}

void DllBoundaryTempoSyncer::registerItem (vantor::TempoListener* listener)
{
    if (listener == nullptr || ! mayChangeTable())
        return;

    // Made and released outside the write side, which the callbacks wait
    // for: the first weak reference to a listener allocates, and the last
    // one to a deleted listener frees.
    juce::WeakReference<vantor::TempoListener> added (listener), replaced;

    // The write side keeps the callbacks out, so the values handed over here
    // are the latest and every later change reaches the listener after them.
    const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

    if (indexOf (listener) >= 0)
    {
        sendCurrentValues (*listener);
        return;
    }

    // A full table: the listener takes the last entry, which is never notified.
    const auto n = numItems.load (std::memory_order_relaxed);
    std::swap (items[(size_t) n], replaced);
    items[(size_t) n] = std::move (added);
    numItems.store (std::min (n + 1, maxNumNotifiedItems), std::memory_order_relaxed);

    if (n < maxNumNotifiedItems)
        sendCurrentValues (*listener);
}

void DllBoundaryTempoSyncer::deregisterItem (vantor::TempoListener* listener)
{
    if (listener == nullptr || ! mayChangeTable())
        return;

    juce::WeakReference<vantor::TempoListener> removed; // released after the write side

    const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

    const auto i = indexOf (listener);

    if (i < 0)
        return;

    const auto last = (size_t) (numItems.load (std::memory_order_relaxed) - 1);
    std::swap (items[(size_t) i], items[last]);
    std::swap (items[last], removed);
    numItems.store ((int) last, std::memory_order_relaxed);
}

bool DllBoundaryTempoSyncer::isStored (const vantor::TempoListener* listener) const
{
    if (listener == nullptr)
        return false;

    const vantor::SpinReadWriteLock::ScopedRead sl (lock);

    return std::any_of (items.begin(), items.end(), [listener] (const auto& item) { return item.get() == listener; });
}

} // namespace ostrin::Types
