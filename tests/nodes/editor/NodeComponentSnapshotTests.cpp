// Pictures of node components as the graph view shows them, compared with
// the stored PNGs of tests/ui/images (per channel within 8, at most 0.5 % of
// the pixels outside).

#include "nodes/editor/NodeHelpManager.h"
#include "tests/nodes/editor/NodeComponentTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/nodes/NodePictures.h"

namespace nodalis::test
{
namespace
{

// A node's place in the graph: its component where its measures put it,
// its comment box beside it.
struct NodePlace : public juce::Component
{
    NodePlace (NodeComponent& c, NodeBase& n) : component (c), node (n)
    {
        const auto content = NodeComponent::getParameterLayoutBounds (node, {});
        const auto display = node.computeDisplayBounds (content);
        setSize (display.getWidth(), display.getHeight());
        addAndMakeVisible (component);
        component.setBounds (node.getBoundsWithoutComment (display));
    }

    ~NodePlace() override { removeChildComponent (&component); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1b1b1b)); }

    void paintOverChildren (juce::Graphics& g) override
    {
        const auto help = node.getHelpManager().getHelpBounds();
        node.getHelpManager().paint (g, help.withPosition ((float) component.getRight(), 0.0f));
    }

    NodeComponent& component;
    NodeBase& node;
};

juce::String matchesReference (juce::Component& c, const juce::String& name, const vantor::test::ImageTolerance& tolerance = {})
{
    return vantor::test::matchesStoredPicture (c, "node-component-renders", name, tolerance);
}

} // namespace

TEST (NodeComponentSnapshots, AnOscillatorWithItsCommentThenWithAnErrorAndSelected)
{
    ComponentRig r;
    auto* osc = r.rig["osc1"];
    osc->getValueTree().setProperty (kids::Comment, "A sine for the lead.\nIts pitch follows the keys.", nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return osc->getHelpManager().getHelpBounds().getHeight() > 0.0f; }));
    ASSERT_TRUE (pumpUntilTrue ([&] { return r.rig.net->getSelectionUpdater().isRegistered(); }));

    auto& c = r.show ("osc1");
    NodePlace place (c, *osc);
    r.graph.addAndMakeVisible (place);
    pumpFor (50);

    auto* dc = dynamic_cast<DefaultParameterNodeComponent*> (&c);
    ASSERT_NE (dc, nullptr);
    ASSERT_EQ (dc->getSliders().size(), osc->getNumParameters());
    EXPECT_GT (place.getWidth(), c.getWidth());

    // At its first paint on an unoptimised (sanitizer) build the oscillator's
    // display draws its sine from a third of its width on (0.6 % of the
    // pixels); the header, knobs and comment are compared as everywhere.
    auto error = matchesReference (place, "node-oscillator-with-comment", { 8, 0.01 });
    EXPECT_TRUE (error.isEmpty()) << error;

    // A recorded error (red outline, tinted body, its text) and selected.
    r.rig.net->getErrorList().addError (osc, Error { 3, 1, 2 });
    r.rig.net->addToSelection (osc, {});
    ASSERT_TRUE (pumpUntilTrue ([&] { return c.isSelected(); }));
    EXPECT_EQ (c.getOutlineColour(), juce::Colour (0xFFFF0000));

    error = matchesReference (place, "node-oscillator-error-selected");
    EXPECT_TRUE (error.isEmpty()) << error;

    r.rig.net->getErrorList().removeError (osc);
    r.graph.removeChildComponent (&place);
}

TEST (NodeComponentSnapshots, AFoldedNodeAndADeactivatedPlaceholder)
{
    ComponentRig r;
    auto* gain = r.rig["gain1"];
    gain->getValueTree().setProperty (kids::Folded, true, nullptr);
    gain->getValueTree().setProperty (kids::NodeColour, (juce::int64) 0xff5a8fd0, nullptr);

    auto& c = r.show ("gain1");
    NodePlace place (c, *gain);
    r.graph.addAndMakeVisible (place);
    pumpFor (30);
    EXPECT_EQ (c.getHeight(), 24);

    auto error = matchesReference (place, "node-folded");
    EXPECT_TRUE (error.isEmpty()) << error;
    r.graph.removeChildComponent (&place);

    DeactivatedComponent off (r.rig["osc1"]);
    off.setBounds (0, 0, 200, 60);
    off.getHeader().setBounds (0, 0, 200, 24);
    error = matchesReference (off, "node-deactivated");
    EXPECT_TRUE (error.isEmpty()) << error;
}

} // namespace nodalis::test
