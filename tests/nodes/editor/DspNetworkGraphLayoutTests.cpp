// The layout of the network graph view, read from the built component
// tree: every node component (with its comment's room) lies inside the
// container component that holds it and below its macro strip, no two
// siblings overlap, every knob lies inside its node, and the graph holds
// them all. Checked over a network like the cable tests' one, the network
// synthesiser's preset (tools/data/test-network-synth.json) and a table of
// nested shapes.

#include "nodes/containers/SerialNode.h"
#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/NodeHelpManager.h"
#include "nodes/editor/knobs/ParameterSlider.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <string>
#include <vector>

namespace nodalis::test
{
namespace
{

// Names a component for a fault line by its node's id, or by its component name when it is not a
// node component or has no node. A null pointer fails the cast and ends as "nothing", so callers
// can pass any parent.
std::string nameOf (juce::Component* c)
{
    if (auto* nc = dynamic_cast<NodeComponent*> (c))
        if (auto* n = nc->getNode())
            return n->getId().toStdString();

    return c == nullptr ? "nothing" : c->getName().toStdString();
}

// A node component's bounds with the room its comment takes beside it (or
// below it in a horizontal chain), in its parent's coordinates.
juce::Rectangle<int> roomOf (NodeComponent& c)
{
    // A copy, so growing it leaves the component's real bounds alone.
    auto b = c.getBounds();

    if (auto* n = c.getNode())
    {
        const auto help = n->getHelpManager().getHelpBounds();

        // Only the size of the help bounds counts, not their position, and a help area without
        // width or height adds nothing. A node 100 wide with help 60.4 wide beside it gets a room
        // 160 wide at the same x and y.
        if (help.getWidth() > 0.0f && help.getHeight() > 0.0f)
        {
            if (n->getHelpManager().isBelowNode())
                b.setHeight (b.getHeight() + juce::roundToInt (help.getHeight()));
            else
                b.setWidth (b.getWidth() + juce::roundToInt (help.getWidth()));
        }
    }

    return b;
}

// Walks up the parents and stops before `top`, whose own visibility is not asked. JUCE's
// isShowing() would also need a window on the desktop, which the graphs here are not given.
bool visibleUpTo (juce::Component& c, juce::Component& top)
{
    for (auto* p = &c; p != nullptr && p != &top; p = p->getParentComponent())
        if (! p->isVisible())
            return false;

    return true;
}

// Every layout fault of the graph's component tree, one line each.
std::vector<std::string> layoutFaults (DspNetworkGraph& g)
{
    // Faults are collected instead of asserted one by one, so a failing test prints all of them at
    // once.
    std::vector<std::string> faults;
    juce::Array<NodeComponent*> nodes;
    DspNetworkGraph::fillChildComponentList (nodes, &g);

    auto text = [] (juce::Rectangle<int> r) { return r.toString().toStdString(); };

    for (auto* c : nodes)
    {
        // A component that is hidden, or sits in a hidden parent, takes no visible place, and its
        // bounds need not fit anything.
        if (! visibleUpTo (*c, g))
            continue;

        // The room is in the parent's coordinates, so it compares directly with siblings and with
        // the container's local bounds. Only the check against the graph has to convert it.
        auto* parent = c->getParentComponent();
        const auto room = roomOf (*c);

        if (! g.getLocalBounds().contains (g.getLocalArea (parent, room)))
            faults.push_back (nameOf (c) + " " + text (g.getLocalArea (parent, room)) + " sticks out of the graph "
                              + text (g.getLocalBounds()));

        // A node component whose parent is not a container component, such as the shown root, gets
        // only the graph check and the sibling check.
        if (auto* container = dynamic_cast<ContainerComponent*> (parent))
        {
            if (! container->getLocalBounds().contains (room))
                faults.push_back (nameOf (c) + " " + text (room) + " sticks out of " + nameOf (container) + " "
                                  + text (container->getLocalBounds()));

            // The stack's bounds are compared with the room unconverted, which holds as long as
            // the stack is a direct child of the container. A container may have no stack at all.
            if (auto* stack = container->getDuplicateDisplay(); stack != nullptr && stack->isVisible()
                                                                 && stack->getBounds().intersects (room))
                faults.push_back (nameOf (c) + " " + text (room) + " lies under the stack of hidden clones "
                                  + text (stack->getBounds()));

            auto& strip = container->getParameterArea();

            // A child may start exactly at the strip's lower edge: with a strip ending at 60, a
            // room at y 60 passes and one at 59 is reported. A hidden strip reserves nothing.
            if (strip.isVisible() && room.getY() < strip.getBottom())
                faults.push_back (nameOf (c) + " lies under the macro strip of " + nameOf (container));
        }

        // Comparing the pointers takes each pair once and never a component with itself; which of
        // the two is named first depends on their addresses. Rooms that only touch do not
        // intersect: 0 to 100 and 100 to 200 pass.
        for (auto* other : nodes)
            if (other < c && other->getParentComponent() == parent && visibleUpTo (*other, g)
                && room.intersects (roomOf (*other)))
                faults.push_back (nameOf (c) + " " + text (room) + " overlaps " + nameOf (other) + " "
                                  + text (roomOf (*other)));
    }

    juce::Array<ContainerComponent*> containers;
    DspNetworkGraph::fillChildComponentList (containers, &g);

    // The loop above tests a stack only against the children. This one tests it against its own
    // container, and so also covers a container without visible children.
    for (auto* c : containers)
        if (auto* stack = c->getDuplicateDisplay(); stack != nullptr && visibleUpTo (*c, g) && stack->isVisible()
                                                    && ! c->getLocalBounds().contains (stack->getBounds()))
            faults.push_back ("the stack of hidden clones of " + nameOf (c) + " sticks out of it");

    juce::Array<ParameterSlider*> knobs;
    DspNetworkGraph::fillChildComponentList (knobs, &g);

    for (auto* k : knobs)
    {
        // A knob with empty bounds is not drawn, so it has no place to check.
        if (! visibleUpTo (*k, g) || k->getBounds().isEmpty())
            continue;

        // This finds the nearest node component above the knob, so a knob of a nested node is held
        // against that node and not against the containers around it.
        auto* owner = k->findParentComponentOfClass<NodeComponent>();

        if (owner == nullptr)
            continue;

        // The knob can sit several components below its node, so its bounds are converted from its
        // direct parent to the node first.
        const auto inOwner = owner->getLocalArea (k->getParentComponent(), k->getBounds());

        if (! owner->getLocalBounds().contains (inOwner))
            faults.push_back ("a knob of " + nameOf (owner) + " " + text (inOwner) + " sticks out of it "
                              + text (owner->getLocalBounds()));
    }

    return faults;
}

// An empty list gives an empty string, which is what the tests compare with; otherwise the failure
// message shows one fault per line.
std::string joined (const std::vector<std::string>& lines)
{
    std::string s;

    for (auto& l : lines)
        s += l + "\n";

    return s;
}

// A graph for the network of the given root.
struct LayoutRig
{
    // The rig is built first because the graph needs its network. The message loop runs before and
    // after the graph is made so that pending updates arrive, and the closing resizeNodes() lays
    // out what is there by then.
    explicit LayoutRig (juce::ValueTree root) : rig (root)
    {
        pumpFor (20);
        graph = std::make_unique<DspNetworkGraph> (rig.net);
        graph->setVisible (true);
        pumpFor (20);
        graph->resizeNodes();
    }

    // Drops the graph while the rig and its network still exist.
    ~LayoutRig() { graph = nullptr; }

    // Declared before the graph, because members are built in this order and destroyed in reverse.
    KnobRig rig;
    std::unique_ptr<DspNetworkGraph> graph;
};

// A juce::ValueTree is a handle to shared data: this changes the caller's tree too, and returns it
// only so that calls can be nested inside a network's description.
juce::ValueTree commented (juce::ValueTree t, const juce::String& comment)
{
    t.setProperty (kids::Comment, comment, nullptr);
    return t;
}

// Changes the passed tree in place, like commented(), and without an undo manager.
juce::ValueTree withProperty (juce::ValueTree t, const juce::Identifier& id, const juce::var& value)
{
    t.setProperty (id, value, nullptr);
    return t;
}

// The shape of the cable tests' network: a chain with its macro strip
// shown, a clone container of four chains, a soft bypass, a folded chain,
// a locked chain and routing nodes among plain nodes.
juce::ValueTree cableShapedNetwork()
{
    auto mc = withProperty (withMacro (knobNode ("mc", "container.chain", { knobNode ("lp", "filters.svf") }), "Mix"),
                            kids::ShowParameters, true);

    auto cl = knobNode ("cl", "container.clone");

    // The first pass creates the list of child nodes if the container has none yet, later passes
    // append to it. The result is c0 to c3, each a chain holding its own m0 to m3.
    for (int i = 0; i < 4; ++i)
        cl.getOrCreateChildWithName (kids::Nodes, nullptr)
            .appendChild (knobNode ("c" + juce::String (i), "container.chain", { knobNode ("m" + juce::String (i), "math.mul") }),
                          nullptr);

    auto lk = withProperty (knobNode ("lk", "container.chain", { knobNode ("lm", "math.mul"), knobNode ("lm2", "math.mul") }),
                            kids::Locked, true);
    auto fold = withProperty (knobNode ("fold", "container.chain", { knobNode ("fpma", "control.pma") }), kids::Folded, true);

    return knobNode ("net", "container.chain",
                     { mc, knobNode ("pma", "control.pma"), knobNode ("g", "math.mul"), cl,
                       knobNode ("sb", "container.soft_bypass", { knobNode ("sbi", "math.mul") }), fold,
                       knobNode ("h", "math.mul"), lk, knobNode ("snd", "routing.send"), knobNode ("rcv", "routing.receive") });
}

// A clone container that shows only its first clone.
juce::ValueTree hiding (juce::ValueTree clones)
{
    // Written into the passed tree itself, so the caller's clones change as well.
    clones.setProperty (kids::ShowClones, false, nullptr);
    clones.setProperty (kids::DisplayedClones, "1", nullptr);
    return clones;
}

} // namespace

//==============================================================================
TEST (GraphLayout, TheCableNetworkHoldsEveryNodeAndKnobInsideItsContainerAndTheGraph)
{
    LayoutRig r (cableShapedNetwork());
    auto& g = *r.graph;

    EXPECT_EQ (joined (layoutFaults (g)), "");

    // The last node's knob, the lowest one, is inside the canvas.
    juce::Array<ParameterSlider*> knobs;
    DspNetworkGraph::fillChildComponentList (knobs, &g);
    // Stays 0 when no visible knob is found, so the check for more than 0 fails instead of letting
    // an empty graph pass.
    int lowest = 0;

    for (auto* k : knobs)
        if (visibleUpTo (*k, g))
            lowest = juce::jmax (lowest, g.getLocalArea (k->getParentComponent(), k->getBounds()).getBottom());

    EXPECT_GT (lowest, 0);
    EXPECT_LE (lowest, g.getHeight());

    // The graph's measure of its root is the root component's size.
    auto* root = g.getRootComponent();
    // Stops here on a null root, which the next line would dereference.
    ASSERT_NE (root, nullptr);
    // The graph is 20 pixels higher than its root: a root 600 high needs a graph of 620.
    EXPECT_EQ (root->getBounds().getHeight(), g.getHeight() - 20);
}

TEST (GraphLayout, NestedShapesKeepChildrenInsideAndApart)
{
    auto mul = [] (const juce::String& id) { return knobNode (id, "math.mul"); };
    auto chain = [] (const juce::String& id, std::initializer_list<juce::ValueTree> c) { return knobNode (id, "container.chain", c); };
    auto split = [] (const juce::String& id, std::initializer_list<juce::ValueTree> c) { return knobNode (id, "container.split", c); };

    struct Case
    {
        const char* what;
        juce::ValueTree root;
    };

    // Each entry is a whole network whose outermost node becomes the root. The ids are unique
    // within an entry and recur between entries, which is fine as each gets its own rig.
    const Case cases[] = {
        { "serial in parallel in serial",
          chain ("net", { split ("sp", { chain ("in", { mul ("a"), mul ("b") }), mul ("c") }), mul ("d") }) },
        { "a parallel container in a horizontal chain in a split",
          split ("net", { withProperty (chain ("h", { mul ("a"), split ("sp", { mul ("b"), mul ("c") }) }), kids::IsVertical, false),
                          mul ("d") }) },
        { "folded containers and a folded node",
          chain ("net", { withProperty (chain ("f", { mul ("a"), mul ("b") }), kids::Folded, true),
                          withProperty (mul ("c"), kids::Folded, true),
                          split ("sp", { withProperty (chain ("g", { mul ("e") }), kids::Folded, true), mul ("h") }) }) },
        { "macro strips shown at two levels",
          withProperty (withMacro (chain ("net", { withProperty (withMacro (chain ("m", { knobNode ("lp", "filters.svf"), mul ("a") }), "Mix"),
                                                                 kids::ShowParameters, true),
                                                   split ("sp", { withProperty (withMacro (chain ("n", { mul ("b") }), "Depth"),
                                                                                kids::ShowParameters, true),
                                                                  mul ("c") }) }),
                                   "Top"),
                        kids::ShowParameters, true) },
        { "comments beside nodes in chains and splits",
          chain ("net", { commented (mul ("a"), "A comment beside a node\nwith a second line"),
                          split ("sp", { commented (mul ("b"), "Beside the first of a split"), mul ("c") }),
                          commented (chain ("in", { mul ("d") }), "A comment beside a container") }) },
        { "comments below nodes in a horizontal chain",
          chain ("net", { withProperty (chain ("h", { commented (mul ("a"), "A comment below this node, wider than the node itself is"),
                                                      mul ("b") }),
                                        kids::IsVertical, false),
                          mul ("c") }) },
        { "clone containers hiding clones, side by side and stacked",
          chain ("net", { hiding (knobNode ("cl", "container.clone", { mul ("a0"), mul ("a1"), mul ("a2") })),
                          withProperty (hiding (knobNode ("cv", "container.clone", { mul ("b0"), mul ("b1") })), kids::IsVertical, true) }) },
        { "a locked container among nodes",
          chain ("net", { withProperty (chain ("lk", { mul ("a"), mul ("b") }), kids::Locked, true), mul ("c") }) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rig works on a copy, since a plain ValueTree would share its data with the table.
        LayoutRig r (c.root.createCopy());
        // A graph without components has no faults either, so the root must exist for the next
        // check to mean anything.
        ASSERT_NE (r.graph->getRootComponent(), nullptr);
        EXPECT_EQ (joined (layoutFaults (*r.graph)), "");
    }

    // Eighty chains inside each other, the deepest holding a node and a
    // comment: every level holds the one below.
    auto deep = commented (mul ("leaf"), "The deepest node");

    // Each pass wraps the chain so far as the first child of a new one: d0 holds the leaf and m0,
    // d1 holds d0 and m1, and d79 ends as the root.
    for (int i = 0; i < 80; ++i)
        deep = chain ("d" + juce::String (i), { deep, mul ("m" + juce::String (i)) });

    LayoutRig r (deep);
    // d0 is the innermost chain, so finding it shows that the nesting loaded down to the bottom
    // and was not cut short.
    ASSERT_NE (r.rig["d0"], nullptr) << "the deep chain loaded";
    EXPECT_EQ (joined (layoutFaults (*r.graph)), "");
}

TEST (GraphLayout, AContainerShowingItsMacroStripIsTallerByTheStripAndStillHoldsItsChildren)
{
    auto inner = withMacro (knobNode ("m", "container.chain", { knobNode ("a", "math.mul"), knobNode ("b", "math.mul") }), "Mix");
    LayoutRig r (knobNode ("net", "container.chain", { inner, knobNode ("after", "math.mul") }));
    auto& g = *r.graph;

    juce::Array<NodeComponent*> nodes;
    DspNetworkGraph::fillChildComponentList (nodes, &g);
    auto find = [&] (const juce::String& id) -> NodeComponent*
    {
        // The list is collected anew on each call, so the answer comes from the current component
        // tree and not from one that an update has replaced.
        nodes.clear();
        DspNetworkGraph::fillChildComponentList (nodes, &g);

        for (auto* n : nodes)
            if (n->getNode() != nullptr && n->getNode()->getId() == id)
                return n;

        return nullptr;
    };

    ASSERT_NE (find ("m"), nullptr);
    // The height before the strip shows. The strip has to add 164 - 58 = 106 pixels, so a node 200
    // high must become 306.
    const auto hidden = find ("m")->getHeight();

    // Set on the live node's tree, so the graph has to follow the change by itself. The wait below
    // accepts moments in which no component for m exists.
    r.rig["m"]->getValueTree().setProperty (kids::ShowParameters, true, nullptr);
    ASSERT_TRUE (pumpUntilTrue ([&] { return find ("m") != nullptr && find ("m")->getHeight() != hidden; }))
        << "the strip's resize";

    // The strip adds its own height (the children move from 58 to 164).
    EXPECT_EQ (find ("m")->getHeight(), hidden + 164 - 58);
    EXPECT_EQ (joined (layoutFaults (g)), "");
    // The next node must move down with the taller container and keep a gap of at least 10: with m
    // ending at 300, it starts at 310 or lower.
    EXPECT_GE (find ("after")->getY(), find ("m")->getBottom() + 10);
}

TEST (GraphLayout, TheSynthesiserPresetsNetworkHoldsEveryNodeInsideItsContainerAndTheGraph)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-network-synth.json");
    // The preset must be read before the processor is created, because the lambda below puts it in
    // place of the whole default tree.
    ASSERT_TRUE (vantor::JsonTree::readFile (file, "Processor", preset).wasOk());
    auto processor = vantor::test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });

    auto* synth = dynamic_cast<vantor::JavascriptSynthesiser*> (
        vantor::Processor::findProcessorWithId (processor->getRootChain(), "Network Synth"));
    // A missing processor or one of another type leaves synth null, and the assertion below then
    // reports it as a missing network.
    auto* network = synth != nullptr ? synth->getActiveNetwork() : nullptr;
    ASSERT_NE (network, nullptr);

    auto graph = std::make_unique<DspNetworkGraph> (network);
    graph->setVisible (true);
    pumpFor (50);
    graph->resizeNodes();

    juce::Array<NodeComponent*> nodes;
    DspNetworkGraph::fillChildComponentList (nodes, graph.get());
    EXPECT_GT (nodes.size(), 3);
    EXPECT_EQ (joined (layoutFaults (*graph)), "");

    // And with each container shown as the root in turn.
    juce::Array<NodeBase*> containers;

    // Keeps the nodes and not their components, since changing the shown root can replace the
    // component tree while the loop below runs. The network's own root is left out because it was
    // checked above.
    for (auto* n : nodes)
        if (auto* c = dynamic_cast<ContainerComponent*> (n); c != nullptr && c->getNode() != network->getRootNode())
            containers.add (c->getNode());

    for (auto* c : containers)
    {
        SCOPED_TRACE (c->getId().toStdString());
        graph->setRootNode (c, false, false);
        // Lets the graph finish its updates for the new root before it is measured.
        pumpFor (20);
        EXPECT_EQ (joined (layoutFaults (*graph)), "");
    }

    // The graph goes first, so the messages still pending are handled while the processor and its
    // network are alive.
    graph = nullptr;
    pumpFor (10);
}

} // namespace nodalis::test

namespace nodalis::test
{
// The split mode "serial" turns a clone container's "IsVertical" on; its
// clones still stand side by side in the graph, and its measure must hold
// them so.
TEST (GraphLayout, AClonesContainerInSerialModeHoldsItsClonesSideBySide)
{
    auto mul = [] (const juce::String& id) { return knobNode (id, "math.mul"); };

    for (const auto* displayed : { "", "1;3" })
    {
        SCOPED_TRACE (displayed);
        auto cs = knobNode ("cs", "container.clone", { mul ("s0"), mul ("s1"), mul ("s2") });

        // Only a non-empty list switches ShowClones off and is stored as the clones to display;
        // otherwise the container stays as built.
        if (*displayed != 0)
            cs = withProperty (withProperty (cs, kids::ShowClones, false), kids::DisplayedClones, displayed);

        LayoutRig r (knobNode ("net", "container.chain", { cs, mul ("after") }));
        // The mode is changed through the parameter's value, not by writing IsVertical, so the
        // container's own reaction to the mode is part of the test.
        r.rig.parameter ("cs", "SplitSignal").getTreeWithValue().setProperty (kids::Value, 0.0, nullptr);

        auto* clone = dynamic_cast<SerialNode*> (r.rig["cs"]);
        ASSERT_NE (clone, nullptr);
        // The property follows the parameter with a delay, and measuring earlier would check the
        // layout of the previous mode.
        ASSERT_TRUE (pumpUntilTrue ([&] { return clone->isVertical(); })) << "the serial mode's \"IsVertical\"";
        pumpFor (20);
        // The rig's constructor laid the graph out before the mode changed, so it is laid out
        // again here.
        r.graph->resizeNodes();

        EXPECT_EQ (joined (layoutFaults (*r.graph)), "");
    }
}
} // namespace nodalis::test
