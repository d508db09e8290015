#include "nodes/core/DllBoundaryTempoSyncer.h"

#include <algorithm>
#include <cmath>

namespace ostrin::Types
{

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

    playing.store (isPlayingNow, std::memory_order_relaxed);
    ppqPosition.store (position, std::memory_order_relaxed);

    forEachListener ([&] (vantor::TempoListener& l) { l.onTransportChange (isPlayingNow, position); });
}

void DllBoundaryTempoSyncer::onResync (double position)
{
    if (! std::isfinite (position))
        return;

    const vantor::SpinReadWriteLock::ScopedRead sl (lock);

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

void DllBoundaryTempoSyncer::registerItem (vantor::TempoListener* listener)
{
    if (listener == nullptr)
        return;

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
    items[(size_t) n] = listener;
    numItems.store (std::min (n + 1, maxNumNotifiedItems), std::memory_order_relaxed);

    if (n < maxNumNotifiedItems)
        sendCurrentValues (*listener);
}

void DllBoundaryTempoSyncer::deregisterItem (vantor::TempoListener* listener)
{
    if (listener == nullptr)
        return;

    const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

    const auto i = indexOf (listener);

    if (i < 0)
        return;

    const auto last = (size_t) (numItems.load (std::memory_order_relaxed) - 1);
    std::swap (items[(size_t) i], items[last]);
    items[last] = nullptr;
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
