// The cross-fader and the unscaler in a script-built network, through the
// test bundle: the preset tools/data/test-network-xfader.json holds the
// engine's sine (note 69) and a scripted master effect whose network is
// chain > split (mul "a", mul "b") > mul "level", a "control.xfader" (two
// outputs, "RMS", "Value" 0.25) driving both branches' "Value" and a
// "control.unscaler" ("Value" 1) the level's. The split adds its branches,
// so a4.mid renders at sqrt (0.75) + sqrt (0.25) = 1.366 of the dry level
// (the same preset without the effect); in "Linear" at the dry level, in
// "Switch" at 0.75 at the dry level; an unscaler "Value" of 0.5 halves each.
// The state chunk carries the network into a second instance, also after
// the host tool saved and restored it.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-network-xfader.json";

#define SKIP_WITHOUT_XFADER_TYPES() \
    SKIP_UNLESS_NODE_TYPES_BUILT ("math.mul", "container.split", "control.xfader", "control.unscaler")

} // namespace

TEST (NetworkXFaderE2E, TheFadersGainsSetTheLevelOfTheSplitsBranches)
{
    SKIP_WITHOUT_XFADER_TYPES();

    const auto events = a4At44k();
    const auto noteOn = juce::jmax (0, firstEvent (events, true)), noteOff = firstEvent (events, false);
    ASSERT_GT (noteOff, noteOn + (int) (0.3 * networkRate));

    const auto withoutEffect = editedPreset (presetName, "xfader-dry.json", [] (juce::var& preset)
    {
        rootChildren (preset)[3]["children"][1]["children"].getArray()->clear();
    });

    const auto dry = renderPresetFile (withoutEffect, events);
    const auto from = noteOn + (int) (0.05 * networkRate), to = noteOff - 1000;
    const auto dryLevel = dry.getRMSLevel (0, from, to - from);
    ASSERT_GT (dryLevel, 0.1f);

    struct Case
    {
        juce::String name;
        std::vector<std::pair<const char*, const char*>> edits;
        float decibels;
    };

    const char* rms = "xf.set(\"Mode\", \"RMS\");";
    const char* quarter = "\"xf.Value\": 0.25";
    const char* unscaled = "\"unscaler.Value\": 1.0";

    const std::vector<Case> cases {
        { "rms", {}, 2.71f },
        { "linear", { { rms, "xf.set(\"Mode\", \"Linear\");" } }, 0.0f },
        { "switch", { { rms, "xf.set(\"Mode\", \"Switch\");" }, { quarter, "\"xf.Value\": 0.75" } }, 0.0f },
    };

    for (const auto& c : cases)
    {
        for (const bool halved : { false, true })
        {
            SCOPED_TRACE (c.name + (halved ? ", halved" : ""));
            auto edits = c.edits;

            if (halved)
                edits.push_back ({ unscaled, "\"unscaler.Value\": 0.5" });

            const auto preset = edits.empty() ? dataFile (presetName)
                                              : presetWithEdit (presetName, "xfader-" + c.name + (halved ? "-half" : "") + ".json", 3, edits);
            const auto wet = renderPresetFile (preset, events);
            ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());
            const auto expected = c.decibels + (halved ? -6.02f : 0.0f);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (juce::Decibels::gainToDecibels (wet.getRMSLevel (ch, from, to - from) / dry.getRMSLevel (ch, from, to - from)),
                             expected, 0.05f)
                    << "channel " << ch;

            EXPECT_NEAR (frequencyOf (wet, from, to), 440.0, 0.5);
        }
    }
}

TEST (NetworkXFaderE2E, TheStateChunkCarriesTheNetworkIntoASecondInstance)
{
    SKIP_WITHOUT_XFADER_TYPES();
    expectStateCarriesTheNetworks (dataFile (presetName), "Script FX");
}

TEST (NetworkXFaderE2E, TheHostToolsSavedStateRendersTheSameSamples)
{
    SKIP_WITHOUT_XFADER_TYPES();

    const auto events = a4At44k();
    const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());
    auto a = loadAt44k();
    ASSERT_NE (a, nullptr);
    const auto first = renderWith (*a, events);
    ASSERT_GT (first.getMagnitude (0, 0, first.getNumSamples()), 0.1f);

    juce::MemoryBlock restored;
    ASSERT_EQ (stateRoundTrippedByHostTool ("xfader", restored), juce::String());

    auto b = loadAt44k();
    ASSERT_NE (b, nullptr);
    b->setState (restored);
    const auto second = renderWith (*b, events);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-5f) << "channel " << c << ", sample " << i;
}
