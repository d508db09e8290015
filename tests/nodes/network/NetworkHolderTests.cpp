// The network holder of scripted modules, the networks' block entry points
// and the libraries a network asks.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/nodes/graph/InterpretedTestSupport.h"
#include "frontend/events/VantorEventBuffer.h"

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <thread>

namespace nodalis::test
{
namespace
{

// A holder of a plain owner whose stored project networks are a map.
struct TestHolder : public DspNetwork::Holder
{
    explicit TestHolder (bool poly = false) : polyphonic (poly) {}

    // The networks go while this class is still whole. By the time the base destructor runs, the
    // owner below is already destroyed and the overrides can no longer be reached.
    ~TestHolder() override { clearAllNetworks(); }

    bool isPolyphonic() const override { return polyphonic; }
    vantor::ProcessorWithScriptingContent* getNetworkOwner() override { return &owner; }

    // An unknown id gives an invalid tree, which means "not installed". A known one gives a handle
    // to the stored data itself, so writing to the result would change the stored network.
    juce::ValueTree getStoredNetwork (const juce::String& id) override
    {
        const auto it = stored.find (id);
        return it != stored.end() ? it->second : juce::ValueTree();
    }

    TestOwner owner;
    std::map<juce::String, juce::ValueTree> stored;
    const bool polyphonic;
};

// Does nothing when called. The tests compare its address to see which voice handler it arrived
// at.
struct TestResetter : public ostrin::Types::VoiceResetter
{
    void handleVoiceReset (bool, int) override {}
    int countActiveVoices() const override { return 0; }
    bool getStateFlag() const override { return false; }
};

// "a": a chain holding a probe gain of 0.5 (built in a holder whose networks
// know the probe library: it is added after the construction and the chain
// then gets its child).
DspNetwork* makeHalvingNetwork (TestHolder& holder)
{
    // Gives the network a chain as its root, still without children. That chain needs no library
    // beyond the built-in ones.
    auto* n = holder.getOrCreate ("a");
    // Has to come before the node is made, because "probe" paths are unknown to the network until
    // then.
    n->registerOwnedFactory (new ProbeFactory (n));
    auto* g = n->createFromValueTree (false, gainNode ("g", 0.5), true);
    // Making the node is not enough, since it starts outside the signal path. Appending its tree
    // to the root's child list puts it into the chain, and a block of 1.0 then comes out as 0.5.
    n->getRootNode()->getValueTree().getOrCreateChildWithName (ids::Nodes, nullptr).appendChild (g->getValueTree(), nullptr);
    return n;
}

// Waits for a bounded time and reports whether the result is there, so that a thread which is
// stuck shows up as a failed expectation with a message.
template <typename F>
bool finishesWithin (std::future<F>& f, int ms = 5000)
{
    return f.wait_for (std::chrono::milliseconds (ms)) == std::future_status::ready;
}

} // namespace

// Follows one id through the holder: the first call builds the network, a later call with the same
// id gives the same object, and both make it the active one.
TEST (NetworkHolder, GetOrCreateBuildsAChainNamedLikeTheNetworkAndMakesItActive)
{
    TestHolder holder;
    auto* a = holder.getOrCreate ("a");
    ASSERT_NE (a, nullptr);

    const auto tree = a->getValueTree();
    EXPECT_EQ (tree.getType(), ids::Network);
    EXPECT_EQ (tree[ids::ID].toString(), "a");
    // The network tree holds a single child, the root node, which carries the id of the network as
    // well.
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType(), ids::Node);
    EXPECT_EQ (tree.getChild (0)[ids::FactoryPath].toString(), "container.chain");
    EXPECT_EQ (tree.getChild (0)[ids::ID].toString(), "a");
    EXPECT_NE (dynamic_cast<ChainNode*> (a->getRootNode()), nullptr);
    EXPECT_EQ (holder.getActiveNetwork(), a);
    // Compares addresses: the network uses the holder's lock rather than one of its own. The
    // threading tests below depend on this, as they lock the holder to stop the network.
    EXPECT_EQ (&a->getProcessLock(), &holder.getNetworkLock());
    EXPECT_EQ (a->getParentHolder(), &holder);

    auto* upper = holder.getOrCreate ("A");
    // Ids are compared with case, so "A" is a second network beside "a".
    EXPECT_NE (upper, a);
    EXPECT_EQ (holder.getActiveNetwork(), upper);

    EXPECT_EQ (holder.getOrCreate ("a"), a);
    EXPECT_EQ (holder.getActiveNetwork(), a);
    // Calling again for "a" has switched the active network but has neither added an entry nor
    // changed the order.
    EXPECT_EQ (holder.getIdList(), juce::StringArray ({ "a", "A" }));

    // A network that outlives its holder does nothing more.
    DspNetwork::Ptr kept;
    {
        TestHolder shortLived;
        kept = shortLived.getOrCreate ("x");
        // Done while the holder lives, so that a missing channel count cannot be the reason why
        // the preparation below has no effect.
        kept->setNumChannels (2);
    }
    // The kept reference holds the network alive, while its link to the holder is cleared. The
    // calls below must then return without touching anything: the last sample of the second
    // channel is still the 1.0 it was filled with.
    EXPECT_EQ (kept->getParentHolder(), nullptr);
    kept->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (kept->isInitialised());
    kept->reset();
    TestBlock block (2, 16);
    kept->process (block.data);
    EXPECT_EQ (block.get (1, 15), 1.0f);
}

TEST (NetworkHolder, SavesDeepCopiesAndRestoresByValueAndByReference)
{
    TestHolder holder;
    juce::ValueTree empty ("Module");
    holder.saveNetworks (empty);
    // A holder without networks leaves the state as it was, so such a module gets no empty
    // "Networks" child.
    EXPECT_FALSE (empty.getChildWithName ("Networks").isValid());

    holder.getOrCreate ("one");
    holder.getOrCreate ("two");
    juce::ValueTree state ("Module");
    // Another child is there first, so the index check below can show that the networks are
    // appended at the end.
    state.appendChild (juce::ValueTree ("Other"), nullptr);
    holder.saveNetworks (state);

    auto saved = state.getChildWithName ("Networks");
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (state.indexOf (saved), state.getNumChildren() - 1);
    ASSERT_EQ (saved.getNumChildren(), 2);
    EXPECT_EQ (saved.getChild (0)[ids::ID].toString(), "one");
    EXPECT_EQ (saved.getChild (1)[ids::ID].toString(), "two");
    // Compares types, properties and children in depth, whereas == on value trees asks whether
    // both handles share the same data.
    EXPECT_TRUE (saved.getChild (0).isEquivalentTo (holder.getNetwork (0)->getValueTree()));

    // The copy does not follow later edits.
    holder.getNetwork (0)->getValueTree().setProperty ("Edited", true, nullptr);
    // Had the state shared the live tree, later edits would slip into a state that is already
    // saved.
    EXPECT_FALSE (saved.getChild (0).hasProperty ("Edited"));

    // Without "Networks" the networks stay.
    holder.restoreNetworks (juce::ValueTree ("Module"));
    // A missing list is read as "nothing stored" and leaves the holder alone. The next step shows
    // the contrast: a list that is present but empty removes the networks and leaves none active.
    EXPECT_EQ (holder.getIdList(), juce::StringArray ({ "one", "two" }));

    // An empty "Networks" removes them all.
    juce::ValueTree none ("Module");
    none.appendChild (juce::ValueTree ("Networks"), nullptr);
    holder.restoreNetworks (none);
    EXPECT_EQ (holder.getNumNetworks(), 0);
    EXPECT_EQ (holder.getActiveNetwork(), nullptr);

    // A full child is used as saved, an "ID"-only child becomes the stored
    // network of that ID, a missing one stays a reference (no root: silent)
    // and is saved back as it came. The last one is active.
    holder.stored["shared"] = networkTree ("shared", node ("shared", "container.chain", { node ("inner", "container.no_midi") }));

    juce::ValueTree mixed ("Module");
    juce::ValueTree list ("Networks");
    // Copied because a value tree has one parent at a time, and this child still belongs to the
    // saved list.
    list.appendChild (saved.getChild (0).createCopy(), nullptr);
    juce::ValueTree reference (ids::Network);
    reference.setProperty (ids::ID, "shared", nullptr);
    list.appendChild (reference, nullptr);
    juce::ValueTree missing (ids::Network);
    missing.setProperty (ids::ID, "notInstalled", nullptr);
    list.appendChild (missing, nullptr);
    mixed.appendChild (list, nullptr);

    holder.restoreNetworks (mixed);
    ASSERT_EQ (holder.getIdList(), juce::StringArray ({ "one", "shared", "notInstalled" }));
    // "inner" occurs in the stored network alone, so finding it proves that the bare reference was
    // replaced by the stored content.
    EXPECT_NE (holder.getNetwork (1)->getNodeForId ("inner"), nullptr);
    // The inequality is about identity: the network works on data of its own, so edits in this
    // module do not reach the stored network.
    EXPECT_NE (holder.getNetwork (1)->getValueTree(), holder.stored["shared"]);
    EXPECT_EQ (holder.getNetwork (2)->getRootNode(), nullptr);
    EXPECT_EQ (holder.getActiveNetwork(), holder.getNetwork (2));

    juce::ValueTree again ("Module");
    holder.saveNetworks (again);
    const auto resaved = again.getChildWithName ("Networks");
    ASSERT_EQ (resaved.getNumChildren(), 3);
    // A reference that was resolved is saved with its whole node tree and no longer depends on the
    // stored network.
    EXPECT_TRUE (resaved.getChild (1).getChildWithName (ids::Node).isValid());
    EXPECT_TRUE (resaved.getChild (2).isEquivalentTo (missing));

    // A state that asks for more networks than a module uses builds the
    // first ones only.
    juce::ValueTree many ("Module");
    juce::ValueTree manyList ("Networks");

    // Ten more than the limit, with ids that tell their position.
    for (int i = 0; i < DspNetwork::Holder::maxNetworks + 10; ++i)
    {
        juce::ValueTree r (ids::Network);
        r.setProperty (ids::ID, "n" + juce::String (i), nullptr);
        manyList.appendChild (r, nullptr);
    }

    many.appendChild (manyList, nullptr);
    holder.restoreNetworks (many);
    ASSERT_EQ (holder.getNumNetworks(), DspNetwork::Holder::maxNetworks);
    // The last network kept has the index just below the limit, so the list was cut at its end and
    // not thinned out elsewhere.
    EXPECT_EQ (holder.getIdList()[DspNetwork::Holder::maxNetworks - 1], "n" + juce::String (DspNetwork::Holder::maxNetworks - 1));
}

// A voice resetter belongs to the polyphonic case. The holder passes it to networks it already has
// and to those it makes later, and an embedded network passes it up instead of keeping it.
TEST (NetworkHolder, VoiceResettersReachOnlyPolyphonicNetworksAndTheOutermostHandler)
{
    TestResetter resetter;

    TestHolder mono (false);
    mono.getOrCreate ("a");
    mono.setVoiceKillerToUse (&resetter);
    // The monophonic holder ignores the call completely: neither the holder nor its network
    // remembers the resetter.
    EXPECT_EQ (mono.getVoiceKiller(), nullptr);
    EXPECT_EQ (mono.getActiveNetwork()->getVoiceHandler().voiceResetter.get(), nullptr);

    TestHolder poly (true);
    auto* first = poly.getOrCreate ("a");
    EXPECT_TRUE (first->isPolyphonic());
    poly.setVoiceKillerToUse (&resetter);
    EXPECT_EQ (poly.getVoiceKiller(), &resetter);
    // This network existed before the resetter was set, so the setter has to visit the networks
    // that are already there.
    EXPECT_EQ (first->getVoiceHandler().voiceResetter.get(), &resetter);

    // A network made afterwards gets it too.
    EXPECT_EQ (poly.getOrCreate ("b")->getVoiceHandler().voiceResetter.get(), &resetter);

    // An embedded network hands it to its outermost network.
    TestOwner owner;
    DspNetwork::Ptr inner (new DspNetwork (&owner, networkTree ("inner", node ("inner", "container.chain")), true));
    // From here on the outer network's voice handler is in charge. The call below on the embedded
    // network therefore replaces the resetter of the outer one, and its own handler stays empty.
    inner->setParentNetwork (first);
    TestResetter other;
    inner->setVoiceKillerToUse (&other);
    EXPECT_EQ (first->getVoiceHandler().voiceResetter.get(), &other);
    EXPECT_EQ (inner->getVoiceHandler().voiceResetter.get(), nullptr);
}

TEST (NetworkProcessing, PreparationKeepsToValidRatesAndRecordsTheRootsErrors)
{
    TestHolder holder;
    auto* n = holder.getOrCreate ("a");
    n->setNumChannels (2);

    // Zero, a negative rate and NaN. NaN needs its own case because each ordered comparison with
    // it is false, so a check for "rate <= 0" alone would let it through.
    for (auto rate : { 0.0, -1.0, std::nan ("") })
    {
        n->prepareToPlay (rate, 512);
        EXPECT_FALSE (n->isInitialised()) << rate;
        // The rejected rate is not recorded either, so the specs cannot show a rate the network
        // was not prepared with.
        EXPECT_EQ (n->getCurrentSpecs().sampleRate, 0.0) << rate;
    }

    n->prepareToPlay (44100.0, 511.9);
    EXPECT_TRUE (n->isInitialised());
    // A fractional block size is cut, not rounded: 511.9 gives 511. Rounding up would promise room
    // for a sample that the caller did not announce.
    EXPECT_EQ (n->getCurrentSpecs().blockSize, 511);

    // Without channels nothing is prepared.
    TestOwner owner;
    DspNetwork::Ptr noChannels (new DspNetwork (&owner, networkTree ("c", node ("c", "container.chain")), false));
    noChannels->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (noChannels->isInitialised());

    // Without a root it is prepared at once.
    DspNetwork::Ptr noRoot (new DspNetwork (&owner, juce::ValueTree (ids::Network).setProperty (ids::ID, "r", nullptr), false));
    noRoot->setNumChannels (2);
    noRoot->prepareToPlay (44100.0, 512);
    // There is no node that could refuse, so the network counts as prepared.
    EXPECT_TRUE (noRoot->isInitialised());

    // A midichain root refuses frames: error 5 for the root, not for the
    // caller, and the network stays unprepared.
    DspNetwork::Ptr midi (new DspNetwork (&owner, networkTree ("m", node ("m", "container.midichain")), false));
    midi->setNumChannels (2);
    // A block size of 1 is what makes this a frame. The root's refusal is caught inside and turned
    // into a recorded error, which is why no exception may arrive here.
    EXPECT_NO_THROW (midi->prepareToPlay (44100.0, 1));
    EXPECT_FALSE (midi->isInitialised());
    const auto errors = midi->getErrorList().getErrorsFor (midi->getRootNode());
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].code, 5);

    // A later valid preparation clears it.
    midi->prepareToPlay (44100.0, 64);
    EXPECT_TRUE (midi->isInitialised());
    // The same network is prepared again with 64 samples. The old error has to go, because a
    // recorded node error keeps blocks from being processed.
    EXPECT_FALSE (midi->getErrorList().hasErrors());
}

// Errors raised by the nodes carry their own codes. An ordinary C++ exception from the root has
// none and is recorded under code 8, and it must not leave prepareToPlay either.
TEST (NetworkProcessing, AnythingElseTheRootThrowsIsErrorEight)
{
    struct Throwing : public ProbeLog
    {
        using ProbeLog::ProbeLog;
        // A standard exception, standing for anything the network does not know as a node error.
        void prepare (PrepareSpecs) override { throw std::runtime_error ("broken"); }
    };

    struct ThrowingFactory : public NodeFactory
    {
        explicit ThrowingFactory (DspNetwork* n) : NodeFactory (n)
        {
            monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new Throwing (net, t); }, "throwing" });
        }
        juce::Identifier getId() const override { return "probe"; }
    };

    // The root itself is of the test's own type, so the factory has to be known before the root
    // can be built. It is therefore handed over as a function instead of being registered
    // afterwards.
    TestNetwork net (networkTree ("t", node ("t", "probe.throwing")), false, nullptr,
                     [] (DspNetwork* n) { return new ThrowingFactory (n); });
    net->setNumChannels (2);
    EXPECT_NO_THROW (net->prepareToPlay (44100.0, 64));
    EXPECT_FALSE (net->isInitialised());
    // Exactly one entry, filed under the root, since that is the node whose preparation failed.
    ASSERT_EQ (net->getErrorList().getErrorsFor (net->getRootNode()).size(), 1);
    EXPECT_EQ (net->getErrorList().getErrorsFor (net->getRootNode())[0].code, 8);
}

// A block is either processed completely or left as it came. The conditions are tested one after
// another on the same network, and the recorded error comes last because it keeps later blocks
// dry.
TEST (NetworkProcessingThreads, BlocksPassUntouchedUnlessTheNetworkMayRun)
{
    TestHolder holder;
    auto* n = makeHalvingNetwork (holder);

    // Checks the first sample of the first channel and the last sample of the second, which
    // catches a block that was processed in part.
    auto isDry = [] (TestBlock& b) { return b.get (0, 0) == 1.0f && b.get (1, 63) == 1.0f; };

    {
        TestBlock b (2, 64);
        n->process (b.data);
        EXPECT_TRUE (isDry (b)) << "before the preparation";
    }

    // The channel count goes first, because a network without channels is not prepared.
    n->setNumChannels (2);
    n->prepareToPlay (44100.0, 64);

    {
        TestBlock b (2, 64);
        n->process (b.data);
        EXPECT_EQ (b.get (0, 0), 0.5f);
        EXPECT_EQ (b.get (1, 63), 0.5f);
    }

    // Another thread writes: the block passes dry; on the writer's thread it
    // runs.
    {
        // Two signals between the threads: locked tells the test that the writer holds the lock,
        // release tells the writer that the block is done. Without the first, the block could run
        // before the lock is taken and the test would depend on timing.
        std::promise<void> locked, release;
        auto releaseFuture = release.get_future();
        std::thread writer ([&]
        {
            vantor::SpinReadWriteLock::ScopedWrite sl (holder.getNetworkLock());
            locked.set_value();
            // Limited to ten seconds, so the writer ends by itself even if the signal does not
            // come.
            releaseFuture.wait_for (std::chrono::seconds (10));
        });

        // The outcome is kept and asserted later. A failing ASSERT returns from the test at once,
        // and destroying a thread that has not been joined ends the whole program.
        const bool writerHoldsTheLock = locked.get_future().wait_for (std::chrono::seconds (10)) == std::future_status::ready;
        TestBlock b (2, 64);
        n->process (b.data);
        release.set_value();
        writer.join();
        // Checked before the block is judged: without the lock being held, the dry result below
        // would mean nothing.
        ASSERT_TRUE (writerHoldsTheLock) << "the writer thread did not take the lock within 10 s";
        EXPECT_TRUE (isDry (b)) << "while another thread writes";
    }

    {
        // The lock is held by the same thread that processes. The network may run then, so taking
        // the lock for processing must neither fail nor block on its own thread's write lock.
        vantor::SpinReadWriteLock::ScopedWrite sl (holder.getNetworkLock());
        TestBlock b (2, 64);
        n->process (b.data);
        EXPECT_EQ (b.get (0, 0), 0.5f) << "on the writer's thread";
    }

    // The buffer overload.
    {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 64);
        vantor::VantorEventBuffer events;
        // Goes through the overload that takes an audio buffer and events. The event buffer is
        // empty, and the result has to be the same half gain as above.
        n->process (buffer, events);
        EXPECT_EQ (buffer.getSample (1, 10), 0.5f);
    }

    // A recorded node error: dry.
    n->getErrorList().addError (n->getRootNode(), { 4, 0, 0 });
    {
        TestBlock b (2, 64);
        n->process (b.data);
        EXPECT_TRUE (isDry (b)) << "with a node error";
    }
}

// The probe node counts its calls, so the test can tell a second preparation or a skipped reset
// from one that took place.
TEST (NetworkProcessingThreads, ChannelChangesPrepareAgainAndResetsOffTheMessageThreadNeverWait)
{
    TestHolder holder;
    auto* n = holder.getOrCreate ("a");
    n->registerOwnedFactory (new ProbeFactory (n));
    auto* log = dynamic_cast<ProbeLog*> (n->create ("probe.log", "log").getObject());
    // create leaves the node outside the signal path. Without being in the chain it would not
    // receive the preparations and resets of the root.
    n->getRootNode()->getValueTree().getOrCreateChildWithName (ids::Nodes, nullptr).appendChild (log->getValueTree(), nullptr);

    n->setNumChannels (2);
    n->prepareToPlay (48000.0, 128);
    // Taken as a starting point, so the checks below do not depend on how often the first
    // preparation reaches the node.
    const auto numPrepares = log->prepares.size();

    n->setNumChannels (2);
    // Setting the count it already has must not prepare again, which would disturb a network that
    // is running.
    EXPECT_EQ (log->prepares.size(), numPrepares);

    n->setNumChannels (1);
    // A real change prepares once more by itself, with the new channel count and the rate and
    // block size remembered from the last call.
    ASSERT_EQ (log->prepares.size(), numPrepares + 1);
    EXPECT_EQ (log->prepares.back().numChannels, 1);
    EXPECT_EQ (log->prepares.back().sampleRate, 48000.0);
    EXPECT_EQ (log->prepares.back().blockSize, 128);

    // On another thread: skipped while a writer holds the lock, done when
    // it is free.
    auto resetOnAnotherThread = [n]
    {
        // The launch policy is needed: by default the library may run the task later on the
        // waiting thread, and the reset would then not come from another thread.
        auto f = std::async (std::launch::async, [n] { n->reset(); });
        return finishesWithin (f);
    };

    int resets = log->resets;
    {
        vantor::SpinReadWriteLock::ScopedWrite sl (holder.getNetworkLock());
        EXPECT_TRUE (resetOnAnotherThread()) << "the reset on another thread did not end within 5 s (it waited for the writer)";
    }
    // The reset returned in time but did not reach the node. It was dropped and not postponed, as
    // the count after the next call shows.
    EXPECT_EQ (log->resets, resets);

    EXPECT_TRUE (resetOnAnotherThread()) << "the reset on another thread did not end within 5 s";
    // One more than before, so this reset alone arrived and none was caught up from the locked
    // phase.
    EXPECT_EQ (log->resets, resets + 1);

    // On the message thread it waits for the lock and resets.
    n->reset();
    EXPECT_EQ (log->resets, resets + 2);
}

// Renders a block, saves the holder's state, rebuilds the network from it in a second holder and
// renders the same input again.
TEST (NetworkProcessing, TheSavedStateRendersTheSameInASecondHolder)
{
    TestHolder first;
    auto* n = makeHalvingNetwork (first);
    n->setNumChannels (2);
    n->prepareToPlay (44100.0, 32);

    // A level other than the default 1.0, so an output of 0.4 can be told from the other tests'
    // values.
    TestBlock a (2, 32, 0.8f);
    n->process (a.data);

    juce::ValueTree state ("Module");
    first.saveNetworks (state);

    // Restored into a second holder; its network's root is built again
    // once the probe library is there (as TestNetwork does).
    TestHolder second;
    // The second holder does not know the probe library yet, so the gain in the restored tree
    // cannot be made at this point. The steps below build the root a second time.
    second.restoreNetworks (state);
    ASSERT_EQ (second.getIdList(), juce::StringArray ("a"));
    auto* restored = second.getActiveNetwork();
    ASSERT_NE (restored, nullptr);
    // The first root would still hold the id "a". A forced creation gives a fresh number to an id
    // that is taken, so the rebuilt root would not keep its name.
    restored->getNodeList().clear();
    restored->registerOwnedFactory (new ProbeFactory (restored));
    auto tree = restored->getValueTree();
    auto rootTree = tree.getChildWithName (ids::Node);
    restored->setRootNode (restored->createFromValueTree (false, rootTree, true));
    const auto index = tree.indexOf (rootTree);
    // Taking the root's tree out and putting it back at the same index leaves the content as it
    // was, but listeners of the tree hear a removal and an addition for the newly built nodes.
    tree.removeChild (rootTree, nullptr);
    tree.addChild (rootTree, index, nullptr);
    // Makes sure the gain exists now. Without it the chain would pass the block dry and the
    // comparison would fail for a less obvious reason.
    ASSERT_NE (restored->getNodeForId ("g"), nullptr);

    restored->setNumChannels (2);
    restored->prepareToPlay (44100.0, 32);
    TestBlock b (2, 32, 0.8f);
    restored->process (b.data);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (a.get (c, i), b.get (c, i)) << c << " " << i;

    // Equality of the two blocks alone would also hold if neither were processed. 0.8 * 0.5 = 0.4
    // shows that the gain was applied.
    EXPECT_FLOAT_EQ (b.get (0, 0), 0.4f);
}

TEST (NodeLibraries, OrderPathsAndTheProjectLibrary)
{
    TestOwner owner;
    const juce::StringArray builtIn ({ "container", "core", "math", "envelope", "routing", "analyse", "fx", "control",
                                       "dynamics", "filters", "jdsp" });

    MessageWindowRecorder recorder;
    // A plain owner has no project library, so the child's path is unknown while the chain around
    // it is still built.
    DspNetwork::Ptr plain (new DspNetwork (&owner, networkTree ("p", node ("p", "container.chain", { node ("x", "project.x") })), false));
    EXPECT_EQ (plain->getLibraryIds(), builtIn);
    EXPECT_EQ (recorder.messages,
               juce::StringArray ("Error: Error at node `p`:  \n> Can't create node with factory path `project.x`"));
    EXPECT_TRUE (plain->create ("project.x", "").isVoid());

    TestHolder holder;
    auto expected = builtIn;
    expected.add ("project");
    // A holder adds the project library behind the built-in ones, so a project cannot take over
    // the path of a built-in node.
    EXPECT_EQ (holder.getOrCreate ("h")->getLibraryIds(), expected);

    // "a.b.c" asks library a for "b.c"; a pair lists only its single-voice
    // item and gives its 256-voice build only where polyphony was asked in a
    // polyphonic network.
    struct Library : public NodeFactory
    {
        explicit Library (DspNetwork* n) : NodeFactory (n)
        {
            // Gives a node maker that remembers its tag by value, so each entry below leaves its
            // own mark in the tree of the node it makes.
            auto make = [] (const char* tag)
            {
                return [tag] (DspNetwork* net, juce::ValueTree t) -> NodeBase*
                {
                    t.setProperty ("Made", tag, nullptr);
                    return new ProbeLog (net, t);
                };
            };

            // The item id itself contains a dot. The path is therefore split at the first dot:
            // library "a", item "b.c".
            monoNodes.add ({ make ("dotted"), "b.c" });
            polyNodes.add ({ make ("poly"), "pair" });
            monoNodes.add ({ make ("mono"), "pair" });
            // A polyphonic item without a single-voice partner. It must not show up in the module
            // list.
            polyNodes.add ({ make ("polyOnly"), "onlyPoly" });
        }
        juce::Identifier getId() const override { return "a"; }
    };

    // Listing the modules needs no network, so null will do here. No node is made with this
    // instance.
    Library library (nullptr);
    EXPECT_EQ (library.getModuleList(), juce::StringArray ({ "a.b.c", "a.pair" }));

    for (auto poly : { false, true })
    {
        TestHolder h (poly);
        auto* n = h.getOrCreate ("n");
        n->registerOwnedFactory (new Library (n));

        auto* dotted = n->createFromValueTree (poly, node ("d", "a.b.c"), true);
        ASSERT_NE (dotted, nullptr);
        EXPECT_EQ (dotted->getValueTree()["Made"].toString(), "dotted");

        // Of the four combinations just one gives "poly": a polyphonic network that is also asked
        // for polyphony. Either condition alone gives "mono".
        for (auto asked : { false, true })
        {
            auto* p = n->createFromValueTree (asked, node ("p", "a.pair"), true);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getValueTree()["Made"].toString(), poly && asked ? "poly" : "mono") << poly << asked;
        }

        // Wrong case, no dot, no item and no library name. The last path does name a library that
        // exists here, but the holder has no stored network "x", so it fails as well.
        for (auto path : { "Container.chain", "core", "core.", ".x", "project.x" })
            EXPECT_EQ (n->createFromValueTree (poly, node ("x", path), true), nullptr) << path;
    }
}

TEST (NodeLibraries, TheContainerRows)
{
    TestOwner owner;
    DspNetwork::Ptr n (new DspNetwork (&owner, networkTree ("r", node ("r", "container.chain")), false));
    // Supplies the modulation source that the last part of this test puts into the locked chain.
    n->registerOwnedFactory (new InterpretedFactory (n.get()));

    // In the library's order.
    const std::vector<std::tuple<const char*, const char*, juce::uint32>> rows {
        { "chain", "A container for serial processing of nodes", 0 },
        { "split", "Processes each node independently and sums up the output.", 0 },
        { "multi", "Process every channel with a different child node", 0 },
        { "modchain", "a serial chain optimized for modulation sources", 0xffbe952c },
        { "midichain", "Sends MIDI events to child nodes", 0xffc65638 },
        { "frame1_block", "Per sample processing for 1 audio channels", 0 },
        { "frame2_block", "Per sample processing for 2 audio channels", 0 },
        { "framex_block", "Enables per sample processing for the child nodes.", 0 },
        { "oversample2x", "Processes the child nodes with a higher samplerate", 0 },
        { "oversample4x", "Processes the child nodes with a higher samplerate", 0 },
        { "oversample8x", "Processes the child nodes with a higher samplerate", 0 },
        { "oversample16x", "Processes the child nodes with a higher samplerate", 0 },
        { "oversample", "Processes the child nodes with a higher samplerate", 0 },
        { "fix8_block", "Split the audio signal into fixed length chunks of 8 samples.", 0 },
        { "fix16_block", "Split the audio signal into fixed length chunks of 16 samples.", 0 },
        { "fix32_block", "Split the audio signal into fixed length chunks of 32 samples.", 0 },
        { "fix64_block", "Split the audio signal into fixed length chunks of 64 samples.", 0 },
        { "fix128_block", "Split the audio signal into fixed length chunks of 128 samples.", 0 },
        { "fix256_block", "Split the audio signal into fixed length chunks of 256 samples.", 0 },
        { "fix_blockx", "Split the audio signal into adjustable fixed length chunks", 0 },
        { "dynamic_blocksize", "A container that processes its childnode with a dynamic buffer size", 0 },
        { "offline", "", 0 },
        { "repitch", "Resamples the audio signal and processes its child nodes with a different sample rate", 0 },
        { "clone", "An array of equal nodes with dynamic resizing", 0xff949494 },
        { "no_midi", "Prevents child nodes from processing MIDI events", 0 },
        { "soft_bypass", "Allows soft bypassing without clicks", 0 },
        { "sidechain", "Creates a empty audio by duplicating the channel amount for sidechain routing.", 0 },
        { "branch", "Processes a single child based on the branch index", 0 },
    };

    // A separate instance beside the one inside the network, used to read the lists directly.
    NodeContainerFactory library (n.get());
    EXPECT_EQ (library.polyNodes.size(), 0);

    juce::StringArray order;

    for (const auto& row : rows)
        order.add ("container." + juce::String (std::get<0> (row)));

    // Compares the whole list with the table, so a type that is added, dropped or moved fails
    // here.
    EXPECT_EQ (library.getModuleList(), order);

    for (const auto& [id, description, colour] : rows)
    {
        EXPECT_TRUE (library.getModuleList().contains ("container." + juce::String (id))) << id;
        auto* c = dynamic_cast<NodeBase*> (n->create ("container." + juce::String (id), "").getObject());
        ASSERT_NE (c, nullptr) << id;
        EXPECT_EQ (c->getNodeDescription(), description) << id;
        EXPECT_EQ (dynamic_cast<NodeContainer*> (c)->getContainerColour(), colour) << id;

        auto* container = dynamic_cast<NodeContainer*> (c);
        // The index equal to the number of children is one past the last, and gives a void var.
        // DspNetwork::getValueAt differs: there an index out of range gives an object var holding
        // null.
        EXPECT_TRUE (container->getValueAt (container->getNodeList().size()).isVoid()) << id;
    }

    // A second look at the table itself, its length and both ends, so that an edit of the rows
    // cannot silently change what is covered.
    ASSERT_EQ (order.size(), 28);
    EXPECT_EQ (order.joinIntoString (",").upToFirstOccurrenceOf (",container.frame1", false, false),
               "container.chain,container.split,container.multi,container.modchain,container.midichain");
    EXPECT_TRUE (order.joinIntoString (",").endsWith ("container.soft_bypass,container.sidechain,container.branch"));

    // Built-in parameters: the clone, repitch, dynamic block-size, branch
    // and the variable oversampling containers.
    const juce::StringArray withFixedParameters { "dynamic_blocksize", "repitch", "clone", "branch", "oversample" };

    for (const auto& row : rows)
    {
        const juce::String id (std::get<0> (row));
        auto* c = dynamic_cast<NodeContainer*> (n->create ("container." + id, "").getObject());
        ASSERT_NE (c, nullptr) << id;
        // Works in both directions: the listed types must have fixed parameters and the others
        // must not. The match is on the whole id, so "oversample" does not cover "oversample2x".
        EXPECT_EQ (c->hasFixedParameters(), withFixedParameters.contains (id)) << id;
    }

    // Every type exists in a polyphonic network as well.
    TestOwner polyOwner;
    DspNetwork::Ptr poly (new DspNetwork (&polyOwner, networkTree ("r", node ("r", "container.chain")), true));

    for (const auto& row : rows)
    {
        const juce::String id (std::get<0> (row));
        auto* c = poly->createFromValueTree (true, node ("p" + id, "container." + id), true);
        ASSERT_NE (c, nullptr) << id;
        // The polyphonic network asks for the polyphonic build although the library has none, and
        // has to get the same container as a monophonic one.
        EXPECT_EQ (c->getNodeDescription(), juce::String (std::get<1> (row))) << id;
    }

    // Only the listed piece sizes exist.
    for (auto path : { "container.fix512_block", "container.fix4_block", "container.oversample3x" })
        EXPECT_EQ (n->createFromValueTree (false, node ("x", path), true), nullptr) << path;

    // Locked: 256 x 70 with a locked modulation node, 128 x 32 without.
    auto* chain = dynamic_cast<NodeBase*> (n->create ("container.chain", "locked").getObject());
    auto* container = dynamic_cast<NodeContainer*> (chain);
    chain->getValueTree().setProperty (ids::Locked, true, nullptr);
    // Measured before the modulation node exists, which gives the small area. The larger one at
    // the end then has the new child as its sole cause.
    EXPECT_EQ (chain->getExtraComponentArea(), juce::Rectangle<int> (0, 0, 128, 32));

    juce::ValueTree modTree (ids::Node);
    modTree.setProperty (ids::ID, "lm", nullptr);
    modTree.setProperty (ids::FactoryPath, "interp.mod", nullptr);
    // Made under a path the library knows. The path in its tree is changed afterwards, which
    // affects how the node is found but not what it is.
    auto* mod = n->createFromValueTree (false, modTree, true);
    ASSERT_NE (mod, nullptr);
    // The graph finds it by the "locked_mod" in its path.
    mod->getValueTree().setProperty (ids::FactoryPath, "control.locked_mod", nullptr);
    // The search for the locked modulation node looks among the container's children, so the node
    // has to be appended before it can be found.
    container->getNodeTree().appendChild (mod->getValueTree(), nullptr);
    EXPECT_EQ (container->getLockedModNode(), dynamic_cast<ModulationSourceNode*> (mod));
    EXPECT_EQ (chain->getExtraComponentArea(), juce::Rectangle<int> (0, 0, 256, 70));
}

} // namespace nodalis::test
