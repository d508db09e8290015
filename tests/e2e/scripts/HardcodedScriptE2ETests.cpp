// The built-in MIDI scripts in the built test bundle, rendered by the host
// tool at 44.1 kHz and measured in windows of the WAV:
// tools/data/test-midi-legato.json (the legato in the sine's MIDI chain)
// plays one key at a time and the earlier key again on release, also from
// a state its render saved; tools/data/test-midi-channels.json (a channel
// setter on 10 before a channel filter on 3) lets nothing through until the
// filter is on 10; tools/data/test-midi-release.json (a release trigger,
// TimeAttenuate off) plays its note from the note-off on;
// tools/data/test-arp.json (an arpeggiator at its defaults with the
// semitone steps 0, 12, 0, 7) plays three held keys as 1/16 steps at 120
// bpm, also from a state its render saved.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SignalTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantor::test::bundle;

namespace
{

constexpr double wavRate = 44100.0;

// The host tool's render of the events into a WAV file, read back (empty
// when it failed), with the extra options.
juce::AudioBuffer<float> renderEvents (const juce::File& preset, const juce::String& events, const juce::String& name,
                                       const juce::StringArray& extra = {})
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile (name + ".wav");
    juce::StringArray command { CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--events", events,
                                "--out", wav.getFullPathName(), "--rate", "44100", "--tail", "0.5" };
    command.addArray (extra);

    const auto run = vantor::test::runChild (command, 120000);
    EXPECT_EQ (run.exitCode, 0) << run.output;

    return readWav (wav, 60 * (juce::int64) wavRate);
}

int at (double seconds)
{
    return (int) (seconds * wavRate);
}

double frequencyIn (const juce::AudioBuffer<float>& b, double from, double to)
{
    return vantor::test::measureFrequency (b.getReadPointer (0, at (from)), at (to) - at (from), wavRate);
}

float rmsIn (const juce::AudioBuffer<float>& b, double from, double to)
{
    return b.getRMSLevel (0, at (from), at (to) - at (from));
}

// The level in dB of full scale of one frequency in a window (Hann
// weighted, so that a tone a few bins away leaks nothing measurable).
double toneDecibels (const juce::AudioBuffer<float>& b, double from, double to, double frequency)
{
    const auto amplitude = vantor::test::amplitudeAt (b.getReadPointer (0, at (from)), at (to) - at (from), frequency, wavRate);
    return 20.0 * std::log10 (juce::jmax (amplitude, 1.0e-12));
}

const char* const legatoEvents = "0:on:1:60:100,22050:on:1:64:90,44100:off:1:64,66150:off:1:60";

void expectTheLegatoPhrase (const juce::AudioBuffer<float>& out)
{
    ASSERT_GT (out.getNumSamples(), at (1.9));

    EXPECT_NEAR (frequencyIn (out, 0.1, 0.4), 261.6, 0.5);
    EXPECT_NEAR (frequencyIn (out, 0.6, 0.9), 329.6, 0.5);
    EXPECT_LT (toneDecibels (out, 0.6, 0.9, 261.63), -60.0) << "the first key ended when the second came";
    EXPECT_NEAR (frequencyIn (out, 1.1, 1.4), 261.6, 0.5) << "the first key again after the second was released";
    EXPECT_LT (rmsIn (out, 1.6, 1.9), 1.0e-4f);
}

} // namespace

TEST (HardcodedScriptE2E, TheLegatoPlaysTheEarlierKeyAgainAlsoFromItsSavedState)
{
    const auto state = vantor::test::testHome().getChildFile ("legato.state");
    const auto first = renderEvents (dataFile ("test-midi-legato.json"), legatoEvents, "legato",
                                     { "--state-out", state.getFullPathName() });
    expectTheLegatoPhrase (first);
    ASSERT_TRUE (state.existsAsFile());

    const auto again = renderEvents (dataFile ("test-midi-legato.json"), legatoEvents, "legato-again",
                                     { "--state-in", state.getFullPathName() });
    ASSERT_EQ (again.getNumSamples(), first.getNumSamples());

    for (int ch = 0; ch < first.getNumChannels(); ++ch)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (ch, i), first.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (HardcodedScriptE2E, TheChannelSetterAndFilterLetOnlyTheFiltersChannelThrough)
{
    const char* const events = "0:on:1:69:100,22050:off:1:69,22050:on:3:69:100,44100:off:3:69";

    const auto blocked = renderEvents (dataFile ("test-midi-channels.json"), events, "channels");
    ASSERT_GT (blocked.getNumSamples(), at (1.0));
    EXPECT_EQ (blocked.getMagnitude (0, blocked.getNumSamples()), 0.0f);

    const auto onTen = editedPreset ("test-midi-channels.json", "channels-ten.json", [] (juce::var& preset)
    {
        auto sine = rootChildren (preset)[4];
        auto filter = sine["children"][1]["children"][0]["children"][1]["children"][1];
        filter["children"][2]["children"][0]["properties"].getDynamicObject()->setProperty ("value", 10.0);
    });

    const auto played = renderEvents (onTen, events, "channels-ten");
    ASSERT_GT (played.getNumSamples(), at (1.0));
    EXPECT_NEAR (frequencyIn (played, 0.1, 0.45), 440.0, 0.5);
    EXPECT_NEAR (frequencyIn (played, 0.6, 0.95), 440.0, 0.5);
}

TEST (HardcodedScriptE2E, TheReleaseTriggerSoundsFromTheNoteOffOn)
{
    const auto out = renderEvents (dataFile ("test-midi-release.json"), "0:on:1:69:100,22050:off:1:69", "release");
    ASSERT_GT (out.getNumSamples(), at (0.9));

    // The note starts on the engine's raster of 8 samples, at most 7
    // before the note-off.
    EXPECT_EQ (out.getMagnitude (0, 0, at (0.5) - 8), 0.0f) << "nothing while the key is held";
    EXPECT_GT (rmsIn (out, 0.55, 0.9), 0.1f);
    EXPECT_NEAR (frequencyIn (out, 0.55, 0.9), 440.0, 0.5);
}

namespace
{

// The onsets (the first sample above the threshold after 10 ms below it)
// and the ends (the last sample above it before such a gap) of channel 0.
struct Notes
{
    std::vector<int> onsets, ends;
};

Notes findNotes (const juce::AudioBuffer<float>& b)
{
    constexpr float threshold = 1.0e-3f;
    const int gap = at (0.01);
    Notes n;
    int lastLoud = -gap - 1;
    const auto* data = b.getReadPointer (0);

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        if (std::abs (data[i]) <= threshold)
            continue;

        if (i - lastLoud > gap)
        {
            if (! n.onsets.empty())
                n.ends.push_back (lastLoud);

            n.onsets.push_back (i);
        }

        lastLoud = i;
    }

    if (! n.onsets.empty())
        n.ends.push_back (lastLoud);

    return n;
}

// The frequency in a short window from its rising zero crossings, each
// placed between its two samples (a note of 94 ms leaves too few cycles
// for whole-sample crossings).
double interpolatedFrequency (const juce::AudioBuffer<float>& b, double from, double to)
{
    const auto* data = b.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = at (from) + 1; i < at (to); ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            const auto t = (double) (i - 1) + (double) data[i - 1] / (double) (data[i - 1] - data[i]);

            if (first < 0.0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    return crossings > 1 ? (double) (crossings - 1) * wavRate / (last - first) : 0.0;
}

const char* const arpEvents = "0:on:1:60:100,0:on:1:64:100,0:on:1:67:100,88200:off:1:60,88200:off:1:64,88200:off:1:67";

} // namespace

TEST (HardcodedScriptE2E, TheArpeggiatorPlaysSixteenthStepsWithThePacksOffsetsAlsoFromItsState)
{
    const auto state = vantor::test::testHome().getChildFile ("arp.state");
    const auto out = renderEvents (dataFile ("test-arp.json"), arpEvents, "arp", { "--state-out", state.getFullPathName() });
    ASSERT_GT (out.getNumSamples(), at (2.4));

    // The seventeenth step falls on the release of the keys (at most a
    // raster step before it): only the sixteen before count.
    const auto notes = findNotes (out);
    ASSERT_GE (notes.onsets.size(), 16u);
    ASSERT_LE (notes.onsets.size(), 17u);

    for (size_t k = 0; k < 16; ++k)
    {
        EXPECT_NEAR (notes.onsets[k] / wavRate, 0.125 * (double) k, 0.001) << "onset " << k;

        // 4134 samples, a block either way (the note-off loses the block
        // being rendered), and the 1 ms release.
        EXPECT_NEAR ((double) (notes.ends[k] - notes.onsets[k]), 4134.0, 512.0 + at (0.002)) << "length " << k;
    }

    // The first step sounds the first key alone; then E, G and C with the
    // offsets 12, 0 and 7.
    const double expected[] = { 261.63, 659.26, 392.00, 392.00 };

    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (interpolatedFrequency (out, 0.125 * k + 0.005, 0.125 * k + 0.075), expected[k], 0.5) << "note " << k;

    EXPECT_LT (out.getMagnitude (0, at (2.1), out.getNumSamples() - at (2.1)), 1.0e-4f);

    ASSERT_TRUE (state.existsAsFile());
    const auto again = renderEvents (dataFile ("test-arp.json"), arpEvents, "arp-again", { "--state-in", state.getFullPathName() });
    ASSERT_EQ (again.getNumSamples(), out.getNumSamples());

    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (ch, i), out.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}
