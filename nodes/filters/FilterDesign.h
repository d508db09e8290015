#pragma once

// What the filter engine (MultiChannelFilter.h) and its subtypes share: the
// parameter limits, the modulation mapping of the frequency, the curve shapes
// that subtypes assign to their modes and the curve record for the filter
// display, which is the filter data object's coefficient record.
//
// Threads: any (pure functions and constants).

#include "ui/data/FilterDataObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace vantor
{

// The curve of one filter as a filter data object stores it per source: five
// coefficients of one second-order section (b0, b1, b2, a1, a2 over a0), the
// number of identical sections (1 or 2) and, for curves that are no biquad,
// a magnitude function.
using CurveCoefficients = FilterDataObject::CoefficientData;

// How a subtype draws one of its modes (the codes are stored by owners).
enum class CurveShape : int
{
    ButterworthLowPass = 0, // low-pass with Q 1/sqrt(2)
    LowPass = 1,            // low-pass with the target Q
    HighPass = 2,           // high-pass with the target Q
    BandPass = 3,           // band-pass with Q 1/sqrt(2)
    Peak = 4,               // peak with the target Q and gain factor
    LowShelf = 5,           // low shelf, the same arguments
    HighShelf = 6,          // high shelf, the same arguments
    AllPass = 7,            // all-pass with the target Q
    LowPass4 = 8            // the low-pass with the target Q, twice
};

struct FilterLimits
{
    static constexpr int maxChannels = 16;

    static constexpr double minFrequency = 20.0;
    static constexpr double maxFrequency = 20000.0;

    // The coefficients are designed below this fraction of the sample rate
    // (the bilinear designs turn unstable at half the rate).
    static constexpr double maxFrequencyRatio = 0.49;

    static constexpr double minQ = 0.3;
    static constexpr double maxQ = 9.999;

    static constexpr double minGain = -18.0;
    static constexpr double maxGain = 18.0;

    // -100 dB and +100 dB: where a design takes the square root or the
    // logarithm of the gain factor, factors below -100 dB (0 and negative
    // ones included) count as -100 dB and factors above +100 dB (reached
    // only through modulation values far beyond 1) as +100 dB, so that the
    // factor stays a finite float.
    static constexpr double minGainFactor = 1.0e-5;
    static constexpr double maxGainFactor = 1.0e5;

    static constexpr int framesPerUpdate = 64;

    // A ramp is counted in coefficient updates, one per 64 samples.
    static constexpr double rampStepsPerSecondAndHz = 1.0 / 64.0;

    // The longest ramp in steps (a bound for absurd smoothing times).
    static constexpr int maxRampSteps = 1 << 24;

    static bool isUsableSampleRate (double sampleRate) noexcept
    {
        return sampleRate > 0.0 && std::isfinite (sampleRate);
    }

    // 20 to 20000 Hz and, at a usable rate, not above 0.49 times the rate.
    static double limitDesignFrequency (double frequency, double sampleRate) noexcept
    {
        frequency = juce::jlimit (minFrequency, maxFrequency, frequency);

        if (isUsableSampleRate (sampleRate))
            frequency = juce::jmin (frequency, maxFrequencyRatio * sampleRate);

        return frequency;
    }

    // The gain factor a design uses: -100 dB to +100 dB (a NaN gives
    // -100 dB).
    static double limitGainFactor (double gainFactor) noexcept
    {
        return gainFactor > minGainFactor ? juce::jmin (gainFactor, maxGainFactor) : minGainFactor;
    }

    // A block's modulation value, or the value that leaves the parameter
    // unmodulated when it is no finite number (a NaN would otherwise pass
    // the clamps and stay in the filter's state).
    static double finiteModValue (double modValue, double unmodulated) noexcept
    {
        return std::isfinite (modValue) ? modValue : unmodulated;
    }

    // The frequency normalised linearly over 20 to 20000 Hz, offset by the
    // bipolar value, scaled by the modulation value, mapped back to Hz and
    // clamped to 20 to 20000 Hz.
    static double modulateFrequency (double frequency, double bipolarModValue, double modValue) noexcept
    {
        constexpr double span = maxFrequency - minFrequency;
        constexpr double inverseSpan = 5.005005005005005e-05; // 1 / 19980

        const double normalised = (frequency - minFrequency) * inverseSpan + bipolarModValue;
        return juce::jlimit (minFrequency, maxFrequency, minFrequency + normalised * modValue * span);
    }

    // floor(rate / 64 * seconds), 0 without a usable rate or time.
    static int rampSteps (double sampleRate, double smoothingTime) noexcept
    {
        if (! isUsableSampleRate (sampleRate) || ! (smoothingTime > 0.0))
            return 0;

        const double steps = std::floor (sampleRate * rampStepsPerSecondAndHz * smoothingTime);
        return steps < (double) maxRampSteps ? (int) steps : maxRampSteps;
    }
};

// The loops of a subtype with a per-sample kernel float (int channel, float
// sample): every channel of the buffer up to numChannels (at most 16) over
// the range, channel by channel, or each channel of a frame.
template <class Kernel>
void filterChannels (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels, Kernel&& kernel) noexcept
{
    const int n = juce::jmin (buffer.getNumChannels(), numChannels, FilterLimits::maxChannels);

    for (int c = 0; c < n; ++c)
    {
        auto* s = buffer.getWritePointer (c, startSample);

        for (int i = 0; i < numSamples; ++i)
            s[i] = kernel (c, s[i]);
    }
}

template <class Kernel>
void filterFrame (float* frame, int numFrameChannels, Kernel&& kernel) noexcept
{
    const int n = juce::jmin (numFrameChannels, FilterLimits::maxChannels);

    for (int c = 0; c < n; ++c)
        frame[c] = kernel (c, frame[c]);
}

// The curve record of a shape from JUCE's biquad designs at the given rate,
// frequency, Q and gain factor (limited by limitGainFactor as in the audio
// path, then as a float); any code outside the list is drawn as a
// Butterworth low-pass. The caller passes a usable rate and a frequency
// below half of it.
CurveCoefficients makeCurveCoefficients (CurveShape shape, double sampleRate, double frequency, double q, double gainFactor) noexcept;

// The record of a single JUCE coefficient set with the given stage count.
CurveCoefficients toCurveCoefficients (const juce::IIRCoefficients& c, int numStages) noexcept;

} // namespace vantor
