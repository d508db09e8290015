/*
 * Drives three kinds of control node, smoothed parameter, converter and random, by setting their
 * parameters and checking what each one sends. A smoothed node is pulled: a block or frame
 * advances its smoother, and a separate modulation query then hands out the value if there is
 * something new. The converter and the random node push instead, so their tests set an input and
 * collect the values sent. Voice-dependent state is chosen through the handler's voice index,
 * which has to be in place before a set, a block or a query. Some tests build the nodes inside a
 * network, to check registration, stored properties and undo.
 */
#include "nodes/control/Converter.h"
#include "nodes/control/editors/LogicEditors.h"
#include "nodes/control/SmoothedParameter.h"
#include "tests/nodes/control/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// With S = 0, as the float range test uses it, a raw 2.0 comes out as 2.0. With NV = 256 the
// voices have separate glides; with NV = 1 there is a single one.
template <int NV, int S = 1>
using Smoothed = control::smoothed_parameter_pimpl<NV, smoothers::dynamic<NV>, S>;

// A smoothed-parameter node as a plain object, prepared at 44.1 kHz with
// blocks of 512, its parameters set through its own declarations.
template <typename Node>
struct SmoothedProbe
{
    SmoothedProbe (int blockSize = 512)
    {
        // The declarations must exist before the defaults can be sent, and the rate must be known
        // before the default time of 100 ms arrives, so that it becomes 9 steps: 0.1 s * 44100 /
        // 512 = 8.61, rounded.
        node.createParameters (declarations);
        node.prepare ({ 44100.0, blockSize, 1, &handler });

        for (const auto& d : declarations)
            d.callback.call (d.defaultValue);
    }

    void set (const juce::String& name, double v)
    {
        // The first declaration with a matching ID takes the value. An unknown name fails the test
        // at the end of the function instead of passing unnoticed.
        for (const auto& d : declarations)
            if (d.getId() == name)
                return d.callback.call (v);

        ADD_FAILURE() << "no parameter " << name;
    }

    // The value the modulation query reports, if any.
    std::optional<double> modulation()
    {
        // A return of 0 means there is nothing to report, and v is then not read. The query also
        // consumes the report: asking twice without a block in between gives nullopt the second
        // time.
        double v = -1.0;

        if (node.handleModulation (v) == 0)
            return std::nullopt;

        return v;
    }

    // One block (or frame) of the voice, then the query.
    std::optional<double> block (int voice = -1, bool asFrame = false)
    {
        // The index stays set until the query below has run, because each voice has its own
        // pending report. It ends at -1, so a later set is outside any voice unless the test
        // chooses one again.
        handler.voiceIndex = voice;

        if (asFrame)
        {
            std::array<float, 2> f {};
            node.processFrame (f);
        }
        else
        {
            // An empty block is enough: the smoother steps once per process call and needs no
            // audio data.
            ProcessData d;
            node.process (d);
        }

        auto v = modulation();
        handler.voiceIndex = -1;
        return v;
    }

    // Members are built in this order and destroyed in reverse, so the registry and the handler
    // exist before the node and outlive it. The node was given the handler's address in prepare.
    NodeTypeRegistry::Holder registry;
    VoiceHandler handler { true };
    Node node;
    ParameterDataList declarations;
};

// The node tree with a "Mode" stored in its "Properties".
juce::ValueTree withStoredMode (juce::ValueTree tree, const char* mode)
{
    // A ValueTree is a handle to shared data, so the child is added to the caller's tree as well.
    // The null undo managers keep these edits out of any undo history.
    juce::ValueTree properties (PropertyIds::Properties);
    juce::ValueTree property (PropertyIds::Property);
    property.setProperty (PropertyIds::ID, "Mode", nullptr);
    property.setProperty (PropertyIds::Value, mode, nullptr);
    properties.appendChild (property, nullptr);
    tree.appendChild (properties, nullptr);
    return tree;
}

// A smoother that counts its recomputations.
template <int NV>
struct CountingSmoother : public smoothers::dynamic<NV>
{
    // Counts, then does the real work, so the step counts stay those of the ordinary smoother.
    void updateSmoothingTime() override
    {
        ++numUpdates;
        smoothers::dynamic<NV>::updateSmoothingTime();
    }

    int numUpdates = 0;
};
} // namespace

//==============================================================================
TEST (SmoothedParameterNodes, TheNodeReportsOneStepPerBlockAndOnlyChanges)
{
    SmoothedProbe<Smoothed<1>> p;
    EXPECT_EQ (p.block(), std::nullopt) << "nothing moved yet";

    // 100 ms at 86.13 blocks per second: 9 steps, the first still the old
    // value.
    p.set ("Value", 1.0);
    EXPECT_EQ (p.block(), std::nullopt);

    for (int i = 1; i <= 9; ++i)
    {
        const auto v = p.block();
        ASSERT_TRUE (v.has_value()) << "block " << i;
        EXPECT_NEAR (*v, i / 9.0, 1.0e-6);
    }

    EXPECT_EQ (p.block(), std::nullopt) << "the ramp ended: no more reports";

    // Inside a frame container: one step per frame.
    p.set ("Value", 0.0);
    // This first frame still yields the old value, 1.0. The ramp keeps the 9 steps computed for
    // blocks of 512, so the next two frames give 8/9 and 7/9.
    p.block (-1, true);
    EXPECT_NEAR (p.block (-1, true).value_or (-1.0), 8.0 / 9.0, 1.0e-6);
    EXPECT_NEAR (p.block (-1, true).value_or (-1.0), 7.0 / 9.0, 1.0e-6);

    // A reset reports the smoother's value once.
    p.node.reset();
    // The reset falls in the middle of the glide from 1 to 0. The query still shows the last step,
    // 7/9, and only the next block moves to the target 0.
    EXPECT_NEAR (p.modulation().value_or (-1.0), 7.0 / 9.0, 1.0e-6);
    EXPECT_EQ (p.modulation(), std::nullopt);
    EXPECT_EQ (p.block(), 0.0) << "after the reset the target at once";
}

TEST (SmoothedParameterNodes, EnablingJumpsToTheTargetAndDisablingHolds)
{
    SmoothedProbe<Smoothed<1>> p;
    p.set ("Value", 1.0);
    // The first block returns the old value, so the glide becomes visible in the second one as
    // 1/9.
    p.block();
    EXPECT_NEAR (p.block().value_or (-1.0), 1.0 / 9.0, 1.0e-6);

    p.set ("Enabled", 0.0);
    // The target is stored although the node is disabled; the output stays at 1/9 until it is
    // enabled again, and then goes to 0.3 without a ramp.
    p.set ("Value", 0.3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.block(), std::nullopt) << "held while disabled";

    p.set ("Enabled", 1.0);
    EXPECT_NEAR (p.block().value_or (-1.0), 0.3, 1.0e-6) << "jumps to the target";
    EXPECT_EQ (p.block(), std::nullopt);
}

TEST (SmoothedParameterNodes, OnlyANewSmoothingTimeRecomputes)
{
    SmoothedProbe<control::smoothed_parameter_pimpl<1, CountingSmoother<1>, 1>> p;
    // Preparation and the defaults may already have caused recomputations, so the checks compare
    // with this count and not with zero.
    const auto before = p.node.smoother.numUpdates;
    p.set ("SmoothingTime", 100.0);
    EXPECT_EQ (p.node.smoother.numUpdates, before) << "the time it has";
    p.set ("SmoothingTime", 50.0);
    EXPECT_EQ (p.node.smoother.numUpdates, before + 1);
    // 50 ms at 86.13 blocks per second are 4.31 steps, rounded to 4.
    EXPECT_EQ (p.node.smoother.ramp.getState (0).numSteps.load(), 4);
    p.set ("SmoothingTime", std::nan (""));
    EXPECT_EQ (p.node.smoother.numUpdates, before + 1) << "no number: ignored";
}

TEST (SmoothedParameterNodes, TheVoicesOfThePolyphonicBuildGlideApart)
{
    SmoothedProbe<Smoothed<256>> p;

    // Voice 0 starts gliding a block before voice 1; both report every
    // step, also where one reaches the value the other had just sent.
    p.handler.voiceIndex = 0;
    // The set reaches voice 0 alone, because the index is 0 at this moment. The index has to be
    // chosen again before voice 1 is set, since block() puts it back to -1.
    p.set ("Value", 1.0);
    p.block (0);
    p.block (0);
    p.handler.voiceIndex = 1;
    p.set ("Value", 1.0);
    p.block (1);

    for (int i = 1; i <= 8; ++i)
    {
        // Voice 0 is one step ahead: in round 1 it sends 2/9 and voice 1 sends 1/9, in round 2
        // voice 1 sends the same 2/9. If the last sent value were shared by the voices, a step
        // could be mistaken for no change.
        EXPECT_NEAR (p.block (0).value_or (-1.0), (i + 1) / 9.0, 1.0e-6) << "voice 0, block " << i;
        EXPECT_NEAR (p.block (1).value_or (-1.0), i / 9.0, 1.0e-6) << "voice 1, block " << i;
    }

    EXPECT_EQ (p.block (0), std::nullopt);
    EXPECT_NEAR (p.block (1).value_or (-1.0), 1.0, 1.0e-6);
    EXPECT_EQ (p.block (2), std::nullopt) << "voice 2 never moved";

    // A reset outside the rendering: every voice reports its own value.
    p.node.reset();

    // Voice 2 reports too, although it never moved: a reset makes each voice's present value due
    // once. modulation() uses the index as it stands, so the loop sets it.
    for (const auto& [voice, value] : { std::pair { 0, 1.0 }, std::pair { 2, 0.0 }, std::pair { 1, 1.0 } })
    {
        p.handler.voiceIndex = voice;
        EXPECT_EQ (p.modulation(), value) << "voice " << voice;
        EXPECT_EQ (p.modulation(), std::nullopt) << "voice " << voice << ", once";
    }

    p.handler.voiceIndex = -1;
}

TEST (SmoothedParameterNodes, AValueBeyondTheFloatRangeIsIgnored)
{
    // The output is a float: a raw value beyond its range would be sent as
    // an infinity, and in the low pass it would stay in the filter.
    for (const char* mode : { "Low Pass", "Linear Ramp", "NoSmoothing" })
    {
        SCOPED_TRACE (mode);
        SmoothedProbe<Smoothed<1, 0>> p;
        p.node.smoother.onModeChange ("Value", mode);
        // The largest float is about 3.4e38, so both values would become infinite when narrowed
        // from double.
        p.set ("Value", 1.0e39);
        p.set ("Value", -1.0e300);

        // 12 blocks are more than the 9 steps of the linear ramp, so a target wrongly taken would
        // have shown up by now.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (p.block(), std::nullopt) << "block " << i;

        p.set ("Value", 2.0);
        double last = 0.0;

        // The low pass leaves about 0.48 of the distance per step, so from 2.0 it is within 0.001
        // after 11 steps and then gives the exact target. That is why the last report can be
        // compared without a tolerance.
        for (int i = 0; i < 40; ++i)
        {
            const auto v = p.block();

            if (v.has_value())
            {
                EXPECT_TRUE (std::isfinite (*v)) << "block " << i;
                last = *v;
            }
        }

        EXPECT_EQ (last, 2.0);
    }
}

//==============================================================================
TEST (SmoothedParameterNodes, TheLibraryRegistersThemAndTheStoredModeAppliesBeforeTheFirstBlock)
{
    struct Case
    {
        const char* id;
        bool normalised;
    };

    // Declared outside the loops, so the registry outlasts every network built below.
    const NodeTypeRegistry::Holder registry;

    for (const auto& c : { Case { "smoothed_parameter", true }, Case { "smoothed_parameter_unscaled", false } })
    {
        SCOPED_TRACE (c.id);

        for (const bool poly : { true, false })
        {
            // The mode is in the tree before the node is created, and no block is rendered before
            // it is checked.
            EnvelopeNetwork net ({ withStoredMode (node ("s", juce::String ("control.") + c.id), "NoSmoothing") }, poly);
            auto* mod = dynamic_cast<InterpretedModNode*> (net["s"]);
            ASSERT_NE (mod, nullptr) << "a modulation node";
            EXPECT_EQ (mod->getOpaqueNode().isPolyphonic(), poly);
            EXPECT_EQ (mod->getNodeDescription(), "Smoothes an incoming modulation signal");
            EXPECT_EQ (mod->hasNormalisedOutput(), c.normalised);
            // The caller owns the component that is returned; the unique_ptr deletes it at the end
            // of each pass.
            const std::unique_ptr<juce::Component> editor (mod->createExtraComponent());
            EXPECT_NE (dynamic_cast<smoothers::dynamic_base::editor*> (editor.get()), nullptr) << "the smoother's editor";

            const juce::StringArray names { "Value", "SmoothingTime", "Enabled" };
            // Each row holds start, end, interval and initial value. An interval of 0 means
            // continuous, and Enabled has the interval 1, so it is a switch that starts on.
            const double ranges[3][4] = { { 0, 1, 0, 0 }, { 0.1, 1000, 0.1, 100 }, { 0, 1, 1, 1 } };
            ASSERT_EQ (mod->getNumParameters(), 3);

            for (int i = 0; i < 3; ++i)
            {
                auto* param = mod->getParameterFromIndex (i);
                EXPECT_EQ (param->getId(), names[i]);
                const auto r = ParameterRange::fromValueTree (param->getTreeWithValue());
                EXPECT_NEAR (r.rng.start, ranges[i][0], 1e-6);
                EXPECT_NEAR (r.rng.end, ranges[i][1], 1e-6);
                EXPECT_NEAR (r.rng.interval, ranges[i][2], 1e-6);
                EXPECT_NEAR (param->getValue(), ranges[i][3], 1e-6);
                // Only Value is marked unscaled, and only in the unscaled node; the time and the
                // switch keep their ranges in both.
                EXPECT_EQ (NodeTypeRegistry::isUnscaledParameter (param->getTreeWithValue()), ! c.normalised && i == 0);
            }

            auto* object = dynamic_cast<control::smoothed_parameter_base*> (mod->getOpaqueNode().motherNode);
            ASSERT_NE (object, nullptr);
            auto* smoother = dynamic_cast<smoothers::dynamic_base*> (object->getSmootherObject());
            ASSERT_NE (smoother, nullptr);
            EXPECT_EQ (smoother->getCurrentMode(), smoothers::dynamic_base::NoSmoothing);

            // Changing the property selects the mode at once.
            net["s"]->setPropertyValue ("Mode", "Low Pass");
            EXPECT_EQ (smoother->getCurrentMode(), smoothers::dynamic_base::LowPass);
        }

        EXPECT_TRUE (NodeTypeRegistry::hasProperty (c.id, "IsPolyphonic"));
        EXPECT_TRUE (NodeTypeRegistry::hasProperty (c.id, "HasModeTemplateArgument"));
        EXPECT_TRUE (NodeTypeRegistry::hasProperty (c.id, "TemplateArgumentIsPolyphonic"));
        EXPECT_EQ (NodeTypeRegistry::getModeNamespace (c.id), "smoothers");
        EXPECT_EQ (NodeTypeRegistry::hasProperty (c.id, "UseUnnormalisedModulation"), ! c.normalised);
        EXPECT_FALSE (NodeTypeRegistry::hasProperty (c.id, "IsControlNode"));
    }
}

//==============================================================================
TEST (ConverterNode, SendsTheConversionOfItsModeAt44100Hz)
{
    using Node = control::converter<holder, conversion_logic::dynamic>;

    // An empty "sent" means that nothing at all may go out, which differs from sending 0.
    // "prepared" is false where the node has to work without a sample rate.
    struct Case
    {
        const char* mode;
        double input;
        std::optional<double> sent;
        bool prepared = true;
    };

    const auto none = std::optional<double>();
    // Ordinary rows follow the formula: 500 ms give 1000 / 500 = 2 Hz, 441 Hz give 44100 / 441 =
    // 100 samples. Edge rows fix the exceptions: 0.5 ms give 60000 BPM, not 120000, and 0.001 Hz
    // gives 0 samples, not 44.1 million. A result that is not finite is not sent, as for 1000 /
    // 1e-310. Mode names are case-sensitive, and an unknown one passes the input through.
    const std::vector<Case> cases {
        { "Ms2Freq", 0, 0 }, { "Ms2Freq", 500, 2 },
        { "Freq2Ms", 0, 0 }, { "Freq2Ms", 500, 2 },
        { "Freq2Samples", 441, 100 }, { "Freq2Samples", 0.001, 0 }, { "Freq2Samples", 0.002, 22050000 },
        { "Ms2Samples", 10, 441 }, { "Ms2Samples", 10, 0, false },
        { "Samples2Ms", 441, 10 }, { "Samples2Ms", 441, 0, false },
        { "Ms2BPM", 0.5, 60000 }, { "Ms2BPM", 500, 120 },
        { "Pitch2St", 2, 12 }, { "Pitch2St", 0, none }, { "Pitch2St", -1, none },
        { "St2Pitch", 12, 2 }, { "St2Pitch", 1.0e308, none },
        { "Pitch2Cent", 2, 1200 }, { "Pitch2Cent", 0, none }, { "Pitch2Cent", -1, none },
        { "Cent2Pitch", 1200, 2 },
        { "Midi2Freq", 69.0 / 127.0, 440 }, { "Midi2Freq", 60.0 / 127.0, 261.6256 },
        { "Freq2Norm", 20000, 1 },
        { "Gain2dB", 0, -100 }, { "Gain2dB", 1, 0 }, { "Gain2dB", 1.0e-6, -100 }, { "Gain2dB", -1, -100 },
        { "db2Gain", -100, 0 }, { "db2Gain", 6, 1.995262 }, { "db2Gain", 0, 1 },
        { "Sideways", 0.3, 0.3 }, { "ms2freq", 500, 500 },
        // An input that is no number sends nothing in any mode.
        { "Gain2dB", std::nan (""), none }, { "db2Gain", std::nan (""), none }, { "Freq2Samples", std::nan (""), none },
        { "Ms2BPM", std::nan (""), none }, { "Sideways", std::nan (""), none }, { "Ms2Samples", HUGE_VAL, none },
        { "Ms2Freq", 1.0e-310, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.input) + (c.prepared ? "" : " unprepared"));
        // A new probe per case, so no last input is left over that a preparation would send again.
        ControlProbe<Node> p;

        if (c.prepared)
            p.prepare();

        // The mode has to be set before the value, because the value is converted as it arrives.
        p.node->logic.setMode ("Value", c.mode);
        p.set ("Value", c.input);
        const auto sent = p.take();

        if (! c.sent.has_value())
        {
            EXPECT_TRUE (sent.empty());
            continue;
        }

        ASSERT_EQ (sent.size(), 1u);
        // The relative part suits large results, such as 220.5 for 22050000; the absolute part
        // leaves some room where 0 is expected.
        EXPECT_NEAR (sent[0], *c.sent, std::abs (*c.sent) * 1.0e-5 + 1.0e-9);
        EXPECT_EQ (p.node->getLastInput(), c.input);
    }
}

TEST (ConverterNode, APreparationResendsTheLastInputAtTheNewRate)
{
    ControlProbe<control::converter<holder, conversion_logic::dynamic>> p;
    p.node->logic.setMode ("Value", "Ms2Samples");
    p.prepare();
    EXPECT_TRUE (p.take().empty()) << "no input yet: nothing";

    p.set ("Value", 10.0);
    // 10 ms at 44100 Hz are 441 samples; the preparation at 48000 Hz below turns the same stored
    // input into 480.
    EXPECT_EQ (p.take(), std::vector<double> { 441.0 });
    EXPECT_TRUE (p.node->takeChanged());
    EXPECT_FALSE (p.node->takeChanged());

    // An input that is no number is not kept for the resend either.
    p.set ("Value", std::nan (""));
    EXPECT_TRUE (p.take().empty());
    // Clears the flag whatever the last set did to it, so the final check sees the effect of the
    // resend alone.
    p.node->takeChanged();

    p.node->prepare ({ 48000.0, 64, 1, &p.handler });
    EXPECT_EQ (p.take(), std::vector<double> { 480.0 });
    EXPECT_FALSE (p.node->takeChanged()) << "a resend is no new input";
}

TEST (ConverterNode, TheModePropertyIsCreatedThroughTheUndoManagerAndFollowed)
{
    EnvelopeNetwork net ({}, false);
    net->setUndoEnabled (true);
    auto* um = net->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Starts a separate transaction, so the creation below can be undone as a unit.
    um->beginNewTransaction();

    auto* n = net->createFromValueTree (false, node ("conv", "control.converter"));
    ASSERT_NE (n, nullptr);
    // The object pointer is untyped, so this cast is unchecked and must name exactly the class
    // registered for "control.converter".
    auto& c = *static_cast<control::converter<holder, conversion_logic::dynamic>*> (
        dynamic_cast<InterpretedCableNode*> (n)->getOpaqueNode().getObjectPtr());

    auto modeTree = n->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode");
    ASSERT_TRUE (modeTree.isValid());
    EXPECT_EQ (modeTree[PropertyIds::Value].toString(), "Ms2Freq");
    EXPECT_EQ (c.logic.getModeIndex(), conversion_logic::dynamic::Ms2Freq);
    EXPECT_TRUE (um->canUndo());

    n->setPropertyValue ("Mode", "Gain2dB");
    EXPECT_EQ (c.logic.getModeIndex(), conversion_logic::dynamic::Gain2dB);
    n->setPropertyValue ("Mode", "Nothing");
    // An unknown name selects no mode, index -1; it does not keep Gain2dB.
    EXPECT_EQ (c.logic.getModeIndex(), -1);

    um->beginNewTransaction();
    um->undo();
    // If the first undo has already taken everything back, this one finds nothing to undo and
    // merely returns false.
    um->undo();
    EXPECT_FALSE (n->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").isValid())
        << "the property was created through the network's undo manager";

    // A mode stored before creation is applied before the first value.
    NodeBase::Ptr n2 = net->createFromValueTree (false, withStoredMode (node ("conv2", "control.converter"), "Freq2Ms"));
    ASSERT_NE (n2, nullptr);
    auto& c2 = *static_cast<control::converter<holder, conversion_logic::dynamic>*> (
        dynamic_cast<InterpretedCableNode*> (n2.get())->getOpaqueNode().getObjectPtr());
    EXPECT_EQ (c2.logic.getModeIndex(), conversion_logic::dynamic::Freq2Ms);
}

//==============================================================================
TEST (RandomNode, EverySetSendsANewValueOfTheGeneratorsSequence)
{
    ControlProbe<control::random<holder>> p;
    p.set ("Value", 0.5);
    // Setting the same value again must still send: the input acts as a trigger and equal values
    // are not filtered out.
    p.set ("Value", 0.5);
    const auto sent = p.take();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_NE (sent[0], sent[1]);

    for (auto v : sent)
    {
        EXPECT_GE (v, 0.0);
        EXPECT_LT (v, 1.0);
    }

    // From a known seed: the sequence of juce::Random and of the formula.
    for (const int64_t seed : { int64_t (1), int64_t (12345), int64_t (0x7fffffffffffLL) })
    {
        NodeTypeRegistry::Holder registry;
        control::random<holder> r (seed);
        juce::Random reference (seed);
        auto s = (uint64_t) seed;

        for (int i = 0; i < 5; ++i)
        {
            // The product can exceed 64 bits, but unsigned arithmetic wraps modulo 2^64, a
            // multiple of 2^48, so the remainder is still right.
            s = (s * 25214903917ULL + 11) % (1ULL << 48);
            // Takes the upper 32 of the 48 bits and scales them to 0..1, with 1 excluded. For seed
            // 1, s becomes 25214903928, shifted 384748, and the value is about 0.0000896. A double
            // holds every such result exactly, so the comparisons need no tolerance.
            const auto expected = (double) (uint32_t) (s >> 16) * std::pow (2.0, -32);
            const auto v = r.next();
            EXPECT_EQ (v, expected) << seed << " step " << i;
            EXPECT_EQ (v, reference.nextDouble()) << seed << " step " << i;
        }
    }
}
