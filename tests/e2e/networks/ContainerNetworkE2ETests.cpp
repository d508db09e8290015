// Parallel and clone containers through the test bundle:
// tools/data/test-network-containers.json plays a sine generator through a
// scripted master effect whose onInit builds chain > split (x 0.5, x 0.25),
// a clone container in copy mode of three chains of one x 0.5, two of them
// active, and a branch over x 1 and x 0.5 with the second selected.
// Rendered at 44.1 kHz from a4.mid it plays 440 Hz at 0.75 x 1.0 x 0.5 of
// the dry render (the same preset with the effect bypassed), -8.5 dB; its state
// chunk carries the network into a second instance that renders the same
// samples.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-network-containers.json";

#define SKIP_WITHOUT_NODE_TYPES()                                                                                     \
    {                                                                                                                 \
        const auto missing = missingNodeTypes ({ "container.split", "container.clone", "container.branch", "math.mul" }); \
        if (missing.isNotEmpty())                                                                                     \
            GTEST_SKIP() << "node types not built into this engine: " << missing;                                     \
    }

double rmsOf (const juce::AudioBuffer<float>& b, int from, int to)
{
    return b.getRMSLevel (0, from, to - from);
}

} // namespace

TEST (ContainerNetworkE2E, TheContainersScaleTheNoteAsTheirChildrenSay)
{
    SKIP_WITHOUT_NODE_TYPES();

    const auto events = a4At44k();
    const auto noteOn = firstEvent (events, true), noteOff = firstEvent (events, false);
    ASSERT_GE (noteOn, 0);
    ASSERT_GT (noteOff, noteOn + (int) (0.3 * networkRate)) << "a4.mid holds its note long enough to measure";

    const auto wet = renderPresetFile (dataFile (presetName), events);
    const auto bypassed = editedPreset (presetName, "dry.json", [] (juce::var& preset)
    {
        auto fx = rootChildren (preset)[3]["children"][1]["children"][0];
        fx["properties"].getDynamicObject()->setProperty ("Bypassed", true);
    });
    const auto dry = renderPresetFile (bypassed, events);
    ASSERT_GT (wet.getNumSamples(), noteOff);
    ASSERT_EQ (dry.getNumSamples(), wet.getNumSamples());

    const auto from = noteOn + (int) (0.1 * networkRate), to = noteOff - 100;
    EXPECT_NEAR (frequencyOf (wet, from, to), 440.0, 0.5);

    const auto dryLevel = rmsOf (dry, from, to);
    ASSERT_GT (dryLevel, 0.01);
    const auto decibels = 20.0 * std::log10 (rmsOf (wet, from, to) / dryLevel);
    EXPECT_NEAR (decibels, 20.0 * std::log10 (0.75 * 1.0 * 0.5), 0.1);
    EXPECT_NEAR (decibels, -8.5, 0.1);
}

TEST (ContainerNetworkE2E, TheStateChunkCarriesTheContainersIntoASecondInstance)
{
    SKIP_WITHOUT_NODE_TYPES();
    expectStateCarriesTheNetworks (dataFile (presetName), "Script FX");
}
