#pragma once

// TempoRegistration: how a node object that follows the host's tempo and
// transport (the clock nodes, clock_ramp) holds its place at its network's
// tempo syncer (DllBoundaryTempoSyncer.h). The node keeps one as a member
// and calls registerOnce from every prepare: the first call whose specs
// carry a voice handler with a tempo syncer registers the listener there,
// which hands it the syncer's tempo and then its transport at once; every
// later call changes nothing. Destroying the registration (a member goes
// before the bases of its object, so the listener still stands) removes the
// listener from the syncer, unless the syncer is gone already: the syncer
// is observed through a weak reference (a node that a script holds may
// outlive its network), so a dead syncer is never touched and a live one
// never keeps a dead entry.
//
//
// The tempo-division parameters of those nodes share two helpers:
// tempoParameter (the "Tempo" declaration: the 24 division names, range
// 0 ... 23, step 1) and tempoIndexOf (a raw value truncated to an index
// kept as it is, so that one outside the table reads the factor of "1/4";
// only bounded so that it fits an int).
//
// Threads: registerOnce and the destruction where nodes are prepared and
// destroyed (never the audio thread: the syncer's write side waits for its
// callbacks, and the first weak reference allocates). The helpers anywhere.

#include "nodes/core/DllBoundaryTempoSyncer.h"
#include "nodes/core/ParameterRange.h"
#include "nodes/core/PerVoiceData.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>

namespace nodalis
{

class TempoRegistration
{
public:
    TempoRegistration() = default;

    ~TempoRegistration()
    {
        if (listener != nullptr && syncerAlive.get() != nullptr)
            syncer->deregisterItem (listener);
    }

    // True when this call registered the listener.
    bool registerOnce (vantor::TempoListener& l, const PrepareSpecs& specs)
    {
        if (syncer != nullptr || specs.voiceHandler == nullptr || specs.voiceHandler->tempoSyncer == nullptr)
            return false;

        syncer = specs.voiceHandler->tempoSyncer;
        syncerAlive = syncer;
        listener = &l;
        syncer->registerItem (listener);
        return true;
    }

    // The syncer registered with (null before the first registration).
    ostrin::Types::DllBoundaryTempoSyncer* getSyncer() const noexcept { return syncer; }

private:
    ostrin::Types::DllBoundaryTempoSyncer* syncer = nullptr;
    juce::WeakReference<vantor::TempoListener> syncerAlive;
    vantor::TempoListener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TempoRegistration)
};

// "Tempo" with the division names and the index as its default.
inline ParameterData tempoParameter (int defaultIndex)
{
    ParameterData p ("Tempo");
    p.setParameterValueNames (vantor::TempoSyncer::getTempoNames());
    p.defaultValue = (float) defaultIndex;
    return p;
}

// A finite raw value as an index (truncated, not limited to the table).
inline int tempoIndexOf (double value) noexcept
{
    return (int) juce::jlimit (-1.0e6, 1.0e6, std::trunc (value));
}

} // namespace nodalis
