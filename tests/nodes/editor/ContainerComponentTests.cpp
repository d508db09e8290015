// Container components: the layout of the serial and parallel forms, the
// drop marks, the cable widths and flow arrows, the keys, and the updater
// that turns tree changes from any thread into repaints and rebuilds.
//
// The network (a script module's, undo on):
//
//   net (container.chain)
//     chain1 (container.chain) > a, b, c (math.mul)
//     split1 (container.split) > s1, s2, s3 (math.mul)
//     split8 (container.split) > eight math.mul
//     empty (container.split)

#include "nodes/containers/BlockContainers.h"
#include "nodes/editor/ContainerComponent.h"
#include "tests/nodes/editor/NodeComponentTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/dialogs/MessageWindows.h"

#include <thread>

namespace nodalis::test
{
namespace
{

// Builds the tree detached, before a network exists: knobNode makes single nodes, nested lists
// become their children, and nothing here is undoable. ContainerRig hands the result to its
// KnobRig, which the tests then search by id, so the ids must stay distinct. The chain, the splits
// and the childless split cover the serial, the parallel and the empty layout.
juce::ValueTree containerNetwork()
{
    auto split8 = knobNode ("split8", "container.split");

    // The children get the ids e0 to e7. Their list is fetched with getOrCreateChildWithName, so
    // it does not matter whether knobNode already made one for a node given without children.
    for (int i = 0; i < 8; ++i)
        split8.getOrCreateChildWithName (kids::Nodes, nullptr)
            .appendChild (knobNode ("e" + juce::String (i), "math.mul"), nullptr);

    return knobNode ("net", "container.chain",
                     { knobNode ("chain1", "container.chain",
                                 { knobNode ("a", "math.mul"), knobNode ("b", "math.mul"), knobNode ("c", "math.mul") }),
                       knobNode ("split1", "container.split",
                                 { knobNode ("s1", "math.mul"), knobNode ("s2", "math.mul"), knobNode ("s3", "math.mul") }),
                       split8, knobNode ("empty", "container.split") });
}

// Owns a network, a graph to put components in and the components themselves. The order of the
// members matters: components refer to nodes of rig and sit inside graph, so they are declared
// last and go first.
struct ContainerRig
{
    ContainerRig() : rig (containerNetwork())
    {
        // Large enough for several containers at once; show() places them at the same corner, so
        // they may overlap, which does not disturb tests that call the components directly.
        graph.setBounds (0, 0, 1600, 1200);
    }

    // The components are deleted while graph, their parent, and rig, which holds their nodes, are
    // both still whole.
    ~ContainerRig() { components.clear(); }

    // The container's component at the size its node asks for.
    template <typename T = ContainerComponent>
    T& show (const juce::String& id)
    {
        // The id has to name a node of the network whose component is a T. A locked container, for
        // instance, gets no ContainerComponent, so it cannot be shown this way.
        auto* n = rig[id];
        auto* c = dynamic_cast<T*> (static_cast<juce::Component*> (n->createComponent()));
        jassert (c != nullptr);
        // The rig takes ownership here, before the component joins the graph. A test that wants it
        // gone earlier must remove it through this array, as the add-prompt test below does, or it
        // would be deleted twice.
        components.add (c);
        graph.addAndMakeVisible (c);
        // The node supplies width and height; the point is only the top left corner.
        c->setBounds (n->getPositionInCanvas ({ 10, 10 }));
        return *c;
    }

    KnobRig rig;
    DragGraph graph;
    juce::OwnedArray<juce::Component> components;
};

// The text character is 0, so handlers see only the key code and the modifiers.
juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }

} // namespace

//==============================================================================
TEST (ContainerComponent, NodesMakeTheirContainerComponentByKind)
{
    // createComponent hands over a new object on every call here, so the test keeps the results in
    // unique_ptrs, outside the graph.
    ContainerRig r;
    std::unique_ptr<juce::Component> chain (r.rig["chain1"]->createComponent());
    EXPECT_NE (dynamic_cast<SerialNodeComponent*> (chain.get()), nullptr);

    std::unique_ptr<juce::Component> split (r.rig["split1"]->createComponent());
    EXPECT_NE (dynamic_cast<ParallelNodeComponent*> (split.get()), nullptr);

    // A horizontal chain is shown by the parallel form.
    r.rig["chain1"]->setPropertyValue (kids::IsVertical, false);
    // An existing component cannot change its class, so the change of form shows only in a
    // component made after the property was set.
    std::unique_ptr<juce::Component> horizontal (r.rig["chain1"]->createComponent());
    EXPECT_NE (dynamic_cast<ParallelNodeComponent*> (horizontal.get()), nullptr);
}

// Walks one chain through plain, with parameters and folded, then looks at a split. Child
// positions are relative to the container, so they do not depend on where show() put it.
TEST (ContainerComponent, ChildrenStartBelowTheParameterAreaOrTheHeaderAndFoldedHasNone)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    // A reference to the container's own list, not a copy: a rebuild replaces the components in
    // it, so pointers taken out of it earlier must not be used afterwards.
    auto& kids3 = chain.getChildNodeComponents();
    ASSERT_EQ (kids3.size(), 3);

    // As wide as the widest child and its margins.
    chain.setSize (kids3[0]->getWidth() + 20, chain.getHeight());
    // The 20 spare pixels are shared by both sides, which gives x = 10. The 58 is the 24 pixels of
    // the header and 34 more down to the first child.
    EXPECT_EQ (kids3[0]->getPosition(), juce::Point<int> (10, 58));

    // Stacked 10 apart and centred.
    for (int i = 1; i < 3; ++i)
    {
        // Measured from the previous child's bottom edge, so the check holds for children of
        // different heights.
        EXPECT_EQ (kids3[i]->getY(), kids3[i - 1]->getBottom() + 10);
        EXPECT_EQ (kids3[i]->getX(), (chain.getWidth() - kids3[i]->getWidth()) / 2);
    }

    EXPECT_FALSE (chain.getParameterArea().isVisible());

    auto tree = r.rig["chain1"]->getValueTree();
    tree.setProperty (kids::ShowParameters, true, nullptr);
    // The tree change reaches the component through the message loop, not inside setProperty, so
    // the test has to pump before it looks at the layout.
    ASSERT_TRUE (pumpUntilTrue ([&] { return chain.getParameterArea().isVisible(); }));
    // The area is 106 high, and everything below it moves down by that much: 58 + 106 = 164.
    EXPECT_EQ (chain.getChildNodeComponents()[0]->getPosition(), juce::Point<int> (10, 164));
    EXPECT_EQ (chain.getParameterArea().getBounds(), juce::Rectangle<int> (10, 24, chain.getWidth() - 20, 106));
    // The button follows the area with a gap of 10: 24 + 106 + 10 = 140.
    EXPECT_EQ (chain.getWorkspaceButton().getBounds(), juce::Rectangle<int> (10, 140, 16, 16));

    tree.setProperty (kids::Folded, true, nullptr);
    // Folding takes the child components away altogether instead of hiding them, so the list
    // itself becomes empty.
    ASSERT_TRUE (pumpUntilTrue ([&] { return chain.getChildNodeComponents().isEmpty(); }));

    // Parallel children side by side, 10 apart, below the header.
    auto& split = r.show ("split1");
    auto& row = split.getChildNodeComponents();
    ASSERT_EQ (row.size(), 3);
    EXPECT_EQ (row[0]->getPosition(), juce::Point<int> (10, 58));
    EXPECT_EQ (row[1]->getX(), row[0]->getRight() + 10);
    EXPECT_EQ (row[2]->getY(), 58);
}

// Goes through the ways of showing three clones, then opens the range prompt twice: once
// cancelled, once with the container removed while it is open. The table's last row leaves the
// tree hiding clones with the range "1;2;3", and both prompt parts start from that state.
TEST (ContainerComponent, AHidingCloneContainerShowsTheNumberOfHiddenClones)
{
    auto clones = knobNode ("cl", "container.clone");

    // Every clone is a chain with one multiplier, and the index keeps the ids apart: c0 holds m0,
    // c1 holds m1, c2 holds m2.
    for (int i = 0; i < 3; ++i)
        clones.getOrCreateChildWithName (kids::Nodes, nullptr)
            .appendChild (knobNode ("c" + juce::String (i), "container.chain", { knobNode ("m" + juce::String (i), "math.mul") }), nullptr);

    KnobRig rig (knobNode ("net", "container.chain", { clones }));
    auto tree = rig["cl"]->getValueTree();

    // The rows run in order on the same tree, so what one row writes is still there for the next.
    struct Case
    {
        bool showClones;
        juce::String displayed;
        int expectedChildren, expectedHidden;
    };

    // expectedHidden -1: no clone-range display.
    const Case cases[] = { { true, {}, 3, -1 }, { false, "1", 1, 2 }, { false, "1;2;3", 3, 0 } };

    for (const auto& k : cases)
    {
        // Written without the undo manager, so the undo history further down holds the prompt's
        // own change and not this preparation.
        tree.setProperty (kids::ShowClones, k.showClones, nullptr);

        // An empty text means the property is not touched, so the first row runs without any range
        // in the tree.
        if (k.displayed.isNotEmpty())
            tree.setProperty (kids::DisplayedClones, k.displayed, nullptr);

        pumpFor (50);
        // A new component is made for every row and deleted at its end; the rows check what a
        // component builds from the tree as it finds it.
        std::unique_ptr<ContainerComponent> c (dynamic_cast<ContainerComponent*> (static_cast<juce::Component*> (rig["cl"]->createComponent())));
        ASSERT_NE (c, nullptr);
        EXPECT_NE (dynamic_cast<ParallelNodeComponent*> (c.get()), nullptr);
        c->setBounds (0, 0, 600, 400);
        EXPECT_EQ (c->getChildNodeComponents().size(), k.expectedChildren) << k.displayed;

        // Hidden is the number of clones less those shown: range "1" gives 3 - 1 = 2, and "1;2;3"
        // gives 3 - 3 = 0. With none hidden the display still exists; it is missing only while all
        // clones are shown by ShowClones.
        auto* d = dynamic_cast<DuplicateComponent*> (c->getDuplicateDisplay());

        if (k.expectedHidden < 0)
            EXPECT_EQ (d, nullptr) << k.displayed;
        else
        {
            ASSERT_NE (d, nullptr) << k.displayed;
            EXPECT_EQ (d->getNumHidden(), k.expectedHidden);
            EXPECT_EQ (d->getTooltip(), "Click to edit range of displayed clones");
            // The display keeps to the right edge of the 600 pixel wide container and takes x from
            // 472 to 600.
            EXPECT_EQ (d->getRight(), 600);
            EXPECT_EQ (d->getWidth(), 128);
        }
    }

    // Cancelling the range prompt writes an empty range (undoable).
    std::unique_ptr<ContainerComponent> c (dynamic_cast<ContainerComponent*> (static_cast<juce::Component*> (rig["cl"]->createComponent())));
    auto* d = c->getDuplicateDisplay();
    ASSERT_NE (d, nullptr);
    vantor::test::RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);
    // The answers are handed to the windows in order; 0 is cancel.
    dialogs.alertAnswers = { 0 };
    // Starts a transaction of its own, so that the undo below takes back the prompt's write and
    // nothing before it.
    rig.undo().beginNewTransaction();
    d->mouseDown (mouseAt (*d, { 5.0f, 5.0f }));
    // Needed beside the next check: a missing property also reads as an empty string, so only
    // hasProperty shows that something was written.
    EXPECT_TRUE (tree.hasProperty (kids::DisplayedClones));
    EXPECT_EQ (tree[kids::DisplayedClones].toString(), "");
    rig.undo().beginNewTransaction();
    rig.undo().undo();
    EXPECT_EQ (tree[kids::DisplayedClones].toString(), "1;2;3");

    // The display and the clone container go while the prompt is open:
    // the answer is dropped.
    NodeBase::WeakPtr watched (rig["cl"]);
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
    {
        // Runs inside the mouseDown below, while the display's handler is still on the stack.
        // First the component with its display goes, then the tree leaves its parent, and only
        // then can the network give up the node.
        c.reset();
        tree.getParent().removeChild (tree, nullptr);
        EXPECT_TRUE (rig.net->deleteIfUnused ("cl"));

        // The text typed differs from the stored range, so a write that still happened would
        // change "1;2;3" to "1" and be noticed.
        if (auto* e = w.getTextEditor ("Text"))
            e->setText ("1");
    };

    dialogs.alertAnswers = { 1 };
    // The callback deletes this display along with c, so d must not be used once mouseDown has
    // returned; the checks read only c, the weak pointer and the tree.
    d = c->getDuplicateDisplay();
    d->mouseDown (mouseAt (*d, { 5.0f, 5.0f }));
    EXPECT_EQ (c, nullptr);
    EXPECT_EQ (watched, nullptr);
    // The tree can still be read here because a ValueTree is a counted handle: the local one keeps
    // the data after its removal from the parent.
    EXPECT_EQ (tree[kids::DisplayedClones].toString(), "1;2;3") << "nothing written into the removed tree";

    rig.processor->clearAllNetworks();
}

// Calls the static box calculation with plain sizes, without a node or a component. The boxes lie
// inside a margin of 10 on every side.
TEST (DuplicateComponent, TheStackRunsAlongTheLongerSide)
{
    const auto one = DuplicateComponent::getBoxes (100, 40, 1);
    ASSERT_EQ (one.size(), 1);
    // The margins leave 80 x 20, and a box is one pixel shorter than its share: 20 / 1 - 1 = 19.
    EXPECT_EQ (one[0], juce::Rectangle<int> (10, 10, 80, 19));

    // Three down a wide area: each 1 pixel further and 1 narrower per side.
    const auto three = DuplicateComponent::getBoxes (100, 70, 3);
    ASSERT_EQ (three.size(), 3);
    // The 50 pixels left inside the margins give steps of 50 / 3 = 16, rounded down. The second
    // box therefore starts at 10 + 16 = 26, is 16 - 1 = 15 high, and is set in by one pixel on
    // either side: 80 - 2 = 78.
    EXPECT_EQ (three[1], juce::Rectangle<int> (11, 26, 78, 15));

    // Tall: to the right, at least 6 wide, as many as fit.
    const auto tall = DuplicateComponent::getBoxes (40, 100, 10);
    // Ten boxes in the 20 pixels left inside the margins would get 2 each, so the minimum of 6
    // applies and fewer than ten are returned. The last must still end before the right margin, at
    // 40 - 10 = 30.
    EXPECT_EQ (tall[0].getWidth(), 6);
    EXPECT_LE (tall.getLast().getRight(), 30);
    // Two margins of 10 are more than the 15 pixels there are, so nothing is left to draw in, and
    // the result is an empty list instead of boxes of negative size.
    EXPECT_TRUE (DuplicateComponent::getBoxes (15, 15, 2).isEmpty());
}

// getInsertPosition turns a point into a place among the children, and getInsertRuler turns such a
// place into the bar drawn there. Both count places from 0 to the number of children, the last
// being behind the last child.
TEST (ContainerComponent, InsertPositionsAndRulersFollowTheChildren)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    auto& split = r.show ("split1");
    auto& empty = r.show ("empty");
    auto& c = chain.getChildNodeComponents();
    auto& s = split.getChildNodeComponents();

    struct Case
    {
        ContainerComponent* container;
        juce::Point<int> point;
        int expected;
    };

    // A child's middle decides: a point past it counts as behind that child. One pixel below the
    // middle of c[0] gives 1, and one pixel right of the middle of s[1] gives 2. The chain
    // compares y, the split x, and a container without children always answers 0.
    const Case cases[] = {
        { &chain, { 50, c[0]->getY() }, 0 },
        { &chain, { 50, c[0]->getBounds().getCentreY() + 1 }, 1 },
        { &chain, { 50, c[2]->getBottom() }, 3 },
        { &split, { s[0]->getX(), 80 }, 0 },
        { &split, { s[1]->getBounds().getCentreX() + 1, 80 }, 2 },
        { &split, { s[2]->getRight(), 80 }, 3 },
        { &empty, { 30, 30 }, 0 },
    };

    for (const auto& k : cases)
        EXPECT_EQ (k.container->getInsertPosition (k.point), k.expected) << k.point.toString();

    const auto w = (float) chain.getWidth(), h = (float) chain.getHeight();
    // The bar is 5 thick and lies in the 10 pixel gap before the child: it runs from 7 to 2 pixels
    // above c[1].
    EXPECT_EQ (chain.getInsertRuler (1), juce::Rectangle<float> (10.0f, (float) c[1]->getY() - 7.0f, w - 20.0f, 5.0f));
    // Behind the last child there is no next one to measure from, so the bar is placed from the
    // bottom edge instead, 24 + 7 pixels above it.
    EXPECT_EQ (chain.getInsertRuler (3), juce::Rectangle<float> (10.0f, h - 24.0f - 7.0f, w - 20.0f, 5.0f));
    // In a split the bar stands upright, from below the 24 pixel header to the bottom edge, with
    // the same distance of 7 to the child on its right.
    EXPECT_EQ (split.getInsertRuler (1),
               juce::Rectangle<float> ((float) s[1]->getX() - 7.0f, 24.0f, 5.0f, (float) split.getHeight() - 24.0f));
    // Without a child to measure from, the bar goes to the middle of the width, moved left by 2
    // for its own thickness.
    EXPECT_EQ (empty.getInsertRuler (0).getX(), (float) empty.getWidth() / 2.0f - 2.0f);
}

// Follows a drag in the order the editor needs: mark a place, clear it, take the dragged child
// out, mark again, insert. The tree is changed only by the last step.
TEST (ContainerComponent, DropMarksClearPlaceholdersStandInAndAMoveDownLandsAfterTheNext)
{
    ContainerRig r;
    auto& root = r.show ("net");
    auto* nested = dynamic_cast<ContainerComponent*> (root.getChildNodeComponents()[0]);
    ASSERT_NE (nested, nullptr);

    // One pixel below the middle of the second child, so the place is the one behind it.
    nested->setDropTarget ({ 50, nested->getChildNodeComponents()[1]->getBounds().getCentreY() + 1 });
    EXPECT_EQ (nested->getInsertIndex(), 2);
    // A default point takes the mark away. No mark is -1, because 0 is a real place, the one
    // before the first child.
    nested->setDropTarget ({});
    EXPECT_EQ (nested->getInsertIndex(), -1);

    // The root's clear reaches the nested container.
    nested->setDropTarget ({ 50, 60 });
    root.setDropTarget ({ 50, 60 });
    root.clearDropTarget();
    EXPECT_EQ (root.getInsertIndex(), -1);
    EXPECT_EQ (nested->getInsertIndex(), -1);

    // The first child dragged: a placeholder takes its place.
    auto& chain = r.show ("chain1");
    // The component passes from the container to this unique_ptr: removeDraggedNode in the next
    // line takes it out of the container's list without deleting it. The two steps belong
    // together, since in between both sides hold it.
    std::unique_ptr<NodeComponent> dragged (chain.getChildNodeComponents()[0]);
    chain.removeDraggedNode (dragged.get());
    ASSERT_EQ (chain.getChildNodeComponents().size(), 3);
    EXPECT_NE (dynamic_cast<DeactivatedComponent*> (chain.getChildNodeComponents()[0]), nullptr);
    // The placeholder stands for the same node as the dragged component, and the list keeps its
    // length, so the places for the drop are counted with the old position still in it.
    EXPECT_EQ (chain.getChildNodeComponents()[0]->getNode(), r.rig["a"]);
    EXPECT_FALSE (chain.getChildNodeComponents()[0]->getHeader().isEnabled());

    // Marked below "b": the old place goes first, so "a" lands after "b".
    chain.setDropTarget ({ 50, chain.getChildNodeComponents()[1]->getBounds().getCentreY() + 1 });
    EXPECT_EQ (chain.getInsertIndex(), 2);
    // Moves, since the last argument, the request for a copy, is false. The mark 2 was counted
    // with "a" in the list; once "a" is out, "b" is at 0 and "c" at 1, so the place becomes 2 - 1
    // = 1.
    chain.insertDraggedNode (dragged.get(), false);

    auto order = r.rig["chain1"]->getChildNodes (false);
    ASSERT_EQ (order.size(), 3);
    EXPECT_EQ (order[0].get(), r.rig["b"]);
    EXPECT_EQ (order[1].get(), r.rig["a"]);
    EXPECT_EQ (order[2].get(), r.rig["c"]);
}

// The correction of the place when moving down must come from the node's position in the tree and
// not from a placeholder being there, because a rebuild during the drag removes the placeholder.
TEST (ContainerComponent, AMoveLandsInTheMarkedPlaceAfterARebuildDuringTheDrag)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    std::unique_ptr<NodeComponent> dragged (chain.getChildNodeComponents()[0]);
    chain.removeDraggedNode (dragged.get());

    // The container is rebuilt while "a" is dragged (its placeholder goes,
    // "a" is drawn in its old place again); marked below "b" afterwards.
    chain.rebuildNodes();
    // Three again, now with a newly made component for "a". The dragged one is not part of this
    // list and still belongs to the test.
    ASSERT_EQ (chain.getChildNodeComponents().size(), 3);
    chain.setDropTarget ({ 50, chain.getChildNodeComponents()[1]->getBounds().getCentreY() + 1 });
    ASSERT_EQ (chain.getInsertIndex(), 2);
    // The same numbers as without the rebuild: marked at 2, and 1 once "a" has left its old place.
    chain.insertDraggedNode (dragged.get(), false);

    auto order = r.rig["chain1"]->getChildNodes (false);
    ASSERT_EQ (order.size(), 3);
    EXPECT_EQ (order[0].get(), r.rig["b"]);
    EXPECT_EQ (order[1].get(), r.rig["a"]);
    EXPECT_EQ (order[2].get(), r.rig["c"]);
}

// Copies a single node, takes that back with one undo, then copies a container with children. The
// drop changes the node tree of the target, so the test counts the children there.
TEST (ContainerComponent, ACopyDropInsertsAFreshCopyThatOneUndoRemoves)
{
    ContainerRig r;
    auto& split = r.show ("split1");
    auto& chain = r.show ("chain1");
    auto nodesTree = r.rig["split1"]->getValueTree().getChildWithName (kids::Nodes);
    // Closes whatever the rig did before, so that the single undo below is left with the drop
    // alone.
    r.rig.undo().beginNewTransaction();

    // One pixel inside the left edge of the second child is left of its middle, so the place is
    // before it: 1.
    split.setDropTarget ({ split.getChildNodeComponents()[1]->getX() + 1, 80 });
    ASSERT_EQ (split.getInsertIndex(), 1);
    // With true the source component is only read: it stays with its chain and is not taken out
    // first, as it would be for a move.
    split.insertDraggedNode (chain.getChildNodeComponents()[0], true);

    ASSERT_EQ (nodesTree.getNumChildren(), 4);
    const auto copy = nodesTree.getChild (1);
    EXPECT_EQ (copy[kids::FactoryPath].toString(), "math.mul");
    // The ids have to be unique within the network, because nodes are looked up by them.
    EXPECT_NE (copy[kids::ID].toString(), "a");
    // Asked with false as the second argument, after the drop: the node for the new tree has to
    // exist by now.
    EXPECT_NE (r.rig.net->getNodeForValueTree (copy, false), nullptr);
    EXPECT_EQ (r.rig["chain1"]->getChildNodes (false).size(), 3) << "the source stays";

    r.rig.undo().beginNewTransaction();
    r.rig.undo().undo();
    EXPECT_EQ (nodesTree.getNumChildren(), 3);

    // A container copied with its children: no id of the network is taken
    // twice, the nested ones included.
    auto& root = r.show ("net");
    split.setDropTarget ({ split.getChildNodeComponents()[0]->getX() + 1, 80 });
    // The chain with a, b and c goes into the split while the original stays in the root, so four
    // ids at once would be doubled if they were kept.
    split.insertDraggedNode (root.getChildNodeComponents()[0], true);
    ASSERT_EQ (nodesTree.getNumChildren(), 4);
    EXPECT_EQ (nodesTree.getChild (0).getChildWithName (kids::Nodes).getNumChildren(), 3);

    juce::StringArray ids;
    // A std::function rather than auto, since the lambda has to call itself by name. It steps into
    // every child tree, also those that are no nodes, because the nested nodes sit inside list
    // trees.
    std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& t)
    {
        if (t.hasType (kids::Node))
            ids.add (t[kids::ID].toString());

        for (const auto& child : t)
            collect (child);
    };

    collect (r.rig["net"]->getValueTree());
    auto unique = ids;
    // The argument false keeps upper and lower case apart, so ids that differ only in case count
    // as different.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), ids.size()) << ids.joinIntoString (",");
}

// setSignalLevel stores a peak in a node for one channel and one of two sides, and getSignalWidth
// turns it into the width of a cable. Its last argument picks the side: 0 reads what was stored
// with false, 1 what was stored with true.
TEST (ContainerComponent, SignalWidthsFollowThePublishedPeaks)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    auto& split = r.show ("split1");
    auto* a = r.rig["a"];
    auto* s1 = r.rig["s1"];

    a->setSignalLevel (0, true, 0.5f);
    s1->setSignalLevel (0, true, 0.5f);
    // The peak is already stored at this point, so the 0 comes from the switched-off display and
    // not from a missing value.
    EXPECT_EQ (chain.getSignalWidth (0, 0, 1), 0.0f) << "the signal display is off";

    r.rig.net->setSignalDisplay (true);

    struct Case
    {
        float peak;
        float serial, parallel;
    };

    // A split's cables are 1.5 times as wide as a chain's: 2.5 becomes 3.75, and 4 becomes 6. Very
    // small peaks are simply multiplied, by 4 or 6. Peaks that are too large end at the full
    // width, an infinite one too, while negative peaks and NaN give 0, so that no unusable width
    // reaches the drawing code.
    const Case cases[] = {
        { 0.5f, 2.5f, 3.75f },
        { 0.0005f, 0.0005f * 4.0f, 0.0005f * 6.0f },
        { -0.2f, 0.0f, 0.0f },
        { 3.0f, 4.0f, 6.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f },
        { std::numeric_limits<float>::infinity(), 4.0f, 6.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f, 0.0f },
    };

    for (const auto& k : cases)
    {
        a->setSignalLevel (1, false, k.peak);
        s1->setSignalLevel (1, false, k.peak);
        EXPECT_FLOAT_EQ (chain.getSignalWidth (0, 1, 0), k.serial) << k.peak;
        EXPECT_FLOAT_EQ (split.getSignalWidth (0, 1, 0), k.parallel) << k.peak;
    }

    // The chain has the children 0 to 2, so 3 is past the end, and -2 is below the lowest valid
    // index. Both give no width instead of reading outside the list.
    EXPECT_EQ (chain.getSignalWidth (3, 0, 1), 0.0f);
    EXPECT_EQ (chain.getSignalWidth (-2, 0, 1), 0.0f);

    r.rig["chain1"]->setSignalLevel (0, false, 0.5f);
    // The index -1 stands for the container itself, so the cable takes the peak stored in chain1:
    // 0.5 gives 2.5, as it does for a child.
    EXPECT_FLOAT_EQ (chain.getSignalWidth (-1, 0, 0), 2.5f);
}

// Tests the static arrow function on single lines first, then a painted chain. The function adds
// its arrows to the path it is given and returns how many there were.
TEST (ContainerComponent, FlowArrowsAreOnePerTwelvePixelsAndNoneWithoutSize)
{
    struct Case
    {
        float length, size;
        int expected;
    };

    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Lengths and sizes that are not finite draw nothing; a line far longer
    // than any screen stops at the cap.
    const Case cases[] = { { 120.0f, 2.0f, 10 }, { 5.0f, 2.0f, 1 }, { 17.0f, 1.0f, 1 }, { 19.0f, 1.0f, 2 }, { 120.0f, 0.0f, 0 },
                           { inf, 2.0f, 0 }, { nan, 2.0f, 0 }, { 120.0f, nan, 0 }, { 120.0f, inf, 0 }, { 120.0f, -1.0f, 0 },
                           { 1.0e7f, 1.0f, ContainerComponent::maxFlowArrows } };

    for (const auto& k : cases)
    {
        juce::Path p;
        // A vertical line starting at y = 0, with the flow a quarter of the way along. The
        // vertical form lets the checks below use y alone.
        EXPECT_EQ (ContainerComponent::addFlowArrows (p, { 0.0f, 0.0f, 0.0f, k.length }, 0.25f, k.size), k.expected) << k.length;
        EXPECT_EQ (p.isEmpty(), k.expected == 0);

        // The arrows stay on the line.
        if (! p.isEmpty())
        {
            // An arrow at the very start may reach back by its own size, but none may reach past
            // the end of the line.
            EXPECT_GE (p.getBounds().getY(), -k.size);
            EXPECT_LE (p.getBounds().getBottom(), k.length);
        }
    }

    // Painted: the chain draws arrows only while the display is on.
    ContainerRig r;
    // paint is called directly below, so the test needs no window and no message loop, and
    // getNumFlowArrows can be read as soon as it returns.
    auto& chain = r.show<SerialNodeComponent> ("chain1");
    // A fixed time takes the clock out of the drawing, so the arrows are at the same place in
    // every run.
    chain.setFixedFlowTime (0.5f);
    juce::Image image (juce::Image::ARGB, chain.getWidth(), chain.getHeight(), true);

    {
        juce::Graphics g (image);
        chain.paint (g);
    }

    // Nothing is switched on yet, which makes this the reference for the second painting.
    EXPECT_EQ (chain.getNumFlowArrows(), 0);

    r.rig.net->setSignalDisplay (true);
    // The display alone is not enough, since a cable without a peak has the width 0 and a size of
    // 0 draws no arrows. One peak on one channel is sufficient.
    r.rig["a"]->setSignalLevel (0, true, 0.5f);

    {
        juce::Graphics g (image);
        chain.paint (g);
    }

    EXPECT_GT (chain.getNumFlowArrows(), 0);
}

// Both splits paint into one image, because only their line counts are read and not the pixels.
TEST (ContainerComponent, ASplitOfEightDrawsTheFirstTheLastAndTheStraightLine)
{
    ContainerRig r;
    auto& split3 = r.show<ParallelNodeComponent> ("split1");
    auto& split8 = r.show<ParallelNodeComponent> ("split8");
    juce::Image image (juce::Image::ARGB, 1600, 400, true);
    juce::Graphics g (image);

    split3.paint (g);
    split8.paint (g);

    // Two channels before the first preparation.
    EXPECT_EQ (split3.getNumCableLines(), 2 * 3 * 2);
    // Per channel there are two lines for the first child, two for the last and one straight line
    // for those between: 5, so 10 in all instead of 2 * 8 * 2 = 32.
    EXPECT_EQ (split8.getNumCableLines(), 2 * 5);
}

// keyPressed returns true only for keys the container uses; JUCE offers a refused key to the
// parent component, so returning true for too many would keep shortcuts from working further up.
TEST (ContainerComponent, F2RenamesF3ClicksTheWorkspaceButton)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    int clicks = 0;
    chain.getWorkspaceButton().onClick = [&] { ++clicks; };

    EXPECT_TRUE (chain.keyPressed (key (juce::KeyPress::F3Key)));
    // The click is delivered through the message loop, as a triggered button click is in JUCE, so
    // it has not happened yet when keyPressed returns.
    ASSERT_TRUE (pumpUntilTrue ([&] { return clicks == 1; }));
    // The comparison includes the modifiers: with shift held, F3 is another key and is left alone.
    EXPECT_FALSE (chain.keyPressed (key (juce::KeyPress::F3Key, juce::ModifierKeys::shiftModifier)));

    EXPECT_TRUE (chain.keyPressed (key (juce::KeyPress::F2Key)));
    EXPECT_NE (chain.getHeader().getRenameEditor(), nullptr);
    EXPECT_FALSE (chain.keyPressed (key ('x')));
}

// Drags in the chain, then in the root, then in the chain again. A container's lasso picks among
// its direct children only, and whether the old selection stays depends on control.
TEST (ContainerComponent, AShiftDragLassoesTheChildrenItCrosses)
{
    ContainerRig r;
    auto& root = r.show ("net");
    auto* chain = dynamic_cast<ContainerComponent*> (root.getChildNodeComponents()[0]);
    ASSERT_NE (chain, nullptr);
    auto& c = chain->getChildNodeComponents();
    auto& selection = r.rig.net->getSelection();
    // Selected beforehand, outside the chain, so that the first lasso has something to replace.
    r.rig.net->addToSelection (r.rig["s1"], {});
    ASSERT_TRUE (selection.isSelected (NodeBase::WeakPtr (r.rig["s1"])));

    auto lassoOver = [&] (int first, int last, juce::ModifierKeys mods)
    {
        // From the left margin above the first child to below the middle
        // of the last, in the chain's coordinates.
        const juce::Point<float> from (2.0f, (float) c[first]->getY() - 4.0f);
        // Ends in the middle of the last child, so that child is only partly covered: touching it
        // has to be enough.
        const juce::Point<float> to ((float) chain->getWidth() - 2.0f, (float) c[last]->getBounds().getCentreY());
        dragOn (*chain, from, to, mods);
    };

    lassoOver (0, 1, juce::ModifierKeys::shiftModifier);
    // Exactly two, so "s1" from before has gone; shift alone replaces the selection.
    EXPECT_EQ (selection.getNumSelected(), 2);
    EXPECT_TRUE (selection.isSelected (NodeBase::WeakPtr (r.rig["a"])));
    EXPECT_TRUE (selection.isSelected (NodeBase::WeakPtr (r.rig["b"])));
    EXPECT_FALSE (selection.isSelected (NodeBase::WeakPtr (r.rig["net"])));
    EXPECT_EQ (chain->getParentComponent()->getNumChildComponents(), root.getNumChildComponents()) << "the lasso went";

    // From the root: the chain is taken, not its children.
    const auto chainArea = chain->getBounds();
    // Starts 2 pixels outside the chain's corner, on the root's own ground, so that the root and
    // not the chain receives the drag.
    dragOn (root, chainArea.getTopLeft().toFloat() - juce::Point<float> (2.0f, 2.0f),
            chainArea.getBottomRight().toFloat() + juce::Point<float> (2.0f, 2.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (selection.isSelected (NodeBase::WeakPtr (r.rig["chain1"])));
    EXPECT_FALSE (selection.isSelected (NodeBase::WeakPtr (r.rig["a"])));

    // With control the previous selection stays.
    lassoOver (2, 2, juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (selection.isSelected (NodeBase::WeakPtr (r.rig["chain1"])));
    EXPECT_TRUE (selection.isSelected (NodeBase::WeakPtr (r.rig["c"])));
}

// Changes the tree from a second thread and counts what arrives. The counters are compared with
// their values from before, because showing the container may already have caused repaints or
// rebuilds.
TEST (ContainerComponent, BypassedFromAWorkerRepaintsOnceAndFoldedRebuildsOnce)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    const auto rebuildsBefore = chain.getNumRebuilds();
    const auto repaintsBefore = chain.getUpdater().getNumRepaints();

    std::thread worker ([&]
    {
        // The lock is granted by the message loop, so the main thread must be pumping while the
        // worker waits; joining before that would leave both waiting for each other.
        const juce::MessageManagerLock lock;
        r.rig["b"]->getValueTree().setProperty (kids::Bypassed, true, nullptr);
    });

    ASSERT_TRUE (pumpUntilTrue ([&] { return chain.getUpdater().getNumRepaints() > repaintsBefore; }));
    worker.join();
    // Time for a second, unwanted repaint to arrive. Without it the exact count below could be
    // read too early.
    pumpFor (100);
    EXPECT_EQ (chain.getUpdater().getNumRepaints(), repaintsBefore + 1);
    // Bypassing a child alters how it looks but not which components there are, so a rebuild would
    // be wasted work.
    EXPECT_EQ (chain.getNumRebuilds(), rebuildsBefore);

    std::thread folder ([&]
    {
        const juce::MessageManagerLock lock;
        r.rig["chain1"]->getValueTree().setProperty (kids::Folded, true, nullptr);
    });

    // Again pumped first and joined afterwards, for the sake of the lock.
    ASSERT_TRUE (pumpUntilTrue ([&] { return chain.getNumRebuilds() > rebuildsBefore; }));
    folder.join();
    pumpFor (100);
    EXPECT_EQ (chain.getNumRebuilds(), rebuildsBefore + 1);
    EXPECT_TRUE (chain.getChildNodeComponents().isEmpty());
    // The request was taken when it was handled, so nothing is left that could trigger a second
    // rebuild.
    EXPECT_EQ (chain.getUpdater().getPendingUpdate(), 0);
}

// Requests are ordered by size and a rebuild outranks a repaint. If the later, smaller one
// overwrote it, the container would keep outdated children.
TEST (ContainerComponent, TheUpdaterKeepsTheLargerRequest)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    auto& u = chain.getUpdater();

    u.raise (ContainerComponent::Updater::rebuildRequest);
    u.raise (ContainerComponent::Updater::repaintRequest);
    EXPECT_EQ (u.getPendingUpdate(), ContainerComponent::Updater::rebuildRequest);

    const auto before = chain.getNumRebuilds();
    // Delivers the message by hand and in this thread, so the result can be checked at once
    // without pumping.
    u.handlePooledMessage (&u);
    EXPECT_EQ (chain.getNumRebuilds(), before + 1);
    EXPECT_EQ (u.getPendingUpdate(), 0);
}

//==============================================================================
TEST (ContainerComponentThreads, EveryFoldedChangeFromAnotherThreadEndsInARebuild)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    auto chainTree = r.rig["chain1"]->getValueTree();
    auto childTree = r.rig["b"]->getValueTree();

    constexpr int numChanges = 40;
    // The flags are atomic because all three threads read or write them. failed also stops both
    // loops early, so one lost rebuild does not cost the remaining steps their full waiting time.
    std::atomic<bool> folderDone { false }, bypasserDone { false }, failed { false };

    std::thread folder ([&]
    {
        for (int i = 0; i < numChanges && ! failed; ++i)
        {
            // Read before the request is made. Read afterwards, the count could already include
            // the rebuild, and the wait would look for one more that nobody asked for.
            const auto before = chain.getNumRebuilds();

            if (i % 2 == 0)
            {
                // A tree change (the tree itself is edited under the
                // message manager's lock).
                const juce::MessageManagerLock lock;
                // The even steps flip the value every time: 0 sets true, 2 false, 4 true, up to
                // 38, which sets false. That matters because a ValueTree reports nothing when a
                // property is set to the value it has.
                chainTree.setProperty (kids::Folded, i % 4 == 0, nullptr);
            }
            else
            {
                // What a tree callback does, without the lock, so that the
                // request races with the delivery taking the last one.
                chain.getUpdater().raise (ContainerComponent::Updater::rebuildRequest);
                chain.getUpdater().sendPooledChangeMessage();
            }

            // The lock has been released by now, since its block has ended. Waiting with it held
            // would keep the message thread from doing the very rebuild that is awaited.
            if (! vantor::test::waitFor ([&] { return chain.getNumRebuilds() > before; }, vantor::test::Deadline (10000)))
            {
                ADD_FAILURE() << "no rebuild after the Folded change " << i;
                failed = true;
            }
        }

        folderDone = true;
    });

    std::thread bypasser ([&]
    {
        // Up to 160 flips, but it ends with the other thread, so it provides repaint requests for
        // as long as rebuilds are being tested and no longer.
        for (int i = 0; i < numChanges * 4 && ! failed && ! folderDone; ++i)
        {
            {
                // Held for one change only, in a block of its own, so that the message thread and
                // the other worker get their turn between two changes.
                const juce::MessageManagerLock lock;
                childTree.setProperty (kids::Bypassed, i % 2 == 0, nullptr);
            }

            std::this_thread::yield();
        }

        bypasserDone = true;
    });

    // This loop grants the locks and delivers the messages, so both threads depend on it and are
    // joined only after it.
    const auto finished = pumpUntilTrue ([&] { return folderDone.load() && bypasserDone.load(); }, 60000);
    folder.join();
    bypasser.join();
    // Checked after the joins: an ASSERT leaves the function, and a std::thread destroyed without
    // being joined ends the program.
    ASSERT_TRUE (finished) << "waited for the two changing threads";
    EXPECT_FALSE (failed.load());

    ASSERT_TRUE (pumpUntilTrue ([&] { return chain.getUpdater().getPendingUpdate() == 0; }));
    // Compares with the tree and not with a fixed value: whatever order the requests took, the
    // components must match the last state.
    EXPECT_EQ (chain.getChildNodeComponents().isEmpty(), (bool) chainTree[kids::Folded]);
}

} // namespace nodalis::test

//==============================================================================
namespace nodalis::test
{

// Adds a parameter through the toolbar, then tries the same name again. The button handler runs
// its prompts to the end before it returns, so the node can be checked right after the call.
TEST (ContainerParameterStrip, AddAsksForANewNameWhileTheNameIsTaken)
{
    ContainerRig r;
    auto& chain = r.show ("chain1");
    auto& strip = chain.getParameterArea();
    EXPECT_TRUE (strip.getSliders().isEmpty());

    vantor::test::RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);
    juce::StringArray bodies;
    // Called for every window the prompts open. It collects the message texts and types "Gain"
    // wherever there is a name field, so the second round runs into the name it has just added.
    dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
    {
        for (int i = 0; i < w.getNumCustomComponents(); ++i)
            if (auto* m = dynamic_cast<vantor::MessageWithIcon*> (w.getCustomComponent (i)))
                bodies.add (m->getMessage());

        if (auto* e = w.getTextEditor ("Name"))
            e->setText ("Gain");
    };

    auto* toolbar = dynamic_cast<MacroToolbar*> (strip.getHeaderTool());
    ASSERT_NE (toolbar, nullptr);
    EXPECT_TRUE (toolbar->getAddButton().isVisible());

    // One window, accepted.
    dialogs.alertAnswers = { 1 };
    toolbar->buttonClicked (&toolbar->getAddButton());
    auto* chainNode = r.rig["chain1"];
    ASSERT_NE (chainNode->getParameterFromName ("Gain"), nullptr);
    EXPECT_TRUE (chainNode->getParameterTree().getChild (0).hasType (kids::Parameter));
    // The node has the parameter at once, but its knob follows through the message loop.
    ASSERT_TRUE (pumpUntilTrue ([&] { return strip.getSliders().size() == 1; }));

    // Taken: told, asked again, cancelled: nothing added.
    dialogs.alerts.clear();
    bodies.clear();
    // One answer per window: 1 accepts "Gain", 1 closes the message that it is taken, and 0
    // cancels the prompt that is then shown again.
    dialogs.alertAnswers = { 1, 1, 0 };
    toolbar->buttonClicked (&toolbar->getAddButton());
    ASSERT_EQ (dialogs.alerts.size(), 3u);
    EXPECT_EQ (dialogs.alerts[1].title, "Already there");
    // StringArray::contains compares whole entries, so the text has to match completely; the check
    // after it looks for a part of the third window's text only.
    EXPECT_TRUE (bodies.contains ("The parameter Gain already exists. You need to be more creative.")) << bodies.joinIntoString ("|");
    EXPECT_TRUE (bodies[2].contains ("Enter a new parameter name")) << bodies[2];
    EXPECT_EQ (chainNode->getNumParameters(), 1);
}

// The prompt's handler keeps running after its toolbar has been deleted, so it may rely only on
// the node it holds. The name is taken on purpose, so that it goes on to use the node after
// everything else has gone.
TEST (ContainerParameterStrip, TheAddPromptOutlivesTheContainerGoingWhileItIsOpen)
{
    ContainerRig r;
    auto chainTree = r.rig["chain1"]->getValueTree();
    // A ValueTree is a handle to shared data, so this adds the macro to the live node and the
    // returned handle is not needed.
    withMacro (chainTree, "Gain");
    auto* chain = &r.show ("chain1");
    auto* toolbar = dynamic_cast<MacroToolbar*> (chain->getParameterArea().getHeaderTool());
    ASSERT_NE (toolbar, nullptr);

    NodeBase::WeakPtr watched (r.rig["chain1"]);
    vantor::test::RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);
    int numWindows = 0;
    bool aliveWhenToldTaken = false;

    dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
    {
        if (++numWindows == 1)
        {
            // While the first prompt is open the container's component,
            // its strip and toolbar go, and the node leaves the network.
            r.components.removeObject (chain);
            chainTree.getParent().removeChild (chainTree, nullptr);
            // True although the node still exists at this moment: the network lets go of it, while
            // the open prompt keeps it alive.
            EXPECT_TRUE (r.rig.net->deleteIfUnused ("chain1"));
        }
        else
        {
            // Looks at the windows after the first, where the only thing left to hold the node is
            // the prompt itself.
            aliveWhenToldTaken = aliveWhenToldTaken || watched != nullptr;
        }

        if (auto* e = w.getTextEditor ("Name"))
            e->setText ("Gain");
    };

    // "Gain" is taken: told, asked again, cancelled.
    dialogs.alertAnswers = { 1, 1, 0 };
    toolbar->buttonClicked (&toolbar->getAddButton());
    // All three windows appeared, so the sequence was not broken off when the component went.
    EXPECT_EQ (numWindows, 3);
    EXPECT_TRUE (aliveWhenToldTaken) << "the node is held while its prompts are open";
    EXPECT_EQ (watched, nullptr) << "and let go afterwards";
}

// A connection is stored in the parameter's tree too, so the strip has to tell changes that need
// new knobs from those that do not. Rebuilding on a connection would replace the knob it has just
// been made from.
TEST (ContainerParameterStrip, ConnectionsDoNotRebuildTheKnobsARenameDoesAtOnce)
{
    ContainerRig r;
    auto chainTree = r.rig["chain1"]->getValueTree();
    withMacro (chainTree, "Mix");
    auto& chain = r.show ("chain1");
    auto& strip = chain.getParameterArea();
    ASSERT_TRUE (pumpUntilTrue ([&] { return strip.getSliders().size() == 1; }));
    // Lets remaining messages run out, so that the count taken next stands still.
    pumpFor (50);

    const auto before = strip.getNumRebuilds();
    r.rig.connect ("chain1", "Mix", "a");
    pumpFor (100);
    EXPECT_EQ (strip.getNumRebuilds(), before);

    r.rig.tree ("chain1", "Mix").setProperty (kids::ID, "Drive", nullptr);
    // Checked without pumping: the rebuild has to happen inside setProperty.
    EXPECT_EQ (strip.getNumRebuilds(), before + 1);

    // Laid out right of the 32-pixel toolbar, below 15 pixels.
    strip.setSize (300, 106);
    // The height is what the strip has left below the 15 pixels: 106 - 15 = 91.
    EXPECT_EQ (strip.getKnobs()[0]->getBounds(), juce::Rectangle<int> (32, 15, 100, 91));
}

// Sets sizes on a toolbar without a container and reads the layout. Only the height counts: the
// buttons stay square and equally large however wide the toolbar is.
TEST (ContainerParameterStrip, ToolbarButtonsAreAThirdOfItsHeightLessTen)
{
    MacroToolbar t (false);
    t.setSize (32, 40);
    // A third of 40 is 13, less 10 is 3. The second button starts one third further down, at 13 +
    // 5 = 18.
    EXPECT_EQ (t.getAddButton().getBounds(), juce::Rectangle<int> (5, 5, 3, 3));
    EXPECT_EQ (t.getEditButton().getBounds(), juce::Rectangle<int> (5, 18, 3, 3));

    t.setSize (200, 90);
    // 90 / 3 - 10 = 20, in spite of the width of 200.
    EXPECT_EQ (t.getAddButton().getBounds(), juce::Rectangle<int> (5, 5, 20, 20));

    // With true the toolbar offers neither adding nor editing; the buttons still exist, but are
    // not shown.
    MacroToolbar fixed (true);
    EXPECT_FALSE (fixed.getAddButton().isVisible());
    EXPECT_FALSE (fixed.getEditButton().isVisible());

    MacroToolbar::Factory f;
    EXPECT_FALSE (f.createPath ("add").isEmpty());
    EXPECT_FALSE (f.createPath ("drag").isEmpty());
    // A name the factory does not know gives an empty path and no error.
    EXPECT_TRUE (f.createPath ("warning").isEmpty());
}

} // namespace nodalis::test

//==============================================================================
namespace nodalis::test
{

// Checks the view a locked container gets in place of its children, first as part of the node's
// component, then on its own for the two sizes it can have.
TEST (ContainerExtras, ALockedContainerShowsItsPathAndKeepsOnlyOutsideConnections)
{
    // net (macro "Mix") > lk (locked chain, macro "Inner") > inner (math.mul,
    // "Value" automated); Mix and Inner both drive inner.Value; lk2 holds a
    // locked modulation node.
    auto lk = withMacro (knobNode ("lk", "container.chain", { knobNode ("inner", "math.mul") }), "Inner");
    lk.setProperty (kids::Locked, true, nullptr);
    auto lk2 = knobNode ("lk2", "container.chain", { knobNode ("lm", "control.locked_mod") });
    lk2.setProperty (kids::Locked, true, nullptr);

    KnobRig rig (withMacro (knobNode ("net", "container.chain", { lk, lk2 }), "Mix"));
    rig.connect ("net", "Mix", "inner");
    rig.connect ("lk", "Inner", "inner");
    // Makes sure that the connections were really made; without them the list checked below would
    // be short for the wrong reason.
    ASSERT_TRUE ((bool) rig.tree ("inner")[kids::Automated]);

    std::unique_ptr<juce::Component> made (rig["lk"]->createComponent());
    // A locked container is shown as a plain node with knobs, not as a ContainerComponent, and the
    // locked view is the extra display inside it.
    auto* plain = dynamic_cast<DefaultParameterNodeComponent*> (made.get());
    ASSERT_NE (plain, nullptr);
    auto* locked = dynamic_cast<LockedContainerExtraComponent*> (plain->getExtraDisplay());
    ASSERT_NE (locked, nullptr);
    EXPECT_EQ (locked->getText(), "Locked container::chain");

    const auto& outside = locked->getOutsideConnections();
    // Two macros drive inner.Value, but only Mix lies outside the locked container. Inner belongs
    // to "lk" itself, so its connection is left out.
    ASSERT_EQ (outside.size(), 1);
    EXPECT_TRUE (outside[0].isAChildOf (rig.tree ("net", "Mix")));

    LockedContainerExtraComponent withHandle (rig["lk2"]);
    // The modulation node inside "lk2" brings the drag strip, and with it the larger size; "lk"
    // has none and stays small.
    EXPECT_TRUE (withHandle.hasDragStrip());
    EXPECT_EQ (withHandle.getWidth(), 256);
    EXPECT_EQ (withHandle.getHeight(), 60);

    LockedContainerExtraComponent plainLock (rig["lk"]);
    EXPECT_EQ (plainLock.getWidth(), 128);
    EXPECT_EQ (plainLock.getHeight(), 22);
    // The button fills the height of 22 with a margin of 3 above and below: 3 + 16 + 3.
    EXPECT_EQ (plainLock.getGotoButton().getBounds(), juce::Rectangle<int> (3, 3, 16, 16));

    made.reset();
}

// The clone container and the block size container put a tool of their own where other containers
// have the macro toolbar. They are checked in place, and the clone options also on their own.
TEST (ContainerExtras, CloneOptionsAndTheBlockSizeSelectorAreTheirContainersHeaderTools)
{
    auto clones = knobNode ("cl", "container.clone", { knobNode ("c0", "container.chain", { knobNode ("m0", "math.mul") }) });
    clones.setProperty (kids::ShowClones, false, nullptr);
    KnobRig rig (knobNode ("net", "container.chain", { clones, knobNode ("fb", "container.fix_blockx") }));

    std::unique_ptr<ContainerComponent> cl (dynamic_cast<ContainerComponent*> (static_cast<juce::Component*> (rig["cl"]->createComponent())));
    ASSERT_NE (cl, nullptr);
    auto* options = dynamic_cast<CloneOptionComponent*> (cl->getParameterArea().getHeaderTool());
    ASSERT_NE (options, nullptr);
    // The toggle shows the value of ShowClones, so it is off while the clones are hidden.
    EXPECT_FALSE (options->getHideButton().getToggleState());

    CloneOptionComponent fresh (rig["cl"]);
    EXPECT_EQ (fresh.getWidth(), 24);
    EXPECT_EQ (fresh.getHeight(), 90);
    // The buttons are 20 high and 24 apart, so they start at 2, 26 and 50.
    EXPECT_EQ (fresh.getDuplicateButton().getBounds(), juce::Rectangle<int> (2, 2, 20, 20));
    EXPECT_EQ (fresh.getHideButton().getY(), 26);
    EXPECT_EQ (fresh.getDeleteButton().getY(), 50);

    // The hide toggle shows the clones again.
    fresh.getHideButton().setToggleState (true, juce::dontSendNotification);
    fresh.buttonClicked (&fresh.getHideButton());
    // The default is false, so a missing property fails the check as well.
    EXPECT_TRUE ((bool) rig["cl"]->getValueTree().getProperty (kids::ShowClones, false));

    std::unique_ptr<ContainerComponent> fb (dynamic_cast<ContainerComponent*> (static_cast<juce::Component*> (rig["fb"]->createComponent())));
    ASSERT_NE (fb, nullptr);
    auto* selector = dynamic_cast<FixBlockXComponent*> (fb->getParameterArea().getHeaderTool());
    ASSERT_NE (selector, nullptr);
    fb->getParameterArea().setSize (400, 106);
    // The width is the box's 128 with 10 on either side, and the height is what remains of 106
    // below the first 15 pixels.
    EXPECT_EQ (selector->getBounds(), juce::Rectangle<int> (0, 15, 148, 91));
    // Relative to the selector, not to the strip: (91 - 32) / 2 = 29.5, cut to 29.
    EXPECT_EQ (selector->getComboBox().getBounds(), juce::Rectangle<int> (10, 29, 128, 32)) << "centred";

    // The components go before the networks are cleared, because they refer to nodes in them.
    cl.reset();
    fb.reset();
    rig.processor->clearAllNetworks();
}

} // namespace nodalis::test
