/*
 * Checks two kinds of container: those that run their children at a multiple of the sample rate,
 * and those that hand them the signal one frame at a time. Most tests build a small tree with the
 * container under test named "box", prepare it through a ProbeNetwork, send a block through and
 * read what the probe children recorded. Preparation tells the children the rate and the longest
 * block to expect, and the blocks that follow must fit it, so many tests compare the two.
 * Preparation errors land in the network's error list unless a test prepares the node itself.
 * Records add up over blocks and preparations, so tests clear them, compare counts or look at the
 * last entry.
 */
#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/OversamplingContainers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace nodalis;
using namespace nodalis::test;

namespace ids = nodalis::PropertyIds;

namespace
{
// A frame child: records every frame it gets; "Write" puts its value into
// every channel but the first; with "Feedback" each channel becomes its
// input plus the channel's output of the frame before.
class ProbeFrame : public NodeBase
{
public:
    // Both properties are read once, here; a later change to the tree does not reach the node.
    ProbeFrame (DspNetwork* n, juce::ValueTree t)
        : NodeBase (n, t),
          write (t.getProperty ("Write")),
          feedback (t.getProperty ("Feedback", false))
    {
    }

    // Notes the length and leaves the samples alone. A container that runs its children on whole
    // blocks ends up here, and the list of frames stays empty.
    void process (ProcessData& d) override { blocks.push_back (d.numSamples); }

    void processFrame (FrameData& f) override
    {
        // Copied before the loop below writes, so the record holds the child's input and not its
        // output.
        frames.emplace_back (f.data, f.data + f.numChannels);

        for (int c = 0; c < f.numChannels; ++c)
        {
            if (feedback)
            {
                // An input of 1, 1, 1 comes out as 1, 2, 3. The sum is right only when the child
                // is called once per sample, in order.
                f.data[c] += previous[(size_t) c];
                previous[(size_t) c] = f.data[c];
            }
            else if (c > 0 && ! write.isVoid())
            {
                // Feedback wins when both are set. The first channel is never overwritten, so a
                // test can still follow the input through it.
                f.data[c] = (float) write;
            }
        }
    }

    void reset() override { previous = {}; }

    const juce::var write;
    const bool feedback;
    // The index is the channel number, so with feedback a frame may have at most 16 channels.
    std::array<float, 16> previous {};
    std::vector<std::vector<float>> frames;
    std::vector<int> blocks;
};

// The library name "probe" is inherited, which makes the added node "probe.frame" next to the ones
// ProbeFactory registers.
struct FrameFactory : public ProbeFactory
{
    explicit FrameFactory (DspNetwork* n) : ProbeFactory (n)
    {
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new ProbeFrame (net, t); }, "frame" });
    }
};

// A container network whose probe library also has probe.frame.
struct ProbeNetwork : public TestNetwork
{
    // The polyphonic flag goes on to the TestNetwork, for the test in which oversampling meets
    // voices.
    explicit ProbeNetwork (juce::ValueTree root, bool polyphonic = false)
        : TestNetwork (networkTree ("root", root), polyphonic, nullptr, [] (DspNetwork* n) { return new FrameFactory (n); })
    {
    }

    void prepare (double sampleRate, int blockSize, int numChannels)
    {
        network->setNumChannels (numChannels);
        network->prepareToPlay (sampleRate, blockSize);
    }

    ProbeLog& log (const juce::String& id) const { return *as<ProbeLog> (id); }
    ProbeFrame& frame (const juce::String& id) const { return *as<ProbeFrame> (id); }
    juce::Array<Error> errorsOf (const juce::String& id) const { return network->getErrorList().getErrorsFor ((*this)[id]); }
};

juce::ValueTree frameNode (const juce::String& id, juce::var write = {}, bool feedback = false)
{
    // "Write" is set only for a given value, because the node tells "write nothing" by a void
    // property; a 0 would be written like any other number.
    auto t = node (id, "probe.frame");

    if (! write.isVoid())
        t.setProperty ("Write", write, nullptr);

    t.setProperty ("Feedback", feedback, nullptr);
    return t;
}

// root chain > "box" of the type > log "c".
juce::ValueTree boxOf (const juce::String& type, std::initializer_list<juce::ValueTree> children)
{
    return node ("root", "container.chain", { node ("box", "container." + type, children) });
}

// The seed depends on the start alone, so the same start always gives the same signal. The sine
// uses start + i and therefore runs on smoothly from block to block, at a different frequency in
// each channel. The level stays within 0.5 + 0.1 = 0.6.
void fillTestSignal (juce::AudioBuffer<float>& buffer, int start)
{
    juce::Random r (1234 + start);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (0.031 * (start + i) * (c + 1)) + 0.2f * (r.nextFloat() - 0.5f));
}

// Dereferences the cast's result unchecked, so "box" must be the build with the variable factor;
// tests that also cover fixed builds check the type first.
OversampleNode<-1>& variable (ProbeNetwork& net) { return *net.as<OversampleNode<-1>> ("box"); }
} // namespace

TEST (OversamplingContainers, TheChildrenArePreparedForTheOversampledRateAndBlockSize)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* type;
        bool bypassed;
        std::vector<double> oversampling; // values set in turn ("oversample")
        double rate;
        int blockSize;
    };

    // The base is 44100 Hz with 512 samples. A parameter value is an index whose power of two is
    // the factor: 3.0 gives 8, so 352800 Hz and 4096 samples. Values are limited to 0..4, so 99.0
    // gives 16 and -3.0 gives 1. With NaN after 3.0 the 8 stays. Bypassed, the children get the
    // plain rate and size whatever the factor is.
    const std::vector<Case> cases {
        { "oversample2x", false, {}, 88200.0, 1024 },
        { "oversample4x", false, {}, 176400.0, 2048 },
        { "oversample4x", true, {}, 44100.0, 512 },
        { "oversample8x", false, {}, 352800.0, 4096 },
        { "oversample16x", false, {}, 705600.0, 8192 },
        { "oversample16x", true, {}, 44100.0, 512 },
        // The default "2x".
        { "oversample", false, {}, 88200.0, 1024 },
        { "oversample", false, { 3.0 }, 352800.0, 4096 },
        { "oversample", false, { 0.0 }, 44100.0, 512 },
        { "oversample", false, { 4.9 }, 705600.0, 8192 },
        { "oversample", false, { 2.0, -3.0 }, 44100.0, 512 },
        { "oversample", false, { 99.0 }, 705600.0, 8192 },
        { "oversample", false, { 3.0, nan }, 352800.0, 4096 },
        { "oversample", true, { 3.0 }, 44100.0, 512 },
    };

    for (const auto& c : cases)
    {
        ProbeNetwork net (boxOf (c.type, { logNode ("c") }));
        auto* box = net["box"];
        // Set ahead of the preparation, so the first specs the children get already take the
        // bypass into account.
        box->setBypassed (c.bypassed);
        net.prepare (44100.0, 512, 2);
        ASSERT_FALSE (net->getErrorList().hasErrors()) << c.type;

        // A value that is no number is the setter's to ignore (the
        // parameter may read it as another).
        for (auto v : c.oversampling)
        {
            if (std::isnan (v))
                variable (net).setOversamplingFactor (v);
            else
                box->getParameterFromName ("Oversampling")->setValueSync (v);
        }

        // A change of the factor prepares the children again, so the last entry is the one that
        // counts.
        const auto& prepared = net.log ("c").prepares.back();
        EXPECT_EQ (prepared.sampleRate, c.rate) << c.type << " " << c.bypassed;
        EXPECT_EQ (prepared.blockSize, c.blockSize) << c.type << " " << c.bypassed;
        EXPECT_EQ (prepared.numChannels, 2) << c.type;

        // The children run on blocks of that length.
        net.log ("c").blocks.clear();
        // A block of the full prepared length, so the children must get exactly the length they
        // were told.
        TestBlock block (2, 512, 0.25f);
        net->process (block.data);
        ASSERT_EQ (net.log ("c").blocks.size(), 1u) << c.type;
        EXPECT_EQ (net.log ("c").blocks[0].numSamples, c.blockSize) << c.type;
    }

    // "None" still runs through the library's filter (its pass-through
    // stage), not around it.
    ProbeNetwork none (boxOf ("oversample", { logNode ("c") }));
    none["box"]->getParameterFromName ("Oversampling")->setValueSync (0.0);
    none.prepare (44100.0, 512, 2);
    // A factor of 1 alone would not tell the pass-through stage from a missing filter, so both are
    // checked.
    EXPECT_TRUE (variable (none).getWrapper().hasOversampler());
    EXPECT_EQ (variable (none).getWrapper().getFactor(), 1);
}

TEST (OversamplingContainers, AStoredOversamplingValueIsReadIntoTheFactorsRange)
{
    // A preset's stored "Oversampling" value, whatever it holds, gives one of
    // the five factors; one that is no finite number starts as the default ("2x").
    const std::vector<std::pair<juce::var, int>> cases {
        { 3.0, 8 }, { 2.9, 4 }, { 0.0, 1 }, { -3.0, 1 }, { 99.0, 16 },
        { 1.0e308, 16 }, { -1.0e308, 1 }, { "4", 16 }, { "nan", 2 }, { "inf", 2 },
        { "-inf", 2 }, { std::numeric_limits<double>::infinity(), 2 }, { -std::numeric_limits<double>::infinity(), 2 },
        { "three", 2 }, { juce::var(), 2 },
    };

    // The fraction is cut off, not rounded: 2.9 becomes index 2 and so the factor 4. The text "4"
    // is read as a number and gives 16, while "three" falls back to 2.
    for (const auto& [stored, factor] : cases)
    {
        auto box = node ("box", "container.oversample", { logNode ("c") });
        // Written into the tree before the network exists, so the value arrives by being read from
        // the tree and not through a setter call.
        juce::ValueTree p (ids::Parameter);
        p.setProperty (ids::ID, "Oversampling", nullptr);
        p.setProperty (ids::Value, stored, nullptr);
        box.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (p, nullptr);

        ProbeNetwork net (node ("root", "container.chain", { box }));
        net.prepare (44100.0, 512, 2);
        ASSERT_FALSE (net->getErrorList().hasErrors()) << stored.toString();
        EXPECT_EQ (variable (net).getPreparedFactor(), factor) << stored.toString();
        ASSERT_FALSE (net.log ("c").prepares.empty()) << stored.toString();
        EXPECT_EQ (net.log ("c").prepares.back().blockSize, 512 * factor) << stored.toString();

        TestBlock block (2, 512, 0.25f);
        net->process (block.data);
        // Counts the blocks longer than the last preparation allowed; zero means that the filter
        // and the children worked with the same factor.
        EXPECT_EQ (net.log ("c").oversized, 0) << stored.toString();
    }
}

TEST (OversamplingContainers, OnlyTheVariableBuildHasAParameter)
{
    for (const auto* type : { "oversample2x", "oversample4x", "oversample8x", "oversample16x" })
    {
        ProbeNetwork net (boxOf (type, {}));
        EXPECT_EQ (net["box"]->getNumParameters(), 0) << type;
        EXPECT_FALSE (net.as<NodeContainer> ("box")->hasFixedParameters()) << type;
    }

    ProbeNetwork net (boxOf ("oversample", {}));
    auto* box = net["box"];
    ASSERT_EQ (box->getNumParameters(), 1);
    auto* p = box->getParameterFromName ("Oversampling");
    ASSERT_NE (p, nullptr);

    const auto data = variable (net).createInternalParameterList()[0];
    EXPECT_EQ (data.getId(), "Oversampling");
    EXPECT_EQ (data.valueNames, juce::StringArray ({ "None", "2x", "4x", "8x", "16x" }));
    // The value is an index into the names, so the default 1 stands for "2x", which is also the
    // factor 2 requested at the start.
    EXPECT_EQ (data.defaultValue, 1.0f);
    EXPECT_EQ (data.min, 0.0f);
    EXPECT_EQ (data.max, 4.0f);
    EXPECT_EQ (data.interval, 1.0f);
    EXPECT_EQ (variable (net).getRequestedFactor(), 2);
}

TEST (OversamplingContainers, PreparationRefusesOtherRatesFrameProcessingAndVoices)
{
    // Inside another oversampling container: the network's rate expected.
    {
        ProbeNetwork net (node ("root", "container.chain",
                                { node ("outer", "container.oversample2x", { node ("inner", "container.oversample4x", { logNode ("c") }) }) }));
        net.prepare (44100.0, 512, 2);
        const auto errors = net.errorsOf ("inner");
        ASSERT_EQ (errors.size(), 1);
        // The outer container prepares its children at 2 x 44100 = 88200 Hz. The inner one
        // compares that with the network's 44100 and gives up before it reaches its own child.
        EXPECT_EQ (errors[0].code, 7);
        EXPECT_EQ (errors[0].expected, 44100);
        EXPECT_EQ (errors[0].actual, 88200);
        EXPECT_TRUE (net.log ("c").prepares.empty()) << "the children are not prepared";
    }

    // Inside a frame container.
    {
        ProbeNetwork net (node ("root", "container.chain",
                                { node ("f", "container.frame2_block", { node ("inner", "container.oversample2x", { logNode ("c") }) }) }));
        net.prepare (44100.0, 512, 2);
        const auto errors = net.errorsOf ("inner");
        ASSERT_EQ (errors.size(), 1);
        EXPECT_EQ (errors[0].code, 5);
    }

    // In a polyphonic network: after the children were prepared.
    for (const auto* type : { "oversample2x", "oversample" })
    {
        ProbeNetwork net (boxOf (type, { logNode ("c") }), true);
        net.prepare (44100.0, 512, 2);
        const auto errors = net.errorsOf ("box");
        ASSERT_EQ (errors.size(), 1) << type;
        // Unlike the two refusals above, this one comes after the children were prepared, so the
        // log holds the raised rate although the container reports an error.
        EXPECT_EQ (errors[0].code, 15) << type;
        ASSERT_FALSE (net.log ("c").prepares.empty()) << type;
        EXPECT_EQ (net.log ("c").prepares.back().sampleRate, 88200.0) << type;
    }

    // A filter made before stays when a later preparation meets voices.
    ProbeNetwork net (boxOf ("oversample", { logNode ("c") }));
    net.prepare (44100.0, 512, 2);
    auto& box = variable (net);
    // Index 2 gives the factor 4, which is not the default, so the sizes below show that the
    // chosen factor is kept.
    net["box"]->getParameterFromName ("Oversampling")->setValueSync (2.0);
    ASSERT_EQ (box.getWrapper().getFactor(), 4);
    const auto* before = box.getWrapper().getOversampler();
    ASSERT_NE (before, nullptr);

    VoiceHandler voices (true);
    // Without the flag a preparation that throws nothing would skip the handler and pass
    // unnoticed.
    bool threw = false;

    try
    {
        // Called on the node itself, so the error reaches this test and not the network's error
        // list.
        box.prepare ({ 44100.0, 256, 2, &voices });
    }
    catch (const Error& e)
    {
        threw = true;
        EXPECT_EQ (e.code, 15);
    }

    EXPECT_TRUE (threw);
    // 256 x 4 = 1024: the children took the new block size although the preparation then failed.
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 1024) << "the children were prepared first";
    // The same pointer shows that the filter was neither dropped nor built again.
    EXPECT_EQ (box.getWrapper().getOversampler(), before) << "the previous filter stays";
}

TEST (OversamplingContainers, AContainerNeverPreparedWithABlockPassesItUnchanged)
{
    for (const auto* type : { "oversample2x", "oversample" })
    {
        // The scaling child would halve the block if it ran, and the log would record it, so
        // either shows a container that processes too early.
        ProbeNetwork net (boxOf (type, { scaleNode ("s", 0.5), logNode ("c") }));
        auto* box = net["box"];

        TestBlock block (2, 64, 0.8f);
        // Goes straight to the container, since nothing has been prepared in this network.
        box->process (block.data);
        EXPECT_EQ (block.get (0, 0), 0.8f) << type;
        EXPECT_EQ (block.get (1, 63), 0.8f) << type;
        EXPECT_TRUE (net.log ("c").blocks.empty()) << type;
        // For the fixed build the cast gives null and the check ends there; only the variable
        // build is asked for its filter.
        EXPECT_FALSE (net.as<OversampleNode<-1>> ("box") != nullptr && variable (net).getWrapper().hasOversampler());
    }
}

TEST (OversamplingContainers, ChildrenGetTheLongerBlockWithTheSameEvents)
{
    ProbeNetwork net (boxOf ("oversample2x", { logNode ("c") }));
    net.prepare (44100.0, 512, 2);

    std::vector<vantor::VantorEvent> events { noteAt (3), noteAt (70), noteAt (99) };
    TestBlock block (2, 100);
    block.setEvents (events);
    net->process (block.data);

    const auto& blocks = net.log ("c").blocks;
    ASSERT_EQ (blocks.size(), 1u);
    // 100 samples at twice the rate are 200, yet the events keep their places in the original
    // block, so the one at 99 falls in the middle of the longer block.
    EXPECT_EQ (blocks[0].numSamples, 200);
    EXPECT_EQ (blocks[0].numChannels, 2);
    EXPECT_EQ (blocks[0].timestamps, (std::vector<int> { 3, 70, 99 })) << "timestamps are not scaled";

    // A block longer than the one prepared for passes unchanged.
    net.log ("c").blocks.clear();
    juce::AudioBuffer<float> longer (2, 600);
    longer.clear();
    // Any pass through the filter would smear a single impulse, so an exact 1.0 afterwards proves
    // that the block went around it.
    longer.setSample (0, 0, 1.0f);
    ProcessData d;
    d.channels = const_cast<float**> (longer.getArrayOfWritePointers());
    d.numChannels = 2;
    d.numSamples = 600;
    net.as<NodeBase> ("box")->process (d);
    EXPECT_TRUE (net.log ("c").blocks.empty());
    EXPECT_EQ (longer.getSample (0, 0), 1.0f);
}

TEST (OversamplingContainers, AnIdentityChildGivesWhatTheLibrarysOversamplerGives)
{
    struct Case
    {
        const char* type;
        // Each stage doubles the rate, so three stages make 8x.
        int stages;
    };

    for (const auto& c : std::vector<Case> { { "oversample2x", 1 }, { "oversample4x", 2 }, { "oversample8x", 3 }, { "oversample16x", 4 } })
    {
        for (const auto numChannels : { 1, 2, 8 })
        {
            constexpr int blockSize = 256;
            ProbeNetwork net (boxOf (c.type, { scaleNode ("one", 1.0) }));
            net.prepare (44100.0, blockSize, numChannels);
            ASSERT_FALSE (net->getErrorList().hasErrors());

            // The constructor takes the number of stages, not the factor. The comparison holds
            // only as long as the filter type and the two flags match those the container uses.
            juce::dsp::Oversampling<float> reference ((size_t) numChannels, (size_t) c.stages,
                                                      juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
            reference.initProcessing (blockSize);

            float maxDifference = 0.0f, maxLevel = 0.0f;

            // Several blocks in a row check the filter's memory as well: a container that lost it
            // between blocks would differ from the second block on.
            for (int b = 0; b < 4; ++b)
            {
                juce::AudioBuffer<float> input (numChannels, blockSize);
                fillTestSignal (input, b * blockSize);
                // Both paths work in place, so the reference needs its own copy of the input
                // before either runs.
                juce::AudioBuffer<float> expected (input);

                juce::dsp::AudioBlock<float> direct (expected);
                // Up and straight down again, which is what a child with scale 1.0 and offset 0.0
                // amounts to.
                reference.processSamplesUp (direct);
                reference.processSamplesDown (direct);

                ProcessData d;
                d.channels = const_cast<float**> (input.getArrayOfWritePointers());
                d.numChannels = numChannels;
                d.numSamples = blockSize;
                net->process (d);

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        maxDifference = juce::jmax (maxDifference, std::abs (input.getSample (ch, i) - expected.getSample (ch, i)));
                        maxLevel = juce::jmax (maxLevel, std::abs (input.getSample (ch, i)));
                    }
            }

            EXPECT_LE (maxDifference, 1e-6f) << c.type << " with " << numChannels << " channels";
            // Two silent outputs would also agree, so the level is checked too.
            EXPECT_GT (maxLevel, 0.3f) << c.type << ": the signal came through";
        }
    }
}

TEST (OversamplingContainers, TogglingBypassPreparesAndResetsEveryChild)
{
    for (const auto* type : { "oversample4x", "oversample" })
    {
        ProbeNetwork net (boxOf (type, { logNode ("a"), logNode ("b") }));
        net.prepare (44100.0, 512, 2);
        auto* box = net["box"];
        const auto factor = juce::String (type) == "oversample" ? 2 : 4;

        // The container starts out active, so each of the three steps is a real change.
        for (const auto bypassed : { true, false, true })
        {
            const auto preparesA = net.log ("a").prepares.size(), preparesB = net.log ("b").prepares.size();
            const auto resetsA = net.log ("a").resets, resetsB = net.log ("b").resets;

            box->setBypassed (bypassed);

            // Exactly one preparation per change and child, while for the resets below it is
            // enough that there was at least one.
            EXPECT_EQ (net.log ("a").prepares.size(), preparesA + 1) << type;
            EXPECT_EQ (net.log ("b").prepares.size(), preparesB + 1) << type;
            EXPECT_GT (net.log ("a").resets, resetsA) << type;
            EXPECT_GT (net.log ("b").resets, resetsB) << type;
            EXPECT_EQ (net.log ("b").prepares.back().sampleRate, bypassed ? 44100.0 : 44100.0 * factor) << type;

            net.log ("a").blocks.clear();
            TestBlock block (2, 128, 0.5f);
            net->process (block.data);
            ASSERT_EQ (net.log ("a").blocks.size(), 1u) << type;
            EXPECT_EQ (net.log ("a").blocks[0].numSamples, bypassed ? 128 : 128 * factor) << type;

            if (bypassed)
            {
                // The log children have no fill value and leave the samples alone, so an exact
                // match shows that no filter ran.
                EXPECT_EQ (block.get (1, 100), 0.5f) << type << ": bypassed, the children alone touch the block";
            }
        }
    }
}

TEST (OversamplingContainers, AFactorSetWhileTheNetworkProcessesWaitsForTheMessageThread)
{
    // The sender stands before the container in the chain, so its value arrives in the middle of a
    // block, before the container has had its turn.
    ProbeNetwork net (node ("root", "container.chain",
                            { node ("src", "probe.sender"), node ("box", "container.oversample", { logNode ("c") }) }));
    net.prepare (44100.0, 256, 2);
    auto& box = variable (net);
    net["src"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("box", "Oversampling"), nullptr);
    // Index 1 is "2x", so the children are prepared for 256 x 2 = 512 samples before the test
    // begins.
    box.setOversamplingFactor (1.0);
    ASSERT_EQ (net.log ("c").prepares.back().blockSize, 512);

    // Sent as 1 (normalised: "16x") from inside a block.
    auto prepares = net.log ("c").prepares.size();
    // The source sends once and disarms itself, so the later blocks do not ask for a factor again.
    // A normalised 1 is the top of 0..4, index 4, and so 16x.
    net.as<ProbeSender> ("src")->armed = 1.0;
    TestBlock block (2, 256);
    net->process (block.data);

    // The wish is stored at once, while the prepared factor follows only when the children have
    // been prepared. Until then the two differ, and blocks must run at the prepared one.
    EXPECT_EQ (box.getRequestedFactor(), 16);
    EXPECT_EQ (box.getPreparedFactor(), 2);
    EXPECT_TRUE (box.isPreparationPending());
    EXPECT_EQ (net.log ("c").prepares.size(), prepares) << "nothing prepared on the audio thread";

    // The next block still runs at the factor the children know.
    net.log ("c").blocks.clear();
    TestBlock again (2, 256);
    net->process (again.data);
    // At 16x this block would be 4096 samples long, eight times what the child was last prepared
    // for.
    ASSERT_EQ (net.log ("c").blocks.size(), 1u);
    EXPECT_EQ (net.log ("c").blocks[0].numSamples, 512);

    // The waiting preparation runs on the message thread, so the test has to keep the message loop
    // going for it to happen.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! box.isPreparationPending(); }, 10000))
        << "the message thread prepared the children";
    EXPECT_EQ (net.log ("c").prepares.back().blockSize, 4096);
    EXPECT_EQ (box.getWrapper().getFactor(), 16);

    net.log ("c").blocks.clear();
    TestBlock after (2, 256);
    net->process (after.data);
    ASSERT_EQ (net.log ("c").blocks.size(), 1u);
    EXPECT_EQ (net.log ("c").blocks[0].numSamples, 4096);
    // Covers the whole test: at no point did a block exceed the size the child had been given.
    EXPECT_EQ (net.log ("c").oversized, 0);
}

TEST (OversamplingContainers, ResetClearsTheFilter)
{
    ProbeNetwork net (boxOf ("oversample4x", { scaleNode ("one", 1.0) }));
    net.prepare (44100.0, 64, 1);

    // An impulse leaves a tail in the filter...
    TestBlock impulse (1, 64, 0.0f);
    // Placed four samples before the end, so a good part of the filter's response falls into the
    // next block.
    impulse.buffer.setSample (0, 60, 1.0f);
    net->process (impulse.data);

    TestBlock tail (1, 64, 0.0f);
    net->process (tail.data);
    EXPECT_GT (tail.buffer.getMagnitude (0, 0, 64), 1e-4f);

    // ... that a reset clears.
    net->process (impulse.data);
    // Resets the container alone, between the impulse and the silent block.
    net.as<NodeBase> ("box")->reset();
    TestBlock silent (1, 64, 0.0f);
    net->process (silent.data);
    // Exactly zero, not just small: a tail that merely died away would leave a remainder.
    EXPECT_EQ (silent.buffer.getMagnitude (0, 0, 64), 0.0f);
}

//==============================================================================
TEST (FrameContainers, AMissingChannelReadsSilenceInEveryBlock)
{
    // A mono network leaves the second channel of each frame without a source. The child writes
    // 7.0 there each time, which would show up in the next frame if the silence were not renewed.
    ProbeNetwork net (boxOf ("frame2_block", { frameNode ("f", 7.0) }));
    net.prepare (44100.0, 64, 1);
    auto& box = *net.as<SingleSampleBlock<2>> ("box");
    EXPECT_EQ (box.getNumSilentChannels(), 1);

    // The first two blocks follow each other directly, the third comes after a repeated
    // preparation, the fourth after bypass was switched on and off, and the fifth again without
    // anything in between.
    for (int b = 0; b < 5; ++b)
    {
        // Preparations with the same specs keep the silent channel, which
        // the child wrote into in the block before.
        if (b == 2)
            net.prepare (44100.0, 64, 1);

        if (b == 3)
        {
            net["box"]->setBypassed (true);
            net["box"]->setBypassed (false);
        }

        net.frame ("f").frames.clear();
        TestBlock block (1, 64, 0.25f);
        net->process (block.data);

        const auto& frames = net.frame ("f").frames;
        // One frame per sample, so 64 of them for this block alone, as the list was just cleared.
        ASSERT_EQ (frames.size(), 64u);

        for (const auto& f : frames)
        {
            ASSERT_EQ (f.size(), 2u);
            EXPECT_EQ (f[0], 0.25f);
            EXPECT_EQ (f[1], 0.0f) << "block " << b << ": what the child wrote there before is gone";
        }

        EXPECT_EQ (block.get (0, 63), 0.25f);
    }

    // A stereo block needs no silent channel.
    net.prepare (44100.0, 64, 2);
    // The same node, prepared for two channels, now has a source for each and gives up the silent
    // one.
    EXPECT_EQ (box.getNumSilentChannels(), 0);
}

TEST (FrameContainers, OnlyTheFirstNChannelsAreProcessed)
{
    ProbeNetwork net (boxOf ("frame1_block", { scaleNode ("s", 2.0), frameNode ("f") }));
    net.prepare (44100.0, 32, 2);

    TestBlock block (2, 32, 0.5f);
    net->process (block.data);

    // The first channel is doubled from 0.5 to 1.0, while the second lies beyond the container's
    // single channel and keeps its value.
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (block.get (0, i), 1.0f);
        EXPECT_EQ (block.get (1, i), 0.5f);
    }

    ASSERT_EQ (net.frame ("f").frames.size(), 32u);
    EXPECT_EQ (net.frame ("f").frames[0].size(), 1u);
    // The recording child stands after the scaling one, so it sees 1.0: each frame passes through
    // the children in order.
    EXPECT_EQ (net.frame ("f").frames[0][0], 1.0f);
}

TEST (FrameContainers, BypassedTheChildrenRunOnWholeBlocks)
{
    for (const auto* type : { "frame1_block", "frame2_block" })
    {
        ProbeNetwork net (boxOf (type, { logNode ("c"), frameNode ("f") }));
        net.prepare (44100.0, 512, 2);
        // Children that work on frames are prepared for blocks of one sample.
        EXPECT_EQ (net.log ("c").prepares.back().blockSize, 1) << type;

        net["box"]->setBypassed (true);
        // The bypass changes how the children are called, so they must learn the full block size
        // before a whole block reaches them.
        EXPECT_EQ (net.log ("c").prepares.back().blockSize, 512) << type;

        TestBlock block (2, 200);
        net->process (block.data);
        ASSERT_EQ (net.log ("c").blocks.size(), 1u) << type;
        EXPECT_EQ (net.log ("c").blocks[0].numSamples, 200) << type;
        EXPECT_EQ (net.log ("c").frames, 0) << type;
        EXPECT_TRUE (net.frame ("f").frames.empty()) << type;

        net["box"]->setBypassed (false);
        EXPECT_EQ (net.log ("c").prepares.back().blockSize, 1) << type;
        TestBlock frames (2, 20);
        net->process (frames.data);
        // The counter was still 0 after the bypassed block, so these are the 20 samples of this
        // block, one call each.
        EXPECT_EQ (net.log ("c").frames, 20) << type;
    }
}

TEST (FrameContainers, AOneSampleFeedbackPathGivesTheRecurrenceExactly)
{
    for (const auto* type : { "frame1_block", "frame2_block" })
    {
        const auto numChannels = juce::String (type) == "frame1_block" ? 1 : 2;
        ProbeNetwork net (boxOf (type, { frameNode ("f", {}, true) }));
        net.prepare (44100.0, 64, numChannels);

        // Lives outside the block loop because the feedback runs on across block borders, as it
        // does in the node.
        std::array<float, 2> y {};

        for (int b = 0; b < 3; ++b)
        {
            juce::AudioBuffer<float> input (numChannels, 64);
            fillTestSignal (input, b * 64);
            juce::AudioBuffer<float> expected (input);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < 64; ++i)
                {
                    y[(size_t) c] = expected.getSample (c, i) + y[(size_t) c];
                    expected.setSample (c, i, y[(size_t) c]);
                }

            ProcessData d;
            d.channels = const_cast<float**> (input.getArrayOfWritePointers());
            d.numChannels = numChannels;
            d.numSamples = 64;
            net->process (d);

            // No tolerance is needed: the node does the same float additions in the same order as
            // the loop above.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < 64; ++i)
                    ASSERT_EQ (input.getSample (c, i), expected.getSample (c, i)) << type << " block " << b << " at " << i;
        }
    }
}

TEST (FrameContainers, AFrameOfAnyWidthReachesTheChildrenAsNChannels)
{
    // A frame container inside a frame container: frames of the outer
    // width, the missing channels silent, the extra ones left alone.
    ProbeNetwork net (node ("root", "container.chain",
                            { node ("outer", "container.framex_block", { node ("box", "container.frame2_block", { frameNode ("f", 3.0) }) }) }));
    net.prepare (44100.0, 16, 1);
    TestBlock mono (1, 16, 0.5f);
    net->process (mono.data);
    ASSERT_FALSE (net.frame ("f").frames.empty());
    // The outer container passes on frames of one channel, and the inner one fills them up to two
    // with silence.
    EXPECT_EQ (net.frame ("f").frames[0], (std::vector<float> { 0.5f, 0.0f }));
    // The child's 3.0 went into the filled-up channel, which has no counterpart in the mono block
    // and does not reach it.
    EXPECT_EQ (mono.get (0, 15), 0.5f);

    net.frame ("f").frames.clear();
    net.prepare (44100.0, 16, 3);
    TestBlock three (3, 16, 0.5f);
    net->process (three.data);
    ASSERT_FALSE (net.frame ("f").frames.empty());
    EXPECT_EQ (net.frame ("f").frames[0].size(), 2u);
    // With three channels the child gets the first two and writes 3.0 into the second; the third
    // passes the inner container untouched.
    EXPECT_EQ (three.get (1, 3), 3.0f);
    EXPECT_EQ (three.get (2, 3), 0.5f);
}
