// The value components through the test bundle: tools/data/test-interface-
// widgets.json holds a front interface with a frequency knob "F" set to the
// middle of its range in onInit (and that value made its default: the
// values restored after onInit give a control without a saved value its
// default), a button "B" connected to the bypass of
// the test sine "Sine", and a label "L" that is saved with the state. The
// state chunk's "InterfaceData" carries what they hold, and a chunk that
// sets the button bypasses the sine.

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantor::test::bundle;

namespace
{

juce::ValueTree interfaceEntry (juce::ValueTree& chunk)
{
    return chunk.getChildWithName ("InterfaceData").getChildWithProperty ("Processor", "Interface");
}

juce::ValueTree controlOf (juce::ValueTree& chunk, const char* id)
{
    return interfaceEntry (chunk).getChildWithProperty ("id", id);
}

// The state with the chunk changed.
juce::MemoryBlock changedState (const juce::MemoryBlock& state, const std::function<void (juce::ValueTree&)>& change)
{
    auto chunk = vantor::test::controlDataOf (state);
    change (chunk);

    juce::MemoryOutputStream out;
    chunk.writeToStream (out);
    return vantor::test::withComponentState (state, out.getMemoryBlock());
}

// Sets a control's value in the chunk, adding its entry when there is none.
void setControl (juce::ValueTree& chunk, const char* type, const char* id, const juce::var& value)
{
    auto control = controlOf (chunk, id);

    if (! control.isValid())
    {
        control = juce::ValueTree ("Control");
        control.setProperty ("type", type, nullptr);
        control.setProperty ("id", id, nullptr);
        interfaceEntry (chunk).appendChild (control, nullptr);
    }

    control.setProperty ("value", value, nullptr);
}

struct WidgetsPreset
{
    const ScopedTestPreset preset { dataFile ("test-interface-widgets.json").getFullPathName() };
};

} // namespace

TEST (InterfaceWidgetsBundle, TheStateSavesWhatTheComponentsHold)
{
    const WidgetsPreset preset;
    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);

    const auto state = plugin->getState();
    auto chunk = vantor::test::controlDataOf (state);
    ASSERT_TRUE (interfaceEntry (chunk).isValid());

    // The knob's normalised middle is its mode's centre.
    const auto knob = controlOf (chunk, "F");
    ASSERT_TRUE (knob.isValid());
    EXPECT_NEAR ((double) knob["value"], 1500.0, 1.0);

    // The label's text comes back from a chunk and is saved again.
    const auto withText = changedState (state, [] (juce::ValueTree& c) { setControl (c, "ScriptLabel", "L", "hello"); });
    plugin->setState (withText);

    auto saved = vantor::test::controlDataOf (plugin->getState());
    const auto label = controlOf (saved, "L");
    ASSERT_TRUE (label.isValid());
    EXPECT_TRUE (label["value"].isString());
    EXPECT_EQ (label["value"].toString(), "hello");
}

// Note 69 with the button restored at 1 (the sine bypassed) and at 0.
TEST (InterfaceWidgetsBundle, AButtonOnTheSinesBypassSilencesIt)
{
    const WidgetsPreset preset;

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), rate);
    note.updateMatchedPairs();

    juce::MemoryBlock base;

    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        base = plugin->getState();
    }

    auto renderWithButtonAt = [&] (int value)
    {
        auto plugin = load (testBundle());

        if (plugin == nullptr)
            return juce::AudioBuffer<float>();

        plugin->setState (changedState (base, [value] (juce::ValueTree& c) { setControl (c, "ScriptButton", "B", value); }));

        // A restored state ends every note in the engine's next block.
        auto settle = options (512);
        settle.tailSeconds = 0.0;
        settle.minimumSamples = 512;
        plugin->render ({}, settle);

        return plugin->render (note, options (512));
    };

    const auto playing = renderWithButtonAt (0);
    const auto bypassed = renderWithButtonAt (1);
    ASSERT_GT (playing.getNumSamples(), (int) rate);
    ASSERT_EQ (bypassed.getNumSamples(), playing.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (playing.getRMSLevel (ch, (int) rate / 4, (int) rate / 2), 0.1f) << ch;
        EXPECT_EQ (bypassed.getMagnitude (ch, 0, bypassed.getNumSamples()), 0.0f) << ch;
    }
}
