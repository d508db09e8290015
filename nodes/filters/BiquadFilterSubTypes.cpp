#include "nodes/filters/BiquadFilterSubTypes.h"

namespace vantor
{

//==============================================================================
juce::Identifier StaticBiquadSubType::getTypeId()
{
    static const juce::Identifier id ("biquad");
    return id;
}

juce::StringArray StaticBiquadSubType::getModeNames()
{
    return { "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" };
}

void StaticBiquadSubType::setType (int newType) noexcept
{
    type = newType;
    reset (numChannels);
}

void StaticBiquadSubType::reset (int n) noexcept
{
    numChannels = juce::jlimit (0, FilterLimits::maxChannels, n);

    for (int c = 0; c < numChannels; ++c)
        filters[c].reset();
}

void StaticBiquadSubType::updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    using C = juce::IIRCoefficients;
    const auto g = (float) FilterLimits::limitGainFactor (gainFactor);

    switch (type)
    {
        case LowPass:   coefficients = C::makeLowPass (sampleRate, frequency); break;
        case HighPass:  coefficients = C::makeHighPass (sampleRate, frequency); break;
        case LowShelf:  coefficients = C::makeLowShelf (sampleRate, frequency, q, g); break;
        case HighShelf: coefficients = C::makeHighShelf (sampleRate, frequency, q, g); break;
        case Peak:      coefficients = C::makePeakFilter (sampleRate, frequency, q, g); break;
        case ResoLow:   coefficients = C::makeLowPass (sampleRate, frequency, q); break;
        default:        break;
    }

    for (int c = 0; c < numChannels; ++c)
        filters[c].setCoefficients (coefficients);
}

void StaticBiquadSubType::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int n = juce::jmin (buffer.getNumChannels(), FilterLimits::maxChannels);

    for (int c = 0; c < n; ++c)
        filters[c].processSamples (buffer.getWritePointer (c, startSample), numSamples);
}

void StaticBiquadSubType::processFrame (float* frame, int numFrameChannels) noexcept
{
    filterFrame (frame, numFrameChannels, [this] (int c, float x) { return filters[c].processSingleSampleRaw (x); });
}

//==============================================================================
juce::Identifier SimpleOnePoleSubType::getTypeId()
{
    static const juce::Identifier id ("one_pole");
    return id;
}

juce::StringArray SimpleOnePoleSubType::getModeNames()
{
    return { "LP", "HP" };
}

CurveCoefficients SimpleOnePoleSubType::makeCurveCoefficients (double sampleRate, double frequency, int type) noexcept
{
    CurveCoefficients r;
    r.coefficients[0] = (float) (frequency / sampleRate);
    r.coefficients[1] = (float) type;
    r.numStages = 1;
    r.customFunction = &SimpleOnePoleSubType::magnitude;
    return r;
}

double SimpleOnePoleSubType::magnitude (void* object, bool, double x) noexcept
{
    // The response of the filter itself: the low-pass (1 - p) / (1 - p z^-1)
    // with p = exp(-2 pi f / rate), the high-pass the input minus it,
    // p (1 - z^-1) / (1 - p z^-1). (The magnitudes of an analogue one-pole,
    // and the high-pass as one minus the low-pass magnitude, drew curves
    // up to 25 dB away from what the filter renders.)
    const auto& r = *static_cast<const CurveCoefficients*> (object);
    const double p = std::exp (-juce::MathConstants<double>::twoPi * (double) r.coefficients[0]);
    const double w = juce::MathConstants<double>::twoPi * x;
    const double denominator = std::sqrt (juce::jmax (1.0e-300, 1.0 - 2.0 * p * std::cos (w) + p * p));

    if (r.coefficients[1] == 1.0f)
        return p * 2.0 * std::abs (std::sin (0.5 * w)) / denominator;

    return (1.0 - p) / denominator;
}

void SimpleOnePoleSubType::reset (int n) noexcept
{
    n = juce::jlimit (0, FilterLimits::maxChannels, n);

    for (int c = 0; c < n; ++c)
        lastValues[c] = 0.0f;
}

void SimpleOnePoleSubType::updateCoefficients (double sampleRate, double frequency, double, double) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    const double x = std::exp (-juce::MathConstants<double>::twoPi * frequency / sampleRate);
    a0 = (float) (1.0 - x);
    b1 = (float) -x;
}

void SimpleOnePoleSubType::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    numChannels = juce::jmin (buffer.getNumChannels(), FilterLimits::maxChannels);

    if (type != LP && type != HP)
        return;

    filterChannels (buffer, startSample, numSamples, numChannels, [this] (int c, float x) { return processSample (c, x); });
}

void SimpleOnePoleSubType::processFrame (float* frame, int numFrameChannels) noexcept
{
    if (type != LP && type != HP)
        return;

    filterFrame (frame, numFrameChannels, [this] (int c, float x) { return processSample (c, x); });
}

} // namespace vantor
