// A module tree built by script, through the test bundle:
// tools/data/test-builder.json has an empty root chain whose interface
// script makes the instrument's only generator in onInit: a "SineSynth"
// made with Synth.createBuilder().create, its "Gain" set to 0.5 with
// setAttributes, announced with flush. corvane-host's render of a4.mid with
// --notes hears 440 Hz, 6.02 dB below the same preset with the gain set to
// 1; the state chunk of the instance, restored into a second one, renders
// the same samples (the script's create finds a generator with its id
// instead of making a second one).

#include "tests/e2e/NetworkRenderSupport.h"

#include "tests/support/ChildRun.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-builder.json";

struct HostRender
{
    juce::String output;
    juce::AudioBuffer<float> audio;
};

// The host tool's render of a4.mid with --notes at 44.1 kHz, read back.
HostRender renderWithTheHostTool (const juce::File& preset, const juce::String& name)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile (name + ".wav");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                               "--midi", dataFile ("midi/a4.mid").getFullPathName(),
                                               "--out", wav.getFullPathName(), "--rate", "44100", "--notes" },
                                             120000);
    EXPECT_EQ (run.exitCode, 0) << run.output;

    HostRender r { run.output, {} };
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));

    if (reader != nullptr && reader->lengthInSamples <= 60 * (juce::int64) networkRate)
    {
        r.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&r.audio, 0, r.audio.getNumSamples(), 0, true, true);
    }

    return r;
}

// The frequency of the "heard ... Hz" part of the note line, or -1.
double heardFrequency (const juce::String& output)
{
    const auto line = output.fromFirstOccurrenceOf ("note A4 (69)", false, false).upToFirstOccurrenceOf ("\n", false, false);

    if (! line.contains ("heard "))
        return -1.0;

    return line.fromFirstOccurrenceOf ("heard ", false, false).upToFirstOccurrenceOf (" Hz", false, false).getDoubleValue();
}

// The trees below v (v included) whose "ID" is the id.
int countModules (const juce::ValueTree& v, const juce::String& id)
{
    int n = v.getProperty ("ID").toString() == id ? 1 : 0;

    for (const auto& child : v)
        n += countModules (child, id);

    return n;
}

} // namespace

TEST (ScriptBuilderE2E, TheScriptBuiltGeneratorPlaysTheNoteAtItsScriptedGain)
{
    const auto events = a4At44k();
    const auto noteOn = firstEvent (events, true), noteOff = firstEvent (events, false);
    ASSERT_GE (noteOn, 0);
    ASSERT_GT (noteOff, noteOn + (int) (0.3 * networkRate)) << "a4.mid holds its note long enough to measure";

    const auto atFullGain = editedPreset (presetName, "builder-full-gain.json", [] (juce::var& preset)
    {
        auto script = rootChildren (preset)[0]["children"][1]["children"][0]["properties"];
        const auto text = script["Script"].toString();
        ASSERT_TRUE (text.contains ("\"Gain\": 0.5"));
        script.getDynamicObject()->setProperty ("Script", text.replace ("\"Gain\": 0.5", "\"Gain\": 1.0"));
    });

    const auto half = renderWithTheHostTool (dataFile (presetName), "builder-half");
    const auto full = renderWithTheHostTool (atFullGain, "builder-full");

    EXPECT_NEAR (heardFrequency (half.output), 440.0, 0.5) << half.output;
    EXPECT_NEAR (heardFrequency (full.output), 440.0, 0.5) << full.output;
    EXPECT_FALSE (half.output.contains ("could not")) << half.output;

    ASSERT_GT (half.audio.getNumSamples(), noteOff);
    ASSERT_EQ (full.audio.getNumSamples(), half.audio.getNumSamples());

    // Past the default envelope's attack, before the note-off.
    const auto from = noteOn + (int) (0.1 * networkRate), to = noteOff - 100;
    const auto fullLevel = full.audio.getRMSLevel (0, from, to - from);
    ASSERT_GT (fullLevel, 0.01f);
    EXPECT_NEAR (20.0 * std::log10 (half.audio.getRMSLevel (0, from, to - from) / fullLevel), -6.02, 0.1);
}

TEST (ScriptBuilderE2E, TheStateChunkCarriesTheBuiltTreeIntoASecondInstance)
{
    const auto events = a4At44k();
    const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());

    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = renderWith (*a, events);
    const auto state = a->getState();

    // Whatever of the built generator the chunk carries, the second
    // instance never holds it twice.
    EXPECT_LE (countModules (controlDataOf (state), "Built Sine"), 1) << controlDataOf (state).toXmlString();

    b->setState (state);

    // A restored state ends every note in the engine's next block.
    auto settle = options (networkBlockSize);
    settle.sampleRate = networkRate;
    settle.tailSeconds = 0.0;
    settle.minimumSamples = networkBlockSize;
    b->render ({}, settle);

    const auto second = renderWith (*b, events);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    ASSERT_GT (first.getMagnitude (0, 0, first.getNumSamples()), 0.1f);

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-5f) << "channel " << c << ", sample " << i;
}
