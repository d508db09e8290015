// tools/data/test-settings-panel.json through the test bundle: a sine and a
// front interface (300 x 340) whose floating tile "Channels" at 25, 20
// (250 x 300) shows the MIDI channel list. The harness's snapshot shows the
// list inside the plug-in (per channel within 16, at most 0.2 % of the
// pixels outside); the state chunk's channel filter as the list writes it
// (only channel 2) lets only note 69 on channel 2 through, in the instance
// it is set in and in a render restored from the saved state.
#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

struct SettingsPanelPreset
{
    const ScopedTestPreset preset { dataFile ("test-settings-panel.json").getFullPathName() };
};

// Note 69 on channel 1 from 0 to 0.5 s, then on channel 2 from 0.6 to 1.1 s.
juce::MidiMessageSequence notesOnTwoChannels()
{
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    s.addEvent (juce::MidiMessage::noteOff (1, 69), 0.5 * rate);
    s.addEvent (juce::MidiMessage::noteOn (2, 69, (juce::uint8) 100), 0.6 * rate);
    s.addEvent (juce::MidiMessage::noteOff (2, 69), 1.1 * rate);
    s.updateMatchedPairs();
    return s;
}

// The level in dBFS of the left channel between two times.
double decibelsIn (const juce::AudioBuffer<float>& b, double from, double to)
{
    const auto start = (int) (from * rate);
    const auto rms = b.getRMSLevel (0, start, (int) (to * rate) - start);
    return juce::Decibels::gainToDecibels ((double) rms, -300.0);
}

// The note on channel 1 is silent, the one on channel 2 as loud as without
// the filter.
void expectOnlyTheSecondChannel (const juce::AudioBuffer<float>& filtered, const juce::AudioBuffer<float>& unfiltered)
{
    ASSERT_GT (filtered.getNumSamples(), (int) (1.1 * rate));
    ASSERT_GT (decibelsIn (unfiltered, 0.1, 0.4), -40.0) << "the unfiltered first note is not heard";
    EXPECT_LT (decibelsIn (filtered, 0.0, 0.55), -90.0) << "channel 1 came through";
    EXPECT_NEAR (decibelsIn (filtered, 0.7, 1.0), decibelsIn (unfiltered, 0.7, 1.0), 0.1);
}

} // namespace

TEST (SettingsPanelBundle, TheChannelListShowsInsideThePlugin)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const SettingsPanelPreset preset;
    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile ("settings-panel-channels.png");
    ASSERT_TRUE (png.getParentDirectory().createDirectory());

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--out",
                                        png.getFullPathName(), "--settle", "500" });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "settings-panel-channels"),
               juce::String());

    // The list's ticked boxes and texts lie inside the tile, nothing bright
    // outside it.
    const auto shown = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 300);
    EXPECT_EQ (shown.getHeight(), 340);
    EXPECT_GT (countBrightPixels (shown.getClippedImage ({ 25, 20, 250, 300 }), 0.5f, 1), 200);
    EXPECT_EQ (countBrightPixels (shown.getClippedImage ({ 280, 0, 20, 340 }), 0.5f, 1), 0);
}

TEST (SettingsPanelBundle, OnlyTheChannelsTheFilterKeepsArePlayedAlsoAfterARestore)
{
    const SettingsPanelPreset preset;
    const auto events = notesOnTwoChannels();
    auto o = options (512);
    o.minimumSamples = (int) (1.3 * rate);

    juce::AudioBuffer<float> unfiltered;
    juce::MemoryBlock hostState;
    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        unfiltered = plugin->render (events, o);
        hostState = plugin->getState();
    }

    auto v = vantor::test::controlDataOf (hostState);
    ASSERT_TRUE (v.hasType ("ControlData"));
    EXPECT_EQ ((int) v["MidiChannelFilterData"], 1) << "a fresh instance takes every channel";

    // "All Channels" off, only "Channel 2" on: the flag of channel n is bit n.
    v.setProperty ("MidiChannelFilterData", 1 << 2, nullptr);
    juce::MemoryOutputStream chunk;
    v.writeToStream (chunk);

    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);
    plugin->setState (vantor::test::withComponentState (hostState, chunk.getMemoryBlock()));
    expectOnlyTheSecondChannel (plugin->render (events, o), unfiltered);

    // The state the instance saves keeps the filter, and a render restored
    // from it plays the same way.
    const auto stateFile = vantor::test::testHome().getChildFile ("channel-two.state");
    juce::String error;
    ASSERT_TRUE (plugin->saveState (stateFile, error)) << error;
    EXPECT_EQ ((int) vantor::test::controlDataOf (plugin->getState())["MidiChannelFilterData"], 1 << 2);
    plugin = nullptr;

    const auto wav = vantor::test::testHome().getChildFile ("channel-two.wav");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--events",
                                               "0:on:1:69:100,24000:off:1:69,28800:on:2:69:100,52800:off:2:69", "--rate", "48000",
                                               "--tail", "0.25", "--state-in", stateFile.getFullPathName(), "--out",
                                               wav.getFullPathName() },
                                             120000);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    expectOnlyTheSecondChannel (readWav (wav, 60 * (juce::int64) rate), unfiltered);
}

// The channel filter is the instance's state: a first instance restored
// with a chunk that keeps only channel 2 plays only that channel, while a
// second instance in the same process (a second track), made while the
// first lives and again after it went, plays every channel.
TEST (SettingsPanelBundle, AFilterRestoredIntoOneInstanceLeavesTheNextInstancesEveryChannel)
{
    const SettingsPanelPreset preset;
    const auto events = notesOnTwoChannels();
    auto o = options (512);
    o.minimumSamples = (int) (1.3 * rate);

    juce::AudioBuffer<float> unfiltered;
    juce::MemoryBlock hostState;
    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        unfiltered = plugin->render (events, o);
        hostState = plugin->getState();
    }

    auto v = vantor::test::controlDataOf (hostState);
    v.setProperty ("MidiChannelFilterData", 1 << 2, nullptr);
    juce::MemoryOutputStream chunk;
    v.writeToStream (chunk);

    const auto expectEveryChannel = [&] (const char* which)
    {
        auto next = load (testBundle());
        ASSERT_NE (next, nullptr);
        EXPECT_EQ ((int) vantor::test::controlDataOf (next->getState())["MidiChannelFilterData"], 1) << which;
        const auto played = next->render (events, o);
        EXPECT_NEAR (decibelsIn (played, 0.1, 0.4), decibelsIn (unfiltered, 0.1, 0.4), 0.1) << which << ": channel 1";
        EXPECT_NEAR (decibelsIn (played, 0.7, 1.0), decibelsIn (unfiltered, 0.7, 1.0), 0.1) << which << ": channel 2";
    };

    {
        auto first = load (testBundle());
        ASSERT_NE (first, nullptr);
        first->setState (vantor::test::withComponentState (hostState, chunk.getMemoryBlock()));
        expectOnlyTheSecondChannel (first->render (events, o), unfiltered);

        expectEveryChannel ("while the first instance lives");
    }

    expectEveryChannel ("after the first instance went");
}
