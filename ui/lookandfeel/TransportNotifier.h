#pragma once

// TransportNotifier: the engine's two lists of TempoListeners (the tempo
// listeners, and the musical-position listeners that follow beats and the
// clock grid), the transport position distributed last, and the notification
// step that runs once per block (and when the script transport forces an
// update): distributePositionInfo compares the new position and the master
// clock's grid result with the last position and tells the listeners what
// changed.
//
// Threads: distributePositionInfo runs on the thread that renders the block
// (audio thread) or the thread of a forced update; it never allocates or
// locks. The list changes allocate and run on other threads while the caller
// holds the engine's audio lock, so that a block never sees a list half
// changed. setLastPosition comes from the block processing after the step.

#include "ui/infrastructure/audio/MasterClock.h"
#include "ui/lookandfeel/TempoListener.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor
{

class TransportNotifier
{
public:
    using PositionInfo = juce::AudioPlayHead::CurrentPositionInfo;
    using ListenerList = juce::Array<juce::WeakReference<TempoListener>>;

    // Each adds the listener unless it is already in the list, and removes
    // every entry of it.
    void addTempoListener (TempoListener* listener);
    void removeTempoListener (TempoListener* listener);
    void addMusicalUpdateListener (TempoListener* listener);
    void removeMusicalUpdateListener (TempoListener* listener);

    const ListenerList& getTempoListeners() const noexcept { return tempoListeners; }
    const ListenerList& getMusicalUpdateListeners() const noexcept { return musicalUpdateListeners; }

    // The position of the last block (JUCE's defaults until the first one:
    // 4/4, stopped, at 0).
    void setLastPosition (const PositionInfo& position) noexcept { lastPosition = position; }
    const PositionInfo& getLastPosition() const noexcept { return lastPosition; }

    // In this order: onResync (when the grid result asks for it),
    // onTransportChange (when the playing state changed or the grid reports
    // its first step), onSignatureChange (when the time signature changed) to
    // the tempo listeners; onBeatChange (when the beat index changed) and
    // onGridChange (when the grid reports a step) to the musical-position
    // listeners. The last position is not changed here.
    void distributePositionInfo (const PositionInfo& position, const MasterClock::GridInfo& gridInfo) const noexcept;

private:

    template <typename Callback>
    static void forEach (const ListenerList& list, Callback&& callback) noexcept
    {
        for (const auto& ref : list)
            if (auto* l = ref.get())
                callback (*l);
    }

    ListenerList tempoListeners;
    ListenerList musicalUpdateListeners;
    PositionInfo lastPosition;
};

} // namespace vantor
