// An instrument whose sound is a node network, through the test bundle: the
// preset tools/data/test-network-synth.json holds a scripted synthesiser
// with a voice killer in its gain chain; its onInit builds chain >
// oscillator > filter > ahdsr > voice_manager, the AHDSR's gate output
// driving the voice manager. Rendered at 44.1 kHz from a4.mid it plays
// 440 Hz at the oscillator's gain times the sustain times the filter's
// response, attacks and releases in the set times and then falls silent as
// the network ends the voice; a chord plays three pitches, each with its own
// envelope; the state chunk carries the network into a second instance;
// with the nodes inside a modchain's midichain the node error silences it,
// and that error (or one of a node type no library has) is told once on
// standard error.

#include "tests/e2e/NetworkRenderSupport.h"
#include "tests/frontend/NetworkSynthSupport.h"
#include "tests/support/ChildRun.h"

#include "frontend/events/VantorEventBuffer.h"
#include "tools/host/StateChunk.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

using vantor::test::networksynth::presetName;

// The script's settings.
constexpr double oscillatorGain = 0.5, sustain = 0.8, filterHz = 1000.0, attackMs = 50.0, releaseMs = 100.0;

// The AHDSR's release falls exponentially towards -ratio and ends (gate
// closed, voice reset) below 0.001: from level s that takes
// release x ln ((s + ratio) / (0.001 + ratio)) / ln ((1 + ratio) / ratio).
constexpr double releaseRatio = 1.0e-7;

double expectedReleaseEndMs (double level)
{
    return releaseMs * std::log ((level + releaseRatio) / (0.001 + releaseRatio)) / std::log ((1.0 + releaseRatio) / releaseRatio);
}

constexpr double blockMs = networkBlockSize * 1000.0 / networkRate;

#define SKIP_WITHOUT_NODE_TYPES()                                                                           \
    {                                                                                                       \
        const auto missing = missingNodeTypes ({ "core.oscillator", "filters.svf", "envelope.ahdsr",         \
                                                 "envelope.voice_manager", "container.modchain",            \
                                                 "container.midichain" });                                  \
        if (missing.isNotEmpty())                                                                           \
            GTEST_SKIP() << "node types not built into this engine: " << missing;                           \
    }

// The filter's gain for a steady sine of that frequency: the same node with
// the same settings in a network of its own, the amplitude after it settled.
double filterResponse (double hz)
{
    juce::ValueTree tree (nodalis::PropertyIds::Network);
    tree.setProperty (nodalis::PropertyIds::ID, "f", nullptr);
    juce::ValueTree root (nodalis::PropertyIds::Node);
    root.setProperty (nodalis::PropertyIds::FactoryPath, "container.chain", nullptr);
    root.setProperty (nodalis::PropertyIds::ID, "f", nullptr);
    tree.appendChild (root, nullptr);

    nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, tree, false));
    n->createAndAdd ("filters.svf", "lp", "f");
    juce::DynamicObject::Ptr values (new juce::DynamicObject());
    values->setProperty ("lp.Frequency", filterHz);
    n->setParameterDataFromJSON (juce::var (values.get()));
    n->setNumChannels (2);
    n->prepareToPlay (networkRate, networkBlockSize);

    const int total = (int) networkRate;
    juce::AudioBuffer<float> b (2, total);

    for (int i = 0; i < total; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / networkRate));

    vantor::VantorEventBuffer none;

    for (int pos = 0; pos < total; pos += networkBlockSize)
    {
        juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), 2, pos, juce::jmin (networkBlockSize, total - pos));
        n->process (block, none);
    }

    return b.getMagnitude (0, total / 2, total / 2);
}

juce::File presetWithScript (const juce::String& name, const std::function<juce::String (juce::String)>& edit)
{
    return editedPreset (presetName, name, [&] (juce::var& preset)
    {
        auto synth = rootChildren (preset)[4];
        auto* props = synth["properties"].getDynamicObject();
        props->setProperty ("Script", edit (props->getProperty ("Script").toString()));
    });
}

// The magnitude of one frequency in channel 0 between two samples
// (Goertzel, as an amplitude).
double amplitudeAt (const juce::AudioBuffer<float>& b, double hz, int from, int to)
{
    const auto w = juce::MathConstants<double>::twoPi * hz / networkRate;
    const auto k = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    const auto* x = b.getReadPointer (0);

    for (int i = from; i < to; ++i)
    {
        const auto s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    const auto power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2.0 * std::sqrt (juce::jmax (0.0, power)) / (to - from);
}

} // namespace

TEST (NetworkSynthE2E, TheNetworkVoicePlaysItsNoteWithTheLevelAndTimesTheScriptSet)
{
    SKIP_WITHOUT_NODE_TYPES();

    const auto events = a4At44k();
    const auto noteOn = firstEvent (events, true), noteOff = firstEvent (events, false);
    ASSERT_GE (noteOn, 0);
    ASSERT_GT (noteOff, noteOn + (int) (0.3 * networkRate)) << "a4.mid holds its note long enough to measure";

    const auto out = renderPresetFile (dataFile (presetName), events);
    ASSERT_GT (out.getNumSamples(), noteOff + (int) (0.3 * networkRate));

    EXPECT_NEAR (frequencyOf (out, noteOn + (int) (0.1 * networkRate), noteOff - 100), 440.0, 0.5);

    const auto env = envelopeOf (out);
    const auto level = (double) env[(size_t) (noteOff - 1000)];
    const auto expected = oscillatorGain * sustain * filterResponse (440.0);
    EXPECT_NEAR (level, expected, 0.02 * expected) << "gain " << oscillatorGain << " x sustain " << sustain << " x the filter";

    // The attack: the time the envelope takes to reach the sustain level.
    int attackEnd = -1;

    for (int i = noteOn; i < noteOff && attackEnd < 0; ++i)
        if (env[(size_t) i] >= 0.99 * level)
            attackEnd = i;

    ASSERT_GE (attackEnd, 0);
    EXPECT_NEAR ((attackEnd - noteOn) * 1000.0 / networkRate, attackMs, blockMs);

    // The release: the last sounding sample, where the network ended the
    // voice; nothing sounds after it.
    const auto* x = out.getReadPointer (0);
    int last = noteOff;

    for (int i = noteOff; i < out.getNumSamples(); ++i)
        if (x[i] != 0.0f)
            last = i;

    EXPECT_NEAR ((last - noteOff) * 1000.0 / networkRate, expectedReleaseEndMs (sustain), blockMs);
    EXPECT_LT (last, out.getNumSamples() - (int) (0.1 * networkRate)) << "silence after the release";
    EXPECT_EQ (out.getMagnitude (0, 0, juce::jmax (1, noteOn)), 0.0f);
    EXPECT_EQ (out.getMagnitude (last + 1, out.getNumSamples() - last - 1), 0.0f);
}

TEST (NetworkSynthE2E, AChordPlaysThreePitchesEachWithItsOwnEnvelope)
{
    SKIP_WITHOUT_NODE_TYPES();

    // C4, E4 and G4, 0.25 s apart, all released at 1.2 s.
    const int notes[] = { 60, 64, 67 };
    const double starts[] = { 0.1, 0.35, 0.6 };
    juce::MidiMessageSequence events;

    for (int i = 0; i < 3; ++i)
    {
        events.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), std::round (starts[i] * networkRate));
        events.addEvent (juce::MidiMessage::noteOff (1, notes[i]), std::round (1.2 * networkRate));
    }

    events.updateMatchedPairs();
    const auto out = renderPresetFile (dataFile (presetName), events);
    ASSERT_GT (out.getNumSamples(), (int) (1.6 * networkRate));

    for (int i = 0; i < 3; ++i)
    {
        const auto hz = 440.0 * std::pow (2.0, (notes[i] - 69) / 12.0);
        const auto start = (int) (starts[i] * networkRate);
        const auto window = (int) (0.1 * networkRate);
        const auto expected = oscillatorGain * sustain * filterResponse (hz);

        EXPECT_LT (amplitudeAt (out, hz, start - window, start), 0.05 * expected) << notes[i] << " before its note-on";
        EXPECT_NEAR (amplitudeAt (out, hz, start + 2 * window, start + 3 * window), expected, 0.1 * expected) << notes[i] << " held";
    }

    // Released together, all three voices end.
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples() - 1000, 1000), 0.0f);
}

// The second instance gets the state before its first block, as a host
// opening a project gives it.
TEST (NetworkSynthE2E, TheStateChunkCarriesTheNetworkIntoASecondInstance)
{
    SKIP_WITHOUT_NODE_TYPES();
    expectStateCarriesTheNetworks (dataFile (presetName), vantor::test::networksynth::synthId);
}

// Rendered by the harness in a process of its own, which echoes the
// plug-in's console errors on standard error: a network that names a node
// type no library has, or whose nodes refuse the rate, plays nothing and
// says why, once.
TEST (NetworkSynthE2E, ANetworkThatCannotBeBuiltOrPreparedSaysWhyOnceAndIsSilent)
{
    SKIP_WITHOUT_NODE_TYPES();

    struct Case
    {
        const char* name;
        std::function<juce::String (juce::String)> edit;
        const char* expected;
    };

    const auto replaceOscillator = [] (const char* by)
    {
        return [by] (juce::String s) { return s.replace ("const var osc = dsp.createAndAdd(\"core.oscillator\", \"osc\", \"dsp\");", by); };
    };

    for (const auto& c : { Case { "unknown-type.json", replaceOscillator ("const var osc = dsp.createAndAdd(\"core.no_such_oscillator\", \"osc\", \"dsp\");"),
                                  "Error at node `dsp`:  \n> Can't create node with factory path `core.no_such_oscillator`" },
                           Case { "unknown-json-child.json",
                                  replaceOscillator ("const var osc = dsp.createFromJSON({ \"FactoryPath\": \"container.chain\", \"ID\": \"gen\", "
                                                     "\"Nodes\": [ { \"FactoryPath\": \"filters.no_such_filter\", \"ID\": \"osc\" } ] }, \"dsp\");"),
                                  "Error at node `gen`:  \n> Can't create node with factory path `filters.no_such_filter`" },
                           Case { "network-synth-broken.json", vantor::test::networksynth::nodesInsideAModchain,
                                  "midi - **Samplerate mismatch**:  \n`5512` (expected: `44100`)" } })
    {
        const auto preset = presetWithScript (c.name, c.edit);
        const ScopedTestPreset scoped (preset.getFullPathName());
        const auto wav = vantor::test::testHome().getChildFile (juce::File (c.name).getFileNameWithoutExtension() + ".wav");
        const juce::StringArray command { CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                          "--midi", dataFile ("midi/a4.mid").getFullPathName(),
                                          "--out", wav.getFullPathName(), "--rate", "44100", "--block", "512" };
        const auto run = vantor::test::runChild (command, 120000);
        ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.output;

        const juce::String expected (c.expected);
        const auto first = run.output.indexOf (expected);
        EXPECT_GE (first, 0) << c.name << "\n" << run.output;
        EXPECT_LT (run.output.indexOf (first + 1, expected), 0) << c.name << " told more than once\n" << run.output;
        EXPECT_TRUE (run.output.contains ("\nsilent\n")) << c.name << "\n" << run.output;
    }
}

// tools/data/test-network-polyfx.json: the test sine (its envelope holds
// its level once stopped) through a polyphonic script effect whose network
// halves each voice and has no voice reset of its own. The note ends with
// the sine's voice: silent from 50 ms after its note-off (it sounded on
// for good before).
TEST (NetworkSynthE2E, APolyphonicEffectWithoutAVoiceResetEndsItsVoicesWithTheGenerator)
{
    if (const auto missing = missingNodeTypes ({ "math.mul" }); missing.isNotEmpty())
        GTEST_SKIP() << "node types not built into this engine: " << missing;

    const auto events = midiFile ("midi/a4.mid");
    const auto noteOn = firstEvent (events, true), noteOff = firstEvent (events, false);
    ASSERT_GT (noteOff, noteOn);

    const auto out = renderPreset (dataFile ("test-network-polyfx.json"), events, noteOff + (int) rate);
    ASSERT_GT (out.getNumSamples(), noteOff + (int) (0.5 * rate));

    EXPECT_NEAR (out.getMagnitude (0, noteOn + 1000, noteOff - noteOn - 2000), 0.25f, 0.01f) << "the sine's 0.5, halved";

    const auto quiet = noteOff + (int) (0.05 * rate);
    EXPECT_EQ (out.getMagnitude (quiet, out.getNumSamples() - quiet), 0.0f);
}
