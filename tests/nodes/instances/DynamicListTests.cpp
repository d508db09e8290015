#include "tests/nodes/envelope/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
using Ahdsr = envelope::ahdsr<256, list>;
using SimpleAr = envelope::simple_ar<256, list>;

juce::ValueTree switchTargetsOf (NodeBase* n)
{
    return n->getValueTree().getChildWithName (ids::SwitchTargets);
}

// An ahdsr whose output 0 drives the "AttackCurve" of a simple_ar.
struct ConnectedList
{
    ConnectedList()
    {
        net["env"]->addModulationConnection (0, net["ar"]->getParameterFromName ("AttackCurve"));
    }

    list& outputs() { return net.object<Ahdsr> ("env").getParameter(); }
    float curve() { return net.object<SimpleAr> ("ar").getStates()[0].curve; }

    EnvelopeNetwork net { { envelopeNode ("env", "ahdsr"), envelopeNode ("ar", "simple_ar") }, true };
};
} // namespace

TEST (DynamicList, TheOutputCountFollowsNumParametersAndKeepsTheOutputsThatStay)
{
    ConnectedList c;
    auto& l = c.outputs();
    auto* env = c.net["env"];
    auto* first = l.getOutput (0);

    l.call (0, 0.25);
    EXPECT_FLOAT_EQ (c.curve(), 0.25f);

    // 2 -> 4: two new "SwitchTarget"s, each with an empty "Connections".
    env->setPropertyValue ("NumParameters", 4);
    auto targets = switchTargetsOf (env);
    ASSERT_EQ (targets.getNumChildren(), 4);
    EXPECT_EQ (l.getNumOutputs(), 4);

    for (int i = 2; i < 4; ++i)
    {
        EXPECT_EQ (targets.getChild (i).getType(), ids::SwitchTarget);
        EXPECT_EQ (targets.getChild (i).getChildWithName (ids::Connections).getNumChildren(), 0);
    }

    // The output that stays keeps its slot, its connection and its value.
    EXPECT_EQ (l.getOutput (0), first);
    EXPECT_DOUBLE_EQ (l.getLastValue (0), 0.25);
    l.call (0, 0.75);
    EXPECT_FLOAT_EQ (c.curve(), 0.75f);

    // 4 -> 1: the last three go.
    env->setPropertyValue ("NumParameters", 1);
    EXPECT_EQ (switchTargetsOf (env).getNumChildren(), 1);
    EXPECT_EQ (l.getNumOutputs(), 1);
    EXPECT_EQ (l.getOutput (0), first);

    // An index outside the outputs is ignored.
    l.call (1, 0.5);
    l.call (-1, 0.5);
    EXPECT_EQ (l.getOutput (1), nullptr);
    EXPECT_EQ (l.getLastValue (1), 0.0);
    EXPECT_FLOAT_EQ (c.curve(), 0.75f);

    // A damaged count is held within the bound.
    env->setPropertyValue ("NumParameters", 1000000);
    EXPECT_EQ (l.getNumOutputs(), list::maxOutputs);
    env->setPropertyValue ("NumParameters", -5);
    EXPECT_EQ (l.getNumOutputs(), 0);
}

TEST (DynamicList, ChildrenAddedOrRemovedInTheTreeRebuildTheOutputs)
{
    ConnectedList c;
    auto& l = c.outputs();
    auto targets = switchTargetsOf (c.net["env"]);

    juce::ValueTree extra (ids::SwitchTarget);
    extra.appendChild (juce::ValueTree (ids::Connections), nullptr);
    targets.appendChild (extra, nullptr);
    EXPECT_EQ (l.getNumOutputs(), 3);

    // Removing the connected output disconnects its target.
    targets.removeChild (0, nullptr);
    EXPECT_EQ (l.getNumOutputs(), 2);
    l.call (0, 0.1);
    EXPECT_FLOAT_EQ (c.curve(), 0.0f);
}

TEST (DynamicList, ALeftoverModulationTargetsTreeGoesAndALateTargetIsFoundLater)
{
    // The connection names a node built after the envelope: the list's
    // deferred rebuild finds it once the network has built it.
    auto env = envelopeNode ("env", "ahdsr");
    env.appendChild (juce::ValueTree (ids::ModulationTargets), nullptr);

    juce::ValueTree targets (ids::SwitchTargets);

    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree st (ids::SwitchTarget);
        juce::ValueTree connections (ids::Connections);

        if (i == 1)
            connections.appendChild (connectionTree ("late", "Gate"), nullptr);

        st.appendChild (connections, nullptr);
        targets.appendChild (st, nullptr);
    }

    env.appendChild (targets, nullptr);

    EnvelopeNetwork net ({ env, envelopeNode ("late", "simple_ar") }, true);
    EXPECT_EQ (net->getNumDeferredInitFunctions(), 0);
    EXPECT_FALSE (net["env"]->getValueTree().getChildWithName (ids::ModulationTargets).isValid());

    auto& l = net.object<Ahdsr> ("env").getParameter();
    ASSERT_EQ (l.getNumOutputs(), 2);
    EXPECT_TRUE (l.getOutput (1)->isResolved());

    l.call (1, 1.0);
    EXPECT_EQ (net.object<SimpleAr> ("late").getStates()[0].gateTarget, 1.0f);
}

// A rebuild on the editing thread while the audio thread renders a voice:
// the last values it sends again are values for every voice, so they reach
// all voices of a per-voice target and end no voice through a voice
// manager on the gate output.
TEST (DynamicList, ARebuildWhileAVoiceRendersSendsItsLastValuesToEveryVoice)
{
    EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr"), envelopeNode ("ar", "simple_ar"), envelopeNode ("vm", "voice_manager") }, true);
    auto& l = net.object<Ahdsr> ("env").getParameter();
    auto* env = net["env"];
    env->addModulationConnection (0, net["ar"]->getParameterFromName ("AttackCurve"));

    // A voice manager on the gate output (as after the gate closed: 0).
    RecordingResetter resetter;
    net->setVoiceKillerToUse (&resetter);
    env->addModulationConnection (1, net["vm"]->getParameterFromName ("Kill Voice"));

    l.call (0, 0.75);
    l.call (1, 0.0);
    net.renderVoice (3);
    l.call (0, 0.25);
    net.renderVoice (-1);

    const auto& states = net.object<SimpleAr> ("ar").getStates();
    ASSERT_FLOAT_EQ (states[3].curve, 0.25f);
    ASSERT_FLOAT_EQ (states[5].curve, 0.75f);
    ASSERT_TRUE (resetter.calls.empty());

    net.renderVoice (5);
    env->setPropertyValue ("NumParameters", 3);
    net.renderVoice (-1);
    ASSERT_EQ (l.getNumOutputs(), 3);

    EXPECT_TRUE (resetter.calls.empty()) << "the rebuild ended voice " << (resetter.calls.empty() ? -1 : resetter.calls[0].second);

    for (const auto v : { 0, 5, 255 })
        EXPECT_FLOAT_EQ (states[v].curve, 0.25f) << "voice " << v;
}
