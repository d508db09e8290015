// The node component, its header and the shared node components, driven
// through synthetic mouse and key events on the components of a test
// network.

#include "nodes/editor/ContainerComponent.h"
#include "nodes/graph/SimpleVisualiser.h"
#include "tests/nodes/editor/NodeComponentTestSupport.h"
#include "tests/nodes/network/ProjectNodeTestSupport.h"

#include <chrono>
#include <future>

namespace nodalis::test
{
namespace
{

// A node without processing whose extra display and parameters the test
// sets.
struct LayoutNode : public NodeBase
{
    // Each LayoutNode has the same ID, "layout"; the tests tell them apart by path and display
    // size. The network may be null: the NetworkWrapKind test builds its nodes without one.
    LayoutNode (DspNetwork* n, const juce::String& path, juce::Rectangle<int> extra = {})
        : NodeBase (n, node ("layout", path)), extraArea (extra)
    {
    }

    void process (ProcessData&) override {}
    void processFrame (FrameData&) override {}
    void reset() override {}
    // Hands the test's rectangle to the layout code, so a size rule can be checked without a real
    // display. An empty rectangle, the default, means no extra display.
    juce::Rectangle<int> getExtraComponentArea() const override { return extraArea; }

    juce::Rectangle<int> extraArea;
};

// Builds the tree alone, without a node. The ID comes from the count, so chainWithMacros (3) gives
// "c3" with the macros "P0", "P1" and "P2", and tests can look the node up by that name.
juce::ValueTree chainWithMacros (int n)
{
    auto chain = knobNode ("c" + juce::String (n), "container.chain");

    for (int i = 0; i < n; ++i)
        chain = withMacro (chain, "P" + juce::String (i));

    return chain;
}

// A chain with n macro parameters, built by the network and placed in its
// root.
NodeBase* addChain (ComponentRig& r, int n)
{
    // The node is created from the tree first, and the same tree is then appended to the root's
    // "Nodes" child without undo. Since the ID holds just the count, a test should add each count
    // once per rig. The result can be checked for null before use.
    auto tree = chainWithMacros (n);
    auto* node = r.rig.net->createFromValueTree (false, tree);
    r.rig.net->getRootNode()->getValueTree().getChildWithName (kids::Nodes).appendChild (tree, nullptr);
    return node;
}

// Compares outlines exactly, element by element as text. Bounds alone would not do: "move" and
// "oldnode" have equal bounds but different outlines.
juce::String pathText (const juce::Path& p) { return p.toString(); }

// Calls keyPressed directly, so no window or keyboard focus is needed. The return value tells
// whether the component consumed the key or would let it travel on to its parent.
void pressKey (juce::Component& c, int keyCode, juce::ModifierKeys mods, bool expectedConsumed)
{
    EXPECT_EQ (c.keyPressed (juce::KeyPress (keyCode, mods, 0)), expectedConsumed);
}

// The position is relative to the drop target. The source component is null here, so a target must
// cope with a drag that has no source; tests that care about the source build their details
// themselves.
juce::DragAndDropTarget::SourceDetails dragAt (juce::Point<int> pos, const juce::var& description)
{
    return { description, nullptr, pos };
}

// Describes a macro parameter as a drag source, in the form that both connectToBypass and the
// header's drop handling take. The var holds a reference to the new object and deletes it with the
// last copy.
juce::var macroDrag (const juce::String& nodeId, const juce::String& parameterId)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("Automated", false);
    o->setProperty ("ID", nodeId);
    o->setProperty ("ParameterId", parameterId);
    return juce::var (o);
}

// Looks for one fixed cable, from the macro "Mix" of "plain" to "Bypassed" of "bypass". An invalid
// tree means that it does not exist.
juce::ValueTree bypassConnection (ComponentRig& r)
{
    for (const auto& c : r.rig.tree ("plain", "Mix").getChildWithName (kids::Connections))
        if (c[kids::NodeId].toString() == "bypass" && c[kids::ParameterId].toString() == "Bypassed")
            return c;

    return {};
}

} // namespace

//==============================================================================
TEST (NodeComponentLayout, TheSizeRuleGivesEachParameterCountItsCells)
{
    ComponentRig r;

    struct Case
    {
        int numParameters;
        int width, height;
    };

    // Widths are 100 per column plus 20, and heights are 110 for one row plus 76 for each further
    // one. Six parameters take 3 columns in 2 rows: 3 * 100 + 20 = 320 and 110 + 76 = 186. Eleven
    // take 5 columns in 3 rows (5 + 5 + 1): 520 by 262. Without parameters the size is 276 by 44.
    const Case cases[] = { { 0, 276, 44 },  { 1, 120, 110 },  { 2, 220, 110 },  { 4, 420, 110 },  { 6, 320, 186 },
                           { 7, 420, 186 }, { 8, 420, 186 }, { 10, 520, 186 }, { 11, 520, 262 } };

    for (const auto& c : cases)
    {
        auto* n = addChain (r, c.numParameters);
        ASSERT_NE (n, nullptr);
        ASSERT_EQ (n->getNumParameters(), c.numParameters);
        // The given position must come back unchanged as the top left corner; it has no part in
        // the size.
        EXPECT_EQ (NodeComponent::getParameterLayoutBounds (*n, { 7, 9 }), juce::Rectangle<int> (7, 9, c.width, c.height))
            << c.numParameters << " parameters";
    }

    // An embedded network adds the 24-pixel bar; an extra display without
    // parameters sets the width.
    auto* none = r.rig["c0"];
    // The rig's own network serves as the embedded one, since the layout needs just some network
    // to be set. The height grows from 44 to 44 + 24 = 68, and the width stays. It is detached
    // again before the rig goes.
    none->setEmbeddedNetwork (r.rig.net);
    EXPECT_EQ (NodeComponent::getParameterLayoutBounds (*none, {}), juce::Rectangle<int> (0, 0, 276, 68));
    none->setEmbeddedNetwork (nullptr);

    // Declared after the rig, so it is destroyed before the network it points to. The display's
    // 180 pixels plus 20 give the width of 200, in place of 276, and its 70 pixels add to the
    // plain 44 for a height of 114.
    LayoutNode withDisplay (r.rig.net, "core.layout", { 0, 0, 180, 70 });
    EXPECT_EQ (NodeComponent::getParameterLayoutBounds (withDisplay, {}), juce::Rectangle<int> (0, 0, 200, 114));
}

//==============================================================================
TEST (NodeComponentHeader, TooltipAndDocumentationLinkNameTheNode)
{
    ComponentRig r;
    auto& osc = r.show ("osc1");
    auto& gain = r.show ("gain1");

    // The ID is spelled out for osc1, whose name "Osc" differs from it. gain1 goes by its ID, so
    // the tooltip doesn't repeat it.
    EXPECT_EQ (osc.getHeader().getTooltip(), "Osc, ID: osc1, Type: core.oscillator");
    EXPECT_EQ (gain.getHeader().getTooltip(), "gain1, Type: math.mul");
    // The dot of the type path becomes a slash, so factory and node are two levels of the link.
    EXPECT_EQ (osc.getDocumentationLink(), "nodalis/list/core/oscillator/");
    EXPECT_EQ (osc.getName(), "osc1");
    EXPECT_EQ (osc.getHeader().getTitle(), "Osc");

    // While profiling, the title carries the node's share of the block.
    auto* g = r.rig["gain1"];
    // The share needs the length of a block, which the node learns from these specs: 512 samples
    // at 48000 Hz last about 10.67 ms.
    PrepareSpecs specs;
    specs.sampleRate = 48000.0;
    specs.blockSize = 512;
    specs.numChannels = 2;
    g->prepare (specs);
    // Stands in for a measured time of 0.5 ms. 0.5 / 10.67 is 4.6875 %, which the title rounds to
    // 4.7 %. Until profiling is switched on, the stored time leaves the title alone.
    g->getCpuUsagePointer()->store (0.5);
    EXPECT_EQ (gain.getHeader().getTitle(), "gain1");
    r.rig.net->setCpuProfiling (true);
    EXPECT_EQ (gain.getHeader().getTitle(), "gain1 - 4.7%");
    r.rig.net->setCpuProfiling (false);
}

TEST (NodeComponentHeader, F2AloneOpensTheRenameEditorAndEscapeKeepsTheTypedName)
{
    ComponentRig r;
    auto& osc = r.show ("osc1");
    auto& header = osc.getHeader();

    // F2 with a modifier must stay unconsumed, on the component as well as on the header, so that
    // other shortcuts can use it.
    pressKey (osc, juce::KeyPress::F2Key, juce::ModifierKeys::shiftModifier, false);
    pressKey (header, juce::KeyPress::F2Key, juce::ModifierKeys::ctrlModifier, false);
    pressKey (osc, 'a', {}, false);
    EXPECT_EQ (header.getRenameEditor(), nullptr);

    // The header forwards its keys to the node component.
    pressKey (header, juce::KeyPress::F2Key, {}, true);
    auto* editor = header.getRenameEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "Osc");
    EXPECT_EQ (editor->getBounds(), header.getLocalBounds());

    // Starts a fresh transaction, so the undo further down takes back the rename and nothing that
    // came before it.
    r.clearUndoTransaction();
    // Changes the text without telling listeners, so the commit can come from the Escape callback
    // alone.
    editor->setText ("Lead", juce::dontSendNotification);
    editor->onEscapeKey();
    // The commit is posted, not run inside the callback, because the editor would otherwise be
    // deleted while its own callback is still on the stack. The editor therefore stays until the
    // message loop has run.
    ASSERT_TRUE (pumpUntilTrue ([&] { return header.getRenameEditor() == nullptr; }));
    EXPECT_EQ (r.rig["osc1"]->getName(), "Lead");
    // A new name can change the layout, so a rename asks the graph for exactly one new layout.
    EXPECT_EQ (r.graph.numResizes, 1);

    // Through the network's undo manager.
    r.rig.undo().undo();
    EXPECT_EQ (r.rig["osc1"]->getName(), "Osc");
}

TEST (NodeComponentHeader, APostedRenameSurvivesTheHeaderAndTheNetworkThatWentMeanwhile)
{
    // The header goes before its posted commit runs (a graph rebuild that
    // ran first): the name is still set, nothing deleted is touched.
    {
        ComponentRig r;
        auto& header = r.show ("osc1").getHeader();
        header.setShowRenameLabel (true);
        header.getRenameEditor()->setText ("Bass", juce::dontSendNotification);
        // Return is followed by a loss of focus, so two callbacks ask for the same commit. The
        // editor must still exist after the first, as the next line fetches it again.
        header.getRenameEditor()->onReturnKey();
        header.getRenameEditor()->onFocusLost();
        // Deletes the node component and its header while the commit is still waiting in the
        // message queue.
        r.components.clear();

        pumpFor (50);
        EXPECT_EQ (r.rig["osc1"]->getName(), "Bass");
        // The layout request belongs to the header's part of the commit, so none arrives once the
        // header is gone, although the name is set.
        EXPECT_EQ (r.graph.numResizes, 0);
    }

    // The header goes while the editor is open, nothing posted yet: the
    // changed name is committed all the same.
    {
        ComponentRig r;
        auto& header = r.show ("osc1").getHeader();
        header.setShowRenameLabel (true);
        header.getRenameEditor()->setText ("Keys", juce::dontSendNotification);
        // No editor callback has run here, so it is the header's destruction that has to pick up
        // the changed text.
        r.components.clear();

        pumpFor (50);
        EXPECT_EQ (r.rig["osc1"]->getName(), "Keys");
    }

    // The network goes too: the tree takes the name without undo.
    juce::ValueTree oscTree;
    {
        ComponentRig r;
        // A ValueTree is a counted handle to shared data. This copy keeps the node's data alive
        // after the rig, so the name can still be read when node and network are gone.
        oscTree = r.rig["osc1"]->getValueTree();
        auto& header = r.show ("osc1").getHeader();
        header.setShowRenameLabel (true);
        header.getRenameEditor()->setText ("Pad", juce::dontSendNotification);
        header.getRenameEditor()->onFocusLost();
    }

    // The loop first runs here, after the block has destroyed the rig. The posted commit thus
    // finds neither header nor network and has just the tree to write to.
    pumpFor (50);
    EXPECT_EQ (oscTree[kids::Name].toString(), "Pad");
}

TEST (NodeComponentHeader, ADragStartsAtTwentySixPixelsAndNeverOnTheShownRoot)
{
    ComponentRig r;
    auto& gain = r.show ("gain1");
    auto& header = gain.getHeader();
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // The press at x = 50 sets the origin of the distance. A drag to 75 is 25 pixels and does
    // nothing; 76 makes 26 and starts the drag.
    header.mouseDown (mouseAt (header, { 50, 12 }, held));
    header.mouseDrag (mouseAt (header, { 75, 12 }, held, juce::Point<float> (50, 12)));
    EXPECT_EQ (r.graph.dragged, nullptr);
    EXPECT_FALSE (header.isDraggingNode());

    header.mouseDrag (mouseAt (header, { 76, 12 }, held, juce::Point<float> (50, 12)));
    // The graph receives the whole node component, not the header that took the mouse events.
    EXPECT_EQ (r.graph.dragged, &gain);
    EXPECT_TRUE (header.isDraggingNode());
    EXPECT_EQ (gain.getOutlineColour(), juce::Colour (0x88444444));

    // Alt makes it a copy drag.
    header.mouseDrag (mouseAt (header, { 90, 30 }, held.withFlags (juce::ModifierKeys::altModifier), juce::Point<float> (50, 12)));
    EXPECT_TRUE (gain.isBeingCopyDragged());

    // The release ends the drag through the graph's finishDragging, which counts the drop and
    // clears the dragged component. The check for the root below relies on that cleared pointer.
    header.mouseUp (mouseAt (header, { 90, 30 }, {}, juce::Point<float> (50, 12)));
    EXPECT_EQ (r.graph.numDrops, 1);
    EXPECT_FALSE (header.isDraggingNode());

    // The shown root never drags, however far.
    r.graph.root = r.rig["gain1"];
    header.mouseDown (mouseAt (header, { 50, 12 }, held));
    // 200 pixels are far beyond the threshold, so it is the node's place as the shown root that
    // prevents the drag.
    header.mouseDrag (mouseAt (header, { 250, 12 }, held, juce::Point<float> (50, 12)));
    EXPECT_EQ (r.graph.dragged, nullptr);
    EXPECT_FALSE (header.isDraggingNode());
}

TEST (NodeComponentHeader, AClickSelectsAndTheSelectionFrameFollows)
{
    ComponentRig r;
    auto& gain = r.show ("gain1");
    auto& header = gain.getHeader();
    // Runs the loop until the updater is registered, so the click is not made before the selection
    // can be passed on to the component.
    ASSERT_TRUE (pumpUntilTrue ([&] { return r.rig.net->getSelectionUpdater().isRegistered(); }));

    // A release without a drag counts as a click. The network's selection changes at once, while
    // the component's own flag follows through the message loop and has to be awaited.
    header.mouseUp (mouseAt (header, { 50, 12 }));
    EXPECT_TRUE (r.rig.net->getSelection().isSelected (NodeBase::WeakPtr (r.rig["gain1"])));
    ASSERT_TRUE (pumpUntilTrue ([&] { return gain.isSelected(); }));
}

TEST (NodeComponentHeader, ButtonsFollowTheRootTheContainerAndTheCompiledCounterpart)
{
    ComponentRig r;
    auto& root = r.show ("net");
    auto& gain = r.show ("gain1");
    auto& plain = r.show ("plain");
    auto& locked = r.show ("locked");

    // The root can be neither bypassed nor closed from its header, so both buttons are hidden
    // there.
    EXPECT_FALSE (root.getHeader().getPowerButton().isVisible());
    EXPECT_FALSE (root.getHeader().getCloseButton().isVisible());
    EXPECT_TRUE (gain.getHeader().getPowerButton().isVisible());
    EXPECT_TRUE (gain.getHeader().getCloseButton().isVisible());

    // The parameter button is for containers. A locked container hides it too, and a plain node
    // such as gain1 never had macros to show.
    EXPECT_TRUE (plain.getHeader().getParameterButton().isVisible());
    EXPECT_FALSE (locked.getHeader().getParameterButton().isVisible());
    EXPECT_FALSE (gain.getHeader().getParameterButton().isVisible());

    // No compiled counterpart: the freeze button is off, faint and never
    // shown.
    for (auto* c : { &root, &gain, &plain })
    {
        auto& freeze = c->getHeader().getFreezeButton();
        EXPECT_FALSE (freeze.isVisible());
        EXPECT_FALSE (freeze.isEnabled());
        // JUCE stores a component's alpha in 8 bits, so 0.1 comes back as 25 / 255 or 26 / 255,
        // about 0.098 or 0.102. The tolerance admits both.
        EXPECT_NEAR (freeze.getAlpha(), 0.1f, 0.005f);
    }

    // The parameter button writes "ShowParameters" without undo.
    plain.getHeader().getParameterButton().triggerClick();
    // triggerClick posts the click, so its effect can't be read straight after the call. The same
    // holds for the other button tests.
    ASSERT_TRUE (pumpUntilTrue ([&] { return (bool) r.rig["plain"]->getValueTree()[kids::ShowParameters]; }));
}

TEST (NodeComponentHeader, PowerSetsBypassedUndoablyAndCloseRemovesTheNodeUntilTheRebuild)
{
    ComponentRig r;
    auto& gain = r.show ("gain1");
    auto& header = gain.getHeader();
    // Keeps a handle on the node's data, which stays valid while the node is out of the network's
    // tree.
    auto tree = r.rig["gain1"]->getValueTree();

    // The power button is on when the node is active, so its state is the opposite of "Bypassed".
    ASSERT_TRUE (header.getPowerButton().getToggleState());
    r.clearUndoTransaction();
    header.getPowerButton().triggerClick();
    ASSERT_TRUE (pumpUntilTrue ([&] { return (bool) tree[kids::Bypassed]; }));
    // The tree property changes first and the node's own flag is awaited separately, so neither
    // wait stands for the other.
    ASSERT_TRUE (pumpUntilTrue ([&] { return r.rig["gain1"]->isBypassed(); }));
    r.rig.undo().undo();
    EXPECT_FALSE ((bool) tree[kids::Bypassed]);
    // The undo changes the tree at once, but the button hears of it later. Reading its state
    // without the loop could still give the old one.
    ASSERT_TRUE (pumpUntilTrue ([&] { return header.getPowerButton().getToggleState(); }));

    // Close: deselected and out of the tree; the component still paints.
    r.rig.net->addToSelection (r.rig["gain1"], {});
    r.clearUndoTransaction();
    // Remembered before the close, as a removed tree no longer knows its parent. The undo at the
    // end must bring it back to this very place.
    auto parent = tree.getParent();
    header.getCloseButton().triggerClick();
    ASSERT_TRUE (pumpUntilTrue ([&] { return ! tree.getParent().isValid(); }));
    EXPECT_FALSE (r.rig.net->getSelection().isSelected (NodeBase::WeakPtr (gain.getNode())));

    juce::Image image (juce::Image::ARGB, gain.getWidth(), gain.getHeight(), true);
    juce::Graphics g (image);
    // Between the close and the graph's rebuild the component shows a node that has left the tree.
    // Painting it into an image checks that header and body can still be drawn in that state.
    gain.paintEntireComponent (g, true);
    EXPECT_NE (gain.getNode(), nullptr);

    r.rig.undo().undo();
    EXPECT_EQ (tree.getParent(), parent);
}

TEST (NodeComponentHeader, DoubleClicksFoldTheNodeOrRemoveTheBypassConnection)
{
    ComponentRig r;
    auto& header = r.show ("gain1").getHeader();
    auto tree = r.rig["gain1"]->getValueTree();

    r.clearUndoTransaction();
    // x = 120 lies well away from the power corner at the left, so the double click means fold. It
    // is undoable, unlike the fold set directly on a tree elsewhere in these tests.
    header.mouseDoubleClick (mouseAt (header, { 120, 12 }, {}, {}, 2));
    EXPECT_TRUE ((bool) tree[kids::Folded]);
    r.rig.undo().undo();
    EXPECT_FALSE ((bool) tree[kids::Folded]);

    // On the power corner: the bypass connection goes, the fold stays.
    r.rig["gain1"]->connectToBypass (macroDrag ("plain", "Mix"));
    // Fetched after the connection is made. The handle refers to the live list, so the removal
    // shows in its child count without another lookup.
    auto connections = r.rig.tree ("plain", "Mix").getChildWithName (kids::Connections);
    ASSERT_EQ (connections.getNumChildren(), 1);
    // (5, 5) lies on the power corner, where the same gesture removes the cable to the bypass and
    // must not fold the node as well.
    header.mouseDoubleClick (mouseAt (header, { 5, 5 }, {}, {}, 2));
    EXPECT_EQ (connections.getNumChildren(), 0);
    EXPECT_FALSE ((bool) tree[kids::Folded]);
}

TEST (NodeComponentHeader, TheOutlineShowsRootErrorColourAndDefaultInThatOrder)
{
    ComponentRig r;
    auto& root = r.show ("net");
    auto& gain = r.show ("gain1");
    auto* node = r.rig["gain1"];
    auto& errors = r.rig.net->getErrorList();

    // The root gets a colour of its own to show that it is ignored: the outline keeps the module's
    // colour, which here is the processor's.
    r.rig["net"]->getValueTree().setProperty (kids::NodeColour, (juce::int64) 0xff00ff00, nullptr);
    EXPECT_EQ (root.getOutlineColour(), NodeComponent::getModuleColour (*r.rig["net"]));
    EXPECT_EQ (root.getOutlineColour(), r.rig.processor->getColour());

    EXPECT_EQ (gain.getOutlineColour(), juce::Colour (0xFF555555));
    EXPECT_EQ (gain.getHeaderColour(), juce::Colours::white);

    // Given as text, while the root's colour above is a number; both forms are accepted.
    node->getValueTree().setProperty (kids::NodeColour, "0xFF2255AA", nullptr);
    EXPECT_EQ (gain.getOutlineColour(), juce::Colour (0xFF2255AA));
    EXPECT_EQ (gain.getHeaderColour(), juce::Colour (0xFF2255AA));

    // The error takes precedence over the node colour without replacing it. Once it is removed,
    // the outline returns to 0xFF2255AA.
    errors.addError (node, Error { 3, 1, 2 });
    EXPECT_EQ (gain.getOutlineColour(), juce::Colour (0xFFFF0000));
    EXPECT_TRUE (gain.getErrorText().isNotEmpty());
    errors.removeError (node);
    EXPECT_EQ (gain.getOutlineColour(), juce::Colour (0xFF2255AA));
}

TEST (NodeComponentHeader, ANodeColourAsHexTextOrNumberGivesOneHeaderColour)
{
    ComponentRig r;
    auto& header = r.show ("gain1").getHeader();
    auto tree = r.rig["gain1"]->getValueTree();

    tree.setProperty (kids::NodeColour, "0xFF00FF00", nullptr);
    const auto fromText = header.getColour();
    // Clears the colour between the two forms. Without this step the header could pass the last
    // check by merely keeping the colour it got from the text.
    tree.setProperty (kids::NodeColour, 0, nullptr);
    EXPECT_EQ (header.getColour().getARGB(), 0u);
    // 4278255360 is 0xFF00FF00 in decimal. It is above the largest 32-bit signed integer,
    // 2147483647, so it must be stored as a 64-bit one.
    tree.setProperty (kids::NodeColour, (juce::int64) 4278255360, nullptr);

    EXPECT_EQ (fromText, juce::Colour (0xFF00FF00));
    EXPECT_EQ (header.getColour(), fromText);
}

TEST (NodeComponentHeaderThreads, ANodeColourSetOnAScriptThreadReachesTheHeaderOnTheMessageThread)
{
    ComponentRig r;
    auto& header = r.show ("gain1").getHeader();
    auto tree = r.rig["gain1"]->getValueTree();
    // Set on the message thread, the colour reaches the header at once, as the next check shows.
    // This gives a known old value for the thread test.
    tree.setProperty (kids::NodeColour, (juce::int64) 0xff102030, nullptr);
    ASSERT_EQ (header.getColour(), juce::Colour (0xff102030));

    // As a script's node.set does it: on its own thread, while the message
    // thread may paint the header.
    auto setter = std::async (std::launch::async, [tree]() mutable { tree.setProperty (kids::NodeColour, "0xFF405060", nullptr); });
    // Waits without running the message loop. The property has been written by then, but the
    // header's update is still pending, so it must show the old colour until the loop runs.
    ASSERT_EQ (setter.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "waited for the thread that sets the colour";

    EXPECT_EQ (header.getColour(), juce::Colour (0xff102030)) << "the other thread wrote the header's colour";
    ASSERT_TRUE (pumpUntilTrue ([&] { return header.getColour() == juce::Colour (0xff405060); }));
}

TEST (NodeComponentHeader, ASoftBypassHeaderTakesModulationDropsOnItsPowerCorner)
{
    ComponentRig r;
    auto& bypass = r.show ("bypass").getHeader();
    auto& plain = r.show ("plain").getHeader();
    const auto drag = macroDrag ("plain", "Mix");

    // "plain" is a container too, so the refusal shows that being a container is not enough to
    // take a bypass drop.
    EXPECT_FALSE (plain.isInterestedInDragSource (dragAt ({ 5, 5 }, drag)));
    ASSERT_TRUE (bypass.isInterestedInDragSource (dragAt ({ 5, 5 }, drag)));

    // Nothing from inside a dynamic cable editor (the source's grandparent).
    juce::Component cableEditor, row, handle;
    cableEditor.getProperties().set ("dynamicCableEditor", true);
    // The chain is cableEditor > row > handle. The editor is the grandparent of handle, which is
    // refused, but the parent of row, which is accepted: the mark is looked for at that one level.
    cableEditor.addChildComponent (row);
    row.addChildComponent (handle);
    EXPECT_FALSE (bypass.isInterestedInDragSource ({ drag, &handle, { 5, 5 } }));
    EXPECT_TRUE (bypass.isInterestedInDragSource ({ drag, &row, { 5, 5 } }));

    // Nor from the cable editor itself, the source of its own drags.
    EXPECT_FALSE (bypass.isInterestedInDragSource ({ drag, &cableEditor, { 5, 5 } }));

    // Outside the corner: no connection.
    const auto corner = bypass.getPowerButton().getBounds();
    // The header accepts the drag anywhere on its area, but marks the bypass just while the
    // pointer is over the corner.
    bypass.itemDragEnter (dragAt ({ 100, 10 }, drag));
    EXPECT_FALSE (bypass.isHoveringOverBypassArea());
    // x equal to the button's width is already outside, as a rectangle excludes its right edge.
    // The last point inside, used below, is one less in both directions.
    bypass.itemDragMove (dragAt ({ corner.getWidth(), 5 }, drag));
    EXPECT_FALSE (bypass.isHoveringOverBypassArea());
    bypass.itemDropped (dragAt ({ corner.getWidth(), 5 }, drag));
    EXPECT_FALSE (bypassConnection (r).isValid());

    // Inside: connected to "Bypassed".
    bypass.itemDragEnter (dragAt ({ 100, 10 }, drag));
    bypass.itemDragMove (dragAt ({ corner.getWidth() - 1, corner.getHeight() - 1 }, drag));
    EXPECT_TRUE (bypass.isHoveringOverBypassArea());
    // The drop makes the connection and also clears the mark, since no exit event follows a drop.
    bypass.itemDropped (dragAt ({ corner.getWidth() - 1, corner.getHeight() - 1 }, drag));
    EXPECT_FALSE (bypass.isHoveringOverBypassArea());
    EXPECT_TRUE (bypassConnection (r).isValid());

    // A drag that leaves clears the mark.
    bypass.itemDragEnter (dragAt ({ 1, 1 }, drag));
    bypass.itemDragExit (dragAt ({ 1, 1 }, drag));
    EXPECT_FALSE (bypass.isHoveringOverBypassArea());
}

//==============================================================================
TEST (DefaultParameterNodeComponent, KnobsFillCentredCellsRowByRow)
{
    ComponentRig r;
    for (int n : { 3, 5 })
        ASSERT_NE (addChain (r, n), nullptr);

    // Built directly and not through show, so the test has full control of the size. It stands
    // after the rig and is destroyed before the node it shows.
    DefaultParameterNodeComponent three (r.rig["c3"]);
    ASSERT_EQ (three.getSliders().size(), 3);

    const auto boundsOf = [] (const DefaultParameterNodeComponent& c)
    {
        juce::Array<juce::Rectangle<int>> list;

        for (auto* s : c.getSliders())
            list.add (s->getBounds());

        return list;
    };

    // Three rows fit: two columns, the uneven second row half a cell in.
    three.setSize (250, 320);
    // Two columns of 100 are centred in 250: (250 - 200) / 2 = 25. The rows start at 34 and are 76
    // apart, so the second is at 110. Its single knob is centred by itself: (250 - 100) / 2 = 75.
    // A knob is 66 high, which leaves 10 pixels between rows.
    const juce::Array<juce::Rectangle<int>> expected { juce::Rectangle<int> (25, 34, 100, 66), juce::Rectangle<int> (125, 34, 100, 66),
                                                       juce::Rectangle<int> (75, 110, 100, 66) };
    EXPECT_EQ (boundsOf (three), expected);

    // Exactly two rows: ceil (n / 2) columns however wide.
    DefaultParameterNodeComponent five (r.rig["c5"]);
    // The height of 186 is 34 + 2 * 76. The width would hold all five knobs in one row, but the
    // rule gives ceil (5 / 2) = 3 columns, so knobs 0 to 2 fill the first row and 3 and 4 the
    // second.
    five.setSize (720, 186);
    auto b = boundsOf (five);
    EXPECT_EQ (b[0].getY(), b[2].getY());
    EXPECT_EQ (b[3].getY(), b[4].getY());
    EXPECT_GT (b[3].getY(), b[0].getY());

    // Narrower than a cell: one knob per row, from left of the content.
    three.setSize (90, 320);

    for (auto* s : three.getSliders())
    {
        // A cell keeps its 100 pixels and stays centred even when the component is narrower: (90 -
        // 100) / 2 = -5. The knob sticks out by 5 pixels on either side.
        EXPECT_EQ (s->getX(), -5);
        EXPECT_EQ (s->getWidth(), 100);
    }

    EXPECT_LT (three.getSliders()[0]->getY(), three.getSliders()[1]->getY());

    // A new "Parameter" tree brings a new knob.
    three.setSize (520, 186);
    // Appending the tree is enough: the node creates the parameter, and the component adds the
    // knob from the message loop. The new knob must be bound to the new parameter, at index 3.
    ParameterData d ("Extra");
    r.rig["c3"]->getParameterTree().appendChild (d.createValueTree(), nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return three.getSliders().size() == 4; }));
    EXPECT_EQ (three.getSliders()[3]->getParameter(), r.rig["c3"]->getParameterFromIndex (3));
}

TEST (DefaultParameterNodeComponent, NodesBuildTheirComponentsWithTheirDisplays)
{
    ComponentRig r;
    // createComponent returns a component that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<juce::Component> osc (r.rig["osc1"]->createComponent());
    auto* c = dynamic_cast<DefaultParameterNodeComponent*> (osc.get());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getSliders().size(), r.rig["osc1"]->getNumParameters());
    ASSERT_NE (c->getExtraDisplay(), nullptr);

    // Laid out first at 0 x 0, then at its size: the display keeps its
    // height above the knobs.
    const auto displayHeight = r.rig["osc1"]->getExtraComponentArea().getHeight() - 10;
    ASSERT_GT (displayHeight, 0);
    c->setBounds (NodeComponent::getParameterLayoutBounds (*r.rig["osc1"], {}));
    // The node's extra area includes a gap of 10 pixels, which is taken off above to get the
    // display's height. The display starts at 34 with a margin of 10 on both sides, and the knobs
    // follow after another 10.
    EXPECT_EQ (c->getExtraDisplay()->getBounds(), juce::Rectangle<int> (10, 34, c->getWidth() - 20, displayHeight));
    EXPECT_EQ (c->getSliders()[0]->getY(), 34 + displayHeight + 10);

    std::unique_ptr<juce::Component> container (r.rig["plain"]->createComponent());
    EXPECT_NE (dynamic_cast<SerialNodeComponent*> (container.get()), nullptr);
    std::unique_ptr<juce::Component> locked (r.rig["locked"]->createComponent());
    // A locked container hides its children, so it gets the component of an ordinary node with
    // knobs instead of the serial container view.
    EXPECT_NE (dynamic_cast<DefaultParameterNodeComponent*> (locked.get()), nullptr);
}

//==============================================================================
TEST (NodeComponentFactory, NamesRulesAndSharedOutlines)
{
    NodeComponentFactory f;
    EXPECT_EQ (f.getId(), "Nodalis");
    EXPECT_EQ (DspNetworkPathFactory().getId(), "Nodalis Toolbar");

    EXPECT_EQ (pathText (f.createPath ("fix_blockx")), pathText (NodeComponentFactory::getFixedBlockOutline()));
    EXPECT_EQ (pathText (f.createPath ("framex_block")), pathText (NodeComponentFactory::getFrameOutline()));
    // An unknown name gives an empty path, not a substitute outline, so the loop over the icon
    // names below can detect a missing entry.
    EXPECT_TRUE (f.createPath ("unknown").isEmpty());
    EXPECT_EQ (f.getIdList(), NodeComponentFactory::getIconNames());

    // These names share one outline by intent. The text comparison fails as soon as one of them is
    // drawn differently.
    EXPECT_EQ (pathText (f.createPath ("on")), pathText (f.createPath ("soft_bypass")));
    EXPECT_EQ (pathText (f.createPath ("on")), pathText (f.createPath ("branch")));
    EXPECT_EQ (pathText (f.createPath ("goto")), pathText (f.createPath ("drag")));
    EXPECT_NE (pathText (f.createPath ("move")), pathText (f.createPath ("oldnode")));
    EXPECT_EQ (f.createPath ("move").getBounds(), f.createPath ("oldnode").getBounds());

    // Every name of the table has an outline of its own kind.
    for (const auto& n : NodeComponentFactory::getIconNames())
        EXPECT_FALSE (f.createPath (n).isEmpty()) << n;

    // A name in another form reaches its outline.
    EXPECT_EQ (pathText (f.createPath ("Fold")), pathText (f.createPath ("fold")));

    // The comparison includes the order, so moving a name in the list breaks this test just as a
    // missing one does.
    const juce::StringArray described { "on", "fold", "delete", "move", "goto", "parameter", "split", "chain", "multi",
                                        "modchain", "midichain", "oversample2x", "oversample4x", "oversample8x",
                                        "newnode", "oldnode", "clipboard" };
    EXPECT_EQ (f.getFirstList(), described);

    for (const auto& e : NodeComponentFactory::getNamedIcons())
        EXPECT_EQ (e.first, e.second);
}

TEST (EmbeddedNetworkBar, WithoutACompiledCounterpartFreezeIsOffAndTheWarningHidden)
{
    ComponentRig r;
    auto* gain = r.rig["gain1"];
    // Set before the component is made, so that the component is built with the bar as its extra
    // component.
    gain->setEmbeddedNetwork (r.rig.net);
    auto& c = r.show ("gain1", { 10, 10, 276, 200 });
    auto* bar = dynamic_cast<NodeComponent::EmbeddedNetworkBar*> (c.getExtraComponent());
    ASSERT_NE (bar, nullptr);

    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 24, 276, 24));
    EXPECT_FALSE (bar->getFreezeButton().isEnabled());
    EXPECT_NEAR (bar->getFreezeButton().getAlpha(), 0.1f, 0.005f);
    EXPECT_FALSE (bar->getWarningButton().isVisible());
    EXPECT_TRUE (bar->getGotoButton().isVisible());
    // The button is 20 pixels square with 2 pixels around it in the 24-pixel bar: 276 - 2 - 20 =
    // 254. The goto button on the left is 16 square with a margin of 4.
    EXPECT_EQ (bar->getFreezeButton().getBounds(), juce::Rectangle<int> (254, 2, 20, 20));
    EXPECT_EQ (bar->getGotoButton().getBounds(), juce::Rectangle<int> (4, 4, 16, 16));

    // The knobs sit below the bar.
    auto* dc = dynamic_cast<DefaultParameterNodeComponent*> (&c);
    ASSERT_NE (dc, nullptr);
    ASSERT_GT (dc->getSliders().size(), 0);
    // Knobs usually start at 34; the bar's 24 pixels push them down to at least 58.
    EXPECT_GE (dc->getSliders()[0]->getY(), 58);

    // Bar drawing: black at 0x1e over all but the outer columns.
    juce::Image image (juce::Image::ARGB, bar->getWidth(), bar->getHeight(), true);
    {
        // The Graphics object lives in its own scope, so drawing is finished before the pixels are
        // read. The image starts out transparent, which makes each alpha value the bar's own.
        juce::Graphics g (image);
        bar->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (0, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 10).getAlpha(), 0x1e);
    EXPECT_EQ (image.getPixelAt (bar->getWidth() - 1, 10).getAlpha(), 0);

    // The component and its bar go first, while the node still has the network they were built
    // for.
    r.components.clear();
    gain->setEmbeddedNetwork (nullptr);
}

TEST (EmbeddedNetworkBar, AnUndoOfAFreezeTogglesTheButtonBack)
{
    TestHostFactory library;
    // The entry has the same name as the network built below, which is what gives that network a
    // compiled counterpart and makes it freezable.
    library.entries.push_back ({ "frozen" });
    // The factory, this scope and the holder are all declared before the rig, so they outlive the
    // node that embeds the frozen network.
    ScopedHostFactory scope (&library);
    ProjectHolder holder;
    auto* frozen = holder.build (networkTree ("frozen", chainWithParameters ("frozen", {})));
    ASSERT_TRUE (canBeFrozen (frozen));

    ComponentRig r;
    auto* gain = r.rig["gain1"];
    gain->setEmbeddedNetwork (frozen);
    NodeComponent::EmbeddedNetworkBar bar (gain);
    auto& freeze = bar.getFreezeButton();
    ASSERT_TRUE (freeze.isEnabled());
    EXPECT_FALSE (bar.getWarningButton().isVisible());
    EXPECT_FALSE (freeze.getToggleState());

    r.clearUndoTransaction();
    freeze.triggerClick();
    // The click writes the "Frozen" property through the undo manager. The fresh transaction above
    // lets one undo take back just this change.
    ASSERT_TRUE (pumpUntilTrue ([&] { return (bool) gain->getValueTree()["Frozen"]; }));
    EXPECT_TRUE (freeze.getToggleState());

    r.rig.undo().undo();
    EXPECT_FALSE ((bool) gain->getValueTree()["Frozen"]);
    // The undo changes the tree and not the button, so the button has to follow the property. It
    // does so from the message loop.
    ASSERT_TRUE (pumpUntilTrue ([&] { return ! freeze.getToggleState(); }));
    gain->setEmbeddedNetwork (nullptr);
}

TEST (DeactivatedComponent, IsAnOpaqueGreyPlaceholderWithADisabledHeader)
{
    ComponentRig r;
    DeactivatedComponent c (r.rig["gain1"]);
    EXPECT_TRUE (c.isOpaque());
    EXPECT_FALSE (c.getHeader().isEnabled());

    // Resizing lays nothing out.
    const auto before = c.getHeader().getBounds();
    // As the header keeps its old bounds, whoever shows this placeholder has to place the header,
    // as the snapshot test does.
    c.setSize (200, 80);
    EXPECT_EQ (c.getHeader().getBounds(), before);
}

TEST (NetworkWrapKind, ChainsOstrinNodesAndTheRest)
{
    ComponentRig r;
    // Bare nodes without a network suffice here, as the kind follows from the type path. That the
    // LayoutNode with "math.mul" and the real gain1 both give 0 confirms it.
    LayoutNode expr (nullptr, "math.expr"), ostrin (nullptr, "ostrin.node"), gain (nullptr, "math.mul");

    EXPECT_EQ (getNetworkWrapKind (r.rig["plain"]), 1);
    EXPECT_EQ (getNetworkWrapKind (&expr), 2);
    EXPECT_EQ (getNetworkWrapKind (&ostrin), 2);
    EXPECT_EQ (getNetworkWrapKind (&gain), 0);
    EXPECT_EQ (getNetworkWrapKind (r.rig["gain1"]), 0);
    // Null is a valid argument and counts as a node that wraps nothing.
    EXPECT_EQ (getNetworkWrapKind (nullptr), 0);
}

//==============================================================================
namespace
{
struct LineView : public simple_visualiser
{
    LineView() : simple_visualiser (nullptr, nullptr) {}

    // A line from (0, 0) to (10, 1), small and flat on purpose, so that its scaling to the view is
    // easy to see in the resulting bounds.
    void rebuildPath (juce::Path& p) override
    {
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (10.0f, 1.0f);
    }
};
} // namespace

TEST (SimpleVisualiser, FollowsTheEnclosingNodeComponent)
{
    LineView view;
    // Without an enclosing node component the view falls back to a grey, the range 0 to 1 and the
    // value 0, so it can be used before it is added anywhere.
    EXPECT_EQ (view.getNodeColour(), juce::Colour (0xffaaaaaa));
    EXPECT_EQ (view.getParameterRange (0).rng.start, 0.0);
    EXPECT_EQ (view.getParameterRange (0).rng.end, 1.0);
    EXPECT_EQ (view.getParameterValue (0), 0.0);

    view.refresh();
    // The path is stretched to fill the view less a margin of 4 pixels: 92 + 8 = 100 by 52 + 8 =
    // 60. The line's proportion of 10 to 1 is not kept.
    EXPECT_EQ (view.getMainPath().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 92.0f, 52.0f));

    // Inside a node component: the node's colour and parameters.
    ComponentRig r;
    auto& c = r.show ("gain1");
    c.addAndMakeVisible (view);
    // gain1 has no colour yet, so the grey stays even inside a node component until the property
    // is set.
    EXPECT_EQ (view.getNodeColour(), juce::Colour (0xffaaaaaa));
    r.rig["gain1"]->getValueTree().setProperty (kids::NodeColour, (juce::int64) 0xff3366cc, nullptr);
    EXPECT_EQ (view.getNodeColour(), juce::Colour (0xff3366cc));
    EXPECT_EQ (view.getNode(), r.rig["gain1"]);
    r.rig.parameter ("gain1").setValueSync (0.25);
    // The view reads the parameter directly, so the new value is there without running the message
    // loop.
    EXPECT_DOUBLE_EQ (view.getParameterValue (0), 0.25);
    // The view is a local of the test and merely a guest in c, so it is taken out before the rig
    // deletes its components.
    c.removeChildComponent (&view);
}

} // namespace nodalis::test
