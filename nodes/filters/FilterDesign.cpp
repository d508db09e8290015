/*
 * Turns a curve shape and its parameters into the record a filter display draws: the gain is
 * limited, the shape picks a JUCE design, and the result is copied with its stage count.
 */
#include "nodes/filters/FilterDesign.h"

namespace vantor
{

CurveCoefficients toCurveCoefficients (const juce::IIRCoefficients& c, int numStages) noexcept
{
    CurveCoefficients r;

    // JUCE has already divided by a0, so five values describe the whole section.
    for (int i = 0; i < 5; ++i)
        r.coefficients[i] = c.coefficients[i];

    r.numStages = numStages;
    return r;
}

// Only the gain is limited here; rate, frequency and q reach JUCE unchanged, so q must be above 0.
CurveCoefficients makeCurveCoefficients (CurveShape shape, double sampleRate, double frequency, double q, double gainFactor) noexcept
{
    using C = juce::IIRCoefficients;
    // The same floor and ceiling as the audio path (A = sqrt(g) at least
    // 10^-2.5): a gain factor of 0 would give NaN coefficients (the shelf
    // and peak designs divide by its root).
    const auto g = (float) FilterLimits::limitGainFactor (gainFactor);

    switch (shape)
    {
        case CurveShape::LowPass:   return toCurveCoefficients (C::makeLowPass (sampleRate, frequency, q), 1);
        case CurveShape::HighPass:  return toCurveCoefficients (C::makeHighPass (sampleRate, frequency, q), 1);
        case CurveShape::BandPass:  return toCurveCoefficients (C::makeBandPass (sampleRate, frequency), 1);
        case CurveShape::Peak:      return toCurveCoefficients (C::makePeakFilter (sampleRate, frequency, q, g), 1);
        case CurveShape::LowShelf:  return toCurveCoefficients (C::makeLowShelf (sampleRate, frequency, q, g), 1);
        case CurveShape::HighShelf: return toCurveCoefficients (C::makeHighShelf (sampleRate, frequency, q, g), 1);
        case CurveShape::AllPass:   return toCurveCoefficients (C::makeAllPass (sampleRate, frequency, q), 1);
        // Two identical sections double the decibels: with q 0.5 each gives about -6 dB at the
        // cutoff, together -12 dB.
        case CurveShape::LowPass4:  return toCurveCoefficients (C::makeLowPass (sampleRate, frequency, q), 2);
        // A code such as 9 also lands here; q does not affect this curve.
        case CurveShape::ButterworthLowPass:
        default:                    return toCurveCoefficients (C::makeLowPass (sampleRate, frequency), 1);
    }
}

} // namespace vantor
