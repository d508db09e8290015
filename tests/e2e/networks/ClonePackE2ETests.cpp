// The clone_pack node through the test bundle: tools/data/test-node-clone-
// pack.json plays the test sine through a scripted master effect whose
// network holds a serial clone container of four math.mul clones, each
// clone's "Value" set by a clone_pack from its own slider of the module's
// slider pack (1, 0.5, 0.5, 0.5) at "Value" 1. Rendered at 44.1 kHz from
// a4.mid, the note plays at 0.125 of the dry render (the same preset with
// the effect bypassed), -18.06 dB: only when every clone got its own
// slider (one value for all would give 0 or -24 dB). With slider 0 set to
// 0.5 by the script it is 6.02 dB lower again. The state chunk carries the
// network into a second instance that renders the same samples.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-node-clone-pack.json";

#define SKIP_WITHOUT_CLONE_PACK() SKIP_UNLESS_NODE_TYPES_BUILT ("container.clone", "control.clone_pack", "math.mul")

double rmsOf (const juce::AudioBuffer<float>& b, int from, int to)
{
    return b.getRMSLevel (0, from, to - from);
}

juce::File editedScript (const juce::String& copyName, const std::function<void (juce::DynamicObject&)>& edit)
{
    return editedPreset (presetName, copyName, [&] (juce::var& preset)
    {
        auto fx = rootChildren (preset)[3]["children"][1]["children"][0];
        edit (*fx["properties"].getDynamicObject());
    });
}

} // namespace

TEST (ClonePackE2E, EveryCloneGetsItsOwnSlider)
{
    SKIP_WITHOUT_CLONE_PACK();

    const auto events = a4At44k();
    const auto noteOn = firstEvent (events, true), noteOff = firstEvent (events, false);
    ASSERT_GE (noteOn, 0);
    ASSERT_GT (noteOff, noteOn + (int) (0.3 * networkRate)) << "a4.mid holds its note long enough to measure";

    const auto wet = renderPresetFile (dataFile (presetName), events);
    const auto dry = renderPresetFile (editedScript ("dry.json", [] (juce::DynamicObject& fx) { fx.setProperty ("Bypassed", true); }), events);
    const auto lower = renderPresetFile (editedScript ("slider0.json", [] (juce::DynamicObject& fx)
    {
        const auto script = fx.getProperty ("Script").toString();
        EXPECT_TRUE (script.contains ("sliders.setValue(0, 1.0);"));
        fx.setProperty ("Script", script.replace ("sliders.setValue(0, 1.0);", "sliders.setValue(0, 0.5);"));
    }), events);

    ASSERT_GT (wet.getNumSamples(), noteOff);
    ASSERT_EQ (dry.getNumSamples(), wet.getNumSamples());
    ASSERT_EQ (lower.getNumSamples(), wet.getNumSamples());

    const auto from = noteOn + (int) (0.1 * networkRate), to = noteOff - 100;
    EXPECT_NEAR (frequencyOf (wet, from, to), 440.0, 0.5);

    const auto dryLevel = rmsOf (dry, from, to);
    ASSERT_GT (dryLevel, 0.01);
    const auto decibels = 20.0 * std::log10 (rmsOf (wet, from, to) / dryLevel);
    EXPECT_NEAR (decibels, -18.06, 0.1);

    const auto further = 20.0 * std::log10 (rmsOf (lower, from, to) / rmsOf (wet, from, to));
    EXPECT_NEAR (further, -6.02, 0.1);
}

TEST (ClonePackE2E, TheStateChunkCarriesTheNetworkIntoASecondInstance)
{
    SKIP_WITHOUT_CLONE_PACK();
    // The test sine (0.5) at 0.125.
    expectStateCarriesTheNetworks (dataFile (presetName), "Script FX", 0.05f);
}
