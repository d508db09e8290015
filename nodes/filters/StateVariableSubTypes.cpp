/*
 * Implements two state-variable filters that solve their feedback loop in closed form, so no extra
 * sample of delay enters it. The first has separate coefficients for its all-pass; it runs blocks
 * through a templated loop and frames through processSample, two copies of one recursion that must
 * be changed together. The second computes target coefficients, and glide moves the ones in use
 * towards them with each sample. Coefficients depend on the mode in both, so a change of mode
 * takes full effect with the next updateCoefficients.
 */
#include "nodes/filters/StateVariableSubTypes.h"

namespace vantor
{

//==============================================================================
juce::Identifier StateVariableFilterSubType::getTypeId()
{
    static const juce::Identifier id ("svf");
    return id;
}

juce::StringArray StateVariableFilterSubType::getModeNames()
{
    return { "LP", "HP", "BP", "Notch", "Allpass" };
}

void StateVariableFilterSubType::reset (int n) noexcept
{
    n = juce::jlimit (0, FilterLimits::maxChannels, n);

    for (int c = 0; c < n; ++c)
        previousInputs[c] = bandStates[c] = lowStates[c] = 0.0f;
}

void StateVariableFilterSubType::updateCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    // The all-pass returns early with its own set, so k and a1 to a4 keep the values of the last
    // update made in another mode.
    if (type == Allpass)
    {
        const float g = std::tan (juce::MathConstants<float>::pi * (float) frequency / (float) sampleRate);
        // Q 1 gives R = 0.5, so the output, x - 4 * R * band, becomes x - 2 * band.
        const float R = 1.0f / (2.0f * (float) q);

        apR = R;
        apG = g;
        apFeedback = 2.0f * R + g;
        apNorm = 1.0f / (2.0f * R * g + 1.0f + g * g);
        return;
    }

    const float scaledQ = juce::jlimit (0.0f, 9.999f, (float) (q * 0.1));
    // The tangent needs an argument below pi / 2. The filter limits the frequency to 0.49 of the
    // rate, where g is about 32.
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);

    // k is the damping and falls as Q rises: Q 1 gives 0.901 and Q 9.999 about 0.0101. The band
    // output peaks at 1 / k, so at about 1.11 and 99 times the input.
    k = 1.0f - 0.99f * scaledQ;
    // The divisor comes from solving the loop for the new band value; dividing here leaves
    // processSample with multiplications and additions.
    a1 = g / ((k + g) * g + 1.0f);
    a2 = 2.0f * (k + g) * a1;
    a3 = a1 * g;
    a4 = 2.0f * a1;
}

float StateVariableFilterSubType::processSample (int c, float x) noexcept
{
    auto& s1 = bandStates[c];
    auto& s2 = lowStates[c];

    // In this mode s1 and s2 are integrator memories, not the last outputs as in the other modes,
    // and previousInputs is not touched.
    if (type == Allpass)
    {
        const float v = (x - s1 * apFeedback - s2) * apNorm * apG;
        const float band = v + s1;
        s1 = band + v;
        // Two half steps in one: low would be s2 + apG * band, and the new memory is low + apG *
        // band.
        s2 = s2 + 2.0f * apG * band;
        return x - 4.0f * apR * band;
    }

    auto& z = previousInputs[c];

    // The trapezoidal rule averages over two samples, hence the previous input z beside x; s1 and
    // s2 are the previous band and low outputs. A constant input settles at band 0 and low = x,
    // where v is 0.
    const float v = x + z - 2.0f * s2;
    const float band = v * a1 - s1 * a2 + s1;
    const float low = s1 * a4 + v * a3 + s2;

    z = x;
    s1 = band;
    s2 = low;

    // The notch is the high-pass output plus low. The all-pass has already returned above.
    switch (type)
    {
        case LP:    return low;
        case HP:    return x - band * k - low;
        case BP:    return band;
        default:    return x - band * k; // Notch
    }
}

namespace
{
// The block loop of the state-variable filter: the states and coefficients in
// registers, the mode fixed for the block, and NC channels (1 or 2) side by
// side, so that their recursions overlap. The same operations in the same
// order as processSample, so the output is the same sample for sample.
template <int Mode, int NC>
void runStateVariableFilter (StateVariableFilterSubType& f, float* const* rows, int firstChannel, int numSamples) noexcept
{
    using F = StateVariableFilterSubType;
    float z[NC], s1[NC], s2[NC];
    float* row[NC];

    for (int c = 0; c < NC; ++c)
    {
        // The states are indexed by the channel's number in the buffer, the rows by its place in
        // the group.
        z[c] = f.previousInputs[firstChannel + c];
        s1[c] = f.bandStates[firstChannel + c];
        s2[c] = f.lowStates[firstChannel + c];
        row[c] = rows[c];
    }

    const float k = f.k, a1 = f.a1, a2 = f.a2, a3 = f.a3, a4 = f.a4;
    const float apFeedback = f.apFeedback, apNorm = f.apNorm, apG = f.apG, apR = f.apR;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < NC; ++c)
        {
            const float x = row[c][i];

            if constexpr (Mode == F::Allpass)
            {
                const float v = (x - s1[c] * apFeedback - s2[c]) * apNorm * apG;
                const float band = v + s1[c];
                s1[c] = band + v;
                s2[c] = s2[c] + 2.0f * apG * band;
                row[c][i] = x - 4.0f * apR * band;
            }
            else
            {
                const float v = x + z[c] - 2.0f * s2[c];
                const float band = v * a1 - s1[c] * a2 + s1[c];
                const float low = s1[c] * a4 + v * a3 + s2[c];

                z[c] = x;
                s1[c] = band;
                s2[c] = low;

                if constexpr (Mode == F::LP)
                    row[c][i] = low;
                else if constexpr (Mode == F::HP)
                    row[c][i] = x - band * k - low;
                else if constexpr (Mode == F::BP)
                    row[c][i] = band;
                else
                    row[c][i] = x - band * k;
            }
        }
    }

    // Without this write-back the next block or frame would continue from the state before this
    // block.
    for (int c = 0; c < NC; ++c)
    {
        f.previousInputs[firstChannel + c] = z[c];
        f.bandStates[firstChannel + c] = s1[c];
        f.lowStates[firstChannel + c] = s2[c];
    }
}

template <int Mode>
void runStateVariableFilterChannels (StateVariableFilterSubType& f, float* const* channels, int numChannels,
                                     int startSample, int numSamples) noexcept
{
    int c = 0;

    // Five channels run as 0 with 1, then 2 with 3, and channel 4 alone below.
    for (; c + 1 < numChannels; c += 2)
    {
        float* rows[2] = { channels[c] + startSample, channels[c + 1] + startSample };
        runStateVariableFilter<Mode, 2> (f, rows, c, numSamples);
    }

    if (c < numChannels)
    {
        float* rows[1] = { channels[c] + startSample };
        runStateVariableFilter<Mode, 1> (f, rows, c, numSamples);
    }
}
} // namespace

void StateVariableFilterSubType::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // A mode index outside 0 to 4 leaves both the samples and the states as they are.
    if (! juce::isPositiveAndBelow (type, 5))
        return;

    const int n = juce::jmin (buffer.getNumChannels(), FilterLimits::maxChannels);
    auto* const* channels = buffer.getArrayOfWritePointers();

    // The mode is chosen once per block here, which keeps the branch out of the sample loop.
    switch (type)
    {
        case LP:      runStateVariableFilterChannels<LP> (*this, channels, n, startSample, numSamples); break;
        case HP:      runStateVariableFilterChannels<HP> (*this, channels, n, startSample, numSamples); break;
        case BP:      runStateVariableFilterChannels<BP> (*this, channels, n, startSample, numSamples); break;
        case Notch:   runStateVariableFilterChannels<Notch> (*this, channels, n, startSample, numSamples); break;
        default:      runStateVariableFilterChannels<Allpass> (*this, channels, n, startSample, numSamples); break;
    }
}

void StateVariableFilterSubType::processFrame (float* frame, int numFrameChannels) noexcept
{
    if (! juce::isPositiveAndBelow (type, 5))
        return;

    filterFrame (frame, numFrameChannels, [this] (int c, float x) { return processSample (c, x); });
}

//==============================================================================
juce::Identifier StateVariableEqSubType::getTypeId()
{
    static const juce::Identifier id ("svf_eq");
    return id;
}

juce::StringArray StateVariableEqSubType::getModeNames()
{
    return { "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak" };
}

void StateVariableEqSubType::reset (int n) noexcept
{
    n = juce::jlimit (0, FilterLimits::maxChannels, n);

    for (int c = 0; c < n; ++c)
        states[c] = {};
}

void StateVariableEqSubType::updateCoefficients (double sampleRate, double frequency, double q, double gainFactor) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    // The floor of -100 dB keeps A at 0.00316 or more, so the divisions by A and sqrtA below stay
    // finite.
    const double dB = juce::jmax (-100.0, 20.0 * std::log10 (FilterLimits::limitGainFactor (gainFactor)));
    // A is the square root of the gain factor: a factor of 4 is 12.04 dB and gives A = 2, so A * A
    // is 4 again.
    A = std::pow (10.0, dB / 40.0);
    sqrtA = std::sqrt (A);

    double g = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    const double kq = type == Peak ? 1.0 / (q * A) : 1.0 / q;

    // m0, m1 and m2 weigh the input, the band and the low output. With A = 2 the low shelf passes
    // a constant signal at 1 + 3 = 4 and the high shelf at 4 - 3 = 1, while the peak reaches 1 + 3
    // = 4 at its centre, where the band equals x / kq. The shelves also rescale g, so this has to
    // come before a1 to a3.
    switch (type)
    {
        case LowPass:   target.m0 = 0.0; target.m1 = 0.0; target.m2 = 1.0; break;
        case HighPass:  target.m0 = 1.0; target.m1 = -kq; target.m2 = -1.0; break;
        case LowShelf:  target.m0 = 1.0; target.m1 = kq * (A - 1.0); target.m2 = A * A - 1.0; g /= sqrtA; break;
        case HighShelf: target.m0 = A * A; target.m1 = kq * (1.0 - A) * A; target.m2 = 1.0 - A * A; g *= sqrtA; break;
        case Peak:      target.m0 = 1.0; target.m1 = kq * (A * A - 1.0); target.m2 = 0.0; break;
        // An unknown mode keeps the earlier mix while a1 to a3 still follow the frequency and Q.
        default:        break;
    }

    target.a1 = 1.0 / (1.0 + g * (g + kq));
    target.a2 = g * target.a1;
    target.a3 = g * target.a2;
}

// Weighs each coefficient in use against its target, so a jump in the targets reaches the sound
// gradually. The speed depends on the number of calls: one per sample of a block, one per frame.
void StateVariableEqSubType::glide() noexcept
{
    auto step = [] (double& c, double t) { c = glideFactor * c + glideStep * t; };

    step (current.m0, target.m0);
    step (current.m1, target.m1);
    step (current.m2, target.m2);
    step (current.a1, target.a1);
    step (current.a2, target.a2);
    step (current.a3, target.a3);
}

float StateVariableEqSubType::processSample (ChannelState& s, double x) const noexcept
{
    const double d = x - s.ic2eq;
    const double bp = current.a1 * s.ic1eq + current.a2 * d;
    const double lp = s.ic2eq + current.a2 * s.ic1eq + current.a3 * d;

    // Each memory is mirrored about the new output, which is the trapezoidal step; bp and lp must
    // both be computed from the old memories first.
    s.ic1eq = 2.0 * bp - s.ic1eq;
    s.ic2eq = 2.0 * lp - s.ic2eq;

    return (float) (current.m0 * x + current.m1 * bp + current.m2 * lp);
}

void StateVariableEqSubType::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int n = juce::jmin (buffer.getNumChannels(), FilterLimits::maxChannels);
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // Outside the channel loop, so the channels share one set of coefficients per sample and
        // the glide does not speed up with the channel count.
        glide();

        for (int c = 0; c < n; ++c)
            channels[c][i] = processSample (states[c], channels[c][i]);
    }
}

void StateVariableEqSubType::processFrame (float* frame, int numFrameChannels) noexcept
{
    glide();

    const int n = juce::jmin (numFrameChannels, FilterLimits::maxChannels);

    for (int c = 0; c < n; ++c)
        frame[c] = processSample (states[c], frame[c]);
}

} // namespace vantor
