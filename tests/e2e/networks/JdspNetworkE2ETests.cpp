// The JUCE DSP nodes through the test bundle: tools/data/test-node-jdsp.json
// puts a scripted master effect behind the test sine whose network holds
// "jdsp.jdelay_cubic" at 10 ms and then "jdsp.jpanner" fully right under
// the "Balanced" rule. Against the same preset without the two nodes, note
// 69 starts 10 ms later (441 samples at 44.1 kHz, 960 at 96 kHz), the left
// channel is silent once the panner's 50 ms glide is over and the right one
// keeps the plain sine's level; the state chunk carries the network.

#include "tests/e2e/NetworkRenderSupport.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* jdspPreset = "test-node-jdsp.json";

juce::AudioBuffer<float> renderAt (const juce::File& preset, double sampleRate)
{
    return renderPresetAt (preset, a4At (sampleRate), sampleRate);
}

float decibels (float gain)
{
    return juce::Decibels::gainToDecibels (gain, -200.0f);
}

} // namespace

TEST (JdspNetworkE2E, TheDelayAndThePannerShapeTheRenderedNote)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("jdsp.jdelay_cubic", "jdsp.jpanner");

    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto with = renderAt (dataFile (jdspPreset), sampleRate);
        const auto plain = renderAt (presetWithoutScriptNodes (jdspPreset, "node-jdsp-none.json", "dsp.createAndAdd(\"jdsp.", 3), sampleRate);

        ASSERT_EQ (with.getNumChannels(), 2);
        ASSERT_GT (plain.getNumSamples(), (int) (sampleRate / 2));

        const auto plainOnset = onsetOf (plain, 1);
        const auto onset = onsetOf (with, 1);
        ASSERT_GE (plainOnset, 0) << "the plain sine sounds";
        EXPECT_NEAR (onset - plainOnset, (int) std::round (0.01 * sampleRate), 1) << "a delay of 10 ms";

        // After the glide the left channel is silent, the right the sine.
        const auto from = onset + (int) (0.06 * sampleRate);
        const auto length = (int) (0.2 * sampleRate);
        ASSERT_LT (from + length, with.getNumSamples());
        EXPECT_LT (decibels (with.getMagnitude (0, from, length)), -90.0f);

        const auto plainFrom = from - (onset - plainOnset);
        EXPECT_NEAR (decibels (with.getRMSLevel (1, from, length)), decibels (plain.getRMSLevel (1, plainFrom, length)), 0.1f);
        EXPECT_NEAR (decibels (with.getMagnitude (1, from, length)), decibels (plain.getMagnitude (1, plainFrom, length)), 0.1f);
    }
}

TEST (JdspNetworkE2E, TheStateChunkCarriesTheNetwork)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("jdsp.jdelay_cubic", "jdsp.jpanner");

    // The left channel is silent here, so the shared check (which looks for
    // the sine on channel 0) does not fit: the same steps on both channels.
    const auto events = a4At44k();
    const ScopedTestPreset scoped (dataFile (jdspPreset).getFullPathName());
    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = renderWith (*a, events);
    const auto state = a->getState();

    auto networksOf = [] (const juce::MemoryBlock& s)
    {
        return controlDataOf (s).getChildWithName ("Modules").getChildWithProperty ("ID", "Jdsp FX").getChildWithName ("Networks");
    };

    const auto stored = networksOf (state);
    ASSERT_TRUE (stored.isValid()) << controlDataOf (state).toXmlString();
    ASSERT_EQ (stored.getNumChildren(), 1);

    b->setState (state);
    EXPECT_TRUE (networksOf (b->getState()).isEquivalentTo (stored));

    const auto second = renderWith (*b, events);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    ASSERT_GT (first.getMagnitude (1, 0, first.getNumSamples()), 0.1f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-5f) << "channel " << c << ", sample " << i;
}
