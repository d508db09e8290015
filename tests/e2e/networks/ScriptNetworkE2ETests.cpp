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

#include "tests/e2e/NetworkRenderSupport.h"

#include "tests/support/ChildRun.h"
#include "tools/host/StateChunk.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-script-network.json";

#define SKIP_WITHOUT_NODE_TYPES()                                                                      \
    {                                                                                                  \
        const auto missing = missingNodeTypes ({ "container.midichain", "container.modchain",          \
                                                 "core.oscillator", "filters.svf", "envelope.ahdsr" });  \
        if (missing.isNotEmpty())                                                                      \
            GTEST_SKIP() << "node types not built into this engine: " << missing;                      \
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
    expectStateCarriesTheNetworks (dataFile (presetName), "Script FX");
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

// A script that nests 130 chains is refused where the network would get
// deeper than its saved state can hold, with the error at its line; the
// state saved after it is one the plug-in reads back (before, the chunk was
// written and then refused on load as nested more than 256 deep).
TEST (ScriptNetworkE2E, ANetworkTooDeepToReadBackIsRefusedAndTheSavedStateLoads)
{
    SKIP_WITHOUT_NODE_TYPES();

    const auto deep = presetWithScript ("deep.json", [] (juce::String s)
    {
        return s.replace ("const var env = dsp.createAndAdd(\"envelope.ahdsr\", \"env\", midi);\n",
                          "const var env = dsp.createAndAdd(\"envelope.ahdsr\", \"env\", midi);\n"
                          "var parent = \"dsp\";\n"
                          "for (i = 0; i < 130; i++) parent = dsp.createAndAdd(\"container.chain\", \"c\" + i, parent);\n");
    });

    const ScopedTestPreset scoped (deep.getFullPathName());
    const auto saved = vantor::test::testHome().getChildFile ("deep.state"), again = vantor::test::testHome().getChildFile ("again.state");
    const auto plugin = testBundle().getFullPathName();

    const auto save = vantor::test::runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--save", saved.getFullPathName() }, 120000);
    ASSERT_EQ (save.exitCode, 0) << save.output;
    EXPECT_TRUE (save.output.contains ("console error: Script FX: Line 12, column ")) << save.output;
    EXPECT_TRUE (save.output.contains (": Can't add node `c94` to `c93`: the network would nest ")) << save.output;

    const auto restore = vantor::test::runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--restore", saved.getFullPathName(),
                                                   "--save", again.getFullPathName() },
                                                 120000);
    ASSERT_EQ (restore.exitCode, 0) << restore.output;

    const auto networksOf = [] (const juce::File& f)
    {
        juce::MemoryBlock state;
        juce::String error;
        EXPECT_TRUE (HostedPlugin::readState (f, state, error)) << error;
        return controlDataOf (state).getChildWithName ("Modules").getChildWithProperty ("ID", "Script FX").getChildWithName ("Networks");
    };

    const auto first = networksOf (saved), second = networksOf (again);
    ASSERT_TRUE (first.isValid());
    EXPECT_TRUE (first.isEquivalentTo (second));

    const auto deepest = first.getChild (0).getChildWithName (nodalis::PropertyIds::Node);
    auto c93 = deepest;

    for (int i = 0; i < 94 && c93.isValid(); ++i)
        c93 = c93.getChildWithName (nodalis::PropertyIds::Nodes).getChildWithProperty (nodalis::PropertyIds::ID, "c" + juce::String (i));

    EXPECT_TRUE (c93.isValid()) << "the chains up to c93 are kept";
}
