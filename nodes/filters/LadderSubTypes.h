#pragma once

// Four-pole resonant low-pass subtypes (MultiChannelFilter.h). Neither reads
// the gain, and their modes change nothing but the drawn curve.
// - LadderSubType ("ladder"): four one-pole stages in single precision, the
//   last fed back to the input; the stage coefficient is limited to 0.8
//   (reached at about 5615 Hz at 44.1 kHz), the feedback to 0.3 to 4.
// - MoogFilterSubType ("moog"): a Moog-style four-pole filter in double
//   precision in which every pole adds 0.3 times its previous input and the
//   resonance feedback falls as the cutoff rises.
//
// Channels beyond the 16th pass unfiltered.
//
// Threads: driven by their filter on its processing thread (no locks); the
// static functions are any thread (the names allocate).

#include "nodes/filters/FilterDesign.h"

#include <array>

namespace vantor
{

struct LadderSubType
{
    static constexpr int bankIndex = 1;

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    static constexpr std::array<CurveShape, 1> getCurveShapes() noexcept
    {
        return { CurveShape::LowPass4 };
    }

    void setType (int) noexcept {}

    // Clears the four stages of the first n channels.
    void reset (int n) noexcept;

    // cutoff = 2 pi f / rate (0 to 0.8), resonance = Q / 2 (0.3 to 4); a
    // rate that is not positive changes nothing.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    struct Stages
    {
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    };

    Stages stages[FilterLimits::maxChannels];
    float cutoff = 0.0f;
    float resonance = 0.0f;

private:
    float processSample (Stages& s, float x) const noexcept;
};

struct MoogFilterSubType
{
    enum Mode
    {
        OnePole = 0,
        TwoPoles = 1,
        FourPoles = 2
    };

    static constexpr int bankIndex = 0;

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    static constexpr std::array<CurveShape, 3> getCurveShapes() noexcept
    {
        return { CurveShape::ButterworthLowPass, CurveShape::LowPass, CurveShape::LowPass4 };
    }

    // Cleared state, coefficients for 20000 Hz at 44100 Hz and Q 1.
    MoogFilterSubType() noexcept;

    void setType (int) noexcept {}

    // Clears the eight states of the first n channels.
    void reset (int n) noexcept;

    // cutoff = f / (rate / 2), resonance = Q / 2 (at most 4), f = 1.16 *
    // cutoff; a rate that is not positive changes nothing.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    // The previous input and output of the four poles, one entry per channel.
    double in1[FilterLimits::maxChannels] = {}, in2[FilterLimits::maxChannels] = {};
    double in3[FilterLimits::maxChannels] = {}, in4[FilterLimits::maxChannels] = {};
    double out1[FilterLimits::maxChannels] = {}, out2[FilterLimits::maxChannels] = {};
    double out3[FilterLimits::maxChannels] = {}, out4[FilterLimits::maxChannels] = {};

    double f = 0.0;
    double f4 = 0.0;
    double oneMinusF = 0.0;
    double feedback = 0.0;
    double cutoff = 0.0;
    double resonance = 0.0;

private:
    float processSample (int channel, double x) noexcept;
};

} // namespace vantor
