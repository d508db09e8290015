// The "jdsp" library: the delay lines, the panner, chorus, Linkwitz-Riley
// filter and compressor over JUCE's DSP module, and the placeholder that
// polyphonic networks get for the types without a polyphonic form.

#include "frontend/events/VantorEventBuffer.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/IllegalPoly.h"
#include "nodes/jdsp/DelayNodes.h"
#include "nodes/jdsp/JdspNodes.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/filters/FilterTestSupport.h"
#include "tests/nodes/network/NodeObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nodalis::test
{
namespace
{

using vantor::test::noiseBuffer;

//==============================================================================
TEST (JdspLibrary, RegistersItsTypesInOrderWithTheirBuildsAndParameters)
{
    // Stays until the hasProperty queries at the end, which run after the networks of this test
    // are gone.
    const NodeTypeRegistry::Holder registry;

    {
        TestNetwork net (chainOf ({}));
        jdsp::Factory library (net.network.get());
        EXPECT_EQ (library.getModuleList(), juce::StringArray ({ "jdsp.jchorus", "jdsp.jlinkwitzriley", "jdsp.jdelay", "jdsp.jdelay_thiran",
                                                                 "jdsp.jdelay_cubic", "jdsp.jcompressor", "jdsp.jpanner" }));
        // Four types have a real polyphonic build and two, the chorus and the compressor, get the
        // placeholder, which also counts as a polyphonic item.
        EXPECT_EQ (library.polyNodes.size(), 6) << "every type but the filter has a polyphonic item";
    }

    // The two flags separate three outcomes in a polyphonic network: a real polyphonic build, the
    // placeholder, or, with both false, the ordinary one-voice node.
    struct Case
    {
        const char* id;
        juce::StringArray parameters;
        bool polyIsPlaceholder;
        bool hasPolyBuild;
    };

    const Case cases[] = {
        { "jchorus", { "CentreDelay", "Depth", "Feedback", "Rate", "Mix" }, true, false },
        { "jlinkwitzriley", { "Frequency", "Type" }, false, false },
        { "jdelay", { "Limit", "DelayTime" }, false, true },
        { "jdelay_thiran", { "Limit", "DelayTime" }, false, true },
        { "jdelay_cubic", { "Limit", "DelayTime" }, false, true },
        { "jcompressor", { "Treshold", "Ratio", "Attack", "Release" }, true, false },
        { "jpanner", { "Pan", "Rule" }, false, true },
    };

    for (const auto& c : cases)
    {
        for (bool polyphonic : { false, true })
        {
            SCOPED_TRACE (std::string (c.id) + (polyphonic ? " (polyphonic network)" : " (monophonic network)"));
            TestNetwork net (chainOf ({ node ("n", juce::String ("jdsp.") + c.id) }), polyphonic);
            auto* n = net["n"];
            ASSERT_NE (n, nullptr);

            EXPECT_EQ (parameterNames (n), c.parameters);
            // The placeholder reports itself as polyphonic as well, so jchorus expects true in a
            // polyphonic network although it has no such build. The filter expects false in both
            // networks.
            EXPECT_EQ (n->isPolyphonic(), polyphonic && (c.hasPolyBuild || c.polyIsPlaceholder));

            // The description is how the placeholder can be told from the real node, since its
            // parameters are the same.
            if (polyphonic && c.polyIsPlaceholder)
                EXPECT_EQ (n->getNodeDescription(), "(not available in a poly network)");
            else
                EXPECT_NE (n->getNodeDescription(), "(not available in a poly network)");
        }
    }

    // The registry is asked with the bare type name, without the "jdsp." prefix used in node
    // paths.
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("jpanner", "IsPolyphonic"));
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("jdelay_cubic", "IsPolyphonic"));
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("illegal_poly", "IsPolyphonic"));
    // The polyphony seen for the chorus above belongs to the placeholder type, not to the chorus.
    EXPECT_FALSE (NodeTypeRegistry::hasProperty ("jchorus", "IsPolyphonic"));
}

TEST (JdspLibrary, ThePlaceholderRefusesToPrepareAndKeepsItsValues)
{
    // Declared ahead of the network that receives its address, so it outlives the network.
    MessageWindowRecorder recorder;
    juce::ValueTree saved;

    {
        TestNetwork net (chainOf ({ node ("chorus", "jdsp.jchorus"), node ("comp", "jdsp.jcompressor") }), true, &recorder);
        auto* chorus = net["chorus"];
        auto* comp = net["comp"];
        ASSERT_TRUE (chorus != nullptr && comp != nullptr);

        // Set before the failing prepare, so the values have to survive both the error and the
        // save further down.
        chorus->getParameterFromName ("Depth")->setValueSync (0.75);
        comp->getParameterFromName ("Ratio")->setValueSync (4.0);

        net->setNumChannels (2);
        net->prepareToPlay (44100.0, 512);

        EXPECT_TRUE (net->getErrorList().hasErrors());
        EXPECT_EQ (net->getErrorList().getCurrentErrorCode(), 15);
        // Each placeholder has its own message, so the second is reported too, although the first
        // already stops the network from running.
        EXPECT_TRUE (net->getErrorList().getErrorMessageForNode (chorus).contains ("Can't use this node in a polyphonic network"));
        EXPECT_TRUE (net->getErrorList().getErrorMessageForNode (comp).contains ("Can't use this node in a polyphonic network"));

        // The network passes its blocks unprocessed.
        auto b = noiseBuffer (2, 512, 3);
        // A real copy of the samples: process works in place, and the check needs the untouched
        // input.
        const auto input = b;
        vantor::VantorEventBuffer events;
        net->process (b, events);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (b.getSample (c, i), input.getSample (c, i));

        // The compressor's slot is there, at the wrapped node's offset.
        EXPECT_TRUE (comp->getValueTree().getChildWithName ("ComplexData").isValid());
        using Placeholder = wrap::illegal_poly<wrap::data<jdsp::jcompressor, data::dynamic::displaybuffer>>;
        auto& placeholder = objectIn<Placeholder> (comp);
        // The slot offset is counted in bytes from the start of the outer object. Code that knows
        // only that address and the offset must land on the slot of the compressor inside the
        // placeholder; a wrapper that moved the inner object without adjusting the offset would
        // break this.
        EXPECT_EQ ((char*) &placeholder + Placeholder::getDataSlotOffset(), (char*) placeholder.getWrappedObject().getDataSlot());

        // createCopy makes a deep copy, so the saved state no longer depends on the network, which
        // ends with this block.
        saved = net->getValueTree().createCopy();
    }

    // Restored as a polyphonic network again, so the values pass from placeholder to placeholder
    // and never touch a working chorus or compressor.
    TestNetwork restored (saved, true);
    EXPECT_DOUBLE_EQ (restored["chorus"]->getParameterFromName ("Depth")->getValue(), 0.75);
    EXPECT_DOUBLE_EQ (restored["comp"]->getParameterFromName ("Ratio")->getValue(), 4.0);
}

TEST (JdspLibrary, TheFilterInAPolyphonicNetworkIsTheOneVoiceNodeAndPrepares)
{
    TestNetwork net (chainOf ({ node ("lr", "jdsp.jlinkwitzriley") }), true);
    auto* n = net["lr"];
    ASSERT_NE (n, nullptr);
    EXPECT_FALSE (n->isPolyphonic());

    net->setNumChannels (2);
    net->prepareToPlay (48000.0, 256);
    EXPECT_FALSE (net->getErrorList().hasErrors()) << net->getErrorList().getErrorMessageForNode (nullptr);

    // The type has no illegal_poly around it: the same wrapped node that a monophonic network
    // holds.
    auto& lr = objectIn<wrap::data<jdsp::jlinkwitzriley, data::dynamic::filter>> (n);
    EXPECT_EQ (lr.getSampleRate(), 48000.0);
    ASSERT_NE (lr.getBoundFilterData(), nullptr);
    // The rate has to reach the bound filter data as well as the node, because the display works
    // from that object.
    EXPECT_EQ (lr.getBoundFilterData()->getSampleRate(), 48000.0);
}

//==============================================================================
// The three interpolations in both builds.
template <class Node>
void checkDelayLine (double maxMs)
{
    {
        Node d;
        // Stands in for what a network does when it creates the node: each parameter gets its
        // default through its setter.
        setDefaults (d);
        EXPECT_EQ (d.getPendingLimit(), maxMs) << "the default Limit is the range's end";
        EXPECT_EQ (d.getPendingDelayTime(), 0.0);

        d.setDelayTime (10.0);
        d.prepare (specsAt (48000.0));
        // 10 ms at 48 samples per millisecond make 480 samples.
        EXPECT_FLOAT_EQ (d.getAppliedDelay (0), 480.0f);
        // The size follows the range, not the 10 ms in use: 48000 samples for a range of 1000 ms
        // and 1440 for 30 ms. A later, longer delay thus needs no new memory.
        EXPECT_EQ (d.getLineSize (0), (int) std::ceil (maxMs * 48.0)) << "sized once for the whole range";
    }

    {
        Node d;
        d.setLimit (10.0);
        d.setDelayTime (20.0);
        // The limit of 10 ms wins over the delay of 20 ms, so 480 samples are applied and not 960.
        d.prepare (specsAt (48000.0));
        EXPECT_FLOAT_EQ (d.getAppliedDelay (0), 480.0f) << "the limit caps the delay";

        d.setDelayTime (5.0);
        // getDelayInSamples follows the setters immediately, while getAppliedDelay shows what the
        // line itself has been given. Here 5 ms is below the limit and gives 240.
        EXPECT_FLOAT_EQ (d.getDelayInSamples (0), 240.0f);
        d.setLimit (1000.0);
        d.setDelayTime (1000.0);
        // In the 30 ms build both settings exceed the range, so the result is 1440 samples; in the
        // 1000 ms build the same values give the full 48000.
        EXPECT_FLOAT_EQ (d.getDelayInSamples (0), (float) (maxMs * 48.0)) << "never above the line's size";

        // Negative and non-finite times all mean no delay. Infinity in particular becomes 0 and is
        // not capped to the limit.
        for (double bad : { -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        {
            d.setDelayTime (bad);
            EXPECT_EQ (d.getDelayInSamples (0), 0.0f) << bad;
        }

        // A block hands the values over; the line's size stays.
        const auto size = d.getLineSize (0);
        d.setDelayTime (2.0);
        auto b = noiseBuffer (2, 64);
        // Processing is the step that moves the new time into the line: 2 ms become 96 samples
        // only after a block has run.
        processBuffer (d, b);
        EXPECT_FLOAT_EQ (d.getAppliedDelay (0), 96.0f);
        EXPECT_EQ (d.getLineSize (0), size);
    }

    {
        Node d;
        d.setLimit (1000.0);
        d.setDelayTime (1000.0);
        // Without a rate, milliseconds can't be turned into samples. Both settings must wait
        // unchanged for the next prepare and not be used up by this one.
        d.prepare (specsAt (0.0));
        EXPECT_EQ (d.getPendingLimit(), 1000.0) << "a prepare at rate 0 keeps both pending";
        EXPECT_EQ (d.getPendingDelayTime(), 1000.0);

        d.prepare (specsAt (44100.0));
        // A pending limit of -1 means that nothing is waiting any more.
        EXPECT_EQ (d.getPendingLimit(), -1.0);
        // 1000 ms at 44.1 samples per millisecond give 44100 in the one-voice build; the 30 ms
        // build stops at 1323.
        EXPECT_FLOAT_EQ (d.getAppliedDelay (0), (float) juce::jmin (44100.0, maxMs * 44.1));
    }
}

// The one-voice builds cover 1000 ms and the 256-voice builds 30 ms. The helper uses the same
// settings for both, so its larger values stay within one range and hit the cap of the other.
TEST (JdspDelay, TimesWaitForTheRateAndLimitCapsTheDelay)
{
    {
        SCOPED_TRACE ("linear");
        checkDelayLine<jdsp::jdelay<1>> (1000.0);
        checkDelayLine<jdsp::jdelay<256>> (30.0);
    }
    {
        SCOPED_TRACE ("thiran");
        checkDelayLine<jdsp::jdelay_thiran<1>> (1000.0);
        checkDelayLine<jdsp::jdelay_thiran<256>> (30.0);
    }
    {
        SCOPED_TRACE ("cubic");
        checkDelayLine<jdsp::jdelay_cubic<1>> (1000.0);
        checkDelayLine<jdsp::jdelay_cubic<256>> (30.0);
    }
}

TEST (JdspDelay, TheRangesOfBothBuilds)
{
    TestNetwork mono (chainOf ({ node ("d", "jdsp.jdelay") }));
    TestNetwork poly (chainOf ({ node ("d", "jdsp.jdelay") }), true);

    EXPECT_EQ (mono["d"]->getParameterFromName ("Limit")->getValue(), 1000.0);
    EXPECT_EQ (mono["d"]->getParameterFromName ("DelayTime")->getValue(), 0.0);
    // A longer default would lie outside the shorter polyphonic range.
    EXPECT_EQ (poly["d"]->getParameterFromName ("Limit")->getValue(), 30.0);

    ParameterDataList monoList, polyList;
    jdsp::jdelay<1>().createParameters (monoList);
    jdsp::jdelay<256>().createParameters (polyList);
    // Entry 1 is DelayTime; Limit comes first in the list.
    EXPECT_EQ (monoList[1].max, 1000.0f);
    // 0.30103 is log(0.5) / log(0.1). By JUCE's skew rule this puts a tenth of the range at the
    // middle of the control, 100 ms for a range from 0 to 1000. The short polyphonic range is
    // linear, with a skew of 1.
    EXPECT_NEAR (monoList[1].skew, 0.30103f, 1.0e-4f);
    EXPECT_EQ (polyList[1].max, 30.0f);
    EXPECT_EQ (polyList[1].skew, 1.0f);
}

TEST (JdspDelay, ACubicDelayOfTenAndAHalfSamplesIsJucesLagrangeLine)
{
    jdsp::jdelay_cubic<1> node;
    // Time in milliseconds that comes to exactly 10.5 samples at 48 kHz. The half sample makes the
    // interpolation do real work; a whole delay would hide a wrong kernel.
    node.setDelayTime (10.5 / 48.0);
    node.prepare (specsAt (48000.0, 2, 256));
    EXPECT_FLOAT_EQ (node.getAppliedDelay (0), 10.5f);

    // The maximum of 1024 is far above the delay, so the reference never comes near the end of its
    // buffer.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference (1024);
    reference.prepare ({ 48000.0, 256, 2 });
    reference.setDelay (10.5f);

    auto viaNode = noiseBuffer (2, 1024, 5);
    auto direct = viaNode;
    processBuffer (node, viaNode);

    juce::dsp::AudioBlock<float> block (direct);
    reference.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR (viaNode.getSample (c, i), direct.getSample (c, i), 1.0e-6f) << c << " " << i;
}

// At the top of the range the cubic interpolation reads two samples beyond
// the whole delay: a line sized exactly for the range would wrap round and
// mix the newest input into the output. Compared with a JUCE line of ample
// size, for both builds.
template <class Node>
void checkCubicAtTheTopOfTheRange()
{
    // The longest delay in samples: 48000 for the one-voice build and 1440 for the 256-voice
    // build.
    const auto top = (float) (Node::maxTimeMs * 48.0);

    // Two fractional delays whose neighbouring samples reach the end of the line, and the full
    // length itself.
    for (float delay : { top - 0.5f, top - 1.25f, top })
    {
        SCOPED_TRACE (delay);
        Node node;
        node.setDelayTime (Node::maxTimeMs);
        node.prepare (specsAt (48000.0, 1, 512));
        // Changed after prepare, so the line is already sized and the tested delay arrives with
        // the first block.
        node.setDelayTime ((double) delay / 48.0);

        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference ((int) top + 64);
        reference.prepare ({ 48000.0, 512, 1 });
        // The reference takes the delay the node worked out, not the nominal one, so rounding
        // between milliseconds and samples can't show up as a difference in the audio. The next
        // check keeps that rounding below a hundredth of a sample.
        reference.setDelay (node.getDelayInSamples (0));
        EXPECT_NEAR (node.getDelayInSamples (0), delay, 1.0e-2f);

        // The block is shorter than even the smallest delay tested, 1438.75 samples, so the
        // reference output is silent throughout. A read that wraps round to fresh input would
        // stand out as noise.
        auto viaNode = noiseBuffer (1, 512, 11);
        auto direct = viaNode;
        processBuffer (node, viaNode);
        juce::dsp::AudioBlock<float> block (direct);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (viaNode.getSample (0, i), direct.getSample (0, i), 1.0e-6f) << "sample " << i;
    }
}

TEST (JdspDelay, TheCubicLineAtTheTopOfItsRangeReadsNoWrappedSamples)
{
    checkCubicAtTheTopOfTheRange<jdsp::jdelay_cubic<1>>();
    checkCubicAtTheTopOfTheRange<jdsp::jdelay_cubic<256>>();
}

// Changing a setting while voice `voice` renders touches that voice only;
// outside the rendering every voice.
template <class Node, typename Set, typename Get>
void checkVoiceAddressing (int voice, Set set, Get get)
{
    // The voice passed in must not be 0, because voice 0 serves below as the sample for the voices
    // that should have stayed unchanged.
    Node node;
    VoiceHandler handler (true);
    node.prepare (specsAt (44100.0, 2, 512, &handler));

    // No voice is rendering yet, so this gives all voices the same starting value.
    set (node, 0.5);

    {
        // The handler reports this voice as the rendering one until the scope ends; the setter
        // relies on that to pick its target.
        VoiceHandler::ScopedVoiceSetter rendering (handler, voice);
        set (node, 0.25);
    }

    // The changed voice is compared with itself here, so this loop only proves that the others
    // still agree with voice 0.
    for (int v = 0; v < Node::NumVoices; ++v)
        ASSERT_EQ (get (node, v), v == voice ? get (node, voice) : get (node, 0)) << v;

    // Needed beside the loop above, which would also pass if the inner call had reached no voice
    // or all of them. The modulo keeps the neighbour valid for the last voice.
    EXPECT_NE (get (node, voice), get (node, (voice + 1) % Node::NumVoices));

    // Also overwrites the single voice's 0.25, so no voice keeps a private value once a change
    // comes from outside.
    set (node, 0.75);

    for (int v = 0; v < Node::NumVoices; ++v)
        ASSERT_EQ (get (node, v), get (node, 0)) << "all voices from outside the rendering: " << v;
}

TEST (JdspDelay, ASettingWhileAVoiceRendersReachesThatVoiceOnly)
{
    // The factor turns 0.5, 0.25 and 0.75 into 5, 2.5 and 7.5 ms, which stay within the 30 ms of
    // this build. Larger times would be capped to the same delay and could no longer be told
    // apart.
    checkVoiceAddressing<jdsp::jdelay<256>> (
        5, [] (auto& n, double v) { n.setDelayTime (v * 10.0); }, [] (auto& n, int v) { return n.getDelayInSamples (v); });

    checkVoiceAddressing<jdsp::jpanner<256>> (
        3, [] (auto& n, double v) { n.setPan (v); }, [] (auto& n, int v) { return n.getPan (v); });
}

//==============================================================================
TEST (JdspPanner, EveryRuleGivesJucesGains)
{
    // The rule numbers are cast straight to JUCE's enum for the reference, so the node's order of
    // rules has to match that enum.
    for (int rule = 0; rule < 7; ++rule)
    {
        SCOPED_TRACE (jdsp::jpanner<1>::getRuleNames()[rule]);

        for (float pan : { -1.0f, -0.3f, 0.0f, 0.6f, 1.0f })
        {
            jdsp::jpanner<1> node;
            // Rule and pan are set before prepare on both sides. Preparing puts the gains at their
            // targets, so no ramp runs and the samples can be compared for exact equality.
            node.setRule (rule);
            node.setPan (pan);
            node.prepare (specsAt (44100.0));

            juce::dsp::Panner<float> reference;
            reference.setRule ((juce::dsp::PannerRule) rule);
            reference.setPan (pan);
            reference.prepare ({ 44100.0, 512, 2 });

            auto viaNode = noiseBuffer (2, 512, 7);
            auto direct = viaNode;
            processBuffer (node, viaNode);
            juce::dsp::AudioBlock<float> block (direct);
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (viaNode.getSample (c, i), direct.getSample (c, i)) << "pan " << pan << ", channel " << c;
        }
    }
}

TEST (JdspPanner, BalancedFullRightSilencesTheLeftAfterTheRampAndMonoPasses)
{
    TestNetwork net (chainOf ({ node ("p", "jdsp.jpanner") }));
    auto* n = net["p"];
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->getParameterFromName ("Rule")->getValue(), 1.0) << "Balanced by default";

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    // Set after prepare, unlike in the test above, so the gains have to travel from the centre and
    // the ramp really runs.
    n->getParameterFromName ("Pan")->setValueAsync (1.0);

    // 50 ms ramp: 2205 samples, then five more blocks.
    vantor::VantorEventBuffer events;
    auto b = vantor::test::constantBuffer (2, 512, 0.5f);

    for (int k = 0; k < 10; ++k)
    {
        // Refilled in each round because process overwrites the buffer. Feeding the output back in
        // would make the left channel fade even with a gain that never reached 0.
        b = vantor::test::constantBuffer (2, 512, 0.5f);
        net->process (b, events);
    }

    // Only the tenth block is left in the buffer. The ramp ends within the fifth, at sample 2205
    // of 2560, so the left gain is exactly 0 and the right channel keeps its full level.
    EXPECT_EQ (b.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_FLOAT_EQ (b.getSample (1, 511), 0.5f);

    // Mono blocks and frames pass unchanged.
    jdsp::jpanner<1> mono;
    // Full right would silence a left channel, so a mono signal treated as one would come out as
    // zeros.
    mono.setPan (1.0);
    mono.prepare (specsAt (44100.0, 1));
    auto m = noiseBuffer (1, 256, 9);
    const auto input = m;
    processBuffer (mono, m);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (m.getSample (0, i), input.getSample (0, i));

    std::array<float, 1> frame { 0.3f };
    mono.processFrame (frame);
    EXPECT_EQ (frame[0], 0.3f);
}

//==============================================================================
TEST (JdspChorusFilterCompressor, TheSettersKeepTheirValuesInRange)
{
    jdsp::jchorus chorus;
    // Values outside the range are moved to its nearest end: 100 becomes 99.9 and 0 becomes 1.
    chorus.setCentreDelay (100.0);
    EXPECT_FLOAT_EQ (chorus.getSettings().centreDelay.get(), 99.9f);
    chorus.setCentreDelay (0.0);
    EXPECT_FLOAT_EQ (chorus.getSettings().centreDelay.get(), 1.0f);
    // The setting is already 1.0 at this point, so the check shows that NaN is not stored,
    // whichever way the setter avoids it.
    chorus.setCentreDelay (std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ (chorus.getSettings().centreDelay.get(), 1.0f);

    jdsp::jlinkwitzriley lr;
    lr.setFrequency (5000.0);

    // Unlike the chorus, the filter drops a bad frequency and keeps the former one. The limits 20
    // and 20000 are themselves excluded, while 19999 just below is accepted.
    for (double ignored : { 20.0, 20000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        lr.setFrequency (ignored);
        EXPECT_EQ (lr.getFrequency(), 5000.0f) << ignored;
    }

    lr.setFrequency (19999.0);
    EXPECT_EQ (lr.getFrequency(), 19999.0f);

    jdsp::jcompressor comp;
    // A ratio below 1 would expand instead of compress, so it is raised to 1.
    comp.setRatio (0.5);
    EXPECT_EQ (comp.getSettings().ratio.get(), 1.0f);
}

TEST (JdspChorusFilterCompressor, TheFilterShowsItsCurveOnceItKnowsTheRate)
{
    TestNetwork net (chainOf ({ node ("lr", "jdsp.jlinkwitzriley") }));
    auto& lr = objectIn<wrap::data<jdsp::jlinkwitzriley, data::dynamic::filter>> (net["lr"]);

    // Coefficients depend on the sample rate, so before prepare the curve has to be empty and not
    // computed from a made-up rate.
    EXPECT_TRUE (lr.getCurveCoefficients().isEmpty()) << "no rate yet";

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);

    // Type 2 is the all-pass. It alters only the phase, so its magnitude must be 1 at each tested
    // frequency.
    net["lr"]->getParameterFromName ("Type")->setValueAsync (2.0);
    const auto ap = lr.getCurveCoefficients();
    ASSERT_FALSE (ap.isEmpty());

    for (double f : { 0.001, 0.01, 0.05, 0.2, 0.45 })
        EXPECT_NEAR (vantor::test::biquadMagnitude (ap.coefficients, f), 1.0, 1.0e-3) << "all-pass at " << f;

    // Type 0 is the low-pass: unchanged at the bottom and almost nothing left near the top. The
    // earlier result is a copy, so this change does not affect it.
    net["lr"]->getParameterFromName ("Type")->setValueAsync (0.0);
    const auto lp = lr.getCurveCoefficients();
    EXPECT_NEAR (vantor::test::biquadMagnitude (lp.coefficients, 0.001), 1.0, 1.0e-3);
    EXPECT_LT (vantor::test::biquadMagnitude (lp.coefficients, 0.4), 0.02);

    // The filter itself, through the network.
    auto b = noiseBuffer (2, 512, 4);
    vantor::VantorEventBuffer events;
    net->process (b, events);
    EXPECT_TRUE (vantor::test::allFinite (b));
}

TEST (JdspChorusFilterCompressor, TheCompressorIsJucesAndSendsItsGainReduction)
{
    jdsp::jcompressor node;
    // The reference below needs the same four settings; a default on one side only would shift its
    // envelope.
    node.setThreshold (-20.0);
    node.setRatio (4.0);
    node.setAttack (5.0);
    node.setRelease (50.0);
    node.prepare (specsAt (44100.0));

    juce::dsp::Compressor<float> reference;
    reference.setThreshold (-20.0f);
    reference.setRatio (4.0f);
    reference.setAttack (5.0f);
    reference.setRelease (50.0f);
    reference.prepare ({ 44100.0, 512, 2 });

    // Both compressors run on through the four blocks, each with different noise, so the envelope
    // carried from one block to the next is compared as well.
    for (int k = 0; k < 4; ++k)
    {
        auto viaNode = noiseBuffer (2, 512, 20 + k);
        auto direct = viaNode;
        processBuffer (node, viaNode);
        juce::dsp::AudioBlock<float> block (direct);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (viaNode.getSample (c, i), direct.getSample (c, i), 1.0e-6f) << k << " " << c << " " << i;
    }

    // Modulation: 0 below the threshold, growing with the reduction.
    auto modulationAt = [] (float level)
    {
        // A new compressor for each level, so no reduction is left over from a louder run.
        jdsp::jcompressor c;
        c.setThreshold (-20.0);
        c.setRatio (8.0);
        c.prepare (specsAt (44100.0));
        auto b = vantor::test::constantBuffer (2, 4096, level);
        processBuffer (c, b);
        // Starts at a value the compressor can't send, so a handleModulation that reports a change
        // without writing one is noticed.
        double v = -1.0;
        EXPECT_EQ (c.handleModulation (v), 1);
        return v;
    };

    // The threshold of -20 dB is an amplitude of 0.1. 0.05 lies below it at about -26 dB and gives
    // exactly 0; 0.3 is about 9.5 dB above it and 0.9 about 19 dB, so the second must send more.
    EXPECT_EQ (modulationAt (0.05f), 0.0);
    const auto some = modulationAt (0.3f);
    const auto more = modulationAt (0.9f);
    EXPECT_GT (some, 0.0);
    EXPECT_GT (more, some);
    EXPECT_LT (more, 1.0);
}

TEST (JdspChorusFilterCompressor, ThePreparedCompressorGivesItsDisplayBufferTheChannels)
{
    TestNetwork net (chainOf ({ node ("c", "jdsp.jcompressor") }));
    auto& comp = objectIn<wrap::data<jdsp::jcompressor, data::dynamic::displaybuffer>> (net["c"]);
    ASSERT_NE (comp.ringBuffer, nullptr);
    // The plotter's property object shows that the display was set up for modulation values and
    // not for plain audio.
    EXPECT_EQ (comp.ringBuffer->getPropertyObject()->getClassIndex(), vantor::SimpleRingBuffer::ModPlotterIndex);


    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (net->getErrorList().hasErrors());
    EXPECT_EQ (comp.ringBuffer->getSamplerate(), 44100.0);
    EXPECT_EQ (comp.getPreparedBlockSize(), 512);

    // The plotter keeps one channel by its own rule; a bound buffer whose
    // property object allows more takes the prepared channel count and
    // keeps its length.
    {
        jdsp::jcompressor standalone;
        vantor::SimpleRingBuffer::Ptr rb (new vantor::SimpleRingBuffer());
        standalone.setExternalData (ostrin::ExternalData (rb.get()), 0);
        // Takes the place of the plotter's rules, which would hold the buffer at one channel and
        // hide what prepare does.
        rb->setPropertyObject (new vantor::SimpleRingBuffer::PropertyObject (&standalone));
        // One channel to begin with, so the two channels found after prepare can only come from
        // prepare. The length of 8192 differs from the block size of 256 and must stay.
        rb->setRingBufferSize (1, 8192);
        standalone.prepare (specsAt (48000.0, 2, 256));
        EXPECT_EQ (rb->getWriteBuffer().getNumChannels(), 2);
        EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 8192);
        EXPECT_EQ (standalone.getPreparedBlockSize(), 256);
        // An empty ExternalData unbinds the buffer while both objects still exist. rb is declared
        // later and so goes first when the scope ends.
        standalone.setExternalData (ostrin::ExternalData(), 0);
    }

    // The modulation reaches the buffer.
    auto b = vantor::test::constantBuffer (2, 512, 0.9f);
    vantor::VantorEventBuffer events;
    // A low threshold and a high ratio make the constant 0.9 cause a clear gain reduction.
    net["c"]->getParameterFromName ("Treshold")->setValueAsync (-30.0);
    net["c"]->getParameterFromName ("Ratio")->setValueAsync (8.0);
    const auto before = comp.ringBuffer->getNumAvailable();
    net->process (b, events);
    EXPECT_GT (comp.ringBuffer->getNumAvailable(), before);
}

// The display follows the samples processed: a frame adds one value, a
// block shorter than the prepared size adds its own length, not the
// prepared block size each time.
TEST (JdspChorusFilterCompressor, TheCompressorsDisplayAdvancesByTheSamplesProcessed)
{
    TestNetwork net (chainOf ({ node ("c", "jdsp.jcompressor") }));
    auto* n = net["c"];
    auto& comp = objectIn<wrap::data<jdsp::jcompressor, data::dynamic::displaybuffer>> (n);
    ASSERT_NE (comp.ringBuffer, nullptr);

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    n->getParameterFromName ("Treshold")->setValueAsync (-30.0);
    // The prepared size must be known to be 512; only then do the 16 and the 100 below prove that
    // the display does not advance by it.
    ASSERT_EQ (comp.getPreparedBlockSize(), 512);

    auto before = comp.ringBuffer->getNumAvailable();

    // Sixteen frames must add 16 values. Adding the prepared size for each would give 8192.
    for (int i = 0; i < 16; ++i)
    {
        std::array<float, 2> frame { 0.9f, 0.9f };
        n->processStereoFrame (frame);
    }

    EXPECT_EQ (comp.ringBuffer->getNumAvailable() - before, 16) << "one value per frame";

    // Read again, so the frames above don't count towards the block.
    before = comp.ringBuffer->getNumAvailable();
    // 100 samples in a network prepared for 512, as a host may send at the end of a passage.
    auto b = vantor::test::constantBuffer (2, 100, 0.9f);
    vantor::VantorEventBuffer events;
    net->process (b, events);
    EXPECT_EQ (comp.ringBuffer->getNumAvailable() - before, 100) << "a block of 100 samples";
}

TEST (JdspChorusFilterCompressor, TheChorusRunsInANetwork)
{
    TestNetwork net (chainOf ({ node ("c", "jdsp.jchorus") }));
    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (net->getErrorList().hasErrors());

    auto b = noiseBuffer (2, 512, 8);
    // Copied before processing, since the chorus writes its result into the same buffer.
    const auto input = b;
    vantor::VantorEventBuffer events;
    net->process (b, events);
    EXPECT_TRUE (vantor::test::allFinite (b));

    float difference = 0.0f;

    // Keeps the largest deviation from the input on the left channel. Finite output alone would
    // also be satisfied by a node that passes its input through.
    for (int i = 0; i < 512; ++i)
        difference = juce::jmax (difference, std::abs (b.getSample (0, i) - input.getSample (0, i)));

    EXPECT_GT (difference, 0.01f) << "half wet";

    // A block larger than the prepared size goes in chunks of that size
    // (JUCE's chorus holds its modulation for one prepared block only).
    jdsp::jchorus chorus;
    chorus.prepare (specsAt (44100.0, 2, 128));
    juce::dsp::Chorus<float> reference;
    // The node above is given no settings, so these five values have to equal its defaults;
    // changing a default there means changing it here.
    reference.setCentreDelay (7.0f);
    reference.setDepth (0.25f);
    reference.setFeedback (0.0f);
    reference.setRate (1.0f);
    reference.setMix (0.5f);
    reference.prepare ({ 44100.0, 128, 2 });

    auto viaNode = noiseBuffer (2, 512, 12);
    auto direct = viaNode;
    processBuffer (chorus, viaNode);

    // Four chunks, starting at 0, 128, 256 and 384, the division the node has to make by itself
    // from the one block of 512.
    for (int start = 0; start < 512; start += 128)
    {
        juce::dsp::AudioBlock<float> block (direct);
        // The sub-block is a view into direct, not a copy, so the reference writes its result back
        // in place for the comparison.
        auto chunk = block.getSubBlock ((size_t) start, 128);
        reference.process (juce::dsp::ProcessContextReplacing<float> (chunk));
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (viaNode.getSample (c, i), direct.getSample (c, i), 1.0e-6f) << c << " " << i;
}

} // namespace
} // namespace nodalis::test
