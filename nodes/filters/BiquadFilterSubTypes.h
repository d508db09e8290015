#pragma once

// Filter subtypes (MultiChannelFilter.h) of first and second order:
// - StaticBiquadSubType ("biquad"): one JUCE biquad per channel with six
//   modes from JUCE's IIRCoefficients designs.
// - SimpleOnePoleSubType ("one_pole"): a first-order low-pass or high-pass
//   per channel.
//
// Every subtype keeps its state for 16 channels; channels beyond the 16th
// pass unfiltered.
//
// Threads: the subtypes are driven by their filter, on its processing thread
// (see MultiChannelFilter.h); the static functions are any thread (the names
// allocate). Each biquad channel filter (juce::IIRFilter) also takes its own
// spin lock for a coefficient change, a reset and a block, so that a
// coefficient write never falls inside a block of that channel; frames take
// no lock. Driven through the filter, all of these calls come from its
// processing thread, so the lock is never contended.

#include "nodes/filters/FilterDesign.h"

#include <array>

namespace vantor
{

struct StaticBiquadSubType
{
    enum Mode
    {
        LowPass = 0,   // Butterworth, Q 1/sqrt(2) whatever Q is
        HighPass = 1,  // Butterworth (the curve is drawn with the target Q)
        LowShelf = 2,
        HighShelf = 3,
        Peak = 4,
        ResoLow = 5    // low-pass with Q
    };

    static constexpr int bankIndex = 4;

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    static constexpr std::array<CurveShape, 6> getCurveShapes() noexcept
    {
        return { CurveShape::ButterworthLowPass, CurveShape::HighPass, CurveShape::LowShelf,
                 CurveShape::HighShelf, CurveShape::Peak, CurveShape::LowPass };
    }

    // Stores the mode and clears the state of every prepared channel.
    void setType (int newType) noexcept;

    // Prepares n channels (at most 16) and clears their state.
    void reset (int n) noexcept;

    // The coefficients of the mode, handed to every prepared channel; an
    // unknown mode keeps the previous ones (handed over again). A gain
    // factor below -100 dB counts as -100 dB, one above +100 dB as +100 dB;
    // a rate that is not positive changes nothing.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    // A channel that never received coefficients passes its block unchanged.
    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    int numChannels = FilterLimits::maxChannels;
    juce::IIRCoefficients coefficients;
    juce::IIRFilter filters[FilterLimits::maxChannels];
    int type = LowPass;
};

struct SimpleOnePoleSubType
{
    enum Mode
    {
        LP = 0,
        HP = 1
    };

    static constexpr int bankIndex = 5;

    static juce::Identifier getTypeId();
    static juce::StringArray getModeNames();

    // The curve is no biquad: the record carries frequency / sample rate
    // and the mode as its first two floats and the one-pole magnitude as
    // its function (one stage).
    static CurveCoefficients makeCurveCoefficients (double sampleRate, double frequency, int type) noexcept;

    // The display's magnitude function: object is the curve record, x the
    // frequency as a fraction of the sample rate; the magnitude flag is not
    // read (the curve has magnitudes only). It is the magnitude of the
    // digital filter that processSamples runs (low-pass, or the input minus
    // the low-pass).
    static double magnitude (void* object, bool magnitudeWanted, double x) noexcept;

    void setType (int newType) noexcept { type = newType; }

    // Clears the previous output of the first n channels.
    void reset (int n) noexcept;

    // x = exp(-2 pi f / rate), a0 = 1 - x, b1 = -x; a rate that is not
    // positive changes nothing.
    void updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept;

    // Mode 0 outputs the low-pass, mode 1 the input minus the low-pass, any
    // other mode leaves the samples as they are.
    void processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame (float* frame, int numFrameChannels) noexcept;

    int type = LP;
    int numChannels = FilterLimits::maxChannels;
    float lastValues[FilterLimits::maxChannels] = {};
    float a0 = 0.0f;
    float b1 = 0.0f;

private:
    float processSample (int channel, float input) noexcept
    {
        const float y = a0 * input - b1 * lastValues[channel];
        lastValues[channel] = y;
        return type == LP ? y : input - y;
    }
};

} // namespace vantor
