// The "dynamics" library: gate, compressor and limiter over the stages of
// platform/dynamics keyed by a chosen channel, the up/down compressor, the
// envelope follower, and the placeholders of polyphonic networks.

#include "frontend/events/VantorEventBuffer.h"
#include "modules/effects/DynamicsEffect.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/dynamics/DynamicsNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/IllegalPoly.h"
#include "nodes/network/WrapperNode.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/nodes/network/NodeObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace nodalis::test
{
namespace
{

namespace kit = vantor::platform::dynamics;
using Gate = dynamics::dynamics_wrapper<kit::SimpleGate>;
using Comp = dynamics::dynamics_wrapper<kit::SimpleComp>;
using Limiter = dynamics::dynamics_wrapper<kit::SimpleLimit>;

juce::AudioBuffer<float> constantBuffer (int numChannels, int numSamples, float value)
{
    // The generator ignores channel and index. Note that the helper takes the length first and the
    // channel count last, the reverse of this function.
    return vantor::test::signal (numSamples, [value] (int, int) { return value; }, numChannels);
}

// Channel c: noise at its own level (channel 1 loudest, 0 quietest).
juce::AudioBuffer<float> levelledNoise (int numChannels, int numSamples, int seed = 3)
{
    // The unequal levels make a wrong choice of key channel visible, because each channel would
    // drive the stage differently. The table repeats after five channels.
    const float levels[] = { 0.05f, 0.9f, 0.3f, 0.6f, 0.2f };
    auto b = vantor::test::noiseSignal (numChannels, numSamples, seed);

    for (int c = 0; c < numChannels; ++c)
        b.applyGain (c, 0, numSamples, levels[c % 5]);

    return b;
}

// A stage of the given kind, set up as the nodes are in the table below.
template <class Node>
void configure (Node& n, double rate)
{
    n.setThreshold (-24.0);
    n.setAttack (1.0);
    n.setRelease (20.0);
    n.setRatio (4.0);
    // The settings come before prepare and reset, so the node starts from a cleared state with its
    // final values. Callers that need another sidechain mode set it afterwards.
    n.prepare (specsAt (rate));
    n.reset();
}

// The gate's step as the node defines it.
double gateStep (kit::SimpleGate& g, double key)
{
    // The comparison is strict, so a key exactly at the threshold counts as closed. The offset is
    // added to the target before smoothing and taken off the result again, so a fully settled
    // closed gate gives a gain of exactly 0.
    const auto target = (key > g.getThresholdGain() ? 1.0 : 0.0) + kit::dcOffset;
    g.setEnvelope (g.follow (target, g.getEnvelope()));
    return g.getEnvelope() - kit::dcOffset;
}

// The expected output of one kit node: a bare stage keyed by the named
// channels, scaling the processed ones.
template <class Stage>
juce::AudioBuffer<float> expectedOutput (const juce::AudioBuffer<float>& in, const std::vector<int>& keys,
                                         const std::vector<int>& processed, double rate)
{
    Stage stage;
    stage.setThreshold (-24.0);
    stage.setAttack (1.0);
    stage.setRelease (20.0);

    // The stage takes the slope above the threshold, the node takes the ratio: 0.25 here
    // corresponds to the 4.0 set in configure. The gate and the limiter get no ratio.
    if constexpr (std::is_same_v<Stage, kit::SimpleComp>)
        stage.setRatio (0.25);

    stage.setSampleRate (rate);
    stage.reset();

    auto out = in;

    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        // The key is the largest magnitude among the key channels at this sample, so with two key
        // channels the louder one drives the stage.
        double key = 0.0;

        for (auto k : keys)
            key = juce::jmax (key, std::abs ((double) in.getSample (k, i)));

        // Both inputs are read from the untouched source. With a single processed channel the
        // right side is fed 0 and its result is dropped.
        float l = in.getSample (processed[0], i);
        float r = processed.size() > 1 ? in.getSample (processed[1], i) : 0.0f;

        if constexpr (std::is_same_v<Stage, kit::SimpleGate>)
        {
            // The gain is rounded to float before the multiplication. The results are compared for
            // exact equality, so precision and the order of operations matter here.
            const auto g = (float) gateStep (stage, key);
            l *= g;
            r *= g;
        }
        else if constexpr (std::is_same_v<Stage, kit::SimpleComp>)
        {
            // The compressor stage works on doubles in place, so the samples are widened first and
            // rounded only after processing.
            double dl = l, dr = r;
            stage.process (dl, dr, key);
            l = (float) dl;
            r = (float) dr;
        }
        else
        {
            stage.process (l, r, key);
        }

        // Only the processed channels are written. The others keep the copy of the input, which is
        // how the table expects a pure key channel to pass through.
        out.setSample (processed[0], i, l);

        if (processed.size() > 1)
            out.setSample (processed[1], i, r);
    }

    return out;
}

// One row of the table: which channels are searched for the key and which are scaled, for a
// channel count and a sidechain mode. Entries in processed are at most two, because expectedOutput
// looks at the first two only.
struct KeyCase
{
    int channels;
    int mode;
    std::vector<int> keys;
    std::vector<int> processed;
};

// The key and the processed channels by channel count and sidechain mode.
const KeyCase keyCases[] = {
    { 1, dynamics::Disabled, { 0 }, { 0 } },
    { 1, dynamics::Original, { 0 }, { 0 } },
    { 1, dynamics::Sidechain, { 0 }, { 0 } }, // no key channel: as Disabled
    { 2, dynamics::Disabled, { 0, 1 }, { 0, 1 } },
    { 2, dynamics::Original, { 0 }, { 0 } },
    { 2, dynamics::Sidechain, { 1 }, { 0 } },
    { 4, dynamics::Disabled, { 0 }, { 0 } },
    { 4, dynamics::Original, { 0, 1 }, { 0, 1 } },
    { 4, dynamics::Sidechain, { 2, 3 }, { 0, 1 } },
};

template <class Node, class Stage>
void checkKeyTable (const char* name)
{
    // Each row is checked twice: the block result against a bare stage, then the frame result
    // against the block result. A node that handles the two paths differently fails the second
    // step.
    constexpr double rate = 48000.0;

    for (const auto& c : keyCases)
    {
        SCOPED_TRACE (juce::String (name) + ", " + juce::String (c.channels) + " channels, mode " + juce::String (c.mode));
        Node node;
        configure (node, rate);
        node.setSidechain ((double) c.mode);

        const auto in = levelledNoise (c.channels, 2048);
        auto out = in;
        processBuffer (node, out);
        const auto expected = expectedOutput<Stage> (in, c.keys, c.processed, rate);

        // Exact equality, not a tolerance: the node has to perform the same arithmetic as the bare
        // stage. ASSERT stops at the first differing sample instead of reporting thousands.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;

        // The same through frames.
        Node framed;
        // A second node is needed because the first still holds the envelope from the block, which
        // would change the first frames.
        configure (framed, rate);
        framed.setSidechain ((double) c.mode);
        auto viaFrames = in;

        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            if (c.channels == 1)
            {
                // The frame size is part of the array's type, so each channel count in the table
                // needs a branch of its own. The last branch assumes four channels; a row with
                // another count would need a new branch.
                std::array<float, 1> f { viaFrames.getSample (0, i) };
                framed.processFrame (f);
                viaFrames.setSample (0, i, f[0]);
            }
            else if (c.channels == 2)
            {
                std::array<float, 2> f { viaFrames.getSample (0, i), viaFrames.getSample (1, i) };
                framed.processFrame (f);
                viaFrames.setSample (0, i, f[0]);
                viaFrames.setSample (1, i, f[1]);
            }
            else
            {
                std::array<float, 4> f;

                for (int ch = 0; ch < 4; ++ch)
                    f[(size_t) ch] = viaFrames.getSample (ch, i);

                framed.processFrame (f);

                for (int ch = 0; ch < 4; ++ch)
                    viaFrames.setSample (ch, i, f[(size_t) ch]);
            }
        }

        EXPECT_TRUE (vantor::test::sameSamples (viaFrames, out));
    }

    // Three channels pass unchanged and the modulation value stays.
    Node node;
    configure (node, rate);
    auto two = levelledNoise (2, 512);
    // A stereo block first gives the node a modulation value, and the poll below consumes its
    // change flag. After that, a return of 0 shows that the three-channel block reported nothing
    // new.
    processBuffer (node, two);
    double sent = -1.0;
    ASSERT_EQ (node.handleModulation (sent), 1);
    const auto three = levelledNoise (3, 512, 9);
    auto out = three;
    processBuffer (node, out);
    EXPECT_TRUE (vantor::test::sameSamples (out, three));
    double again = -1.0;
    EXPECT_EQ (node.handleModulation (again), 0);
    EXPECT_EQ (node.getModValue(), (float) sent);
}

//==============================================================================
TEST (DynamicsLibrary, RegistersItsTypesInOrderWithTheirBuildsAndParameters)
{
    const NodeTypeRegistry::Holder registry;

    {
        TestNetwork net (chainOf ({}));
        dynamics::Factory library (net.network.get());
        EXPECT_EQ (library.getModuleList(), juce::StringArray ({ "dynamics.gate", "dynamics.comp", "dynamics.limiter",
                                                                 "dynamics.updown_comp", "dynamics.envelope_follower" }));
        EXPECT_EQ (library.polyNodes.size(), 5);
    }

    // The parameter ids are compared letter by letter, and other code looks parameters up by them,
    // so "Threshhold" has to be used exactly as it stands.
    const juce::StringArray kitParameters ({ "Threshhold", "Attack", "Release", "Ratio", "Sidechain" });
    const juce::StringArray updownParameters ({ "LowThreshold", "LowRatio", "HighThreshold", "HighRatio", "Knee", "Attack", "Release", "RMS" });

    // The last member tells whether a polyphonic network gets a placeholder instead of the node.
    // That one flag decides the expected description, the polyphonic flag and the error.
    struct Case
    {
        const char* id;
        juce::StringArray parameters;
        const char* description;
        bool placeholderInPoly;
    };

    const Case cases[] = {
        { "gate", kitParameters, "A gate effect with the ducking amount as modulation signal", true },
        { "comp", kitParameters, "A compressor with the ducking amount as modulation signal", true },
        { "limiter", kitParameters, "A limiter with the ducking amount as modulation signal", true },
        { "updown_comp", updownParameters, "A compressor with adjustable knee, RMS detection and upwards compression", true },
        { "envelope_follower", { "Attack", "Release", "ProcessSignal" }, "", false },
    };

    for (const auto& c : cases)
    {
        for (bool polyphonic : { false, true })
        {
            SCOPED_TRACE (std::string (c.id) + (polyphonic ? " (polyphonic network)" : " (monophonic network)"));
            MessageWindowRecorder recorder;
            TestNetwork net (chainOf ({ node ("n", juce::String ("dynamics.") + c.id) }), polyphonic, &recorder);
            auto* n = net["n"];
            ASSERT_NE (n, nullptr);

            EXPECT_EQ (parameterNames (n), c.parameters);
            EXPECT_TRUE (n->getValueTree().getChildWithName ("ComplexData").isValid()) << "a display slot";

            // Both conditions are needed: "gate" in a monophonic network is the real node, and the
            // follower is real in both kinds of network.
            const auto placeholder = polyphonic && c.placeholderInPoly;
            EXPECT_EQ (n->getNodeDescription(), placeholder ? juce::String ("(not available in a poly network)") : juce::String (c.description));
            EXPECT_EQ (n->isPolyphonic(), placeholder) << "the follower stays flagged monophonic";

            // The placeholder's error is looked for only after the network has been given its
            // channels and prepared.
            net->setNumChannels (2);
            net->prepareToPlay (44100.0, 512);
            EXPECT_EQ (net->getErrorList().hasErrors(), placeholder);

            if (placeholder)
            {
                EXPECT_EQ (net->getErrorList().getCurrentErrorCode(), 15);
                EXPECT_TRUE (net->getErrorList().getErrorMessageForNode (n).contains ("Can't use this node in a polyphonic network"));
            }
        }
    }

    // The registered property is separate from the flag of a node instance: the follower's type
    // carries it although isPolyphonic gave false above. The lookup takes the id without the
    // library prefix.
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("envelope_follower", "IsPolyphonic"));
    EXPECT_FALSE (NodeTypeRegistry::hasProperty ("comp", "IsPolyphonic"));
}

TEST (DynamicsLibrary, TheDefaultsAndRangesOfTheDeclarations)
{
    // Collects the parameters directly from a node object, so neither a network nor a call to
    // prepare is needed.
    auto declared = [] (auto& node)
    {
        ParameterDataList list;
        node.createParameters (list);
        return list;
    };

    Comp comp;
    const auto k = declared (comp);
    ASSERT_EQ (k.size(), 5);
    EXPECT_FLOAT_EQ (k[0].defaultValue, 0.0f);
    EXPECT_FLOAT_EQ (k[0].min, -100.0f);
    EXPECT_FLOAT_EQ (k[1].defaultValue, 50.0f);
    EXPECT_FLOAT_EQ (k[1].max, 250.0f);
    EXPECT_FLOAT_EQ (k[3].defaultValue, 1.0f);
    EXPECT_FLOAT_EQ (k[3].max, 32.0f);
    EXPECT_EQ (k[4].valueNames, juce::StringArray ({ "Disabled", "Original", "Sidechain" }));
    // The range is skewed: position 0.5 lands at about -12 dB, far from the minimum of -100. The
    // checks use the middle because the end points would not show the skew.
    EXPECT_NEAR (k[0].toRange().rng.convertFrom0to1 (0.5), -12.0, 0.05) << "the middle position";

    dynamics::updown_comp updown;
    const auto u = declared (updown);
    ASSERT_EQ (u.size(), 8);
    // In the order of declaration: low threshold and ratio, high threshold and ratio, knee,
    // attack, release, RMS. With both ratios at 1 the thresholds change nothing by themselves.
    const float defaults[] = { -100.0f, 1.0f, 0.0f, 1.0f, 0.15f, 50.0f, 50.0f, 1.0f };

    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (u[i].defaultValue, defaults[i]) << u[i].getId();

    EXPECT_EQ (u[7].valueNames, juce::StringArray ({ "Off", "On" }));
    EXPECT_NEAR (u[2].toRange().rng.convertFrom0to1 (0.5), -6.0, 0.01);

    dynamics::envelope_follower<1> follower;
    const auto f = declared (follower);
    ASSERT_EQ (f.size(), 3);
    // These are the declared defaults. A bare follower starts with a release of 50 ms instead, so
    // a test that relies on these values has to apply them first.
    EXPECT_FLOAT_EQ (f[0].defaultValue, 20.0f);
    EXPECT_FLOAT_EQ (f[1].defaultValue, 20.0f);
    EXPECT_FLOAT_EQ (f[1].max, 1000.0f);
    EXPECT_FLOAT_EQ (f[2].defaultValue, 0.0f);
}

//==============================================================================
TEST (DynamicsKitNodes, KeysAndProcessedChannelsFollowTheChannelCountAndMode)
{
    // Each call pairs a node type with the bare stage it is compared against; the two template
    // arguments have to name the same stage.
    checkKeyTable<Gate, kit::SimpleGate> ("gate");
    checkKeyTable<Comp, kit::SimpleComp> ("comp");
    checkKeyTable<Limiter, kit::SimpleLimit> ("limiter");
}

TEST (DynamicsKitNodes, RatioOneNeverReducesAndTheGateSendsItsClosedAmount)
{
    // A compressor at 1:1 (the default ratio) never reduces: nothing sent.
    Comp comp;
    setDefaults (comp);
    // -60 dB is 0.001, so nearly all of the noise lies above the threshold and the unchanged
    // output is due to the ratio alone.
    comp.setThreshold (-60.0);
    comp.prepare (specsAt (44100.0));
    comp.reset();
    const auto in = levelledNoise (2, 4096);
    auto out = in;
    processBuffer (comp, out);
    EXPECT_TRUE (vantor::test::sameSamples (out, in));
    double v = -1.0;
    // The initial value is already 0, and a block without reduction leaves it there, so there is
    // no change to report.
    EXPECT_EQ (comp.handleModulation (v), 0) << "the value stays 0";

    // Ratio does nothing for the gate.
    auto gateOutput = [] (double ratio)
    {
        // Each call builds a new gate and the same noise, so the ratio is the only difference
        // between the two outputs.
        Gate g;
        g.setThreshold (-20.0);
        g.setRatio (ratio);
        g.prepare (specsAt (44100.0));
        g.reset();
        auto b = levelledNoise (2, 1024);
        processBuffer (g, b);
        return b;
    };

    EXPECT_TRUE (vantor::test::sameSamples (gateOutput (1.0), gateOutput (32.0)));

    // Always below the threshold: closed, 1 sent; always above: open, 0
    // (the open envelope settles within 10^-14 of 1).
    Gate gate;
    gate.setThreshold (-40.0);
    gate.setAttack (1.0);
    gate.setRelease (1.0);
    gate.prepare (specsAt (44100.0));
    gate.reset();

    // The threshold of -40 dB is 0.01; 0.001 lies below it and the 0.5 used afterwards above it.
    auto quiet = constantBuffer (2, 8192, 0.001f);
    processBuffer (gate, quiet);
    ASSERT_EQ (gate.handleModulation (v), 1);
    EXPECT_EQ (v, 1.0);
    EXPECT_LT (quiet.getMagnitude (0, 100, 8092), 1.0e-30f);

    // The same gate is used on purpose: it has to open from its closed state, and the change from
    // 1 to nearly 0 is reported as a new value.
    auto loud = constantBuffer (2, 8192, 0.5f);
    processBuffer (gate, loud);
    ASSERT_EQ (gate.handleModulation (v), 1);
    EXPECT_NEAR (v, 0.0, 1.0e-12);
    EXPECT_FLOAT_EQ (loud.getSample (0, 8191), 0.5f);
}

TEST (DynamicsKitNodes, TheSidechainDucksOneChannelByAnother)
{
    // Two channels in "Sidechain": channel 0 follows channel 1's level,
    // channel 1 passes.
    Comp comp;
    comp.setThreshold (-20.0);
    comp.setRatio (8.0);
    comp.setAttack (0.0);
    comp.setRelease (0.0);
    // 2 selects "Sidechain", the third of the value names.
    comp.setSidechain (2.0);
    comp.prepare (specsAt (44100.0));
    comp.reset();

    // -20 dB is 0.1, so a key of 0.05 lies below the threshold and 0.9 lies about 19 dB above it.
    // At 8:1 in decibels about 2.4 dB of that remain, a gain near 0.15, which is under the 0.2
    // allowed below.
    auto b = constantBuffer (2, 1000, 0.05f);

    for (int i = 500; i < 1000; ++i)
        b.setSample (1, i, 0.9f);

    // processBuffer overwrites its argument, so the input is copied first for the comparison of
    // channel 1.
    const auto in = b;
    processBuffer (comp, b);

    EXPECT_EQ (b.getSample (0, 100), 0.05f) << "a quiet key: no reduction";
    EXPECT_LT (b.getSample (0, 900), 0.05f * 0.2f) << "a loud key compresses channel 0";

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (b.getSample (1, i), in.getSample (1, i)) << i;

    // The gate opens only while channel 1 is above the threshold.
    Gate gate;
    gate.setThreshold (-20.0);
    gate.setAttack (0.5);
    gate.setRelease (0.5);
    gate.setSidechain (2.0);
    gate.prepare (specsAt (44100.0));
    gate.reset();

    auto g = constantBuffer (2, 3000, 0.9f);

    // Three stretches of 1000 samples: quiet, loud, quiet. The key values 0.01 and 0.5 lie on
    // either side of the threshold of 0.1, while channel 0 stays at 0.9 throughout.
    for (int i = 0; i < 3000; ++i)
        g.setSample (1, i, (i / 1000) % 2 == 1 ? 0.5f : 0.01f);

    processBuffer (gate, g);
    // Each reading is taken 900 samples into its stretch. That is about 20 ms, against an attack
    // and release of 0.5 ms, so the gate has settled.
    EXPECT_LT (g.getSample (0, 900), 1.0e-6f) << "closed while the key is quiet";
    EXPECT_NEAR (g.getSample (0, 1900), 0.9f, 1.0e-4f) << "open while the key is loud";
    EXPECT_LT (g.getSample (0, 2900), 1.0e-6f);
    EXPECT_EQ (g.getSample (1, 1900), 0.5f);
}

TEST (DynamicsKitNodes, TheLimiterIsDelayedByItsAttackOfAtMost4095Samples)
{
    // 250 ms at 48 kHz would be 12000 samples and is capped at 4095; 10 ms gives 480 and stays
    // below the cap.
    for (const auto& [attack, delay] : { std::pair<double, int> { 250.0, 4095 }, { 10.0, 480 } })
    {
        SCOPED_TRACE (attack);
        Limiter limiter;
        limiter.setAttack (attack);
        limiter.prepare (specsAt (48000.0));
        limiter.reset();

        auto b = vantor::test::impulse (2, 8192, 0);
        b.applyGain (0.5f);
        processBuffer (limiter, b);
        // The impulse at sample 0 has to come out at exactly the delay and at its full 0.5, while
        // everything before it is silent. Together the checks leave no room for a delay that is
        // off by one.
        EXPECT_EQ (b.getSample (0, delay), 0.5f);
        EXPECT_EQ (b.getSample (1, delay), 0.5f);
        EXPECT_EQ (b.getMagnitude (0, 0, delay), 0.0f);
    }
}

// With only its compressor on and no make-up, the dynamics effect and a
// stereo "comp" in "Disabled" mode give the same samples.
TEST (DynamicsKitNodes, AStereoCompEqualsTheDynamicsEffectsCompressor)
{
    using vantor::DynamicsEffect;
    vantor::test::MasterEffectRig<DynamicsEffect> rig;
    rig.set (DynamicsEffect::CompressorEnabled, 1.0f);
    rig.set (DynamicsEffect::CompressorThreshold, -18.0f);
    rig.set (DynamicsEffect::CompressorRatio, 3.0f);
    rig.set (DynamicsEffect::CompressorAttack, 2.5f);
    rig.set (DynamicsEffect::CompressorRelease, 70.0f);

    // The settings repeat those of the effect value by value. A difference in any of them would
    // break the exact comparison at the end.
    Comp comp;
    comp.setThreshold (-18.0);
    comp.setRatio (3.0);
    comp.setAttack (2.5);
    comp.setRelease (70.0);
    comp.prepare (specsAt (44100.0));
    comp.reset();

    const auto in = vantor::test::noiseSignal (2, 8192, 11);
    const auto expected = rig.render (in);
    auto viaNode = in;

    for (int pos = 0; pos < in.getNumSamples(); pos += 512)
    {
        // The block refers to the samples of viaNode, so processing writes straight into the
        // result. The length of 8192 is 16 whole blocks; a length that is no multiple of 512 would
        // make the last block run past the end.
        juce::AudioBuffer<float> block (viaNode.getArrayOfWritePointers(), 2, pos, 512);
        processBuffer (comp, block);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (viaNode.getSample (c, i), expected.getSample (c, i)) << c << " " << i;

    // Equal output alone would also hold if neither side did anything, so the second half has to
    // be quieter than its input.
    EXPECT_LT (viaNode.getMagnitude (0, 4096, 4096), in.getMagnitude (0, 4096, 4096)) << "it compresses";
}

TEST (DynamicsKitNodes, TheValueIsSentOncePerChangeAndTheDisplayCountsSamples)
{
    TestNetwork net (chainOf ({ node ("c", "dynamics.comp") }));
    auto* n = net["c"];
    // The template argument has to be the exact type the library builds for a monophonic network,
    // with the data wrapper included.
    auto& comp = objectIn<wrap::data<Comp, data::dynamic::displaybuffer>> (n);
    ASSERT_NE (comp.ringBuffer, nullptr);
    EXPECT_EQ (comp.ringBuffer->getPropertyObject()->getClassIndex(), vantor::SimpleRingBuffer::ModPlotterIndex);

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    EXPECT_EQ (comp.ringBuffer->getSamplerate(), 44100.0);
    // 0.9 lies well above -30 dB, and the ratio of 8 makes sure there is a reduction to report; at
    // the default ratio of 1 the value would stay 0.
    n->getParameterFromName ("Threshhold")->setValueAsync (-30.0);
    n->getParameterFromName ("Ratio")->setValueAsync (8.0);

    // Direct polls: one report per change.
    auto b = constantBuffer (2, 512, 0.9f);
    processBuffer (comp, b);
    double v = -1.0;
    EXPECT_EQ (comp.handleModulation (v), 1);
    EXPECT_GT (v, 0.0);
    EXPECT_EQ (comp.handleModulation (v), 0) << "reported once";

    // Frames add one display value each, a block its length once.
    auto before = comp.ringBuffer->getNumAvailable();

    for (int i = 0; i < 16; ++i)
    {
        std::array<float, 2> frame { 0.9f, 0.9f };
        n->processStereoFrame (frame);
    }

    EXPECT_EQ (comp.ringBuffer->getNumAvailable() - before, 16);

    before = comp.ringBuffer->getNumAvailable();
    auto block = constantBuffer (2, 100, 0.9f);
    vantor::VantorEventBuffer events;
    net->process (block, events);
    // A stereo block of 100 samples adds 100, not 200: the display counts time, not channels.
    EXPECT_EQ (comp.ringBuffer->getNumAvailable() - before, 100);
}

//==============================================================================
struct UpDown
{
    // The defaults are set first and reset comes last, so each test starts with cleared state at
    // the given rate. Settings changed after construction may still ramp; tests that need them at
    // once call reset again.
    explicit UpDown (double rate = 44100.0)
    {
        setDefaults (node);
        node.prepare (specsAt (rate));
        node.reset();
    }

    dynamics::updown_comp node;
};

TEST (DynamicsUpDownComp, TheDefaultCurveIsUnityUpToTheKneeAndCappedAtOneAbove)
{
    UpDown u;

    // The high threshold is 1 and the knee 0.15 wide, so the knee ends at 1.075. At ratio 1 the
    // knee adds no bend, so 1.07 still gives 1.07.
    for (double x : { 1.0e-6, 1.0e-3, 0.1, 0.5, 0.95, 1.0, 1.07 })
        EXPECT_NEAR (u.node.getCurveValue (x) / x, 1.0, 1.0e-12) << x;

    // Past the end of the knee the outer line applies, which is capped at 1. The input 1.08
    // therefore already gives 1.
    for (double x : { 1.08, 1.5, 4.0 })
        EXPECT_NEAR (u.node.getCurveValue (x), 1.0, 1.0e-12) << x;

    // An envelope of exactly 0 gives gain 0: the output is 0 and so is the
    // value sent.
    auto silent = constantBuffer (2, 64, 0.0f);
    processBuffer (u.node, silent);
    EXPECT_EQ (silent.getMagnitude (0, 64), 0.0f);
    double v = -1.0;
    EXPECT_EQ (u.node.handleModulation (v), 1);
    // This node sends its gain, so 0 belongs to silence and 1 to an unchanged signal. The kit
    // nodes send the amount of reduction instead, where 0 means unchanged.
    EXPECT_EQ (v, 0.0);

    // A steady level of 0.5 passes at unity gain once the RMS settled.
    auto steady = constantBuffer (2, 8192, 0.5f);
    // 8192 samples are about six RMS windows of 1323, so the zeros of the silent block have long
    // left the window.
    processBuffer (u.node, steady);
    EXPECT_NEAR (steady.getSample (0, 8191), 0.5f, 1.0e-5f);
    EXPECT_EQ (u.node.handleModulation (v), 1);
    EXPECT_NEAR (v, 1.0, 1.0e-5);
}

TEST (DynamicsUpDownComp, KneesAndOuterRegions)
{
    // In linear terms L is 0.1 and H about 0.501. The curve works on linear levels, and the knee
    // width is a linear amount as well.
    const auto L = std::pow (10.0, -20.0 / 20.0), H = std::pow (10.0, -6.0 / 20.0);

    struct Case
    {
        double knee;
        double x;
        double expected;
    };

    // Low threshold -20 dB at 2:1 (expanding), high -6 dB at 4:1.
    const Case cases[] = {
        { 0.0, L * 0.5, (L * 0.5 - L) / 2.0 + L },        // below L: expanded
        { 0.0, L * 1.01, L * 1.01 },                      // just above L: no knee
        { 0.0, H * 0.99, H * 0.99 },                      // just below H
        { 0.0, H * 1.2, (H * 1.2 - H) / 4.0 + H },        // above H: compressed
        { 0.0, 4.0, 1.0 },                                // capped at 1
        { 0.1, L, L - 0.05 * 0.05 * (0.5 - 1.0) / 0.2 },  // the middle of the low knee
        { 0.1, H, H + 0.05 * 0.05 * (0.25 - 1.0) / 0.2 }, // the middle of the high knee
        { 0.1, H + 0.05, (0.05) / 4.0 + H },              // the knee's end meets the line
    };

    // The first case gives (0.05 - 0.1) / 2 + 0.1 = 0.075. With a knee of 0.1 the half width is
    // 0.05, so at L the result is 0.1 + 0.00625 and at H it is H - 0.009375. An input of 4 would
    // give about 1.38 and is capped at 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knee) + " at " + juce::String (c.x));
        dynamics::updown_comp n;
        n.setLowThreshold (-20.0);
        n.setLowRatio (2.0);
        n.setHighThreshold (-6.0);
        n.setHighRatio (4.0);
        n.setKnee (c.knee);
        // reset follows the setters, and the curve is then read without processing a single
        // sample.
        n.reset();
        EXPECT_NEAR (n.getCurveValue (c.x), c.expected, 1.0e-6);
    }

    // A high threshold below the low one: the knee turns negative and only
    // the outer regions apply (expansion below L, compression above H).
    dynamics::updown_comp crossed;
    crossed.setLowThreshold (-6.0);
    crossed.setLowRatio (2.0);
    crossed.setHighThreshold (-20.0);
    crossed.setHighRatio (4.0);
    crossed.setKnee (0.3);
    crossed.reset();
    // The names swap because the thresholds did: the low one is now at 0.501 and the high one at
    // 0.1.
    const auto Lc = H, Hc = L;

    for (double x : { 0.2, 0.3, 0.45, 0.55, 0.6, 0.8 })
    {
        // Above L - h (h negative) the compression line, below it expansion.
        const auto h = juce::jmin (0.3, (Hc - Lc) * 0.5) * 0.5;
        // Here h is (0.1 - 0.501) / 4, about -0.1, which puts the border at 0.601. The input 0.6
        // still takes the low line and gives 0.551, while 0.8 takes the high line and gives 0.275.
        const auto expected = x < Lc - h ? juce::jmax ((x - Lc) / 2.0 + Lc, 0.0) : juce::jmin ((x - Hc) / 4.0 + Hc, 1.0);
        EXPECT_NEAR (crossed.getCurveValue (x), expected, 1.0e-6) << x;
    }
}

TEST (DynamicsUpDownComp, AThresholdChangeRampsOver50Milliseconds)
{
    UpDown u;
    // 50 ms at 44100 Hz are 2205 steps.
    EXPECT_EQ (u.node.getRamp (dynamics::updown_comp::HighThresholdRamp).numSteps, 2205);

    // Set after prepare and reset, so the new threshold is approached in steps instead of being
    // taken over at once.
    u.node.setHighThreshold (-6.0);
    const auto target = (float) std::pow (10.0, -6.0 / 20.0);
    // One sample fewer than the ramp has steps, so exactly one step is left and the single-sample
    // block below has to finish it.
    auto b = constantBuffer (2, 2204, 0.1f);
    processBuffer (u.node, b);
    // Held by reference, so the checks after the next block see the advanced ramp without asking
    // for it again.
    const auto& ramp = u.node.getRamp (dynamics::updown_comp::HighThresholdRamp);
    EXPECT_GT (ramp.current, target + 1.0e-4f) << "still on its way after 2204 samples";
    EXPECT_EQ (ramp.stepsLeft, 1);

    auto one = constantBuffer (2, 1, 0.1f);
    processBuffer (u.node, one);
    EXPECT_NEAR (ramp.current, target, 1.0e-6f);
    EXPECT_EQ (ramp.stepsLeft, 0);

    // Unprepared, the value jumps.
    dynamics::updown_comp fresh;
    fresh.setHighThreshold (-6.0);
    auto frame = std::array<float, 2> { 0.1f, 0.1f };
    // One frame is enough: without a rate there are no steps to spread the change over.
    fresh.processFrame (frame);
    EXPECT_NEAR (fresh.getRamp (dynamics::updown_comp::HighThresholdRamp).current, target, 1.0e-6f);
}

TEST (DynamicsUpDownComp, RmsAveragesOver30MillisecondsAndItsRingFollowsTheRate)
{
    // A single-sample peak: without RMS the envelope (attack 0) takes it
    // whole; with RMS it is averaged over the window.
    for (bool rmsOn : { false, true })
    {
        SCOPED_TRACE (rmsOn);
        UpDown u;
        u.node.setRMS (rmsOn ? 1.0 : 0.0);
        u.node.setAttack (0.0);
        u.node.setRelease (1000.0);
        // The second sample is 0. The release of 1000 ms lets the envelope fall only slightly over
        // that one sample, which the wider tolerance without RMS allows for.
        auto b = vantor::test::impulse (2, 2, 0);
        processBuffer (u.node, b);
        // With RMS a single 1 is spread over the window of 1323 samples, so the level is the root
        // of 1/1323, about 0.0275.
        const auto expected = rmsOn ? std::sqrt (1.0 / 1323.0) : 1.0;
        EXPECT_NEAR (u.node.getEnvelope(), expected, rmsOn ? 1.0e-6 : 1.0e-3);
    }

    UpDown u;
    // 30 ms are 1323 samples at 44.1 kHz and 1440 at 48 kHz.
    EXPECT_EQ (u.node.getRmsLength(), 1323);
    // The 600 samples leave something in the window, without which the later check for an empty
    // sum would prove nothing.
    auto b = constantBuffer (2, 600, 0.5f);
    processBuffer (u.node, b);

    u.node.prepare (specsAt (48000.0));
    EXPECT_EQ (u.node.getRmsLength(), 1440);
    EXPECT_EQ (u.node.getRmsSum(), 0.0) << "a new window starts empty";
    processBuffer (u.node, b);
    const auto* ring = u.node.getRmsRing();
    const auto sum = u.node.getRmsSum();
    EXPECT_GT (sum, 0.0);

    // Preparing again at an unchanged rate must neither allocate a new ring nor clear it: the same
    // pointer and the same sum are expected.
    u.node.prepare (specsAt (48000.0));
    EXPECT_EQ (u.node.getRmsRing(), ring) << "the same rate keeps the ring";
    EXPECT_EQ (u.node.getRmsSum(), sum) << "and what it holds";
}

TEST (DynamicsUpDownComp, AMonoBlockAndProcessingBeforePrepareStayInBounds)
{
    // Before prepare the window is empty: the peak is the level.
    dynamics::updown_comp fresh;
    setDefaults (fresh);
    auto mono = levelledNoise (1, 512);
    processBuffer (fresh, mono);
    EXPECT_TRUE (vantor::test::allFinite (mono));
    // The length is still 0 after processing, so a block before prepare must neither create a
    // window nor divide by its length.
    EXPECT_EQ (fresh.getRmsLength(), 0);

    UpDown u;
    u.node.setLowThreshold (-30.0);
    u.node.setLowRatio (4.0);
    auto one = levelledNoise (1, 4096);
    processBuffer (u.node, one);
    EXPECT_TRUE (vantor::test::allFinite (one));
    // Finite samples alone would also pass for a silent output, so the block has to carry a signal
    // as well.
    EXPECT_GT (one.getMagnitude (0, 0, 4096), 0.0f);

    // Three channels: 0 and 1 processed, 2 passes.
    UpDown three;
    three.node.setHighThreshold (-30.0);
    three.node.setHighRatio (10.0);
    // Resetting after the setters takes the new threshold into use before the first block.
    three.node.reset();
    const auto in = levelledNoise (3, 4096);
    auto out = in;
    processBuffer (three.node, out);
    // Channel 1 is the loudest of the noise channels. The first half is left out to give the
    // detector time to settle.
    EXPECT_LT (out.getMagnitude (1, 2048, 2048), in.getMagnitude (1, 2048, 2048) * 0.5f);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.getSample (2, i), in.getSample (2, i));
}

//==============================================================================
TEST (DynamicsEnvelopeFollower, AttackZeroProcessSignalAndReset)
{
    dynamics::envelope_follower<1> f;
    f.setAttack (0.0);
    f.setRelease (100.0);
    f.setProcessSignal (1.0);
    f.prepare (specsAt (44100.0));
    f.reset();

    // The coefficient is chosen so that the envelope falls to 1 % within the release time: raised
    // to the power of 4410, the number of samples in 100 ms, it gives 0.01.
    EXPECT_NEAR (f.getState (0).releaseCoefficient, std::exp (std::log (0.01) / (100.0 * 44.1)), 1.0e-12);

    juce::AudioBuffer<float> b (2, 3);
    b.clear();
    // The peaks sit on different channels and one is negative, so the result shows that the level
    // is the largest magnitude over all channels.
    b.setSample (0, 1, 0.3f);
    b.setSample (1, 2, -0.8f);
    processBuffer (f, b);

    // Rising peaks at once; every channel carries the envelope.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (b.getSample (c, 0), 0.0f);
        EXPECT_FLOAT_EQ (b.getSample (c, 1), 0.3f);
        EXPECT_FLOAT_EQ (b.getSample (c, 2), 0.8f);
    }

    double v = -1.0;
    EXPECT_EQ (f.handleModulation (v), 1);
    EXPECT_FLOAT_EQ ((float) v, 0.8f);
    EXPECT_EQ (f.handleModulation (v), 0);

    // 100 ms later the release is down to 1 %.
    auto silence = constantBuffer (2, 4410, 0.0f);
    processBuffer (f, silence);
    // After 4410 silent samples the envelope of 0.8 has fallen to 0.8 * 0.01 = 0.008.
    EXPECT_NEAR (silence.getSample (0, 4409), 0.008f, 1.0e-5f);

    f.reset();
    EXPECT_EQ (f.getState (0).value, 0.0);

    // Without ProcessSignal the signal passes; three channels do nothing.
    f.setProcessSignal (0.0);
    const auto in = levelledNoise (2, 256);
    auto out = in;
    processBuffer (f, out);
    EXPECT_TRUE (vantor::test::sameSamples (out, in));
    const auto value = f.getState (0).value;
    // The envelope keeps following the input even when the signal is passed through unchanged; the
    // switch only decides what is written to the output.
    EXPECT_GT (value, 0.0);

    f.setProcessSignal (1.0);
    const auto three = levelledNoise (3, 256, 5);
    auto untouched = three;
    processBuffer (f, untouched);
    EXPECT_TRUE (vantor::test::sameSamples (untouched, three));
    // With three channels the envelope must not move either, so both the samples and the stored
    // value are compared.
    EXPECT_EQ (f.getState (0).value, value);
}

TEST (DynamicsEnvelopeFollower, EachVoiceKeepsItsOwnEnvelope)
{
    dynamics::envelope_follower<256> f;
    f.setAttack (1.0);
    f.setRelease (50.0);
    VoiceHandler voices (true);
    // The node gets a pointer to the voice handler, which therefore has to live as long as the
    // node is processed.
    f.prepare (specsAt (44100.0, 2, 512, &voices));
    f.reset();

    // No voice is active during prepare, so the rate has to reach all states, including those that
    // are not rendered here.
    EXPECT_GT (f.getState (200).attackCoefficient, 0.0) << "every voice knows the rate";

    for (int block = 0; block < 8; ++block)
    {
        // The two voices alternate block by block, so a shared envelope would mix 0.2 and 0.8.
        // Each voice receives 8 * 512 = 4096 samples, about 93 ms against an attack of 1 ms.
        for (const auto& [voice, level] : { std::pair<int, float> { 1, 0.2f }, { 2, 0.8f } })
        {
            // The voice is selected only while this object lives, so it has to stay in scope
            // around processBuffer.
            const VoiceHandler::ScopedVoiceSetter setter (voices, voice);
            auto b = constantBuffer (2, 512, level);
            processBuffer (f, b);
        }
    }

    EXPECT_NEAR (f.getState (1).value, 0.2, 1.0e-4);
    EXPECT_NEAR (f.getState (2).value, 0.8, 1.0e-4);
    // Voice 3 was never rendered, so its envelope still has the value from reset.
    EXPECT_EQ (f.getState (3).value, 0.0);

    // A setting outside the rendering reaches every voice.
    f.setRelease (10.0);
    EXPECT_EQ (f.getState (1).releaseMs, 10.0f);
    EXPECT_EQ (f.getState (255).releaseMs, 10.0f);
}

TEST (DynamicsEnvelopeFollower, UnpreparedCoefficientsAreUnknownAndFollowAtOnce)
{
    dynamics::envelope_follower<1> f;
    // -1 marks a coefficient that has not been computed. The times next to it are the state's own
    // starting values, not the declared parameter defaults.
    EXPECT_EQ (f.getState (0).attackCoefficient, -1.0);
    EXPECT_EQ (f.getState (0).attackMs, 20.0f);
    EXPECT_EQ (f.getState (0).releaseMs, 50.0f);

    f.setRelease (30.0);
    EXPECT_EQ (f.getState (0).releaseCoefficient, -1.0) << "not computed without a rate";

    std::array<float, 1> frame { 0.5f };
    f.processFrame (frame);
    // A falling level is the telling case: with a working release the envelope would stay near
    // 0.5, but without a coefficient it drops to 0.1 within one frame.
    frame = { 0.1f };
    f.processFrame (frame);
    EXPECT_FLOAT_EQ ((float) f.getState (0).value, 0.1f) << "bounded: no coefficient yet";
}

} // namespace
} // namespace nodalis::test

namespace nodalis::test
{
namespace
{
// One block with a non-finite sample on channel 0, then a steady sine: once
// the node's times have passed its output is a finite, sounding signal again.
template <class Node>
void recoversFromANonFiniteSample (const char* name, Node& node, float bad)
{
    SCOPED_TRACE (name);
    auto spike = constantBuffer (2, 512, 0.1f);
    // Only channel 0 gets the bad sample. Both channels are checked afterwards, because they can
    // share one key or envelope.
    spike.setSample (0, 100, bad);
    processBuffer (node, spike);

    // A sine of about 440 Hz and one second long at 44.1 kHz. Processing it in one call leaves the
    // node no reset in which it could clear itself.
    auto sine = vantor::test::signal (44100, [] (int, int i) { return 0.5f * std::sin (0.0627f * (float) i); }, 2);
    processBuffer (node, sine);

    EXPECT_TRUE (vantor::test::allFinite (sine)) << bad;
    // The last 4100 samples are read, some 0.9 s after the bad one. The lower limit rules out a
    // node that stays finite merely by staying silent.
    EXPECT_GT (sine.getMagnitude (0, 40000, 4100), 0.05f) << bad;
    EXPECT_GT (sine.getMagnitude (1, 40000, 4100), 0.05f) << bad;
}
} // namespace

TEST (DynamicsNodes, ANonFiniteSampleDoesNotSilenceTheNodeForGood)
{
    // The three values behave differently: comparisons with infinity still give a usable order,
    // while each ordered comparison with a value that is no number is false. A limit that stops
    // one may let the other through.
    for (float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN() })
    {
        Comp comp;
        configure (comp, 44100.0);
        recoversFromANonFiniteSample ("comp", comp, bad);

        Gate gate;
        configure (gate, 44100.0);
        recoversFromANonFiniteSample ("gate", gate, bad);

        Limiter limiter;
        configure (limiter, 44100.0);
        recoversFromANonFiniteSample ("limiter", limiter, bad);

        // Both detectors are covered, because a sum carried from sample to sample could not lose a
        // non-finite value by subtracting it again.
        for (double rms : { 0.0, 1.0 })
        {
            UpDown u;
            u.node.setRMS (rms);
            u.node.reset();
            recoversFromANonFiniteSample (rms > 0.5 ? "updown_comp, RMS on" : "updown_comp, RMS off", u.node, bad);
        }

        dynamics::envelope_follower<1> follower;
        setDefaults (follower);
        // With this switch on the output is the envelope itself. Otherwise the sine would pass
        // through and the checks would not see a broken envelope.
        follower.setProcessSignal (1.0);
        follower.prepare (specsAt (44100.0));
        recoversFromANonFiniteSample ("envelope_follower", follower, bad);
    }
}

} // namespace nodalis::test

namespace nodalis::test
{
// Through a network's prepare: the up/down compressor sizes its window and
// ramps, and the 256-voice follower of a polyphonic network keeps one
// envelope per voice that the network renders.
TEST (DynamicsNodes, ANetworksPrepareReachesTheNodesOwnPreparation)
{
    {
        TestNetwork net (chainOf ({ node ("u", "dynamics.updown_comp") }));
        auto& u = objectIn<wrap::data<dynamics::updown_comp, data::dynamic::displaybuffer>> (net["u"]);
        net->setNumChannels (2);
        net->prepareToPlay (44100.0, 512);
        // The window and the ramp length depend on the rate, so these values show that the
        // network's prepare reached the node inside its wrappers.
        EXPECT_EQ (u.getRmsLength(), 1323);
        EXPECT_EQ (u.getRamp (dynamics::updown_comp::HighThresholdRamp).numSteps, 2205);
    }

    TestNetwork net (chainOf ({ node ("e", "dynamics.envelope_follower") }), true);
    // In a polyphonic network the object is the build with 256 voices; the type given here has to
    // name that build.
    auto& f = objectIn<wrap::data<dynamics::envelope_follower<256>, data::dynamic::displaybuffer>> (net["e"]);
    net["e"]->getParameterFromName ("Attack")->setValueAsync (1.0);
    net["e"]->getParameterFromName ("Release")->setValueAsync (50.0);
    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    // Voice 255 is the last one, and no voice is being rendered when the network prepares.
    EXPECT_GT (f.getState (255).releaseCoefficient, 0.0) << "every voice knows the rate";

    vantor::VantorEventBuffer events;

    for (int block = 0; block < 8; ++block)
    {
        for (const auto& [voice, level] : { std::pair<int, float> { 1, 0.2f }, { 2, 0.8f } })
        {
            // Uses the network's own voice handler, so the choice of voice reaches the node the
            // way it does while the network renders.
            const VoiceHandler::ScopedVoiceSetter setter (net->getVoiceHandler(), voice);
            auto b = constantBuffer (2, 512, level);
            net->process (b, events);
        }
    }

    EXPECT_NEAR (f.getState (1).value, 0.2, 1.0e-4);
    EXPECT_NEAR (f.getState (2).value, 0.8, 1.0e-4);
    // A voice that was not rendered keeps an envelope of 0, so the network must not have written
    // to the other voices.
    EXPECT_EQ (f.getState (3).value, 0.0);
}
} // namespace nodalis::test
