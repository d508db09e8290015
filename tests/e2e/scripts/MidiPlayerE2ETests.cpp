// tools/data/test-midi-player.json in the test bundle at 44.1 kHz: a key
// held for 3.75 s starts the MIDI player (the script ignores the key), which
// plays its stored bar of C4, E4 and G4 quarters at 120 bpm and loops it
// after four quarters; the key's note-off stops it in the rest of the second
// pass, so the last G4 has ended at its own note-off and no C4 follows.
// Through corvane-host, a key inside a block starts the player in that
// block: its first C4 sounds from the key's own sample.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SignalTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantor::test::bundle;

namespace
{

constexpr double playerRate = 44100.0;
constexpr int quarter = 22050; // samples per quarter at 120 bpm

int at (double seconds)
{
    return (int) (seconds * playerRate);
}

// The first position from which a Hann-weighted 2048-sample window holds
// the tone at half the sine's steady amplitude (0.5 at gain 0.5), searched
// from `from`; -1 when none does before `to`. That is a note's start up to
// half the window, the same offset for every note, which cancels in the
// distance of two starts; the weighting keeps the previous note's release,
// three bins or more away, out of the measure.
int toneStart (const juce::AudioBuffer<float>& b, double hz, int from, int to)
{
    constexpr int window = 2048;
    std::vector<double> c (window), sn (window);
    double weights = 0.0;

    for (int k = 0; k < window; ++k)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * k / (window - 1));
        c[(size_t) k] = w * std::cos (juce::MathConstants<double>::twoPi * hz * k / playerRate);
        sn[(size_t) k] = w * std::sin (juce::MathConstants<double>::twoPi * hz * k / playerRate);
        weights += w;
    }

    const auto* x = b.getReadPointer (0);

    for (int i = juce::jmax (0, from); i + window <= juce::jmin (to, b.getNumSamples()); i += 4)
    {
        double re = 0.0, im = 0.0;

        for (int k = 0; k < window; ++k)
        {
            re += x[i + k] * c[(size_t) k];
            im += x[i + k] * sn[(size_t) k];
        }

        if (2.0 * std::sqrt (re * re + im * im) / weights > 0.25)
            return i;
    }

    return -1;
}

TEST (TestBundleMidiPlayer, PlaysItsLoopedBarFromAKeyUntilItsNoteOff)
{
    juce::MidiMessageSequence key;
    // The key comes after half a second of silence, so that every note's
    // start can be measured alike.
    constexpr int keyStart = quarter;
    key.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), (double) keyStart);
    key.addEvent (juce::MidiMessage::noteOff (1, 69), (double) (keyStart + at (3.75)));
    key.updateMatchedPairs();

    const ScopedTestPreset preset (dataFile ("test-midi-player.json").getFullPathName());
    auto plugin = load (testBundle(), 512);
    ASSERT_NE (plugin, nullptr);

    auto o = options (512);
    o.sampleRate = playerRate;
    o.minimumSamples = keyStart + at (4.75);
    const auto out = plugin->render (key, o);
    ASSERT_GE (out.getNumSamples(), keyStart + at (4.7));

    // The three pitches in each quarter of both passes, and the rests.
    const double pitches[] = { 261.6, 329.6, 392.0 };

    for (int pass = 0; pass < 2; ++pass)
    {
        for (int n = 0; n < 3; ++n)
        {
            const auto from = keyStart + (pass * 4 + n) * quarter + at (0.1);
            EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (0, from), at (0.3), playerRate), pitches[n], 0.5)
                << "pass " << pass << ", quarter " << n;
        }

        EXPECT_LT (out.getRMSLevel (0, keyStart + (pass * 4 + 3) * quarter + at (0.1), at (0.3)), 1.0e-4f) << "the rest of pass " << pass;
    }

    // Each note starts a quarter after the one before; the loop's C4 a
    // quarter after the rest.
    std::vector<int> starts;

    for (int pass = 0; pass < 2; ++pass)
        for (int n = 0; n < 3; ++n)
        {
            const auto expected = keyStart + (pass * 4 + n) * quarter;
            starts.push_back (toneStart (out, pitches[n], expected - 3072, expected + 2048));
            ASSERT_GE (starts.back(), 0) << "no start of quarter " << n << " in pass " << pass;
        }

    for (size_t i = 1; i < starts.size(); ++i)
    {
        const auto quarters = (i == 3) ? 2 : 1; // the rest lies between G4 and the loop's C4
        EXPECT_NEAR (starts[i] - starts[i - 1], quarters * quarter, 64) << "start " << i;
    }

    // The last G4 ended at its own note-off (3.5 s, then its 20 ms release):
    // after the key's note-off nothing new starts, at 4.0 s no C4 either.
    EXPECT_LT (out.getRMSLevel (0, keyStart + at (3.6), at (1.1)), 1.0e-4f);
    // The key sounds from its place on the engine's 8-sample raster (the
    // player starts in the key's own block, at the key's sample).
    EXPECT_LT (out.getRMSLevel (0, 0, keyStart - keyStart % 8), 1.0e-4f) << "nothing before the key";
}

// The key at samples that lie inside blocks of 512 (the second block, the
// fifth): the script's onNoteOn starts the player at the key's timestamp,
// and the first sample of the C4 (attack 0, its sine's first non-zero
// sample one after the start) is the one after the key's. A start a block
// late would sound 512 samples later.
TEST (TestBundleMidiPlayer, StartsFromOnNoteOnAtTheKeysSample)
{
    const ScopedTestPreset preset (dataFile ("test-midi-player.json").getFullPathName());

    for (const int key : { 1000, 2216 })
    {
        SCOPED_TRACE ("key at sample " + juce::String (key));
        const auto wav = vantor::test::testHome().getChildFile ("player-start-" + juce::String (key) + ".wav");
        const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--events",
                                                   juce::String (key) + ":on:1:69:100," + juce::String (key + 11025) + ":off:1:69", "--out",
                                                   wav.getFullPathName(), "--rate", "44100", "--block", "512", "--tail", "0.2" },
                                                 120000);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto audio = readWav (wav, 44100 * 5);
        ASSERT_GT (audio.getNumSamples(), key + 4096);

        int first = -1;

        for (int i = 0; i < audio.getNumSamples() && first == -1; ++i)
            if (std::abs (audio.getSample (0, i)) > 1.0e-3f)
                first = i;

        EXPECT_EQ (first, key + 1) << "the first sounding sample";
        EXPECT_NEAR (vantor::test::measureFrequency (audio.getReadPointer (0, key + 2048), 8192, playerRate), 261.6, 0.5);
    }
}

} // namespace
