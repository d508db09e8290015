// The module tree's modulation read by node networks, through the test
// bundle at 44.1 kHz in blocks of 512 (each preset a scripted synthesiser
// whose network is chain > reader > oscillator):
//
// - tools/data/test-node-extramod.json: a MIDI controller modulator on CC 1
//   in "Extra1"; extra_mod drives the oscillator's "Gain": note 69 plays at
//   CC 1 = 127 and = 32 with levels in the ratio 32 / 127.
// - tools/data/test-node-pitchmod.json: a pitch-wheel modulator of 12
//   semitones in the pitch chain; pitch_mod drives "Freq Ratio" unscaled:
//   440 Hz at the centre, 880 Hz at full bend up.
// - tools/data/test-node-globalmod.json: a global modulator container with
//   a velocity modulator that global_mod drives "Gain" with: velocities 127
//   and 64 play in the ratio 64 / 127.
//
// Each state chunk, restored into a second instance, renders the same
// samples.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>
#include <initializer_list>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* extraPreset = "test-node-extramod.json";
constexpr const char* pitchPreset = "test-node-pitchmod.json";
constexpr const char* globalPreset = "test-node-globalmod.json";

#define SKIP_WITHOUT_READER_TYPES() \
    SKIP_UNLESS_NODE_TYPES_BUILT ("core.extra_mod", "core.pitch_mod", "core.global_mod", "core.oscillator")

// Note 69 at the velocity for half a second, after the messages.
juce::MidiMessageSequence noteAfter (std::initializer_list<juce::MidiMessage> first, int velocity = 100)
{
    juce::MidiMessageSequence seq;

    for (const auto& m : first)
        seq.addEvent (m, 0.0);

    seq.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) velocity), 16.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 69), 0.5 * networkRate);
    seq.updateMatchedPairs();
    return seq;
}

juce::AudioBuffer<float> render (HostedPlugin& p, const juce::MidiMessageSequence& events)
{
    auto o = options (networkBlockSize);
    o.sampleRate = networkRate;
    o.tailSeconds = 0.1;
    return p.render (events, o);
}

// The peak of channel 0 once the first blocks are over.
float steadyPeak (const juce::AudioBuffer<float>& b)
{
    const auto from = 4 * networkBlockSize;
    const auto to = (int) (0.45 * networkRate);
    return b.getNumSamples() > to ? b.getMagnitude (0, from, to - from) : 0.0f;
}

void expectTheStateRendersTheSame (const char* preset, const juce::MidiMessageSequence& events)
{
    SCOPED_TRACE (preset);
    const ScopedTestPreset scoped (dataFile (preset).getFullPathName());
    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    b->setState (a->getState());
    const auto first = render (*a, events);
    const auto second = render (*b, events);
    ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
    ASSERT_GT (first.getMagnitude (0, 0, first.getNumSamples()), 0.05f);

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;
}

} // namespace

TEST (ModulationSourceNodeE2E, ExtraModPlaysAtTheControllersLevel)
{
    SKIP_WITHOUT_READER_TYPES();

    const auto full = steadyPeak (renderPresetFile (dataFile (extraPreset), noteAfter ({ juce::MidiMessage::controllerEvent (1, 1, 127) })));
    const auto part = steadyPeak (renderPresetFile (dataFile (extraPreset), noteAfter ({ juce::MidiMessage::controllerEvent (1, 1, 32) })));
    ASSERT_GT (full, 0.1f);
    EXPECT_NEAR (part / full, 32.0f / 127.0f, 0.02f * 32.0f / 127.0f);
}

TEST (ModulationSourceNodeE2E, PitchModBendsTheOscillatorAnOctave)
{
    SKIP_WITHOUT_READER_TYPES();

    const auto from = 4 * networkBlockSize, to = (int) (0.45 * networkRate);
    const auto centre = renderPresetFile (dataFile (pitchPreset), noteAfter ({}));
    const auto up = renderPresetFile (dataFile (pitchPreset), noteAfter ({ juce::MidiMessage::pitchWheel (1, 16383) }));
    ASSERT_GT (centre.getNumSamples(), to);
    ASSERT_GT (up.getNumSamples(), to);

    EXPECT_NEAR (frequencyOf (centre, from, to), 440.0, 1.0);
    EXPECT_NEAR (frequencyOf (up, from, to), 880.0, 1.0);
}

TEST (ModulationSourceNodeE2E, GlobalModPlaysEachNoteAtItsVelocitysValue)
{
    SKIP_WITHOUT_READER_TYPES();

    const auto loud = steadyPeak (renderPresetFile (dataFile (globalPreset), noteAfter ({}, 127)));
    const auto soft = steadyPeak (renderPresetFile (dataFile (globalPreset), noteAfter ({}, 64)));
    ASSERT_GT (loud, 0.1f);
    EXPECT_NEAR (soft / loud, 64.0f / 127.0f, 0.02f * 64.0f / 127.0f);
}

TEST (ModulationSourceNodeE2E, TheStateChunksRenderTheSameSamplesInASecondInstance)
{
    SKIP_WITHOUT_READER_TYPES();
    expectTheStateRendersTheSame (extraPreset, noteAfter ({ juce::MidiMessage::controllerEvent (1, 1, 90) }));
    expectTheStateRendersTheSame (pitchPreset, noteAfter ({ juce::MidiMessage::pitchWheel (1, 12000) }));
    expectTheStateRendersTheSame (globalPreset, noteAfter ({}, 100));
}
