#pragma once

// Filter subtypes (MultiChannelFilter.h) that use the frequency and Q for
// effects other than a plain filter:
// - RingmodFilterSubType ("ring_mod"): multiplies the signal by a sine at the
//   filter frequency; Q sets the wet amount (0 at Q 0.3, 1 from Q 9.9). The
//   phase is shared by all channels and runs on until reset.
// - PhaseAllpassSubType ("allpass"): six first-order all-pass stages with
//   feedback, added to the input (a phaser's notches without a sweep). Its
//   finite stage states survive reset; the feedback stays below 1.
// - LinkwitzRiley ("linkwitzriley"): a fourth-order Linkwitz-Riley crossover
//   giving the low band, the high band or their (flat) sum; silent until the
//   first coefficient update and for a mode outside 0 to 2.
//
// Channels beyond the 16th pass unfiltered.
//
// Threads: driven by their filter on its processing thread. The ring
// modulator and the all-pass have no lock; the Linkwitz-Riley filter holds
// its spin lock (ui/infrastructure/lockfree/SpinLock.h) for each channel sample and while it writes its
// coefficients, so a coefficient write never falls inside one sample (driven
// through the filter, both happen on its processing thread, so the lock is
// never contended). The static functions are any thread (the names
// allocate).

#include "nodes/filters/FilterDesign.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <array>

namespace vantor
{

struct RingmodFilterSubType
{
    static constexpr int bankIndex = 7;

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    static constexpr std::array<CurveShape, 1> getCurveShapes() noexcept
    {
        return { CurveShape::AllPass };
    }

    void setType (int) noexcept {}

    // Sets the phase to 0.
    void reset (int) noexcept { uptime = 0.0; }

    // The phase increment 2 pi f / rate and the wet amount (Q - 0.3) / 9.6
    // (0 to 1); a rate that is not positive changes nothing.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    double uptimeDelta = 0.0;
    double uptime = 0.0; // radians, never wrapped
    float mix = 1.0f;
};

struct PhaseAllpassSubType
{
    static constexpr int numStages = 6;
    static constexpr int bankIndex = 6;

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    static constexpr std::array<CurveShape, 1> getCurveShapes() noexcept
    {
        return { CurveShape::AllPass };
    }

    void setType (int) noexcept {}

    // The loop around the six stages has a gain of exactly the feedback
    // (all-pass stages and one sample of delay), so it is stable only below
    // 1. (Q - 0.3) * 0.99 / 9.6 passes 1 near the top of the Q range (about
    // 1.0002 at Q 9.999); it is limited to 1 - 1/1024, a margin of 1/1024
    // (about -0.0085 dB of loop gain: ringing at the strongest setting dies
    // away by 60 dB within about 7000 trips round the loop). Values below
    // the limit (Q up to about 9.987) are unchanged.
    static constexpr float maxFeedback = 1.0f - 1.0f / 1024.0f;

    // Sets the channel count. The stage states keep their values, except
    // that a channel (any of the 16) with a state that is no finite number
    // (NaN or infinite input from upstream) is cleared, so that reset brings
    // it back.
    void reset (int n) noexcept;

    // delay = f / (rate / 2) and feedback = (Q - 0.3) * 0.99 / 9.6, at most
    // maxFeedback, for each of the first numChannels channels; a rate that
    // is not positive changes nothing.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    struct Stage
    {
        float a = 0.0f;
        float state = 0.0f;
    };

    struct Channel
    {
        Stage stages[numStages];
        float delay = 0.0f;
        float feedback = 0.0f;
        float lastOutput = 0.0f;
    };

    int numChannels = FilterLimits::maxChannels;
    Channel channels[FilterLimits::maxChannels];

private:
    static float processSample (Channel& ch, float x) noexcept;
};

struct LinkwitzRiley
{
    enum Mode
    {
        LP = 0,
        HP = 1,
        AP = 2
    };

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    static constexpr std::array<CurveShape, 3> getCurveShapes() noexcept
    {
        return { CurveShape::ButterworthLowPass, CurveShape::HighPass, CurveShape::AllPass };
    }

    void setType (int newType) noexcept { type = newType; }

    // Clears both histories of the first n channels.
    void reset (int n) noexcept;

    // Both bands' coefficients at the crossover frequency (Q and gain are
    // not used); a rate that is not positive changes nothing.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    // Both bands advance whatever the mode.
    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    // The previous four inputs and outputs of one band of one channel.
    struct History
    {
        double xm1 = 0.0, xm2 = 0.0, xm3 = 0.0, xm4 = 0.0;
        double ym1 = 0.0, ym2 = 0.0, ym3 = 0.0, ym4 = 0.0;
    };

    double b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0; // shared denominators
    SpinLock lock;
    History highPassStates[FilterLimits::maxChannels];
    History lowPassStates[FilterLimits::maxChannels];
    double lowPassCoefficients[5] = {};
    double highPassCoefficients[5] = {};
    int type = LP;

private:
    double runBand (History& h, const double* a, double x) const noexcept;
    float processSample (int channel, float x) noexcept;
};

} // namespace vantor
