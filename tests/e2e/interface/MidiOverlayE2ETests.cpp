// tools/data/test-midi-overlay.json in the test bundle: the MIDI player of
// test-midi-player.json (its bar of C4, E4 and G4 quarters and a quarter's
// rest, started by a key) behind a front interface of 600 x 100 whose
// floating tile at (0, 20), 600 x 80, shows the player's "Midi Viewer"
// overlay. The harness's snapshot shows the three notes in their quarters
// and rows; the render plays the first note at its pitch and time, from
// the key's own sample.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/SignalTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

struct OverlayPreset
{
    const ScopedTestPreset preset { dataFile ("test-midi-overlay.json").getFullPathName() };
};

TEST (MidiOverlayBundle, TheNoteViewerShowsThePlayersBar)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const OverlayPreset preset;
    const auto png = vantor::test::testHome().getChildFile ("shots/midi-overlay.png");
    png.getParentDirectory().createDirectory();

    const auto run = vantor::test::runSnapshotCommand ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(),
                                                         "--out", png.getFullPathName(), "--settle", "500" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Against the stored image: per channel within 16, at most 0.2 % of the
    // pixels outside (the harness's snapshot tolerance).
    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "midi-overlay"),
               juce::String());

    const auto shown = juce::ImageFileFormat::loadFrom (png);
    ASSERT_EQ (shown.getWidth(), 600);
    ASSERT_EQ (shown.getHeight(), 100);

    // The notes' white outlines (a thin note, so never fully white, but far
    // brighter than the panel's grey), quarter by quarter of the tile: C4,
    // E4 and G4 in rising rows, nothing in the rest.
    double rows[4] = {};
    int counts[4] = {};

    for (int y = 20; y < 100; ++y)
    {
        for (int x = 2; x < 598; ++x)
        {
            if (shown.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                const auto quarter = x / 150;
                rows[quarter] += y;
                ++counts[quarter];
            }
        }
    }

    for (int q = 0; q < 3; ++q)
        ASSERT_GT (counts[q], 20) << "no note in quarter " << q;

    EXPECT_EQ (counts[3], 0) << "the rest shows no note";
    const auto c4 = rows[0] / counts[0], e4 = rows[1] / counts[1], g4 = rows[2] / counts[2];
    EXPECT_GT (c4, e4);
    EXPECT_GT (e4, g4);

    // Row of a note: 20 + (127 - number) / 128 x 80, its outline around it.
    EXPECT_NEAR (c4, 20.0 + 67.0 / 128.0 * 80.0, 2.0);
    EXPECT_NEAR (g4, 20.0 + 60.0 / 128.0 * 80.0, 2.0);

    // Above the tile only the interface's background.
    for (int x = 0; x < 600; x += 7)
        EXPECT_LT (shown.getPixelAt (x, 10).getBrightness(), 0.6f) << x;
}

TEST (MidiOverlayBundle, TheRenderPlaysTheFirstNoteAtItsPitchAndTime)
{
    constexpr double rate = 44100.0;
    constexpr int keyStart = 22050;
    constexpr int blockSize = 512;

    juce::MidiMessageSequence key;
    key.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), (double) keyStart);
    key.addEvent (juce::MidiMessage::noteOff (1, 69), (double) (keyStart + 22050));
    key.updateMatchedPairs();

    const OverlayPreset preset;
    auto plugin = load (testBundle(), blockSize);
    ASSERT_NE (plugin, nullptr);

    auto o = options (blockSize);
    o.sampleRate = rate;
    o.minimumSamples = keyStart + 44100;
    const auto out = plugin->render (key, o);
    ASSERT_GE (out.getNumSamples(), keyStart + 22050);

    // The key sounds from its place on the engine's 8-sample raster.
    EXPECT_LT (out.getRMSLevel (0, 0, keyStart - keyStart % 8), 1.0e-4f) << "nothing before the key";

    // The first note, C4, within 1 ms of its time: the key's sample (the
    // player, started by the script's onNoteOn, plays the rest of the key's
    // own block).
    int onset = -1;

    for (int i = 0; i < out.getNumSamples() && onset < 0; ++i)
        if (std::abs (out.getSample (0, i)) > 1.0e-3f)
            onset = i;

    ASSERT_GE (onset, 0) << "nothing played";
    EXPECT_NEAR (onset, keyStart, rate * 0.001);

    const auto hz = vantor::test::measureFrequency (out.getReadPointer (0, keyStart + 4410), 13230, rate);
    EXPECT_NEAR (hz, 261.63, 261.63 * 0.005);
}

} // namespace
