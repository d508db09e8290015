// Snapshots of the editors inside node components, compared with the
// stored pictures of tests/ui/images (within 16 per channel on all but
// 0.2 % of the pixels): the min/max editor with the "Osc Freq" preset
// applied, the fader graph of a three-output "Cosine" fader at the input
// 0.3, and a node's table editor in the node's colour.

#include "nodes/control/editors/LogicEditors.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/graph/NodeEditorKeys.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{

// Fixes the folder and the output name, so a test passes the picture's name alone. An empty result
// means a match; otherwise the text tells what failed.
juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    return matchesEditorReference (c, "tests/ui/images", "logic-editor-renders", name);
}

// The unique_ptr takes over the raw component. The reference cast throws if the node is not a
// WrapperNode, so a wrong node type ends the test here.
std::unique_ptr<juce::Component> editorOf (NodeBase* n)
{
    return std::unique_ptr<juce::Component> (dynamic_cast<WrapperNode&> (*n).createExtraComponent());
}

} // namespace

TEST (LogicEditorSnapshots, TheMinMaxEditorWithOscFreqApplied)
{
    RoutingNetwork net ({ node ("mm", "control.minmax") });
    auto* n = net["mm"];
    // Set before the NodeComponent is built. The cast to int64 keeps the ARGB value positive, as
    // it would not fit a signed 32-bit integer.
    n->getValueTree().setProperty (ids::NodeColour, (juce::int64) 0xffd5b35f, nullptr);
    NodeComponent nc (n);
    auto editor = editorOf (n);
    auto& e = dynamic_cast<control::minmax_editor&> (*editor);
    nc.addAndMakeVisible (e);

    // Synchronous notification runs the box's change handler inside this call, so the preset is
    // applied before the value is set.
    e.getPresetBox().setText ("Osc Freq", juce::sendNotificationSync);
    net.setValue ("mm", "Value", 0.4);
    // Called by hand, so that the picture does not depend on when the timer fires.
    e.timerCallback();

    const auto error = matchesReference (e, "minmax-osc-freq");
    EXPECT_TRUE (error.isEmpty()) << error;
    nc.removeChildComponent (&e);
}

TEST (LogicEditorSnapshots, TheFaderGraphOfAThreeOutputCosineFaderAtInput03)
{
    RoutingNetwork net ({ node ("fade", "control.xfader") });
    auto* n = net["fade"];
    auto editor = editorOf (n);
    auto& e = dynamic_cast<faders::dynamic::editor&> (*editor);
    auto& fader = dynamic_cast<faders::dynamic::editor::FaderNode&> (*e.getGraph().getObject());

    fader.getParameter().setNumOutputs (3);
    net.setProperty ("fade", "Mode", "Cosine");
    ASSERT_EQ (fader.fader.getModeIndex(), faders::dynamic::Cosine);
    // Follows both the output count and the mode, since the paths depend on them; the assertions
    // below confirm the state before the picture is compared.
    e.getGraph().rebuildPaths();
    net.setValue ("fade", "Value", 0.3);
    e.getGraph().timerCallback();
    ASSERT_FLOAT_EQ (e.getGraph().getShownInput(), 0.3f);
    ASSERT_EQ (e.getGraph().getNumPaths(), 3);

    const auto error = matchesReference (e.getGraph(), "fader-graph-cosine-three");
    EXPECT_TRUE (error.isEmpty()) << error;
}

TEST (LogicEditorSnapshots, ANodesTableEditorInTheNodesColour)
{
    RoutingNetwork net ({ node ("t", "control.cable_table") });
    auto* n = net["t"];
    n->getValueTree().setProperty (ids::NodeColour, (juce::int64) 0xff5fb3d5, nullptr);
    NodeComponent nc (n);
    auto editor = editorOf (n);
    ASSERT_NE (editor, nullptr);
    nc.addAndMakeVisible (*editor);
    // Fixes the size of the rendered picture, so it can be compared with the stored one.
    editor->setSize (300, 130);

    auto* table = dynamic_cast<vantor::Table*> (dynamic_cast<editors::TableEditor0&> (*editor).getCurrentData());
    ASSERT_NE (table, nullptr);
    juce::Array<vantor::Table::CurvePoint> points;
    points.add ({ 0.0f, 0.0f, 0.5f });
    points.add ({ 0.4f, 0.8f, 0.5f });
    points.add ({ 1.0f, 0.3f, 0.5f });
    table->setPoints (points);
    // Lets pending messages run, so the hosted editor has taken over the new points before they
    // are counted.
    runMessageLoopTurn();
    ASSERT_EQ (dynamic_cast<vantor::TableEditor&> (*dynamic_cast<editors::TableEditor0&> (*editor).getHostedEditor()).getNumDragPoints(), 3);

    const auto error = matchesReference (*editor, "table-in-node-colour");
    EXPECT_TRUE (error.isEmpty()) << error;
    // The component does not own the editor, so it is taken out while both still exist.
    nc.removeChildComponent (editor.get());
}

} // namespace nodalis::test
