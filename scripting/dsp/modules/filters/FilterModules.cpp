/*
 * Turns parameter values into filter coefficients and runs blocks through them in place. In the
 * second-order filter, construction, preparation and accepted setter calls all end in
 * updateCoefficients, which takes double-precision values from computeCoefficients, rounds them,
 * tests the rounded set and loads it into both channels' filters. The all-pass computes no
 * formula: its setter aims a ramp per channel, and a two-channel block takes one step from each.
 * Filter states carry over from block to block, so blocks must arrive in order.
 */
#include "scripting/dsp/modules/filters/FilterModules.h"

#include "scripting/dsp/modules/ModuleSupport.h"

#include <cmath>

namespace vantor::ScriptingDsp
{

namespace
{

const char* const biquadNames[] = { "Frequency", "Q", "Gain", "Mode" };
const char* const allpassNames[] = { "DelayLeft", "DelayRight", "SmoothingTime" };

float limitedCoefficient (float c) noexcept
{
    return juce::jlimit (-Allpass::maxCoefficient, Allpass::maxCoefficient, c);
}

// One channel through the first-order all-pass.
void processAllpass (float* x, int numSamples, float c, float& state) noexcept
{
    auto s = state;

    for (int i = 0; i < numSamples; ++i)
    {
        // Putting y into the next line gives s = c * s + (1 - c * c) * x, so c is the pole. With c
        // = 0.5, state 0 and input 1, 0, 0 the output is -0.5, 0.75, 0.375. y needs its own
        // variable because the state update still reads the input in x[i].
        const auto y = s - c * x[i];
        s = c * y + x[i];
        x[i] = y;
    }

    state = s;
}

} // namespace

//==============================================================================
Biquad::Biquad()
{
    // Loads the default 20 kHz low pass, so that a block processed before the first preparation is
    // filtered too.
    updateCoefficients();
}

bool Biquad::computeCoefficients (int filterMode, double f, double quality, double linearGain, double fs,
                                  std::array<double, 5>& result) noexcept
{
    if (! (fs > 0.0) || ! std::isfinite (fs) || filterMode < LowPass || filterMode >= numModes)
        return false;

    // NaN fails every comparison, so jlimit and jmax would hand it on; it is replaced first. The
    // upper limit stays short of half the rate, where the tangent below has its pole: at 44.1 kHz
    // it is 22005.9 Hz.
    f = std::isnan (f) ? 2.0 : juce::jlimit (2.0, 0.499 * fs, f);
    quality = std::isnan (quality) ? 0.01 : juce::jmax (quality, 0.01);
    // The floor keeps A above 0, because the peak formula divides by it. Gain 0 gives A = 0.001,
    // Gain 16 gives A = 4.
    const auto A = std::sqrt (std::isnan (linearGain) ? 0.000001 : juce::jlimit (0.000001, (double) maxGainFactor, linearGain));
    const auto sqrt2 = std::sqrt (2.0);

    double b0, b1, b2, a0 = 1.0, a1, a2;

    if (filterMode == LowPass || filterMode == HighPass)
    {
        const auto t = std::tan (juce::MathConstants<double>::pi * f / fs);
        // Taking the tangent or its reciprocal lets both modes share c and a2, with just the signs
        // of b1 and a1 differing. For a low pass at a quarter of the rate t = n = 1: c is about
        // 0.293, b1 0.586, a1 0 and a2 0.172, so the gain at 0 Hz is 1.172 / 1.172 = 1.
        const auto n = filterMode == LowPass ? 1.0 / t : t;
        const auto c = 1.0 / (1.0 + sqrt2 * n + n * n);

        b0 = c;
        b1 = filterMode == LowPass ? 2.0 * c : -2.0 * c;
        b2 = c;
        a1 = filterMode == LowPass ? 2.0 * c * (1.0 - n * n) : 2.0 * c * (n * n - 1.0);
        a2 = c * (1.0 - sqrt2 * n + n * n);
    }
    else
    {
        const auto w = juce::MathConstants<double>::twoPi * f / fs;
        const auto cosW = std::cos (w);
        const auto sinW = std::sin (w);

        if (filterMode == Peak)
        {
            // At the centre frequency the gain is A * A, the Gain set; with Gain 1 numerator and
            // denominator are equal and the signal passes unchanged.
            const auto alpha = sinW / (2.0 * quality);
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * cosW;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha / A;
        }
        else
        {
            const auto beta = std::sqrt (A) * sinW / quality;

            if (filterMode == LowShelf)
            {
                // At 0 Hz the numerator sums to 4 * A * A * (1 - cosW) and the denominator to 4 *
                // (1 - cosW), so low frequencies get A * A = Gain.
                b0 = A * ((A + 1.0) - (A - 1.0) * cosW + beta);
                b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW);
                b2 = A * ((A + 1.0) - (A - 1.0) * cosW - beta);
                a0 = (A + 1.0) + (A - 1.0) * cosW + beta;
                a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosW);
                a2 = (A + 1.0) + (A - 1.0) * cosW - beta;
            }
            else
            {
                // The low shelf with the sign of cosW turned: the gain of A * A now sits at half
                // the sample rate, and 0 Hz keeps 1.
                b0 = A * ((A + 1.0) + (A - 1.0) * cosW + beta);
                b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW);
                b2 = A * ((A + 1.0) + (A - 1.0) * cosW - beta);
                a0 = (A + 1.0) - (A - 1.0) * cosW + beta;
                a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW);
                a2 = (A + 1.0) - (A - 1.0) * cosW - beta;
            }
        }
    }

    result = { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };

    // A finite double can still overflow a float, so both are tested. The result is already
    // overwritten when this returns false, so a caller must not use it then.
    for (auto v : result)
        if (! std::isfinite (v) || ! std::isfinite ((float) v))
            return false;

    return true;
}

void Biquad::updateCoefficients() noexcept
{
    std::array<double, 5> c;
    Coefficients rounded;
    auto f = frequency;

    // Very low frequencies put a pole of the single-precision filter on or
    // beyond the unit circle (a low pass at 2 Hz does from 44.1 kHz on): the
    // frequency used then rises until the rounded poles lie inside it.
    for (int attempt = 0;; ++attempt)
    {
        // After 40 failed attempts, or without usable values, the members and the filters keep
        // their previous coefficients.
        if (attempt == 40 || ! computeCoefficients (mode, f, q, gain, sampleRate, c))
            return;

        for (size_t i = 0; i < c.size(); ++i)
            rounded[i] = (float) c[i];

        const auto a1 = (double) rounded[3], a2 = (double) rounded[4];

        // Both roots of z * z + a1 * z + a2 lie inside the unit circle exactly when these three
        // conditions hold. Near 0 Hz a1 tends to -2 and a2 to 1; rounded to just those, the first
        // sum is 0 and the attempt fails. The sums use doubles so that no further rounding hides a
        // small margin.
        if (1.0 + a1 + a2 > 0.0 && 1.0 - a1 + a2 > 0.0 && std::abs (a2) < 1.0)
            break;

        // Starting from at least 2 Hz avoids repeating an attempt that the limit would turn into
        // the same one: 0.1 Hz is followed by 2.5, then 3.125. The member frequency is not
        // changed.
        f = juce::jmax (f, 2.0) * 1.25;
    }

    coefficients = rounded;

    // a0 = 1: the filter takes the single-precision values as they are.
    const juce::IIRCoefficients iir (coefficients[0], coefficients[1], coefficients[2], 1.0, coefficients[3], coefficients[4]);

    // This leaves the filters' states alone, so a change during playback carries on from the
    // running signal.
    for (auto& filter : filters)
        filter.setCoefficients (iir);
}

void Biquad::prepareToPlay (double newSampleRate, int32_t)
{
    // An unusable rate keeps the last good one; the states are cleared in either case.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    for (auto& f : filters)
        f.reset();

    updateCoefficients();
}

void Biquad::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    filters[0].processSamples (data[0], numSamples);

    if (numChannels == 2)
        filters[1].processSamples (data[1], numSamples);
}

float Biquad::getParameter (int32_t index) const
{
    switch (index)
    {
        case Frequency: return (float) frequency;
        case Q:         return (float) q;
        case Gain:      return (float) gain;
        case Mode:      return (float) mode;
        default:        return -1.0f;
    }
}

void Biquad::setParameter (int32_t index, float newValue)
{
    if (! isUsable (newValue) || index < 0 || index >= numParameters)
        return;

    // The index test above leaves Mode as the one value that reaches the default case.
    switch (index)
    {
        case Frequency: frequency = newValue; break;
        case Q:         q = newValue; break;
        case Gain:      gain = newValue; break;
        default:        mode = integerPartOf (newValue, mode); break;
    }

    updateCoefficients();
}

void Biquad::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (biquadNames, numParameters, index, name, length);
}

//==============================================================================
void Allpass::prepareToPlay (double sampleRate, int32_t blockSize)
{
    // The ramps step once per block, so their length counts blocks: 48000 / 512 * 0.3 is 28.1,
    // about 28 steps. The test avoids a division by zero.
    const auto steps = blockSize > 0 ? roundedToInt (sampleRate / blockSize * 0.3) : 0;

    for (int c = 0; c < 2; ++c)
    {
        // reset also jumps to the target, so a ramp still under way ends here.
        ramps[c].reset (steps);
        smoothers[c].setSampleRate (rateAsFloat (sampleRate));
        smoothers[c].setSmoothingTime (smoothingTime);
    }
}

void Allpass::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (numChannels == 1)
    {
        // This reads the set value and leaves the ramps still; a ramp under way resumes at the
        // next two-channel block.
        processAllpass (data[0], numSamples, limitedCoefficient (delays[0]), states[0]);
        return;
    }

    if (numChannels != 2)
        return;

    for (int c = 0; c < 2; ++c)
        processAllpass (data[c], numSamples, limitedCoefficient (ramps[c].getNextValue()), states[c]);
}

float Allpass::getParameter (int32_t index) const
{
    return index == DelayLeft || index == DelayRight ? delays[index] : -1.0f;
}

void Allpass::setParameter (int32_t index, float newValue)
{
    if (! isUsable (newValue))
        return;

    if (index == DelayLeft || index == DelayRight)
    {
        delays[index] = newValue;
        // Before a preparation gives the ramp a length, the new target is taken at once.
        ramps[index].setTargetValue (newValue);
    }
    else if (index == SmoothingTime)
    {
        smoothingTime = newValue;

        for (auto& s : smoothers)
            s.setSmoothingTime (newValue);
    }
}

void Allpass::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (allpassNames, numParameters, index, name, length);
}

} // namespace vantor::ScriptingDsp
