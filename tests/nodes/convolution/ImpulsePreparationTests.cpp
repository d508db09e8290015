// Impulse preparation (resampling, damping envelope, hi-cut glide) and the
// wet signal's predelay line.

#include "nodes/convolution/ConvolutionEffectBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vantor
{
namespace
{

juce::AudioSampleBuffer noise (int channels, int samples, int seed)
{
    juce::AudioSampleBuffer b (channels, samples);
    juce::Random r (seed);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    return b;
}

bool sameSamples (const juce::AudioSampleBuffer& a, int channelA, const juce::AudioSampleBuffer& b, int channelB)
{
    return a.getNumSamples() == b.getNumSamples()
        && std::equal (a.getReadPointer (channelA), a.getReadPointer (channelA) + a.getNumSamples(),
                       b.getReadPointer (channelB));
}

TEST (ConvolutionImpulsePreparation, ResamplingGivesTwoChannelsOfTheNewLength)
{
    const auto stereo48k = noise (2, 48000, 1);
    juce::AudioSampleBuffer out;

    const double factor = ConvolutionEffectBase::getResampleFactor (44100.0, 48000.0);
    ASSERT_TRUE (ConvolutionEffectBase::resampleBuffer (stereo48k, out, nullptr, {}, factor));
    EXPECT_EQ (out.getNumChannels(), 2);
    EXPECT_EQ (out.getNumSamples(), 44100);

    // At the same rate the impulse is copied.
    const auto stereo = noise (2, 3000, 2);
    ASSERT_TRUE (ConvolutionEffectBase::resampleBuffer (stereo, out, nullptr, {}, 1.0));
    EXPECT_TRUE (sameSamples (out, 0, stereo, 0));
    EXPECT_TRUE (sameSamples (out, 1, stereo, 1));

    // A mono impulse gives two identical channels, also resampled.
    const auto mono = noise (1, 3000, 3);

    for (double ratio : { 1.0, 0.75, 2.0 })
    {
        ASSERT_TRUE (ConvolutionEffectBase::resampleBuffer (mono, out, nullptr, {}, ratio));
        EXPECT_EQ (out.getNumSamples(), juce::roundToInt (3000 * ratio));
        EXPECT_TRUE (sameSamples (out, 0, out, 1)) << ratio;
    }

    // A range: its samples only.
    ASSERT_TRUE (ConvolutionEffectBase::resampleBuffer (stereo, out, nullptr, { 100, 600 }, 1.0));
    ASSERT_EQ (out.getNumSamples(), 500);
    EXPECT_EQ (out.getSample (1, 0), stereo.getSample (1, 100));
}

TEST (ConvolutionImpulsePreparation, ResamplingReadsNothingPastTheSource)
{
    // Output lengths rounded up (3 samples at 0.5 give 2, 5 at 0.7 give 4)
    // must not make the interpolator read past its inputs. Each source is
    // exactly its samples on the heap, so that a read past them is caught
    // by the address sanitizer.
    for (int n = 1; n <= 12; ++n)
    {
        for (double ratio : { 0.5, 0.55, 0.7, 0.9, 1.3, 2.0 })
        {
            auto samples = std::make_unique<float[]> ((size_t) n);

            for (int i = 0; i < n; ++i)
                samples[(size_t) i] = 1.0f / (float) (i + 1);

            float* channels[] = { samples.get() };
            const juce::AudioSampleBuffer source (channels, 1, n);

            juce::AudioSampleBuffer out;
            ASSERT_TRUE (ConvolutionEffectBase::resampleBuffer (source, out, nullptr, {}, ratio));
            ASSERT_EQ (out.getNumSamples(), (int) std::lround (n * ratio)) << n << " at " << ratio;

            for (int i = 0; i < out.getNumSamples(); ++i)
                EXPECT_TRUE (std::isfinite (out.getSample (0, i)));
        }
    }

    // A range beyond the source is limited to it.
    auto samples = std::make_unique<float[]> (3);
    float* channels[] = { samples.get() };
    std::fill (samples.get(), samples.get() + 3, 0.5f);
    const juce::AudioSampleBuffer source (channels, 1, 3);
    juce::AudioSampleBuffer out;
    ASSERT_TRUE (ConvolutionEffectBase::resampleBuffer (source, out, nullptr, { 1, 50 }, 2.0));
    EXPECT_EQ (out.getNumSamples(), 4);
}

TEST (ConvolutionImpulsePreparation, RefusedResamplingsLeaveTheDestination)
{
    const auto source = noise (2, 1000, 4);
    auto out = noise (2, 10, 5);
    const auto before = out;

    std::atomic<bool> abort { true };
    EXPECT_FALSE (ConvolutionEffectBase::resampleBuffer (source, out, &abort, {}, 1.0));

    for (double ratio : { 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity(), 1.0e9 })
        EXPECT_FALSE (ConvolutionEffectBase::resampleBuffer (source, out, nullptr, {}, ratio)) << ratio;

    // An empty source succeeds without a change.
    EXPECT_TRUE (ConvolutionEffectBase::resampleBuffer (juce::AudioSampleBuffer(), out, nullptr, {}, 1.0));
    EXPECT_TRUE (sameSamples (out, 0, before, 0) && sameSamples (out, 1, before, 1));

    EXPECT_EQ (ConvolutionEffectBase::getResampleFactor (44100.0, -48000.0), 1.0);
    EXPECT_EQ (ConvolutionEffectBase::getResampleFactor (44100.0, 0.0), 1.0);
    EXPECT_EQ (ConvolutionEffectBase::getResampleFactor (96000.0, 48000.0), 2.0);
}

TEST (ConvolutionImpulsePreparation, TheFadeOutFallsFromOneTowardsTheTarget)
{
    juce::AudioSampleBuffer b (2, 1000);

    for (float target : { 0.0f, 0.5f })
    {
        b.clear();
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, 1000);
        juce::FloatVectorOperations::fill (b.getWritePointer (1), -2.0f, 1000);

        ConvolutionEffectBase::applyExponentialFadeout (b, 1000, target);

        const float end = target + (1.0f - target) * 0.0184f;
        EXPECT_EQ (b.getSample (0, 0), 1.0f);
        EXPECT_NEAR (b.getSample (0, 999), end, 0.001f) << target;
        EXPECT_NEAR (b.getSample (1, 999), -2.0f * end, 0.002f) << target;
        EXPECT_LT (b.getSample (0, 500), b.getSample (0, 499));
    }

    // A target of 1 changes nothing.
    auto n = noise (2, 100, 6);
    const auto before = n;
    ConvolutionEffectBase::applyExponentialFadeout (n, 100, 1.0f);
    EXPECT_TRUE (sameSamples (n, 0, before, 0));
}

// The energy of the first difference: a measure of the highs.
double highs (const juce::AudioSampleBuffer& b, int channel, int start, int count)
{
    double sum = 0.0;

    for (int i = start + 1; i < start + count; ++i)
    {
        const double d = b.getSample (channel, i) - b.getSample (channel, i - 1);
        sum += d * d;
    }

    return sum;
}

TEST (ConvolutionImpulsePreparation, TheHiCutDarkensTheTailOnly)
{
    const auto original = noise (2, 44100, 7);

    auto unchanged = original;
    ConvolutionEffectBase::applyHighFrequencyDamping (unchanged, 44100, 20000.0, 44100.0);
    EXPECT_TRUE (sameSamples (unchanged, 0, original, 0) && sameSamples (unchanged, 1, original, 1));

    for (double rate : { 44100.0, 0.0 })
    {
        auto damped = original;
        ConvolutionEffectBase::applyHighFrequencyDamping (damped, 44100, 1000.0, rate);

        for (int c = 0; c < 2; ++c)
        {
            // Near 20 kHz at the start, near the hi-cut at the end.
            EXPECT_GT (highs (damped, c, 0, 64), 0.5 * highs (original, c, 0, 64));
            EXPECT_LT (highs (damped, c, 40000, 4000), 0.01 * highs (original, c, 40000, 4000));
        }
    }
}

TEST (ConvolutionPredelay, TimesBecomeSamplesUpToTheRing)
{
    PredelayLine line;
    line.setSampleRate (44100.0);
    line.setDelayTimeSeconds (1.0);
    EXPECT_EQ (line.getDelayTimeSamples(), 4095);

    line.setDelayTimeSeconds (-0.01);
    EXPECT_EQ (line.getDelayTimeSamples(), 0);
}

TEST (ConvolutionPredelay, AChangeDuringAFadeWaitsForItsEnd)
{
    struct Case
    {
        double second;
        int expected;
    };

    // A later change, a change to 0 included, waits for the fade to end.
    for (auto k : { Case { 0.2, 200 }, Case { 0.0, 0 } })
    {
        PredelayLine line;
        line.setSampleRate (1000.0);
        line.setDelayTimeSeconds (0.1);

        for (int i = 0; i < 10; ++i)
            line.getDelayedValue (0.0f);

        line.setDelayTimeSeconds (k.second);
        EXPECT_EQ (line.getDelayTimeSamples(), 100);

        for (int i = 10; i < 1023; ++i)
            line.getDelayedValue (0.0f);

        EXPECT_EQ (line.getDelayTimeSamples(), 100);
        line.getDelayedValue (0.0f);
        EXPECT_EQ (line.getDelayTimeSamples(), k.expected);

        // After that fade, a click comes out the new delay later.
        for (int i = 0; i < 1024; ++i)
            line.getDelayedValue (0.0f);

        int heardAt = -1;

        for (int i = 0; i < 400 && heardAt < 0; ++i)
            if (line.getDelayedValue (i == 0 ? 1.0f : 0.0f) == 1.0f)
                heardAt = i;

        EXPECT_EQ (heardAt, k.expected);
    }

    // Before the fade's first sample a change applies at once.
    PredelayLine line;
    line.setSampleRate (1000.0);
    line.setDelayTimeSeconds (0.1);
    line.setDelayTimeSeconds (0.3);
    EXPECT_EQ (line.getDelayTimeSamples(), 300);
}

} // namespace
} // namespace vantor
