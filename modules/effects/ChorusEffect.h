#pragma once

// ChorusEffect ("Chorus"): a stereo modulated delay with feedback, whose
// delayed signal is subtracted from the dry one (output = 0.53 x - 0.47 y).
// Both channels share one LFO, whose phase runs from -1 to 1 at
// 10^(3 Rate - 2) Hz (frozen at phase 0 while Rate is below 0.01; a step
// of at most one whole cycle per sample); the tap
// sweeps parabolically, tap = (1 - phase^2) x m + o, between o and the total
// delay D = 2000 x Width^2 samples, with depth m = D x Delay and offset
// o = D x (1 - Delay). Feedback g = Feedback x 1.9 - 0.95 feeds the last
// interpolated output back into each channel's 2048-sample ring. Every
// value lies within 0 ... 1 (so |g| is at most 0.95 and D at most 2000
// samples): one beyond, set or restored, is held at the nearer end, and one
// that is no finite number is ignored.
//
// Parameters: 0 "Rate", 1 "Width", 2 "Feedback" (setting it restarts the
// LFO at phase 0), 3 "Delay"; initially 0.3, 0.43, 0.3, 1.0.
//
// Value tree: the master effect's tree, then the four parameters, read back
// through the checked reader (a missing one counts as 0).
//
// Threads: parameters from any thread (the coefficients are atomics; an LFO
// restart is handed over as a flag); applyEffect on the audio thread, which
// processes the channels the buffer has (one or two) and neither allocates
// nor waits.

#include "modules/effects/ChildlessMasterEffect.h"

#include <atomic>

namespace vantor
{

class ChorusEffect : public ChildlessMasterEffect
{
public:
    enum Parameters
    {
        Rate = 0,
        Width,
        Feedback,
        Delay,
        numParameters
    };

    static constexpr int ringSize = 2048;
    static constexpr float wetLevel = 0.47f;

    ChorusEffect (MainController* mc, const juce::String& id);

    static juce::Identifier getClassType() { return juce::Identifier ("Chorus"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return false; }

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // The coefficients (any thread) and the audio thread's LFO phase (read
    // it while the effect does not render).
    float getLfoIncrement() const noexcept { return increment.load (std::memory_order_relaxed); }
    float getDepth() const noexcept { return depth.load (std::memory_order_relaxed); }
    float getOffset() const noexcept { return offset.load (std::memory_order_relaxed); }
    float getFeedbackCoefficient() const noexcept { return feedback.load (std::memory_order_relaxed); }
    float getLfoPhase() const noexcept { return phase; }

    // The tap in samples for an LFO phase.
    float getTap (float lfoPhase) const noexcept { return (1.0f - lfoPhase * lfoPhase) * getDepth() + getOffset(); }

private:
    void calcCoefficients() noexcept;

    std::atomic<float> values[numParameters];

    std::atomic<float> increment { 0.0f }, depth { 0.0f }, offset { 0.0f }, feedback { 0.0f };
    std::atomic<bool> restartLfo { false };

    float rings[2][ringSize] = {};
    float memories[2] = {};
    int writeIndex = 0;
    float phase = 0.0f;
};

} // namespace vantor
