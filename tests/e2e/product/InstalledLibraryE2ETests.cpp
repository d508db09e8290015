// A library installed from its sample archive and played through the built
// Corvane.vst3: the demo library (tools/data/libraries/demo-library.json, its tones
// from tools/demo/DemoTones.h) made by the library builder as a two-part
// archive and installed by corvane-install into a fresh machine with a
// sample folder of its own. A state chunk naming the library plays the held
// root note as the tone went in, at every block size; the saved chunk keeps
// the library; a chunk without it is silent again. A damaged archive of the
// library installed over it fails and leaves it playing as before, rendered
// by the harness's command line with --library. Rendered in real time (each
// block on an audio thread at its deadline, the sampler streaming as in a
// live host), the phrase plays every note as the offline render does.

#include "tests/e2e/HostStateSupport.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/support/files/FileListing.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolRunTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tools/demo/DemoTones.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vantor::harness;
using vantor::test::controlDataOf;
using vantor::test::withCurrentLibrary;

namespace
{

const juce::String libraryName ("Corvane Demo");
constexpr int heldRoot = 60;

juce::File bundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

using vantor::test::runTool;

// Runs a tool; its output when it fails.
juce::String run (const juce::String& tool, const juce::StringArray& arguments)
{
    const auto result = runTool (tool, arguments);
    return result.exitCode == 0 ? juce::String() : result.output;
}

// The demo library made by the library builder as a two-part archive in
// work/"archive" (its first part returned), and installed with its samples
// in the sample folder.
juce::File buildAndInstallDemoLibrary (const juce::File& work, const juce::File& sampleFolder)
{
    const auto material = work.getChildFile ("material");
    const auto archive = work.getChildFile ("archive");
    const auto first = archive.getChildFile (libraryName + ".vpk1");

    EXPECT_TRUE (material.createDirectory().wasOk());
    EXPECT_TRUE (DemoTones::writeFlac (material.getChildFile (DemoTones::fileName())));

    EXPECT_EQ (run (CORVANE_LIBRARY_TOOL, { "--quiet", "--preset", CORVANE_SOURCE_DIR "/tools/data/libraries/demo-library.json",
                      "--name", libraryName, "--out", work.getChildFile ("library").getFullPathName(),
                      "--samples", material.getFullPathName(), "--archive", archive.getFullPathName(), "--part-size", "100000" }),
               juce::String());

    EXPECT_TRUE (archive.getChildFile (libraryName + ".vpk2").existsAsFile());
    EXPECT_FALSE (archive.getChildFile (libraryName + ".vpk3").exists());

    EXPECT_EQ (run (CORVANE_INSTALL_TOOL, { "--quiet", "--archive", first.getFullPathName(), "--sample-folder", sampleFolder.getFullPathName() }),
               juce::String());
    return first;
}

// One machine for the suites: the archive made and installed once.
class InstalledLibraryMachine
{
protected:
    static void SetUpTestSuite()
    {
        if (machine != nullptr)
            return;

        machine = std::make_unique<vantor::test::FreshMachine>();
        buildAndInstallDemoLibrary (machine->home.getChildFile ("work"), sampleFolder());
    }

    static void TearDownTestSuite() { machine.reset(); }

    static juce::File sampleFolder() { return machine->home.getChildFile ("Library Samples"); }

    static inline std::unique_ptr<vantor::test::FreshMachine> machine;
};

class InstalledLibrary : public InstalledLibraryMachine, public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite() { InstalledLibraryMachine::SetUpTestSuite(); }
    static void TearDownTestSuite() { InstalledLibraryMachine::TearDownTestSuite(); }
};

class InstalledLibraryInRealTime : public InstalledLibraryMachine, public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstalledLibraryMachine::SetUpTestSuite(); }
    static void TearDownTestSuite() { InstalledLibraryMachine::TearDownTestSuite(); }
};

class InstalledLibraryRequest : public InstalledLibraryMachine, public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstalledLibraryMachine::SetUpTestSuite(); }
    static void TearDownTestSuite() { InstalledLibraryMachine::TearDownTestSuite(); }
};

// The library made current through the state chunk, the chunk's first block
// rendered, then the events.
juce::AudioBuffer<float> renderWithLibrary (const juce::MidiMessageSequence& events, const RenderOptions& options,
                                            RenderStats& stats)
{
    juce::String error;
    auto plugin = HostedPlugin::load (bundle(), options.sampleRate, options.blockSizes[0], error);

    if (plugin == nullptr)
    {
        ADD_FAILURE() << error;
        return {};
    }

    plugin->setState (withCurrentLibrary (plugin->getState(), libraryName));
    EXPECT_EQ (controlDataOf (plugin->getState())["CurrentExpansion"].toString(), libraryName);

    RenderOptions settle = options;
    settle.tailSeconds = 0.0;
    settle.minimumSamples = 1024;
    plugin->render ({}, settle);

    return plugin->render (events, options, &stats);
}

juce::MidiMessageSequence heldRootNote()
{
    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, heldRoot, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, heldRoot), (double) (DemoTones::toneLength + 4800));
    note.updateMatchedPairs();
    return note;
}

} // namespace

TEST_P (InstalledLibrary, AChunkNamingItPlaysTheHeldRootNoteAsTheToneWentIn)
{
    const int blockSize = GetParam();
    ASSERT_NE (machine, nullptr);

    // Installed where the product looks, its samples in the chosen folder.
    const auto root = machine->appData().getChildFile ("Expansions").getChildFile (libraryName);
    ASSERT_TRUE (root.getChildFile ("info.vxi").existsAsFile());
    EXPECT_EQ (root.getChildFile ("Samples/LinkWindows").loadFileAsString(), sampleFolder().getFullPathName());
    ASSERT_TRUE (sampleFolder().getChildFile (DemoTones::monolithName()).existsAsFile());

    juce::String error;
    auto plugin = HostedPlugin::load (bundle(), DemoTones::sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    RenderOptions options;
    options.sampleRate = DemoTones::sampleRate;
    options.blockSizes = { blockSize };
    options.tailSeconds = 0.1;

    // A restored chunk ends every note in the next block, which a host plays
    // before its song starts.
    RenderOptions settle = options;
    settle.tailSeconds = 0.0;
    settle.minimumSamples = 1024;

    const auto hostState = plugin->getState();
    plugin->setState (withCurrentLibrary (hostState, libraryName));
    EXPECT_EQ (controlDataOf (plugin->getState())["CurrentExpansion"].toString(), libraryName);
    plugin->render ({}, settle);

    const auto out = plugin->render (heldRootNote(), options);
    const auto tone = DemoTones::tone (heldRoot);
    vantor::test::expectPlayedSource (out, tone[0], tone[1], "blocks of " + juce::String (blockSize));

    // Without the library the product's preset, which holds no generator,
    // plays again.
    plugin->setState (withCurrentLibrary (hostState, {}));
    EXPECT_FALSE (controlDataOf (plugin->getState()).hasProperty ("CurrentExpansion"));
    plugin->render ({}, settle);

    RenderStats silence;
    plugin->render (heldRootNote(), options, &silence);
    EXPECT_TRUE (silence.isSilent()) << silence.toText();
}

INSTANTIATE_TEST_SUITE_P (E2E, InstalledLibrary, ::testing::Values (64, 512, 1000));

// The archive of the library's next version arrives damaged: its second
// part cut in the middle of the sample data, or missing. corvane-install
// exits 1 with the cause and changes nothing in the home folder, and the
// harness, making the library current with --library, hears the installed
// version play the held root note as before.
TEST (InstalledLibraryUpdate, ADamagedArchiveLeavesTheInstalledLibraryPlayingAsBefore)
{
    vantor::test::FreshMachine machine;
    const auto work = machine.home.getChildFile ("work");
    const auto sampleFolder = machine.home.getChildFile ("Library Samples");
    const auto first = buildAndInstallDemoLibrary (work, sampleFolder);
    ASSERT_TRUE (sampleFolder.getChildFile (DemoTones::monolithName()).existsAsFile());

    struct Case
    {
        const char* what;
        bool cut;
        juce::String cause;
    };

    const Case cases[] = {
        { "the second part cut", true, "Read error" },
        { "the second part missing", false, "Read error: the part " + libraryName + ".vpk2 is missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto damaged = work.getChildFile (juce::String ("damaged ") + c.what);
        ASSERT_TRUE (damaged.createDirectory().wasOk());
        const auto damagedFirst = damaged.getChildFile (first.getFileName());
        ASSERT_TRUE (first.copyFileTo (damagedFirst));

        if (c.cut)
        {
            juce::MemoryBlock second;
            ASSERT_TRUE (first.getSiblingFile (libraryName + ".vpk2").loadFileAsData (second));
            second.setSize (second.getSize() / 2);
            ASSERT_TRUE (damaged.getChildFile (libraryName + ".vpk2").replaceWithData (second.getData(), second.getSize()));
        }

        const auto before = vantor::test::listFiles (machine.home);
        const auto install = runTool (CORVANE_INSTALL_TOOL, { "--archive", damagedFirst.getFullPathName(), "--sample-folder", sampleFolder.getFullPathName() });

        EXPECT_EQ (install.exitCode, 1) << install.output;
        EXPECT_TRUE (install.output.contains (c.cause)) << install.output;
        EXPECT_TRUE (install.output.contains ("the library was not installed")) << install.output;
        EXPECT_EQ (vantor::test::listFiles (machine.home), before);
    }

    const auto wav = work.getChildFile ("played.wav");
    const auto noteOff = juce::String (DemoTones::toneLength + 4800);
    const auto render = runTool (CORVANE_HOST_PATH, { "render", "--plugin", bundle().getFullPathName(),
                                   "--events", "0:on:1:" + juce::String (heldRoot) + ":100," + noteOff + ":off:1:" + juce::String (heldRoot),
                                   "--out", wav.getFullPathName(), "--rate", juce::String ((int) DemoTones::sampleRate), "--block", "512",
                                   "--tail", "0.1", "--library", libraryName });
    ASSERT_EQ (render.exitCode, 0) << render.output;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> out ((int) reader->numChannels, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&out, 0, out.getNumSamples(), 0, true, true));
    ASSERT_EQ (out.getNumChannels(), 2);

    const auto tone = DemoTones::tone (heldRoot);
    vantor::test::expectPlayedSource (out, tone[0], tone[1], "the installed version through --library");
}

TEST_F (InstalledLibraryInRealTime, EveryNoteOfThePhrasePlaysThroughAsOffline)
{
    ASSERT_NE (machine, nullptr);

    juce::MidiMessageSequence phrase;
    double bpm = 120.0;
    juce::String error;
    ASSERT_TRUE (readMidiFile (juce::File (CORVANE_SOURCE_DIR "/tools/data/midi/phrase.mid"), DemoTones::sampleRate, phrase, bpm, error)) << error;

    RenderOptions options;
    options.sampleRate = DemoTones::sampleRate;
    options.blockSizes = { 512 };
    options.tailSeconds = 0.5;
    options.bpm = bpm;

    RenderStats offlineStats, realTimeStats;
    const auto offline = renderWithLibrary (phrase, options, offlineStats);

    options.nonRealtime = false;
    const auto realTime = renderWithLibrary (phrase, options, realTimeStats);

    ASSERT_EQ (realTime.getNumSamples(), offline.getNumSamples());
    ASSERT_EQ (realTime.getNumChannels(), offline.getNumChannels());
    EXPECT_GE (realTimeStats.lateBlocks, 0) << "the render was not paced";
    EXPECT_EQ (offlineStats.lateBlocks, -1);

    const auto late = "(" + juce::String (realTimeStats.lateBlocks) + " of " + juce::String (realTimeStats.numBlocks) + " blocks late)";

    // Every note sounds as loud as offline...
    const auto offlineNotes = analyseNotes (offline, phrase, options.sampleRate);
    const auto realTimeNotes = analyseNotes (realTime, phrase, options.sampleRate);
    ASSERT_EQ (realTimeNotes.size(), offlineNotes.size());

    for (size_t i = 0; i < offlineNotes.size(); ++i)
    {
        EXPECT_GT (offlineNotes[i].levelDecibels, -30.0) << notesToText (offlineNotes);
        EXPECT_NEAR (realTimeNotes[i].levelDecibels, offlineNotes[i].levelDecibels, 0.1) << late << "\n" << notesToText (realTimeNotes);
    }

    // ... and the whole output is the offline one, sample for sample.
    for (int c = 0; c < offline.getNumChannels(); ++c)
        for (int i = 0; i < offline.getNumSamples(); ++i)
            if (realTime.getSample (c, i) != offline.getSample (c, i))
            {
                FAIL() << "channel " << c << ", sample " << i << " (" << i / options.sampleRate << " s) differs: "
                       << realTime.getSample (c, i) << " instead of " << offline.getSample (c, i) << " " << late;
            }
}

// The library asked for in the product's request file opens as the product
// starts: the file then names it as opened, the instrument plays the phrase
// with every note at its pitch, and the saved chunk names the library.
TEST_F (InstalledLibraryRequest, TheProductOpensTheRequestedLibraryAndPlaysThePhraseInTune)
{
    ASSERT_NE (machine, nullptr);
    const auto request = machine->appData().getChildFile ("CallRequest.json");
    ASSERT_TRUE (request.replaceWithText ("{\"Request\": \"" + libraryName + "\"}"));

    juce::String error;
    auto plugin = HostedPlugin::load (bundle(), DemoTones::sampleRate, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto answer = juce::JSON::parse (request);
    ASSERT_NE (answer.getDynamicObject(), nullptr) << request.loadFileAsString();
    EXPECT_EQ (answer.getDynamicObject()->getProperties().size(), 2);
    EXPECT_EQ (answer["Request"].toString(), "NONE");
    EXPECT_EQ (answer["Opening"].toString(), libraryName);

    // The instrument takes the product's place after the start: a held note
    // sounds once it is there.
    RenderOptions options;
    options.sampleRate = DemoTones::sampleRate;
    options.blockSizes = { 512 };
    options.tailSeconds = 0.1;

    bool sounds = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! sounds && juce::Time::getMillisecondCounter() < deadline)
    {
        RenderStats probe;
        plugin->render (heldRootNote(), options, &probe);
        sounds = ! probe.isSilent();

        if (! sounds)
            vantor::test::pumpFor (20);
    }

    ASSERT_TRUE (sounds) << "the requested library did not play within 20 s";

    juce::MidiMessageSequence phrase;
    double bpm = 120.0;
    ASSERT_TRUE (readMidiFile (juce::File (CORVANE_SOURCE_DIR "/tools/data/midi/phrase.mid"), DemoTones::sampleRate, phrase, bpm, error)) << error;
    options.tailSeconds = 0.5;
    options.bpm = bpm;

    const auto out = plugin->render (phrase, options);
    const auto notes = analyseNotes (out, phrase, options.sampleRate);
    ASSERT_FALSE (notes.empty());

    for (const auto& n : notes)
    {
        EXPECT_GT (n.levelDecibels, -30.0) << notesToText (notes);
        EXPECT_LT (std::abs (n.centsOff()), 5.0) << notesToText (notes);
    }

    EXPECT_EQ (controlDataOf (plugin->getState())["CurrentExpansion"].toString(), libraryName);

    plugin.reset();
    request.deleteFile();
}
