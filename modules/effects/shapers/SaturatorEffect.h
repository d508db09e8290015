#pragma once

// SaturatorEffect ("Saturator"): a stereo master effect that drives its
// signal through the soft-clipping curve (1 + k) v / (1 + k |v|), v = x x
// pre-gain, k = 2s / (1 - s), mixed as shaped x post-gain x wet + x x dry.
// The curve amount s is "Saturation" times the modulation chain's value,
// held within 0 ... 0.999 (0 is the identity, 0.999 nearly a hard limit at
// +-1; a negative amount, which would put a pole inside the signal's range,
// acts as 0).
//
// Parameters: 0 "Saturation" (0 ... 1), 1 "WetAmount" (wet share 0 ... 1;
// dry is 1 - wet), 2 "PreGain" and 3 "PostGain" (dB, at most +24; -100 or
// less silences); a value beyond its range, set or restored, is held at the
// nearer end, NaN is ignored. The
// chain "Saturation Modulation" (gain mode, time-variant modulators only)
// is the only child. With values that change inside a block, the amount is
// recomputed per sample except at every eighth sample from the block's
// first, where the previous sample's amount stays.
//
// Value tree: the master effect's tree, then the four parameters (gains in
// dB), read back through the checked reader, a missing one counting as 0
// (a tree without "WetAmount" restores a dry effect).
//
// Threads: parameters from any thread (atomics); applyEffect on the audio
// thread (nothing allocates or waits).

#include "core/tree/effects/MasterEffectProcessor.h"

#include <atomic>

namespace vantor
{

class SaturatorEffect : public MasterEffectProcessor
{
public:
    // The highest PreGain and PostGain in decibels.
    static constexpr float maxGainDecibels = 24.0f;

    enum Parameters
    {
        Saturation = 0,
        WetAmount,
        PreGain,
        PostGain,
        numParameters
    };

    enum InternalChains
    {
        SaturationChain = 0,
        numInternalChains
    };

    SaturatorEffect (MainController* mc, const juce::String& id);

    static juce::Identifier getClassType() { return juce::Identifier ("Saturator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override { return index == WetAmount ? 1.0f : 0.0f; }
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    bool hasTail() const override { return false; }

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The curve amount s for a saturation (times modulation): within 0 ... 0.999.
    static float curveAmount (float saturationTimesModulation) noexcept;

    // k = 2s / (1 - s).
    static float curveFactor (float s) noexcept { return 2.0f * s / (1.0f - s); }

    // The current k (the audio thread's; read it while the effect does not render).
    float getCurveFactor() const noexcept { return k; }

private:
    std::atomic<float> saturation { 0.0f }, wet { 1.0f }, dry { 0.0f }, preGain { 1.0f }, postGain { 1.0f };
    float k = 0.0f;
};

} // namespace vantor
