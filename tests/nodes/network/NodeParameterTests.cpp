/*
 * Pins down how a Parameter stays in step with its value tree, its callback and the connection
 * that drives it. Stored values and range changes are written to the tree and reach the callback
 * from there, whereas async values go to the callback alone. Range input is validated before it is
 * stored. Connections live in the source node's tree, so the later tests remove or move trees and
 * check whether the connection goes too.
 */
#include "tests/nodes/network/NetworkTestSupport.h"

using namespace nodalis;
using namespace nodalis::test;

namespace
{
struct ParameterFixture : public ::testing::Test
{
    ParameterFixture() : net (TestNetwork::withNodes ({ node ("n", "test.node") }))
    {
        n = net.as<TestNode> ("n");
        p = n->getParameterFromIndex (0);
        tree = p->getTreeWithValue();
    }

    // net is declared first and so destroyed last; n and p point to objects that belong to it.
    // tree is a handle on the parameter's own data, so writing through it acts on p.
    TestNetwork net;
    TestNode* n = nullptr;
    Parameter* p = nullptr;
    juce::ValueTree tree;
};

// Names left out stay missing from the object, which lets a test tell a default from a given
// value. The returned var holds a reference to the object, which is freed with the last one.
juce::var rangeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (const auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}
} // namespace

TEST_F (ParameterFixture, SyncValuesGoThroughTheTreeAndAsyncValuesStraightToTheCallback)
{
    net->setUndoEnabled (true);
    auto& recorder = n->recorder (0);
    const auto before = recorder.numCalls.load();

    p->setValueSync (0.5);
    EXPECT_EQ ((double) tree[ids::Value], 0.5);
    EXPECT_EQ (recorder.numCalls.load(), before + 1);
    EXPECT_EQ (recorder.last.load(), 0.5);
    EXPECT_EQ (p->getValue(), 0.5);

    p->setValueAsync (0.25);
    EXPECT_EQ (recorder.numCalls.load(), before + 2);
    EXPECT_EQ (recorder.last.load(), 0.25);
    EXPECT_EQ ((double) tree[ids::Value], 0.5);
    // With a callback installed, getValue reports what the callback received last, not the 0.5
    // still stored in the tree.
    EXPECT_EQ (p->getValue(), 0.25);

    // The stored value was undoable; undo reaches the callback too.
    net->getUndoManager()->beginNewTransaction();
    // This write has a transaction of its own, so undo goes back from 0.75 to 0.5 and not past the
    // first stored value.
    p->setValueSync (0.75);
    net->getUndoManager()->undo();
    EXPECT_EQ ((double) tree[ids::Value], 0.5);
    EXPECT_EQ (recorder.last.load(), 0.5);

    // Without a callback: the stored value, and async values go nowhere.
    p->setDynamicParameter (nullptr);
    EXPECT_EQ (p->getValue(), 0.5);
    p->setValueAsync (0.1);
    EXPECT_EQ (p->getValue(), 0.5);
}

TEST_F (ParameterFixture, ANewCallbackGetsTheRangeAndTheStoredValue)
{
    tree.setProperty (ids::MaxValue, 4.0, nullptr);
    tree.setProperty (ids::Value, 3.0, nullptr);

    ValueRecorder recorder;
    parameter::dynamic_base::Ptr cb = new parameter::dynamic_base (recorder.callback());
    p->setDynamicParameter (cb);

    // Installing the callback hands over the stored value as it is: 3.0, not its position within
    // the range.
    EXPECT_EQ (recorder.last.load(), 3.0);
    EXPECT_EQ (cb->getRange().rng.end, 4.0);
    EXPECT_FALSE (cb->getRange().passThrough);

    // Range changes follow.
    tree.setProperty (ids::SkewFactor, 0.3, nullptr);
    EXPECT_NEAR (cb->getRange().rng.skew, 0.3, 1e-12);

    // The same callback again changes nothing.
    const auto calls = recorder.numCalls.load();
    p->setDynamicParameter (cb);
    EXPECT_EQ (recorder.numCalls.load(), calls);
}

TEST_F (ParameterFixture, RangePropertiesAcceptOnlyTheFourIdsAndFiniteNumbers)
{
    ParameterRange::storeInValueTree (tree, ParameterRange (0.0, 2.0, 0.0, 0.5));
    const auto stored = tree.createCopy();

    struct Case
    {
        const char* id;
        juce::var value;
        bool changes;
    };

    for (const auto& c : { Case { "MidPoint", 0.3, false },
                           Case { "Value", 0.3, false },
                           Case { "MaxValue", std::numeric_limits<double>::quiet_NaN(), false },
                           Case { "MinValue", std::numeric_limits<double>::infinity(), false },
                           Case { "SkewFactor", 0.0, false },
                           Case { "SkewFactor", -1.0, false },
                           Case { "StepSize", "many", false },
                           Case { "SkewFactor", 2.0, true },
                           Case { "MaxValue", 4.0, true } })
    {
        auto restored = stored.createCopy();
        // Replaces every property, so a change accepted in one row does not carry over into the
        // next.
        tree.copyPropertiesFrom (restored, nullptr);
        p->setRangeProperty (c.id, c.value);

        // A refused change must leave the whole tree as it was, which also covers the stored value
        // when the ID is Value.
        if (c.changes)
            EXPECT_EQ ((double) tree[juce::Identifier (c.id)], (double) c.value) << c.id;
        else
            EXPECT_TRUE (tree.isEquivalentTo (stored)) << c.id << " " << c.value.toString();
    }
}

TEST_F (ParameterFixture, RangeObjectsAreStoredWithTheirDefaultsAndReadBackInOrder)
{
    net->setUndoEnabled (true);
    ParameterRange::storeInValueTree (tree, ParameterRange (-1.0, 5.0, 0.5, 3.0));

    // All four numbers differ from the defaults at this point, so the result shows that missing
    // names are reset to 0, 1, 0 and 1 and do not keep -1, 5, 0.5 and 3.
    p->setRangeFromObject (rangeObject ({}));
    const auto empty = ParameterRange::fromValueTree (tree);
    EXPECT_EQ (empty, ParameterRange (0.0, 1.0, 0.0, 1.0));
    EXPECT_FALSE (tree.hasProperty (ids::Inverted));

    p->setRangeFromObject (rangeObject ({ { "MinValue", 10.0 }, { "MaxValue", 20.0 }, { "SkewFactor", 2.0 },
                                          { "StepSize", 0.5 }, { "Inverted", true } }));
    EXPECT_EQ ((double) tree[ids::MinValue], 20.0); // inverted: stored backwards
    EXPECT_EQ ((double) tree[ids::MaxValue], 10.0);

    // The limits stored as 20 and 10 come back in rising order, 10 to 20, with Inverted set to
    // true.
    auto range = p->getRangeObject();
    auto* o = range.getDynamicObject();
    ASSERT_NE (o, nullptr);

    juce::StringArray keys;

    for (const auto& nv : o->getProperties())
        keys.add (nv.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "MinValue,MaxValue,SkewFactor,StepSize,Inverted");
    EXPECT_EQ ((double) range["MinValue"], 10.0);
    EXPECT_EQ ((double) range["MaxValue"], 20.0);
    EXPECT_EQ ((double) range["SkewFactor"], 2.0);
    EXPECT_EQ ((double) range["StepSize"], 0.5);
    EXPECT_TRUE ((bool) range["Inverted"]);

    // NaN, an infinity and a skew of 0 or below keep the previous range.
    const auto kept = tree.createCopy();

    for (auto bad : { rangeObject ({ { "MaxValue", std::numeric_limits<double>::quiet_NaN() } }),
                      rangeObject ({ { "MinValue", -std::numeric_limits<double>::infinity() } }),
                      rangeObject ({ { "SkewFactor", 0.0 } }),
                      rangeObject ({ { "SkewFactor", -2.0 } }),
                      rangeObject ({ { "StepSize", "wide" } }) })
    {
        // One bad number rejects the whole object; otherwise the names it leaves out would fall
        // back to their defaults, as the empty object showed.
        p->setRangeFromObject (bad);
        EXPECT_TRUE (tree.isEquivalentTo (kept)) << juce::JSON::toString (bad, true);
    }

    // The stored range was undoable.
    net->getUndoManager()->beginNewTransaction();
    // This changes several properties, since the names it lacks go back to their defaults; one
    // undo has to restore them together, including the swapped limits.
    p->setRangeFromObject (rangeObject ({ { "MaxValue", 8.0 } }));
    net->getUndoManager()->undo();
    EXPECT_TRUE (tree.isEquivalentTo (kept));
}

//==============================================================================
TEST (NodeParameter, AddConnectionFromConnectsOnceAndZeroDisconnects)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("t", "test.node") }));
    net->setUndoEnabled (true);
    auto* target = net["t"]->getParameterFromIndex (0);
    auto targets = net["mod"]->getValueTree().getChildWithName (ids::ModulationTargets);

    // The empty ParameterId names no parameter of the source: the node's own modulation output
    // drives the target, unlike the Gain request at the end of this test.
    auto info = [] (const char* id, bool automated)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty (ids::ID, id);
        o->setProperty (ids::ParameterId, "");
        o->setProperty ("Automated", automated);
        return juce::var (o);
    };

    auto first = target->addConnectionFrom (info ("mod", true));
    EXPECT_NE (dynamic_cast<ConnectionBase*> (first.getObject()), nullptr);
    EXPECT_EQ (targets.getNumChildren(), 1);
    EXPECT_TRUE ((bool) target->getTreeWithValue()[ids::Automated]);

    EXPECT_TRUE (target->addConnectionFrom (info ("mod", true)).isVoid());
    EXPECT_EQ (targets.getNumChildren(), 1);

    // 0 disconnects; undo brings both back.
    net->getUndoManager()->beginNewTransaction();
    EXPECT_TRUE (target->addConnectionFrom (0).isVoid());
    EXPECT_EQ (targets.getNumChildren(), 0);
    EXPECT_FALSE ((bool) target->getTreeWithValue()[ids::Automated]);

    net->getUndoManager()->undo();
    EXPECT_EQ (targets.getNumChildren(), 1);
    // The connection's tree is back as soon as undo returns; Automated is read after the deferred
    // functions have run.
    net->runDeferredInitFunctions();
    EXPECT_TRUE ((bool) target->getTreeWithValue()[ids::Automated]);

    // A parameter named as its own source is not connected.
    auto* own = net["t"]->getParameterFromIndex (1);
    auto* self = new juce::DynamicObject();
    self->setProperty (ids::ID, "t");
    self->setProperty (ids::ParameterId, "Gain");
    // Source and target are both the Gain of t, so no connection comes back. Automated reads true
    // all the same, so that flag alone does not prove a connection.
    EXPECT_TRUE (own->addConnectionFrom (juce::var (self)).isVoid());
    EXPECT_TRUE ((bool) own->getTreeWithValue()[ids::Automated]);
}

TEST (NodeParameter, TheDrivingConnectionGoesWithTheParameterItsNodeOrAContainer)
{
    struct Case
    {
        const char* name;
        bool cached;       // getConnectionSourceTree (true) was asked before
        int removal;       // 0: the parameter tree, 1: the node, 2: its container, 3: a move of the node, 4: a move of the container
        bool removed;
    };

    // The first two rows differ only in whether the source was looked up: the parameter's own
    // clean-up works on the connection it remembered, so without a lookup the connection stays.
    // The two moves must keep it, although the tree leaves its old parent just as in a removal.
    for (auto c : { Case { "parameter tree", true, 0, true },
                    Case { "parameter tree, nothing cached", false, 0, false },
                    Case { "node", true, 1, true },
                    Case { "container", true, 2, true },
                    Case { "node moved", true, 3, false },
                    Case { "container moved", true, 4, false } })
    {
        TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("other", "test.container"),
                                                   node ("box", "test.container", { node ("t", "test.node") }) }));
        auto* p = net["t"]->getParameterFromIndex (0);
        dynamic_cast<TestSourceNode*> (net["mod"])->addTarget (p);
        auto targets = net["mod"]->getValueTree().getChildWithName (ids::ModulationTargets);
        ASSERT_EQ (targets.getNumChildren(), 1) << c.name;

        if (c.cached)
        {
            EXPECT_EQ (p->getConnectionSourceTree (true), targets.getChild (0)) << c.name;
        }

        // Only the parameter's own clean-up may act on the parameter tree
        // (the cable listener watches node trees).
        auto tTree = net["t"]->getValueTree();
        auto boxTree = net["box"]->getValueTree();

        switch (c.removal)
        {
            case 0: tTree.getChildWithName (ids::Parameters).removeChild (p->getTreeWithValue(), nullptr); break;
            case 1: tTree.getParent().removeChild (tTree, nullptr); break;
            case 2: boxTree.getParent().removeChild (boxTree, nullptr); break;
            case 3: net["t"]->setParent ("other", -1); break;
            case 4: net["box"]->setParent ("other", -1); break;
            default: break;
        }

        // Checked without pumping or deferred calls: the clean-up has to be finished when the tree
        // change returns.
        EXPECT_EQ (targets.getNumChildren(), c.removed ? 0 : 1) << c.name;
    }
}

TEST (NodeParameter, MatchesConnectionsOfItselfAndTheNodeTreesAboveIt)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("box", "test.container", { node ("t", "test.node") }), node ("o", "test.node") }));
    auto* gain = net["t"]->getParameterFromName ("Gain");

    // A connection tree matches when both its node and its parameter name this one, so t with
    // Value and o with Gain each fail on one half.
    EXPECT_TRUE (gain->matchesConnection (connectionTree ("t", "Gain")));
    EXPECT_FALSE (gain->matchesConnection (connectionTree ("t", "Value")));
    EXPECT_FALSE (gain->matchesConnection (connectionTree ("o", "Gain")));
    // For a node tree the question is whether the parameter lies inside it: true for t itself and
    // for box around it, false for o, which stands beside box.
    EXPECT_TRUE (gain->matchesConnection (net["t"]->getValueTree()));
    EXPECT_TRUE (gain->matchesConnection (net["box"]->getValueTree()));
    EXPECT_FALSE (gain->matchesConnection (net["o"]->getValueTree()));
}
