// The product as the built Corvane.vst3 starts it on a machine where it never
// ran: its log and folders after creation, silence without a library, the
// state chunk without the settings that the instances share through a file.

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

// The settings page's values are shared by every instance through
// "Factory_Settings.vss": the state chunk carries none of them, and a
// restored chunk leaves the file as it is.
TEST (Product, TheStateChunkLeavesTheSharedSettingsToTheirFile)
{
    vantor::test::FreshMachine machine;
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto settingsFile = machine.appData().getChildFile ("Factory_Settings.vss");
    ASSERT_TRUE (settingsFile.existsAsFile());
    const auto settings = settingsFile.loadFileAsString();
    EXPECT_EQ ((int) juce::JSON::parse (settings)["KeySwitchMIDIChannel"], 1);

    const auto initial = a->getState();
    ASSERT_TRUE (vantor::test::controlDataOf (initial).getChildWithName ("InterfaceData").isValid())
        << vantor::test::controlDataOf (initial).toXmlString();

    for (const auto* id : { "KeySwitchModeSelector", "KeySwitchStartMidiChannelSelector", "PreloadSlider", "AddLibraryButton" })
        EXPECT_FALSE (interfaceValue (initial, id).isValid()) << id << " is not saved";

    // Restored in another instance and back again: the same interface
    // data, the file untouched.
    b->setState (initial);
    const auto saved = b->getState();
    a->setState (saved);
    EXPECT_TRUE (vantor::test::controlDataOf (a->getState()).getChildWithName ("InterfaceData")
                     .isEquivalentTo (vantor::test::controlDataOf (saved).getChildWithName ("InterfaceData")));
    EXPECT_EQ (settingsFile.loadFileAsString(), settings);

    // A chunk saved while the page's controls were still saved with the
    // interface (it carries their values) is read all the same: the values
    // are left out, the file stays as it is and the next chunk holds none.
    auto chunk = vantor::test::controlDataOf (initial).createCopy();
    auto data = chunk.getChildWithName ("InterfaceData");
    auto content = data.getChildWithName ("Content").isValid() ? data.getChildWithName ("Content") : data;

    struct Old
    {
        const char *type, *id;
        double value;
    };

    for (const auto& c : { Old { "ScriptComboBox", "KeySwitchModeSelector", 2.0 }, Old { "ScriptComboBox", "KeySwitchStartMidiChannelSelector", 7.0 },
                           Old { "ScriptSlider", "PreloadSlider", 0.25 } })
    {
        juce::ValueTree control ("Control");
        control.setProperty ("type", c.type, nullptr);
        control.setProperty ("id", c.id, nullptr);
        control.setProperty ("value", c.value, nullptr);
        content.appendChild (control, nullptr);
    }

    juce::MemoryOutputStream out;
    chunk.writeToStream (out);
    b->setState (vantor::test::withComponentState (initial, out.getMemoryBlock()));
    pumpMessages (300);
    EXPECT_EQ (settingsFile.loadFileAsString(), settings) << "an old chunk leaves the shared file";

    const auto next = b->getState();

    for (const auto* id : { "KeySwitchModeSelector", "KeySwitchStartMidiChannelSelector", "PreloadSlider" })
        EXPECT_FALSE (interfaceValue (next, id).isValid()) << id;
}
