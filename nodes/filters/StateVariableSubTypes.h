#pragma once

// State-variable filter subtypes (MultiChannelFilter.h):
// - StateVariableFilterSubType ("svf"): a resonant state-variable filter in
//   single precision with low-pass, high-pass, band-pass and notch outputs of
//   one structure (damping k = 1 - 0.99 * Q / 10) and an all-pass mode on the
//   trapezoidal state-variable filter (R = 1 / (2 Q)).
// - StateVariableEqSubType ("svf_eq"): the linear trapezoidal state-variable
//   filter with mixed outputs in double precision: low-pass, high-pass,
//   shelves and bell with a gain. Its coefficients glide towards new values
//   by 1 % per sample (shared by all channels), from 0 at construction, so a
//   new filter fades in.
//
// Channels beyond the 16th pass unfiltered.
//
// Threads: driven by their filter on its processing thread (no locks); the
// static functions are any thread (the names allocate).

#include "nodes/filters/FilterDesign.h"

#include <array>

namespace vantor
{

struct StateVariableFilterSubType
{
    enum Mode
    {
        LP = 0,
        HP = 1,
        BP = 2,
        Notch = 3,
        Allpass = 4
    };

    static constexpr int bankIndex = 2;

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    // The notch is drawn as a band-pass.
    static constexpr std::array<CurveShape, 5> getCurveShapes() noexcept
    {
        return { CurveShape::LowPass, CurveShape::HighPass, CurveShape::BandPass,
                 CurveShape::BandPass, CurveShape::AllPass };
    }

    void setType (int newType) noexcept { type = newType; }

    // Clears the three states of the first n channels.
    void reset (int n) noexcept;

    // The all-pass coefficients in mode 4, the others in every other mode; a
    // rate that is not positive changes nothing. The gain is not used.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    // A mode outside 0 to 4 leaves the samples as they are.
    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    int type = LP;
    float previousInputs[FilterLimits::maxChannels] = {};
    float bandStates[FilterLimits::maxChannels] = {};
    float lowStates[FilterLimits::maxChannels] = {};

    float k = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, a4 = 0.0f;

    float apFeedback = 0.0f; // 2R + g
    float apNorm = 0.0f;     // 1 / (2Rg + 1 + g^2)
    float apG = 0.0f;
    float apR = 0.0f;

private:
    float processSample (int channel, float x) noexcept;
};

struct StateVariableEqSubType
{
    enum Mode
    {
        LowPass = 0,
        HighPass = 1,
        LowShelf = 2,
        HighShelf = 3,
        Peak = 4
    };

    static constexpr double glideFactor = 0.99;
    static constexpr double glideStep = 0.010000000000000009; // 1 - 0.99 in double

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    static constexpr std::array<CurveShape, 5> getCurveShapes() noexcept
    {
        return { CurveShape::LowPass, CurveShape::HighPass, CurveShape::LowShelf,
                 CurveShape::HighShelf, CurveShape::Peak };
    }

    void setType (int newType) noexcept { type = newType; }

    // Clears the states of the first n channels; the coefficients in use
    // keep their values.
    void reset (int n) noexcept;

    // The target coefficients. A gain factor below -100 dB counts as
    // -100 dB, one above +100 dB as +100 dB; a mode outside the list keeps
    // its output mix and recomputes the filter with k = 1 / Q; a rate that
    // is not positive changes nothing.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    // One glide step per sample index, then every channel of that sample.
    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    struct Coefficients
    {
        double m0 = 0.0, m1 = 0.0, m2 = 0.0; // the output mix
        double a1 = 0.0, a2 = 0.0, a3 = 0.0; // the filter
    };

    struct ChannelState
    {
        double ic1eq = 0.0;
        double ic2eq = 0.0;
    };

    int type = LowPass;
    double A = 1.0;     // the amplitude: the square root of the gain factor
    double sqrtA = 1.0;
    Coefficients target;
    Coefficients current;
    ChannelState states[FilterLimits::maxChannels];

private:
    void glide() noexcept;
    float processSample (ChannelState& s, double x) const noexcept;
};

} // namespace vantor
