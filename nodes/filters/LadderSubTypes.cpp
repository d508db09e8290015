/*
 * Runs two resonant four-pole low-pass recursions whose last pole is fed back to the input.
 * updateCoefficients turns frequency and Q into coefficients shared by the channels, and
 * processSample applies them to the state of one channel. Blocks and frames both go through
 * processSample, so they can alternate on one running state. reset clears the states and leaves
 * the coefficients alone.
 */
#include "nodes/filters/LadderSubTypes.h"

namespace vantor
{

//==============================================================================
juce::Identifier LadderSubType::getTypeId()
{
    static const juce::Identifier id ("ladder");
    return id;
}

juce::StringArray LadderSubType::getModeNames()
{
    return { "LP24" };
}

void LadderSubType::reset (int n) noexcept
{
    // Channels from n upwards keep their old state, so the filter stores a new channel count
    // before it calls this.
    n = juce::jlimit (0, FilterLimits::maxChannels, n);

    for (int c = 0; c < n; ++c)
        stages[c] = {};
}

void LadderSubType::updateCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    const auto fc = (float) juce::jlimit (FilterLimits::minFrequency, FilterLimits::maxFrequency, frequency);
    cutoff = juce::jlimit (0.0f, 0.8f, fc * 6.2831855f / (float) sampleRate);
    // Q 1 gives 0.5; Q 0.3 would give 0.15 and is raised to 0.3, and Q 9.999 is cut from about 5
    // to 4.
    resonance = juce::jlimit (0.3f, 4.0f, (float) q * 0.5f);
}

float LadderSubType::processSample (Stages& s, float x) const noexcept
{
    // s3 still holds the previous sample's value here, so the feedback arrives one sample late.
    // Each stage below follows the value its predecessor has just reached, so their order matters.
    x -= s.s3 * resonance;

    s.s0 += (x - s.s0) * cutoff;
    s.s1 += (s.s0 - s.s1) * cutoff;
    s.s2 += (s.s1 - s.s2) * cutoff;
    s.s3 += (s.s2 - s.s3) * cutoff;

    // A constant input x settles at x / (1 + resonance) in s3, so the doubled output has a gain of
    // 1.33 at resonance 0.5 and of 1 at resonance 1.
    return 2.0f * s.s3;
}

void LadderSubType::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // The stages of a channel stay in registers over the range (written
    // back once), which the channel loop of the other subtypes does not do.
    const int n = juce::jmin (buffer.getNumChannels(), FilterLimits::maxChannels);

    for (int c = 0; c < n; ++c)
    {
        auto* s = buffer.getWritePointer (c, startSample);
        auto st = stages[c];

        for (int i = 0; i < numSamples; ++i)
            s[i] = processSample (st, s[i]);

        stages[c] = st;
    }
}

void LadderSubType::processFrame (float* frame, int numFrameChannels) noexcept
{
    filterFrame (frame, numFrameChannels, [this] (int c, float x) { return processSample (stages[c], x); });
}

//==============================================================================
juce::Identifier MoogFilterSubType::getTypeId()
{
    static const juce::Identifier id ("moog");
    return id;
}

juce::StringArray MoogFilterSubType::getModeNames()
{
    return { "One Pole", "Two Poles", "Four Poles" };
}

MoogFilterSubType::MoogFilterSubType() noexcept
{
    updateCoefficients (44100.0, 20000.0, 1.0, 1.0);
}

void MoogFilterSubType::reset (int n) noexcept
{
    n = juce::jlimit (0, FilterLimits::maxChannels, n);

    for (int c = 0; c < n; ++c)
        in1[c] = in2[c] = in3[c] = in4[c] = out1[c] = out2[c] = out3[c] = out4[c] = 0.0;
}

void MoogFilterSubType::updateCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    resonance = juce::jmin (4.0, q * 0.5);
    cutoff = juce::jlimit (FilterLimits::minFrequency, FilterLimits::maxFrequency, frequency) / (sampleRate * 0.5);

    // 20000 Hz at 44100 Hz gives cutoff 0.907, f 1.052 and oneMinusF -0.052, so near the top of
    // the range the poles' own feedback changes sign.
    f = cutoff * 1.16;
    f4 = (f * f) * (f * f);
    oneMinusF = 1.0 - f;
    feedback = (1.0 - 0.15 * f * f) * resonance;
}

float MoogFilterSubType::processSample (int c, double x) noexcept
{
    // For a constant signal each pole has a gain of 1.3 / f and the four together 2.8561 / f4,
    // which the factor 0.35013 * f4 brings back to 1.
    const double in = (x - out4[c] * feedback) * (0.35013 * f4);

    // Each pole must read its previous input before the line after it stores the new one.
    out1[c] = in1[c] * 0.3 + in + out1[c] * oneMinusF;
    in1[c] = in;
    out2[c] = in2[c] * 0.3 + out1[c] + out2[c] * oneMinusF;
    in2[c] = out1[c];
    out3[c] = in3[c] * 0.3 + out2[c] + out3[c] * oneMinusF;
    in3[c] = out2[c];
    out4[c] = in4[c] * 0.3 + out3[c] + out4[c] * oneMinusF;
    in4[c] = out3[c];

    return (float) out4[c] * 2.0f;
}

void MoogFilterSubType::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    filterChannels (buffer, startSample, numSamples, FilterLimits::maxChannels, [this] (int c, float x) { return processSample (c, x); });
}

void MoogFilterSubType::processFrame (float* frame, int numFrameChannels) noexcept
{
    filterFrame (frame, numFrameChannels, [this] (int c, float x) { return processSample (c, x); });
}

} // namespace vantor
