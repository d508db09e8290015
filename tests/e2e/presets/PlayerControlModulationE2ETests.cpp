// The player-control modulators in the test bundle, each preset of
// tools/data played with an event list in the harness's --events form:
// - test-mod-cc.json: a sine whose gain chain holds a controller modulator
//   on CC 1 (no smoothing);
// - test-mod-pitchwheel.json: the pitch-wheel modulator in the sine's pitch
//   chain at an intensity of 2/12 octave;
// - test-mod-mpe.json: MPE on, the MPE modulator "Press" (pressure,
//   DefaultValue 1, no smoothing) in the sine's gain chain and connected in
//   the preset's "MPEData";
// - test-mod-macro.json: a macro modulation source with a controller
//   modulator on CC 1 in "Macro 1", and a sine whose gain chain holds a
//   macro modulator on macro 0.
// The notes start half a second in: an instrument whose preset switches MPE
// on stops every note of its first block.

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/SignalTestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr int noteStart = 24000;

// The peak of both channels over 100 ms from the sample on.
float levelFrom (const juce::AudioBuffer<float>& b, int sample)
{
    if (b.getNumSamples() < sample + 4800)
        return -1.0f;

    return juce::jmax (b.getMagnitude (0, sample, 4800), b.getMagnitude (1, sample, 4800));
}

juce::String at (int sample, const juce::String& event) { return juce::String (sample) + ":" + event; }

// Whether a note on channel 2 plays at its velocity and falls silent once
// its pressure drops to 0: the MPE modulator of the MPE preset has reached
// its chain.
bool mpeModulatorWorks (HostedPlugin& plugin)
{
    juce::MidiMessageSequence seq;
    juce::String error;

    if (! parseEventList (at (noteStart, "on:2:69:127") + "," + at (noteStart + 9600, "at:2:69:0") + ","
                              + at (noteStart + 19200, "off:2:69:0"),
                          seq, error))
        return false;

    auto o = options (512);
    o.tailSeconds = 0.1;
    const auto out = plugin.render (seq, o);

    return levelFrom (out, noteStart + 2400) > 0.5f && levelFrom (out, noteStart + 12000) < 0.01f;
}

// The render of the preset with the event list.
juce::AudioBuffer<float> play (const char* preset, const juce::String& events)
{
    juce::MidiMessageSequence seq;
    juce::String error;
    EXPECT_TRUE (parseEventList (events, seq, error)) << error;

    const ScopedTestPreset scoped (dataFile (preset).getFullPathName());
    auto plugin = load (testBundle());

    if (plugin == nullptr)
        return {};

    // A preset's MPE connections are made on the loading thread once the
    // voices are stopped: the state shows them when they are in place. The
    // modulator's bypass change made there reaches its chain through the
    // message thread's dispatcher (the harness's own render command loads
    // with its message loop running), so the messages run until a probe
    // note shows the modulator at work: released pressure silences it.
    if (juce::String (preset).contains ("mpe"))
    {
        EXPECT_TRUE (vantor::test::pumpUntil ([&]
        {
            return controlDataOf (plugin->getState()).getChildWithName ("MPEData").getNumChildren() == 1;
        })) << "the MPE connection of the preset";

        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return mpeModulatorWorks (*plugin); }))
            << "the MPE modulator taking the probe note's pressure";
    }

    auto o = options (512);
    o.tailSeconds = 1.5;

    return plugin->render (seq, o);
}

// CC 1 reaches the gain straight through the controller modulator, and
// through a macro that the macro modulation source moves.
TEST (PlayerControlModulation, ControllerOneScalesTheGain)
{
    const auto note = at (noteStart, "on:1:69:127");

    for (auto* preset : { "test-mod-cc.json", "test-mod-macro.json" })
    {
        const auto full = levelFrom (play (preset, at (0, "cc:1:1:127") + "," + note), noteStart + 2400);
        const auto half = levelFrom (play (preset, at (0, "cc:1:1:64") + "," + note), noteStart + 2400);

        EXPECT_NEAR (full, 1.0f, 0.01f) << preset;
        EXPECT_NEAR (half / full, 64.0f / 127.0f, 0.005f * 64.0f / 127.0f) << preset;
    }
}

TEST (PlayerControlModulation, ThePitchWheelBendsTwoSemitones)
{
    const auto note = at (noteStart, "on:1:69:127");

    for (auto [bend, expected] : { std::pair<int, double> { 16383, 493.883 }, { 8192, 440.0 } })
    {
        const auto out = play ("test-mod-pitchwheel.json", at (0, "bend:1:" + juce::String (bend)) + "," + note);
        ASSERT_GT (out.getNumSamples(), noteStart + 48000);
        EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (0, noteStart + 4800), 38400, rate), expected, 0.1) << bend;
    }
}

TEST (PlayerControlModulation, TheMpeModulatorFollowsThePressureOfTheNotesChannel)
{
    // Channel 2 at full velocity: its own pressure sets the level.
    const auto pressed = play ("test-mod-mpe.json", at (noteStart, "on:2:69:127") + "," + at (noteStart + 4800, "at:2:69:64"));
    EXPECT_NEAR (levelFrom (pressed, noteStart + 9600), 64.0f / 127.0f, 0.01f * 64.0f / 127.0f);

    // Channel 3 keeps its velocity while channel 2 presses.
    const auto other = play ("test-mod-mpe.json", at (noteStart, "on:3:69:64") + "," + at (noteStart + 4800, "at:2:69:100"));
    EXPECT_NEAR (levelFrom (other, noteStart + 9600), 64.0f / 127.0f, 0.01f * 64.0f / 127.0f);
}

} // namespace
