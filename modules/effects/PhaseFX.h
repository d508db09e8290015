#pragma once

// PhaseFX ("PhaseFX"): a stereo phaser of six first-order all-pass stages
// per channel with feedback, its sweep between "Frequency1" and "Frequency2"
// (in either order; one below 0 Hz counts as 0) driven by the chain
// "Phase Modulation" (gain mode, values at audio rate; without a modulator the chain reads 1, so the sweep
// stands at the larger frequency). Output: (1 - Mix) x + Mix (x + all-pass).
//
// Parameters: 0 "Frequency1" (400 Hz), 1 "Frequency2" (1600 Hz), both
// 0 ... 20000 Hz, 2 "Feedback" (0.7, -1 ... 1; the stages get 0.99 of it),
// 3 "Mix" (1, 0 ... 1). A value beyond its range, set or restored, is held
// at the nearer end; one that is no finite number is ignored. A frequency
// change glides linearly over 50 ms of blocks (4 blocks of 512 at
// 44.1 kHz); after the first prepare the range glides up from 0 Hz. The
// effect suspends while its input stays silent.
//
// Value tree: the master effect's tree, then the four parameters, read back
// through the checked reader (a missing one counts as 0: a tree without
// "Mix" restores a dry effect).
//
// Threads: parameters from any thread (atomics; the audio thread takes the
// frequency targets at its next block); applyEffect on the audio thread,
// which processes the channels the buffer has and neither allocates nor
// waits. The chain's value texts may come from the message thread while
// another thread deletes the module.

#include "core/tree/effects/MasterEffectProcessor.h"
#include "core/tree/ModuleLifetimeGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vantor
{

class PhaseFX : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        Frequency1 = 0,
        Frequency2,
        Feedback,
        Mix,
        numParameters
    };

    enum InternalChains
    {
        PhaseModulation = 0,
        numInternalChains
    };

    // One channel's six all-pass stages with feedback.
    class PhaseModulator
    {
    public:
        static constexpr int numStages = 6;

        void setSampleRate (double newRate) noexcept;
        void setRange (float frequency1, float frequency2) noexcept;
        void setFeedback (float f) noexcept { feedback.store (f, std::memory_order_relaxed); }
        float getFeedback() const noexcept { return feedback.load (std::memory_order_relaxed); }

        // d = dmin + (dmax - dmin) v; every stage's a = (1 - d) / (1 + d).
        void setModulation (float v) noexcept;

        float getNextSample (float x) noexcept;

        float getCoefficient() const noexcept { return stages[0].a; }
        float getLowest() const noexcept { return lowest; }
        float getHighest() const noexcept { return highest; }

    private:
        void updateEnds() noexcept;

        struct Stage
        {
            float a = 0.0f, z = 0.0f;
        };

        Stage stages[numStages];
        std::atomic<float> feedback { 0.7f };
        float sampleRate = -1.0f;
        float lowest = 440.0f, highest = 1600.0f;
        float dmin = 0.0f, dmax = 0.0f;
        float lastOutput = 0.0f;
    };

    PhaseFX (MainController* mc, const juce::String& id);
    ~PhaseFX() override;

    static juce::Identifier getClassType() { return juce::Identifier ("PhaseFX"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return true; }

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The audio thread's state (read it while the effect does not render).
    const PhaseModulator& getModulator (int channel) const noexcept { return modulators[channel & 1]; }
    const juce::SmoothedValue<float>& getFrequencyRamp (int index) const noexcept { return ramps[index & 1]; }

private:
    std::atomic<float> values[numParameters];
    juce::SmoothedValue<float> ramps[2];
    PhaseModulator modulators[2];
    double lastSampleRate = 0.0;

    ModuleLifetimeGuard<PhaseFX> lifetime { *this };
};

} // namespace vantor
