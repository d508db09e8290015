// The network graph view: canvas size and root placement, sub-roots with
// their undo steps, breadcrumbs and zoom, the reactions to tree changes,
// the chrome (breadcrumbs, root undo buttons, connection dots, the drag
// overlay), node drags between containers, deletion while posted work is
// pending, and the embedded-network bar's goto button.
//
// The network (a script module's, undo on):
//
//   net (container.chain, vertical)
//     outer (container.chain, vertical)
//       inner (container.chain, vertical) > m1 (math.mul)
//     row (container.chain, horizontal) > sub (container.chain) > m2 (math.mul)
//     split (container.split) > s1 (math.mul)

#include "nodes/containers/SerialNode.h"
#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/DspNetworkGraph.h"
#include "tests/nodes/editor/NodeComponentTestSupport.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis::test
{
namespace
{

// A new tree comes from every call, so a case can lock, fold or remove nodes without changing the
// network of the next one.
juce::ValueTree graphNetwork()
{
    // Held in a variable so that its direction can be changed before it is nested. The other
    // containers keep what knobNode gives them.
    auto row = knobNode ("row", "container.chain", { knobNode ("sub", "container.chain", { knobNode ("m2", "math.mul") }) });
    row.setProperty (kids::IsVertical, false, nullptr);

    return knobNode ("net", "container.chain",
                     { knobNode ("outer", "container.chain",
                                 { knobNode ("inner", "container.chain", { knobNode ("m1", "math.mul") }) }),
                       row, knobNode ("split", "container.split", { knobNode ("s1", "math.mul") }) });
}

// Counts the rebuilds (a new root component) and the layouts.
struct CountingGraph : public DspNetworkGraph
{
    using DspNetworkGraph::DspNetworkGraph;

    // JUCE calls this for any child added, removed or reordered, breadcrumbs included, so the
    // count goes up only when the root component is another one. A moment without a root is
    // skipped: taking the old root out and putting a new one in counts as one rebuild, not two.
    void childrenChanged() override
    {
        if (getRootComponent() != lastRoot && getRootComponent() != nullptr)
        {
            lastRoot = getRootComponent();
            ++rebuilds;
        }
    }

    // Counts first and then passes on to the base class, because the tests read the bounds that
    // the real layout sets.
    void resizeNodes() override
    {
        ++resizes;
        DspNetworkGraph::resizeNodes();
    }

    // Called only while the component is on screen, so a test that reads this count has to put the
    // graph on the desktop first.
    void paint (juce::Graphics& g) override
    {
        ++paints;
        DspNetworkGraph::paint (g);
    }

    // Call this right before the change to be measured. The base constructor runs before this
    // class's overrides are in force, so the root it builds is not recorded in lastRoot; without
    // taking it over here, the next unrelated child change would count as a rebuild.
    void reset()
    {
        rebuilds = resizes = paints = 0;
        lastRoot = getRootComponent();
    }

    // Only compared, not dereferenced, so it may point to a root that has been deleted since.
    juce::Component* lastRoot = nullptr;
    int rebuilds = 0, resizes = 0, paints = 0;
};

// A network and a graph that shows it, without a viewport. Tests may call graph.reset() early to
// see what the network does without its view.
struct GraphRig
{
    explicit GraphRig (juce::ValueTree root = graphNetwork()) : rig (root)
    {
        graph = std::make_unique<CountingGraph> (rig.net);
    }

    NodeBase* operator[] (const juce::String& id) const { return rig[id]; }

    // Declared before the graph, since members are destroyed in reverse order: the graph goes
    // first, while the network it points to is still there.
    KnobRig rig;
    std::unique_ptr<CountingGraph> graph;
};

// The graph inside a zoomable viewport of the given size.
struct ViewportRig
{
    explicit ViewportRig (juce::ValueTree root = graphNetwork(), juce::Point<int> size = { 1200, 800 }) : rig (root)
    {
        // The raw pointer is taken before ownership moves into the viewport. It is for access only
        // and is valid as long as the viewport keeps its content.
        auto g = std::make_unique<DspNetworkGraph> (rig.net);
        graph = g.get();
        viewport = std::make_unique<vantor::ZoomableViewport> (std::move (g));
        viewport->setSize (size.x, size.y);
    }

    // The viewport takes the graph with it while the rig's network still exists. The raw graph
    // pointer must not be used from here on.
    ~ViewportRig()
    {
        viewport.reset();
    }

    KnobRig rig;
    DspNetworkGraph* graph = nullptr;
    std::unique_ptr<vantor::ZoomableViewport> viewport;
};

// Runs the predicate on the components of type T that forEach visits and returns the match, or
// null if there is none. T has to be named at the call, because the compiler can't deduce it from
// a lambda passed as a std::function.
template <typename T>
T* findChild (juce::Component& root, const std::function<bool (T&)>& predicate)
{
    T* found = nullptr;
    DspNetworkGraph::forEach<T> (&root, [&] (T& c)
    {
        if (predicate (c))
        {
            found = &c;
            return true;
        }

        return false;
    });
    return found;
}

// Null when no component shows the node, which is how the tests check that a closed box hides its
// inside. Look a component up again after each root change or rebuild, as the earlier pointer may
// belong to a deleted one.
NodeComponent* componentOf (juce::Component& graph, const juce::String& id)
{
    return findChild<NodeComponent> (graph, [&] (NodeComponent& c) { return c.getNode() != nullptr && c.getNode()->getId() == id; });
}

} // namespace

//==============================================================================
// Canvas and root.

TEST (DspNetworkGraph, AnEmptyRootChainIsCentredWithATenPixelMarginInACanvasAtLeastSixtyWide)
{
    // A root without children gives the smallest container, so the widths can be written as fixed
    // numbers.
    GraphRig r (knobNode ("net", "container.chain"));
    auto& g = *r.graph;
    auto* root = g.getRootComponent();
    ASSERT_NE (root, nullptr);

    // The empty chain at its smallest (128 wide and its 10-px insets on
    // both sides, as a container measures it), with the margin around.
    EXPECT_EQ (root->getBounds(), juce::Rectangle<int> (10, 10, 148, root->getHeight()));
    // 148 for the root and 10 on each side make 168. The height is read from the component itself,
    // so the test fixes the margin but not the height of an empty chain.
    EXPECT_EQ (g.getWidth(), 168);
    EXPECT_EQ (g.getHeight(), root->getHeight() + 20);
    EXPECT_TRUE (g.isShowingRootNode());
    EXPECT_FALSE (g.getRootUndoButtons().isVisible());
    EXPECT_TRUE (g.getBreadcrumbs().isEmpty());
    EXPECT_TRUE (g.isOpaque());
    EXPECT_TRUE (g.getWantsKeyboardFocus());
}

TEST (DspNetworkGraph, ASubRootAddsTheTopStripAndIsAlignedByItsParentsDirection)
{
    struct Case
    {
        // The node to show as root. Its parent's direction, not its own, decides the alignment.
        const char* id;
        bool topAligned; // else left-aligned
        // The node itself and each container above it: "inner", "outer" and "net" make 3, "split"
        // and "net" make 2.
        int numCrumbs;
    };

    const Case cases[] = {
        { "inner", false, 3 }, // parent "outer" is a vertical chain
        { "sub", true, 3 },    // parent "row" is a horizontal chain
        { "split", false, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // A new rig for each case, so every sub-root is reached straight from the network root.
        GraphRig r;
        auto& g = *r.graph;
        g.setRootNode (r[c.id], false, false);

        auto* node = r[c.id];
        ASSERT_NE (g.getRootComponent(), nullptr);
        const auto rb = g.getRootComponent()->getBounds();
        EXPECT_EQ (g.getCurrentRootNode(), node);
        EXPECT_FALSE (g.isShowingRootNode());
        // 20 for the margins above and below, 60 for the top strip that only a sub-root has.
        EXPECT_EQ (g.getHeight(), rb.getHeight() + 20 + 60);
        EXPECT_TRUE (g.getRootUndoButtons().isVisible());
        EXPECT_EQ (g.getRootUndoButtons().getBounds(), juce::Rectangle<int> (10, 0, 60, 60));
        ASSERT_EQ (g.getBreadcrumbs().size(), c.numCrumbs);

        // The root holds its children.
        for (auto* child : g.getRootComponent()->getChildren())
        {
            if (dynamic_cast<NodeComponent*> (child) != nullptr)
            {
                EXPECT_TRUE (g.getRootComponent()->getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();
            }
        }

        // Only the fixed side is checked: 60 for the strip and 10 of margin give a top of 70,
        // while a left-aligned root keeps the plain margin of 10.
        if (c.topAligned)
            EXPECT_EQ (rb.getY(), 70);
        else
            EXPECT_EQ (rb.getX(), 10);

        // Placed from the last crumb (the network root) to the first, each
        // following the one before.
        auto* last = g.getBreadcrumbs().getLast();
        // 70 is the right edge of the undo buttons (10 + 60), and 14 centres a crumb of height 32
        // in the strip of 60.
        EXPECT_EQ (last->getBounds(), juce::Rectangle<int> (70, 14, last->getWidth(), 32));

        // The decrement in the condition makes the first pass compare the last but one with the
        // last. With three crumbs, i is 1 and then 0, so i + 1 stays in range.
        for (int i = g.getBreadcrumbs().size() - 1; --i >= 0;)
            EXPECT_GT (g.getBreadcrumbs()[i]->getX(), g.getBreadcrumbs()[i + 1]->getX()) << i;
    }
}

TEST (DspNetworkGraph, ALockedContainerAsTheRootShowsItsChildrenAndElsewhereItsClosedBox)
{
    struct Case
    {
        const char* container;
        const char* child;
        bool serialComponent; // else the side-by-side one
    };

    const Case cases[] = {
        { "inner", "m1", true },
        { "split", "s1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.container);
        auto tree = graphNetwork();

        // A std::function, because the lambda has to call itself by name. The tree is passed by
        // value, but a ValueTree is a handle to shared data, so setting the property changes the
        // original.
        std::function<void (juce::ValueTree)> lock = [&] (juce::ValueTree t)
        {
            if (t[kids::ID].toString() == c.container)
                t.setProperty (kids::Locked, true, nullptr);

            for (auto child : t)
                lock (child);
        };

        // Locked before the rig is built, so the graph meets the container already closed and the
        // test doesn't depend on the reaction to a later property change.
        lock (tree);
        GraphRig r (tree);
        auto& g = *r.graph;
        ASSERT_TRUE (dynamic_cast<NodeContainer*> (r[c.container])->isLocked());

        // Inside its parent: the closed box, nothing of its inside.
        auto* closed = componentOf (g, c.container);
        // The box is still a component for the node, but not a container component, and its child
        // has no component at all.
        ASSERT_NE (closed, nullptr);
        EXPECT_EQ (dynamic_cast<ContainerComponent*> (closed), nullptr);
        EXPECT_EQ (componentOf (g, c.child), nullptr);
        // Copied now, because the root change below replaces the components and "closed" must not
        // be used afterwards.
        const auto closedHeight = closed->getHeight();

        // As the root: the container with its children, sized by its
        // container layout.
        g.setRootNode (r[c.container], false, false);
        auto* root = g.getRootComponent();
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (dynamic_cast<SerialNodeComponent*> (root) != nullptr, c.serialComponent);
        EXPECT_EQ (dynamic_cast<ParallelNodeComponent*> (root) != nullptr, ! c.serialComponent);

        // Searched from the root component, not from the graph, so the child has to be inside the
        // root to be found.
        auto* child = componentOf (*root, c.child);
        ASSERT_NE (child, nullptr);
        EXPECT_TRUE (root->getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();

        // The expected size comes from the node's own container layout. Only width and height are
        // compared, since the top strip and the alignment move the root away from the position
        // (10, 10) asked for here.
        auto* container = dynamic_cast<ContainerNodeBase*> (r[c.container]);
        const auto expected = container->getBoundsWithoutComment (container->getPositionAsRoot ({ 10, 10 }));
        EXPECT_EQ (root->getBounds().getWidth(), expected.getWidth());
        EXPECT_EQ (root->getBounds().getHeight(), expected.getHeight());
        EXPECT_GT (root->getHeight(), closedHeight);

        // Back at the network root the box is closed again.
        g.setRootNode (r["net"], false, false);
        // The container is still locked, so its open form has to depend on being the root and must
        // not stay behind when another root is shown.
        EXPECT_EQ (dynamic_cast<ContainerComponent*> (componentOf (g, c.container)), nullptr);
        EXPECT_EQ (componentOf (g, c.child), nullptr);
    }
}

TEST (DspNetworkGraph, BreadcrumbSlotsShrinkToTheRemainingWidthWhileTheButtonsKeepTheirs)
{
    GraphRig r;
    auto& g = *r.graph;
    // "m1" is no container, yet it can be the root. It is the deepest node here and gives the
    // longest trail: m1, inner, outer, net.
    g.setRootNode (r["m1"], false, false);
    ASSERT_EQ (g.getBreadcrumbs().size(), 4);

    auto* last = g.getBreadcrumbs()[3];   // net: first placed
    auto* third = g.getBreadcrumbs()[2];  // outer
    auto* second = g.getBreadcrumbs()[1]; // inner
    auto* first = g.getBreadcrumbs()[0];  // m1

    // Room for "net" and part of "outer".
    const auto remaining = 25;
    // 70 for the undo buttons and their margin, the whole "net" crumb, then 25 px. The new size
    // lays the crumbs out again with too little room.
    g.setSize (70 + last->getWidth() + remaining, g.getHeight());

    EXPECT_EQ (last->getX(), 70);
    // The text's width in a 14-pt font, rounded up, plus a fixed 84. The crumb keeps this width
    // even where its slot is narrower.
    EXPECT_EQ (last->getWidth(), (int) std::ceil (juce::Font (14.0f).getStringWidthFloat ("net")) + 84);

    const auto slotStart = 70 + last->getWidth();
    // The crumb is wider than its slot, so the offset is negative and it sticks out on both sides.
    // A crumb of 120 in the slot of 25 starts at (25 - 120) / 2 = -47 from the slot's left edge.
    EXPECT_EQ (third->getX(), slotStart + (remaining - third->getWidth()) / 2) << "centred in a slot of the remaining width";
    EXPECT_EQ (third->getWidth(), (int) std::ceil (juce::Font (14.0f).getStringWidthFloat ("outer")) + 84);

    // Nothing remains: slots of width 0, centred on the right edge.
    EXPECT_EQ (second->getX(), slotStart + remaining - second->getWidth() / 2);
    EXPECT_EQ (first->getX(), slotStart + remaining - first->getWidth() / 2);
    EXPECT_EQ (first->getHeight(), 32);
}

TEST (DspNetworkGraph, SetRootNodeRecordsOneUndoStepPerChangeAndSwitchesTheSignalDisplay)
{
    GraphRig r;
    auto& g = *r.graph;
    auto& um = g.getRootUndoManager();
    int broadcasts = 0;
    NodeBase* lastSent = nullptr;
    // Added before the steps, so the counter also shows that the first two steps send no message.
    g.getRootBroadcaster().addListener (*r.graph, [&] (DspNetworkGraph&, NodeBase* n) { ++broadcasts; lastSent = n; }, false);

    // One call of setRootNode and the state expected after it. The two counts are totals since the
    // start of the test, not differences.
    struct Step
    {
        const char* id;    // null: the network root
        bool useUndo;
        int transactions;  // afterwards
        int broadcasts;    // afterwards
        const char* shown; // afterwards
        bool signalDisplay;
    };

    // The steps run in order on one graph, and each depends on the root left by the one before.
    // The signal display is on exactly while a sub-root is shown.
    const Step steps[] = {
        { "net", true, 0, 0, "net", false },      // the network root while it is shown: nothing
        { nullptr, false, 0, 0, "net", false },   // none counts as the network root
        { "inner", true, 1, 1, "inner", true },
        { "inner", true, 1, 1, "inner", true },   // the same node again: no second step
        { "split", false, 1, 2, "split", true },  // without undo
        { nullptr, true, 2, 3, "net", false },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.id != nullptr ? s.id : "none") + (s.useUndo ? " with undo" : ""));
        g.setRootNode (s.id != nullptr ? r[s.id] : nullptr, s.useUndo, false);
        EXPECT_EQ (um.getUndoDescriptions().size(), s.transactions);
        EXPECT_EQ (broadcasts, s.broadcasts);
        EXPECT_EQ (g.getCurrentRootNode()->getId(), s.shown);
        EXPECT_EQ (r.rig.net->isSignalDisplayEnabled(), s.signalDisplay);
    }

    EXPECT_EQ (lastSent, r["net"]) << "the network root is sent for none";
    // The last step passed null, but it is recorded under the name of the network root, so its
    // description still names a node.
    EXPECT_EQ (um.getUndoDescription(), "show net as root");

    // Undo shows the old root (split was shown without undo, so the step
    // back from the network root goes there).
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (g.getCurrentRootNode()->getId(), "split");
    EXPECT_EQ (um.getUndoDescription(), "show inner as root");
    // The oldest step was recorded while the network root was shown, so undoing it goes back there
    // and turns the signal display off. Redo then shows "inner" again.
    ASSERT_TRUE (um.undo());
    EXPECT_TRUE (g.isShowingRootNode());
    EXPECT_FALSE (r.rig.net->isSignalDisplayEnabled());
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (g.getCurrentRootNode()->getId(), "inner");
}

TEST (DspNetworkGraph, TheZoomAfterARootChangeFitsTheCanvasWithinQuarterAndTheViewportMaximum)
{
    // The view size and the root together decide which of the three limits applies: the maximum,
    // the minimum or the fit.
    struct Case
    {
        const char* name;
        juce::Point<int> viewport;
        const char* root;
    };

    // A tiny sub-root in a big view reaches the maximum; a big canvas in a
    // tiny view stops at 0.25; in between the canvas fits.
    const Case cases[] = {
        { "tiny network", { 4000, 3000 }, "m1" },
        { "huge network", { 60, 40 }, "outer" },
        { "fitting", { 600, 500 }, "outer" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ViewportRig v (graphNetwork(), c.viewport);
        v.graph->setRootNode (v.rig[c.root], false, false);

        // The fit leaves 40 px more than the canvas in each direction. Both sizes are read after
        // the root change, because the canvas takes the size of the new root and its strip.
        const auto w = (float) v.graph->getWidth() + 40.0f;
        const auto h = (float) v.graph->getHeight() + 40.0f;
        // The lower limit is applied last, so it wins over a smaller fit. In the view of 60 x 40,
        // strip, margins and the extra 40 already make a height of 120, so with a root taller than
        // 40 the fit falls under 40 / 160 = 0.25. The zoom is read without running the message
        // loop: a root change without animation has to set it at once.
        const auto expected = juce::jmax (0.25f, juce::jmin (v.viewport->getMaxZoomFactor(), (float) c.viewport.x / w,
                                                              (float) c.viewport.y / h));
        EXPECT_FLOAT_EQ (v.viewport->getZoomFactor(), expected);
        EXPECT_GE (v.viewport->getZoomFactor(), 0.25f);
        EXPECT_LE (v.viewport->getZoomFactor(), v.viewport->getMaxZoomFactor());
    }
}

TEST (DspNetworkGraph, AnAnimatedRootChangeFinishesAfterItsDelayUnlessTheGraphOrViewportWent)
{
    // Finishes: the snapshot is dropped and the zoom fits.
    {
        ViewportRig v (graphNetwork(), { 4000, 3000 });
        // The last argument asks for the animation: the snapshot is there right after the call,
        // while the zoom comes later by a timer.
        v.graph->setRootNode (v.rig["m1"], true, true);
        EXPECT_TRUE (v.viewport->hasSwapSnapshot());
        EXPECT_TRUE (pumpUntilTrue ([&] { return ! v.viewport->hasSwapSnapshot(); }, 5000))
            << "waited 5 s for the zoom after the root change";
        // The view is far larger than the canvas of "m1", so the fit is cut off at the maximum.
        EXPECT_FLOAT_EQ (v.viewport->getZoomFactor(), v.viewport->getMaxZoomFactor());
    }

    // The graph (a child of the viewport's content) or the viewport goes
    // before the timer of a root change or a zoom reset: nothing runs.
    struct Case
    {
        const char* name;
        bool deleteViewport;
        bool reset; // else a root change
    };

    const Case cases[] = {
        { "graph gone before the root change's zoom", false, false },
        { "viewport gone before the root change's zoom", true, false },
        { "graph gone before the reset's zoom", false, true },
        { "viewport gone before the reset's zoom", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Not a ViewportRig, whose viewport owns the graph: here the graph must be able to go
        // while the viewport stays.
        KnobRig rig (graphNetwork());
        auto holder = std::make_unique<juce::Component>();
        auto* holderPtr = holder.get();
        holder->setSize (1000, 1000);
        // The viewport takes over the holder, so the test reaches it through holderPtr, which is
        // valid only while the viewport exists.
        auto viewport = std::make_unique<vantor::ZoomableViewport> (std::move (holder));
        viewport->setSize (1200, 800);

        auto graph = std::make_unique<DspNetworkGraph> (rig.net);
        // Added by reference, so the holder doesn't own the graph and the test decides when it is
        // deleted.
        holderPtr->addAndMakeVisible (*graph);
        // Read before the change, as the zoom must still have this value after the graph has gone.
        const auto zoomBefore = viewport->getZoomFactor();

        if (c.reset)
            graph->resetZoom();
        else
            graph->setRootNode (rig["inner"], true, true);

        // Makes sure that the animation has begun. Without it, the checks below would also pass if
        // no work had been pending.
        EXPECT_TRUE (viewport->hasSwapSnapshot());

        if (c.deleteViewport)
        {
            // The graph goes first here too, and the viewport follows before any message is
            // handled.
            graph.reset();
            viewport.reset();
        }
        else
        {
            graph.reset();
        }

        // Runs the message loop, so that a timer still pending gets its turn and would show itself
        // by a changed zoom or a crash.
        pumpFor (600);

        // With the viewport gone there is nothing left to ask; that case passes if running the
        // loop did no harm.
        if (viewport != nullptr)
        {
            EXPECT_EQ (viewport->getZoomFactor(), zoomBefore) << "no zoom after the graph went";

            // The graph's snapshot went with it: the viewport shows its
            // content again and its animation ends.
            EXPECT_FALSE (viewport->hasSwapSnapshot());
            EXPECT_TRUE (holderPtr->isVisible());
            EXPECT_TRUE (pumpUntilTrue ([&] { return ! viewport->isTimerRunning(); }, 5000))
                << "waited 5 s for the viewport's fade-in to end";
        }
    }
}

//==============================================================================
// Tree reactions.

TEST (DspNetworkGraph, TreeChangesRebuildResizeOrRepaintAsTheyNeed)
{
    // One change to the tree and the reaction it needs. Rebuilds are compared exactly, layouts
    // only as some or none, and paints only where the row asks for them.
    struct Case
    {
        const char* name;
        std::function<void (GraphRig&)> change;
        int rebuilds;
        bool resizes;
        bool repaints = false;
    };

    // Returns a function that sets the property later. It captures by value, because the arguments
    // of this call are gone by the time the loop runs it.
    auto setOn = [] (const char* id, const juce::Identifier& p, juce::var v)
    {
        return [id, p, v] (GraphRig& r) { r[id]->getValueTree().setProperty (p, v, nullptr); };
    };

    // Changes to which nodes, parameters or clones are shown need new components, a fold or an
    // error only a new layout, and a bypass only a repaint. Three nodes added in a row must still
    // give one rebuild, which needs the rebuild to be put off until the call is over.
    const Case cases[] = {
        { "three nodes added in one call", [] (GraphRig& r)
          {
              auto nodes = r["split"]->getValueTree().getChildWithName (kids::Nodes);

              for (int i = 0; i < 3; ++i)
                  nodes.appendChild (knobNode ("added" + juce::String (i), "math.mul"), nullptr);
          }, 1, true },
        { "a node error added", [] (GraphRig& r) { r.rig.net->getErrorList().addError (r["m1"], Error { 3, 2, 1 }); }, 0, true },
        { "Bypassed", setOn ("m1", kids::Bypassed, true), 0, false, true },
        { "Folded", setOn ("outer", kids::Folded, true), 0, true },
        { "ShowParameters", setOn ("outer", kids::ShowParameters, true), 0, true },
        { "ShowClones", setOn ("split", kids::ShowClones, false), 1, true },
        { "DisplayedClones", setOn ("split", kids::DisplayedClones, "1"), 1, true },
        { "Locked", setOn ("outer", kids::Locked, true), 1, true },
        { "a parameter added", [] (GraphRig& r)
          {
              ParameterData d ("Extra");
              r["outer"]->getValueTree().getOrCreateChildWithName (kids::Parameters, nullptr).appendChild (d.createValueTree(), nullptr);
          }, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GraphRig r;
        auto& g = *r.graph;
        g.setBounds (g.getBounds());
        // Paint calls come only for a component on screen, and the bypass row waits for one.
        g.addToDesktop (0);
        g.setVisible (true);
        // Lets the first paint and any work left from the setup pass, and then clears the counts,
        // so that only the change below is measured.
        pumpFor (100);
        g.reset();

        c.change (r);
        // The reactions may be posted or run by a timer, so the counts are read only after the
        // message loop has run.
        pumpFor (150);

        EXPECT_EQ (g.rebuilds, c.rebuilds);
        EXPECT_EQ (g.resizes > 0, c.resizes);
        if (c.repaints)
        {
            EXPECT_GT (g.paints, 0);
        }

        g.removeFromDesktop();
    }

    // The error removed again resizes too.
    GraphRig r;
    // The error is added and dealt with before the reset, so the layouts counted below come from
    // its removal alone.
    r.rig.net->getErrorList().addError (r["m1"], Error { 3, 2, 1 });
    pumpFor (100);
    r.graph->reset();
    r.rig.net->getErrorList().removeError (r["m1"]);
    pumpFor (100);
    EXPECT_EQ (r.graph->rebuilds, 0);
    EXPECT_GT (r.graph->resizes, 0);
}

TEST (DspNetworkGraph, AGraphDeletedWhilePostedWorkWaitsDoesNothingAfterwards)
{
    // Each entry starts work that is finished only through the message loop, so none of it has
    // completed when the function returns.
    struct Case
    {
        const char* name;
        std::function<void (GraphRig&)> post;
    };

    const Case cases[] = {
        { "asynchronous rebuild", [] (GraphRig& r)
          { r["split"]->getValueTree().getChildWithName (kids::Nodes).appendChild (knobNode ("late", "math.mul"), nullptr); } },
        { "error callback", [] (GraphRig& r) { r.rig.net->getErrorList().addError (r["m1"], Error { 3, 2, 1 }); } },
        { "fold delivery", [] (GraphRig& r) { r["outer"]->getValueTree().setProperty (kids::Folded, true, nullptr); } },
        { "breadcrumb click", [] (GraphRig& r)
          {
              r.graph->setRootNode (r["inner"], false, false);
              // The last crumb is the network root's, so the click asks for a real change of root.
              // mouseUp is called directly and needs no window.
              auto* crumb = r.graph->getBreadcrumbs().getLast();
              crumb->mouseUp (mouseAt (*crumb, { 5.0f, 5.0f }));
          } },
        { "back button click", [] (GraphRig& r)
          {
              // Recorded with undo, because the back button needs a step that it can undo.
              r.graph->setRootNode (r["inner"], true, false);
              r.graph->extraMouseButtonPressed (vantor::platform::ExtraMouseButtons::Button::back, {});
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GraphRig r;
        c.post (r);
        // The message loop must not run between the post and this line, or the work would be done
        // before the graph goes and the case would test nothing.
        r.graph.reset();
        pumpFor (200);
        EXPECT_EQ (r.rig.net->getValueTree().getChild (0)[kids::ID].toString(), "net") << "the network lives on";
    }
}

//==============================================================================
// Chrome.

TEST (DspNetworkGraph, BreadcrumbsListTheShownRootUpToTheNetworkRoot)
{
    GraphRig r;
    auto& g = *r.graph;
    // Stored as a 64-bit integer, because an opaque ARGB value such as 0xff3366ff is larger than a
    // signed 32-bit integer can hold. Only "outer" gets a colour, so "inner" shows the grey.
    r["outer"]->getValueTree().setProperty (kids::NodeColour, (juce::int64) 0xff3366ff, nullptr);

    g.setRootNode (r["inner"], false, false);
    ASSERT_EQ (g.getBreadcrumbs().size(), 3);

    const char* ids[] = { "inner", "outer", "net" };

    for (int i = 0; i < 3; ++i)
    {
        auto* crumb = g.getBreadcrumbs()[i];
        SCOPED_TRACE (ids[i]);
        EXPECT_EQ (crumb->getNode(), r[ids[i]]);
        EXPECT_EQ (crumb->isCurrentRoot(), i == 0) << "only the first is the current one (no next arrow)";
        // The width follows the node's name, not its id.
        EXPECT_EQ (crumb->getWidth(), (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (r[ids[i]]->getName())) + 84);
        EXPECT_EQ (crumb->getHeight(), 32);
        EXPECT_EQ (crumb->getTooltip(), "Show " + r[ids[i]]->getName() + " as root node");
    }

    // The outline: the node's colour, grey for a node without one.
    auto outlineAt = [] (juce::Component& c)
    {
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (c.getWidth() / 2 - 16, 2);
    };

    EXPECT_EQ (outlineAt (*g.getBreadcrumbs()[0]).getARGB(), 0xff999999u);
    EXPECT_EQ (outlineAt (*g.getBreadcrumbs()[1]).getARGB(), 0xff3366ffu);

    g.setRootNode (nullptr, false, false);
    EXPECT_TRUE (g.getBreadcrumbs().isEmpty()) << "the network root shows none";
}

TEST (DspNetworkGraph, ABreadcrumbClickChangesTheRootAfterThePostedCallAndRecordsOneStep)
{
    GraphRig r;
    auto& g = *r.graph;
    // Without undo, so the only step in the history afterwards is the one from the click.
    g.setRootNode (r["inner"], false, false);

    // The click ends in the deletion of this crumb. The safe pointer turns null then, where a raw
    // one would dangle and could not be checked.
    juce::Component::SafePointer<juce::Component> crumb (g.getBreadcrumbs()[1]); // outer
    crumb->mouseUp (mouseAt (*crumb, { 5.0f, 5.0f }));
    EXPECT_EQ (g.getCurrentRootNode(), r["inner"]) << "nothing before the posted call";

    pumpFor (50);
    EXPECT_EQ (g.getCurrentRootNode(), r["outer"]);
    EXPECT_EQ (crumb.getComponent(), nullptr) << "the change replaced the crumbs";
    EXPECT_TRUE (g.getRootUndoManager().canUndo());
    EXPECT_EQ (g.getRootUndoManager().getUndoDescription(), "show outer as root");
    ASSERT_EQ (g.getBreadcrumbs().size(), 2);
}

TEST (DspNetworkGraph, RootUndoButtonsFollowTheHistoryAndTheExtraMouseButtons)
{
    GraphRig r;
    auto& g = *r.graph;
    auto& buttons = g.getRootUndoButtons();

    // With an empty history both buttons are off and have no tooltip. Later the tooltip is the
    // description of the step that the button would undo or redo.
    EXPECT_FALSE (buttons.getUndoButton().isEnabled());
    EXPECT_FALSE (buttons.getRedoButton().isEnabled());
    EXPECT_EQ (buttons.getUndoButton().getTooltip(), "");
    EXPECT_EQ (buttons.getRedoButton().getTooltip(), "");

    g.setRootNode (r["inner"], true, false);
    EXPECT_TRUE (buttons.getUndoButton().isEnabled());
    EXPECT_FALSE (buttons.getRedoButton().isEnabled());
    EXPECT_EQ (buttons.getUndoButton().getTooltip(), "show inner as root");

    // The back button over any component inside the graph undoes, the
    // forward button redoes (clicks come through the message queue).
    auto* inside = componentOf (g, "m1");
    ASSERT_NE (inside, nullptr);
    using Button = vantor::platform::ExtraMouseButtons::Button;

    ASSERT_TRUE (vantor::platform::ExtraMouseButtons::deliverPressTo (inside, Button::back, {}));
    EXPECT_TRUE (pumpUntilTrue ([&] { return g.isShowingRootNode(); }, 2000)) << "waited 2 s for the undo";
    EXPECT_TRUE (buttons.getRedoButton().isEnabled());
    EXPECT_EQ (buttons.getRedoButton().getTooltip(), "show inner as root");

    // Looked up again, because the undo has changed the root and the component found before may be
    // gone.
    inside = componentOf (g, "m1");
    ASSERT_TRUE (vantor::platform::ExtraMouseButtons::deliverPressTo (inside, Button::forward, {}));
    EXPECT_TRUE (pumpUntilTrue ([&] { return g.getCurrentRootNode() == r["inner"]; }, 2000)) << "waited 2 s for the redo";
}

TEST (DspNetworkGraph, AnUndoStepWhoseNodeIsGoneShowsTheNetworkRoot)
{
    GraphRig r;
    auto& g = *r.graph;
    // Two steps, so that undoing the second has to go back to "s1", the node deleted in between.
    g.setRootNode (r["s1"], true, false);
    g.setRootNode (nullptr, true, false);

    // s1 leaves the network and is deleted.
    NodeBase::WeakPtr s1 (r["s1"]);
    // The tree is fetched while the node exists. The handle keeps its data valid after it has been
    // taken out of its parent.
    auto tree = s1->getValueTree();
    tree.getParent().removeChild (tree, nullptr);
    pumpFor (100);
    // Comes after the message loop has run, so that the graph can react to the removal first. The
    // node must be unused by then, or the rest of the test would not have its missing node.
    ASSERT_TRUE (r.rig.net->deleteIfUnused ("s1"));
    ASSERT_EQ (s1.get(), nullptr);

    // The undo has to report success although its node is missing, and fall back to the network
    // root instead of leaving the graph without one.
    ASSERT_TRUE (g.getRootUndoManager().undo());
    EXPECT_TRUE (g.isShowingRootNode());
    EXPECT_NE (g.getRootComponent(), nullptr);
}

TEST (DspNetworkGraph, AShownSubRootThatIsDeletedLeavesTheNetworkRootWithTheSignalDisplayOff)
{
    GraphRig r;
    auto& g = *r.graph;
    // Taken before the sub-root is shown, as the measure for a canvas without a top strip.
    const auto heightAtRoot = g.getHeight();
    g.setRootNode (r["s1"], false, false);
    ASSERT_TRUE (r.rig.net->isSignalDisplayEnabled());

    NodeBase* heard = nullptr;
    int messages = 0;
    // Added only after "s1" has become the root, so the one message counted below is the graph's
    // own return to the network root.
    g.getRootBroadcaster().addListener (g, [&heard, &messages] (DspNetworkGraph&, NodeBase* n) { heard = n; ++messages; }, false);

    // s1 leaves the network: the graph's rebuild lets it go.
    NodeBase::WeakPtr s1 (r["s1"]);
    auto tree = s1->getValueTree();
    tree.getParent().removeChild (tree, nullptr);
    pumpFor (100);

    EXPECT_TRUE (g.isShowingRootNode()) << "the graph still shows a node that left the network";
    EXPECT_NE (g.getRootComponent(), nullptr);
    // Succeeds only if the graph has let go of the node, so this also checks that no reference
    // stays behind.
    ASSERT_TRUE (r.rig.net->deleteIfUnused ("s1"));
    EXPECT_EQ (s1.get(), nullptr) << "the graph keeps the removed node alive";
    EXPECT_FALSE (r.rig.net->isSignalDisplayEnabled()) << "the signal display stays on without a sub-root";
    EXPECT_EQ (messages, 1);
    EXPECT_EQ (heard, r.rig.net->getRootNode());
    EXPECT_TRUE (g.getBreadcrumbs().isEmpty());
    EXPECT_FALSE (g.getRootUndoButtons().isVisible());
    // Removing "s1" may change the canvas height, so the check is a limit and not an exact value:
    // the old height plus a whole strip must not be reached.
    EXPECT_LT (g.getHeight(), heightAtRoot + DspNetworkGraph::topStripHeight) << "no top strip is left";
}

TEST (DspNetworkGraph, ConnectionPointsAreSixPixelSquaresRoundedHalfToEven)
{
    GraphRig r;
    auto& g = *r.graph;

    // The dot's left edge is half the width less 3, plus the x offset; its top is the component's
    // height plus the y offset. With the parameter offset the top is 12 higher: 76 - 12 = 64.
    struct Case
    {
        int width, height;
        juce::var offsetX, offsetY;
        bool useParameterOffset;
        juce::Point<float> expected; // in the component
    };

    const Case cases[] = {
        { 7, 20, {}, {}, false, { 0.0f, 20.0f } },     // 3.5 - 3 = 0.5: even 0
        { 9, 20, {}, {}, false, { 2.0f, 20.0f } },     // 1.5: even 2
        { 100, 76, {}, {}, true, { 47.0f, 64.0f } },   // a knob's top point
        { 100, 76, 2.5, 0.5, false, { 50.0f, 76.0f } }, // 49.5 -> 50, 76.5 -> 76
        { 100, 76, "text", {}, false, { 47.0f, 76.0f } }, // no number counts 0
    };

    for (const auto& c : cases)
    {
        juce::Component child;
        g.addAndMakeVisible (child);
        // The position is even, so rounding gives the same result in the child's and in the
        // graph's coordinates: a width of 7 gives 30 + 0.5, rounded to 30, and a width of 9 gives
        // 30 + 1.5, rounded to 32.
        child.setBounds (30, 40, c.width, c.height);

        // A void offset leaves the property unset, so the rows without offsets check the case of a
        // missing property and not that of a zero.
        if (! c.offsetX.isVoid())
            child.getProperties().set ("circleOffsetX", c.offsetX);

        if (! c.offsetY.isVoid())
            child.getProperties().set ("circleOffsetY", c.offsetY);

        EXPECT_EQ (DspNetworkGraph::getConnectionPoint (&child, c.useParameterOffset),
                   juce::Rectangle<float> (30.0f + c.expected.x, 40.0f + c.expected.y, 6.0f, 6.0f))
            << c.width << " x " << c.height;
    }

    // A breadcrumb's dot: about 7 px from its left edge, 5 px below it.
    g.setRootNode (r["inner"], false, false);
    auto* crumb = g.getBreadcrumbs()[0];
    const auto dot = DspNetworkGraph::getConnectionPoint (crumb, false);
    EXPECT_EQ (dot.getWidth(), 6.0f);
    // The tolerance allows anything from 7 to 8 px, as the rounding depends on the crumb's width
    // and position.
    EXPECT_NEAR (dot.getX() - (float) crumb->getX(), 7.5f, 0.5f);
    EXPECT_EQ (dot.getY(), (float) crumb->getBottom() + 5.0f);

    // Not inside any graph, so there is no coordinate space to answer in and the result is an
    // empty rectangle.
    juce::Component outside;
    outside.setSize (50, 50);
    EXPECT_TRUE (DspNetworkGraph::getConnectionPoint (&outside, true).isEmpty());
}

TEST (DspNetworkGraph, TheParentNodeColourIsTheFirstNodeComponentsSaturatedColour)
{
    GraphRig r;
    auto& g = *r.graph;

    struct Case
    {
        const char* node;
        juce::int64 colour; // 0: none stored
        juce::uint32 expected;
    };

    const juce::uint32 fallback = 0xffbe952c;

    const Case cases[] = {
        { "m1", 0xff3366ff, 0xff3366ff },
        { "m1", 0xff808080, fallback }, // grey: no saturation
        { "m1", 0, fallback },
    };

    for (const auto& c : cases)
    {
        // All rows use the same node, and each overwrites the colour of the row before.
        r[c.node]->getValueTree().setProperty (kids::NodeColour, c.colour, nullptr);
        auto* nc = componentOf (g, c.node);
        ASSERT_NE (nc, nullptr);
        // A plain child of the node's component, so the colour has to be found by going up through
        // the parents. It is destroyed at the end of each pass and takes itself out of its parent.
        juce::Component knob;
        nc->addAndMakeVisible (knob);
        EXPECT_EQ (DspNetworkGraph::getParentNodeColour (&knob, juce::Colour (fallback)).getARGB(), c.expected);
    }

    // Without a parent the search ends with no node found, and the fallback comes back unchanged.
    juce::Component loose;
    EXPECT_EQ (DspNetworkGraph::getParentNodeColour (&loose, juce::Colour (fallback)).getARGB(), fallback);

    // The selection predicate of the tool bar's actions.
    EXPECT_FALSE (DspNetworkGraph::hasSelection (g));
    r.rig.net->addToSelection (r["m1"], {});
    EXPECT_TRUE (DspNetworkGraph::hasSelection (g));
}

TEST (DspNetworkGraph, TheDragOverlayFadesByATenthPerTickAndReversesWithoutJumping)
{
    GraphRig r;
    auto& overlay = r.graph->getDragOverlay();

    struct Step
    {
        int enable; // -1: unchanged
        float alpha; // after one tick
        bool running;
    };

    // Each row goes on from the alpha of the row before. A reversal moves by one tenth from the
    // present value: 0.2 goes to 0.1 and does not start again from 1 or 0.
    const Step steps[] = {
        { 1, 0.1f, true }, { -1, 0.2f, true }, { 0, 0.1f, true }, { 1, 0.2f, true }, // reversed twice, no jump
        { 0, 0.1f, true }, { -1, 0.0f, false },
    };

    for (const auto& s : steps)
    {
        if (s.enable >= 0)
            overlay.setEnabled (s.enable == 1);

        EXPECT_TRUE (overlay.isTimerRunning());
        EXPECT_EQ (overlay.getTimerInterval(), 30);
        // The tick is called by hand. The message loop doesn't run in this test, so the real timer
        // can't add ticks and the values don't depend on time.
        overlay.timerCallback();
        EXPECT_NEAR (overlay.getAlpha(), s.alpha, 1.0e-5f);
        EXPECT_EQ (overlay.isTimerRunning(), s.running);
    }

    // A full fade takes ten ticks and stops at 1; switched off it returns
    // to 0.
    overlay.setEnabled (true);

    // Starts from 0, where the steps above ended. Ten sums of 0.1f need not be exactly 1, so the
    // exact comparison below also asks that the fade lands on its end value.
    for (int i = 0; i < 10; ++i)
        overlay.timerCallback();

    EXPECT_EQ (overlay.getAlpha(), 1.0f);
    EXPECT_FALSE (overlay.isTimerRunning());

    overlay.setEnabled (true);
    EXPECT_FALSE (overlay.isTimerRunning()) << "no change, no restart";

    overlay.setEnabled (false);

    for (int i = 0; i < 10; ++i)
        overlay.timerCallback();

    EXPECT_EQ (overlay.getAlpha(), 0.0f);
    EXPECT_FALSE (overlay.isTimerRunning());
}

//==============================================================================
// Node drags.

TEST (DspNetworkGraph, ANodeDragMarksOnlyTheContainerUnderTheMouseAndTheDropMovesTheNode)
{
    // Two containers side by side in one chain. "b" stays in "c1" during the drag, so that
    // container is not empty when "a" is taken out.
    GraphRig r (knobNode ("net", "container.chain",
                          { knobNode ("c1", "container.chain", { knobNode ("a", "math.mul"), knobNode ("b", "math.mul") }),
                            knobNode ("c2", "container.chain", { knobNode ("x", "math.mul") }) }));
    auto& g = *r.graph;

    auto* c1 = dynamic_cast<ContainerComponent*> (componentOf (g, "c1"));
    auto* c2 = dynamic_cast<ContainerComponent*> (componentOf (g, "c2"));
    auto* dragged = componentOf (g, "a");
    ASSERT_TRUE (c1 != nullptr && c2 != nullptr && dragged != nullptr);

    ASSERT_TRUE (g.setCurrentlyDraggedComponent (dragged));
    EXPECT_EQ (g.getCurrentlyDraggedComponent(), dragged);
    // The dragged component becomes a direct child of the graph, so it is no longer bound to its
    // old container's area.
    EXPECT_EQ (dragged->getParentComponent(), &g);
    EXPECT_FALSE (g.setCurrentlyDraggedComponent (c1->getParentComponent())) << "the root has no drop target above it";

    // updateDragging takes points in the graph's coordinates, while the tests pick theirs relative
    // to a container.
    auto inGraph = [&] (juce::Component* c, juce::Point<int> p) { return g.getLocalPoint (c, p); };

    // Over c1, then over c2: c1 loses its mark, c2 gets the converted point.
    g.updateDragging (inGraph (c1, { c1->getWidth() / 2, 30 }), false);
    EXPECT_EQ (c1->getInsertIndex(), 0);

    const auto overC2 = inGraph (c2, { c2->getWidth() / 2, 30 });
    g.updateDragging (overC2, true);
    EXPECT_EQ (c1->getInsertIndex(), -1);
    EXPECT_EQ (c2->getInsertIndex(), 0);
    EXPECT_TRUE (g.isCopyDragging());

    // The same point again with the copy flag off, so that the drop moves the node. The flag left
    // from the call before would ask for a copy.
    g.updateDragging (overC2, false);
    g.finishDragging (false);

    EXPECT_EQ (g.getCurrentlyDraggedComponent(), nullptr);
    // Read without running the message loop: the drop has to change the network and rebuild the
    // view before it returns.
    EXPECT_EQ (r["a"]->getParentNode(), r["c2"]);
    EXPECT_EQ (r["c2"]->getValueTree().getChildWithName (kids::Nodes).getChild (0)[kids::ID].toString(), "a");

    // The pointers c1, c2 and dragged are from before the rebuild and must not be used here, so
    // the component is looked up again.
    auto* newA = componentOf (g, "a");
    ASSERT_NE (newA, nullptr) << "rebuilt";
    EXPECT_EQ (newA->findParentComponentOfClass<ContainerComponent>()->getNode(), r["c2"]);
}

//==============================================================================
// The embedded-network bar.

TEST (DspNetworkGraph, TheEmbeddedNetworkBarsGotoButtonOpensAGraphForTheEmbeddedNetwork)
{
    // Creating a graph is what installs the factory, so the rig has to come before the check,
    // although its viewport is not used.
    ViewportRig v;
    auto& factory = NodeComponent::EmbeddedNetworkBar::getGraphFactory();
    ASSERT_TRUE ((bool) factory) << "installed by the graph";

    // The rig's own network takes the part of the embedded one. The result is owned here and
    // declared after the rig, so it is destroyed before the network it shows.
    auto made = factory (v.rig.net);
    auto* graph = dynamic_cast<DspNetworkGraph*> (made.get());
    ASSERT_NE (graph, nullptr);
    EXPECT_EQ (graph->getNetwork(), v.rig.net);
    EXPECT_NE (graph->getRootComponent(), nullptr);
}

} // namespace nodalis::test
