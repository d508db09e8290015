/*
 * Restores a stored preset into a root chain, plays one note through it block by block and checks
 * both the sound and the voice count. The tree read from JSON is restored first, then the engine
 * is started and prepared, and only then are blocks collected into one long buffer. Pitch, attack
 * and final silence are measured on that buffer afterwards.
 */
#include "modules/generators/WaveSynth.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/support/SignalTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// The preset that the test bundle's end-to-end case plays
// (tools/data/test-wave-ahdsr.json), rendered through the engine itself: the
// same note, and the generator's voice count read in the same render.
TEST (TestPresetRender, WaveformGeneratorWithAhdsrEndsItsVoiceAfterTheRelease)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-wave-ahdsr.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    RootTestController mc;
    mc.getRoot().restoreFromValueTree (preset);
    ASSERT_EQ (mc.getRoot().getHandler()->getNumProcessors(), 1);

    auto* wave = dynamic_cast<WaveSynth*> (mc.getRoot().getHandler()->getProcessor (0));
    ASSERT_NE (wave, nullptr);
    auto* envelope = dynamic_cast<AhdsrEnvelope*> (wave->getGainChain()->getHandler()->getProcessor (0));
    ASSERT_NE (envelope, nullptr);
    EXPECT_EQ (envelope->getAttribute (AhdsrEnvelope::Attack), 100.0f);
    EXPECT_EQ (wave->getAttribute (ModulatorSynth::Gain), 1.0f);

    constexpr double rate = 48000.0;
    constexpr int block = 480;
    startEngine (mc);
    mc.getRoot().prepareToPlay (rate, block);

    // 60000 samples (1.25 s) are exactly 125 blocks of 480. The copy below writes whole blocks, so
    // the length has to stay a multiple of block.
    juce::AudioSampleBuffer out (2, (int) rate * 5 / 4);
    out.clear();

    for (int b = 0; b * block < out.getNumSamples(); ++b)
    {
        const auto pos = b * block;
        auto rendered = b == 0 ? mc.renderRoot (block, { noteOnAt (57, 1, 0) })
                               : (pos == (int) rate ? mc.renderRoot (block, { noteOffAt (57, 1, 0) }) : mc.renderRoot (block));

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, rendered, c, 0, block);

        if (pos == (int) rate / 2)
        {
            EXPECT_EQ (wave->getNumActiveVoices(), 1);
        }
    }

    EXPECT_NEAR (measureFrequency (out.getReadPointer (0), (int) rate, rate), 220.0, 0.5);
    // The first 240 samples are 5 ms of a 100 ms attack, so they must be far quieter than the held
    // note at half a second.
    EXPECT_LT (out.getMagnitude (0, 0, 240), 0.2f * out.getMagnitude (0, 24000, 240));
    EXPECT_EQ (wave->getNumActiveVoices(), 0);
    // The note off falls at sample 48000 and the silent stretch starts at 55200, which leaves the
    // release 150 ms to finish.
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples() - 4800, 4800), 0.0f);
}

} // namespace
} // namespace vantor::test
