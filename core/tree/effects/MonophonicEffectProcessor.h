#pragma once

// MonophonicEffectProcessor: an effect that runs on the summed output of its
// sound generator's voices in every sub-block (after the voices, before the
// master effects), in steps of at most 64 samples. Its modulation follows
// the voices monophonically: every voice start, stop and reset of the
// generator restarts, stops or resets voice 0 of its buffered chains.
//
// Display values: the peaks of the rendered range of channels 0 and 1 are
// the module's second and fourth display values.
//
// Threads: rendering and the voice operations on the audio thread (nothing
// there allocates or locks); construction and prepare as every effect.

#include "core/tree/effects/EffectProcessor.h"

namespace vantor
{

class MonophonicEffectProcessor : public EffectProcessor
{
public:
    static constexpr int maxStepSize = 64;

    MonophonicEffectProcessor (MainController* mc, const juce::String& id);
    ~MonophonicEffectProcessor() override;

    // The chain render for voice 0, then applyEffect in steps of at most 64
    // samples, then the display peaks.
    void renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::Path getSymbol() const override { return createSymbol (2); }

    virtual void startMonophonicVoice();

    // A voice start with its start event (what the effect chain calls): the
    // base restarts voice 0 as above.
    virtual void startMonophonicVoice (const VantorEvent& e);

    virtual void stopMonophonicVoice();
    virtual void resetMonophonicVoice();

    // The effect's processing of the buffer range.
    virtual void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;
};

} // namespace vantor
