/*
 * Feeds generated sines, silence and a constant level to the pitch functions and compares the
 * estimate in hertz. One function takes a buffer with a start and a length, the other a plain
 * pointer with a length, and both need the sample rate to turn a period into a frequency. Zero is
 * the answer for nothing found, so those cases compare exactly, while found pitches get a
 * tolerance of about one percent.
 */
#include "nodes/analysis/PitchDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantor
{
namespace
{

juce::AudioBuffer<float> sine (double frequency, double sampleRate, int numSamples, int numChannels = 1)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));

    return b;
}

TEST (PitchDetector, SineIsFoundAndScaledByTheRate)
{
    const auto s = sine (440.0, 44100.0, 4096);

    EXPECT_NEAR (PitchDetector::detectPitch (s, 0, 4096, 44100.0), 440.0, 4.0);
    // The same samples read at twice the rate: the period is still about 100.2 samples, so 440
    // becomes 880 and the tolerance doubles with it.
    EXPECT_NEAR (PitchDetector::detectPitch (s, 0, 4096, 88200.0), 880.0, 8.0);

    const auto stereo = sine (220.0, 44100.0, 8192, 2);
    EXPECT_NEAR (PitchDetector::detectPitch (stereo, 0, 8192, 44100.0), 220.0, 2.0);
}

TEST (PitchDetector, NothingToFind)
{
    juce::AudioBuffer<float> silence (1, 4096);
    silence.clear();
    EXPECT_EQ (PitchDetector::detectPitch (silence, 0, 4096, 44100.0), 0.0);

    juce::AudioBuffer<float> constant (1, 4096);
    constant.clear();
    for (int i = 0; i < 4096; ++i)
        constant.setSample (0, i, 0.5f);

    EXPECT_EQ (PitchDetector::detectPitch (constant, 0, 4096, 44100.0), 0.0);
    EXPECT_EQ (PitchDetector::detectPitch (constant, 0, 0, 44100.0), 0.0);

    // Fewer samples than one window.
    const auto s = sine (440.0, 44100.0, 4096);
    EXPECT_EQ (PitchDetector::detectPitchOfData (s.getReadPointer (0), 4096, 44100.0), 0.0);

    // Rates that are no positive number (scripts pass anything) find nothing,
    // also where the estimate would be scaled into not-a-number; a tiny rate
    // leaves the window size defined.
    for (double rate : { 0.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity(), 1e-300 })
    {
        const double pitch = PitchDetector::detectPitch (silence, 0, 4096, rate);
        EXPECT_EQ (pitch, 0.0) << rate;
        EXPECT_EQ (PitchDetector::detectPitchOfData (s.getReadPointer (0), 64, rate), 0.0) << rate;
    }

    // A range beyond the buffer finds nothing.
    EXPECT_EQ (PitchDetector::detectPitch (s, 1, 4096, 44100.0), 0.0);
}

TEST (PitchDetector, WindowedMedianAndWindowSizes)
{
    // Going from 45 down to 22 doubles the count, and a frequency of 0 asks for no samples at all.
    for (auto [frequency, expected] : { std::pair { 50, 4096 }, std::pair { 45, 4096 }, std::pair { 22, 8192 }, std::pair { 0, 0 } })
        EXPECT_EQ (PitchTracker::neededSampleCount (frequency), expected) << frequency;

    const auto s = sine (330.0, 48000.0, 48000);
    // One second of signal, far more than the 4096 samples that were too few for a window in the
    // test above.
    EXPECT_NEAR (PitchDetector::detectPitchOfData (s.getReadPointer (0), 48000, 48000.0), 330.0, 4.0);
}

} // namespace
} // namespace vantor
