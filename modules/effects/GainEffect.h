#pragma once

// GainEffect ("SimpleGain"): a master effect on its sound generator's summed
// stereo signal with smooth gain changes, a short static delay per channel,
// stereo width by mid/side processing, a constant-power balance and a
// polarity switch. Gain, delay, width and balance each have a modulation
// chain (children 0 to 3, in that order). At its initial values (0 dB, no
// delay, 100 % width, centre, polarity unchanged) the signal passes
// bit-identical.
//
// Parameters (what getAttribute answers / what setInternalAttribute takes):
//   0 "Gain"           decibels, at most +24; held as a linear factor
//                      (-100 dB or less, or no number: 0)
//   1 "Delay"          milliseconds, at least 0; both delay lines follow
//                      (at most 16383 samples), also when the effect is
//                      prepared at another rate
//   2 "Width"          percent, 0 ... 200; held as a factor (x / 100)
//   3 "Balance"        -100 (left) ... 100 (right)
//   4 "InvertPolarity" 1 or 0; any value other than 0 switches it on
// A value beyond its range, set or restored, is held at the nearer end;
// Delay, Width and Balance ignore a value that is no finite number. Any
// other index answers 1 and takes nothing; every default is 0.
//
// One block (applyEffect, on the routed channels): polarity; the gain chain's
// block value times the gain factor becomes the target of both gain ramps,
// which move linearly over 50 ms from wherever they are; the delay chain's
// block value times Delay is the delay time (Delay itself once the chain has
// no active modulator), every change cross-faded over one prepared block;
// delay lines (always running, so that they hold the latest input: a delay
// of 0 returns the input itself) and ramps per channel; mid/side width
// (only with a width other than 100 %); the balance through a one-pole
// smoother at block rate (1000 ms), times the pan chain's value when that
// chain is active. With
// only one routed channel, delay and gain run on that channel and width and
// balance, which need a pair, are left out.
//
// Value tree: the master effect's tree, then "Gain" (dB), "Delay" (ms),
// "Width" (percent), "Balance" and "InvertPolarity" (1.0 or 0.0); every
// stored number is read through the checked reader's conversions, a missing
// one counting as 0 (a tree without "Width" restores a mono effect).
//
// Threads: construction, prepare and restore on the thread that builds or
// changes the module tree; applyEffect on the audio thread (nothing there
// allocates or waits: the delay lines are set there, from Delay and the
// delay chain's value, at every block, and nowhere else but at prepare);
// the parameter setters and getters from any thread (the values are
// atomic). The chains' value texts (the modulated
// parameter's value; the percentage once the module is gone) may be called
// on the message thread while another thread deletes the module.

#include "core/tree/effects/MasterEffectProcessor.h"
#include "core/tree/ModuleLifetimeGuard.h"
#include "scripting/dsp/DelayLine.h"
#include "scripting/dsp/Smoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vantor
{

class GainEffect : public MasterEffectProcessor
{
public:
    // The highest Gain in decibels.
    static constexpr float maxGainDecibels = 24.0f;

    enum Parameters
    {
        Gain = 0,
        Delay,
        Width,
        Balance,
        InvertPolarity,
        numParameters
    };

    enum InternalChains
    {
        GainChain = 0,
        DelayChain,
        WidthChain,
        BalanceChain,
        numInternalChains
    };

    GainEffect (MainController* mc, const juce::String& id);
    ~GainEffect() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SimpleGain"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int) const override { return 0.0f; }
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return false; }

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The width step: mid = (L + R) / 2, side = (R - L) x width / 2,
    // L = mid - side, R = mid + side (also the stereo effect's).
    static void applyWidth (float* l, float* r, int numSamples, float width) noexcept;

    //==========================================================================
    // State for tests and displays (the gain ramps are the audio thread's:
    // read them only while the effect does not render).
    float getGainFactor() const noexcept { return gainFactor.load (std::memory_order_relaxed); }
    const juce::SmoothedValue<float>& getGainRamp (int channel) const noexcept { return gainRamps[channel & 1]; }
    const GainDelayLine& getDelayLine (int channel) const noexcept { return delayLines[channel & 1]; }
    const Smoother& getBalanceSmoother() const noexcept { return balanceSmoother; }

private:
    // The block's value of a chain: its control-rate value at the start, or
    // its constant while it has no values.
    float getChainValue (int chainIndex, int startSample) const noexcept;

    // Both delay lines to Delay times the Delay chain's last value (a fade
    // only when that changes their delay).
    void updateDelayTime() noexcept;

    void installTextConverters();

    std::atomic<float> gainFactor { 1.0f };
    std::atomic<float> delayMs { 0.0f };
    std::atomic<float> delayChainValue { 1.0f }; // the Delay chain's value of the last block
    std::atomic<float> widthFactor { 1.0f };
    std::atomic<float> balance { 0.0f };
    std::atomic<bool> invertPolarity { false };

    juce::SmoothedValue<float> gainRamps[2];
    Smoother balanceSmoother;
    GainDelayLine delayLines[2];

    // The value texts' hold on the module; the last member, released first.
    ModuleLifetimeGuard<GainEffect> lifetime { *this };
};

} // namespace vantor
