// Control nodes in a script-built network, through the test bundle: the
// preset tools/data/test-network-logic.json holds the engine's sine (note
// 69 at a gain of 0.5) and a scripted master effect whose network is chain > mul
// "level" > mul "gate", a "control.pma" (Value 0.5, Multiply 1, Add -0.25)
// driving the level's Value and a "control.logic_op" (AND, both inputs on)
// the gate's. Rendered from a4.mid it plays the sine at a quarter of its
// dry level (the same preset without the effect); with one
// input of the logic_op off it is silent; its state chunk carries the
// network into a second instance that renders the same samples.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-network-logic.json";

// The RMS of channel c between two samples.
float rmsOf (const juce::AudioBuffer<float>& b, int c, int from, int to)
{
    return b.getRMSLevel (c, from, to - from);
}

} // namespace

TEST (NetworkLogicE2E, ThePmaSetsTheLevelAndTheLogicOpKeepsItWhileBothInputsAreOn)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("math.mul", "control.pma", "control.logic_op");

    const auto events = a4At44k();
    const auto noteOn = juce::jmax (0, firstEvent (events, true)), noteOff = firstEvent (events, false);
    ASSERT_GT (noteOff, noteOn + (int) (0.3 * networkRate));

    const auto withoutEffect = editedPreset (presetName, "logic-dry.json", [] (juce::var& preset)
    {
        rootChildren (preset)[3]["children"][1]["children"].getArray()->clear();
    });

    const auto dry = renderPresetFile (withoutEffect, events);
    const auto wet = renderPresetFile (dataFile (presetName), events);
    ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());

    const auto from = noteOn + (int) (0.05 * networkRate), to = noteOff - 1000;

    for (int c = 0; c < 2; ++c)
    {
        const auto dryLevel = rmsOf (dry, c, from, to);
        ASSERT_GT (dryLevel, 0.1f) << "channel " << c;
        EXPECT_NEAR (juce::Decibels::gainToDecibels (rmsOf (wet, c, from, to) / dryLevel), -12.04f, 0.05f) << "channel " << c;
    }

    EXPECT_NEAR (frequencyOf (wet, from, to), 440.0, 0.5);

    // One input off: the gate closes.
    const auto oneOff = editedPreset (presetName, "logic-one-off.json", [] (juce::var& preset)
    {
        auto fx = rootChildren (preset)[3]["children"][1]["children"][0];
        auto* props = fx["properties"].getDynamicObject();
        props->setProperty ("Script", props->getProperty ("Script").toString().replace ("\"logic.Right\": 1.0", "\"logic.Right\": 0.0"));
    });

    const auto silent = renderPresetFile (oneOff, events);
    ASSERT_GT (silent.getNumSamples(), 0);
    EXPECT_EQ (silent.getMagnitude (0, silent.getNumSamples()), 0.0f);
}

TEST (NetworkLogicE2E, TheStateChunkCarriesTheControlNodesIntoASecondInstance)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("math.mul", "control.pma", "control.logic_op");
    expectStateCarriesTheNetworks (dataFile (presetName), "Script FX");
}
