#pragma once

// EnvelopeModulator: the base of modulators that render a value stream per
// voice block by block (AHDSR, table and simple envelopes, MPE gestures ...),
// or one shared stream when "Monophonic" is on.
//
// Attributes: 0 "Monophonic" (default off), 1 "Retrigger" (default on for a
// new envelope). A modulator chain files an envelope under its monophonic or
// polyphonic envelopes by the "Monophonic" flag when the envelope is added
// and whenever its bypass state changes; switching the flag alone does not
// move an envelope that is already in a chain.
//
// Per-voice state lives in ModulatorState objects that the subclass creates
// (createSubclassedState) and keeps in `states` (one per voice) and
// `monophonicState`. In monophonic mode the envelope tracks the held keys
// (each note counted once). An all-notes-off event stops every voice.
//
// Intensity changes apply at once (no ramp), unlike time-variant modulators.
//
// Value tree: the "Processor" tree; for a plain envelope (not a modulator
// chain) "Monophonic" and "Retrigger" (as 1.0 / 0.0) and, unless the mode is
// GainMode, "Bipolar"; for every envelope and chain "Intensity". Restoring a
// tree without "Retrigger" switches retrigger off; without "Intensity" gives
// 1.0.
//
// Threads: rendering, events, voice starts and stops on the audio thread;
// attributes and restore from the message or loading thread (plain flags,
// written without a lock).

#include "core/tree/modulation/Modulation.h"
#include "core/tree/modulation/Modulator.h"

#include <atomic>
#include <bitset>
#include <memory>

namespace vantor
{

class EnvelopeModulator : public Modulator,
                          public VoiceModulation,
                          public TimeModulation
{
public:
    enum Parameters
    {
        Monophonic = 0,
        Retrigger,
        numEnvelopeParameters
    };

    // The state of one voice; subclasses add what they need.
    struct ModulatorState
    {
        explicit ModulatorState (int voice) : index (voice) {}
        virtual ~ModulatorState() = default;

        int index;
    };

    EnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~EnvelopeModulator() override;

    Processor* getProcessor() override { return this; }

    //==========================================================================
    virtual bool isPlaying (int voiceIndex) const = 0;

    // Clears the second display value when the voice is the last started one.
    virtual void reset (int voiceIndex);

    // A new state object for the voice.
    virtual ModulatorState* createSubclassedState (int voiceIndex) const = 0;

    // Defaults; subclasses override both.
    float startVoice (int voiceIndex) override { return 1.0f; }
    void stopVoice (int voiceIndex) override {}

    // True when monophonic or while the newest voice is rendered.
    bool shouldUpdatePlotter() const override;

    //==========================================================================
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    // Monophonic key tracking, then all-notes-off for an all-notes-off event.
    void handleVantorEvent (const VantorEvent& e) override;

    // Renders voice v (0 for a monophonic envelope) onto
    // destination[startIndex ... startIndex + numValues) using scratch for the
    // raw values. Control-rate indexes.
    void render (int voiceIndex, float* destination, float* scratch, int startIndex, int numValues);

    // Stores both values, sets the control rate, and makes intensity changes
    // apply without a ramp.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // Without skip the voice restarts its envelope.
    void resetVoiceModulation (bool skip, int voiceIndex) override;

    bool isMonophonic() const noexcept { return monophonic.load (std::memory_order_relaxed); }
    bool shouldRetrigger() const noexcept { return retrigger.load (std::memory_order_relaxed); }
    int getNumPressedKeys() const noexcept { return numPressedKeys; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

protected:
    // One state per voice and the monophonic state (voice -1), made by
    // createSubclassedState; called by the subclass's constructor.
    void createVoiceStates (int numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            states.add (createSubclassedState (i));

        monophonicState.reset (createSubclassedState (-1));
    }

    // The state a voice renders with: the monophonic state in monophonic
    // mode, else the voice's own (null outside the states).
    template <class State>
    State* getStateAs (int voiceIndex) const noexcept
    {
        if (isMonophonic())
            return static_cast<State*> (monophonicState.get());

        return juce::isPositiveAndBelow (voiceIndex, states.size()) ? static_cast<State*> (states.getUnchecked (voiceIndex)) : nullptr;
    }

    juce::OwnedArray<ModulatorState> states;
    std::unique_ptr<ModulatorState> monophonicState;

private:
    bool isPlainEnvelope() const;

    std::atomic<bool> monophonic { false };
    std::atomic<bool> retrigger { true };
    std::bitset<128> pressedKeys;
    juce::uint8 numPressedKeys = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EnvelopeModulator)
};

} // namespace vantor
