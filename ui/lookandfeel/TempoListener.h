#pragma once

// TempoListener: how modules, script objects and interface parts follow the
// engine's tempo, transport, time signature, beats and grid. Every callback
// does nothing by default; listeners are held through weak references, so a
// deleted listener is simply skipped.
//
// Threads: the callbacks come on the thread that renders the block (the
// audio thread), or on the caller's thread for a forced transport update;
// they must not allocate, block or do I/O.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vantor
{

class TempoListener
{
public:
    virtual ~TempoListener() = default;

    virtual void tempoChanged (double newTempo) {}

    virtual void onTransportChange (bool isPlaying, double ppqPosition) {}

    virtual void onResync (double ppqPosition) {}

    // `beatIndex` counts beats in the time signature's note value.
    virtual void onBeatChange (int beatIndex, bool isNewBar) {}

    // `timestamp` is the sample offset of the grid step inside the block.
    virtual void onGridChange (int gridIndex, std::uint16_t timestamp, bool firstGridEventInPlayback) {}

    virtual void onSignatureChange (int numerator, int denominator) {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (TempoListener)
};

} // namespace vantor
