// The "project" library: compiled counterparts of networks (frozen mode),
// stored networks run as one node of another network, and the creation of
// "project." nodes from the host factory's entries.

#include "tests/nodes/network/ProjectNodeTestSupport.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "tests/frontend/controller/TestMainController.h"
#include "ui/data/Table.h"

#include <cmath>
#include <limits>

namespace nodalis::test
{
namespace
{

// Looks at the errors recorded for this one node, so the same code on another node does not count.
bool hasErrorCode (DspNetwork& n, NodeBase* node, int code)
{
    for (const auto& e : n.getErrorList().getErrorsFor (node))
        if (e.code == code)
            return true;

    return false;
}

// "half": a chain whose "Gain" (0.5) drives math.mul's "Value".
juce::ValueTree halfNetwork()
{
    // The factor sits in the chain's parameter and reaches the multiplier over a connection. A
    // signal of 1 that comes out as 0.5 therefore shows that the inner connection works too.
    return networkTree ("half", chainWithParameters ("half", { { "Gain", 0.5, "mul1", "Value" } },
                                                     { node ("mul1", "math.mul") }));
}

// A network whose id equals a library entry without text, which is what makes the network load the
// compiled probe. The members are destroyed in reverse: the holder clears its networks while the
// library is still alive and still set as the host factory.
struct FrozenFixture
{
    FrozenFixture()
    {
        library.entries.push_back ({ "frozen" });
    }

    // A and B become the root's parameters 0 and 1 and so line up with the probe's parameters 0
    // and 1. Index 0 is also the probe's gain.
    DspNetwork* build()
    {
        return holder.build (networkTree ("frozen", chainWithParameters ("frozen", { { "A", 0.3 }, { "B", 0.7 } })));
    }

    TestHostFactory library;
    ScopedHostFactory scope { &library };
    ProjectHolder holder;
};

// A block of one channel holding a single 1 at its start, through the
// network prepared for one channel at 44.1 kHz: the first sample after it.
float impulseThrough (DspNetwork& n, int blockSize)
{
    // The channel count is set first, so that the preparation already runs with one channel.
    n.setNumChannels (1);
    n.prepareToPlay (44100.0, (double) blockSize);
    juce::AudioBuffer<float> buffer (1, blockSize);
    vantor::VantorEventBuffer events;
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    n.process (buffer, events);
    return buffer.getSample (0, 0);
}

// Asks the root node directly, so it tells the root's own value even while the compiled node is
// the current parameter handler.
double rootValue (DspNetwork& n, int index)
{
    return n.getRootNode()->getParameterFromIndex (index)->getValue();
}

} // namespace

//==============================================================================
TEST (ProjectNodeHolder, LoadsTheCompiledNodeOfTheNetworksIdAndCopiesTheValuesBothWays)
{
    FrozenFixture f;
    auto* n = f.build();
    auto& h = n->getProjectNodeHolder();

    // Loaded and switched on at construction.
    ASSERT_TRUE (h.isActive());
    EXPECT_TRUE (n->isFrozenNodeActive());
    EXPECT_EQ (&n->getCurrentParameterHandler(), &h);
    // The count is that of the compiled node, 24, although the root has just two parameters.
    EXPECT_EQ (h.getNumParameters(), CompiledLog::numParameters);
    // The node was switched on before the network had a sample rate or block size, so there was
    // nothing valid to prepare it with.
    EXPECT_EQ (f.library.log.numPrepares, 0);

    // Ids and indexes are the root's.
    EXPECT_EQ (h.getParameterId (1).toString(), "B");
    EXPECT_EQ (h.getParameterIndexForIdentifier ("B"), 1);

    // Switching off copies the compiled values back into the root.
    h.setParameter (0, 0.9f);
    h.setParameter (1, 0.4f);
    n->setUseFrozenNode (false);
    EXPECT_FALSE (n->isFrozenNodeActive());
    EXPECT_EQ (&n->getCurrentParameterHandler(), &n->getParameterHandler());
    // The values went through a float on the way: 0.9f is about 0.89999998, so an exact comparison
    // with the double 0.9 would fail.
    EXPECT_NEAR (rootValue (*n, 0), 0.9, 1e-6);
    EXPECT_NEAR (rootValue (*n, 1), 0.4, 1e-6);

    // With valid specs switching on prepares and resets the compiled node
    // and copies the root's values into it.
    n->setNumChannels (2);
    n->prepareToPlay (44100.0, 512.0);
    // Both counts are read while the compiled node is off, so whatever is added below comes from
    // the switch.
    const auto prepares = f.library.log.numPrepares, resets = f.library.log.numResets;
    // The compiled node still holds 0.9 and 0.4 from before. Writing other values through the
    // root's handler makes a missing copy visible in the log.
    n->getParameterHandler().setParameter (0, 0.3f);
    n->getParameterHandler().setParameter (1, 0.7f);
    n->setUseFrozenNode (true);
    EXPECT_EQ (f.library.log.numPrepares, prepares + 1);
    EXPECT_GT (f.library.log.numResets, resets);
    EXPECT_EQ (f.library.log.lastPreparedChannels, 2);
    EXPECT_FLOAT_EQ ((float) f.library.log.values[0], 0.3f);
    EXPECT_FLOAT_EQ ((float) f.library.log.values[1], 0.7f);
    EXPECT_FLOAT_EQ (h.getParameter (1), 0.7f);

    // The same state again changes nothing.
    n->setUseFrozenNode (true);
    // Still one more than the baseline: a repeated switch must not prepare the node again.
    EXPECT_EQ (f.library.log.numPrepares, prepares + 1);

    // The module's parameters are the compiled node's while it runs.
    f.holder.setCurrentParameter (nullptr, 1, 0.55f);
    // The value set on the holder shows up in the probe's log, so the module's parameter calls go
    // through the active network to whichever handler is current.
    EXPECT_FLOAT_EQ ((float) f.library.log.values[1], 0.55f);
    EXPECT_FLOAT_EQ (f.holder.getCurrentParameter (nullptr, 1), 0.55f);
}

TEST (ProjectNodeHolder, ProcessingPreparationAndResetUseTheCompiledNodeWhileOn)
{
    FrozenFixture f;
    auto* n = f.build();
    n->setNumChannels (1);
    n->prepareToPlay (44100.0, 64.0);
    // The compiled node has been on since construction, so preparing the network prepares it once.
    EXPECT_EQ (f.library.log.numPrepares, 1);

    juce::AudioBuffer<float> buffer (1, 64);
    vantor::VantorEventBuffer events;
    // Processing works in place, so the impulse has to be written anew before each block.
    auto render = [&]
    {
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        n->process (buffer, events);
        return buffer.getSample (0, 0);
    };

    // The compiled node's gain follows its parameter 0.
    n->getProjectNodeHolder().setParameter (0, 0.5f);
    EXPECT_FLOAT_EQ (render(), 0.5f);
    EXPECT_EQ (f.library.log.numBlocks, 1);

    const auto resets = f.library.log.numResets;
    n->reset();
    // The difference must be exactly one: a reset of the network reaches the compiled node a
    // single time.
    EXPECT_EQ (f.library.log.numResets, resets + 1);

    vantor::VantorEvent e;
    n->handleEvent (e);
    EXPECT_EQ (f.library.log.numEvents, 1);

    // Off: the root chain passes the signal and the compiled node rests.
    n->setUseFrozenNode (false);
    // The root chain has no children, so the impulse comes out as it went in. The block count
    // stays at 1 because the probe was not called.
    EXPECT_FLOAT_EQ (render(), 1.0f);
    EXPECT_EQ (f.library.log.numBlocks, 1);
}

TEST (ProjectNodeHolder, CachesOnlyTheFirstSixteenValuesAndIgnoresIndexesOutside)
{
    FrozenFixture f;
    auto& h = f.build()->getProjectNodeHolder();
    auto& log = f.library.log;
    const auto setsOf = [&] (int i) { return log.numSets[(size_t) i]; };

    // Baselines, so that setter calls made while the node was loaded do not disturb the counts
    // below.
    const auto before3 = setsOf (3), before20 = setsOf (20);

    h.setParameter (3, 0.4f);
    EXPECT_FLOAT_EQ (h.getParameter (3), 0.4f);
    EXPECT_EQ (setsOf (3), before3 + 1);

    h.setParameter (20, 0.6f);
    // Index 20 is a real parameter of the probe, which has 24, but lies beyond the sixteen cached
    // values. The value still reaches the node, while reading it back from the holder gives 0.
    EXPECT_EQ (setsOf (20), before20 + 1);
    EXPECT_FLOAT_EQ ((float) log.values[20], 0.6f);
    EXPECT_EQ (h.getParameter (20), 0.0f);

    // A copy of all set counts: comparing the whole array shows that the two outside indexes did
    // not end up at some other parameter. 24 is the first index past the end, the valid ones being
    // 0 to 23.
    const auto snapshot = log.numSets;
    h.setParameter (-1, 0.5f);
    h.setParameter (CompiledLog::numParameters, 0.5f);
    EXPECT_EQ (log.numSets, snapshot);
    EXPECT_EQ (h.getParameter (-1), 0.0f);
}

TEST (ProjectNodeHolder, WithoutALibraryNothingLoadsAndTheSwitchOnlyResets)
{
    ProjectHolder holder;
    auto* n = holder.build (networkTree ("frozen", chainWithParameters ("frozen", { { "A", 0.3 } })));
    auto& h = n->getProjectNodeHolder();

    EXPECT_FALSE (h.isActive());
    EXPECT_EQ (h.getNumParameters(), 0);
    // The switch is tried on the holder itself and then through the network; with no compiled node
    // loaded, neither may make the root's handler step aside.
    h.setEnabled (true);
    n->setUseFrozenNode (true);
    EXPECT_FALSE (n->isFrozenNodeActive());
    EXPECT_EQ (&n->getCurrentParameterHandler(), &n->getParameterHandler());

    // A library without an entry of that id loads nothing either.
    TestHostFactory other;
    other.entries.push_back ({ "another" });
    ScopedHostFactory scope (&other);
    auto* m = holder.build (networkTree ("frozen", chainWithParameters ("frozen", {})));
    EXPECT_FALSE (m->getProjectNodeHolder().isActive());
    // An id without a match is turned down before the library is asked to fill a node.
    EXPECT_EQ (other.numFilled, 0);
}

TEST (ProjectNodeHolder, TheLibraryEmptiesTheNodeItFilledWhenTheNetworkGoes)
{
    // The library is declared outside the inner scope because tearing down the network calls back
    // into it.
    TestHostFactory library;
    library.entries.push_back ({ "frozen" });
    ScopedHostFactory scope (&library);

    {
        ProjectHolder holder;
        holder.build (networkTree ("frozen", chainWithParameters ("frozen", {})));
        EXPECT_EQ (library.numFilled, 1);
        EXPECT_EQ (library.numEmptied, 0);
    }

    // Filled once and emptied once: the calls have to pair up for each node the library handed
    // out.
    EXPECT_EQ (library.numEmptied, 1);
}

//==============================================================================
namespace
{
// An outer chain with the one node "p", which runs a stored network from the library. The entry
// must be in the library before the build looks it up, and the holder is declared last so that its
// networks go before the library does.
struct EmbeddedFixture
{
    explicit EmbeddedFixture (const juce::ValueTree& stored, bool withModulation = false, const juce::String& entry = "inner")
    {
        // The flag decides which kind of node is built for the entry, one with a modulation output
        // or one without.
        library.entries.push_back ({ entry, encodeStoredNetwork (stored), withModulation });
        outer = holder.build (networkTree ("outer", node ("outer", "container.chain", { projectNode ("p", entry) })));
    }

    // Null when the node could not be created. The accessor below dereferences the result, so the
    // tests check this one first.
    NodeBase* projectNodeOf() const { return outer->getNodeForId ("p"); }
    DspNetwork* inner() const { return projectNodeOf()->getEmbeddedNetwork(); }

    TestHostFactory library;
    ScopedHostFactory scope { &library };
    ProjectHolder holder;
    DspNetwork* outer = nullptr;
};

// Gives P0, P1 and so on, all at 0 and without connections, so any other value found later must
// have been forwarded.
std::vector<RootParameter> numberedParameters (int count)
{
    std::vector<RootParameter> list;

    for (int i = 0; i < count; ++i)
        list.push_back ({ "P" + juce::String (i), 0.0 });

    return list;
}
} // namespace

TEST (EmbeddedNetwork, TheNodeTakesTheInnerRootsParametersAndForwardsTheFirstThirteenAsFloats)
{
    EmbeddedFixture f (networkTree ("inner", chainWithParameters ("inner", numberedParameters (15))));
    auto* p = f.projectNodeOf();
    ASSERT_NE (p, nullptr);
    ASSERT_NE (f.inner(), nullptr);
    ASSERT_EQ (p->getNumParameters(), 15);

    auto* innerRoot = f.inner()->getRootNode();
    // 0.1 has no exact float form: as a float it turns into about 0.1000000015. The exact
    // comparison below thus tells a value that went through a float from one handed on as a
    // double.
    const double value = 0.1;

    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ (p->getParameterFromIndex (i)->getId(), "P" + juce::String (i));
        p->getParameterFromIndex (i)->setValueAsync (value);
        // The node shows all 15 parameters, but those from numForwardedParameters on do not reach
        // the inner root, whose value stays at 0.
        const auto expected = i < EmbeddedNetworkObject::numForwardedParameters ? (double) (float) value : 0.0;
        EXPECT_EQ (innerRoot->getParameterFromIndex (i)->getValue(), expected) << "parameter " << i;
    }
}

TEST (EmbeddedNetwork, AValueBeyondTheFloatRangeOfAStoredRangeArrivesAsTheLargestFloat)
{
    auto root = chainWithParameters ("inner", { { "Big", 0.0 } });
    auto big = root.getChildWithName (ids::Parameters).getChild (0);
    // The range is widened so that 1e300 is not already limited by the outer parameter. A float
    // ends near 3.4e38, so the forwarding itself has to limit the value instead of producing an
    // infinity.
    big.setProperty (ids::MinValue, -1.0e300, nullptr);
    big.setProperty (ids::MaxValue, 1.0e300, nullptr);
    EmbeddedFixture f (networkTree ("inner", root));
    auto* p = f.projectNodeOf();
    ASSERT_NE (p, nullptr);
    ASSERT_NE (f.inner(), nullptr);

    // Both signs are tried, since the lower limit is the negative of the largest float and not the
    // smallest positive one.
    for (const double sign : { 1.0, -1.0 })
    {
        p->getParameterFromIndex (0)->setValueAsync (sign * 1.0e300);
        EXPECT_EQ (f.inner()->getRootNode()->getParameterFromIndex (0)->getValue(),
                   sign * (double) std::numeric_limits<float>::max());
    }
}

TEST (EmbeddedNetwork, FramesRunThroughTheInnerNetworkAsOneSampleBlocks)
{
    EmbeddedFixture f (halfNetwork());
    f.outer->setNumChannels (2);
    f.outer->prepareToPlay (44100.0, 64.0);
    // Stops here with the error's text if the networks could not be prepared, since the numbers
    // below would then mean nothing.
    ASSERT_FALSE (f.outer->getErrorList().hasErrors()) << f.outer->getErrorList().getErrorMessageForNode (nullptr);
    auto* p = f.projectNodeOf();

    std::array<float, 1> mono { 0.8f };
    // The network is prepared for two channels, yet a frame of one channel must work too: 0.8 *
    // 0.5 = 0.4.
    p->processMonoFrame (mono);
    EXPECT_FLOAT_EQ (mono[0], 0.4f);

    std::array<float, 2> stereo { 1.0f, -2.0f };
    p->processStereoFrame (stereo);
    EXPECT_FLOAT_EQ (stereo[0], 0.5f);
    EXPECT_FLOAT_EQ (stereo[1], -1.0f);

    // And whole blocks through the outer network.
    juce::AudioBuffer<float> buffer (2, 64);
    vantor::VantorEventBuffer events;
    buffer.clear();
    // The impulse sits at sample 3 and differs per channel, so a shifted block or swapped channels
    // would be noticed: 1 becomes 0.5 and 0.5 becomes 0.25.
    buffer.setSample (0, 3, 1.0f);
    buffer.setSample (1, 3, 0.5f);
    f.outer->process (buffer, events);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 3), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 3), 0.25f);

    // The node's parameter drives the inner chain's macro parameter.
    p->getParameterFromIndex (0)->setValueAsync (0.25);
    // The parameter set just before already applies to the next block, without pumping messages.
    // The buffer is cleared because it still holds the last output.
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    f.outer->process (buffer, events);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.25f);
}

TEST (EmbeddedNetwork, TheModulationQueryReportsEachPublicModulationWriteOnce)
{
    EmbeddedFixture f (networkTree ("inner", node ("inner", "container.chain", { node ("pm", "routing.public_mod") })), true);
    // The modulation flag of the entry makes this the node type with a modulation output; the cast
    // fails if the flag is lost on the way.
    auto* p = dynamic_cast<InterpretedModNode*> (f.projectNodeOf());
    ASSERT_NE (p, nullptr);

    double value = -1.0;
    // Nothing has been written yet, so the query must report no change.
    EXPECT_FALSE (p->getOpaqueNode().handleModulation (value));

    f.inner()->getNodeForId ("pm")->getParameterFromIndex (0)->setValueAsync (0.7);
    EXPECT_TRUE (p->getOpaqueNode().handleModulation (value));
    EXPECT_FLOAT_EQ ((float) value, 0.7f);
    // Asking again without a new write gives false: the first query used the change up.
    EXPECT_FALSE (p->getOpaqueNode().handleModulation (value));

    // A second write has to be reported again, so the query may not stop after the first value.
    f.inner()->getNodeForId ("pm")->getParameterFromIndex (0)->setValueAsync (0.2);
    EXPECT_TRUE (p->getOpaqueNode().handleModulation (value));
    EXPECT_FLOAT_EQ ((float) value, 0.2f);
}

TEST (EmbeddedNetwork, AnInnerCompiledNodeGetsEventsPendingDataInOrderAndAChannelChangeFirst)
{
    // The inner network "frozen" runs the compiled probe.
    TestHostFactory library;
    library.entries.push_back ({ "frozen" });
    ScopedHostFactory scope (&library);
    ProjectHolder holder;
    auto* outer = holder.build (networkTree ("outer", node ("outer", "container.chain")));

    OpaqueNode opaque;
    // The object is bound before it has a network, the state in which data can arrive too early.
    auto& obj = EmbeddedNetworkObject::bind (opaque);

    auto table = ostrin::ExternalData::create (ostrin::ExternalData::DataType::Table);
    auto other = ostrin::ExternalData::create (ostrin::ExternalData::DataType::Table);
    // Index 1 is handed over before index 0 on purpose, so that the order of arrival can be told
    // from the order of the indexes.
    opaque.setExternalData (ostrin::ExternalData (other.get()), 1);
    opaque.setExternalData (ostrin::ExternalData (table.get()), 0);
    EXPECT_EQ (obj.pendingData.size(), 2);
    EXPECT_TRUE (library.log.dataIndexes.empty());

    auto* inner = holder.addEmbeddedNetwork (outer, networkTree ("frozen", chainWithParameters ("frozen", {})), nullptr);
    // The id "frozen" matches the entry without text, so the inner network switches to the
    // compiled probe as it is built, and the probe's log shows what arrives.
    ASSERT_TRUE (inner->isFrozenNodeActive());
    EXPECT_EQ (inner->getParentNetwork(), outer);
    obj.setNetwork (inner);
    // The kept data is handed on in the order it came, 1 and then 0, and the list is empty
    // afterwards, so nothing is delivered twice.
    EXPECT_EQ (library.log.dataIndexes, (std::vector<int> { 1, 0 }));
    EXPECT_TRUE (obj.pendingData.isEmpty());

    // Later data goes straight through.
    opaque.setExternalData (ostrin::ExternalData (table.get()), 2);
    EXPECT_EQ (library.log.dataIndexes.back(), 2);

    // A channel count other than the inner network's re-prepares it first.
    PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 128;
    specs.numChannels = 1;
    opaque.prepare (specs);
    // Read after the first preparation with one channel, so just the change to two channels is
    // counted.
    const auto prepares = library.log.numPrepares;
    specs.numChannels = 2;
    opaque.prepare (specs);
    // Two preparations: one because the inner network changes its channel count, and then the
    // requested one itself.
    EXPECT_EQ (library.log.numPrepares, prepares + 2);
    EXPECT_EQ (library.log.lastPreparedChannels, 2);
    EXPECT_EQ (inner->getCurrentSpecs().numChannels, 2);

    vantor::VantorEvent e;
    opaque.handleEvent (e);
    EXPECT_EQ (library.log.numEvents, 1);

    // The compiled node's modulation is the node's.
    double value = 0.0;
    // The probe reports a value of 0 or more once and then sets it back to -1.
    library.log.pendingModulation = 0.6;
    EXPECT_TRUE (opaque.handleModulation (value));
    EXPECT_DOUBLE_EQ (value, 0.6);

    // Parameters go to the compiled node while it runs.
    EXPECT_TRUE (obj.createParameters().isEmpty());
    // The inner root has no parameters, so the object offers none, but the current handler is the
    // compiled node's and its parameter 0 can still be set.
    inner->getCurrentParameterHandler().setParameter (0, 0.5f);
    EXPECT_FLOAT_EQ ((float) library.log.values[0], 0.5f);
}

TEST (EmbeddedNetwork, EventsAndResetsOfTheOuterNetworkReachTheNodesOfAnInterpretedInnerRoot)
{
    // The stored network "nested" is a chain around the compiled probe, run
    // as its node tree (no compiled node carries its ID).
    TestHostFactory library;
    // Two entries: "probe" has no text and is compiled, "inner" holds the network "nested". As no
    // entry is called "nested", that network stays interpreted and creates the probe as its node
    // "c".
    library.entries.push_back ({ "probe" });
    library.entries.push_back ({ "inner", encodeStoredNetwork (networkTree ("nested", node ("nested", "container.chain",
                                                                                              { projectNode ("c", "probe") }))) });
    ScopedHostFactory scope (&library);
    ProjectHolder holder;
    auto* outer = holder.build (networkTree ("outer", node ("outer", "container.chain", { projectNode ("p", "inner") })));
    auto* p = outer->getNodeForId ("p");
    ASSERT_NE (p, nullptr);
    auto* inner = p->getEmbeddedNetwork();
    ASSERT_NE (inner, nullptr);
    ASSERT_FALSE (inner->isFrozenNodeActive());
    // Without this node the log could not show whether calls got through the inner root.
    ASSERT_NE (inner->getNodeForId ("c"), nullptr);

    outer->setNumChannels (1);
    outer->prepareToPlay (44100.0, 64.0);
    ASSERT_FALSE (outer->getErrorList().hasErrors()) << outer->getErrorList().getErrorMessageForNode (nullptr);
    ASSERT_FALSE (inner->getErrorList().hasErrors()) << inner->getErrorList().getErrorMessageForNode (nullptr);

    const auto events = library.log.numEvents;
    vantor::VantorEvent e;
    outer->handleEvent (e);
    // Exactly one more: a second delivery of the same event would be as wrong as none. The reset
    // below is merely required to arrive.
    EXPECT_EQ (library.log.numEvents, events + 1) << "an event of the outer network at the inner root's probe";

    const auto resets = library.log.numResets;
    outer->reset();
    EXPECT_GT (library.log.numResets, resets) << "a reset of the outer network at the inner root's probe";

    // And the block goes through the probe's gain (0.25).
    juce::AudioBuffer<float> buffer (1, 64);
    vantor::VantorEventBuffer none;
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    outer->process (buffer, none);
    // The probe sits two networks deep and still scales the impulse by its default gain.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.25f);
}

//==============================================================================
TEST (ProjectNodeCreation, AStoredNetworkBuildsANodeWhoseInnerTreeIsTheDecodedOne)
{
    for (const bool withModulation : { false, true })
    {
        SCOPED_TRACE (withModulation ? "with modulation output" : "plain");
        const auto stored = halfNetwork();
        EmbeddedFixture f (stored, withModulation);
        auto* p = f.projectNodeOf();
        ASSERT_NE (p, nullptr);
        ASSERT_NE (f.inner(), nullptr);

        // The decoded tree, with what every network writes into its tree.
        ProjectHolder referenceHolder;
        // Networks add to their tree while they are built, so the inner tree is compared with that
        // of a network built from a copy of the same source and not with the source itself.
        auto* reference = referenceHolder.build (stored.createCopy());
        EXPECT_TRUE (f.inner()->getValueTree().isEquivalentTo (reference->getValueTree()));
        // Comparing trees with EXPECT_NE asks for identity: equal content is wanted, but in a tree
        // of its own.
        EXPECT_NE (f.inner()->getValueTree(), reference->getValueTree());
        EXPECT_EQ (f.inner()->getParentNetwork(), f.outer);
        EXPECT_EQ (dynamic_cast<InterpretedModNode*> (p) != nullptr, withModulation);
        // The two casts exclude each other: an entry gives one node type or the other, depending
        // on its flag.
        EXPECT_EQ (dynamic_cast<InterpretedNode*> (p) != nullptr, ! withModulation);
        EXPECT_EQ (f.holder.getNumEmbeddedNetworks(), 1);
        EXPECT_FALSE (f.outer->getErrorList().hasErrors());
    }
}

TEST (ProjectNodeCreation, RebuildingTheNetworkLeavesOnlyTheLiveInnerNetworksInTheHolder)
{
    EmbeddedFixture f (halfNetwork());
    // Turns null when the network is deleted, so the test can see that the first inner network is
    // gone without touching freed memory.
    juce::WeakReference<DspNetwork> firstInner (f.inner());

    // The outer pointer is taken anew from each build. If old inner networks stayed behind, the
    // holder would have four after the three rebuilds instead of one.
    for (int i = 0; i < 3; ++i)
        f.outer = f.holder.build (networkTree ("outer", node ("outer", "container.chain", { projectNode ("p", "inner") })));

    EXPECT_EQ (f.holder.getNumEmbeddedNetworks(), 1);
    EXPECT_EQ (firstInner.get(), nullptr);
    ASSERT_NE (f.inner(), nullptr);
    EXPECT_EQ (f.inner()->getParentNetwork(), f.outer);
}

TEST (ProjectNodeCreation, ARecordWithoutTextBuildsTheCompiledWrapperOfItsKind)
{
    TestHostFactory library;
    // The modulation flag is off in both entries, so what tells them apart is the last field: kind
    // 0 gives the plain node and kind 1 the one with a modulation output.
    library.entries.push_back ({ "plain", {}, false, 0 });
    library.entries.push_back ({ "modulating", {}, false, 1 });
    ScopedHostFactory scope (&library);
    ProjectHolder holder;
    auto* n = holder.build (networkTree ("outer", node ("outer", "container.chain",
                                                        { projectNode ("a", "plain"), projectNode ("b", "modulating") })));

    auto* a = n->getNodeForId ("a");
    auto* b = n->getNodeForId ("b");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (dynamic_cast<InterpretedNode*> (a), nullptr);
    EXPECT_NE (dynamic_cast<InterpretedModNode*> (b), nullptr);
    EXPECT_EQ (a->getNumParameters(), CompiledLog::numParameters);
    // Each node was filled separately, so two probes run in series and the impulse below is scaled
    // twice: 0.25 * 0.25 = 0.0625.
    EXPECT_EQ (library.numFilled, 2);

    // The compiled nodes process inside the outer network.
    EXPECT_FLOAT_EQ (impulseThrough (*n, 16), 0.0625f);
}

TEST (ProjectNodeCreation, ACompiledNodeConnectsToTheRuntimeTargetsAsItIsBuilt)
{
    using nodalis::routing::GlobalRoutingManager;

    TestHostFactory library;
    library.entries.push_back ({ "plain" });
    ScopedHostFactory scope (&library);

    vantor::test::TestMainController mc;
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    // The slots must exist before the network is built, since the test expects the connections to
    // be made during the build.
    manager->getOrCreateSlot ("a", GlobalRoutingManager::SlotType::Cable);
    manager->getOrCreateSlot ("b", GlobalRoutingManager::SlotType::Cable);

    ProjectHolder holder (&mc);
    holder.build (networkTree ("outer", node ("outer", "container.chain", { projectNode ("a", "plain") })));
    // One connection for each of the two cables. The log adds 1 for a connect and takes 1 off for
    // a disconnect, so 2 also means that none was dropped in between.
    EXPECT_EQ (library.log.numConnectedTargets, 2);
    holder.clearAllNetworks();
}

TEST (ProjectNodeCreation, DamagedRecordsGiveASilentNodeWithAnInitialisationError)
{
    const auto valid = encodeStoredNetwork (halfNetwork());

    auto frameText = [] (juce::MemoryBlock frame) { return frame.toBase64Encoding(); };

    auto truncated = [&]
    {
        juce::MemoryBlock b;
        b.fromBase64Encoding (valid);
        // Half the bytes are cut off after decoding and the rest is encoded again, so the Base64
        // itself is valid and the failure comes from the frame.
        b.setSize (b.getSize() / 2);
        return frameText (b);
    }();

    // A frame header that states 2^40 bytes of content.
    auto huge = [&]
    {
        const unsigned char header[] = { 0x28, 0xb5, 0x2f, 0xfd, 0xe0, 0, 0, 0, 0, 0, 1, 0, 0, 0x01, 0x00, 0x00, 0x00 };
        return frameText (juce::MemoryBlock (header, sizeof (header)));
    }();

    auto deep = []
    {
        juce::ValueTree root (ids::Network);
        auto t = root;

        // Each step hangs a new node below the last and moves on to it, so the tree is 10000
        // levels deep with one child per level, while the root keeps hold of the whole chain.
        for (int i = 0; i < 10000; ++i)
        {
            juce::ValueTree c (ids::Node);
            t.appendChild (c, nullptr);
            t = c;
        }

        return encodeStoredNetwork (root);
    }();

    // The records fail at different stages: the text, the frame, the tree's depth and the type of
    // the tree. The outcome has to be the same for all of them.
    const std::pair<const char*, juce::String> cases[] = {
        { "bad Base64", "12.not*base64!" },
        { "empty after decoding", "0." },
        { "truncated frame", truncated },
        { "frame stating 2^40 bytes", huge },
        { "tree nested 10000 deep", deep },
        { "not a network tree", encodeStoredNetwork (juce::ValueTree ("Preset")) },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        TestHostFactory library;
        library.entries.push_back ({ "inner", text });
        ScopedHostFactory scope (&library);
        ProjectHolder holder;
        auto* outer = holder.build (networkTree ("outer", node ("outer", "container.chain", { projectNode ("p", "inner") })));

        auto* p = outer->getNodeForId ("p");
        ASSERT_NE (p, nullptr);
        // The node keeps an embedded network even so; it has no root, hence no parameters, and the
        // outer network can treat it like any other project node.
        ASSERT_NE (p->getEmbeddedNetwork(), nullptr);
        EXPECT_EQ (p->getEmbeddedNetwork()->getRootNode(), nullptr);
        EXPECT_EQ (p->getNumParameters(), 0);
        // The error is recorded at the outer network for the node that holds the record, not at
        // the inner one.
        EXPECT_TRUE (hasErrorCode (*outer, p, 8));

        // Blocks pass untouched, and preparing keeps the error.
        EXPECT_EQ (impulseThrough (*outer, 8), 1.0f);
        // Asked again because the impulse above prepared the network, and a successful preparation
        // must not wipe the initialisation error.
        EXPECT_TRUE (hasErrorCode (*outer, p, 8));
    }
}

TEST (ProjectNodeCreation, WithoutAHostFactoryAProjectPathCannotBeCreated)
{
    // Declared before the build, since the message appears while the nodes are created.
    MessageWindowRecorder recorder;
    ProjectHolder holder;
    auto* n = holder.build (networkTree ("outer", node ("outer", "container.chain", { projectNode ("x", "x") })));

    // The one node is missing, but the network around it is still built.
    EXPECT_EQ (n->getNodeForId ("x"), nullptr);
    // The library is listed even with no host factory, so what fails is the creation of the node
    // and not the name of the library.
    EXPECT_TRUE (n->getLibraryIds().contains ("project"));
    ASSERT_FALSE (recorder.messages.isEmpty());
    EXPECT_TRUE (recorder.messages.joinIntoString ("\n").contains ("Can't create node with factory path `project.x`"));
}

TEST (ProjectNodeCreation, AStoredNetworkThatHoldsItselfThroughAnyChainIsRefusedAtTheRepeat)
{
    // Each case: the stored entries (id, children of its chain: entries it
    // holds) and how many networks deep the chain from the outer node's
    // "a" goes before the repeated entry is refused.
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, std::vector<juce::String>>> entries;
        // Counts the networks that are built, not the refused one. For a -> b -> a these are a and
        // b, so 2.
        int depth;
    };

    // In the last case the repeat is b and not the outermost a, so it is not enough to compare
    // with the first network; the whole chain of parents counts. Three refused children side by
    // side still leave a depth of 1.
    const Case cases[] = {
        { "itself", { { "a", { "a" } } }, 1 },
        { "itself three times", { { "a", { "a", "a", "a" } } }, 1 },
        { "a -> b -> a", { { "a", { "b" } }, { "b", { "a" } } }, 2 },
        { "a -> b -> c -> b", { { "a", { "b" } }, { "b", { "c" } }, { "c", { "b" } } }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MessageWindowRecorder recorder;
        TestHostFactory library;

        for (const auto& [id, held] : c.entries)
        {
            auto chain = node (id, "container.chain");
            juce::ValueTree children (ids::Nodes);

            // The names are numbered to keep the ids within a chain distinct; next0 is the one
            // that the walk below follows.
            for (int i = 0; i < (int) held.size(); ++i)
                children.appendChild (projectNode ("next" + juce::String (i), held[(size_t) i]), nullptr);

            chain.appendChild (children, nullptr);

            library.entries.push_back ({ id, encodeStoredNetwork (networkTree (id, chain)) });
        }

        ScopedHostFactory scope (&library);
        ProjectHolder holder;
        auto* outer = holder.build (networkTree ("outer", node ("outer", "container.chain", { projectNode ("p", "a") })));
        ASSERT_NE (outer->getNodeForId ("p"), nullptr);

        int depth = 0;

        // Goes from network to network through next0. A refused node does not exist, so the lookup
        // gives null and the walk ends. For a -> b -> a it counts a, then b, and finds no next0 in
        // b.
        for (auto* n = outer->getNodeForId ("p")->getEmbeddedNetwork(); n != nullptr; ++depth)
        {
            auto* next = n->getNodeForId ("next0");
            n = next != nullptr ? next->getEmbeddedNetwork() : nullptr;
        }

        EXPECT_EQ (depth, c.depth) << recorder.messages.joinIntoString ("\n");
        // Equal to the depth, so the refused entries left no network behind in the holder.
        EXPECT_EQ (holder.getNumEmbeddedNetworks(), c.depth) << "networks built for the chain";
        EXPECT_TRUE (recorder.messages.joinIntoString ("\n").contains ("project."));
    }
}

TEST (ProjectNodeCreation, AChainOfDistinctStoredNetworksStopsAtTheNestingLimit)
{
    // s0 holds s1 holds s2 ...: no entry repeats, the depth limit ends it.
    MessageWindowRecorder recorder;
    TestHostFactory library;
    // Three entries more than the limit, so the chain is ended by the limit and not because the
    // entries run out.
    const int numEntries = EmbeddedNetworkObject::maxNestingDepth + 3;

    for (int i = 0; i < numEntries; ++i)
    {
        const auto id = "s" + juce::String (i);
        // Each entry holds the one after it, and the last is an empty chain, so no lookup of an
        // entry fails.
        const auto chain = i + 1 < numEntries
                               ? node (id, "container.chain", { projectNode ("next", "s" + juce::String (i + 1)) })
                               : node (id, "container.chain");

        library.entries.push_back ({ id, encodeStoredNetwork (networkTree (id, chain)) });
    }

    ScopedHostFactory scope (&library);
    ProjectHolder holder;
    auto* outer = holder.build (networkTree ("outer", node ("outer", "container.chain", { projectNode ("next", "s0") })));

    int depth = 0;

    // The walk starts at the outer network, which is not counted itself; depth goes up once for
    // each inner network found. The node is called "next" on every level, so the same lookup works
    // all the way down.
    for (auto* n = outer; n != nullptr; )
    {
        auto* next = n->getNodeForId ("next");
        n = next != nullptr ? next->getEmbeddedNetwork() : nullptr;
        depth += n != nullptr ? 1 : 0;
    }

    EXPECT_EQ (depth, EmbeddedNetworkObject::maxNestingDepth) << recorder.messages.joinIntoString ("\n");
}

} // namespace nodalis::test
