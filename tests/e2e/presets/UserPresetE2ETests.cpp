// A user preset saved and loaded by the front interface script of the test
// bundle, played in real time. tools/data/test-preset-roundtrip.json holds
// the test sine "Sine" at gain 0 (its gain chain holds the test envelope)
// and a deferred interface script that stores Sine's state in user presets,
// saves "RoundTrip" on controller 20 and loads it on controller 21. The
// state chunk's "MidiAutomation" maps controller 7 to Sine's gain.
//
// Without an editor the plug-in rests its interface timers 500 ms after it
// was made or its state was restored; the deferred script callbacks keep
// answering the controllers meanwhile.

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/presets/PresetDialogsSupport.h"
#include "ui/presets/PresetArchive.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

// The chunk of a fresh instance with controller 7 mapped to Sine's gain.
juce::MemoryBlock chunkWithGainOnController7()
{
    auto plugin = load (testBundle());

    if (plugin == nullptr)
        return {};

    const auto base = plugin->getState();
    auto chunk = vantor::test::controlDataOf (base);
    EXPECT_TRUE (chunk.isValid());

    juce::ValueTree automation ("MidiAutomation");
    juce::ValueTree controller ("Controller");
    controller.setProperty ("Controller", 7, nullptr)
        .setProperty ("Processor", "Sine", nullptr)
        .setProperty ("MacroIndex", -1, nullptr)
        .setProperty ("Start", 0.0, nullptr)
        .setProperty ("End", 1.0, nullptr)
        .setProperty ("FullStart", 0.0, nullptr)
        .setProperty ("FullEnd", 1.0, nullptr)
        .setProperty ("Skew", 1.0, nullptr)
        .setProperty ("Interval", 0.0, nullptr)
        .setProperty ("Converter", "", nullptr)
        .setProperty ("Attribute", "Gain", nullptr)
        .setProperty ("Inverted", false, nullptr);
    automation.appendChild (controller, nullptr);

    chunk.removeChild (chunk.getChildWithName ("MidiAutomation"), nullptr);
    chunk.appendChild (automation, nullptr);

    juce::MemoryOutputStream out;
    chunk.writeToStream (out);
    return vantor::test::withComponentState (base, out.getMemoryBlock());
}

double seconds (double s)
{
    return s * rate;
}

void addController (juce::MidiMessageSequence& events, int number, int value, double time)
{
    events.addEvent (juce::MidiMessage::controllerEvent (1, number, value), seconds (time));
}

void addNote (juce::MidiMessageSequence& events, double time)
{
    events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), seconds (time));
    events.addEvent (juce::MidiMessage::noteOff (1, 69), seconds (time + 0.6));
    events.updateMatchedPairs();
}

// Restores the chunk: the interface is awake for 500 ms from now.
void restore (vantor::harness::HostedPlugin& plugin, const juce::MemoryBlock& chunk)
{
    plugin.setState (chunk);

    // A restored state ends every note in the engine's next block.
    auto settle = options (512);
    settle.tailSeconds = 0.0;
    settle.minimumSamples = 512;
    plugin.render ({}, settle);
}

std::unique_ptr<vantor::harness::HostedPlugin> restored (const juce::MemoryBlock& chunk)
{
    auto plugin = load (testBundle());

    if (plugin != nullptr)
        restore (*plugin, chunk);

    return plugin;
}

juce::AudioBuffer<float> render (vantor::harness::HostedPlugin& plugin, const juce::MidiMessageSequence& events, bool realtime)
{
    auto o = options (512);
    o.nonRealtime = ! realtime;
    return plugin.render (events, o);
}

// The level of the note that starts at `time`, from 100 ms into it for
// 400 ms, in decibels (channel 0).
double noteLevel (const juce::AudioBuffer<float>& audio, double time)
{
    const auto from = (int) seconds (time + 0.1);
    const auto length = (int) seconds (0.4);

    if (audio.getNumSamples() < from + length)
        return -1000.0;

    return 20.0 * std::log10 (juce::jmax (1.0e-9f, audio.getRMSLevel (0, from, length)));
}

// Controller 21 once the interface timers rest (no editor shows), then the
// note half a second later.
juce::MidiMessageSequence loadAndPlay()
{
    juce::MidiMessageSequence events;
    addController (events, 21, 127, 1.0);
    addNote (events, 1.5);
    return events;
}

// The level of a note after controller 7 at 64 (offline).
double levelWithController7At64 (vantor::harness::HostedPlugin& plugin)
{
    juce::MidiMessageSequence reference;
    addController (reference, 7, 64, 0.0);
    addNote (reference, 0.1);
    return noteLevel (render (plugin, reference, false), 0.1);
}

// Controller 7 at 64, then the save; a second later controller 7 at 0 and
// a note.
juce::MidiMessageSequence saveAt64()
{
    juce::MidiMessageSequence save;
    addController (save, 7, 64, 0.0);
    addController (save, 20, 127, 0.02);
    addController (save, 7, 0, 1.0);
    addNote (save, 1.1);
    return save;
}

} // namespace

TEST (UserPresetBundle, APresetSavedByTheScriptBringsTheGainBackInThisAndASecondInstance)
{
    const vantor::test::FreshMachine machine;
    const ScopedTestPreset preset (dataFile ("test-preset-roundtrip.json").getFullPathName());

    const auto chunk = chunkWithGainOnController7();
    ASSERT_GT (chunk.getSize(), 0u);

    // The level that controller 7 at 64 gives; without it the sine is
    // silent.
    double expected = 0.0;

    {
        auto plugin = restored (chunk);
        ASSERT_NE (plugin, nullptr);

        juce::MidiMessageSequence silent;
        addNote (silent, 0.1);
        EXPECT_LT (noteLevel (render (*plugin, silent, false), 0.1), -100.0);

        expected = levelWithController7At64 (*plugin);
        ASSERT_GT (expected, -30.0);
    }

    // Controller 7 at 64, then the save; a second later controller 7 at 0.
    auto first = restored (chunk);
    ASSERT_NE (first, nullptr);
    EXPECT_LT (noteLevel (render (*first, saveAt64(), true), 1.1), -100.0);

    // The preset file: LF-only XML whose "Modules" holds Sine; the chunk
    // names it.
    const auto file = juce::File (vantor::test::controlDataOf (first->getState())["UserPreset"].toString());
    EXPECT_EQ (file.getFileName(), "RoundTrip.preset");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "User Presets");
    EXPECT_TRUE (file.isAChildOf (machine.home)) << file.getFullPathName();
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text.substring (0, 60);
    EXPECT_FALSE (text.containsChar ('\r'));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Preset"));
    auto* modules = xml->getChildByName ("Modules");
    ASSERT_NE (modules, nullptr);
    EXPECT_NE (modules->getChildByAttribute ("ID", "Sine"), nullptr);

    // The same instance, its chunk restored again (Sine back at gain 0):
    // the load brings the saved level back.
    restore (*first, chunk);
    EXPECT_NEAR (noteLevel (render (*first, loadAndPlay(), true), 1.5), expected, 0.1);
    first.reset();

    // A second instance in the same home, from the same chunk: only the load
    // and the note.
    auto second = restored (chunk);
    ASSERT_NE (second, nullptr);
    EXPECT_NEAR (noteLevel (render (*second, loadAndPlay(), true), 1.5), expected, 0.1);
}

// The saved preset moved to another installation: exported from the first
// home as a collection file and as clipboard text (the questions answered
// "OK", the clipboard in memory), each imported into the user-preset folder
// of a fresh second home, where controller 21 loads it and the note plays
// at the level it was saved with.
TEST (UserPresetBundle, APresetMovedAsACollectionFileOrAsClipboardTextPlaysInAFreshHome)
{
    const ScopedTestPreset preset (dataFile ("test-preset-roundtrip.json").getFullPathName());
    vantor::test::PresetDialogs dialogs;

    const auto archives = vantor::test::testHome().getChildFile ("preset-archives");
    archives.deleteRecursively();
    ASSERT_TRUE (archives.createDirectory().wasOk());
    const auto archive = archives.getChildFile ("RoundTrip.vpa");

    juce::MemoryBlock chunk;
    double expected = 0.0;
    juce::String presetFolder, clipboard;

    {
        const vantor::test::FreshMachine first;
        chunk = chunkWithGainOnController7();
        ASSERT_GT (chunk.getSize(), 0u);

        {
            auto plugin = restored (chunk);
            ASSERT_NE (plugin, nullptr);
            expected = levelWithController7At64 (*plugin);
            ASSERT_GT (expected, -30.0);
        }

        auto plugin = restored (chunk);
        ASSERT_NE (plugin, nullptr);
        render (*plugin, saveAt64(), true);

        const auto file = juce::File (vantor::test::controlDataOf (plugin->getState())["UserPreset"].toString());
        plugin.reset();
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        presetFolder = file.getParentDirectory().getRelativePathFrom (first.home);

        dialogs.fileAnswers.push_back ({ archive });
        vantor::PresetArchive::exportToFile (file.getParentDirectory(), {});
        vantor::PresetArchive::exportToClipboard (file.getParentDirectory(), {});
        clipboard = dialogs.clipboardText;
        juce::StringArray messages;
        messages.add ("Success: 1 presets were compressed and stored to " + archive.getFullPathName());
        messages.add ("Success: 1 presets were compressed and stored to the clipboard");
        EXPECT_EQ (dialogs.messages(), messages);
    }

    ASSERT_TRUE (archive.existsAsFile());

    for (const bool fromFile : { true, false })
    {
        SCOPED_TRACE (fromFile ? "collection file" : "clipboard text");
        const vantor::test::FreshMachine second;
        const auto root = second.home.getChildFile (presetFolder);
        ASSERT_TRUE (root.createDirectory().wasOk());

        dialogs.windows.clear();

        if (fromFile)
        {
            dialogs.fileAnswers.push_back ({ archive });
            vantor::PresetArchive::importFromFile (root, {});
        }
        else
        {
            dialogs.clipboardText = clipboard;
            vantor::PresetArchive::importFromClipboard (root, {});
        }

        EXPECT_EQ (dialogs.messages(), juce::StringArray (juce::String ("Successful: 1 presets were imported from the collection")));
        ASSERT_TRUE (root.getChildFile ("RoundTrip.preset").existsAsFile());

        auto plugin = restored (chunk);
        ASSERT_NE (plugin, nullptr);
        EXPECT_NEAR (noteLevel (render (*plugin, loadAndPlay(), true), 1.5), expected, 0.1);
    }

    archives.deleteRecursively();
}

// Two saves under the same name: the second asks before it overwrites, in a
// modal loop on the plug-in's message thread that nobody answers here. The
// host deletes the instance meanwhile; the save must not touch it after.
TEST (UserPresetBundle, AnInstanceDeletedWhileASecondSaveAsksBeforeOverwritingGoesQuietly)
{
    const vantor::test::FreshMachine machine;
    const ScopedTestPreset preset (dataFile ("test-preset-roundtrip.json").getFullPathName());
    const auto chunk = chunkWithGainOnController7();
    ASSERT_GT (chunk.getSize(), 0u);

    auto plugin = restored (chunk);
    ASSERT_NE (plugin, nullptr);

    juce::MidiMessageSequence saves;
    addController (saves, 20, 127, 0.02);
    addController (saves, 20, 127, 0.4);
    addNote (saves, 1.1);
    render (*plugin, saves, true);

    const auto file = juce::File (vantor::test::controlDataOf (plugin->getState())["UserPreset"].toString());
    EXPECT_EQ (file.getFileName(), "RoundTrip.preset");
    EXPECT_TRUE (file.existsAsFile());
    plugin.reset();
}
