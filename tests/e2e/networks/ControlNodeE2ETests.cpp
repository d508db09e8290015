// Control nodes through the test bundle at 44.1 kHz in blocks of 512:
//
// - tools/data/test-node-timer.json: the test sine under a scripted master
//   effect whose network holds a timer in "Toggle" mode (100 ms) driving
//   math.mul's "Value": note 69 plays for a second at full level and in
//   silence by turns, each 4410 samples from the network's start (the
//   timer's reset sends 1 first), each edge within one block of its place.
//   In "Custom" the timer sends 0 (its reset and every tick): silence
//   throughout, where "Ping" plays at full level.
// - tools/data/test-node-midicc.json: a midi_cc (controller 1,
//   "DefaultValue" 1) inside a container.midichain driving the same
//   multiplier: full level until controller 1 = 64 arrives at 0.5 s, then
//   64 / 127 of it (-5.95 dB) from the next block on.
//
// The state chunk of each carries the network into a second instance that
// renders the same samples.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* timerPreset = "test-node-timer.json";
constexpr const char* midiCCPreset = "test-node-midicc.json";

#define SKIP_WITHOUT_CONTROL_TYPES() \
    SKIP_UNLESS_NODE_TYPES_BUILT ("control.timer", "control.midi_cc", "control.file_analyser", "math.mul", "container.midichain")

// Note 69 for a second, and the controller 1 = 64 at 0.5 s when asked for.
juce::MidiMessageSequence noteFor1s (bool withController)
{
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);

    if (withController)
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0.5 * networkRate);

    seq.addEvent (juce::MidiMessage::noteOff (1, 69), networkRate);
    seq.updateMatchedPairs();
    return seq;
}

juce::AudioBuffer<float> render (HostedPlugin& p, bool withController)
{
    auto o = options (networkBlockSize);
    o.sampleRate = networkRate;
    o.tailSeconds = 0.1;
    return p.render (noteFor1s (withController), o);
}

// Both instances of the preset, the second restored from the first's state
// before its first block: the same samples.
void expectTheStateRendersTheSame (const char* preset, bool withController)
{
    const ScopedTestPreset scoped (dataFile (preset).getFullPathName());
    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    b->setState (a->getState());
    const auto first = render (*a, withController);
    const auto second = render (*b, withController);
    ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
    ASSERT_GT (first.getMagnitude (0, 0, first.getNumSamples()), 0.1f);

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;
}

} // namespace

TEST (ControlNodeE2E, TheTimerTogglesTheLevelEvery100Milliseconds)
{
    SKIP_WITHOUT_CONTROL_TYPES();

    const auto out = renderPresetFile (dataFile (timerPreset), noteFor1s (false));
    ASSERT_GE (out.getNumSamples(), (int) networkRate);
    const auto full = out.getMagnitude (0, 0, (int) networkRate);
    ASSERT_GT (full, 0.1f);

    // Each 100 ms stretch, away from its edges by a block and a bit: full at
    // even stretches, silent at odd ones.
    constexpr int stretch = 4410;
    constexpr int margin = networkBlockSize + 16;

    for (int k = 0; k < 10; ++k)
    {
        SCOPED_TRACE (k);
        const auto from = k * stretch + margin;
        const auto peak = out.getMagnitude (0, from, stretch - 2 * margin);

        if (k % 2 == 0)
            EXPECT_NEAR (peak, full, 0.02f * full);
        else
            EXPECT_LT (peak, 1.0e-4f);
    }
}

TEST (ControlNodeE2E, TheTimerInCustomModeSendsZeroAtItsResetAndEveryTick)
{
    // The preset with the timer in "Custom": it sends 0 from the network's
    // start (the reset's value) and at every tick, so the multiplier (1 by
    // default, full level while nothing arrives) stays at 0 throughout; in
    // "Ping" it sends 1 and the sine plays at full level.
    SKIP_WITHOUT_CONTROL_TYPES();

    auto withMode = [] (const char* mode)
    {
        return presetWithEdit (timerPreset, juce::String ("timer-") + mode + ".json", 3,
                               { { "t.set(\"Mode\", \"Toggle\");", mode } });
    };

    const auto custom = renderPresetFile (withMode ("t.set(\"Mode\", \"Custom\");"), noteFor1s (false));
    const auto ping = renderPresetFile (withMode ("t.set(\"Mode\", \"Ping\");"), noteFor1s (false));
    ASSERT_GE (custom.getNumSamples(), (int) networkRate);
    ASSERT_GE (ping.getNumSamples(), (int) networkRate);

    EXPECT_GT (ping.getMagnitude (0, networkBlockSize, (int) networkRate - networkBlockSize), 0.1f);
    EXPECT_EQ (custom.getMagnitude (0, 0, (int) networkRate), 0.0f) << "0 from the first block on";
}

TEST (ControlNodeE2E, AControllerLowersTheLevelFromTheNextBlock)
{
    SKIP_WITHOUT_CONTROL_TYPES();

    const auto out = renderPresetFile (dataFile (midiCCPreset), noteFor1s (true));
    ASSERT_GE (out.getNumSamples(), (int) networkRate);

    const auto controllerAt = (int) (0.5 * networkRate);
    const auto before = out.getMagnitude (0, 2048, controllerAt - 2048 - 1);
    ASSERT_GT (before, 0.1f) << "full level from the default value";

    const auto nextBlock = (controllerAt / networkBlockSize + 1) * networkBlockSize;
    const auto after = out.getMagnitude (0, nextBlock, (int) networkRate - nextBlock - 2048);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (after / before), -5.95f, 0.1f);
}

TEST (ControlNodeE2E, TheStateChunksRenderTheSameSamplesInASecondInstance)
{
    SKIP_WITHOUT_CONTROL_TYPES();
    expectTheStateRendersTheSame (timerPreset, false);
    expectTheStateRendersTheSame (midiCCPreset, true);
}
