/*
 * Builds networks from value trees, creates nodes in them by factory path, and compares the
 * resulting trees, node lists, errors and message windows with expected values. A juce::ValueTree
 * is a handle to shared data and the network keeps working on the tree it was given, so the tests
 * read the network's effects straight from their own handles, and edits made through a handle
 * reach the network. Each test makes its own network, so no state passes from one test to another.
 * Within a test the order of steps matters, because ids, counters and list positions carry over
 * from one expectation to the next.
 */
#include "tests/nodes/network/NetworkTestSupport.h"

#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// Joins the ids in list order, so that one comparison covers the count, the members and their
// order. Nodes "n63" and "n64" give "n63,n64"; an empty list gives an empty string.
juce::String idsOf (const NodeBase::List& list)
{
    juce::StringArray s;

    for (auto* n : list)
        s.add (n->getId());

    return s.joinIntoString (",");
}

// A library "order" whose item x makes a node that remembers which factory
// made it.
struct OrderFactory : public NodeFactory
{
    // The item's lambda captures this and reads index when a node is made, not when the item is
    // added. The factory therefore has to live as long as its items can be called, and a copy of
    // the items would still point at this object.
    OrderFactory (DspNetwork* n, int indexToUse) : NodeFactory (n), index (indexToUse)
    {
        monoNodes.add ({ [this] (DspNetwork* net, juce::ValueTree t)
                         {
                             auto* node = new TestNode (net, t);
                             // The mark goes into the node's own tree, so a test can tell
                             // afterwards which of two factories with the same id answered. The
                             // null undo manager keeps the write out of any undo history.
                             node->getValueTree().setProperty ("MadeBy", index, nullptr);
                             return node;
                         },
                         "x" });
    }

    juce::Identifier getId() const override { return "order"; }

    // Set in the initialiser list, before the constructor's body adds the lambda that reads it.
    const int index;
};
} // namespace

//==============================================================================
TEST (DspNetwork, WritesTheNetworkDefaultsOnlyWhereAbsentAndWithoutUndo)
{
    // One pass of the test: whether polyphony is asked for, and which version the tree already
    // holds.
    struct Case
    {
        bool polyphonic;
        const char* storedVersion; // nullptr: none stored
    };

    for (auto c : { Case { false, nullptr }, Case { true, nullptr }, Case { false, "1.2.3" } })
    {
        // A fresh tree for each pass, since the constructor writes its defaults into the tree it
        // gets. A shared one would carry the first pass's values into the second, where they would
        // count as stored.
        auto tree = networkTree ("n", node ("n", "container.chain"));

        // Has to happen before the network is built: the constructor decides there whether a
        // version is absent. With "1.2.3" stored that text must survive, without it "0.0.0"
        // appears.
        if (c.storedVersion != nullptr)
            tree.setProperty (ids::Version, c.storedVersion, nullptr);

        TestOwner owner;
        DspNetwork::Ptr net = new DspNetwork (&owner, tree, c.polyphonic);

        EXPECT_EQ (tree[ids::Version].toString(), c.storedVersion != nullptr ? c.storedVersion : "0.0.0");
        // equalsWithSameType also compares the type of the var. A plain comparison converts first,
        // so an int 0 would pass for false and a wrongly typed default would go unnoticed.
        EXPECT_TRUE (tree[ids::AllowCompilation].equalsWithSameType (false));
        EXPECT_TRUE (tree[ids::AllowPolyphonic].equalsWithSameType (c.polyphonic));
        EXPECT_TRUE (tree[ids::CompileChannelAmount].equalsWithSameType (2));
        EXPECT_TRUE (tree[ids::HasTail].equalsWithSameType (true));
        EXPECT_TRUE (tree[ids::SuspendOnSilence].equalsWithSameType (false));
        EXPECT_TRUE (net->hasTail());
        EXPECT_FALSE (net->isSuspendedOnSilence());
        EXPECT_EQ (net->getObjectName().toString(), "DspNetwork");
        EXPECT_EQ (net->getValueText(), "n");

        // Undo is off: no manager, no transaction timer, nothing recorded.
        EXPECT_EQ (net->getUndoManager(), nullptr);
        EXPECT_EQ (net->getUndoManager (true), nullptr);
        EXPECT_FALSE (net->isTransactionTimerRunning());
        // The handler's state before any voice is rendered: enabled follows the polyphony flag,
        // while the voice index of -1 and the thread id of 0 stand for no voice and no thread.
        EXPECT_EQ (net->getVoiceHandler().enabled, c.polyphonic ? 1 : 0);
        EXPECT_EQ (net->getVoiceHandler().voiceIndex.load(), -1);
        EXPECT_EQ (net->getVoiceHandler().threadId.load(), 0);
        // With a plain owner these are the libraries from "container" to "jdsp" that the next test
        // lists by name. A new built-in library changes this number and that list together.
        EXPECT_EQ (net->getNumFactories(), 11);

        net->setUndoEnabled (true);
        ASSERT_NE (net->getUndoManager(), nullptr);
        // The manager starts empty although the constructor has just written defaults into the
        // tree, so the first undo of a user cannot take those defaults away.
        EXPECT_FALSE (net->getUndoManager()->canUndo());
        EXPECT_TRUE (net->isTransactionTimerRunning());
        // Switching undo off has to stop the timer again, not just hide the manager.
        net->setUndoEnabled (false);
        EXPECT_FALSE (net->isTransactionTimerRunning());
    }

    // Stored values are never overwritten.
    auto stored = networkTree ("n", node ("n", "container.chain"));
    // The values differ from the defaults checked above (2 channels, a tail), so an overwrite
    // would show. For polyphony the stored false even wins over the true passed to the constructor
    // below.
    stored.setProperty (ids::CompileChannelAmount, 4, nullptr);
    stored.setProperty (ids::HasTail, false, nullptr);
    stored.setProperty (ids::AllowPolyphonic, false, nullptr);
    TestOwner owner;
    DspNetwork::Ptr net = new DspNetwork (&owner, stored, true);
    EXPECT_EQ ((int) stored[ids::CompileChannelAmount], 4);
    EXPECT_FALSE ((bool) stored[ids::AllowPolyphonic]);
    EXPECT_FALSE (net->hasTail());
}

// Two factories with the same id "order" are registered one after the other. Both could make
// "order.x", so the mark 1 on the node proves that the search stops at the first factory that
// answers. The id list is not merged either: "order" and "container" appear once for each
// registered factory.
TEST (DspNetwork, LibrariesAreAskedInRegistrationOrderByPath)
{
    TestNetwork net (TestNetwork::withNodes ({}));
    net->registerOwnedFactory (new OrderFactory (net.network.get(), 1));
    net->registerOwnedFactory (new OrderFactory (net.network.get(), 2));

    auto* x = dynamic_cast<NodeBase*> (net->create ("order.x", "").getObject());
    ASSERT_NE (x, nullptr);
    EXPECT_EQ ((int) x->getValueTree()["MadeBy"], 1);

    // The built-in libraries that have node types come first.
    EXPECT_EQ (net->getFactoryIds(), juce::StringArray ({ "container", "core", "math", "envelope", "routing", "analyse", "fx", "control", "dynamics", "filters", "jdsp", "test", "container", "order", "order" }));
    // The list of module ids holds full paths, library and item joined by a dot, and starts with
    // the first library's first item.
    EXPECT_TRUE (net->getListOfAllAvailableModuleIds().contains ("test.container"));
    EXPECT_EQ (net->getListOfAllAvailableModuleIds()[0], "container.chain");

    // Paths that no library answers.
    for (auto path : { "chain", "test", "test.", ".node", "Test.node", "test.Node", "nothing.node" })
        EXPECT_TRUE (net->create (path, "").isVoid()) << path;
}

// One path, "test.pair", stands for two builds of a node. create follows the polyphony of the
// network, while createFromValueTree takes the wish as its first argument. Passing false there
// must give the single-voice build even in a polyphonic network, which is why both kinds of
// network run through the same checks.
TEST (DspNetwork, PairTypesGiveTheirPolyphonicBuildOnlyInPolyphonicNetworks)
{
    for (auto polyphonicNetwork : { false, true })
    {
        TestNetwork net (TestNetwork::withNodes ({}), polyphonicNetwork);
        net->create ("test.pair", "p");
        auto* pair = net.as<TestNode> ("p");
        ASSERT_NE (pair, nullptr);
        EXPECT_EQ (pair->poly, polyphonicNetwork);

        // Asked without polyphony: the single-voice build.
        auto* mono = dynamic_cast<TestNode*> (net->createFromValueTree (false, node ("m", "test.pair"), true));
        ASSERT_NE (mono, nullptr);
        EXPECT_FALSE (mono->poly);
    }
}

// An unnamed node takes its name from the item part of its path: the first "test.node" becomes
// "node", the next one "node1". A name that is asked for but taken gets a number instead.
TEST (DspNetwork, CreatedNodesGetUniqueIds)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("gain", "test.node"), node ("osc3", "test.node") }));

    EXPECT_EQ (dynamic_cast<NodeBase*> (net->create ("test.node", "").getObject())->getId(), "node");
    EXPECT_EQ (dynamic_cast<NodeBase*> (net->create ("test.node", "").getObject())->getId(), "node1");

    // An existing id gives the existing node, unless creation is forced.
    EXPECT_EQ (net->create ("test.node", "gain").getObject(), net["gain"]);

    // The id asked for and the id the node ends up with.
    struct Case
    {
        const char* id;
        const char* expected;
    };

    // The cases build on each other, so their order counts. "gain" is taken and gives "gain1";
    // that node stays in the network, so the same wish then gives "gain2". "osc3" already ends in
    // a number, which is counted up to "osc4" rather than extended to "osc31".
    for (auto c : { Case { "gain", "gain1" }, Case { "gain", "gain2" }, Case { "osc3", "osc4" }, Case { "root", "root1" } })
    {
        auto* n = net->createFromValueTree (false, node (c.id, "test.node"), true);
        ASSERT_NE (n, nullptr) << c.id;
        EXPECT_EQ (n->getId(), c.expected) << c.id;
    }

    // The names in this list count as taken in addition to the network's own, and each result is
    // added to it. "fresh" is free, as only "fresh1" is listed; "gain" skips "gain1" and "gain2"
    // from the loop above and gives "gain3". This lets a caller reserve several names before any
    // node exists.
    juce::StringArray used { "fresh1" };
    EXPECT_EQ (net->getNonExistentId ("fresh", used), "fresh");
    EXPECT_EQ (net->getNonExistentId ("gain", used), "gain3");
    EXPECT_TRUE (used.contains ("gain3"));
}

// Covers the ways to reach a node: by id, by a var that already holds the node, by its tree and by
// its list position. An unknown or empty id gives a void var, and an invalid tree gives a null
// pointer.
TEST (DspNetwork, LooksNodesUpByIdTreeAndNodeValue)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("a", "test.node") }));
    auto* root = net->getRootNode();
    ASSERT_NE (root, nullptr);

    EXPECT_EQ (net->get ("root").getObject(), root);
    EXPECT_EQ (net->get ("a").getObject(), net["a"]);
    EXPECT_EQ (net->get (juce::var (net["a"])).getObject(), net["a"]);
    EXPECT_TRUE (net->get ("").isVoid());
    EXPECT_TRUE (net->get ("b").isVoid());
    EXPECT_EQ (net->getNodeForValueTree (net["a"]->getValueTree()), net["a"]);
    EXPECT_EQ (net->getNodeForValueTree ({}), nullptr);
    EXPECT_TRUE (net->isInSignalPath (root));
    EXPECT_TRUE (net->isInSignalPath (net["a"]));

    // Indexed access: positions of the node list.
    EXPECT_EQ (net->getIndexFor ("a"), 1);
    EXPECT_EQ (net->getValueAt (1).getObject(), net["a"]);
    // An index out of range gives a var of object type that holds a null pointer. Calling isObject
    // is therefore not enough to know that a node was found; the pointer itself has to be tested.
    EXPECT_EQ (net->getValueAt (-1).getObject(), nullptr);
    EXPECT_TRUE (net->getValueAt (-1).isObject());

    // A node outside the signal path.
    net["a"]->setParent ({}, -1);
    // Detaching the node takes it out of the signal path but not out of the network: it is listed
    // as unused until deleteIfUnused removes it. That call refuses nodes in the path, as the root
    // shows.
    EXPECT_FALSE (net->isInSignalPath (net["a"]));
    EXPECT_EQ (net->getListOfUnusedNodeIds(), juce::StringArray ("a"));
    EXPECT_EQ (net->getListOfUsedNodeIds(), juce::StringArray ("root"));
    EXPECT_TRUE (net->deleteIfUnused ("a"));
    EXPECT_EQ (net["a"], nullptr);
    EXPECT_FALSE (net->deleteIfUnused ("root"));
}

// Look-ups by id go through an index of the node list: it must answer as a
// walk of the list does after every kind of change.
TEST (DspNetwork, LookUpsByIdFollowRenamesRemovalsAndNewNodes)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("a", "test.node"), node ("b", "test.node") }));

    // Each id as a walk of the list finds it (the first node that has it).
    auto walk = [&] (const juce::String& id) -> NodeBase*
    {
        for (auto* n : net->getNodeList())
            if (n->getId() == id)
                return n;

        return nullptr;
    };

    auto agrees = [&] (std::initializer_list<const char*> ids)
    {
        // Compares node pointers, not names. Ids that no node has are covered too, since both
        // sides must then be null, and the first differing id is named in the failure message.
        for (auto* id : ids)
            if (net->getNodeForId (id) != walk (id))
                return ::testing::AssertionFailure() << "the look-up of " << id << " differs from a walk of the list";

        return ::testing::AssertionSuccess();
    };

    ASSERT_NE (net["a"], nullptr);
    // Asking for "c" while no node has it is part of the setup: if the index remembered this miss,
    // the rename below would expose it.
    EXPECT_EQ (net["c"], nullptr);

    // Renamed through its tree (as undo and the graph do), the node is found
    // by its new id only; a missing id looked up before is found once taken.
    auto* a = net["a"];
    // Writes the property directly, past setNodeProperty, so the index has to learn of the rename
    // from the tree itself.
    a->getValueTree().setProperty (ids::ID, "c", nullptr);
    EXPECT_TRUE (agrees ({ "a", "b", "c" }));
    EXPECT_EQ (net["c"], a);
    EXPECT_EQ (net["a"], nullptr);

    a->setNodeProperty (ids::ID, "a");
    EXPECT_EQ (net["a"], a);
    EXPECT_EQ (net["c"], nullptr);

    // Many nodes made one after another, named and unnamed.
    for (int i = 0; i < 300; ++i)
        net->createAndAdd ("test.node", i % 3 == 0 ? juce::String ("n") + juce::String (i) : juce::String(), "root");

    // The 300 new nodes join "root", "a" and "b". Every third one is named, which makes 100 names
    // from "n0" to "n297"; the other 200 become "node" and "node1" to "node199".
    EXPECT_EQ (net->getNodeList().size(), 303);
    // "node200" does not exist yet, so the look-up and the walk both have to come back empty for
    // it.
    EXPECT_TRUE (agrees ({ "root", "a", "b", "n0", "n150", "n297", "node", "node1", "node199", "node200" }));

    // The network's names take the lowest free number again once a node
    // that had one is gone.
    for (auto* n : { "node5", "node7" })
    {
        // deleteIfUnused leaves nodes in the signal path alone, so each one has to be detached
        // first.
        net[n]->setParent ({}, -1);
        ASSERT_TRUE (net->deleteIfUnused (n));
    }

    EXPECT_TRUE (agrees ({ "node5", "node6", "node7" }));
    // The gaps at 5 and 7 are filled in ascending order, stepping over "node6", which still
    // exists. Once both are used the numbering goes on at 200, behind the highest name of the loop
    // above.
    EXPECT_EQ (dynamic_cast<NodeBase*> (net->create ("test.node", "").getObject())->getId(), "node5");
    EXPECT_EQ (dynamic_cast<NodeBase*> (net->create ("test.node", "").getObject())->getId(), "node7");
    EXPECT_EQ (dynamic_cast<NodeBase*> (net->create ("test.node", "").getObject())->getId(), "node200");

    // A name taken by a rename is skipped by the next name the network makes.
    net["b"]->setNodeProperty (ids::ID, "node201");
    // "node200" was made just before and "node201" now belongs to the renamed node, so 202 is the
    // lowest free number.
    EXPECT_EQ (dynamic_cast<NodeBase*> (net->create ("test.node", "").getObject())->getId(), "node202");
    EXPECT_TRUE (agrees ({ "b", "node201", "node202" }));
}

// A child that cannot be made is reported and skipped, and its container still gets the siblings
// after it. Compare CreatesNodesFromJSON, where the first unknown path ends the creation.
TEST (DspNetwork, AChildWithAnUnknownPathLeavesItsContainerWithoutIt)
{
    MessageWindowRecorder recorder;
    TestNetwork net (TestNetwork::withNodes ({ node ("box", "test.container", { node ("x", "unknown.path"), node ("y", "test.node") }) }),
                     false, &recorder);

    ASSERT_NE (net["box"], nullptr);
    EXPECT_EQ (idsOf (net["box"]->getChildNodes (false)), "y");
    EXPECT_EQ (recorder.messages, juce::StringArray ("Error: Error at node `box`:  \n> Can't create node with factory path `unknown.path`"));

    // On another thread too (a preset's script builds its network on the
    // script thread).
    recorder.messages.clear();
    std::thread other ([&] { net->createFromValueTree (false, node ("z", "test.container", { node ("w", "unknown.path") }), true); });
    // Joining before the messages are read makes the other thread's entries visible here, and
    // keeps the network alive while the lambda, which captures by reference, still uses it.
    other.join();
    EXPECT_EQ (recorder.messages, juce::StringArray ("Error: Error at node `z`:  \n> Can't create node with factory path `unknown.path`"));
}

// The message names the container the node was meant for, not the node that failed. The cases
// differ in how that container is found: by id, by node object, by falling back to the root, or
// from the nesting inside the JSON.
TEST (DspNetwork, AScriptsUnknownPathShowsWhereTheNodeWasMeantToGo)
{
    MessageWindowRecorder recorder;
    TestNetwork net (TestNetwork::withNodes ({ node ("box", "test.container") }), false, &recorder);

    struct Case
    {
        const char* name;
        // Holds the call back until the loop runs it on a second thread. The lambdas capture by
        // reference, so net["box"] is looked up at that moment.
        std::function<juce::var()> create;
        const char* parent;
        const char* path;
    };

    for (const auto& c : { Case { "create", [&] { return net->create ("core.no_such_oscillator", "osc"); }, "root", "core.no_such_oscillator" },
                           Case { "createAndAdd by id", [&] { return net->createAndAdd ("math.nope", "", "box"); }, "box", "math.nope" },
                           Case { "createAndAdd by node", [&] { return net->createAndAdd ("nope", "n", juce::var (net["box"])); }, "box", "nope" },
                           Case { "createAndAdd without parent", [&] { return net->createAndAdd ("x.y", "n", {}); }, "root", "x.y" },
                           Case { "createFromJSON child", [&]
                                  {
                                      return net->createFromJSON (juce::JSON::parse (R"({ "FactoryPath": "test.container", "ID": "outer",
                                                                                          "Nodes": [ { "FactoryPath": "filters.no_such_filter", "ID": "f" } ] })"),
                                                                  "root");
                                  }, "outer", "filters.no_such_filter" } })
    {
        // Each case expects exactly one message, so those of the case before have to go first.
        recorder.messages.clear();
        std::thread other ([&] { EXPECT_TRUE (c.create().isVoid()) << c.name; });
        other.join();

        EXPECT_EQ (recorder.messages, juce::StringArray ("Error: Error at node `" + juce::String (c.parent)
                                                         + "`:  \n> Can't create node with factory path `" + c.path + "`"))
            << c.name;
    }

    // A known path shows nothing.
    recorder.messages.clear();
    // The counterpart of the cases: a valid path gives a node and leaves the recorder empty, so
    // the messages above come from the failures and not from each creation.
    EXPECT_NE (dynamic_cast<NodeBase*> (net->createAndAdd ("test.node", "fine", "box").getObject()), nullptr);
    EXPECT_TRUE (recorder.messages.isEmpty());
}

TEST (DspNetwork, CreatesNodesFromJSON)
{
    TestNetwork net (TestNetwork::withNodes ({}));

    // Input that is not an object gives a false of bool type, whereas a failing child further down
    // gives a void var. Callers can tell the two apart.
    EXPECT_TRUE (net->createFromJSON (5, juce::var()).equalsWithSameType (false));

    auto json = juce::JSON::parse (R"({ "FactoryPath": "test.container", "ID": "box",
                                        "Nodes": [ { "FactoryPath": "test.node", "ID": "first" },
                                                   { "FactoryPath": "unknown.node", "ID": "bad" },
                                                   { "FactoryPath": "test.node", "ID": "never" } ] })");

    auto result = net->createFromJSON (json, "root");
    EXPECT_TRUE (result.isVoid());

    // The nodes made before the failing one stay.
    ASSERT_NE (net["box"], nullptr);
    // The outer container was already attached to the root when its second child failed, and it is
    // not taken back. A caller that gets a void result may therefore still find new nodes in the
    // network.
    EXPECT_EQ (net["box"]->getParentNode(), net->getRootNode());
    EXPECT_EQ (idsOf (net["box"]->getChildNodes (false)), "first");
    // The child after the failing one has a valid path, but the creation stopped before it.
    EXPECT_EQ (net["never"], nullptr);

    auto good = juce::JSON::parse (R"({ "FactoryPath": "test.container", "ID": "box2",
                                        "Nodes": [ { "FactoryPath": "test.node", "ID": "inner" } ] })");
    auto made = net->createFromJSON (good, "root");
    EXPECT_EQ (made.getObject(), net["box2"]);
    EXPECT_EQ (net["inner"]->getParentNode(), net["box2"]);
}

// Pasting has to avoid ids already used in the network, and then make connections inside the
// pasted tree follow their renamed targets. Here "a" and "b" collide with existing nodes while "c"
// is free.
TEST (DspNetwork, PreparesPastedTreesWithNewIdsAndConnections)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("a", "test.node"), node ("b", "test.node") }));

    auto pasted = node ("a", "test.container", { node ("b", "test.node"), node ("c", "test.node") });
    // A handle to the second child, "c". Whatever is appended through it becomes part of the
    // pasted tree, here a connection back to the pasted container "a".
    auto mod = pasted.getChildWithName (ids::Nodes).getChild (1);
    juce::ValueTree targets (ids::ModulationTargets);
    targets.appendChild (connectionTree ("a", "Value"), nullptr);
    mod.appendChild (targets, nullptr);

    auto automated = juce::ValueTree (ids::Parameter), free = juce::ValueTree (ids::Parameter);
    automated.setProperty (ids::Automated, true, nullptr);
    free.setProperty (ids::Automated, false, nullptr);
    juce::ValueTree parameters (ids::Parameters);
    parameters.appendChild (automated, nullptr);
    parameters.appendChild (free, nullptr);
    pasted.appendChild (parameters, nullptr);

    juce::StringPairArray changes;
    auto copy = net->prepareTreeForPaste (pasted, changes, true);

    // The ids change in the returned copy. The tree handed in keeps its own, so it can be pasted
    // again.
    EXPECT_EQ (pasted[ids::ID].toString(), "a"); // the original is untouched
    EXPECT_EQ (copy[ids::ID].toString(), "a1");
    EXPECT_EQ (copy.getChildWithName (ids::Nodes).getChild (0)[ids::ID].toString(), "b1");
    EXPECT_EQ (copy.getChildWithName (ids::Nodes).getChild (1)[ids::ID].toString(), "c");
    // The map leads from old to new ids, for callers that hold references outside the tree.
    EXPECT_EQ (changes["a"], "a1");
    EXPECT_EQ (changes["b"], "b1");

    auto copiedTargets = copy.getChildWithName (ids::Nodes).getChild (1).getChildWithName (ids::ModulationTargets);
    // The connection now points at "a1", the copy. With "a" left in place the pasted node would
    // drive the node that was in the network before.
    EXPECT_EQ (copiedTargets.getChild (0)[ids::NodeId].toString(), "a1");

    auto copiedParameters = copy.getChildWithName (ids::Parameters);
    // A parameter marked as automated loses the mark, whereas an explicit false stays as it is.
    EXPECT_FALSE (copiedParameters.getChild (0).hasProperty (ids::Automated));
    EXPECT_TRUE (copiedParameters.getChild (1)[ids::Automated].equalsWithSameType (false));

    // Without connection updates the references stay.
    juce::StringPairArray more;
    auto plain = net->prepareTreeForPaste (pasted, more, false);
    EXPECT_EQ (plain.getChildWithName (ids::Nodes).getChild (1).getChildWithName (ids::ModulationTargets).getChild (0)[ids::NodeId].toString(), "a");
}

TEST (DspNetwork, DeferredFunctionsStayQueuedUntilTheyReturnTrue)
{
    TestNetwork net (TestNetwork::withNodes ({}));
    int calls = 0, otherCalls = 0;

    // Returns false on the first call, as 1 is not 2, and true on the second. It therefore has to
    // be kept for exactly one more run.
    net->addPostInitFunction ([&] { return ++calls == 2; });
    net->addPostInitFunction ([&] { ++otherCalls; return true; });

    net->runDeferredInitFunctions();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (otherCalls, 1);
    // The finished function is gone, while the unfinished one in front of it waits without holding
    // it back.
    EXPECT_EQ (net->getNumDeferredInitFunctions(), 1);

    net->runDeferredInitFunctions();
    net->runDeferredInitFunctions();
    // There were three runs but just two calls: once it has returned true, the function is dropped
    // and not called again.
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (net->getNumDeferredInitFunctions(), 0);

    // A function may queue another one: it runs at the next run.
    int queued = 0;
    net->addPostInitFunction ([&]
    {
        // Added while the queue is being worked through. The new function must not run in the same
        // pass, or one that queues another each time would never let the pass end.
        net->addPostInitFunction ([&] { ++queued; return true; });
        return true;
    });
    net->runDeferredInitFunctions();
    EXPECT_EQ (queued, 0);
    net->runDeferredInitFunctions();
    EXPECT_EQ (queued, 1);
}

// Follows the node list through edits of the value tree. Nodes in the tree are listed parent first
// in tree order, and a node whose tree is removed stays in the list, so it can still be looked up
// and put back.
TEST (DspNetwork, RemovingANodeTreeClearsItsErrorsAndKeepsTheListInTreeOrder)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("box", "test.container", { node ("deep", "test.node"), node ("x", "test.node") }),
                                               node ("last", "test.node") }));
    auto& errors = net->getErrorList();

    auto listIds = [&]
    {
        juce::StringArray s;

        for (auto* n : net->getNodeList())
            s.add (n->getId());

        return s.joinIntoString (",");
    };

    EXPECT_EQ (listIds(), "root,box,deep,x,last");

    // A node added later lands at its tree position.
    auto* late = dynamic_cast<NodeBase*> (net->create ("test.node", "late").getObject());
    // Position 0 in "box" puts it directly behind its parent in the list, ahead of "deep",
    // although it was made last.
    late->setParent ("box", 0);
    EXPECT_EQ (listIds(), "root,box,late,deep,x,last");

    for (auto code : { 3, 14, 17 })
    {
        // Gives each node one code: 3 for "deep", 14 for "x" and 17 for "late".
        auto* n = code == 3 ? net["deep"] : (code == 14 ? net["x"] : net["late"]);
        errors.addError (n, { code, 0, 0 });
    }

    ASSERT_EQ (errors.getNumErrors(), 3);

    // Removing the deep nodes: 3 goes, 14 and 17 stay; the removed nodes
    // sort first (they have no place in the tree any more), in the order
    // they left.
    auto boxNodes = net["box"]->getValueTree().getChildWithName (ids::Nodes);
    boxNodes.removeChild (net["deep"]->getValueTree(), nullptr);
    boxNodes.removeChild (net["x"]->getValueTree(), nullptr);
    boxNodes.removeChild (net["late"]->getValueTree(), nullptr);

    // Removal clears by error code, not by node: all three nodes have left the tree, yet two of
    // them keep their errors.
    EXPECT_TRUE (errors.getErrorsFor (net["deep"]).isEmpty());
    EXPECT_EQ (errors.getErrorsFor (net["x"]).size(), 1);
    EXPECT_EQ (errors.getErrorsFor (net["late"]).size(), 1);
    EXPECT_EQ (listIds(), "deep,x,late,root,box,last");

    // Back in, at another place.
    net->getRootNode()->getValueTree().getChildWithName (ids::Nodes).appendChild (net["deep"]->getValueTree(), nullptr);
    // "deep" has a place in the tree again and follows "last", while "x" and "late" stay in front
    // without one.
    EXPECT_EQ (listIds(), "x,late,root,box,last,deep");
}

TEST (DspNetwork, TemporaryHoldersReceiveTheNodesBuiltMeanwhile)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("a", "test.node") }));
    NodeBase::Holder preview;

    {
        // Until the end of this block new nodes go to preview, and look-ups by id ask it instead
        // of the network. The object restores the former holder when it is destroyed.
        const DspNetwork::ScopedNodeHolderRedirect redirect (net.network.get(), &preview);
        EXPECT_EQ (net->getCurrentHolder(), &preview);

        auto* made = net->createFromValueTree (false, node ("p", "test.container", { node ("q", "test.node") }), true);
        ASSERT_NE (made, nullptr);
        // Both the container and its child land in the temporary holder, so the redirect also
        // covers nodes that are built while another one is being built.
        EXPECT_EQ (preview.getNodeList().size(), 2);
        EXPECT_EQ (net->get ("p").getObject(), made); // looked up in the holder
        EXPECT_TRUE (net->get ("a").isVoid());

        // The network itself clears the redirect inside.
        const DspNetwork::ScopedNodeHolderRedirect back (net.network.get(), net.network.get());
        EXPECT_EQ (net->getCurrentHolder(), net.network.get());
    }

    // The two redirects end in reverse order of their creation, the inner one first, and the
    // network is its own holder again. "p" was built in preview and is unknown here.
    EXPECT_EQ (net->getCurrentHolder(), net.network.get());
    EXPECT_EQ (net["p"], nullptr);
    EXPECT_NE (net["a"], nullptr);
}

TEST (DspNetwork, BuildingAndDroppingAFiftyNodeNetworkLeavesNothingBehind)
{
    // Checked for leaks and freed memory under AddressSanitizer: nodes with
    // parameters, containers, connections and a pending connection.
    for (int round = 0; round < 100; ++round)
    {
        auto rootTree = node ("root", "container.chain");
        auto rootNodes = rootTree.getOrCreateChildWithName (ids::Nodes, nullptr);

        for (int c = 0; c < 5; ++c)
        {
            auto box = node ("box" + juce::String (c), "test.container");
            auto boxNodes = box.getOrCreateChildWithName (ids::Nodes, nullptr);

            // Numbers run on across the boxes, so ids stay unique: box 2 holds "n16" to "n23".
            for (int i = 0; i < 8; ++i)
                boxNodes.appendChild (node ("n" + juce::String (c * 8 + i), "test.node"), nullptr);

            auto source = node ("mod" + juce::String (c), "test.source");
            juce::ValueTree targets (ids::ModulationTargets);
            // Points at the first node of the same box, which exists when the network is complete.
            // The second target, "later", is the id of no node, so that connection stays pending
            // until the network is dropped.
            targets.appendChild (connectionTree ("n" + juce::String (c * 8), "Gain"), nullptr);
            targets.appendChild (connectionTree ("later", "Value"), nullptr);
            source.appendChild (targets, nullptr);
            boxNodes.appendChild (source, nullptr);
            rootNodes.appendChild (box, nullptr);
        }

        TestNetwork net (networkTree ("root", rootTree));
        // One root, five boxes, forty plain nodes and five sources make 51.
        ASSERT_EQ (net->getNodeList().size(), 51) << round;
        // The flag on the target parameter shows that the stored connection was really made and
        // did not stay pending like the other one.
        ASSERT_TRUE ((bool) net["n0"]->getParameterFromName ("Gain")->getTreeWithValue()[ids::Automated]);
    }
}

// Restores one large tree and checks order, time and listening together. The order matters because
// the list has to follow the tree, parent first, even when thousands of nodes arrive in one build.
TEST (DspNetwork, ALargeStoredNetworkBuildsWholeInTreeOrderAndStillHearsRemovals)
{
    // A stored network of the built-in libraries with 3,000 nodes: an
    // envelope whose gate output drives a voice manager in "box0", 200
    // chains of nine "math.mul" nodes and 1,000 of them in the root itself.
    // The build once took minutes (every node built sorted the whole list
    // again, and every watched tree listened on the root); this is a
    // deadline for a hang, not a speed target (bench/nodes/NetworkRestoreBench.cpp
    // has the figures).
    juce::ValueTree stored;

    {
        // A small live network writes the connection, so the stored tree has the form the network
        // itself produces rather than one typed by hand.
        DspNetwork::Ptr small (new DspNetwork (nullptr, networkTree ("root", node ("root", "container.chain")), false));
        auto* env = dynamic_cast<NodeBase*> (small->createAndAdd ("envelope.ahdsr", "env", "root").getObject());
        small->createAndAdd ("container.chain", "box0", "root");
        auto* vm = dynamic_cast<NodeBase*> (small->createAndAdd ("envelope.voice_manager", "vm", "box0").getObject());
        ASSERT_TRUE (env != nullptr && vm != nullptr) << "the envelope library is not built";
        env->addModulationConnection (1, vm->getParameterFromName ("Kill Voice"));
        // The copy is detached from the small network, which goes away at the end of this block.
        stored = small->getValueTree().createCopy();
    }

    const auto countConnections = [] (const juce::ValueTree& t)
    {
        int n = 0;
        vantor::valuetree::forEach (t, vantor::valuetree::IterationKind::ParentFirst, [&n] (juce::ValueTree& c)
        {
            n += c.getType() == ids::Connection ? 1 : 0;
            return false;
        });
        return n;
    };

    ASSERT_EQ (countConnections (stored), 1);

    auto rootNodes = stored.getChildWithName (ids::Node).getChildWithName (ids::Nodes);
    // Filled in step with the tree below, each container followed by its children, so it is the
    // expected list in parent-first order.
    juce::StringArray expectedOrder ({ "root", "env", "box0", "vm" });

    for (int c = 1; c <= 200; ++c)
    {
        auto box = node ("box" + juce::String (c), "container.chain");
        auto boxNodes = box.getOrCreateChildWithName (ids::Nodes, nullptr);
        expectedOrder.add (box[ids::ID].toString());

        for (int i = 0; i < 9; ++i)
        {
            // The ids run from "n9" for box 1 up to "n1808" for box 200, without overlap.
            boxNodes.appendChild (node ("n" + juce::String (c * 9 + i), "math.mul"), nullptr);
            expectedOrder.add ("n" + juce::String (c * 9 + i));
        }

        rootNodes.appendChild (box, nullptr);
    }

    // The count is chosen for the total: 4 nodes from the small network, 200 chains with 9
    // children each (2,000 nodes) and these 996 make 3,000.
    for (int i = 0; i < 996; ++i)
    {
        rootNodes.appendChild (node ("flat" + juce::String (i), "math.mul"), nullptr);
        expectedOrder.add ("flat" + juce::String (i));
    }

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The clock covers just the constructor, which builds all the nodes before it returns.
    DspNetwork::Ptr net (new DspNetwork (nullptr, stored, false));
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsedMs, 20000.0) << "building 3,000 stored nodes did not end in time";

    juce::StringArray order;

    for (auto* n : net->getNodeList())
        order.add (n->getId());

    ASSERT_EQ (order.size(), 3000);
    ASSERT_EQ (order.size(), expectedOrder.size());

    for (int i = 0; i < order.size(); ++i)
        ASSERT_EQ (order[i], expectedOrder[i]) << "position " << i;

    // Box 7 starts at 7 * 9 = 63 and holds nine nodes.
    EXPECT_EQ (idsOf (net->getNodeForId ("box7")->getChildNodes (false)), "n63,n64,n65,n66,n67,n68,n69,n70,n71");
    EXPECT_EQ (net->getNodeForId ("flat995")->getParentNode(), net->getRootNode());

    // The connection goes with its target's container, as in a small
    // network.
    auto box0 = net->getNodeForId ("box0")->getValueTree();
    box0.getParent().removeChild (box0, nullptr);
    // The connection is stored below "env", outside the removed container, so it does not vanish
    // with that subtree. It goes because the network hears the removal and drops it, and that
    // shows in stored because both share the same data.
    EXPECT_EQ (countConnections (stored), 0);
}
