/*
 * Checks that a container node keeps its child list, parameters, undo steps and canvas rectangle
 * in step with the value tree behind it. The tests build a small network from a literal tree, edit
 * that tree or call a node, then compare child ids, recorded preparations, parameter values or
 * sizes. Whether net.prepare ran before an edit matters: a prepared container hands its stored
 * specs to a new child, an unprepared one leaves its children alone. Two tests pass in their own
 * node factory, so that a container with a built-in parameter can be created from its type path.
 */
#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace ids = nodalis::PropertyIds;

namespace
{
// Reads the container's live node list, not its tree, so a comparison with the expected ids shows
// whether the nodes followed a tree edit, order included.
juce::StringArray childIds (const NodeContainer& c)
{
    juce::StringArray list;

    for (auto& n : c.getNodeList())
        list.add (n->getId());

    return list;
}

// A container with one built-in parameter "Mode" (default 0.25).
class FixedContainer : public SerialNode
{
public:
    // The set-up calls stand in this constructor's body because virtual calls made while
    // SerialNode is being constructed would not yet reach the overrides below.
    FixedContainer (DspNetwork* n, juce::ValueTree t) : SerialNode (n, t)
    {
        initListeners (false);
        // Passes the parameter's starting value through the callback into received. Member
        // initialisers run before this body, so the -1.0 set there does not overwrite it.
        initFixedParameters();
    }

    bool hasFixedParameters() const override { return true; }

    ParameterDataList createInternalParameterList() override
    {
        ParameterData p ("Mode", { 0.0, 1.0 });
        p.defaultValue = 0.25f;
        // The lambda captures nothing and gets its object as a void pointer. The cast back is
        // valid because the pointer was stored from a FixedContainer's this; both types must
        // change together.
        p.callback = { this, [] (void* obj, double v) { static_cast<FixedContainer*> (obj)->received = v; } };
        return { p };
    }

    // Does not run the children. The tests that use this type look only at its child list,
    // preparations and parameter.
    void process (ProcessData&) override {}
    void processFrame (FrameData&) override {}
    void reset() override {}

    // The child listener reports every child in "Nodes" as added again.
    void reportChildrenAgain() { initListeners (false); }

    // Starts outside the parameter's range of 0 to 1, so a callback that never ran cannot be
    // mistaken for a delivered value.
    double received = -1.0;
};

// The library "fixedlib" with the types "fixed" (FixedContainer) and "log"
// (ProbeLog).
struct FixedLibrary : public NodeFactory
{
    explicit FixedLibrary (DspNetwork* n) : NodeFactory (n)
    {
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new FixedContainer (net, t); }, "fixed" });
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new ProbeLog (net, t); }, "log" });
    }

    // This id is the part before the dot in the type paths, as in "fixedlib.fixed"; the strings
    // registered above are the part after it. A change here must be made in the test trees too.
    juce::Identifier getId() const override { return "fixedlib"; }
};
} // namespace

TEST (NodeContainer, TheChildListFollowsTheNodesTreeInOrder)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("a"), logNode ("b"), logNode ("c") }));
    auto& root = net.container<ChainNode> ("root");

    // Inserts at index 1, between "a" and "b", so a container that merely appended new nodes would
    // give a, b, c, d and fail.
    net.addChild ("root", "probe.log", "d", 1);
    EXPECT_EQ (childIds (root), juce::StringArray ({ "a", "d", "b", "c" }));

    net.prepare (44100.0, 64, 1);
    TestBlock block (1, 64);
    net->process (block.data);
    // Processing order is checked apart from the list: the probes log their id and block length as
    // they run, and "d" must run second.
    EXPECT_EQ (probeSteps(), (std::vector<std::string> { "a:block64", "d:block64", "b:block64", "c:block64" }));

    // Removing takes the node out and clears its parent.
    auto* b = net["b"];
    // The node pointer is fetched before the removal, and the node is still read afterwards:
    // leaving the container ends its parent link, not its life.
    root.getNodeTree().removeChild (b->getValueTree(), nullptr);
    EXPECT_EQ (childIds (root), juce::StringArray ({ "a", "d", "c" }));
    EXPECT_EQ (b->getParentNode(), nullptr);
}

TEST (NodeContainerThreads, ARemovalBeforeTheFirstPreparationTakesNoLockAndPreparesNothing)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("a"), logNode ("b") }));
    auto& root = net.container<ChainNode> ("root");
    auto& a = net.log ("a");

    // Another thread reads the lock all along: a write scope would wait.
    std::atomic<bool> reading { false }, release { false };
    // Holds the read side until release is set. A write scope on the same lock could not be
    // entered in that time.
    std::thread reader ([&]
    {
        const vantor::SpinReadWriteLock::ScopedRead sl (net->getProcessLock());
        reading = true;

        while (! release)
            std::this_thread::yield();
    });

    ASSERT_TRUE (vantor::test::waitFor ([&] { return reading.load(); }, 5000)) << "the reader never started";

    std::atomic<bool> removed { false };
    // The removal gets its own thread so that, should it block on the lock, this thread can still
    // time out and let the reader go.
    std::thread remover ([&]
    {
        root.getNodeTree().removeChild (net["b"]->getValueTree(), nullptr);
        removed = true;
    });

    // The result is only stored here and checked after the joins. An assertion that returned at
    // this point would leave both threads unjoined.
    const auto finished = vantor::test::waitFor ([&] { return removed.load(); }, 5000);
    // Must come before the joins: the reader loops until it sees this flag, and a remover stuck
    // behind the lock could go on only after the reader has left.
    release = true;
    reader.join();
    remover.join();

    EXPECT_TRUE (finished) << "the removal waited for the processing lock";
    EXPECT_EQ (childIds (root), juce::StringArray ({ "a" }));
    EXPECT_TRUE (a.prepares.empty());
}

TEST (NodeContainer, ATreeWhoseNodeIsAChildAlreadyChangesNothing)
{
    // The last argument supplies the factory for the "fixedlib" types used in this tree.
    TestNetwork net (networkTree ("root", node ("root", "container.chain",
                                                { node ("f", "fixedlib.fixed", { node ("a", "fixedlib.log"), node ("b", "fixedlib.log") }) })),
                     false, nullptr, [] (DspNetwork* n) { return new FixedLibrary (n); });
    auto* f = net.as<FixedContainer> ("f");
    ASSERT_NE (f, nullptr);
    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 64);
    auto* a = net.as<ProbeLog> ("a");
    ASSERT_NE (a, nullptr);
    // The baseline: one preparation from prepareToPlay. A child wrongly taken as new would make
    // the container prepare again and raise this count.
    ASSERT_EQ (a->prepares.size(), 1u);

    // Both child trees are announced although their nodes are in the list already. Without a check
    // for duplicates the list would read a, b, a, b.
    f->reportChildrenAgain();

    EXPECT_EQ (childIds (*f), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (a->prepares.size(), 1u) << "the container prepared itself again";
    EXPECT_EQ (a->getParentNode(), f);
}

TEST (NodeContainer, APreparedContainerThatGainsAChildPreparesAgainWithItsStoredSpecs)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("a") }));
    net.prepare (44100.0, 512, 2);
    auto& a = net.log ("a");
    ASSERT_EQ (a.prepares.size(), 1u);

    net.addChild ("root", "probe.log", "b");
    auto& b = net.log ("b");

    for (auto* n : { &a, &b })
    {
        const auto& s = n->prepares.back();
        EXPECT_EQ (s.sampleRate, 44100.0);
        EXPECT_EQ (s.blockSize, 512);
        EXPECT_EQ (s.numChannels, 2);
        EXPECT_EQ (s.voiceHandler, &net->getVoiceHandler());
    }

    // One preparation came from net.prepare and the second from the arrival of "b": the whole
    // container is prepared again, not just the new child.
    EXPECT_EQ (a.prepares.size(), 2u);
    EXPECT_GE (b.resets, 1);
}

TEST (NodeContainer, AThrowingChildKeepsItsErrorWhileItsSiblingsArePrepared)
{
    // The failing node stands before "good" on purpose of the check: a loop that ended at the
    // first exception would leave "good" with no preparation.
    ContainerNetwork net (node ("root", "container.chain", { node ("bad", "probe.fail"), logNode ("good") }));
    net.prepare (44100.0, 512, 2);

    // The exception does not leave net.prepare; it ends up as one error stored against the node
    // that threw, and the container around it stays free of errors.
    const auto errors = net.errorsOf ("bad");
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].code, 4);
    EXPECT_EQ (net.log ("good").prepares.size(), 1u);
    // Reset by its container, then with the root by the network.
    EXPECT_EQ (net.log ("good").resets, 2);
    EXPECT_TRUE (net.errorsOf ("root").isEmpty());
}

TEST (NodeContainer, ScriptAccessByIndex)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("c1", "container.chain", { logNode ("x") }), node ("c2", "container.chain") }));
    auto& c1 = net.container<ChainNode> ("c1");
    auto& c2 = net.container<ChainNode> ("c2");

    // Outside the list (the index of the child count included): void,
    // never a node.
    for (auto index : { -1, 1 })
        EXPECT_TRUE (c1.getValueAt (index).isVoid()) << index;

    EXPECT_EQ (c1.getValueAt (0).getObject(), net["x"]);

    // A move from another container: one removal, one insertion, undoable.
    net->setUndoEnabled (true);
    // Opening a transaction here makes the move a unit of its own, so the single undo below must
    // reverse both the removal from c1 and the insertion into c2.
    auto* um = net->getUndoManager();
    um->beginNewTransaction();
    c2.assign (0, juce::var (net["x"]));
    EXPECT_EQ (childIds (c1), juce::StringArray());
    EXPECT_EQ (childIds (c2), juce::StringArray ({ "x" }));
    EXPECT_EQ (net["x"]->getParentNode(), &c2);

    ASSERT_TRUE (um->undo());
    EXPECT_EQ (childIds (c1), juce::StringArray ({ "x" }));
    EXPECT_EQ (childIds (c2), juce::StringArray());

    // Anything but a node removes the child at the index.
    net->setUndoEnabled (false);
    // A number holds no node object, so the assignment acts as a removal of "x" at index 0.
    c1.assign (0, juce::var (3));
    EXPECT_EQ (childIds (c1), juce::StringArray());
}

TEST (NodeContainer, AContainerNeverGoesInsideItselfOrItsChildren)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("outer", "container.chain", { node ("inner", "container.chain", { logNode ("x") }) }) }));
    auto& outer = net.container<ChainNode> ("outer");
    auto& inner = net.container<ChainNode> ("inner");
    // A deep copy is needed: a ValueTree is a handle to shared data, so a plain assignment would
    // compare the tree with itself and pass whatever happened.
    const auto before = net->getValueTree().createCopy();

    // Covers both routes into a container. assign is tried with a parent, with the container
    // itself and with the root; setParent then repeats the first two cases from the child's side.
    inner.assign (0, juce::var (&outer));
    inner.assign (0, juce::var (&inner));
    outer.assign (0, juce::var (net["root"]));
    net["outer"]->setParent (juce::var (&inner), 0);
    net["outer"]->setParent (juce::var (&outer), 0);

    // The tree alone would not show a node list that had changed without it, so the lists and the
    // parent pointer are compared as well.
    EXPECT_TRUE (net->getValueTree().isEquivalentTo (before));
    EXPECT_EQ (childIds (outer), juce::StringArray ({ "inner" }));
    EXPECT_EQ (childIds (inner), juce::StringArray ({ "x" }));
    EXPECT_EQ (inner.getParentNode(), &outer);
}

TEST (NodeContainer, FixedParametersKeepTheirStoredValueOrGetTheDefault)
{
    for (const auto stored : { true, false })
    {
        auto tree = node ("f", "fixedlib.fixed");

        if (stored)
        {
            ParameterData p ("Mode", { 0.0, 1.0 });
            // The default given here becomes the stored value in the created tree. It differs from
            // the container's own default of 0.25, so the result tells which of the two won.
            p.defaultValue = 0.75f;
            tree.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (p.createValueTree(), nullptr);
        }

        TestNetwork net (networkTree ("root", node ("root", "container.chain", { tree })), false, nullptr,
                         [] (DspNetwork* n) { return new FixedLibrary (n); });
        auto* f = net.as<FixedContainer> ("f");
        ASSERT_NE (f, nullptr);
        ASSERT_EQ (f->getNumParameters(), 1);

        const auto expected = stored ? 0.75 : 0.25;
        EXPECT_FLOAT_EQ ((float) (double) f->getParameterTree().getChild (0)[ids::Value], (float) expected) << stored;
        EXPECT_FLOAT_EQ ((float) f->received, (float) expected) << stored;
        // The stored "Mode" tree must be reused. Adding the built-in parameter beside it would
        // give two children.
        EXPECT_EQ (f->getParameterTree().getNumChildren(), 1);
    }
}

TEST (NodeContainer, MacroParametersForwardToTheirConnectionsAndRebuildOnRangeChanges)
{
    auto root = node ("root", "container.chain", { gainNode ("g", 1.0) });
    ParameterData macro ("Level", { 0.0, 1.0 });
    // This handle shares its data with the tree given to the network, so the later edits through
    // macroTree reach the running container.
    auto macroTree = macro.createValueTree();
    juce::ValueTree connections (ids::Connections);
    connections.appendChild (connectionTree ("g", "Gain"), nullptr);
    macroTree.appendChild (connections, nullptr);
    root.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (macroTree, nullptr);

    ContainerNetwork net (root);
    auto* container = net["root"];
    ASSERT_EQ (container->getNumParameters(), 1);
    auto* p = dynamic_cast<NodeContainer::MacroParameter*> (container->getParameterFromIndex (0));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getDynamicParameter().get(), p->getForwardingHolder());

    p->setValueAsync (0.5);
    EXPECT_DOUBLE_EQ (net["g"]->getParameterFromName ("Gain")->getValue(), 0.5);

    const auto rebuilds = p->getNumRebuilds();
    // Widens the range from 0..1 to 0..2. The counter is read just before, so exactly one rebuild
    // must come from this single property change.
    macroTree.setProperty (ids::MaxValue, 2.0, nullptr);
    EXPECT_EQ (p->getNumRebuilds(), rebuilds + 1);
    // The rebuild must leave the forwarding holder in place as the macro's target; otherwise
    // values set on the macro would no longer pass through it.
    EXPECT_EQ (p->getDynamicParameter().get(), p->getForwardingHolder());

    // A removed parameter tree takes the parameter away.
    root.getChildWithName (ids::Parameters).removeChild (macroTree, nullptr);
    EXPECT_EQ (container->getNumParameters(), 0);
}

TEST (NodeContainer, AParameterConnectsToAMacroAsOneUndoStep)
{
    auto root = node ("root", "container.chain", { gainNode ("g", 1.0) });
    auto macroTree = ParameterData ("Level", { 0.0, 1.0 }).createValueTree();
    root.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (macroTree, nullptr);

    ContainerNetwork net (root);
    net->setUndoEnabled (true);
    auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (net["root"]->getParameterFromName ("Level"));
    auto* gain = net["g"]->getParameterFromName ("Gain");
    ASSERT_NE (macro, nullptr);
    auto connections = macro->getConnectionsTree();

    // Builds the description of a connection source: the container's node id plus one of its
    // parameter names. The var keeps a reference to the new object, so nothing has to delete it.
    auto source = [] (const char* parameterId)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty (ids::Automated, false);
        o->setProperty (ids::ID, "root");
        o->setProperty (ids::ParameterId, parameterId);
        return juce::var (o);
    };

    // A name that is no parameter of the container connects nothing.
    net->getUndoManager()->beginNewTransaction();
    EXPECT_TRUE (gain->addConnectionFrom (source ("Missing")).isVoid());
    EXPECT_EQ (connections.getNumChildren(), 0);
    net->getUndoManager()->undo();
    ASSERT_FALSE ((bool) gain->getTreeWithValue()[ids::Automated]);

    net->getUndoManager()->beginNewTransaction();
    auto made = gain->addConnectionFrom (source ("Level"));
    EXPECT_NE (dynamic_cast<ConnectionBase*> (made.getObject()), nullptr);
    ASSERT_EQ (connections.getNumChildren(), 1);
    // The connection is stored under the macro, the source, and names its target, although the
    // call was made on the target parameter.
    EXPECT_EQ (connections.getChild (0)[ids::NodeId].toString(), "g");
    EXPECT_EQ (connections.getChild (0)[ids::ParameterId].toString(), "Gain");
    EXPECT_TRUE ((bool) gain->getTreeWithValue()[ids::Automated]);
    EXPECT_TRUE (macro->isConnectedTo (gain));

    // The macro now drives the gain.
    macro->setValueAsync (0.5);
    EXPECT_DOUBLE_EQ (gain->getValue(), 0.5);

    // One undo step takes back the connection and "Automated" together.
    net->getUndoManager()->beginNewTransaction();
    net->getUndoManager()->undo();
    EXPECT_EQ (connections.getNumChildren(), 0);
    EXPECT_FALSE ((bool) gain->getTreeWithValue()[ids::Automated]);
}

TEST (NodeContainer, TheGraphRectangleFollowsTheLayoutRules)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("a"), logNode ("b") }));
    auto* root = net.as<ChainNode> ("root");

    // Two children of 108 x 28 each, laid out from (10, 10).
    const auto vertical = root->getPositionInCanvas ({ 0, 0 });
    // Width is 148. Height is 58 + 2 * 38 + 24 = 158, as each stacked child adds its 28 and a gap
    // of 10.
    EXPECT_EQ (vertical.getWidth(), 128 + 20);
    EXPECT_EQ (vertical.getHeight(), 58 + 2 * (28 + 10) + 24);

    root->setPropertyValue (ids::IsVertical, false);
    const auto horizontal = root->getPositionInCanvas ({ 0, 0 });
    // Side by side, the children need 2 * 118 + 10 = 246, which is more than the minimum of 128.
    // The height counts one child only: 58 + 10 + 28 + 34 = 130.
    EXPECT_EQ (horizontal.getWidth(), juce::jmax (128, 2 * (108 + 10) + 10));
    EXPECT_EQ (horizontal.getHeight(), 58 + 10 + 28 + 34);

    // Hidden clones add a band: right of the children side by side, below
    // them stacked.
    root->getValueTree().setProperty (ids::ShowClones, false, nullptr);
    root->getValueTree().setProperty (ids::DisplayedClones, "0", nullptr);
    // The band changes one dimension at a time: the width grows from 246 to 374 here, and the
    // stacked height from 158 to 286 below.
    EXPECT_EQ (root->getPositionInCanvas ({ 0, 0 }), horizontal.withWidth (horizontal.getWidth() + 128));
    root->setPropertyValue (ids::IsVertical, true);
    EXPECT_EQ (root->getPositionInCanvas ({ 0, 0 }), vertical.withHeight (vertical.getHeight() + 128));
}

TEST (NodeContainer, ColoursPolyphonyAndTheLockedArea)
{
    ContainerNetwork net (node ("root", "container.chain",
                                { node ("m", "container.modchain"), node ("mc", "container.midichain", { logNode ("x") }) }));

    EXPECT_EQ (net.as<NodeContainer> ("root")->getContainerColour(), NodeContainer::defaultContainerColour);
    EXPECT_EQ (net.as<NodeContainer> ("m")->getContainerColour(), 0xffbe952cu);
    EXPECT_EQ (net.as<NodeContainer> ("mc")->getContainerColour(), 0xffc65638u);
    EXPECT_FALSE (net["mc"]->isPolyphonic());

    // A locked container is a plain node with a small area for its sliders:
    // no parameters, so the locked area plus 20 wide, the header, 20 and the
    // area high.
    auto* mc = net["mc"];
    EXPECT_TRUE (mc->getExtraComponentArea().isEmpty());
    mc->getValueTree().setProperty (ids::Locked, true, nullptr);
    EXPECT_EQ (mc->getExtraComponentArea(), juce::Rectangle<int> (0, 0, 128, 32));
    // Gives 148 by 76. The child "x" adds nothing to the size, because a locked container is
    // measured by its slider area and not by its children.
    EXPECT_EQ (mc->getPositionInCanvas ({ 0, 0 }), juce::Rectangle<int> (0, 0, 128 + 20, 24 + 20 + 32));

    // The second argument makes the network polyphonic, and the nested chain reports the same
    // without any property of its own in the tree.
    TestNetwork poly (networkTree ("root", node ("root", "container.chain", { node ("inner", "container.chain") })), true);
    EXPECT_TRUE (poly["inner"]->isPolyphonic());
}
