// The scripted modulators in the gain chain of the engine's sine generator
// (tools/data/test-mod-cc.json's, beside its simple envelope), through the
// test bundle, rendered at 44.1 kHz from a4.mid and compared with the same
// sine without the scripted modulator:
// - test-mod-voicestart.json: onVoiceStart returns 0.25: -12.04 dB;
// - test-mod-timevariant.json: processBlock writes 0.5 into every value:
//   -6.02 dB, and with 2.0 +6.02 dB (no clipping);
// - test-mod-envelope.json: the envelope's network (add of 1 > ahdsr >
//   voice_manager, attack 50 ms, sustain 0.8, release 100 ms) in place of
//   the simple envelope: 0.8 of the level after the attack, silent within a
//   block of the release's end.
// Each preset's state chunk, given to a second instance, renders the same
// samples.

#include "tests/e2e/NetworkRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

// The peak of channel 0 over the steady middle of the note.
float steadyPeak (const juce::AudioBuffer<float>& b, int noteOn, int noteOff)
{
    const auto from = noteOn + (noteOff - noteOn) / 4;
    return b.getMagnitude (0, from, (noteOff - noteOn) / 2);
}

double decibels (float level, float reference) { return 20.0 * std::log10 ((double) level / (double) reference); }

struct Note
{
    juce::MidiMessageSequence events = a4At44k();
    int on = firstEvent (events, true);
    int off = firstEvent (events, false);
};

// The gain chain's modulators of a preset: the simple envelope, then the
// scripted modulator.
juce::var gainModulators (juce::var& preset)
{
    return rootChildren (preset)[4]["children"][1]["children"][1]["children"][1]["children"];
}

juce::File plainSine()
{
    return editedPreset ("test-mod-voicestart.json", "test-mod-plain-sine.json", [] (juce::var& preset)
    {
        gainModulators (preset).getArray()->remove (1);
    });
}

juce::File timeVariantWriting (const char* value)
{
    return editedPreset ("test-mod-timevariant.json", juce::String ("test-mod-timevariant-") + value + ".json", [value] (juce::var& preset)
    {
        auto* props = gainModulators (preset)[1]["properties"].getDynamicObject();
        props->setProperty ("Script", props->getProperty ("Script").toString().replace ("const var level = 0.5;",
                                                                                         juce::String ("const var level = ") + value + ";"));
    });
}

// The preset rendered by one instance and, from that instance's state, by a
// second: the same samples.
void expectStateRendersTheSame (const juce::File& preset)
{
    const Note note;
    const ScopedTestPreset scoped (preset.getFullPathName());

    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = renderWith (*a, note.events);
    b->setState (a->getState());
    const auto second = renderWith (*b, note.events);

    ASSERT_EQ (second.getNumSamples(), first.getNumSamples()) << preset.getFileName();
    ASSERT_GT (first.getMagnitude (0, 0, first.getNumSamples()), 0.01f) << preset.getFileName();

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-5f) << preset.getFileName() << " channel " << c << ", sample " << i;
}

} // namespace

TEST (ScriptedModulatorsE2E, VoiceStartAndTimeVariantScriptsSetTheLevel)
{
    const Note note;
    ASSERT_GT (note.off, note.on + (int) (0.3 * networkRate)) << "a4.mid holds its note long enough to measure";

    const auto reference = steadyPeak (renderPresetFile (plainSine(), note.events), note.on, note.off);
    ASSERT_GT (reference, 0.1f);

    struct Case
    {
        juce::File preset;
        double expectedDecibels;
    };

    const Case cases[] = {
        { dataFile ("test-mod-voicestart.json"), -12.04 },
        { dataFile ("test-mod-timevariant.json"), -6.02 },
        { timeVariantWriting ("2.0"), 6.02 },
    };

    for (const auto& c : cases)
    {
        const auto out = renderPresetFile (c.preset, note.events);
        ASSERT_GT (out.getNumSamples(), note.off) << c.preset.getFileName();
        EXPECT_NEAR (decibels (steadyPeak (out, note.on, note.off), reference), c.expectedDecibels, 0.1) << c.preset.getFileName();
    }
}

TEST (ScriptedModulatorsE2E, TheEnvelopesNetworkShapesAndEndsTheVoice)
{
    if (const auto missing = missingNodeTypes ({ "math.add", "envelope.ahdsr", "envelope.voice_manager" }); missing.isNotEmpty())
        GTEST_SKIP() << "node types not built into this engine: " << missing;

    const Note note;
    const auto reference = steadyPeak (renderPresetFile (plainSine(), note.events), note.on, note.off);
    ASSERT_GT (reference, 0.1f);

    const auto out = renderPresetFile (dataFile ("test-mod-envelope.json"), note.events);
    ASSERT_GT (out.getNumSamples(), note.off + (int) (0.3 * networkRate));

    // Past the attack the sustain's 0.8 of the level.
    const auto afterAttack = note.on + (int) (0.1 * networkRate);
    EXPECT_NEAR (out.getMagnitude (0, afterAttack, note.off - afterAttack) / reference, 0.8f, 0.016f);

    // Silent within a block of the release's end.
    const auto silentFrom = note.off + (int) (0.1 * networkRate) + networkBlockSize;
    EXPECT_LT (out.getMagnitude (0, silentFrom, out.getNumSamples() - silentFrom), 1.0e-4f);
}

TEST (ScriptedModulatorsE2E, EachStateRendersTheSameSamples)
{
    for (auto* name : { "test-mod-voicestart.json", "test-mod-timevariant.json", "test-mod-envelope.json" })
        expectStateRendersTheSame (dataFile (name));
}
