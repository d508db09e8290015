// The send and receive nodes with their cable, and the local cables.

#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "ui/infrastructure/ValueTreeHelpers.h"

#include <gtest/gtest.h>

namespace nodalis::test
{

using Send = routing::send<cable::dynamic>;
using Receive = routing::receive<cable::dynamic>;

namespace
{
// The text is the send's list of target receives, their IDs separated by semicolons. Left out, it
// is empty and the send starts without a target.
juce::ValueTree sendNode (const juce::String& id, const juce::String& connection = {})
{
    return routingNode (id, "send", { { "Connection", connection } });
}

// Reads the text from the cable object rather than from the node tree, so the tests see what the
// running send holds. The ID has to belong to a send.
juce::String connectionOf (RoutingNetwork& net, const juce::String& id)
{
    return net.object<Send> (id).cable.getConnectionText();
}
} // namespace

TEST (SendReceiveNodes, BuffersFollowThePreparation)
{
    // The last number is the block size. One sample per block puts the cable in frame mode, which
    // needs no block buffer, hence the zero allocation below.
    RoutingNetwork net ({ sendNode ("tx") }, { false, 2, 44100.0, 1 });
    auto& c = net.object<Send> ("tx").cable;

    EXPECT_TRUE (c.isFrameMode());
    EXPECT_EQ (c.getNumAllocated(), 0);

    net->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (c.isFrameMode());
    // Two channels of 512 samples give 1024. This is an ASSERT because the pointer arithmetic and
    // the sample loop below rely on the buffer being there.
    ASSERT_EQ (c.getNumAllocated(), 1024);
    EXPECT_EQ (c.getChannel (0).size, 512);
    // Both channels share one allocation, laid end to end, so channel 1 starts exactly one block
    // length after channel 0.
    EXPECT_EQ (c.getChannel (1).data, c.getChannel (0).data + 512);

    for (int i = 0; i < 2; ++i)
        for (int s = 0; s < 512; ++s)
            ASSERT_EQ (c.getChannel (i).data[s], 0.0f);

    // More channels than a cable carries are refused.
    PrepareSpecs wide { 44100.0, 64, 17, nullptr };

    // The refusal comes as a thrown Error, not as a return value, so a prepare that returns
    // normally has to be turned into a failure by hand.
    try
    {
        c.prepare (wide);
        FAIL() << "17 channels were accepted";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, 3);
    }
}

TEST (SendReceiveNodes, AReceiveHearsThePreviousOrTheCurrentBlockOfItsSend)
{
    struct Case
    {
        bool receiveFirst;
        float expectedSecondBlock;
    };

    // Blocks of 1, then 1: a receive before its send adds the send's last
    // block (which the receive's own output was); after it the current one.
    for (auto c : { Case { true, 2.0f }, Case { false, 2.0f } })
    {
        auto rx = routingNode ("rx", "receive");
        auto tx = sendNode ("tx", "rx");
        // A bare brace list cannot be an operand of the conditional operator, so both branches
        // spell out the list type. The order in the list is the processing order, which is what
        // the two cases vary.
        RoutingNetwork net (c.receiveFirst ? std::initializer_list<juce::ValueTree> { rx, tx }
                                           : std::initializer_list<juce::ValueTree> { tx, rx });
        // The send's text "rx" becomes a real connection when the deferred functions run. Without
        // this call the receive would still be unconnected at the check below.
        net->runDeferredInitFunctions();
        net.setValue ("rx", "Feedback", 1.0);
        ASSERT_TRUE (net.object<Receive> ("rx").isConnected());

        auto first = net.block (1.0f);
        net.process (first);
        // With the receive first, the cable is still silent: 1 + 0 = 1. With the send first, the
        // cable already holds this block: 1 + 1 = 2.
        EXPECT_EQ (first.getSample (0, 0), c.receiveFirst ? 1.0f : 2.0f);

        auto second = net.block (1.0f);
        net.process (second);
        // Receive first: the cable holds the 1 sent in the first block, so 1 + 1 = 2. Both orders
        // therefore agree here and differ in the first block alone. The sample is taken from the
        // other channel and late in the block, so a cable that served just the start of channel 0
        // would not pass.
        EXPECT_EQ (second.getSample (1, 63), c.receiveFirst ? c.expectedSecondBlock : 2.0f);
    }
}

TEST (SendReceiveNodes, ConnectingKeepsTheListSortedAndMovesAReceiveAway)
{
    RoutingNetwork net ({ sendNode ("tx"), sendNode ("other"), routingNode ("r2", "receive"), routingNode ("r10", "receive"),
                          routingNode ("a1", "receive") });
    auto& c = net.object<Send> ("tx").cable;

    for (auto id : { "r2", "r10", "a1" })
        c.connect (net.object<Receive> (id), true);

    // Names added earlier are in order while the newest, a1, still stands at the end; the deferred
    // functions finish the sorting. The order is by character, not by number, so r10 comes before
    // r2.
    EXPECT_EQ (connectionOf (net, "tx"), "r10;r2;a1");
    net->runDeferredInitFunctions();
    EXPECT_EQ (connectionOf (net, "tx"), "a1;r10;r2");

    // Connecting a receive that is already listed must leave the text alone, without a second
    // entry.
    c.connect (net.object<Receive> ("a1"), true);
    EXPECT_EQ (connectionOf (net, "tx"), "a1;r10;r2");

    // Moving r2 to another send takes it out of this list.
    net.object<Send> ("other").cable.connect (net.object<Receive> ("r2"), true);
    // The text changes within the connect call itself; no deferred run is needed for a receive to
    // leave its former send.
    EXPECT_EQ (connectionOf (net, "tx"), "a1;r10");
    EXPECT_EQ (connectionOf (net, "other"), "r2");
    EXPECT_EQ (net.object<Receive> ("r2").getSource(), &net.object<Send> ("other").cable);

    // Passing false disconnects. It has to clear both sides: the name in the send's text and the
    // source held by the receive.
    c.connect (net.object<Receive> ("r10"), false);
    EXPECT_EQ (connectionOf (net, "tx"), "a1");
    EXPECT_FALSE (net.object<Receive> ("r10").isConnected());
}

// Undo and redo of connections made as the editor makes them (one
// transaction each): a receive connected, then moved to another send.
TEST (SendReceiveNodes, UndoAndRedoPutTheReceiveBackOnThePreviousSend)
{
    RoutingNetwork net ({ sendNode ("tx"), sendNode ("other"), routingNode ("rx", "receive") });
    net->runDeferredInitFunctions();
    // Switched on after the initial connections are resolved, so the history starts with the two
    // connects below.
    net->setUndoEnabled (true);
    auto* um = net->getUndoManager();
    ASSERT_NE (um, nullptr);

    auto& tx = net.object<Send> ("tx").cable;
    auto& other = net.object<Send> ("other").cable;
    auto& rx = net.object<Receive> ("rx");

    um->beginNewTransaction();
    tx.connect (rx, true);
    um->beginNewTransaction();
    // This one call removes rx from the first send and adds it to the second. Both changes land in
    // the same transaction, so a single undo has to reverse both.
    other.connect (rx, true);
    um->beginNewTransaction();

    struct Step
    {
        bool undo;
        cable::dynamic* source; // null: not connected
        const char* txText;
        const char* otherText;
    };

    // The walk starts with rx on "other". Two undos go back over the move and the first connect,
    // two redos repeat them, and the last undo leaves rx on "tx", which the checks after the loop
    // build on.
    for (const auto& step : { Step { true, &tx, "rx", "" }, Step { true, nullptr, "", "" }, Step { false, &tx, "rx", "" },
                              Step { false, &other, "", "rx" }, Step { true, &tx, "rx", "" } })
    {
        SCOPED_TRACE (juce::String (step.undo ? "undo to " : "redo to ") + step.txText + "/" + step.otherText);
        ASSERT_TRUE (step.undo ? um->undo() : um->redo());

        EXPECT_EQ (connectionOf (net, "tx"), step.txText);
        EXPECT_EQ (connectionOf (net, "other"), step.otherText);
        EXPECT_EQ (rx.isConnected(), step.source != nullptr);

        if (step.source != nullptr)
            EXPECT_EQ (rx.getSource(), step.source);

        // The text and the list of receivers are separate state. Counting the receivers catches an
        // undo that restores the text but leaves a stale receive behind in the other cable.
        EXPECT_EQ (tx.getNumReceivers(), step.source == &tx ? 1 : 0);
        EXPECT_EQ (other.getNumReceivers(), step.source == &other ? 1 : 0);
    }

    // The queue holds nothing that would redo a step later.
    net->runDeferredInitFunctions();
    EXPECT_EQ (rx.getSource(), &tx);
    EXPECT_EQ (connectionOf (net, "other"), "");
}

// A renamed receive stays its send's target: the text follows the rename (in
// its undo step), a reloaded copy of the network still connects the pair,
// and undo and redo bring both names back with the pair connected.
TEST (SendReceiveNodes, ARenamedReceiveKeepsItsSendAcrossSaveAndUndo)
{
    // "b" names no node in this network. Its text has to survive the rename unchanged, as does the
    // entry "a" beside the renamed one.
    RoutingNetwork net ({ sendNode ("tx", "a;rx"), sendNode ("other", "b"), routingNode ("rx", "receive"),
                          routingNode ("a", "receive") });
    net->runDeferredInitFunctions();
    net->setUndoEnabled (true);
    auto* um = net->getUndoManager();
    ASSERT_NE (um, nullptr);
    ASSERT_EQ (net.object<Receive> ("rx").getSource(), &net.object<Send> ("tx").cable);

    // A ValueTree is a shared handle, so this one still shows the node's current ID after the
    // rename, when looking the node up as "rx" no longer works.
    auto rxTree = net["rx"]->getValueTree();
    um->beginNewTransaction();
    rxTree.setProperty (ids::ID, "renamed", um);
    // The transaction is closed before the deferred functions run. The loop further down expects
    // one undo to bring back both the ID and the text, so both changes have to belong to the step
    // that ends here.
    um->beginNewTransaction();
    net->runDeferredInitFunctions();

    EXPECT_EQ (connectionOf (net, "tx"), "a;renamed");
    EXPECT_EQ (connectionOf (net, "other"), "b");
    EXPECT_EQ (net.object<Receive> ("renamed").getSource(), &net.object<Send> ("tx").cable);

    // The stored tree, built again: the signal still passes.
    std::vector<juce::ValueTree> saved;

    // A ValueTree can have just one parent, so the children are copied before they go into a
    // second network. The copies also keep the renamed state whatever undo does to the original.
    for (auto child : net->getValueTree().getChildWithName (ids::Node).getChildWithName (ids::Nodes))
        saved.push_back (child.createCopy());

    RoutingNetwork reloaded (saved);
    reloaded->runDeferredInitFunctions();
    ASSERT_EQ (reloaded.object<Receive> ("renamed").getSource(), &reloaded.object<Send> ("tx").cable);
    reloaded.setValue ("renamed", "Feedback", 1.0);

    auto b = reloaded.block (1.0f);
    reloaded.process (b);
    // The input of 1 plus the cable's 1 at full feedback gives 2. The receive "a" hangs on the
    // same send but keeps its default feedback, which must add nothing to this sum.
    EXPECT_EQ (b.getSample (0, 0), 2.0f) << "the send's signal did not reach the renamed receive";

    for (auto undo : { true, false, true })
    {
        SCOPED_TRACE (undo ? "undo" : "redo");
        ASSERT_TRUE (undo ? um->undo() : um->redo());
        const auto* id = undo ? "rx" : "renamed";
        EXPECT_EQ (rxTree[ids::ID].toString(), id);
        EXPECT_EQ (connectionOf (net, "tx"), juce::String ("a;") + id);
        EXPECT_EQ (net.object<Receive> (id).getSource(), &net.object<Send> ("tx").cable);
        // Still "a" and the renamed receive: changing the name back and forth must not leave a
        // second entry for the same node.
        EXPECT_EQ (net.object<Send> ("tx").cable.getNumReceivers(), 2);
    }

    // The last step was an undo, so the names are back to "rx". Work still queued from the rename
    // must not apply "renamed" again.
    net->runDeferredInitFunctions();
    EXPECT_EQ (connectionOf (net, "tx"), "a;rx");
    EXPECT_EQ (net.object<Receive> ("rx").getSource(), &net.object<Send> ("tx").cable);
}

// A node made with the ID of a listed receive gets another ID: the texts
// keep naming the receive they named. A pasted pair follows its new IDs,
// each entry of the send's list on its own.
TEST (SendReceiveNodes, ANewNodeOrAPastedPairLeavesTheOtherTextsAlone)
{
    RoutingNetwork net ({ sendNode ("tx", "a;rx"), routingNode ("rx", "receive"), routingNode ("a", "receive") });
    net->runDeferredInitFunctions();

    // The ID "rx" is taken, so the new node has to give way. Were the existing receive renamed
    // instead, the send's text would follow it.
    auto* made = net->createFromValueTree (false, routingNode ("rx", "receive"), true);
    ASSERT_NE (made, nullptr);
    EXPECT_NE (made->getId(), "rx");
    EXPECT_EQ (connectionOf (net, "tx"), "a;rx");

    juce::StringPairArray changes;
    // Nothing is added to the network here: the call returns a tree with fresh IDs and fills the
    // map from old ID to new ID.
    const auto pasted = net->prepareTreeForPaste (
        node ("chain", "container.chain", { sendNode ("tx", "a;rx"), routingNode ("rx", "receive"), routingNode ("a", "receive") }),
        changes, true);
    const auto pastedSend = pasted.getChildWithName (ids::Nodes).getChild (0);
    // The pasted send exists only as a tree, with no node object to ask, so its text is read from
    // the stored Connection property.
    const auto text = pastedSend.getChildWithName (ids::Properties).getChildWithProperty (ids::ID, "Connection")[ids::Value].toString();
    EXPECT_EQ (text, changes["a"] + ";" + changes["rx"]);
    // Shows that the ID really changed. Had the map led from "rx" to "rx", the comparison above
    // would pass without any rewriting.
    EXPECT_NE (changes["rx"], "rx");
    EXPECT_EQ (connectionOf (net, "tx"), "a;rx");
}

TEST (SendReceiveNodes, ConnectionTextsResolveOnceAndWaitForMissingReceives)
{
    // The list has an empty entry and names rx twice. Both must be tolerated: the empty entry is
    // skipped and the repeated name gives one receiver, not two.
    RoutingNetwork net ({ sendNode ("tx", "rx;;rx"), routingNode ("rx", "receive") });
    net->runDeferredInitFunctions();

    auto& c = net.object<Send> ("tx").cable;
    EXPECT_EQ (c.getNumReceivers(), 1);
    EXPECT_TRUE (net.object<Receive> ("rx").isConnected());

    // A text naming no receive stays queued.
    RoutingNetwork missing ({ sendNode ("tx", "nobody") });
    const auto queued = missing->getNumDeferredInitFunctions();
    missing->runDeferredInitFunctions();
    // The equality below would also hold for an empty queue before and after, so this makes sure
    // that something is in fact waiting.
    EXPECT_GE (missing->getNumDeferredInitFunctions(), 1);
    EXPECT_EQ (missing->getNumDeferredInitFunctions(), queued);
}

TEST (SendReceiveNodes, MismatchedSidesRecordAnErrorOnTheSend)
{
    struct Case
    {
        double receiveRate;
        int receiveChannels;
        int expectedCode, actual, expected;
    };

    // The error reports the send's side as actual and the receive's as expected. In the middle
    // case both rate and channels differ, yet one error with code 3 is expected: the channel
    // mismatch takes precedence over the rate.
    for (auto k : { Case { 48000.0, 2, 7, 44100, 48000 }, Case { 48000.0, 1, 3, 2, 1 }, Case { 44100.0, 1, 3, 2, 1 } })
    {
        // Nodes of one network are prepared with the same specs, so a mismatch needs the two sides
        // to live in separate networks.
        RoutingNetwork net ({ sendNode ("tx") }, { false, 2, 44100.0, 512 });
        RoutingNetwork other ({ routingNode ("rx", "receive") }, { false, k.receiveChannels, k.receiveRate, 512 });

        auto& r = other.object<Receive> ("rx");
        net.object<Send> ("tx").cable.connect (r, true);
        r.prepare ({ k.receiveRate, 512, k.receiveChannels, nullptr });
        net->runDeferredInitFunctions();

        const auto errors = net->getErrorList().getErrorsFor (net["tx"]);
        ASSERT_EQ (errors.size(), 1) << k.expectedCode;
        EXPECT_EQ (errors[0].code, k.expectedCode);
        EXPECT_EQ (errors[0].actual, k.actual);
        EXPECT_EQ (errors[0].expected, k.expected);

        // Receives must go before the send's network.
        net.object<Send> ("tx").cable.connect (r, false);
    }
}

TEST (SendReceiveNodes, ReceivesOfADeletedSendReadSilence)
{
    RoutingNetwork net ({ sendNode ("tx", "rx"), routingNode ("rx", "receive") });
    net->runDeferredInitFunctions();
    net.setValue ("rx", "Feedback", 1.0);

    auto b = net.block (0.5f);
    net.process (b);
    ASSERT_TRUE (net.object<Receive> ("rx").isConnected());

    // Out of the signal path and deleted.
    auto tree = net["tx"]->getValueTree();
    // This takes the node out of the tree, but the node object may live on; the call after it
    // deletes the object, which is what has to disconnect the receive.
    tree.getParent().removeChild (tree, nullptr);
    net->deleteIfUnused ("tx");
    ASSERT_EQ (net["tx"], nullptr);
    EXPECT_FALSE (net.object<Receive> ("rx").isConnected());

    auto after = net.block (0.25f);
    net.process (after);
    // The cable last carried 0.5 and the feedback is still 1, so a receive reading the old buffer
    // would give 0.75. Silence leaves the input at 0.25.
    EXPECT_EQ (after.getSample (0, 0), 0.25f);
}

TEST (SendReceiveNodes, FramesAndBlocksCopyOnlyWhatBothSidesHave)
{
    RoutingNetwork net ({ sendNode ("tx", "rx"), routingNode ("rx", "receive") }, { false, 1, 44100.0, 1 });
    net->runDeferredInitFunctions();
    auto& s = net.object<Send> ("tx");
    auto& r = net.object<Receive> ("rx");
    r.setFeedback (0.5);

    std::array<float, 2> frame { 1.0f, 2.0f };
    // The frame has two channels but the cable has one, so the 2.0 is dropped. The receive then
    // adds 1.0 * 0.5 to its first channel and leaves the second untouched.
    s.processFrame (frame);
    std::array<float, 2> target { 0.0f, 0.0f };
    r.processFrame (target);
    EXPECT_EQ (target[0], 0.5f);
    EXPECT_EQ (target[1], 0.0f); // the cable has one channel

    // A block longer than the cable wraps inside it.
    net->prepareToPlay (44100.0, 16);
    juce::AudioBuffer<float> big (4, 40);

    for (int i = 0; i < 40; ++i)
        for (int c = 0; c < 4; ++c)
            big.setSample (c, i, (float) i);

    ProcessData d;
    // JUCE returns a pointer to constant channel pointers while ProcessData takes a plain float**.
    // The cast drops the const of the pointer array; the samples are writable either way.
    d.channels = const_cast<float**> (big.getArrayOfWritePointers());
    d.numChannels = 4;
    d.numSamples = 40;
    s.process (d);
    // The cable holds 16 samples and the block has 40, so writing wraps twice: samples 0, 16 and
    // 32 all land on index 0 and the last one stays. A missing channel has null data, not a stray
    // pointer.
    EXPECT_EQ (s.cable.getChannel (0).data[0], 32.0f);
    EXPECT_EQ (s.cable.getChannel (1).data, nullptr);

    // A NaN gain would turn every sample it multiplies into NaN, so it is stored as 0.
    r.setFeedback (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (r.feedback.load(), 0.0f);
}

//==============================================================================
namespace
{
// The node ID and the cable's name are separate: cables with different IDs form one wire when
// their LocalId is the same.
juce::ValueTree localCable (const juce::String& id, const juce::String& name, const juce::String& type = "local_cable")
{
    return routingNode (id, type, { { "LocalId", name } });
}

// Counts the values that reach a cable's output.
struct OutputCounter : public parameter::dynamic_base
{
    void call (double v) override { values.push_back (v); }
    std::vector<double> values;
};

OutputCounter* attach (RoutingNetwork& net, const juce::String& id)
{
    auto* counter = new OutputCounter();
    net.object<routing::local_cable_base> (id).getParameter().setConnection (nullptr, counter);
    // Making the connection may itself deliver a value. Clearing afterwards means that what the
    // counter holds was caused by the test's later steps.
    counter->values.clear();
    return counter;
}
} // namespace

TEST (LocalCables, AValueReachesEveryOtherCableOfItsNameOnce)
{
    RoutingNetwork net ({ localCable ("a", "wire"), localCable ("b", "wire"), localCable ("c", "wire"), localCable ("d", "other") });
    OutputCounter* counters[] = { attach (net, "a"), attach (net, "b"), attach (net, "c"), attach (net, "d") };

    net["a"]->getParameterFromIndex (0)->setValueAsync (0.25);

    // The cable that was set is included: its own output has to fire once too, with no echo coming
    // back from the others.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (counters[i]->values, std::vector<double> { 0.25 }) << i;

    EXPECT_TRUE (counters[3]->values.empty());
    EXPECT_EQ (net["b"]->getParameterFromIndex (0)->getValue(), 0.25);
    EXPECT_EQ (net->getLocalCableManager().getValue ("wire"), 0.25);
    EXPECT_EQ (net->getLocalCableManager().getIds().joinIntoString (","), "wire,other");

    // One colour per name.
    const auto colourOf = [&] (const char* id) { return (juce::int64) net[id]->getValueTree()[ids::NodeColour]; };
    EXPECT_EQ (colourOf ("a"), colourOf ("c"));
    EXPECT_NE (colourOf ("a"), colourOf ("d"));
    EXPECT_EQ (colourOf ("a"), (juce::int64) routing::local_cable_base::getColourFor ("wire").getARGB());
}

TEST (LocalCables, AWireDrivingAnotherWireReachesAllOfItsCables)
{
    // "b" (wire "one") modulates the "Value" of "y1" (wire "two"): the
    // value set on "a" reaches "y2" as well, once.
    RoutingNetwork net ({ localCable ("a", "one"), localCable ("b", "one"), localCable ("y1", "two"), localCable ("y2", "two") });
    // y1 gets its value by modulation rather than from its own wire, and still has to pass it on
    // to the others of "two".
    net["b"]->addModulationConnection (0, net["y1"]->getParameterFromIndex (0));
    auto* y2 = attach (net, "y2");

    net["a"]->getParameterFromIndex (0)->setValueAsync (0.25);

    EXPECT_EQ (y2->values, std::vector<double> { 0.25 });
    EXPECT_EQ (net->getLocalCableManager().getValue ("two"), 0.25);
}

TEST (LocalCables, AnEmptyNameIsNoWire)
{
    RoutingNetwork net ({ localCable ("a", ""), localCable ("b", ""), localCable ("c", "x") });
    auto* b = attach (net, "b");

    net["a"]->getParameterFromIndex (0)->setValueAsync (0.5);
    EXPECT_TRUE (b->values.empty());
    EXPECT_EQ (net->getLocalCableManager().getIds(), juce::StringArray ("x"));
    EXPECT_EQ ((juce::int64) net["a"]->getValueTree()[ids::NodeColour], 0);
    // -1 marks a cable without a slot in the manager, so the two unnamed cables share nothing and
    // a value set on one stays there.
    EXPECT_EQ (net.object<routing::local_cable_base> ("a").getSlotIndex(), -1);
}

TEST (LocalCables, ARenameTakesTheValueAlongAndRefreshesBothNames)
{
    RoutingNetwork net ({ localCable ("a", "one"), localCable ("b", "one"), localCable ("c", "two") });
    auto& manager = net->getLocalCableManager();

    net["a"]->getParameterFromIndex (0)->setValueAsync (0.75);
    net["c"]->getParameterFromIndex (0)->setValueAsync (0.125);

    // "one" leaves the list when both of its cables are renamed: "two"
    // changes its slot and keeps its own value.
    net.setProperty ("a", "LocalId", "three");
    // The count leaves out the cable itself: once "a" has gone to "three", "b" is alone on "one".
    EXPECT_EQ (net.object<routing::local_cable_base> ("b").getNumConnected(), 0);
    net.setProperty ("b", "LocalId", "three");

    EXPECT_EQ (manager.getIds().joinIntoString (","), "three,two");
    // Values belong to names, not to slots: "two" is now at slot 1, after "three", and must still
    // read its own 0.125.
    EXPECT_EQ (manager.getValue ("two"), 0.125);
    // "three" is a new name and starts at 0, although "a" held 0.75 while it was on "one".
    EXPECT_EQ (manager.getValue ("three"), 0.0);
    EXPECT_EQ (net.object<routing::local_cable_base> ("c").getSlotIndex(), 1);

    // A cable joining a name gets the name's value.
    auto* c = attach (net, "c");
    net.setProperty ("c", "LocalId", "three");
    EXPECT_FALSE (c->values.empty());
    EXPECT_EQ (manager.getIds().joinIntoString (","), "three");
    // Three cables now share "three", so "a" sees two others. "two" lost its last cable and
    // dropped off the list.
    EXPECT_EQ (net.object<routing::local_cable_base> ("a").getNumConnected(), 2);
}

TEST (LocalCables, ADeletedCableLeavesTheManagerFirst)
{
    RoutingNetwork net ({ localCable ("a", "w"), localCable ("b", "w") });
    auto& manager = net->getLocalCableManager();
    ASSERT_EQ (manager.getNumCables(), 2);

    auto tree = net["b"]->getValueTree();
    tree.getParent().removeChild (tree, nullptr);
    net->deleteIfUnused ("b");
    ASSERT_EQ (net["b"], nullptr);

    EXPECT_EQ (manager.getNumCables(), 1);
    EXPECT_EQ (net.object<routing::local_cable_base> ("a").getNumConnected(), 0);
    // The deleted cable must no longer be among the receivers. If the manager still held it, this
    // value would be sent to a destroyed object.
    net["a"]->getParameterFromIndex (0)->setValueAsync (0.5);
}

TEST (LocalCables, TheUnscaledCableHandsRawValuesToItsTargets)
{
    for (auto type : { "local_cable", "local_cable_unscaled" })
    {
        RoutingNetwork net ({ localCable ("lc", "w", type), routingNode ("sel", "selector") });
        auto* target = net["sel"]->getParameterFromName ("NumChannels");
        net["lc"]->addModulationConnection (0, target);
        net->prepareToPlay (44100.0, 64);

        net["lc"]->getParameterFromIndex (0)->setValueAsync (0.5);

        const bool unscaled = juce::String (type).endsWith ("unscaled");
        // The target runs from 1 to 16. A normalised 0.5 gives 1 + 0.5 * 15 = 8.5, while the raw
        // 0.5 lies below the range and ends up near 1. The tolerance of 0.51 leaves room for
        // rounding to a whole number of channels.
        EXPECT_NEAR (target->getValue(), unscaled ? 1.0 : 8.5, 0.51) << type;
        EXPECT_EQ (dynamic_cast<ModulationSourceNode*> (net["lc"])->hasNormalisedOutput(), ! unscaled);
    }
}

} // namespace nodalis::test

namespace nodalis::test
{

TEST (LocalCables, TreeQueriesAndTheRangeOfAName)
{
    RoutingNetwork net ({ routingNode ("a", "local_cable", { { "LocalId", "x10" } }),
                          routingNode ("b", "local_cable", { { "LocalId", "x2" } }),
                          routingNode ("c", "local_cable", { { "LocalId", "x2" } }),
                          routingNode ("d", "local_cable", { { "LocalId", "X2" } }),
                          routingNode ("e", "local_cable", { { "LocalId", " " } }) });
    const auto tree = net->getValueTree();

    // The shared name x2 appears once and the blank one is left out. Numbers in names sort by
    // value, so x2 comes before x10, unlike in a send's list.
    EXPECT_EQ (routing::local_cable_base::getAllLocalIds (tree).joinIntoString (","), "X2,x2,x10");
    EXPECT_EQ (routing::local_cable_base::findNodeTreesWithId (tree, "x2").size(), 2);
    EXPECT_TRUE (routing::local_cable_base::findNodeTreesWithId (tree, "").isEmpty());

    // Names differing in case are different wires.
    EXPECT_NE (net["b"]->getValueTree()[ids::NodeColour], net["d"]->getValueTree()[ids::NodeColour]);

    // A range change on one cable reaches the others of its name.
    net["b"]->getParameterTree().getChild (0).setProperty ("MaxValue", 4.0, nullptr);
    EXPECT_EQ ((double) net["c"]->getParameterTree().getChild (0)["MaxValue"], 4.0);
    EXPECT_NE ((double) net["d"]->getParameterTree().getChild (0)["MaxValue"], 4.0);
}

} // namespace nodalis::test

namespace nodalis::test
{

TEST (LocalCables, AConnectionBecomesAPairOfCables)
{
    // Declared before the network, so it is destroyed after it. The global cable node reaches its
    // manager through this controller.
    vantor::test::TestMainController mc;
    RoutingNetwork net ({ routingNode ("src", "global_cable", { { "Connection", "in" } }), routingNode ("sel", "selector"),
                          routingNode ("sel2", "selector") },
                        { false, 2, 44100.0, 64, &mc });
    net["src"]->addModulationConnection (0, net["sel"]->getParameterFromName ("NumChannels"));
    net["src"]->addModulationConnection (0, net["sel2"]->getParameterFromName ("ChannelIndex"));
    net->prepareToPlay (44100.0, 64);

    // A shared handle to the live list of connections, so it shows the changes made by each
    // conversion below without being fetched again.
    auto targets = net["src"]->getValueTree().getChildWithName (ids::ModulationTargets);
    ASSERT_EQ (targets.getNumChildren(), 2);

    juce::String proposed;
    // Stands in for the question to the user: it notes the proposed name and answers "w", which
    // becomes the name of the new wire.
    auto answer = [&] (const juce::String& proposal, const juce::String&) { proposed = proposal; return juce::String ("w"); };

    routing::local_cable_base::convertConnection (net.network.get(), targets.getChild (0), answer);
    EXPECT_EQ (proposed, "src_mod_v");

    ASSERT_NE (net["w_source"], nullptr);
    ASSERT_NE (net["w_target"], nullptr);
    EXPECT_EQ (net["w_source"]->getValueTree()[ids::FactoryPath].toString(), "routing.local_cable");
    EXPECT_EQ (net["w_source"]->getIndexInParent(), net["src"]->getIndexInParent() + 1);
    EXPECT_EQ (net["w_target"]->getIndexInParent() + 1, net["sel"]->getIndexInParent());
    // The old connection to "sel" is removed and the one to the new source cable is added at the
    // end, which leaves the connection to "sel2" as child 0 for the second conversion.
    EXPECT_EQ (targets.getChild (targets.getNumChildren() - 1)[ids::NodeId].toString(), "w_source");
    EXPECT_EQ (net["w_target"]->getValueTree().getChildWithName (ids::ModulationTargets).getChild (0)[ids::NodeId].toString(), "sel");

    // The second connection joins the name: only a target side is made.
    routing::local_cable_base::convertConnection (net.network.get(), targets.getChild (0), answer);
    // One source side and two target sides. The source node now has a single connection, to
    // w_source, which feeds both targets over the wire.
    EXPECT_EQ (routing::local_cable_base::findNodeTreesWithId (net->getValueTree(), "w").size(), 3);
    EXPECT_EQ (targets.getNumChildren(), 1);

    // The value travels source -> cable -> cables -> targets.
    net->prepareToPlay (44100.0, 64);
    auto* manager = net.as<routing::GlobalCableNode> ("src")->getManager();
    auto cable = manager->getOrCreateSlot ("in", routing::GlobalRoutingManager::SlotType::Cable);
    dynamic_cast<routing::GlobalRoutingManager::Cable*> (cable.get())->setValue (nullptr, 0.6);
    // 0.6 of the range from 1 to 16 is 10. Arriving there proves the whole chain, since the direct
    // connection to "sel" no longer exists.
    EXPECT_NEAR (net["sel"]->getParameterFromName ("NumChannels")->getValue(), 1.0 + 0.6 * 15.0, 0.51);

    // A cancelled question changes nothing.
    const auto before = net->getValueTree().createCopy();
    // Child 0 is now the valid connection to w_source, so the empty answer is the one reason for
    // the tree to stay as it was.
    routing::local_cable_base::convertConnection (net.network.get(), targets.getChild (0),
                                                  [] (const juce::String&, const juce::String&) { return juce::String(); });
    EXPECT_TRUE (net->getValueTree().isEquivalentTo (before));
}

} // namespace nodalis::test
