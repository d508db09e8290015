// The audio loop player of the test bundle (tools/data/test-looper.json, a
// looper on "{AUDIO_FILES}loop.wav" with an AHDSR of attack 0 and sustain
// 0 dB, root note 60), the file written by the test
// (tests/modules/generators/LooperTestSupport.h), rendered at the file's
// rate of 44.1 kHz: free running at the root it gives the file back sample
// for sample, wrapping at its loop points; with pitch tracking, note 72
// plays the file's tone an octave up; synchronised to 4 beats at the host's
// 120 BPM, a file made for 60 BPM plays its beats twice as fast.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{

using namespace vantor::test::bundle;
using vantor::test::HarnessLoop;

constexpr double fileRate = HarnessLoop::fileRate;

// One note from the start, held for the whole render.
juce::MidiMessageSequence heldNote (int note, double seconds)
{
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
    s.addEvent (juce::MidiMessage::noteOff (1, note), seconds * fileRate);
    s.updateMatchedPairs();
    return s;
}

// The test bundle playing the preset at 44.1 kHz.
juce::AudioBuffer<float> renderAtFileRate (const juce::File& preset, const juce::MidiMessageSequence& events, int blockSize = 512)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    juce::String error;
    auto plugin = vantor::harness::HostedPlugin::load (testBundle(), fileRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return {};

    auto o = options (blockSize);
    o.sampleRate = fileRate;
    o.bpm = 120.0;
    return plugin->render (events, o);
}

juce::File looperPreset (const juce::String& name, const std::function<void (juce::DynamicObject&)>& edit)
{
    return editedPreset ("test-looper.json", name, [&] (juce::var& p)
    {
        edit (*rootChildren (p)[4].getDynamicObject()->getProperty ("properties").getDynamicObject());
    });
}

// The strongest frequency of 2^16 samples (Hann window, interpolated on the
// log spectrum).
double peakFrequency (const float* x, double rate)
{
    constexpr int order = 16, n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * n), 0.0f);

    for (int i = 0; i < n; ++i)
        data[(size_t) i] = x[i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n));

    fft.performFrequencyOnlyForwardTransform (data.data());
    size_t k = 1;

    for (size_t i = 1; i + 1 < (size_t) (n / 2); ++i)
        if (data[i] > data[k])
            k = i;

    const auto a = std::log ((double) data[k - 1] + 1e-30), b = std::log ((double) data[k] + 1e-30), c = std::log ((double) data[k + 1] + 1e-30);
    return ((double) k + 0.5 * (a - c) / (a - 2.0 * b + c)) * rate / n;
}

TEST (LooperE2E, FreeRunningAtTheRootThePlayerGivesTheFileBackWrappingAtItsLoopPoints)
{
    ASSERT_TRUE (HarnessLoop::write (HarnessLoop::structured()));

    for (const auto blockSize : { 512, 37 })
    {
        SCOPED_TRACE ("block size " + juce::String (blockSize));
        const auto out = renderAtFileRate (dataFile ("test-looper.json"), heldNote (60, 2.0), blockSize);
        ASSERT_GE (out.getNumSamples(), (int) (2.0 * fileRate));

        // One 16-bit step.
        const auto tolerance = 1.0f / 32768.0f;
        const auto loopLength = HarnessLoop::loopEnd - HarnessLoop::loopStart;

        for (int p = 0; p < (int) (2.0 * fileRate); ++p)
        {
            const auto a = p < HarnessLoop::loopEnd ? p : HarnessLoop::loopStart + (p - HarnessLoop::loopStart) % loopLength;

            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR (out.getSample (c, p), HarnessLoop::structuredSample (c, a), tolerance) << "channel " << c << ", sample " << p;
        }
    }
}

TEST (LooperE2E, WithPitchTrackingNote72PlaysTheFilesToneAnOctaveUp)
{
    ASSERT_TRUE (HarnessLoop::write (HarnessLoop::tone()));

    const auto preset = looperPreset ("looper-tracking.json", [] (juce::DynamicObject& p)
    {
        p.setProperty ("PitchTracking", 1.0);
        p.setProperty ("loopStart", 0);
        p.setProperty ("loopEnd", 0);
    });

    const auto out = renderAtFileRate (preset, heldNote (72, 2.0));
    ASSERT_GE (out.getNumSamples(), 4096 + (1 << 16));
    EXPECT_NEAR (peakFrequency (out.getReadPointer (0, 4096), fileRate), 2.0 * HarnessLoop::toneFrequency, 0.5);
    EXPECT_NEAR (peakFrequency (out.getReadPointer (1, 4096), fileRate), 2.0 * HarnessLoop::toneFrequency, 0.5);
}

TEST (LooperE2E, SynchronisedToFourBeatsAFileMadeForSixtyBpmPlaysItsBeatsInTwoSecondsAtTheHostsTempo)
{
    ASSERT_TRUE (HarnessLoop::write (HarnessLoop::beats()));

    const auto preset = looperPreset ("looper-synced.json", [] (juce::DynamicObject& p) { p.setProperty ("SyncMode", 4.0); });
    constexpr int blockSize = 512;
    const auto out = renderAtFileRate (preset, heldNote (60, 2.5), blockSize);
    ASSERT_GE (out.getNumSamples(), (int) (2.5 * fileRate));

    // The envelope in windows of 64 samples; an onset is the first window
    // above half the loudest after one below a tenth of it.
    constexpr int window = 64;
    std::vector<float> envelope;

    for (int i = 0; i + window <= out.getNumSamples(); i += window)
        envelope.push_back (out.getRMSLevel (0, i, window));

    const auto loudest = *std::max_element (envelope.begin(), envelope.end());
    ASSERT_GT (loudest, 0.05f) << "the synchronised player is silent";

    std::vector<int> onsets;
    auto quiet = true;

    for (size_t w = 0; w < envelope.size(); ++w)
    {
        if (quiet && envelope[w] > 0.5f * loudest)
        {
            onsets.push_back ((int) w * window);
            quiet = false;
        }
        else if (envelope[w] < 0.1f * loudest)
        {
            quiet = true;
        }
    }

    // Each beat of the file is half a second long here; its gap ends
    // beatGap / 2 samples into it.
    ASSERT_GE (onsets.size(), (size_t) HarnessLoop::numBeats);

    for (int beat = 0; beat < HarnessLoop::numBeats; ++beat)
    {
        const auto expected = beat * (int) (0.5 * fileRate) + HarnessLoop::beatGap / 2;
        EXPECT_NEAR (onsets[(size_t) beat], expected, blockSize) << "beat " << beat;
    }

    // The fifth beat is the first again: the file wrapped after 2 s.
    if (onsets.size() > (size_t) HarnessLoop::numBeats)
    {
        EXPECT_NEAR (onsets[(size_t) HarnessLoop::numBeats], (int) (2.0 * fileRate) + HarnessLoop::beatGap / 2, blockSize);
    }
}

} // namespace
