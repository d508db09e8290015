// Clock nodes in script-built networks, through the test bundle, at 44.1
// kHz in blocks of 512:
// - tools/data/test-network-clock.json: a silent generator under a scripted
//   master effect whose network holds a "control.tempo_sync" ("1/4",
//   synced) driving the "Frequency" of a sine oscillator (gain 0.5) with
//   its unscaled duration in milliseconds: a4.mid (120 beats per minute)
//   sounds at 500 Hz, a4-90bpm.mid (its copy whose tempo event says 90) at
//   666.7 Hz.
// - tools/data/test-network-ramp.json: a "core.clock_ramp" ("1/16", added
//   to the signal) that wraps every 5512.5 samples at 120 beats per minute;
//   with the host stopped and "Inactive" "Zero" it adds nothing.
// Both presets' state chunks carry their networks into a second instance
// that renders the same samples.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>
#include <vector>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* clockPreset = "test-network-clock.json";
constexpr const char* rampPreset = "test-network-ramp.json";

// The MIDI file at 44.1 kHz and its tempo.
juce::MidiMessageSequence midiAt44k (const char* name, double& bpm)
{
    juce::MidiMessageSequence seq;
    juce::String error;
    EXPECT_TRUE (readMidiFile (dataFile (name), networkRate, seq, bpm, error)) << error;
    return seq;
}

juce::AudioBuffer<float> renderAt (const juce::File& preset, const juce::MidiMessageSequence& events, double bpm,
                                   bool playing = true)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    auto plugin = loadAt44k();

    if (plugin == nullptr)
        return {};

    auto o = options (networkBlockSize);
    o.sampleRate = networkRate;
    o.tailSeconds = 0.5;
    o.bpm = bpm;
    o.transportPlaying = playing;
    return plugin->render (events, o);
}

// The samples where channel 0 falls by more than half (the ramp's wraps).
std::vector<int> wrapsOf (const juce::AudioBuffer<float>& b)
{
    std::vector<int> wraps;
    const auto* x = b.getReadPointer (0);

    for (int i = 1; i < b.getNumSamples(); ++i)
        if (x[i] < x[i - 1] - 0.5f)
            wraps.push_back (i);

    return wraps;
}

} // namespace

TEST (NetworkClockE2E, TheTempoSyncSetsTheOscillatorToTheQuarterDurationOfTheHostsTempo)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("control.tempo_sync", "core.oscillator");

    struct Case
    {
        const char* midi;
        double bpm, hertz;
    };

    for (const auto& c : { Case { "midi/a4.mid", 120.0, 500.0 }, Case { "midi/a4-90bpm.mid", 90.0, 60000.0 / 90.0 } })
    {
        SCOPED_TRACE (c.midi);
        double bpm = 0.0;
        const auto events = midiAt44k (c.midi, bpm);
        ASSERT_NEAR (bpm, c.bpm, 0.001) << "the file's tempo event";

        const auto out = renderAt (dataFile (clockPreset), events, bpm);
        ASSERT_GT (out.getNumSamples(), (int) networkRate);

        const auto from = (int) (0.1 * networkRate), to = out.getNumSamples() - 100;
        EXPECT_NEAR (out.getMagnitude (0, from, to - from), 0.5f, 0.01f);
        EXPECT_NEAR (frequencyOf (out, from, to), c.hertz, 1.0);
    }
}

TEST (NetworkClockE2E, TheClockRampWrapsEverySixteenthWhileTheHostPlaysAndAddsNothingWhenStopped)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("core.clock_ramp");

    const auto events = a4At44k();
    const auto out = renderAt (dataFile (rampPreset), events, 120.0);
    ASSERT_GT (out.getNumSamples(), (int) networkRate);

    const auto wraps = wrapsOf (out);
    ASSERT_GE (wraps.size(), 8u);

    for (size_t i = 1; i < wraps.size(); ++i)
        EXPECT_NEAR (wraps[i] - wraps[i - 1], 5512.5, 1.0) << "wrap " << i;

    // Locked to the host's position from 0: the first wrap ends the first
    // sixteenth.
    EXPECT_NEAR (wraps[0], 5512.5, 1.0);
    EXPECT_LE (out.getMagnitude (0, 0, out.getNumSamples()), 1.0f);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.99f);
    EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f) << "channel 0 only";

    // Stopped, with "Inactive" "Zero": silence.
    const auto zero = editedPreset (rampPreset, "ramp-inactive-zero.json", [] (juce::var& preset)
    {
        auto fx = rootChildren (preset)[3]["children"][1]["children"][0];
        auto* props = fx["properties"].getDynamicObject();
        const auto script = props->getProperty ("Script").toString();
        ASSERT_TRUE (script.contains ("\"ramp.Inactive\": 0.0"));
        props->setProperty ("Script", script.replace ("\"ramp.Inactive\": 0.0", "\"ramp.Inactive\": 1.0"));
    });

    const auto stopped = renderAt (zero, events, 120.0, false);
    ASSERT_GT (stopped.getNumSamples(), 0);
    EXPECT_EQ (stopped.getMagnitude (0, stopped.getNumSamples()), 0.0f);
}

TEST (NetworkClockE2E, TheStateChunksCarryTheClockNetworksIntoASecondInstance)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("control.tempo_sync", "core.oscillator", "core.clock_ramp");
    expectStateCarriesTheNetworks (dataFile (clockPreset), "Script FX");
    expectStateCarriesTheNetworks (dataFile (rampPreset), "Script FX");
}
