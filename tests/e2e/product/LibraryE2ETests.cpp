// An instrument library through the built Corvane.vst3: a home whose
// expansion folder holds a library that the library builder made from
// tools/data/libraries/library-sine.json (the product's sine generator, gain 0.5). A
// state chunk naming the library plays its instrument; one without plays the
// product's preset, which holds no generator.

#include "tests/e2e/HostStateSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SignalTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

using namespace vantor::harness;
using vantor::test::controlDataOf;
using vantor::test::withCurrentLibrary;

namespace
{

constexpr double rate = 48000.0;

juce::File bundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

juce::File dataFile (const char* name)
{
    return juce::File (CORVANE_SOURCE_DIR "/tools/data").getChildFile (name);
}

// Runs the library builder; its output on failure.
juce::String buildLibrary (const juce::File& preset, const juce::String& name, const juce::File& out)
{
    const auto run = vantor::test::runChild ({ CORVANE_LIBRARY_TOOL, "--quiet", "--preset", preset.getFullPathName(), "--name", name,
                                               "--out", out.getFullPathName() });
    return run.exitCode == 0 ? juce::String() : run.output;
}

} // namespace

TEST (Library, AChunkNamingAnInstalledLibraryPlaysItsInstrument)
{
    vantor::test::FreshMachine machine;
    const auto expansions = machine.appData().getChildFile ("Expansions");
    ASSERT_EQ (buildLibrary (dataFile ("libraries/library-sine.json"), "Sine Library", expansions), juce::String());
    ASSERT_TRUE (expansions.getChildFile ("Sine Library/info.vxi").existsAsFile());

    juce::String error;
    auto plugin = HostedPlugin::load (bundle(), rate, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), rate);
    note.updateMatchedPairs();

    RenderOptions options;
    options.sampleRate = rate;
    options.tailSeconds = 0.25;

    // A restored chunk ends every note in the next block, which a host plays
    // before its song starts.
    RenderOptions settle = options;
    settle.tailSeconds = 0.0;
    settle.minimumSamples = 512;

    const auto hostState = plugin->getState();
    RenderStats before;
    plugin->render (note, options, &before);
    EXPECT_TRUE (before.isSilent());

    plugin->setState (withCurrentLibrary (hostState, "Sine Library"));
    EXPECT_EQ (controlDataOf (plugin->getState())["CurrentExpansion"].toString(), "Sine Library");
    plugin->render ({}, settle);

    const auto out = plugin->render (note, options);
    const auto noteOff = (int) rate;
    ASSERT_GT (out.getNumSamples(), noteOff);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (ch), noteOff, rate), 440.0, 0.5) << ch;
        EXPECT_NEAR (out.getMagnitude (ch, (int) rate / 10, noteOff - (int) rate / 10), 0.5f, 0.01f) << ch;
    }

    // Without the library in the chunk the product's preset plays again.
    plugin->setState (withCurrentLibrary (hostState, {}));
    EXPECT_FALSE (controlDataOf (plugin->getState()).hasProperty ("CurrentExpansion"));
    plugin->render ({}, settle);

    RenderStats after;
    plugin->render (note, options, &after);
    EXPECT_TRUE (after.isSilent());
}
