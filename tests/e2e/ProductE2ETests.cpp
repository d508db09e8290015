// The product as the built Corvane.vst3 starts it on a machine where it never
// ran: its log and folders after creation, silence without a library, the
// interface's saved values through the state chunk.

#include "tests/e2e/HostStateSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

using namespace vantor::harness;

namespace
{

juce::File bundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

std::unique_ptr<HostedPlugin> load()
{
    juce::String error;
    auto p = HostedPlugin::load (bundle(), 48000.0, 512, error);
    EXPECT_NE (p, nullptr) << error;
    return p;
}

// The saved values of the chunk's interface by component id.
juce::ValueTree interfaceValue (const juce::MemoryBlock& state, const char* id)
{
    const auto values = vantor::test::controlDataOf (state).getChildWithName ("InterfaceData");
    return values.getChildWithName ("Content").isValid() ? values.getChildWithName ("Content").getChildWithProperty ("id", id)
                                                         : values.getChildWithProperty ("id", id);
}

} // namespace

TEST (Product, ACreatedInstanceKeepsItsLogAndFoldersAndPlaysSilenceWithoutALibrary)
{
    vantor::test::FreshMachine machine;
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // One start, one log entry "Starting", the four folders.
    const auto log = machine.appData().getChildFile ("Log.txt").loadFileAsString();
    EXPECT_EQ (juce::StringArray::fromTokens (log, "\n", "").indexOf ("Starting"), -1) << "entries carry a time";
    EXPECT_EQ (log.indexOf ("::Starting"), log.lastIndexOf ("::Starting")) << log;
    EXPECT_TRUE (log.contains ("::Starting\ncorvane - ")) << log;
    EXPECT_TRUE (log.contains ("::EXPANSIONS FOLDER:" + machine.appData().getChildFile ("Expansions").getFullPathName())) << log;

    for (const auto* folder : { "AudioFiles", "User Presets", "Expansions", "Images" })
        EXPECT_TRUE (machine.appData().getChildFile (folder).isDirectory()) << folder;

    EXPECT_EQ (juce::JSON::parse (machine.appData().getChildFile ("CallRequest.json"))["Request"].toString(), "NONE");

    // The product's preset holds no sound generator.
    juce::MidiMessageSequence phrase;
    double bpm = 0.0;
    juce::String error;
    ASSERT_TRUE (readMidiFile (juce::File (CORVANE_SOURCE_DIR "/tools/data/midi/phrase.mid"), 48000.0, phrase, bpm, error)) << error;

    RenderOptions options;
    options.sampleRate = 48000.0;
    options.blockSizes = { 512 };
    options.bpm = bpm;

    RenderStats stats;
    plugin->render (phrase, options, &stats);
    EXPECT_TRUE (stats.isSilent()) << stats.toText();
}

TEST (Product, TheStateChunkCarriesTheInterfacesValuesIntoAnotherInstance)
{
    vantor::test::FreshMachine machine;
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    // The saved controls of the settings page, at their defaults.
    const auto initial = a->getState();
    ASSERT_TRUE (interfaceValue (initial, "KeySwitchModeSelector").isValid()) << vantor::test::controlDataOf (initial).toXmlString();
    ASSERT_TRUE (interfaceValue (initial, "PreloadSlider").isValid());
    EXPECT_FALSE (interfaceValue (initial, "AddLibraryButton").isValid()) << "a button is not saved";

    // Values changed in a chunk reach the other instance, which saves them.
    auto chunk = vantor::test::controlDataOf (initial);
    auto changed = chunk.createCopy();
    auto content = changed.getChildWithName ("InterfaceData");
    content = content.getChildWithName ("Content").isValid() ? content.getChildWithName ("Content") : content;
    content.getChildWithProperty ("id", "KeySwitchModeSelector").setProperty ("value", 2.0, nullptr);
    content.getChildWithProperty ("id", "PreloadSlider").setProperty ("value", 0.25, nullptr);

    juce::MemoryOutputStream out;
    changed.writeToStream (out);
    b->setState (vantor::test::withComponentState (initial, out.getMemoryBlock()));

    const auto saved = b->getState();
    EXPECT_DOUBLE_EQ ((double) interfaceValue (saved, "KeySwitchModeSelector")["value"], 2.0);
    EXPECT_DOUBLE_EQ ((double) interfaceValue (saved, "PreloadSlider")["value"], 0.25);

    // And back again.
    a->setState (saved);
    EXPECT_TRUE (vantor::test::controlDataOf (a->getState()).getChildWithName ("InterfaceData")
                     .isEquivalentTo (vantor::test::controlDataOf (saved).getChildWithName ("InterfaceData")));
}
