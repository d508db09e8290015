#pragma once

// VoiceStartModulator: the base of modulators that compute one value per
// note-on (velocity, key number, random, constant ...) and keep it for the
// voice until the voice stops.
//
// A note-on event makes the subclass compute the pending value; the next
// voice start takes it as that voice's value (the note-on is handled before
// the voice starts in the same block). A stopped voice reads -1. With the
// pending-value reset switched on, the pending value becomes -1 after each
// voice start until the next note-on. Before any note-on the pending value is
// 1.0.
//
// Value tree: as TimeVariantModulator ("Intensity", and "Bipolar" unless the
// mode is GainMode); restoring reads "Bipolar" first, then "Intensity".
//
// Threads: events, voice starts and stops on the audio thread; export and
// restore on the thread that loads or saves a state.

#include "core/tree/modulation/Modulation.h"
#include "core/tree/modulation/Modulator.h"

#include <vector>

namespace vantor
{

class VoiceStartModulator : public Modulator,
                            public VoiceModulation
{
public:
    VoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~VoiceStartModulator() override;

    Processor* getProcessor() override { return this; }

    // The value that voice started with; -1 for a stopped voice, 0 for an
    // index outside the voices.
    virtual float getVoiceStartValue (int voiceIndex) const;

    // The value for a note-on event (0 ... 1).
    virtual float calculateVoiceStartValue (const VantorEvent& e) = 0;

    // A note-on computes the pending value; other events are ignored.
    void handleVantorEvent (const VantorEvent& e) override;

    // The voice takes the pending value (also the second display value);
    // returns it.
    float startVoice (int voiceIndex) override;

    // The voice's value becomes -1.
    void stopVoice (int voiceIndex) override;

    // Grows the voices' values (see Modulator).
    bool prepareVoiceStates (int numVoices) override;
    void commitVoiceStates() noexcept override;

    float getPendingValue() const noexcept { return pendingValue; }
    void enablePendingValueReset() noexcept { resetPending = true; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    bool resetPending = false;
    float pendingValue = 1.0f;
    std::vector<float> voiceValues, pendingVoiceValues;
};

} // namespace vantor
