/*
 * Checks that typed property objects and a node's stored tree stay in step in both directions. A
 * property holds only its own value until it is bound to a node; binding creates or finds a child
 * under the node's Properties tree, and from then on that child is what several bound properties
 * share. Stores, undo and direct tree writes all change the child, and the bound properties
 * refresh their cached value and run their callback from it. The combo box tests add a UI end that
 * follows the tree asynchronously, so they pump messages before they look at the box.
 */
#include "tests/nodes/network/NetworkTestSupport.h"
#include "nodes/network/NodeProperty.h"

#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// Gives an invalid tree when the Properties child or the entry with this ID is missing, since JUCE
// lookups on an invalid tree stay invalid. The tests use that to assert that nothing was created.
juce::ValueTree propertyChild (NodeBase& n, const juce::String& id)
{
    return n.getValueTree().getChildWithName (ids::Properties).getChildWithProperty (ids::ID, id);
}
} // namespace

TEST (NodeProperty, BindingCreatesThePropertyOnceAndTheStoredValueWins)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node") }));
    auto* n = net["n"];
    ASSERT_FALSE (propertyChild (*n, "Mode").isValid());

    NodePropertyT<juce::String> mode ("Mode", "Spread");
    EXPECT_EQ (mode.getValue(), "Spread");
    EXPECT_TRUE (mode.getId().isNull()); // unbound
    EXPECT_TRUE (mode.initialise (n));

    auto child = propertyChild (*n, "Mode");
    ASSERT_TRUE (child.isValid());
    // The order of the two properties is pinned as well, because a ValueTree keeps insertion order
    // when it is written out.
    EXPECT_EQ (child.getPropertyName (0), ids::ID);
    EXPECT_EQ (child.getPropertyName (1), ids::Value);
    EXPECT_EQ (child[ids::Value].toString(), "Spread");
    // Comparing two ValueTrees asks whether they refer to the same underlying node, not whether
    // the contents match, so this proves that the property is bound to the stored child itself.
    EXPECT_EQ (mode.getPropertyTree(), child);

    // A second binding (or a second property of the same id) creates
    // nothing new and reads the stored value.
    child.setProperty (ids::Value, "Scale", nullptr);
    // Its default "Other" must lose against the stored "Scale"; a default counts only when the
    // child does not exist yet.
    NodePropertyT<juce::String> again ("Mode", "Other");
    again.initialise (n);
    mode.initialise (n);
    EXPECT_EQ (n->getValueTree().getChildWithName (ids::Properties).getNumChildren(), 1);
    EXPECT_EQ (again.getValue(), "Scale");

    // Typed conversions of stored values.
    NodePropertyT<int> count ("Count", 3);
    NodePropertyT<bool> flag ("Flag", true);
    count.initialise (n);
    flag.initialise (n);
    EXPECT_EQ (count.getValue(), 3);
    EXPECT_TRUE (flag.getValue());

    // The text is written past the property objects, straight into the tree. The int property
    // takes the leading number, so "12 voices" reads as 12, and the integer 0 reads as false for
    // the bool.
    propertyChild (*n, "Count").setProperty (ids::Value, "12 voices", nullptr);
    propertyChild (*n, "Flag").setProperty (ids::Value, 0, nullptr);
    EXPECT_EQ (count.getValue(), 12);
    EXPECT_FALSE (flag.getValue());

    propertyChild (*n, "Count").setProperty (ids::Value, std::numeric_limits<double>::quiet_NaN(), nullptr);
    EXPECT_EQ (count.getValue(), 12); // no number: the previous value stays
}

TEST (NodeProperty, StoreValueUpdatesTheCachedValueAndCallsTheCallbackOnce)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node") }));
    net->setUndoEnabled (true);
    auto* n = net["n"];

    NodePropertyT<juce::String> own ("Mode", "A"), other ("Mode", "A");
    own.initialise (n);
    other.initialise (n);

    juce::StringArray ownCalls, otherCalls;
    own.setAdditionalCallback ([&] (juce::Identifier id, juce::var v) { ownCalls.add (id.toString() + "=" + v.toString() + "/" + own.getValue()); });
    other.setAdditionalCallback ([&] (juce::Identifier, juce::var v) { otherCalls.add (v.toString()); });

    auto* um = net->getUndoManager();
    // A fresh transaction makes the undo below take back this one store and nothing recorded
    // before it.
    um->beginNewTransaction();
    own.storeValue ("B", um);

    // The cached value is set before the callback runs.
    EXPECT_EQ (ownCalls, juce::StringArray ("Value=B/B"));
    // The second property never had a value stored through it; it hears of the change through the
    // child both share, and exactly once.
    EXPECT_EQ (otherCalls, juce::StringArray ("B"));
    EXPECT_EQ (own.getValue(), "B");

    // Undo reaches both.
    um->undo();
    EXPECT_EQ (own.getValue(), "A");
    EXPECT_EQ (other.getValue(), "A");
    // One call for the store and one for the undo: an undo goes through the callback like any
    // other change.
    EXPECT_EQ (ownCalls.size(), 2);

    // An unbound property only keeps the value.
    NodePropertyT<int> unbound ("Unbound", 1);
    // With no node there is no tree to write to, so the undo manager passed here has nothing to
    // record.
    unbound.storeValue (5, um);
    EXPECT_EQ (unbound.getValue(), 5);
    EXPECT_FALSE (propertyChild (*n, "Unbound").isValid());
}

TEST (NodePropertyThreads, StringValuesAreReadWhileAnotherThreadWritesThem)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node") }));
    NodePropertyT<juce::String> mode ("Mode", "first mode text");
    mode.initialise (net["n"]);

    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 };

    // The two texts are the sole values ever stored, so a half-written string would match neither
    // and be counted. The result is checked on the main thread once the reader has ended.
    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto v = mode.getValue();

            if (v != "first mode text" && v != "second mode text")
                bad.fetch_add (1);
        }
    });

    // Even steps store the second text and odd ones the first. The property starts with the first,
    // so step 0 and each one after it is a real change and not a repeated value.
    for (int i = 0; i < 2000; ++i)
        mode.storeValue (i % 2 == 0 ? "second mode text" : "first mode text", nullptr);

    // The flag has to be set before the join, or the reader would loop forever; the join has to
    // come before the locals it captured by reference go away.
    done.store (true);
    reader.join();
    EXPECT_EQ (bad.load(), 0);
}

TEST (PropertyDefaults, TheStandardIdsHaveTheirDefaults)
{
    const std::pair<const char*, juce::var> table[] = {
        { "Comment", juce::String() }, { "NodeColour", 0 }, { "Folded", false }, { "Expression", juce::String() },
        { "SkewFactor", 1.0 }, { "StepSize", 0.0 }, { "Inverted", false }, { "EmbeddedData", -1 },
        { "Automated", false }, { "HasTail", true }, { "SuspendOnSilence", false }, { "AllowCompilation", false },
        { "AllowPolyphonic", false }, { "CompileChannelAmount", 2 }
    };

    for (const auto& [id, value] : table)
    {
        const auto d = PropertyDefaults::getDefault (id);
        // The comparison includes the type, so the integer 0 of NodeColour, the double 0.0 of
        // StepSize and the false of Folded are not interchangeable here.
        EXPECT_TRUE (d.equalsWithSameType (value)) << id << ": " << d.toString();
    }

    EXPECT_TRUE (PropertyDefaults::getDefault ("Frequency").isVoid());

    // writeDefault writes and tells the listeners also when it was there.
    juce::ValueTree t ("Parameter");
    int changes = 0;

    // Counts property changes into a variable of the test, which has to outlive the listener.
    struct Counter : public juce::ValueTree::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++n; }
    } counter (changes);

    t.addListener (&counter);
    PropertyDefaults::writeDefault (t, "SkewFactor");
    EXPECT_EQ ((double) t["SkewFactor"], 1.0);
    PropertyDefaults::writeDefault (t, "SkewFactor");
    PropertyDefaults::writeDefault (t, "Frequency");
    // The first write gives 1. The second stores the same 1.0, which a plain setProperty would
    // pass over silently, and still gives 2. "Frequency" has no default, so it writes nothing and
    // the count stays at 2.
    EXPECT_EQ (changes, 2);
    EXPECT_FALSE (t.hasProperty ("Frequency"));
    // The listener is declared after the tree and so is destroyed first; the tree must not keep a
    // pointer to it.
    t.removeListener (&counter);
}

TEST (ComboBoxWithModeProperty, AChoiceReachesTheNodeAndUndoRestoresTheBox)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node") }));
    net->setUndoEnabled (true);
    auto* n = net["n"];

    // The node's own view of its mode.
    NodePropertyT<juce::String> nodeMode ("Mode", "Ping");
    nodeMode.initialise (n);
    juce::StringArray nodeCalls;
    nodeMode.setAdditionalCallback ([&] (juce::Identifier, juce::var v) { nodeCalls.add (v.toString()); });

    ComboBoxWithModeProperty box ("Mode", "Ping");
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xffaaaaaa));

    box.initModes ({ "Ping", "Toggle", "Random" }, n);
    // The box takes the stored mode over asynchronously, so its text is right only after messages
    // have been pumped.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return box.getText() == "Ping"; }));
    EXPECT_EQ (box.getNumItems(), 3);
    // Item ids are the index plus one, because JUCE reserves id 0 for "nothing selected".
    EXPECT_EQ (box.getItemId (2), 3);

    // initModes a second time keeps the first list.
    box.initModes ({ "A", "B" }, n);
    EXPECT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "Ping");

    // A choice: stored through the undo manager, seen by the node.
    auto* um = net->getUndoManager();
    um->beginNewTransaction();
    // The synchronous notification runs the box's listeners before the call returns, so the tree
    // and the node can be checked right away without pumping.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (propertyChild (*n, "Mode")[ids::Value].toString(), "Toggle");
    EXPECT_EQ (nodeMode.getValue(), "Toggle");
    EXPECT_EQ (nodeCalls, juce::StringArray ("Toggle"));
    EXPECT_EQ (box.getModeProperty().getValue(), "Toggle");

    // Undo restores the tree, the node and, asynchronously, the box.
    um->beginNewTransaction();
    // The transaction opened just before is still empty and JUCE does not count it as a step, so
    // this undo takes back the choice of "Toggle".
    ASSERT_TRUE (um->undo());
    EXPECT_EQ (nodeMode.getValue(), "Ping");
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return box.getText() == "Ping"; }));

    // A script sets the value: the box follows without writing back.
    const auto transactions = um->getNumActionsInCurrentTransaction();
    n->setPropertyValue ("Mode", "Random");
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return box.getText() == "Random"; }));
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (um->getNumActionsInCurrentTransaction(), transactions + 1); // only the script's own write
    // The whole history of the node: the choice, the undo, the script. An echo from the box would
    // show up as an extra entry.
    EXPECT_EQ (nodeCalls, juce::StringArray ({ "Toggle", "Ping", "Random" }));
}

TEST (ComboBoxWithModeProperty, IgnoresChangesBeforeItsModesAndDiesBeforeItsUpdate)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node") }));
    auto* n = net["n"];

    {
        ComboBoxWithModeProperty box ("Mode", "A");
        box.addItem ("B", 1);
        // The box has no node yet, so choosing an item has nowhere to go and creates no property.
        box.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_FALSE (propertyChild (*n, "Mode").isValid());

        // Binding creates the property with its default "A" and leaves an update of the box
        // pending. The scope ends before any message is handled, so the box is destroyed with that
        // update outstanding.
        box.initModes ({ "A", "B" }, n);
    }

    // The pending selection of the gone box is dropped.
    vantor::test::pumpFor (30);
    EXPECT_EQ (propertyChild (*n, "Mode")[ids::Value].toString(), "A");
}
