#pragma once

// DllBoundaryTempoSyncer: the one tempo listener that an object hosting a
// compiled node network registers with the main controller. The network's
// nodes (clock ramps, tempo-synced players ...) never register with the main
// controller themselves; they register with the syncer that the hosting
// object owns by value and hands to the network. The syncer keeps the last
// tempo, play state and song position and passes every change on to its
// listeners in registration order.
//
// - tempoChanged: a tempo equal to the stored one changes nothing and
//   reaches nobody; a tempo that is not a finite positive number is ignored.
// - onTransportChange: reaches the listeners when the play state or the
//   position differs from the stored one.
// - onResync: always reaches the listeners.
//   A position that is not a finite number is ignored by both.
// - registerItem: a listener gets the current tempo and then the current
//   transport at once (so a node registered after the last change still
//   learns them), before any later change reaches it. Registering a listener
//   twice stores it once. The table has 256 entries of which at most 255
//   are notified: with 255 listeners registered, each further one is
//   written into the last entry and hears nothing, neither at registration
//   nor later.
// - deregisterItem: removes the listener (the last counted entry takes its
//   place); an unknown listener changes nothing. Listeners are held weakly,
//   so one destroyed without deregistering is skipped by later callbacks;
//   a weak reference does not make the destruction safe while a callback
//   runs on another thread, so a listener that may be destroyed then
//   deregisters first (in its destructor).
//
// Threads: the callbacks come on the audio thread (the main controller's
// tempo distribution) and, for the first values, on the thread that builds
// the hosting object (the main controller's hand-over, which holds the
// AudioLock as the distribution does, so the two never overlap); they take
// the read side of the syncer's spin lock, never allocate and never block
// for longer than a registration.
// registerItem and deregisterItem come where nodes are built and destroyed
// (message, script or loading thread, never the audio thread): they take the
// write side, waiting for the callbacks inside; the callbacks wait for the
// table change and the hand-over of the current values, nothing else (no
// heap call). A listener may register or deregister from inside its own
// registration callback. From inside a tempo, transport or resync callback
// of the same syncer, a registration or deregistration is refused and
// changes nothing (the write side would wait for ever for the thread's own
// read registration).
//
// Lifetime: the hosting object removes the syncer from the main controller
// (removeTempoListener) before it destroys it. The destructor waits for the
// callbacks inside, but a call that the main controller starts later would
// reach a destroyed object.

#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "ui/lookandfeel/TempoListener.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace ostrin::Types
{

class DllBoundaryTempoSyncer : public vantor::TempoListener
{
public:
    static constexpr int tableSize = 256;
    static constexpr int maxNumNotifiedItems = tableSize - 1;

    DllBoundaryTempoSyncer() = default;
    ~DllBoundaryTempoSyncer() override;

    //==========================================================================
    void tempoChanged (double newTempo) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onResync (double ppqPosition) override;

    //==========================================================================
    void registerItem (vantor::TempoListener* listener);
    void deregisterItem (vantor::TempoListener* listener);

    //==========================================================================
    double getTempo() const noexcept { return bpm.load (std::memory_order_relaxed); }
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }
    double getPpqPosition() const noexcept { return ppqPosition.load (std::memory_order_relaxed); }

    // The number of entries that are notified (at most 255).
    int getNumItems() const noexcept { return numItems.load (std::memory_order_relaxed); }

    // True when the listener is in the table, counted or in the last entry.
    bool isStored (const vantor::TempoListener* listener) const;

private:
    // The counted entry that refers to the listener, -1 without one. The
    // caller holds either side of the lock.
    int indexOf (const vantor::TempoListener* listener) const noexcept;

    // Calls f with every live counted listener, in table order. The caller
    // holds the read side.
    template <typename F>
    void forEachListener (F&& f)
    {
        const auto n = numItems.load (std::memory_order_relaxed);

        for (int i = 0; i < n; ++i)
            if (auto* l = items[(size_t) i].get())
                f (*l);
    }

    // False inside a callback of this syncer on the calling thread (unless
    // the thread holds the write side).
    bool mayChangeTable() const noexcept;

    // The current tempo, then the current transport. Under the write side.
    void sendCurrentValues (vantor::TempoListener& listener);

    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<double> ppqPosition { 0.0 };

    mutable vantor::SpinReadWriteLock lock;

    std::array<juce::WeakReference<vantor::TempoListener>, tableSize> items {};
    std::atomic<int> numItems { 0 };

    JUCE_DECLARE_NON_COPYABLE (DllBoundaryTempoSyncer)
};

} // namespace ostrin::Types
