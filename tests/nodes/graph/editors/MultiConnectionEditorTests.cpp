// The connection editor of an output list: a slider bank's outputs
// connected to math.mul and local cable nodes, the editor made from the
// list alone, its component state and a snapshot compared with the PNG in
// tests/ui/images.

#include "nodes/control/PackNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/editors/MultiConnectionEditor.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include "tests/nodes/NodePictures.h"

using namespace nodalis;
using namespace nodalis::test;

namespace
{
using Bank = wrap::data<control::sliderbank<parameter::dynamic_list>, control::sliderbank_pack>;
using Editor = parameter::ui::MultiConnectionEditor;

// Holds the network each test edits. The editor is given only list(), so whatever it shows or
// changes has to be reached through that list; the rig must therefore outlive an Editor made from
// it.
struct EditorRig
{
    explicit EditorRig (int numOutputs)
        : net ({ node ("bank", "control.sliderbank"), node ("m1", "math.mul"), node ("m2", "math.mul"),
                 node ("lc", "routing.local_cable") }, false)
    {
        // Sets the output count before a test connects anything, because connect() and
        // connections() address outputs by index.
        list().setNumOutputs (numOutputs);
    }

    parameter::dynamic_list& list() { return net.object<Bank> ("bank").getParameter(); }

    // The output index is zero-based, while the editor's column titles count from one: connect (2,
    // ...) shows up under "Output 3".
    void connect (int output, const juce::String& target)
    {
        net["bank"]->addModulationConnection (output, net[target]->getParameterFromName ("Value"));
    }

    // The returned ValueTree is a handle on shared data, not a copy, so appending a child to it
    // edits the bank's own connections.
    juce::ValueTree connections (int output)
    {
        return net["bank"]->getValueTree().getChildWithName (ids::SwitchTargets).getChild (output).getChildWithName (ids::Connections);
    }

    EnvelopeNetwork net;
};

// Runs the message loop for about 1 ms, so that messages already posted get delivered.
void pumpOnce() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

// Returns an empty string on a match, otherwise the text that the test prints.
juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    return vantor::test::matchesStoredPicture (c, "connection-editor-renders", name);
}
} // namespace

TEST (MultiConnectionEditor, ShowsOneColumnPerConnectedOutput)
{
    EditorRig rig (3);
    // Outputs 0 and 1 stay unconnected, so the one column expected below also shows that they are
    // skipped.
    rig.connect (2, "m1");
    rig.connect (2, "lc");

    Editor editor (rig.list());
    ASSERT_EQ (editor.getNumColumns(), 1);
    EXPECT_EQ (editor.getName(), "Edit Connections");
    EXPECT_EQ (editor.getColumn (0)->getName(), "Output 3");
    // The height is two rows of 24; the width is 16 more than the 400 px rows.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 416, 48));

    auto& rows = editor.getColumn (0)->getOutputEditor();
    ASSERT_EQ (rows.getNumRows(), 2);
    EXPECT_TRUE (rows.getRow (0)->getLocalButton().isVisible());
    EXPECT_FALSE (rows.getRow (1)->getLocalButton().isVisible()) << "a local cable target";
    EXPECT_EQ (rows.getRow (1)->getBounds(), juce::Rectangle<int> (0, 24, 400, 24));
    EXPECT_EQ (rows.getRow (0)->getDeleteButton().getTooltip(), "Remove connection");
    EXPECT_EQ (rows.getRow (0)->getLocalButton().getTooltip(), "Replace connection with local cable node");

    // No connections anywhere: an empty editor.
    EditorRig empty (2);
    Editor none (empty.list());
    EXPECT_EQ (none.getNumColumns(), 0);
    EXPECT_EQ (none.getWidth(), 0);
}

TEST (MultiConnectionEditor, SwatchHuesFollowTheOutputIndex)
{
    EditorRig rig (4);

    for (int i = 0; i < 4; ++i)
        rig.connect (i, "m1");

    Editor editor (rig.list());
    ASSERT_EQ (editor.getNumColumns(), 4);
    EXPECT_EQ (editor.getWidth(), 4 * 416);

    // The hue starts at 0.2 and grows by 0.15 per output: output 3 gives 0.2 + 3 * 0.15 = 0.65.
    const float hues[] = { 0.2f, 0.35f, 0.5f, 0.65f };

    for (int i = 0; i < 4; ++i)
    {
        const auto c = editor.getColumn (i)->getOutputEditor().getRow (0)->getSwatchColour();
        // The tolerance is needed because juce::Colour keeps 8-bit channels, so a hue read back is
        // slightly rounded.
        EXPECT_NEAR (c.getHue(), hues[i], 0.005f) << "output " << i;
        EXPECT_EQ (c.getAlpha(), 0x66);
        EXPECT_EQ (editor.getColumn (i)->getX(), i * 416);
    }

    editor.setBounds (editor.getBounds());
    const auto error = matchesReference (editor, "connection-editor-four-outputs");
    EXPECT_TRUE (error.isEmpty()) << error;
}

TEST (MultiConnectionEditor, MissingConnectionsTreeIsAddedAsOneUndoableStep)
{
    EditorRig rig (1);
    rig.net->setUndoEnabled (true);
    auto slotTree = rig.net["bank"]->getValueTree().getChildWithName (ids::SwitchTargets).getChild (0);
    // Passing no undo manager keeps this removal out of the history; otherwise the undo below
    // could bring the tree back.
    slotTree.removeChild (slotTree.getChildWithName (ids::Connections), nullptr);
    ASSERT_FALSE (slotTree.getChildWithName (ids::Connections).isValid());

    auto* um = rig.net->getUndoManager();
    ASSERT_NE (um, nullptr);
    // With an empty history, canUndo() can turn true only through what making the editor records.
    um->clearUndoHistory();

    Editor editor (rig.list());
    EXPECT_TRUE (slotTree.getChildWithName (ids::Connections).isValid());
    EXPECT_TRUE (um->canUndo());

    um->undo();
    // A single undo has to be enough, and slotTree sees it because it shares the edited tree.
    EXPECT_FALSE (slotTree.getChildWithName (ids::Connections).isValid());
}

TEST (MultiConnectionEditor, TallColumnScrollsAndDeleteRebuildsOneTurnLater)
{
    EditorRig rig (1);
    rig.net->setUndoEnabled (true);

    // 26 rows of 24 px: 624 px of content in a 500 px column.
    for (int i = 0; i < 24; ++i)
        rig.connections (0).appendChild (connectionTree ("m1", "Value" + juce::String (i)), nullptr);

    // These two follow the 24 appended entries, so "lc" is the last connection, at index 25.
    rig.connect (0, "m2");
    rig.connect (0, "lc");

    Editor editor (rig.list());
    ASSERT_EQ (editor.getNumColumns(), 1);
    auto* column = editor.getColumn (0);
    auto& rows = column->getOutputEditor();
    EXPECT_EQ (rows.getHeight(), 26 * 24);
    EXPECT_EQ (column->getHeight(), 500);
    EXPECT_EQ (editor.getHeight(), 500);
    EXPECT_TRUE (column->getViewport().canScrollVertically());

    // Lets work still pending from the setup finish, so that a late rebuild isn't counted as the
    // deletion's.
    for (int i = 0; i < 5; ++i)
        pumpOnce();

    const auto rebuilds = rows.getNumRebuilds();
    const auto numConnections = rig.connections (0).getNumChildren();
    // Starts a fresh transaction so that the undo below reverts the deletion alone and not earlier
    // edits.
    rig.net->getUndoManager()->beginNewTransaction();
    // triggerClick() only posts the click, so nothing is deleted until the loop is pumped.
    rows.getRow (25)->getDeleteButton().triggerClick();
    pumpOnce();

    // The click is handled on the message loop; the rows follow a turn later.
    for (int i = 0; i < 5 && rows.getNumRebuilds() == rebuilds; ++i)
        pumpOnce();

    EXPECT_EQ (rig.connections (0).getNumChildren(), numConnections - 1);
    EXPECT_GT (rows.getNumRebuilds(), rebuilds);
    // The tree and the rows must agree: 26 connections become 25 in both.
    EXPECT_EQ (rows.getNumRows(), numConnections - 1);

    rig.net->getUndoManager()->undo();
    EXPECT_EQ (rig.connections (0).getNumChildren(), numConnections);
    // Undo must restore the connection at its old position, index 25, not merely bring the count
    // back to 26.
    EXPECT_EQ (rig.connections (0).getChild (numConnections - 1)[ids::NodeId].toString(), "lc");
}
