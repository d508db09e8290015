// Pictures of container components, compared with the stored PNGs of
// tests/ui/images (per channel within 8, at most 0.5 % of the pixels
// outside). The flow arrows stand still: the test fixes their time and the
// nodes' peaks.

#include "nodes/editor/ContainerComponent.h"
#include "tests/nodes/editor/NodeComponentTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/nodes/NodePictures.h"

namespace nodalis::test
{
namespace
{

juce::ValueTree snapshotNetwork()
{
    auto synth = withMacro (withMacro (knobNode ("synth", "container.chain",
                                                 { knobNode ("osc", "core.oscillator"), knobNode ("filter", "filters.svf"),
                                                   knobNode ("gain", "core.gain") }),
                                       "Pitch"),
                            "Level");
    synth.setProperty (kids::ShowParameters, true, nullptr);

    auto split8 = knobNode ("split8", "container.split");

    for (int i = 0; i < 8; ++i)
        split8.getOrCreateChildWithName (kids::Nodes, nullptr).appendChild (knobNode ("e" + juce::String (i), "math.mul"), nullptr);

    auto locked = withMacro (knobNode ("lk", "container.chain", { knobNode ("inner", "math.mul") }), "Inner");
    locked.setProperty (kids::Locked, true, nullptr);

    // Four clones of one gain, the first shown and three in the stack.
    auto clones = knobNode ("cl", "container.clone");

    for (int i = 0; i < 4; ++i)
        clones.getOrCreateChildWithName (kids::Nodes, nullptr).appendChild (knobNode ("m" + juce::String (i), "math.mul"), nullptr);

    clones.setProperty (kids::ShowClones, false, nullptr);
    clones.setProperty (kids::DisplayedClones, "1", nullptr);

    return knobNode ("net", "container.chain",
                     { synth, locked, clones,
                       knobNode ("split3", "container.split",
                                 { knobNode ("s1", "math.mul"), knobNode ("s2", "math.mul"), knobNode ("s3", "math.mul") }),
                       split8 });
}

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    return vantor::test::matchesStoredPicture (c, "container-component-renders", name);
}

struct SnapshotRig
{
    SnapshotRig() : rig (snapshotNetwork())
    {
        graph.setBounds (0, 0, 1600, 1200);
        rig.net->setSignalDisplay (true);

        for (auto* n : rig["net"]->getChildNodes (true))
            for (int c = 0; c < 2; ++c)
            {
                n->setSignalLevel (c, false, 0.4f + 0.2f * (float) c);
                n->setSignalLevel (c, true, 0.5f);
            }
    }

    ~SnapshotRig() { components.clear(); }

    ContainerComponent& show (const juce::String& id)
    {
        auto* n = rig[id];
        auto* c = dynamic_cast<ContainerComponent*> (static_cast<juce::Component*> (n->createComponent()));
        jassert (c != nullptr);
        components.add (c);
        graph.addAndMakeVisible (c);
        c->setFixedFlowTime (0.25f);
        c->setBounds (n->getPositionInCanvas ({}));
        pumpFor (50);
        return *c;
    }

    KnobRig rig;
    DragGraph graph;
    juce::OwnedArray<juce::Component> components;
};

} // namespace

TEST (ContainerComponentSnapshots, AChainWithItsMacroStripAndTwoSplits)
{
    SnapshotRig r;
    auto& chain = r.show ("synth");
    ASSERT_EQ (chain.getChildNodeComponents().size(), 3);
    ASSERT_EQ (chain.getParameterArea().getMacroSliders().size(), 2);

    // The first macro knob in connection-edit mode: tinted, with its delete
    // button; the second as it is.
    chain.getParameterArea().getMacroSliders()[0]->setEditEnabled (true);

    auto error = matchesReference (chain, "container-chain-with-macros");
    EXPECT_TRUE (error.isEmpty()) << error;

    auto& split3 = r.show ("split3");
    error = matchesReference (split3, "container-split-of-three");
    EXPECT_TRUE (error.isEmpty()) << error;

    auto& split8 = r.show ("split8");
    error = matchesReference (split8, "container-split-of-eight");
    EXPECT_TRUE (error.isEmpty()) << error;
}

TEST (ContainerComponentSnapshots, ALockedContainer)
{
    SnapshotRig r;

    // A closed node: the header, the locked view with its goto button and
    // the container's knob below it, at the size the picture gives it (the
    // node's own canvas measure is the graph's business).
    std::unique_ptr<juce::Component> locked (r.rig["lk"]->createComponent());
    r.graph.addAndMakeVisible (*locked);
    locked->setBounds (0, 0, 220, 170);
    pumpFor (50);
    auto error = matchesReference (*locked, "container-locked");
    EXPECT_TRUE (error.isEmpty()) << error;
}

TEST (ContainerComponentSnapshots, ACloneContainerWithAStackOfHiddenClones)
{
    SnapshotRig r;
    auto& clones = r.show ("cl");
    ASSERT_EQ (clones.getChildNodeComponents().size(), 1);

    auto error = matchesReference (clones, "container-clone-hiding-clones");
    EXPECT_TRUE (error.isEmpty()) << error;
}

} // namespace nodalis::test
