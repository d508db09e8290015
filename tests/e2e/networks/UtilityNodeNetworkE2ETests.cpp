// The core gain, the whole-sample delay and the range map through the test
// bundle: tools/data/test-node-utility.json puts a scripted master effect
// behind the test sine whose network holds "core.gain" at -6 dB,
// "core.fix_delay" at 100 ms and "math.map" from 0 ... 1 to 0 ... 0.5.
// Against the same preset without the three nodes, note 69 starts 4410
// samples later, only its positive half-waves remain, at 0.5 x 0.50119 of
// the plain sine's peaks, and the state chunk carries the network.

#include "tests/e2e/NetworkRenderSupport.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* utilityPreset = "test-node-utility.json";

float largest (const juce::AudioBuffer<float>& b, int c, int from, int length)
{
    return juce::FloatVectorOperations::findMaximum (b.getReadPointer (c, from), length);
}

float smallest (const juce::AudioBuffer<float>& b, int c, int from, int length)
{
    return juce::FloatVectorOperations::findMinimum (b.getReadPointer (c, from), length);
}

} // namespace

TEST (UtilityNodeNetworkE2E, GainDelayAndMapShapeTheRenderedNote)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("core.gain", "core.fix_delay", "math.map");

    const auto events = a4At44k();
    const auto with = renderPresetFile (dataFile (utilityPreset), events);
    const auto plain = renderPresetFile (presetWithoutScriptNodes (utilityPreset, "node-utility-none.json", "dsp.createAndAdd(", 4), events);

    ASSERT_EQ (with.getNumChannels(), 2);
    ASSERT_EQ (with.getNumSamples(), plain.getNumSamples());

    // The first sample other than 0.
    const auto plainOnset = onsetOf (plain, 0, 0.0f);
    ASSERT_GE (plainOnset, 0) << "the plain sine sounds";
    const auto onset = onsetOf (with, 0, 0.0f);
    EXPECT_NEAR (onset - plainOnset, 4410, 1) << "100 ms of silence first";

    // Past the gain's 20 ms ramp: the positive half only, scaled.
    const auto delay = 4410;
    const auto from = plainOnset + (int) (0.05 * networkRate);
    const auto length = (int) (0.2 * networkRate);
    ASSERT_LT (from + delay + length, with.getNumSamples());

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const auto expectedPeak = largest (plain, c, from, length) * 0.5f * 0.50119f;
        EXPECT_NEAR (largest (with, c, from + delay, length), expectedPeak, expectedPeak * 0.005f);
        EXPECT_GE (smallest (with, c, 0, with.getNumSamples()), 0.0f) << "no sample below 0";
        EXPECT_GT (largest (plain, c, from, length), 0.1f);

        // Sample for sample: the plain sine, rectified and scaled.
        for (int i = from; i < from + length; i += 37)
            ASSERT_NEAR (with.getSample (c, i + delay), juce::jmax (0.0f, plain.getSample (c, i)) * 0.5f * 0.50119f, 1.0e-4f) << i;
    }
}

TEST (UtilityNodeNetworkE2E, TheStateChunkCarriesTheNetwork)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("core.gain", "core.fix_delay", "math.map");
    expectStateCarriesTheNetworks (dataFile (utilityPreset), "Utility FX");
}
