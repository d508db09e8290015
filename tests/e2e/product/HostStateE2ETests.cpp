// The built Corvane.vst3 through JUCE's VST3 hosting: the channel names of
// its bus, its parameter list and its state chunk "ControlData" as a host
// stores it (inside the host's own state record) and moves it to another
// instance.

#include "tools/host/PluginHost.h"
#include "tests/e2e/HostStateSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::harness;
using vantor::test::controlDataOf;
using vantor::test::withComponentState;

namespace
{

juce::File bundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

std::unique_ptr<HostedPlugin> load()
{
    juce::String error;
    auto p = HostedPlugin::load (bundle(), 44100.0, 512, error);
    EXPECT_NE (p, nullptr) << error;
    return p;
}

} // namespace

TEST (HostState, TheBusIsAStereoPairAndTheProductPresetPublishesNoParameters)
{
    auto p = load();
    ASSERT_NE (p, nullptr);

    const auto r = p->report();
    EXPECT_TRUE (r.inputs.empty());
    ASSERT_EQ (r.outputs.size(), 1u);
    EXPECT_EQ (r.outputs[0].name, "Channel 1+2");
    EXPECT_EQ (r.outputs[0].channelNames, juce::StringArray ("Left", "Right"));

    // The only automatable parameter is the wrapper's own bypass switch; the
    // others are the wrapper's hidden MIDI controller parameters.
    int automatable = 0;

    for (const auto& param : r.parameters)
        automatable += param.automatable ? 1 : 0;

    EXPECT_EQ (automatable, 1);
}

TEST (HostState, TheChunkIsControlDataAndMovesTempoFilterAndMappingsToAnotherInstance)
{
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto hostState = a->getState();
    auto v = controlDataOf (hostState);

    ASSERT_TRUE (v.hasType ("ControlData"));
    EXPECT_EQ (v["Version"].toString(), "1.0.1");
    EXPECT_EQ ((double) v["HostTempo"], -1.0);
    EXPECT_EQ ((int) v["MidiChannelFilterData"], 1);
    EXPECT_TRUE (v.getChildWithName ("MidiAutomation").isValid());
    EXPECT_TRUE (v.getChildWithName ("MPEData").isValid());

    // The state a user made in the first instance: a tempo override, MIDI
    // channels 1 and 10 only, and CC 7 on the root chain's gain.
    v.setProperty ("HostTempo", 133.0, nullptr);
    v.setProperty ("MidiChannelFilterData", 2 + 1024, nullptr);

    juce::ValueTree mapping ("Controller");
    mapping.setProperty ("Controller", 7, nullptr);
    mapping.setProperty ("Processor", "corvane01", nullptr);
    mapping.setProperty ("MacroIndex", -1, nullptr);
    mapping.setProperty ("Start", 0.0, nullptr);
    mapping.setProperty ("End", 1.0, nullptr);
    mapping.setProperty ("Attribute", "Gain", nullptr);
    v.getChildWithName ("MidiAutomation").appendChild (mapping, nullptr);

    juce::MemoryOutputStream chunk;
    v.writeToStream (chunk);
    b->setState (withComponentState (hostState, chunk.getMemoryBlock()));

    const auto restored = controlDataOf (b->getState());
    EXPECT_EQ ((double) restored["HostTempo"], 133.0);
    EXPECT_EQ ((int) restored["MidiChannelFilterData"], 2 + 1024);

    const auto mappings = restored.getChildWithName ("MidiAutomation");
    ASSERT_EQ (mappings.getNumChildren(), 1);
    EXPECT_EQ ((int) mappings.getChild (0)["Controller"], 7);
    EXPECT_EQ (mappings.getChild (0)["Attribute"].toString(), "Gain");

    // A damaged chunk in the record restores the defaults.
    b->setState (withComponentState (hostState, juce::MemoryBlock ("\x05garbage", 8)));
    const auto defaults = controlDataOf (b->getState());
    EXPECT_EQ ((double) defaults["HostTempo"], -1.0);
    EXPECT_EQ (defaults.getChildWithName ("MidiAutomation").getNumChildren(), 0);
}

// A home with one library installed: the plug-in finds it when it starts,
// and the chunk's "CurrentExpansion" selects it by name.
TEST (HostState, TheChunkRemembersTheCurrentLibraryByName)
{
    vantor::test::FreshMachine machine;
    const auto library = machine.appData().getChildFile ("Expansions/Lib");
    ASSERT_TRUE (library.createDirectory());
    library.getChildFile ("expansion_info.xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"Lib\"/>\n");

    auto p = load();
    ASSERT_NE (p, nullptr);

    // Found at start: the library's folders were made.
    EXPECT_TRUE (library.getChildFile ("Samples").isDirectory());

    const auto hostState = p->getState();
    EXPECT_FALSE (controlDataOf (hostState).hasProperty ("CurrentExpansion"));

    const auto restoreAndSave = [&] (const juce::ValueTree& chunk)
    {
        juce::MemoryOutputStream out;
        chunk.writeToStream (out);
        p->setState (withComponentState (hostState, out.getMemoryBlock()));
        return controlDataOf (p->getState());
    };

    auto chunk = controlDataOf (hostState);
    chunk.setProperty ("CurrentExpansion", "Lib", nullptr);
    EXPECT_EQ (restoreAndSave (chunk)["CurrentExpansion"].toString(), "Lib");

    // A chunk without the property leaves none current.
    chunk.removeProperty ("CurrentExpansion", nullptr);
    EXPECT_FALSE (restoreAndSave (chunk).hasProperty ("CurrentExpansion"));

    // A library that is not installed: none current.
    chunk.setProperty ("CurrentExpansion", "Lib", nullptr);
    restoreAndSave (chunk);
    chunk.setProperty ("CurrentExpansion", "Missing", nullptr);
    EXPECT_FALSE (restoreAndSave (chunk).hasProperty ("CurrentExpansion"));

    // A chunk as the plug-in wrote it before it knew libraries.
    juce::ValueTree older ("ControlData");
    older.setProperty ("MidiChannelFilterData", 1, nullptr);
    older.setProperty ("Program", 0, nullptr);
    older.setProperty ("HostTempo", 98.0, nullptr);
    older.setProperty ("UserPreset", "", nullptr);
    older.setProperty ("Version", "1.0.1", nullptr);
    older.appendChild (juce::ValueTree ("MidiAutomation"), nullptr);
    older.appendChild (juce::ValueTree ("InterfaceData"), nullptr);
    older.appendChild (juce::ValueTree ("MPEData"), nullptr);

    chunk.setProperty ("CurrentExpansion", "Lib", nullptr);
    restoreAndSave (chunk);

    const auto restored = restoreAndSave (older);
    EXPECT_FALSE (restored.hasProperty ("CurrentExpansion"));
    EXPECT_EQ ((double) restored["HostTempo"], 98.0);
}
