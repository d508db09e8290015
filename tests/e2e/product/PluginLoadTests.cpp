// The built Corvane.vst3 as a host sees it: loaded through JUCE's VST3
// hosting, played with MIDI in blocks of many sizes (also sizes that are not
// a multiple of the engine's 8-sample raster, and larger than its 512-sample
// blocks), created and deleted repeatedly, its state chunk moved between
// instances, its files kept in the user's folders and its editor shown.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tools/host/PluginHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::harness;

namespace
{
juce::File bundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

juce::MidiMessageSequence phrase (double sampleRate)
{
    juce::MidiMessageSequence seq;
    double bpm = 0.0;
    juce::String error;
    EXPECT_TRUE (readMidiFile (juce::File (CORVANE_SOURCE_DIR "/tools/data/midi/phrase.mid"), sampleRate, seq, bpm, error))
        << error;
    return seq;
}

std::unique_ptr<HostedPlugin> load (double sampleRate = 44100.0, int blockSize = 512)
{
    juce::String error;
    auto p = HostedPlugin::load (bundle(), sampleRate, blockSize, error);
    EXPECT_NE (p, nullptr) << error;
    return p;
}

TEST (PluginLoad, HostSeesAStereoInstrumentNamedCorvane)
{
    ASSERT_TRUE (bundle().getChildFile ("Contents/x86_64-linux/Corvane.so").existsAsFile()) << bundle().getFullPathName();
    auto p = load();
    ASSERT_NE (p, nullptr);

    const auto r = p->report();
    EXPECT_EQ (r.name, "Corvane");
    EXPECT_EQ (r.manufacturer, "Velmora");
    EXPECT_EQ (r.version, "1.0.1");
    EXPECT_TRUE (r.isInstrument);
    EXPECT_TRUE (r.acceptsMidi);
    EXPECT_FALSE (r.producesMidi);
    EXPECT_EQ (r.totalOutputChannels(), 2);
    ASSERT_EQ (r.outputs.size(), 1u);
    EXPECT_EQ (r.outputs[0].numChannels, 2);
    EXPECT_EQ (r.latencySamples, 0);
}

class BlockSizeTest : public ::testing::TestWithParam<int> {};

TEST_P (BlockSizeTest, RendersMidiWithoutNonFiniteSamples)
{
    const int blockSize = GetParam();
    auto p = load (48000.0, blockSize);
    ASSERT_NE (p, nullptr);

    RenderOptions o;
    o.sampleRate = 48000.0;
    o.blockSizes = { blockSize };
    o.tailSeconds = 0.25;

    RenderStats st;
    const auto events = phrase (48000.0);
    const auto out = p->render (events, o, &st);

    EXPECT_EQ (out.getNumChannels(), 2);
    EXPECT_GE (out.getNumSamples(), (int) events.getEndTime());
    EXPECT_EQ (st.nonFiniteSamples, 0);
    EXPECT_EQ (st.numBlocks, (out.getNumSamples() + blockSize - 1) / blockSize);
}

INSTANTIATE_TEST_SUITE_P (PluginLoad, BlockSizeTest, ::testing::Values (1, 7, 64, 100, 512, 4096));

TEST (PluginLoad, MixedBlockSizesInOneRun)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    RenderOptions o;
    o.blockSizes = { 1, 7, 1000, 64, 4096, 13 };
    RenderStats st;
    p->render (phrase (44100.0), o, &st);
    EXPECT_EQ (st.nonFiniteSamples, 0);
}

TEST (PluginLoad, SurvivesTwentyCreateDeleteCycles)
{
    juce::MidiMessageSequence events;
    juce::String error;
    ASSERT_TRUE (parseEventList ("0:on:1:60:100,300:off:1:60", events, error));

    for (int i = 0; i < 20; ++i)
    {
        auto p = load();
        ASSERT_NE (p, nullptr) << "cycle " << i;
        RenderOptions o;
        o.blockSizes = { 256 };
        o.tailSeconds = 0.0;
        o.minimumSamples = 1024;
        RenderStats st;
        p->render (events, o, &st);
        EXPECT_EQ (st.nonFiniteSamples, 0);
    }
}

// The engine keeps its files in the user's application-data folder (here the
// test's fresh home): the user-preset folder is seeded when an instance is
// created, and the global settings are written when it is deleted.
TEST (PluginLoad, KeepsItsFilesInTheUsersFolders)
{
    const auto appData = vantor::test::testHome().getChildFile (".config/VelmoraSounds/Corvane");
    const auto settings = appData.getChildFile ("GeneralSettings.xml");
    settings.deleteFile();

    {
        auto p = load();
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (appData.getChildFile ("User Presets").isDirectory());
    }

    ASSERT_TRUE (settings.existsAsFile());
    const auto xml = juce::parseXML (settings);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("GLOBAL_SETTINGS"));
    EXPECT_EQ (xml->getIntAttribute ("MIDI_CHANNELS"), 1);
}

TEST (PluginLoad, StateChunkMovesBetweenInstances)
{
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto chunk = a->getState();
    b->setState (chunk);
    EXPECT_EQ (b->getState(), chunk);

    // A host may hand over anything: an empty or random chunk must not fail.
    b->setState ({});
    juce::MemoryBlock noise (333);
    juce::Random r (7);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) r.nextInt (256);
    b->setState (noise);

    const auto file = vantor::test::testHome().getChildFile ("state/chunk.bin");
    juce::String error;
    ASSERT_TRUE (a->saveState (file, error)) << error;
    ASSERT_TRUE (b->restoreState (file, error)) << error;
    EXPECT_FALSE (b->restoreState (file.getSiblingFile ("missing.bin"), error));
}

// Without a library the editor shows the product's home screen at the
// interface's size: the background, the logo and the two image buttons,
// the search field's magnifier and the zoom grip drawn by the product's
// looks, every window hidden; as stored in tests/e2e/data/home-screen.png
// (a pixel differs when a channel differs by more than 16; at most 0.2 %
// may; CORVANE_UPDATE_SNAPSHOTS=1 writes the image anew, to be looked at).
TEST (PluginLoad, EditorSnapshotShowsTheHomeScreen)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // A library folder is set, so the check of it 750 ms after the start
    // puts no note over the home screen (on a loaded machine the snapshot
    // may come after it).
    const auto appData = vantor::test::testHome().getChildFile (".config/VelmoraSounds/Corvane");
    const auto libraryFolder = vantor::test::testHome().getChildFile ("Home Screen Library");
    ASSERT_TRUE (libraryFolder.createDirectory().wasOk());
    ASSERT_TRUE (appData.createDirectory().wasOk());
    ASSERT_TRUE (appData.getChildFile ("LinkWindows").replaceWithText (libraryFolder.getFullPathName()));

    struct Unlink
    {
        juce::File link, folder;
        ~Unlink() { link.deleteFile(); folder.deleteRecursively(); }
    } unlink { appData.getChildFile ("LinkWindows"), libraryFolder };

    // The display is taken before the instance starts, so that a wait for
    // another test's snapshot does not come between the start and this one.
    const auto png = vantor::test::testHome().getChildFile ("home-screen.png");
    juce::String error;
    {
        const vantor::test::SnapshotLock displayLock;
        auto p = load();
        ASSERT_NE (p, nullptr);
        ASSERT_TRUE (p->snapshotEditor (png, 500, error)) << error;
    }

    const auto image = juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1145);
    EXPECT_EQ (image.getHeight(), 594);

    // The background's slate (neither black nor a window's fill), the logo's
    // light letters, the buttons' light outlines.
    const auto slate = image.getPixelAt (450, 120);
    EXPECT_GT (slate.getBrightness(), 0.1f);
    EXPECT_LT (slate.getBrightness(), 0.5f);
    EXPECT_GT (vantor::test::bundle::countBrightPixels (image.getClippedImage ({ 262, 229, 364, 75 }), 0.8f, 1), 1000);
    EXPECT_GT (vantor::test::bundle::countBrightPixels (image.getClippedImage ({ 800, 12, 90, 30 }), 0.7f, 1), 50);
    EXPECT_GT (vantor::test::bundle::countBrightPixels (image.getClippedImage ({ 336, 319, 233, 39 }), 0.7f, 1), 100);

    // The magnifier icon in white on the search button (912, 17, 20 x 20),
    // and the grip's faint diagonal lines beside the dark corner they cross.
    EXPECT_GT (vantor::test::bundle::countBrightPixels (image.getClippedImage ({ 912, 17, 20, 20 }), 0.95f, 1), 30);
    const auto grip = image.getClippedImage ({ 1125, 574, 20, 20 });
    const auto corner = image.getPixelAt (1126, 575).getBrightness();
    EXPECT_GT (vantor::test::bundle::countBrightPixels (grip, corner + 0.1f, 1), 15) << "corner brightness " << corner;

    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR "/tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "home-screen"),
               juce::String());
}

// The main job's command: the harness renders the phrase to a WAV and prints
// what it rendered.
TEST (PluginLoad, CommandLineRendersThePhrase)
{
    const auto wav = vantor::test::testHome().getChildFile ("phrase.wav");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render",
                                               "--plugin", bundle().getFullPathName(),
                                               "--midi", CORVANE_SOURCE_DIR "/tools/data/midi/phrase.mid",
                                               "--out", wav.getFullPathName(),
                                               "--rate", "48000", "--blocks", "1,7,1000" });
    const auto& output = run.output;
    EXPECT_EQ (run.exitCode, 0) << output;

    EXPECT_TRUE (output.contains ("through Corvane 1.0.1 by Velmora")) << output;
    EXPECT_TRUE (output.contains ("at 48000 Hz, 2 channels")) << output;
    EXPECT_TRUE (output.contains ("channel 1: peak")) << output;
    EXPECT_TRUE (output.contains ("channel 2: peak")) << output;
    EXPECT_TRUE (wav.existsAsFile());
}

TEST (PluginLoad, CommandLineRefusesBadInput)
{
    struct Case { juce::StringArray args; const char* message; };
    const Case cases[] = {
        { { "info", "--plugin", "/nonexistent/Corvane.vst3" }, "no plug-in at" },
        { { "render", "--plugin", bundle().getFullPathName(), "--events", "0:on:99:60:100", "--out", "/tmp/x.wav" }, "bad event" },
        { { "render", "--plugin", bundle().getFullPathName(), "--block", "0", "--events", "0:on:1:60:100", "--out", "/tmp/x.wav" }, "block sizes" },
    };

    for (auto& c : cases)
    {
        juce::StringArray cmd { CORVANE_HOST_PATH };
        cmd.addArray (c.args);
        const auto run = vantor::test::runChild (cmd);
        EXPECT_NE (run.exitCode, 0) << cmd.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }
}
} // namespace
