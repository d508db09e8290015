#pragma once

// StereoEffect ("StereoFX"): a voice effect that pans every voice of its
// sound generator by its own values of the chain "Pan Modulation" (pan mode,
// values at audio rate, time-variant modulators included per voice), scaled
// by "Pan": t = Pan x value, with the balance law of BalanceCalculator. A
// voice is untouched while the chain is bypassed or has no active modulator,
// and a sample pair with t = 0 stays bit-identical. After the voices are
// summed, "Width" (percent) widens or narrows the generator's signal with
// the simple gain's width step (0 % mono, 100 % unchanged).
//
// Parameters: 0 "Pan" (-100 ... 100, initially 100; negative values mirror),
// 1 "Width" (0 ... 200 percent, initially 100); a value beyond, set or
// restored, is held at the nearer end, one that is no finite number is
// ignored. Any other index answers 1.
//
// Value tree: the module's tree, then "Pan" and "Width", read back through
// the checked reader (a missing one counts as 0: no panning, or mono).
//
// Threads: parameters from any thread (atomics); the pan and width on the
// audio thread inside the generator's render (nothing allocates or waits).
// The chain's value texts may come from the message thread while another
// thread deletes the module.

#include "core/tree/ModuleLifetimeGuard.h"
#include "core/tree/effects/VoiceEffectProcessor.h"

#include <atomic>

namespace vantor
{

class StereoEffect : public VoiceEffectProcessor
{
public:
    enum Parameters
    {
        Pan = 0,
        Width,
        numParameters
    };

    enum InternalChains
    {
        BalanceChain = 0,
        numInternalChains
    };

    StereoEffect (MainController* mc, const juce::String& id, int numVoices);
    ~StereoEffect() override;

    static juce::Identifier getClassType() { return juce::Identifier ("StereoFX"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override { return index == Pan || index == Width ? 100.0f : 1.0f; }
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    bool hasTail() const override { return false; }

    // The width, on the summed voices.
    void renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    // The pan, on one voice.
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    std::atomic<float> panAmount { 1.0f }; // (Pan + 100) / 200
    std::atomic<float> widthFactor { 1.0f };

    ModuleLifetimeGuard<StereoEffect> lifetime { *this };
};

} // namespace vantor
