// Effect, slot and child-synth references through the test bundle:
// tools/data/test-script-effects.json holds the test sine with an empty
// effect slot "Slot" in its effect chain and a script processor in its MIDI
// chain whose onInit loads "SimpleGain" into the slot, sets its Gain to
// -6 dB through the Effect reference and halves the sine's gain (0.5 to
// 0.25) through a ChildSynth reference. Note 69 then sounds 12.02 dB below
// the same preset without those script lines; corvane-host's state command
// carries the slot's effect and its gain into a new instance.

#include "tests/e2e/NetworkRenderSupport.h"

#include "tests/support/ChildRun.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-script-effects.json";

// The script's onInit lines that change the sound.
constexpr const char* scriptLines =
    "const var fx = Synth.getSlotFX(\\\"Slot\\\").setEffect(\\\"SimpleGain\\\");\\n"
    "fx.setAttribute(fx.getAttributeIndex(\\\"Gain\\\"), -6.0);\\n"
    "Synth.getChildSynth(\\\"Sine\\\").setAttribute(0, 0.25);\\n";

// Note 69 from 0.1 s, held for 0.5 s.
juce::MidiMessageSequence oneNote()
{
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.1 * networkRate);
    seq.addEvent (juce::MidiMessage::noteOff (1, 69), 0.6 * networkRate);
    seq.updateMatchedPairs();
    return seq;
}

// The RMS of channel 0 in the middle of the note, in decibels.
double levelOf (const juce::AudioBuffer<float>& b)
{
    const auto start = (int) (0.2 * networkRate);
    const auto n = (int) (0.3 * networkRate);
    const auto rms = start + n <= b.getNumSamples() ? (double) b.getRMSLevel (0, start, n) : 0.0;
    return juce::Decibels::gainToDecibels (rms, -200.0);
}

// The preset without the script lines, as a file of the test home.
juce::File presetWithoutScriptLines()
{
    const auto text = dataFile (presetName).loadFileAsString();
    const auto stripped = text.replace (scriptLines, "");
    EXPECT_NE (stripped, text) << "the preset's script lines were not found";

    const auto file = vantor::test::testHome().getChildFile ("test-script-effects-plain.json");
    EXPECT_TRUE (file.replaceWithText (stripped));
    return file;
}

} // namespace

TEST (ScriptEffectsE2E, TheScriptsSlotEffectAndSynthGainLowerTheNoteByTwelveDecibels)
{
    const auto scripted = levelOf (renderPresetFile (dataFile (presetName), oneNote()));
    const auto plain = levelOf (renderPresetFile (presetWithoutScriptLines(), oneNote()));

    EXPECT_GT (plain, -40.0) << "the note is silent";
    EXPECT_NEAR (plain - scripted, 12.02, 0.1);
}

TEST (ScriptEffectsE2E, TheHostToolsStateCarriesTheSlotEffectAndItsGain)
{
    const auto events = oneNote();
    const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());

    auto a = loadAt44k();
    ASSERT_NE (a, nullptr);
    const auto first = levelOf (renderWith (*a, events));

    juce::MemoryBlock restored;
    ASSERT_EQ (stateRoundTrippedByHostTool ("effects", restored), juce::String());

    auto c = loadAt44k();
    ASSERT_NE (c, nullptr);
    c->setState (restored);
    EXPECT_NEAR (levelOf (renderWith (*c, events)), first, 0.01);
}
