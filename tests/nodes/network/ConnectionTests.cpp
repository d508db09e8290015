/*
 * Connections between parameter sources and targets are driven through small test networks: a
 * connection is a child tree of its source, and tests edit either that tree or the API, then check
 * the tree, the target's Automated flag and the value that arrives. The middle tests cover
 * lifetime, undo, rebuild counts and signal sources. The CreateChain tests call the chain builder
 * directly on hand-made connection trees and check which kind of callback comes back. Networks are
 * local to a test or loop pass, so no connection carries over; deferred functions must run before
 * a connection to a new or restored node takes effect.
 */
#include "tests/nodes/network/NetworkTestSupport.h"
#include "nodes/core/NodeTypeRegistry.h"

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// A ValueTree is a handle to shared data, so a caller that appends to the result edits the
// network's own connections, and a kept handle still shows later changes.
juce::ValueTree targetsOf (NodeBase* n)
{
    return n->getValueTree().getChildWithName (ids::ModulationTargets);
}

// Reads the flag from the parameter's tree rather than from a node object. A property that was
// never set converts to false, so "not automated" covers both a missing and a cleared flag.
bool isAutomated (NodeBase* n, const char* parameter)
{
    return (bool) n->getParameterFromName (parameter)->getTreeWithValue()[ids::Automated];
}

// A manager over a connections tree of the test's choice.
struct CountingManager : public ConnectionSourceManager
{
    CountingManager (DspNetwork* n, const juce::ValueTree& tree) : ConnectionSourceManager (n, tree)
    {
        // Runs in this class's constructor body, when the counter is initialised and virtual calls
        // reach the override below; from the base constructor they would not.
        initConnectionSourceListener();
    }

    void rebuildCallback() override { ++numRebuilds; }

    int numRebuilds = 0;
};
} // namespace

TEST (Connections, AConnectionToANodeMadeLaterResolvesWhenTheDeferredFunctionsRun)
{
    auto mod = node ("mod", "test.source");
    juce::ValueTree targets (ids::ModulationTargets);
    auto c = connectionTree ("later", "Value");

    // Gives the connection five extra properties beside its two ids. The check for exactly two
    // properties further down then proves that they were removed, and c can show it because it
    // shares its data with the tree in the network.
    for (auto id : { ids::MinValue, ids::MaxValue, ids::StepSize, ids::SkewFactor, ids::Enabled })
        c.setProperty (id, 1, nullptr);

    targets.appendChild (c, nullptr);
    mod.appendChild (targets, nullptr);

    TestNetwork net (TestNetwork::withNodes ({ mod }));
    auto* source = net.as<TestSourceNode> ("mod");
    // The count is taken after the network is built, so the checks below see only the rebuilds
    // caused by the new node.
    const auto rebuilds = source->numRebuilds;

    // Built, but not yet in the tree: nothing happens.
    net->create ("test.node", "later");
    // Running the functions by hand while the node has no parent must leave the connection
    // unresolved: no flag, no rebuild, and the stored range still in place for the later attempt.
    net->runDeferredInitFunctions();
    EXPECT_FALSE (isAutomated (net["later"], "Value"));
    EXPECT_EQ (source->numRebuilds, rebuilds);
    EXPECT_TRUE (c.hasProperty (ids::Enabled));

    // In the tree: its container runs the deferred functions.
    net["later"]->setParent ("root", -1);
    EXPECT_TRUE (isAutomated (net["later"], "Value"));
    EXPECT_GT (source->numRebuilds, rebuilds);
    EXPECT_EQ (net->getNumDeferredInitFunctions(), 0);

    // The stored range is stripped; the ids stay.
    EXPECT_EQ (c.getNumProperties(), 2);
    EXPECT_EQ (c[ids::NodeId].toString(), "later");
    EXPECT_EQ (c[ids::ParameterId].toString(), "Value");

    // The output drives the target now.
    auto* later = net.as<TestNode> ("later");
    source->send (0.3);
    EXPECT_EQ (later->recorder (0).last.load(), 0.3);
}

TEST (Connections, AddTargetMakesOneConnectionPerParameter)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("t", "test.node") }));
    auto* source = net.as<TestSourceNode> ("mod");
    auto* p = net["t"]->getParameterFromName ("Gain");

    auto first = source->addTarget (p);
    // Adding the same parameter again must not append a second child, as the source would
    // otherwise drive it twice for one value.
    auto second = source->addTarget (p);
    EXPECT_EQ (targetsOf (source).getNumChildren(), 1);
    EXPECT_TRUE (isAutomated (net["t"], "Gain"));
    EXPECT_TRUE (source->isConnectedTo (p));
    // Being connected is a matter of the parameter, not the node: "Gain" is connected while
    // "Value" of the same node is not.
    EXPECT_FALSE (source->isConnectedTo (net["t"]->getParameterFromName ("Value")));

    auto* c = dynamic_cast<ConnectionBase*> (first.getObject());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getObjectName().toString(), "Connection");
    EXPECT_TRUE (c->isConnected());
    EXPECT_EQ (c->getTarget().getObject(), p);
    EXPECT_EQ (c->getSourceNode (false).getObject(), source);
    // For a plain source both flags name the same node. They differ when the source is a cable
    // node, as the test of update rates and signal sources shows.
    EXPECT_EQ (c->getSourceNode (true).getObject(), source);
    EXPECT_EQ (c->getConnectionType(), 0);

    // Disconnecting removes the connection's tree and clears the target's flag. The object itself
    // is still held by the result of addTarget, so it can be asked about its state afterwards and
    // be disconnected twice.
    c->disconnect();
    EXPECT_FALSE (c->isConnected());
    EXPECT_TRUE (c->getSourceNode (false).isVoid());
    EXPECT_EQ (targetsOf (source).getNumChildren(), 0);
    EXPECT_FALSE (isAutomated (net["t"], "Gain"));
    c->disconnect(); // nothing left to remove
}

TEST (Connections, RemovingTheEndsRemovesTheConnectionAndUndoBringsBothBack)
{
    struct Case
    {
        const char* name;
        const char* removed; // the node whose tree leaves the network
        bool move;           // moved with setParent instead
        bool removedWithConnection;
    };

    // Four cases take an end, or the container around it, out of the network and expect the
    // connection to go too. The three moves keep both ends in the network, so the connection must
    // survive although a node's tree changes its parent.
    for (auto c : { Case { "target", "t", false, true },
                    Case { "source", "mod", false, true },
                    Case { "container of the target", "tbox", false, true },
                    Case { "container of the source", "mbox", false, true },
                    Case { "target moved", "t", true, false },
                    Case { "source moved", "mod", true, false },
                    Case { "container moved", "tbox", true, false } })
    {
        TestNetwork net (TestNetwork::withNodes ({ node ("mbox", "test.container", { node ("mod", "test.source") }),
                                                   node ("tbox", "test.container", { node ("t", "test.node") }),
                                                   node ("other", "test.container") }));
        net->setUndoEnabled (true);
        auto* source = net.as<TestSourceNode> ("mod");
        source->addTarget (net["t"]->getParameterFromName ("Value"));
        // This handle stays usable after the source's own tree has left the network, which lets
        // the same count be read before the removal, after it and after the undo.
        auto targets = targetsOf (source);
        ASSERT_EQ (targets.getNumChildren(), 1) << c.name;

        auto* um = net->getUndoManager();
        // Separates the set-up from the removal. Without the new transaction, the single undo
        // below could also take back edits made before it.
        um->beginNewTransaction();

        auto* n = net[c.removed];
        // The tree is fetched before the removal because the check after the undo needs it to see
        // whether the node has a parent again.
        auto tree = n->getValueTree();

        if (c.move)
            n->setParent ("other", -1);
        else
            tree.getParent().removeChild (tree, um);

        EXPECT_EQ (targets.getNumChildren(), c.removedWithConnection ? 0 : 1) << c.name;
        // The node "t" is looked up by its id even when its tree has just been removed, so this
        // relies on the network still finding a node that is no longer in the tree.
        EXPECT_EQ (isAutomated (net["t"], "Value"), ! c.removedWithConnection) << c.name;

        if (! c.removedWithConnection)
            continue;

        // One undo brings back the node and the connection.
        um->beginNewTransaction();
        ASSERT_TRUE (um->undo()) << c.name;
        EXPECT_TRUE (tree.getParent().isValid()) << c.name;
        EXPECT_EQ (targets.getNumChildren(), 1) << c.name;

        // Undo restores the trees, but the connection is resolved again later. The deferred
        // functions and pending messages get their turn before the flag and the value are checked.
        net->runDeferredInitFunctions();
        vantor::test::pumpFor (20);
        EXPECT_TRUE (isAutomated (net["t"], "Value")) << c.name;

        // And the connection works again.
        source->send (0.7);
        EXPECT_EQ (net.as<TestNode> ("t")->recorder (0).last.load(), 0.7) << c.name;
    }
}

TEST (Connections, RangeChangesOfTheTargetRebuildOnce)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("t", "test.node") }));
    auto* source = net.as<TestSourceNode> ("mod");
    source->addTarget (net["t"]->getParameterFromName ("Value"));
    auto parameter = net["t"]->getParameterFromName ("Value")->getTreeWithValue();

    // Taken after addTarget, so that any rebuild made by connecting is not counted. One change of
    // the maximum must then add exactly one.
    const auto rebuilds = source->numRebuilds;
    parameter.setProperty (ids::MaxValue, 4.0, nullptr);
    EXPECT_EQ (source->numRebuilds, rebuilds + 1);

    // Other properties rebuild nothing.
    parameter.setProperty (ids::Value, 0.1, nullptr);
    parameter.setProperty (ids::Inverted, true, nullptr);
    EXPECT_EQ (source->numRebuilds, rebuilds + 1);
}

TEST (Connections, BypassConnectionsDriveTheBypassAndNeverTouchAutomated)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("sb", "container.soft_bypass") }));
    auto* source = net.as<TestSourceNode> ("mod");
    // The entry is appended straight to the tree because "Bypassed" is addressed by its id here,
    // not through a parameter object that addTarget could take. The source has to notice the new
    // child by itself.
    targetsOf (source).appendChild (connectionTree ("sb", "Bypassed"), nullptr);

    bool anyAutomated = false;
    vantor::valuetree::forEach (net->getValueTree(), vantor::valuetree::IterationKind::ParentFirst, [&] (juce::ValueTree& t)
    {
        // Tests whether the property exists, not its value, so even an Automated flag set to false
        // would fail the test.
        anyAutomated = anyAutomated || t.hasProperty (ids::Automated);
        return false;
    });
    EXPECT_FALSE (anyAutomated);

    auto* sb = net["sb"];
    EXPECT_EQ (sb->getDynamicBypassSource (true), "mod");

    // The signal acts as "on", the reverse of the bypass state: 0.0 bypasses the container and
    // 0.75 makes it active again.
    source->send (0.0);
    EXPECT_TRUE (sb->isBypassed());
    source->send (0.75);
    EXPECT_FALSE (sb->isBypassed());
}

TEST (Connections, DestroyingAManagerClearsAutomatedOnItsTargets)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("box", "test.container"), node ("t", "test.node") }));
    // Called for its effect: it gives the container the parameter whose Connections tree is read
    // on the next line as child 0.
    net["box"]->getParameter ("Macro");
    auto connections = net["box"]->getParameterTree().getChild (0).getChildWithName (ids::Connections);

    auto manager = std::make_unique<CountingManager> (net.network.get(), connections);
    manager->addTarget (net["t"]->getParameterFromName ("Value"));
    manager->addTarget (net["t"]->getParameterFromName ("Gain"));
    EXPECT_EQ (manager->getNumCableListeners(), 2);
    EXPECT_TRUE (isAutomated (net["t"], "Value"));
    EXPECT_TRUE (isAutomated (net["t"], "Gain"));

    // Destroying the manager must clear the flags, or the targets would go on looking automated
    // with nothing driving them.
    manager.reset();
    EXPECT_FALSE (isAutomated (net["t"], "Value"));
    EXPECT_FALSE (isAutomated (net["t"], "Gain"));
    EXPECT_EQ (connections.getNumChildren(), 2); // the trees stay
}

TEST (Connections, UpdateRatesAndSignalSources)
{
    // box holds the source and the target; loop drives its own parameter;
    // cable passes on what drives its first parameter.
    TestNetwork net (TestNetwork::withNodes ({ node ("box", "test.container", { node ("mod", "test.source"), node ("t", "test.node") }),
                                               node ("loop", "test.source"), node ("cable", "test.cable"), node ("u", "test.node") }));
    auto* mod = net.as<TestSourceNode> ("mod");
    auto* loop = net.as<TestSourceNode> ("loop");
    auto* cable = net.as<TestSourceNode> ("cable");

    // The second value, 16, is what the connection inside this container reports as its update
    // rate below. The connection from loop to its own parameter reports 0.
    net["box"]->setProfilingResult (0.1, 16);
    auto inBox = mod->addTarget (net["t"]->getParameterFromName ("Value"));
    auto self = loop->addTarget (loop->getParameterFromName ("Gain"));

    EXPECT_EQ (dynamic_cast<ConnectionBase*> (inBox.getObject())->getUpdateRate(), 16);
    EXPECT_EQ (dynamic_cast<ConnectionBase*> (self.getObject())->getUpdateRate(), 0);

    // An unmodulated cable node has no signal source; modulated, the
    // source of its first parameter's modulation is.
    auto fromCable = cable->addTarget (net["u"]->getParameterFromName ("Value"));
    auto* fromCableConnection = dynamic_cast<ConnectionBase*> (fromCable.getObject());
    EXPECT_TRUE (fromCableConnection->getSourceNode (true).isVoid());
    EXPECT_EQ (fromCableConnection->getSourceNode (false).getObject(), cable);

    // With loop driving the cable's first parameter, asking for the signal source goes through the
    // cable and gives loop, where the same question gave nothing before.
    loop->addTarget (cable->getParameterFromIndex (0));
    auto again = cable->addTarget (net["u"]->getParameterFromName ("Gain"));
    EXPECT_EQ (dynamic_cast<ConnectionBase*> (again.getObject())->getSourceNode (true).getObject(), loop);
}

//==============================================================================
TEST (CreateChain, OneMatchingConnectionUsesTheTargetsOwnCallback)
{
    struct Case
    {
        const char* name;
        double targetEnd;
        bool inverted;
        bool scaled;
        bool expectChain;
    };

    // The target's range is compared with that of the source. An end of 1.0005 still counts as
    // equal to 1.0, while 40 or an inverted range needs a scaling chain. With a raw source the
    // range plays no part, so even 40 gives the target's own callback.
    for (auto c : { Case { "identical", 1.0, false, true, false },
                    Case { "within tolerance", 1.0005, false, true, false },
                    Case { "inverted differs", 1.0, true, true, true },
                    Case { "other range", 40.0, false, true, true },
                    Case { "other range, raw source", 40.0, false, false, false } })
    {
        TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("t", "test.node") }));
        auto* p = net["t"]->getParameterFromName ("Value");
        ParameterRange r (0.0, c.targetEnd);
        r.inverted = c.inverted;
        auto tree = p->getTreeWithValue();
        // The range has to be in the target's tree before createChain runs, since the choice of
        // callback depends on it.
        ParameterRange::storeInValueTree (tree, r);

        auto connections = targetsOf (net["mod"]);
        connections.appendChild (connectionTree ("t", "Value"), nullptr);

        auto chain = createChain (net["mod"], connections, c.scaled);
        ASSERT_NE (chain, nullptr) << c.name;

        if (c.expectChain)
        {
            auto* scaledChain = dynamic_cast<parameter::dynamic_chain<1>*> (chain.get());
            ASSERT_NE (scaledChain, nullptr) << c.name;
            EXPECT_EQ (scaledChain->getNumTargets(), 1) << c.name;
        }
        else
        {
            // Compares pointers: a single matching target is returned as it is, without a chain
            // around it.
            EXPECT_EQ (chain.get(), p->getDynamicParameter().get()) << c.name;
        }
    }
}

TEST (CreateChain, SeveralConnectionsFanOutAndUnresolvedTargetsGiveNothing)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("a", "test.node"), node ("b", "test.node"),
                                               node ("plain", "test.node") }));
    auto bTree = net["b"]->getParameterFromName ("Value")->getTreeWithValue();
    // The range of 0 to 40 makes a scaled value easy to tell from a raw one: 0.5 must reach b as
    // 0.5, not as 20.
    ParameterRange::storeInValueTree (bTree, ParameterRange (0.0, 40.0));

    auto connections = targetsOf (net["mod"]);
    connections.appendChild (connectionTree ("a", "Value"), nullptr);
    connections.appendChild (connectionTree ("b", "Value"), nullptr);

    // Unscaled: every target gets the raw value.
    auto raw = createChain (net["mod"], connections, false);
    ASSERT_NE (dynamic_cast<parameter::dynamic_chain<0>*> (raw.get()), nullptr);
    raw->call (0.5);
    EXPECT_EQ (net.as<TestNode> ("a")->recorder (0).last.load(), 0.5);
    EXPECT_EQ (net.as<TestNode> ("b")->recorder (0).last.load(), 0.5);
    EXPECT_EQ (raw->getDisplayValue(), 0.5);

    auto& errors = net->getErrorList();

    // A node that does not exist: nothing, no error.
    connections.appendChild (connectionTree ("ghost", "Value"), nullptr);
    // One unresolved target makes the whole result null, although a and b could be reached. A
    // missing node raises no error; it may still be created later, as in the first test.
    EXPECT_EQ (createChain (net["mod"], connections, true), nullptr);
    EXPECT_FALSE (errors.hasErrors());
    // Index 2 is the entry just added after a and b, so each failing case starts from the same two
    // valid connections.
    connections.removeChild (2, nullptr);

    // A parameter that does not exist: nothing.
    connections.appendChild (connectionTree ("a", "Missing"), nullptr);
    EXPECT_EQ (createChain (net["mod"], connections, true), nullptr);
    connections.removeChild (2, nullptr);

    // A bypass of a node that is no soft-bypass container: nothing, and the
    // node shows error 17.
    connections.appendChild (connectionTree ("plain", "Bypassed"), nullptr);
    EXPECT_EQ (createChain (net["mod"], connections, true), nullptr);
    ASSERT_EQ (errors.getErrorsFor (net["plain"]).size(), 1);
    EXPECT_EQ (errors.getErrorsFor (net["plain"])[0].code, 17);
    EXPECT_EQ (errors.getErrorMessageForNode (net["plain"]), "plain - Can't add a bypass here");

    // An invalid tree and a valid one without children both give null, so callers must be ready
    // for a null chain.
    EXPECT_EQ (createChain (net["mod"], {}, true), nullptr);
    EXPECT_EQ (createChain (net["mod"], juce::ValueTree (ids::ModulationTargets), true), nullptr);
}

TEST (CreateChain, UnscaledParametersAreThoseTheirNodeTypeRegistered)
{
    NodeTypeRegistry::Holder registry;
    // Registered under the type name without its factory, while the node's path below is
    // "control.pma_unscaled"; the lookup has to match the two.
    NodeTypeRegistry::addUnscaledParameter ("pma_unscaled", "Value");
    NodeTypeRegistry::addUnscaledParameter ("pma_unscaled", "Add");

    auto pma = node ("pma", "control.pma_unscaled");
    juce::ValueTree parameters (ids::Parameters);

    for (auto id : { "Value", "Multiply", "Add" })
    {
        juce::ValueTree p (ids::Parameter);
        p.setProperty (ids::ID, id, nullptr);
        parameters.appendChild (p, nullptr);
    }

    pma.appendChild (parameters, nullptr);

    EXPECT_TRUE (NodeTypeRegistry::isUnscaledParameter (parameters.getChild (0)));
    EXPECT_FALSE (NodeTypeRegistry::isUnscaledParameter (parameters.getChild (1)));
    EXPECT_TRUE (NodeTypeRegistry::isUnscaledParameter (parameters.getChild (2)));

    // The id alone is not enough: without a node above the parameter there is no type to look up,
    // and the answer is false.
    juce::ValueTree loose (ids::Parameter);
    loose.setProperty (ids::ID, "Value", nullptr);
    EXPECT_FALSE (NodeTypeRegistry::isUnscaledParameter (loose));

    auto other = node ("other", "control.pma");
    // A tree can have only one parent, so the copy leaves the first node's parameters in place.
    // The same id "Value" is then not unscaled under a type that registered nothing.
    other.appendChild (parameters.createCopy(), nullptr);
    EXPECT_FALSE (NodeTypeRegistry::isUnscaledParameter (other.getChildWithName (ids::Parameters).getChild (0)));
}
