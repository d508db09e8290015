// A script reference to another module's slider pack, through the test
// bundle: tools/data/test-script-sliderpack.json holds the test sine with an
// array modulator "Levels" in its gain chain (its voice-start value is the
// pack's slider at the note number) and a script processor whose onInit
// sets slider 60 to 1.0 and slider 69 to 0.5 through
// Engine.getComplexDataReference ("SliderPack", "Levels", 0). Note 69 then
// sounds 6.02 dB below note 60; the state chunk carries the pack into a
// second instance, which renders the same levels, and corvane-host's state
// command saves and restores it.

#include "tests/e2e/NetworkRenderSupport.h"

#include "tests/support/ChildRun.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-script-sliderpack.json";

// Note 60 from 0.1 s and note 69 from 0.6 s, each held for 0.3 s.
juce::MidiMessageSequence twoNotes()
{
    juce::MidiMessageSequence seq;
    const auto at = [] (double seconds) { return seconds * networkRate; };

    seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), at (0.1));
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), at (0.4));
    seq.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), at (0.6));
    seq.addEvent (juce::MidiMessage::noteOff (1, 69), at (0.9));
    seq.updateMatchedPairs();
    return seq;
}

// The RMS of channel 0 in the middle of each note, in decibels.
std::pair<double, double> levelsOf (const juce::AudioBuffer<float>& b)
{
    const auto rms = [&] (double from)
    {
        const auto start = (int) ((from + 0.05) * networkRate);
        const auto n = (int) (0.2 * networkRate);
        return n > 0 && start + n <= b.getNumSamples() ? (double) b.getRMSLevel (0, start, n) : 0.0;
    };

    return { juce::Decibels::gainToDecibels (rms (0.1), -200.0), juce::Decibels::gainToDecibels (rms (0.6), -200.0) };
}

} // namespace

TEST (ScriptSliderPackE2E, TheScriptsPackValuesSetTheLevelsOfTheNotes)
{
    const auto out = renderPresetFile (dataFile (presetName), twoNotes());
    ASSERT_GT (out.getNumSamples(), (int) (0.9 * networkRate));

    const auto [at60, at69] = levelsOf (out);
    EXPECT_GT (at60, -30.0) << "note 60 is silent";
    EXPECT_NEAR (at60 - at69, 6.02, 0.1);
}

TEST (ScriptSliderPackE2E, TheStateChunkCarriesThePackIntoASecondInstance)
{
    const auto events = twoNotes();
    const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());

    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = levelsOf (renderWith (*a, events));
    b->setState (a->getState());
    const auto second = levelsOf (renderWith (*b, events));

    EXPECT_NEAR (second.first, first.first, 0.01);
    EXPECT_NEAR (second.second, first.second, 0.01);
    EXPECT_NEAR (second.first - second.second, 6.02, 0.1);

    // The host tool saves the chunk and restores it into a new instance.
    juce::MemoryBlock restored;
    ASSERT_EQ (stateRoundTrippedByHostTool ("sliderpack", restored), juce::String());

    auto c = loadAt44k();
    ASSERT_NE (c, nullptr);
    c->setState (restored);
    const auto third = levelsOf (renderWith (*c, events));
    EXPECT_NEAR (third.first, first.first, 0.01);
    EXPECT_NEAR (third.second, first.second, 0.01);
}
