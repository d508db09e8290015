// A node network built by a script, through the test bundle: the preset
// tools/data/test-script-network.json holds a silent generator and a
// scripted master effect in the root's effect chain whose onInit builds
// chain > midichain > oscillator > filter > ahdsr and sets the oscillator's
// gain, the filter's frequency and the envelope's times. Rendered at
// 44.1 kHz from a4.mid it plays 440 Hz at the level the script set, with
// its attack and release times (checked against renders with both times
// doubled); its state chunk carries the network into a second instance that
// renders the same samples. With the midichain inside a modchain (which runs
// its children at an eighth of the rate) the node error silences the
// network: the effect passes its silent input and the console holds the
// error text.

#include "tests/e2e/TestBundleSupport.h"

#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "tests/support/ChildRun.h"
#include "tools/host/StateChunk.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr double networkRate = 44100.0;
constexpr const char* presetName = "test-script-network.json";

// The node types the preset's network needs are in the built libraries.
bool nodeTypesAvailable (juce::String& missing)
{
    juce::ValueTree tree (nodalis::PropertyIds::Network);
    tree.setProperty (nodalis::PropertyIds::ID, "probe", nullptr);
    nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, tree, false));
    const auto available = n->getListOfAllAvailableModuleIds();

    for (const auto* type : { "container.midichain", "container.modchain", "core.oscillator", "filters.svf", "envelope.ahdsr" })
        if (! available.contains (type))
            missing << type << " ";

    return missing.isEmpty();
}

#define SKIP_WITHOUT_NODE_TYPES()                                                                      \
    {                                                                                                  \
        juce::String missing;                                                                          \
        if (! nodeTypesAvailable (missing))                                                            \
            GTEST_SKIP() << "node types not built into this engine: " << missing;                      \
    }

juce::MidiMessageSequence a4At44k()
{
    juce::MidiMessageSequence seq;
    double bpm = 0.0;
    juce::String error;
    EXPECT_TRUE (readMidiFile (dataFile ("midi/a4.mid"), networkRate, seq, bpm, error)) << error;
    return seq;
}

// The sample of the first note-on / note-off.
int firstEvent (const juce::MidiMessageSequence& seq, bool noteOn)
{
    for (auto* e : seq)
        if (noteOn ? e->message.isNoteOn() : e->message.isNoteOff())
            return (int) e->message.getTimeStamp();

    return -1;
}

// The preset with its script changed by the edit.
juce::File presetWithScript (const juce::String& name, const std::function<juce::String (juce::String)>& edit)
{
    return editedPreset (presetName, name, [&] (juce::var& preset)
    {
        auto fx = rootChildren (preset)[3]["children"][1]["children"][0];
        auto* props = fx["properties"].getDynamicObject();
        props->setProperty ("Script", edit (props->getProperty ("Script").toString()));
    });
}

std::unique_ptr<HostedPlugin> loadAt44k()
{
    juce::String error;
    auto p = HostedPlugin::load (testBundle(), networkRate, 512, error);
    EXPECT_NE (p, nullptr) << error;
    return p;
}

juce::AudioBuffer<float> renderWith (HostedPlugin& plugin, const juce::MidiMessageSequence& events)
{
    auto o = options (512);
    o.sampleRate = networkRate;
    o.tailSeconds = 0.5;
    return plugin.render (events, o);
}

juce::AudioBuffer<float> renderPresetFile (const juce::File& preset, const juce::MidiMessageSequence& events)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    auto plugin = loadAt44k();
    return plugin != nullptr ? renderWith (*plugin, events) : juce::AudioBuffer<float>();
}

// The largest magnitude of channel 0 in the window of `width` samples
// around each sample (one cycle of 440 Hz is about 100 samples).
std::vector<float> envelopeOf (const juce::AudioBuffer<float>& b, int width = 120)
{
    const auto n = b.getNumSamples();
    std::vector<float> env ((size_t) n, 0.0f);

    for (int i = 0; i < n; ++i)
        env[(size_t) i] = b.getMagnitude (0, juce::jmax (0, i - width / 2), juce::jmin (width, n - juce::jmax (0, i - width / 2)));

    return env;
}

// The frequency of channel 0 between two samples from its rising zero
// crossings (linearly interpolated).
double frequencyOf (const juce::AudioBuffer<float>& b, int from, int to)
{
    const auto* x = b.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int count = 0;

    for (int i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto t = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);

            if (first < 0.0)
                first = t;

            last = t;
            ++count;
        }
    }

    return count > 1 ? (count - 1) / (last - first) * networkRate : 0.0;
}

struct Shape
{
    float level = 0.0f;
    double attackMs = 0.0, releaseMs = 0.0;
};

// The sustain level, the time from the note-on until the envelope first
// reaches 95 % of it and the time from the note-off until it falls below
// 5 % of it.
Shape shapeOf (const juce::AudioBuffer<float>& b, int noteOn, int noteOff)
{
    Shape s;
    const auto env = envelopeOf (b);
    s.level = env[(size_t) (noteOff - 1000)];

    for (int i = noteOn; i < noteOff; ++i)
    {
        if (env[(size_t) i] >= 0.95f * s.level)
        {
            s.attackMs = (i - noteOn) * 1000.0 / networkRate;
            break;
        }
    }

    for (int i = noteOff; i < (int) env.size(); ++i)
    {
        if (env[(size_t) i] < 0.05f * s.level)
        {
            s.releaseMs = (i - noteOff) * 1000.0 / networkRate;
            break;
        }
    }

    return s;
}

} // namespace

TEST (ScriptNetworkE2E, TheScriptsNetworkPlaysTheNoteWithTheLevelAndTimesItSet)
{
    SKIP_WITHOUT_NODE_TYPES();

    const auto events = a4At44k();
    const auto noteOn = firstEvent (events, true), noteOff = firstEvent (events, false);
    ASSERT_GE (noteOn, 0);
    ASSERT_GT (noteOff, noteOn + (int) (0.3 * networkRate)) << "a4.mid holds its note long enough to measure";

    const auto out = renderPresetFile (dataFile (presetName), events);
    ASSERT_GT (out.getNumSamples(), noteOff);

    const auto hz = frequencyOf (out, noteOn + (int) (0.1 * networkRate), noteOff - 100);
    EXPECT_NEAR (hz, 440.0, 0.5);

    const auto shape = shapeOf (out, noteOn, noteOff);
    EXPECT_NEAR (shape.level, 0.5f, 0.025f) << "the oscillator's gain of 0.5 at a sustain of 1";
    EXPECT_NEAR (shape.attackMs, 50.0, 10.0);
    // The release falls exponentially: below 5 % well before its set time
    // of 100 ms.
    EXPECT_GT (shape.releaseMs, 5.0);
    EXPECT_LT (shape.releaseMs, 100.0);

    // Both times doubled: both measures double.
    const auto slower = presetWithScript ("slower.json", [] (juce::String s)
    {
        return s.replace ("\"env.Attack\": 50.0", "\"env.Attack\": 100.0").replace ("\"env.Release\": 100.0", "\"env.Release\": 200.0");
    });
    const auto slow = shapeOf (renderPresetFile (slower, events), noteOn, noteOff);
    EXPECT_NEAR (slow.level, shape.level, 0.01f);
    EXPECT_NEAR (slow.attackMs / shape.attackMs, 2.0, 0.25);
    EXPECT_NEAR (slow.releaseMs / shape.releaseMs, 2.0, 0.25);

    // Silence before the note and after the release.
    EXPECT_LT (out.getMagnitude (0, 0, juce::jmax (1, noteOn)), 1.0e-6f);
    EXPECT_LT (out.getMagnitude (0, out.getNumSamples() - 1000, 1000), 1.0e-4f);
}

// The second instance gets the state before its first block, as a host
// opening a project gives it: the note at the start of that block plays.
TEST (ScriptNetworkE2E, TheStateChunkCarriesTheNetworkIntoASecondInstance)
{
    SKIP_WITHOUT_NODE_TYPES();

    const auto events = a4At44k();
    const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());

    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = renderWith (*a, events);
    const auto state = a->getState();

    auto networksOf = [] (const juce::MemoryBlock& s)
    {
        const auto modules = controlDataOf (s).getChildWithName ("Modules");
        return modules.getChildWithProperty ("ID", "Script FX").getChildWithName ("Networks");
    };

    const auto stored = networksOf (state);
    ASSERT_TRUE (stored.isValid()) << controlDataOf (state).toXmlString();
    ASSERT_EQ (stored.getNumChildren(), 1);
    EXPECT_TRUE (stored.getChild (0).getChildWithName ("Node").isValid());

    b->setState (state);
    EXPECT_TRUE (networksOf (b->getState()).isEquivalentTo (stored));

    const auto second = renderWith (*b, events);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    ASSERT_GT (first.getMagnitude (0, 0, first.getNumSamples()), 0.1f);

    // The script's network starts from the filter's default frequency and
    // glides to the one it set over the filter's smoothing time (10 ms);
    // the restored network starts at the stored frequency. After the glide
    // both render the same samples.
    const auto afterGlide = (int) (0.05 * networkRate);

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = afterGlide; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-5f) << "channel " << c << ", sample " << i;
}

TEST (ScriptNetworkE2E, ANodeErrorSilencesTheNetworkAndReachesTheConsole)
{
    SKIP_WITHOUT_NODE_TYPES();

    const auto events = a4At44k();
    const auto broken = presetWithScript ("broken.json", [] (juce::String s)
    {
        return s.replace ("dsp.createAndAdd(\"container.midichain\", \"midi\", \"dsp\");",
                          "dsp.createAndAdd(\"container.midichain\", \"midi\", dsp.createAndAdd(\"container.modchain\", \"mod\", \"dsp\"));");
    });

    // The generator is silent: what passes the effect unchanged is silence.
    const auto out = renderPresetFile (broken, events);
    ASSERT_GT (out.getNumSamples(), 0);
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);

    const ScopedTestPreset scoped (broken.getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile ("broken.wav");
    const juce::StringArray command { CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                      "--midi", dataFile ("midi/a4.mid").getFullPathName(),
                                      "--out", wav.getFullPathName(), "--rate", "44100", "--block", "512" };
    const auto run = vantor::test::runChild (command, 120000);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("midi - **Samplerate mismatch**:  \n`5512` (expected: `44100`)")) << run.output;
}
