// The preset browser on an instance that the plug-in's creation function
// makes (the test bundle's, playing tools/data/test-preset-roundtrip.json)
// in a fresh machine: the interface script saves "RoundTrip" on controller
// 20; the browser lists it after one refresh, a click on it brings back the
// test sine's gain it was saved with, and the host state names it.

#include "core/tree/Processor.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "tests/bundle/TestBundle.h"
#include "tests/ui/presets/PresetBrowserTestSupport.h"

#include <gtest/gtest.h>

// Runs the path from saving to loading a preset on a complete plug-in instance. A controller event
// makes the interface script save a preset, the browser's preset column finds the file, and a
// click loads it. Sound parameters, browser selection and host state are then checked against that
// one file. Audio blocks have to keep running while messages are pumped, so the waiting predicates
// play a silent block on each pass.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vantor
{
namespace
{

// Walks the module tree below the root chain and returns the first module with that id, or null
// when none has it. The processor keeps ownership.
Processor* findModule (FrontendProcessor& p, const juce::String& id)
{
    Processor::Iterator<> it (p.getRootChain());

    while (auto* m = it.getNextProcessor())
        if (m->getId() == id)
            return m;

    return nullptr;
}

TEST (PresetBrowserPlugin, APresetSavedByTheScriptIsListedLoadedAndNamedInTheHostState)
{
    test::FreshMachine machine;
    // Has to be set before the plug-in is created below, as that instance is to play this test
    // preset.
    machine.environment.set (test::testPresetVariable, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-preset-roundtrip.json").getFullPathName());

    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    auto* p = dynamic_cast<FrontendProcessor*> (plugin.get());
    ASSERT_NE (p, nullptr);
    plugin->prepareToPlay (44100.0, 512);

    auto* sine = findModule (*p, "Sine");
    ASSERT_NE (sine, nullptr);

    const auto root = p->getUserPresetHandler().getUserPresetFolder();
    root.createDirectory();

    // Declared after the plug-in, so it is destroyed before the processor it points to.
    PresetBrowser browser (p);
    PresetBrowser::Options o;
    o.numColumns = 1;
    browser.setOptions (o);
    auto& presets = *browser.getColumn (2);

    // Plays one block of 512 samples; a negative controller number plays it without any MIDI
    // event.
    const auto play = [&] (int controller)
    {
        test::HostBlock block (512, 0.0f);

        if (controller >= 0)
            block.midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 127), 0);

        plugin->processBlock (block.audio, block.midi);
    };

    // 0.5 is the value the preset must carry, so it is set before the controller triggers the
    // save.
    sine->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::dontSendNotification);
    play (20);

    const auto saved = root.getChildFile ("RoundTrip.preset");
    ASSERT_TRUE (test::pumpUntil ([&] { play (-1); return saved.existsAsFile(); }, 10000)) << "the script's save";

    presets.timerCallback();
    const auto row = presets.getModel().getIndexForFile (saved);
    ASSERT_GE (row, 0);
    EXPECT_EQ (presets.getModel().getItemName (row), "RoundTrip");

    // Moves the gain away from the saved value; only a real load can bring 0.5 back.
    sine->setAttribute (ModulatorSynth::Gain, 0.1f, dispatch::dontSendNotification);
    const juce::Point<float> pos (2.0f, 2.0f);
    const auto now = juce::Time::getCurrentTime();
    auto& list = presets.getListBox();
    presets.getModel().listBoxItemClicked (row, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 0.0f, 0.0f, 0.0f,
                                                                  0.0f, 0.0f, &list, &list, now, pos, now, 1, false));

    EXPECT_TRUE (test::pumpUntil ([&] { play (-1); return std::abs (sine->getAttribute (ModulatorSynth::Gain) - 0.5f) < 1.0e-6f; }, 10000))
        << "the gain of the loaded preset";
    EXPECT_TRUE (test::pumpUntil ([&] { play (-1); return presets.getSelectedFile() == saved; }, 10000));

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    EXPECT_EQ (tree["UserPreset"].toString(), saved.getFullPathName());

    plugin->releaseResources();
}

} // namespace
} // namespace vantor
