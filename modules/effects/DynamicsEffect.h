#pragma once

// DynamicsEffect ("Dynamics"): a stereo master effect with three stages in
// series, each switched on and off on its own: a gate, a compressor with
// optional automatic make-up gain and a look-ahead limiter with optional
// make-up gain (the stages of platform/dynamics). Each stage's current gain
// is a read-only parameter for meters: it follows a rising gain at once and
// falls by the factor 0.9999 per sample.
//
// Parameters (index, identifier, unit):
//   0 GateEnabled (> 0.5 on)   1 GateThreshold (dB)    2 GateAttack (ms)
//   3 GateRelease (ms)         4 GateReduction (meter)
//   5 CompressorEnabled        6 CompressorThreshold   7 CompressorRatio (4 = 4:1)
//   8 CompressorAttack         9 CompressorRelease    10 CompressorReduction
//  11 CompressorMakeup        12 LimiterEnabled       13 LimiterThreshold
//  14 LimiterAttack (also the hold and look-ahead)    15 LimiterRelease
//  16 LimiterReduction        17 LimiterMakeup
// The stages start at their own values (gate 0 dB, 1 / 100 ms; compressor
// 0 dB, 1:1, 10 / 100 ms; limiter 0 dB, 1 / 10 ms); getDefaultValue answers
// the defaults of the user controls. Thresholds are kept within -100 ...
// 100 dB (no level lies beyond them; past them the limiter's gain and the
// make-up gains would overflow). The ratio becomes the compressor's
// factor 1 / ratio; a ratio below 1 (also the 0 that a tree without
// "CompressorRatio" restores) compresses nothing and never boosts, while
// the parameter keeps the value as given; a ratio that is no finite number
// is not taken. Make-up: the compressor's 10^(-(1 - 1 / ratio) x
// threshold / 20), the limiter's 10^(-threshold / 20); 1 while switched off.
// Switching the limiter on or off cross-fades over one block between the
// plain and the limited signal. While on, the limiter delays the signal by
// its look-ahead, the attack in samples (getLatencySamples).
//
// Value tree: the master effect's tree and the 15 stored parameters (the
// meters are not stored), read back through the checked reader, a missing
// one counting as 0.
//
// Threads: parameters from any thread (flags, meters and make-up gains are
// atomics, the stages' values relaxed atomics); prepare while the effect
// does not render; applyEffect on the audio thread, which neither allocates
// nor waits (the cross-fade's scratch lives on its stack).

#include "modules/effects/ChildlessMasterEffect.h"
#include "platform/dynamics/SimpleDynamics.h"

#include <atomic>

namespace vantor
{

class DynamicsEffect : public ChildlessMasterEffect
{
public:
    enum Parameters
    {
        GateEnabled = 0,
        GateThreshold,
        GateAttack,
        GateRelease,
        GateReduction,
        CompressorEnabled,
        CompressorThreshold,
        CompressorRatio,
        CompressorAttack,
        CompressorRelease,
        CompressorReduction,
        CompressorMakeup,
        LimiterEnabled,
        LimiterThreshold,
        LimiterAttack,
        LimiterRelease,
        LimiterReduction,
        LimiterMakeup,
        numParameters
    };

    DynamicsEffect (MainController* mc, const juce::String& id);

    static juce::Identifier getClassType() { return juce::Identifier ("Dynamics"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return false; }

    // The limiter's look-ahead (its attack in samples) while it is on.
    int getLatencySamples() const noexcept override
    {
        return limiterEnabled.load (std::memory_order_relaxed) ? limiter.getHoldLength() : 0;
    }

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // For tests and displays.
    float getCompressorMakeupGain() const noexcept { return compressorMakeupGain.load (std::memory_order_relaxed); }
    float getLimiterMakeupGain() const noexcept { return limiterMakeupGain.load (std::memory_order_relaxed); }
    bool isLimiterSwitchPending() const noexcept { return limiterSwitchPending.load (std::memory_order_relaxed); }
    const platform::dynamics::SimpleComp& getCompressor() const noexcept { return compressor; }
    const platform::dynamics::SimpleLimit& getLimiter() const noexcept { return limiter; }

private:
    void updateCompressorMakeup() noexcept;
    void updateLimiterMakeup() noexcept;

    void processGate (float* l, float* r, int numSamples) noexcept;
    void processCompressor (float* l, float* r, int numSamples) noexcept;
    void processLimiter (float* l, float* r, int numSamples) noexcept;
    void processLimiterSwitch (float* l, float* r, int numSamples) noexcept;

    platform::dynamics::SimpleGate gate;
    platform::dynamics::SimpleComp compressor;
    platform::dynamics::SimpleLimit limiter;

    std::atomic<float> ratio { 1.0f };
    std::atomic<bool> gateEnabled { false }, compressorEnabled { false }, limiterEnabled { false };
    std::atomic<bool> limiterSwitchPending { false };
    std::atomic<bool> compressorMakeup { false }, limiterMakeup { false };
    std::atomic<float> gateMeter { 0.0f }, compressorMeter { 0.0f }, limiterMeter { 0.0f };
    std::atomic<float> compressorMakeupGain { 1.0f }, limiterMakeupGain { 1.0f };
};

} // namespace vantor
