// The dynamics nodes through the test bundle.
// - tools/data/test-node-dynamics.json puts a scripted master effect behind
//   the test sine whose network holds "dynamics.comp" at -12 dB, 4:1, 1 ms
//   attack and 50 ms release. After the first 100 ms note 69 comes out as
//   through the dynamics effect with the same compressor settings in the
//   same place (within 1e-6), and quieter than the plain sine.
// - tools/data/test-node-envelope.json holds "dynamics.envelope_follower"
//   with "ProcessSignal" on, 1 ms attack and 100 ms release, behind a sine
//   whose envelope ends at once with the note: while the note holds, the
//   output stays between 94 % and 100 % of the sine's peak, and 100 ms
//   (within one block) after the input fell silent it is down to 1 % of it.
// - tools/data/test-network-editors.json (the network of the node editor
//   tests) renders through the bundle: its global send and receive on "A"
//   add half of the sine to it (1.5 x the plain sine's peak, within 1 %,
//   without the compressor) and its up/down compressor (-12 dB, 4:1)
//   brings the sum down by more than 10 %; without its network the same
//   preset plays the plain sine.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* compPreset = "test-node-dynamics.json";
constexpr const char* envelopePreset = "test-node-envelope.json";
constexpr const char* editorsPreset = "test-network-editors.json";

// The compressor preset with the dynamics effect in place of the scripted
// effect, only its compressor on, with the node's settings.
juce::File presetWithTheDynamicsEffect()
{
    return editedPreset (compPreset, "node-dynamics-effect.json", [] (juce::var& p)
    {
        auto fxChain = rootChildren (p)[3]["children"][1];
        auto* children = fxChain["children"].getArray();
        ASSERT_NE (children, nullptr);
        ASSERT_EQ (children->size(), 1);

        auto* props = new juce::DynamicObject();
        const std::pair<const char*, juce::var> values[] = {
            { "Type", "Dynamics" }, { "ID", "Dynamics" }, { "Bypassed", false },
            { "GateEnabled", 0.0 }, { "GateThreshold", -100.0 }, { "GateAttack", 10.0 }, { "GateRelease", 40.0 },
            { "CompressorEnabled", 1.0 }, { "CompressorThreshold", -12.0 }, { "CompressorRatio", 4.0 },
            { "CompressorAttack", 1.0 }, { "CompressorRelease", 50.0 }, { "CompressorMakeup", 0.0 },
            { "LimiterEnabled", 0.0 }, { "LimiterThreshold", 0.0 }, { "LimiterAttack", 1.0 }, { "LimiterRelease", 40.0 },
            { "LimiterMakeup", 0.0 },
        };

        for (const auto& [name, value] : values)
            props->setProperty (name, value);

        auto effect = (*children)[0];
        auto* object = effect.getDynamicObject();
        object->setProperty ("properties", juce::var (props));

        // Its children: the editor states, no child processors, the routing.
        juce::Array<juce::var> kept;

        for (const auto& child : *effect["children"].getArray())
            if (child["type"].toString() != "Content" && child["type"].toString() != "UIData")
                kept.add (child);

        object->setProperty ("children", kept);
    });
}

} // namespace

TEST (DynamicsNetworkE2E, TheCompNodeRendersAsTheDynamicsEffectsCompressor)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("dynamics.comp");

    const auto events = a4At44k();
    const auto with = renderPresetFile (dataFile (compPreset), events);
    const auto reference = renderPresetFile (presetWithTheDynamicsEffect(), events);
    const auto plain = renderPresetFile (presetWithoutScriptNodes (compPreset, "node-dynamics-none.json", "dsp.createAndAdd(", 2), events);

    ASSERT_EQ (with.getNumChannels(), 2);
    ASSERT_EQ (with.getNumSamples(), reference.getNumSamples());
    ASSERT_EQ (with.getNumSamples(), plain.getNumSamples());

    const auto onset = onsetOf (plain, 0);
    ASSERT_GE (onset, 0) << "the plain sine sounds";
    const auto from = (int) (0.1 * networkRate);

    for (int c = 0; c < 2; ++c)
        for (int i = from; i < with.getNumSamples(); ++i)
            ASSERT_NEAR (with.getSample (c, i), reference.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;

    // The note held: compressed, clearly below the plain sine.
    const auto held = juce::jmax (from, onset + (int) (0.05 * networkRate));
    const auto length = (int) (0.2 * networkRate);
    ASSERT_LT (held + length, with.getNumSamples());
    EXPECT_GT (plain.getMagnitude (0, held, length), 0.2f);
    EXPECT_LT (with.getMagnitude (0, held, length), plain.getMagnitude (0, held, length) * 0.9f);
    EXPECT_GT (with.getMagnitude (0, held, length), 0.1f);
}

TEST (DynamicsNetworkE2E, TheEnvelopeFollowerRendersTheSinesEnvelope)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("dynamics.envelope_follower");

    const auto events = a4At44k();
    const auto with = renderPresetFile (dataFile (envelopePreset), events);
    const auto plain = renderPresetFile (presetWithoutScriptNodes (envelopePreset, "node-envelope-none.json", "dsp.createAndAdd(", 2), events);

    ASSERT_EQ (with.getNumChannels(), 2);
    ASSERT_EQ (with.getNumSamples(), plain.getNumSamples());

    const auto onset = onsetOf (plain, 0);
    const auto noteOff = firstEvent (events, false);
    ASSERT_GE (onset, 0) << "the plain sine sounds";
    ASSERT_GT (noteOff, onset + (int) (0.1 * networkRate));

    // The sine's peak while the note holds.
    const auto holdFrom = onset + (int) (0.02 * networkRate);
    const auto holdTo = noteOff - (int) (0.005 * networkRate);
    const auto peak = plain.getMagnitude (0, holdFrom, holdTo - holdFrom);
    ASSERT_GT (peak, 0.1f);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = holdFrom; i < holdTo; ++i)
        {
            ASSERT_GE (with.getSample (c, i), 0.94f * peak) << "channel " << c << ", sample " << i;
            ASSERT_LE (with.getSample (c, i), peak * (1.0f + 1.0e-6f)) << "channel " << c << ", sample " << i;
        }
    }

    // Where the input fell silent, and 100 ms (4410 samples) later.
    int silentFrom = -1;

    for (int i = plain.getNumSamples() - 1; i > onset; --i)
    {
        if (std::abs (plain.getSample (0, i)) > 1.0e-3f * peak)
        {
            silentFrom = i + 1;
            break;
        }
    }

    ASSERT_GT (silentFrom, noteOff - 1);
    const auto at = silentFrom + 4410;
    ASSERT_LT (at + networkBlockSize, with.getNumSamples());
    EXPECT_GT (with.getSample (0, at - networkBlockSize), 0.01f * peak) << "not yet down to 1 %";
    EXPECT_LE (with.getSample (0, at + networkBlockSize), 0.01f * peak) << "down to 1 % within one block of 100 ms";
    EXPECT_EQ (with.getSample (1, at), with.getSample (0, at)) << "both channels carry the envelope";
}

TEST (DynamicsNetworkE2E, TheEditorNetworkRendersItsSendReceiveAndCompressorThroughTheBundle)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("dynamics.updown_comp", "routing.global_send", "routing.global_receive", "control.pma");

    // The preset with its stored network edited (the effect's first child).
    const auto withNetworkEdit = [] (const char* name, const std::function<void (juce::Array<juce::var>&, juce::Array<juce::var>&)>& edit)
    {
        return editedPreset (editorsPreset, name, [&edit] (juce::var& p)
        {
            auto effect = rootChildren (p)[3]["children"][1]["children"][0];
            auto* children = effect["children"].getArray();
            ASSERT_NE (children, nullptr);
            ASSERT_EQ ((*children)[0]["type"].toString(), "Networks");
            auto* nodes = (*children)[0]["children"][0]["children"][0]["children"][0]["children"].getArray();
            ASSERT_NE (nodes, nullptr);
            edit (*children, *nodes);
        });
    };

    const auto events = a4At44k();
    const auto with = renderPresetFile (dataFile (editorsPreset), events);

    // Without the compressor (the last node): the sine and half of it.
    const auto uncompressed = renderPresetFile (withNetworkEdit ("network-editors-uncompressed.json", [] (auto&, auto& nodes)
    {
        ASSERT_EQ (nodes.getLast()["properties"]["ID"].toString(), "updown");
        nodes.removeLast();
    }), events);

    // Without the stored network: the script makes an empty one.
    const auto plain = renderPresetFile (withNetworkEdit ("network-editors-none.json", [] (auto& children, auto&)
    {
        children.remove (0);
    }), events);

    ASSERT_EQ (with.getNumChannels(), 2);
    ASSERT_EQ (with.getNumSamples(), plain.getNumSamples());
    ASSERT_EQ (uncompressed.getNumSamples(), plain.getNumSamples());

    const auto onset = onsetOf (plain, 0);
    ASSERT_GE (onset, 0) << "the plain sine sounds";
    const auto from = onset + (int) (0.1 * networkRate);
    const auto length = (int) (0.5 * networkRate);
    const auto plainPeak = plain.getMagnitude (0, from, length);

    EXPECT_GT (plainPeak, 0.2f);
    EXPECT_NEAR (uncompressed.getMagnitude (0, from, length), plainPeak * 1.5f, plainPeak * 0.01f)
        << "the receive adds half of what the send wrote";
    EXPECT_LT (with.getMagnitude (0, from, length), plainPeak * 1.5f * 0.9f) << "the compressor works on the sum";
    EXPECT_GT (with.getMagnitude (0, from, length), 0.1f);

    for (int c = 0; c < with.getNumChannels(); ++c)
        for (int i = 0; i < with.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (with.getSample (c, i))) << c << " " << i;
}
