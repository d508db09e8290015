#pragma once

// TempoRegistration: how a node object that follows the host's tempo and
// transport (the clock nodes, clock_ramp) holds its place at its network's
// tempo syncer (DllBoundaryTempoSyncer.h). The node keeps one as a member
// and calls registerOnce from every prepare: the first call whose specs
// carry a voice handler with a tempo syncer registers the listener there,
// which hands it the syncer's tempo and then its transport at once (as a
// value for every voice: the hand-over runs outside the voice rendering,
// whatever voice another thread renders meanwhile); every later call
// changes nothing. release removes the listener from the syncer, unless the
// syncer is gone already: the syncer is observed through a weak reference
// (a node that a script holds may outlive its network), so a dead syncer is
// never touched and a live one never keeps a dead entry. The node calls
// release first thing in the destructor of its most derived class (its
// wrapper's, when one wraps it: wrap::data does): the syncer's callbacks
// may run on the audio thread until then, and the destructors of derived
// parts must not run beneath them. The registration's own destructor
// releases as well, for an object destroyed otherwise.
//
//
// The tempo-division parameters of those nodes share two helpers:
// tempoParameter (the "Tempo" declaration: the 24 division names, range
// 0 ... 23, step 1) and tempoIndexOf (a raw value truncated to an index
// kept as it is, so that one outside the table reads the factor of "1/4";
// only bounded so that it fits an int).
//
// Threads: registerOnce, release and the destruction where nodes are
// prepared and destroyed (never the audio thread: the syncer's write side
// waits for its callbacks, and the first weak reference allocates). The
// helpers anywhere.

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

    ~TempoRegistration() { release(); }

    // True when this call registered the listener.
    bool registerOnce (vantor::TempoListener& l, const PrepareSpecs& specs)
    {
        if (syncer != nullptr || specs.voiceHandler == nullptr || specs.voiceHandler->tempoSyncer == nullptr)
            return false;

        syncer = specs.voiceHandler->tempoSyncer;
        syncerAlive = syncer;
        listener = &l;

        const VoiceHandler::ScopedAllVoices allVoices;
        syncer->registerItem (listener);
        return true;
    }

    // As registerOnce, but a later prepare whose specs carry another syncer
    // moves the listener there (it leaves the old one first). True when this
    // call registered.
    bool registerAt (vantor::TempoListener& l, const PrepareSpecs& specs)
    {
        if (specs.voiceHandler == nullptr || specs.voiceHandler->tempoSyncer == nullptr)
            return false;

        if (listener != nullptr && syncer == specs.voiceHandler->tempoSyncer && syncerAlive.get() != nullptr)
            return false;

        release();
        syncer = nullptr;
        return registerOnce (l, specs);
    }

    // Leaves the syncer (waiting for a callback that runs); the syncer is
    // kept, so that no later prepare registers again.
    void release()
    {
        if (listener != nullptr && syncerAlive.get() != nullptr)
            syncer->deregisterItem (listener);

        listener = nullptr;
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
