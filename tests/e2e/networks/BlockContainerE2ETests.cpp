// Block-size and repitch containers through the test bundle:
// tools/data/test-network-blocks.json plays a silent generator under a
// scripted master effect whose network is chain > fix32_block > repitch
// ("RepitchFactor" 0.5, linear interpolation) > a 440 Hz sine oscillator at
// gain 0.5. The children render twice the samples of every piece, which
// come back an octave up: 880 Hz at a peak of 0.5, in blocks of 512 and in
// blocks of 100, 37 and 512 in turn alike. At a factor of 1 it plays 440 Hz;
// dynamic_blocksize with pieces of 32 in place of fix32_block renders the
// same samples. Without the pieces, repitch at factors of 0.5 ... 2 plays
// 440 / factor within a cent through the host tool in host blocks of 7, 16,
// 37, 512 and of sizes that change every block.

#include "tests/e2e/NetworkRenderSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-network-blocks.json";

juce::AudioBuffer<float> renderInBlocks (const juce::File& preset, const juce::MidiMessageSequence& events,
                                         std::vector<int> blockSizes)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    auto plugin = loadAt44k();

    if (plugin == nullptr)
        return {};

    auto o = options (networkBlockSize);
    o.blockSizes = std::move (blockSizes);
    o.sampleRate = networkRate;
    o.tailSeconds = 0.5;
    return plugin->render (events, o);
}

// The preset with its script's text edited.
juce::File withScript (const juce::String& name, const std::function<juce::String (juce::String)>& edit)
{
    return presetWithEditedScript (presetName, name, edit);
}

// The host tool's render of the preset into a WAV file, read back (empty
// when it failed).
juce::AudioBuffer<float> renderWithTheHostTool (const juce::File& preset, const juce::String& blockSizes)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile ("blocks.wav");
    const juce::StringArray command { CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                      "--midi", dataFile ("midi/a4.mid").getFullPathName(),
                                      "--out", wav.getFullPathName(), "--rate", "44100", "--block", blockSizes };
    const auto run = vantor::test::runChild (command, 120000);
    EXPECT_EQ (run.exitCode, 0) << run.output;

    return readWav (wav, 60 * (juce::int64) networkRate);
}

double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

} // namespace

TEST (BlockContainerE2E, RepitchedPiecesPlayTheSineAnOctaveUpInAnyHostBlockSize)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("container.fix32_block", "container.repitch", "core.oscillator");

    const auto events = a4At44k();
    const auto noteOff = firstEvent (events, false);
    ASSERT_GT (noteOff, (int) (0.4 * networkRate)) << "a4.mid lasts long enough to measure";

    // In the harness and through the host tool's --block.
    const auto inBlocksOf512 = renderInBlocks (dataFile (presetName), events, { 512 });
    const auto mixed = renderInBlocks (dataFile (presetName), events, { 100, 37, 512 });
    const auto byTheTool = renderWithTheHostTool (dataFile (presetName), "100,37,512");

    for (const auto* out : { &inBlocksOf512, &mixed, &byTheTool })
    {
        const auto name = out == &inBlocksOf512 ? "blocks of 512" : (out == &mixed ? "blocks of 100, 37, 512" : "the host tool");
        ASSERT_GT (out->getNumSamples(), noteOff) << name;

        const auto from = (int) (0.1 * networkRate), to = noteOff;
        EXPECT_NEAR (frequencyOf (*out, from, to), 880.0, 1.0) << name;
        EXPECT_NEAR (decibels (out->getMagnitude (0, from, to - from)), decibels (0.5), 0.1) << name;
    }

    const auto unity = withScript ("unity.json", [] (juce::String s)
    {
        return s.replace ("\"pitch.RepitchFactor\": 0.5", "\"pitch.RepitchFactor\": 1.0");
    });
    const auto out = renderInBlocks (unity, events, { 512 });
    ASSERT_GT (out.getNumSamples(), noteOff);
    EXPECT_NEAR (frequencyOf (out, (int) (0.1 * networkRate), noteOff), 440.0, 1.0);
}

TEST (BlockContainerE2E, RepitchPlaysTheSineAtItsFactorInEveryHostBlockSize)
{
    // The preset with repitch directly under the network's chain (no pieces
    // of 32 in between), so that it gets the engine's blocks as the host cuts
    // them, rendered by the host tool. The sine comes back at 440 / factor
    // (3.7 acts as the factor's top, 2) within a cent, with no step between
    // samples larger than a clean sine's of its level and pitch.
    SKIP_UNLESS_NODE_TYPES_BUILT ("container.repitch", "core.oscillator");

    const auto noteOff = firstEvent (a4At44k(), false);
    const juce::StringArray hostBlocks { "7", "16", "37", "512", "7,512,37,16,1,300,64,129,3" };

    for (const auto factor : { 0.5, 0.75, 1.5, 2.0, 3.7 })
    {
        const auto preset = withScript ("repitch-" + juce::String (factor) + ".json", [factor] (juce::String s)
        {
            return s.replace ("const var blocks = dsp.createAndAdd(\"container.fix32_block\", \"blocks\", \"dsp\");\n", "")
                .replace ("dsp.createAndAdd(\"container.repitch\", \"pitch\", blocks);", "dsp.createAndAdd(\"container.repitch\", \"pitch\", \"dsp\");")
                .replace ("\"pitch.RepitchFactor\": 0.5", "\"pitch.RepitchFactor\": " + juce::String (factor));
        });

        for (const auto& blocks : hostBlocks)
        {
            SCOPED_TRACE ("factor " + juce::String (factor) + ", host blocks " + blocks);
            const auto out = renderWithTheHostTool (preset, blocks);
            ASSERT_GT (out.getNumSamples(), noteOff);

            const auto expected = 440.0 / juce::jlimit (0.5, 2.0, factor);
            const auto from = (int) (0.1 * networkRate), to = noteOff;
            const auto measured = frequencyOf (out, from, to);
            EXPECT_NEAR (1200.0 * std::log2 (measured / expected), 0.0, 1.0) << measured << " Hz for " << expected;

            const auto* x = out.getReadPointer (0);
            float step = 0.0f;

            for (int i = from + 1; i < to; ++i)
                step = juce::jmax (step, std::abs (x[i] - x[i - 1]));

            const auto peak = out.getMagnitude (0, from, to - from);
            EXPECT_NEAR (decibels (peak), decibels (0.5), 0.1);
            EXPECT_LE (step, 1.005 * 2.0 * peak * std::sin (juce::MathConstants<double>::pi * expected / networkRate));
        }
    }
}

TEST (BlockContainerE2E, DynamicPiecesOf32RenderTheSamplesOfTheFixedOnes)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("container.fix32_block", "container.dynamic_blocksize", "container.repitch", "core.oscillator");

    const auto events = a4At44k();
    const auto dynamic = withScript ("dynamic.json", [] (juce::String s)
    {
        return s.replace ("\"container.fix32_block\"", "\"container.dynamic_blocksize\"")
            .replace ("\"pitch.RepitchFactor\": 0.5,", "\"blocks.BlockSize\": 3, \"pitch.RepitchFactor\": 0.5,");
    });

    const auto fixed = renderInBlocks (dataFile (presetName), events, { 512 });
    const auto chosen = renderInBlocks (dynamic, events, { 512 });
    ASSERT_EQ (chosen.getNumSamples(), fixed.getNumSamples());
    ASSERT_GT (fixed.getMagnitude (0, 0, fixed.getNumSamples()), 0.4f);

    for (int c = 0; c < fixed.getNumChannels(); ++c)
        for (int i = 0; i < fixed.getNumSamples(); ++i)
            ASSERT_NEAR (chosen.getSample (c, i), fixed.getSample (c, i), 1.0e-5f) << "channel " << c << ", sample " << i;
}

TEST (BlockContainerE2E, TheStateChunkCarriesTheNetworkIntoASecondInstance)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("container.fix32_block", "container.repitch", "core.oscillator");
    expectStateCarriesTheNetworks (dataFile (presetName), "Script FX");
}
