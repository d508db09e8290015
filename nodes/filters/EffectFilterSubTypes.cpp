#include "nodes/filters/EffectFilterSubTypes.h"

#include <cmath>

namespace vantor
{

//==============================================================================
juce::Identifier RingmodFilterSubType::getTypeId()
{
    static const juce::Identifier id ("ring_mod");
    return id;
}

juce::StringArray RingmodFilterSubType::getModeNames()
{
    return { "RingMod" };
}

void RingmodFilterSubType::updateCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    // The divisor is the float just below 9.6.
    static constexpr float mixRange = 9.599999f;

    uptimeDelta = frequency / sampleRate * 2.0 * juce::MathConstants<double>::pi;
    mix = juce::jlimit (0.0f, 1.0f, ((float) q - 0.3f) / mixRange);
}

void RingmodFilterSubType::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int n = juce::jmin (buffer.getNumChannels(), FilterLimits::maxChannels);
    auto* const* channels = buffer.getArrayOfWritePointers();
    const float dry = 1.0f - mix;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const float m = (float) std::sin (uptime) * mix;

        for (int c = 0; c < n; ++c)
        {
            const float x = channels[c][i];
            channels[c][i] = x * m + x * dry;
        }

        uptime += uptimeDelta;
    }
}

void RingmodFilterSubType::processFrame (float* frame, int numFrameChannels) noexcept
{
    const int n = juce::jmin (numFrameChannels, FilterLimits::maxChannels);
    const float m = (float) std::sin (uptime) * mix;
    const float dry = 1.0f - mix;

    for (int c = 0; c < n; ++c)
        frame[c] = frame[c] * m + frame[c] * dry;

    uptime += uptimeDelta;
}

//==============================================================================
juce::Identifier PhaseAllpassSubType::getTypeId()
{
    static const juce::Identifier id ("allpass");
    return id;
}

juce::StringArray PhaseAllpassSubType::getModeNames()
{
    return { "All Pass" };
}

void PhaseAllpassSubType::updateCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    const auto delay = (float) (frequency / (sampleRate * 0.5));
    const auto feedback = (float) juce::jmin ((q - 0.3) * 0.99 / 9.6, (double) maxFeedback);

    for (int c = 0; c < numChannels; ++c)
    {
        channels[c].delay = delay;
        channels[c].feedback = feedback;
    }
}

void PhaseAllpassSubType::reset (int n) noexcept
{
    numChannels = juce::jlimit (0, FilterLimits::maxChannels, n);

    // Every channel, not only the first n: frames reach channels beyond the
    // prepared count.
    for (auto& ch : channels)
    {
        bool finite = std::isfinite (ch.lastOutput);

        for (const auto& st : ch.stages)
            finite = finite && std::isfinite (st.state);

        if (! finite)
        {
            for (auto& st : ch.stages)
                st.state = 0.0f;

            ch.lastOutput = 0.0f;
        }
    }
}

float PhaseAllpassSubType::processSample (Channel& ch, float x) noexcept
{
    const float a = (1.0f - ch.delay) / (1.0f + ch.delay);
    float in = x + ch.feedback * ch.lastOutput;
    float y = in;

    for (int i = numStages; --i >= 0;)
    {
        auto& st = ch.stages[i];
        st.a = a;
        y = st.state - a * in;
        st.state = y * a + in;
        in = y;
    }

    ch.lastOutput = y;
    return x + y;
}

void PhaseAllpassSubType::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    filterChannels (buffer, startSample, numSamples, numChannels, [this] (int c, float x) { return processSample (channels[c], x); });
}

void PhaseAllpassSubType::processFrame (float* frame, int numFrameChannels) noexcept
{
    filterFrame (frame, numFrameChannels, [this] (int c, float x) { return processSample (channels[c], x); });
}

//==============================================================================
juce::Identifier LinkwitzRiley::getTypeId()
{
    static const juce::Identifier id ("linkwitzriley");
    return id;
}

juce::StringArray LinkwitzRiley::getModeNames()
{
    return { "LP", "HP", "AP" };
}

void LinkwitzRiley::reset (int n) noexcept
{
    n = juce::jlimit (0, FilterLimits::maxChannels, n);

    const SpinLock::ScopedLockType sl (lock);

    for (int c = 0; c < n; ++c)
    {
        highPassStates[c] = {};
        lowPassStates[c] = {};
    }
}

void LinkwitzRiley::updateCoefficients (double sampleRate, double frequency, double, double) noexcept
{
    if (! FilterLimits::isUsableSampleRate (sampleRate))
        return;

    const double pi = juce::MathConstants<double>::pi;
    const double wc = 2.0 * pi * frequency;
    const double wc2 = wc * wc;
    const double wc4 = wc2 * wc2;
    const double k = wc / std::tan (pi * frequency / sampleRate);
    const double k2 = k * k;
    const double k4 = k2 * k2;
    const double sq1 = std::sqrt (2.0) * wc2 * wc * k;
    const double sq2 = std::sqrt (2.0) * wc * k2 * k;
    const double d = 4.0 * wc2 * k2 + 2.0 * sq1 + k4 + 2.0 * sq2 + wc4;

    const SpinLock::ScopedLockType sl (lock);

    b1 = 4.0 * (wc4 + sq1 - k4 - sq2) / d;
    b2 = (6.0 * wc4 - 8.0 * wc2 * k2 + 6.0 * k4) / d;
    b3 = 4.0 * (wc4 - sq1 + sq2 - k4) / d;
    b4 = (k4 - 2.0 * sq1 + wc4 - 2.0 * sq2 + 4.0 * wc2 * k2) / d;

    lowPassCoefficients[0] = wc4 / d;
    lowPassCoefficients[1] = 4.0 * wc4 / d;
    lowPassCoefficients[2] = 6.0 * wc4 / d;
    lowPassCoefficients[3] = lowPassCoefficients[1];
    lowPassCoefficients[4] = lowPassCoefficients[0];

    highPassCoefficients[0] = k4 / d;
    highPassCoefficients[1] = -4.0 * k4 / d;
    highPassCoefficients[2] = 6.0 * k4 / d;
    highPassCoefficients[3] = highPassCoefficients[1];
    highPassCoefficients[4] = highPassCoefficients[0];
}

double LinkwitzRiley::runBand (History& h, const double* a, double x) const noexcept
{
    const double y = a[0] * x + a[1] * h.xm1 + a[2] * h.xm2 + a[3] * h.xm3 + a[4] * h.xm4
                   - b1 * h.ym1 - b2 * h.ym2 - b3 * h.ym3 - b4 * h.ym4;

    h.xm4 = h.xm3; h.xm3 = h.xm2; h.xm2 = h.xm1; h.xm1 = x;
    h.ym4 = h.ym3; h.ym3 = h.ym2; h.ym2 = h.ym1; h.ym1 = y;

    return y;
}

float LinkwitzRiley::processSample (int c, float x) noexcept
{
    const SpinLock::ScopedLockType sl (lock);

    const double hp = runBand (highPassStates[c], highPassCoefficients, x);
    const double lp = runBand (lowPassStates[c], lowPassCoefficients, x);

    switch (type)
    {
        case LP: return (float) lp;
        case HP: return (float) hp;
        case AP: return (float) (lp + hp);
        default: return 0.0f;
    }
}

void LinkwitzRiley::processSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    filterChannels (buffer, startSample, numSamples, FilterLimits::maxChannels, [this] (int c, float x) { return processSample (c, x); });
}

void LinkwitzRiley::processFrame (float* frame, int numFrameChannels) noexcept
{
    filterFrame (frame, numFrameChannels, [this] (int c, float x) { return processSample (c, x); });
}

} // namespace vantor
