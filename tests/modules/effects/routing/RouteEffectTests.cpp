/*
 * Renders noise and a single impulse through a six-channel routing effect, and noise through an
 * effect that does nothing, then compares the output with the input. The routing tests set the
 * channel counts, add sends to the matrix, render, and read either the returned buffer or the
 * matrix meters. Sample comparisons are exact, so a different order of float additions can already
 * fail them.
 */
#include "modules/effects/routing/EmptyFX.h"
#include "modules/effects/routing/RouteEffect.h"

#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// A routing effect on a bus of six channels.
struct RouteRig : MasterEffectRig<RouteEffect>
{
    // The destination count must stand before a send is added, since the matrix refuses a
    // destination at or beyond it and send() asserts that the connection was accepted.
    RouteRig()
    {
        effect->getMatrix().setNumSourceChannels (6);
        effect->getMatrix().setNumDestinationChannels (6);
    }

    void send (int source, int destination) { ASSERT_TRUE (effect->getMatrix().addSendConnection (source, destination)); }
};

TEST (RouteEffect, SendsAddInAscendingOrderAndLeaveTheSourceAsItIs)
{
    RouteRig rig;
    const auto input = noiseSignal (6, 1024);

    // Without sends the buffer passes unchanged.
    EXPECT_TRUE (sameSamples (rig.render (input), input));

    rig.send (0, 2);
    rig.send (2, 4);
    const auto out = rig.render (input);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i));
        ASSERT_EQ (out.getSample (2, i), input.getSample (2, i) + input.getSample (0, i));
        // Channel 2 has already received channel 0 when it is sent on, so channel 4 gets both. The
        // brackets repeat the effect's order of addition, which exact float equality depends on.
        ASSERT_EQ (out.getSample (4, i), input.getSample (4, i) + (input.getSample (2, i) + input.getSample (0, i)));

        for (const auto c : { 1, 3, 5 })
            ASSERT_EQ (out.getSample (c, i), input.getSample (c, i));
    }
}

TEST (RouteEffect, ASendToItselfDoublesAndSendsOutOfRangeAreIgnored)
{
    RouteRig rig;
    rig.send (1, 1);
    const auto input = noiseSignal (6, 256);
    const auto out = rig.render (input);

    // Source and destination are the same channel, so each sample becomes x + x, which is exact in
    // float.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), 2.0f * input.getSample (1, i));

    // A destination beyond the buffer's channels, and a source beyond the
    // matrix's source count.
    RouteRig narrow;
    // The matrix accepts destination 5 because it counts six, but the block rendered below has
    // channels 0 to 3 only, so the render has to skip the send.
    narrow.send (0, 5);
    const auto four = noiseSignal (4, 256);
    EXPECT_TRUE (sameSamples (narrow.render (four), four));

    RouteRig fewSources;
    // The send is made while six sources are allowed. Lowering the count to 4 afterwards leaves
    // source 4 just out of range.
    fewSources.send (4, 0);
    fewSources.effect->getMatrix().setNumSourceChannels (4);
    const auto six = noiseSignal (6, 256);
    EXPECT_TRUE (sameSamples (fewSources.render (six), six));

    // The matrix refuses a send at or beyond its destination count.
    EXPECT_FALSE (rig.effect->getMatrix().addSendConnection (0, 6));
}

TEST (RouteEffect, BypassStillRoutesAndNoAttributeChangesAnything)
{
    RouteRig rig;
    rig.send (0, 1);
    rig.effect->setBypassed (true, dispatch::dontSendNotification);
    // Bypassing starts no fade and leaves the state at Active, which is why the send is still
    // heard in full below.
    EXPECT_FALSE (rig.effect->isFadingOut());
    EXPECT_EQ (rig.effect->getSoftBypassState(), MasterEffectProcessor::Active);

    const auto input = noiseSignal (6, 512);
    const auto out = rig.render (input);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), input.getSample (1, i) + input.getSample (0, i));

    rig.set (0, 0.0f);
    rig.set (5, 0.3f);

    for (const auto i : { -1, 0, 1, 7 })
        EXPECT_EQ (rig.effect->getAttribute (i), 1.0f);

    EXPECT_FALSE (rig.effect->hasTail());
}

TEST (RouteEffect, TheMatrixMetersSeeTheChannelsBeforeAndAfterTheRouting)
{
    RouteRig rig;
    rig.send (0, 3);
    rig.effect->getMatrix().setDisplayedChannels ({ 0, 3 }, true);

    juce::AudioSampleBuffer input (6, 256);
    input.clear();
    // This is the only sample that is not zero. Source meter 0 therefore reads 0.5, source meter 3
    // reads 0 because it is taken before the routing, and destination meter 3 reads the 0.5 that
    // was sent.
    input.setSample (0, 10, 0.5f);

    rig.render (input);
    EXPECT_FLOAT_EQ (rig.effect->getMatrix().getGainValue (0, true), 0.5f);
    EXPECT_EQ (rig.effect->getMatrix().getGainValue (3, true), 0.0f);
    EXPECT_FLOAT_EQ (rig.effect->getMatrix().getGainValue (3, false), 0.5f);
}

TEST (EmptyFX, EveryBlockStaysBitIdentical)
{
    MasterEffectRig<EmptyFX> rig;
    const auto input = noiseSignal (2, 4096);
    EXPECT_TRUE (sameSamples (rig.render (input), input));

    rig.effect->setBypassed (true, dispatch::dontSendNotification);
    EXPECT_TRUE (sameSamples (rig.render (input), input));
    EXPECT_FALSE (rig.effect->isFadingOut());
    EXPECT_FALSE (rig.effect->hasTail());
    EXPECT_EQ (rig.effect->getAttribute (0), 0.0f);

    // Its state is the master effect's alone.
    const auto v = rig.effect->exportAsValueTree();
    EXPECT_EQ (v["Type"].toString(), "EmptyFX");
    EXPECT_TRUE (v.getChildWithName ("RoutingMatrix").isValid());
}

} // namespace
} // namespace vantor::test
