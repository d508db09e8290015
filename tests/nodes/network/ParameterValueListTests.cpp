// The graph's parameter list: a set of "node.parameter" values applied to a
// network at once.

#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{

namespace ids = PropertyIds;

// A chain with one oscillator, built directly as a network without a holder. Passing a tree lets a
// test reload a network from stored state.
struct OscillatorNetwork
{
    explicit OscillatorNetwork (juce::ValueTree tree = makeTree())
    {
        network = new DspNetwork (&owner, tree, false);
    }

    static juce::ValueTree makeTree()
    {
        return networkTree ("net", node ("net", "container.chain", { node ("osc", "core.oscillator") }));
    }

    // Reads the value from the tree and not from the running parameter, so that a test can check
    // the two apart. The node and the parameter must exist, since neither lookup is checked for
    // null.
    double stored (const juce::String& parameter) const
    {
        return (double) network->getNodeForId ("osc")->getParameterFromName (parameter)->getTreeWithValue()[ids::Value];
    }

    // The order of the members matters: the owner takes the controller's address and the network
    // takes the owner's. They are destroyed in reverse, so the network goes first.
    vantor::test::TestMainController mc;
    TestOwner owner { &mc };
    DspNetwork::Ptr network;
};

juce::var parse (const char* json)
{
    return juce::JSON::parse (json);
}

TEST (ParameterValueList, ValuesApplyByNodeAndParameterAndTheRestIsSkipped)
{
    // An input and the values expected afterwards. In the second row just "osc.Frequency" names a
    // real node and parameter; a key without a dot, an unknown node or parameter and an empty half
    // are skipped, so Gain keeps its default of 1.
    struct Case
    {
        const char* json;
        double gain, frequency;
    };

    // Defaults: Gain 1, Frequency 220 (20 ... 20000).
    const Case cases[] = {
        { R"({ "osc.Gain": 0.5, "osc.Frequency": 440 })", 0.5, 440.0 },
        { R"({ "Gain": 0.1, "nothing.Gain": 0.2, "osc.Nothing": 0.3, ".Gain": 0.4, "osc.": 0.5, "osc.Frequency": 440 })", 1.0, 440.0 },
        { R"({ "osc.Gain": -1, "osc.Frequency": 30000 })", 0.0, 20000.0 },   // limited to the ranges
        { R"({ "osc.Gain": 2.5, "osc.Frequency": 1 })", 1.0, 20.0 },
        { "3", 1.0, 220.0 },
        { R"([ 1, 2 ])", 1.0, 220.0 },
        { R"("osc.Gain")", 1.0, 220.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // A new network for each case, so a skipped value shows its default and not what the case
        // before left behind.
        OscillatorNetwork net;
        // True is returned also when keys were skipped or the input was no object at all, so the
        // result does not tell whether anything was applied.
        EXPECT_TRUE (net.network->setParameterValues (parse (c.json)));
        EXPECT_DOUBLE_EQ (net.stored ("Gain"), c.gain);
        EXPECT_DOUBLE_EQ (net.stored ("Frequency"), c.frequency);

        // The running parameter follows its tree; no probe mark.
        auto* gain = net.network->getNodeForId ("osc")->getParameterFromName ("Gain");
        EXPECT_DOUBLE_EQ (gain->getValue(), c.gain);
        EXPECT_FALSE (gain->probed);
    }
}

TEST (ParameterValueList, AppliedValuesUndoTogetherAndAreStoredWithTheNetwork)
{
    OscillatorNetwork net;
    net.network->setUndoEnabled (true);
    net.network->getUndoManager()->beginNewTransaction();

    net.network->setParameterValues (parse (R"({ "osc.Gain": 0.5, "osc.Frequency": 440 })"));
    // Both values land in the transaction opened above, which is why the one undo further down
    // restores Gain and Frequency together.
    EXPECT_EQ (net.network->getUndoManager()->getNumActionsInCurrentTransaction(), 2);

    // A network built from the stored tree carries the new values.
    OscillatorNetwork reloaded (net.network->getValueTree().createCopy());
    // The reloaded network works on a deep copy of the tree, so the undo below cannot reach it.
    EXPECT_DOUBLE_EQ (reloaded.stored ("Gain"), 0.5);
    EXPECT_DOUBLE_EQ (reloaded.stored ("Frequency"), 440.0);
    EXPECT_DOUBLE_EQ (reloaded.network->getNodeForId ("osc")->getParameterFromName ("Frequency")->getValue(), 440.0);

    EXPECT_TRUE (net.network->undo());
    EXPECT_DOUBLE_EQ (net.stored ("Gain"), 1.0);
    EXPECT_DOUBLE_EQ (net.stored ("Frequency"), 220.0);

    // Undo off: applied without an undo step.
    OscillatorNetwork noUndo;
    noUndo.network->setParameterValues (parse (R"({ "osc.Gain": 0.5 })"));
    EXPECT_DOUBLE_EQ (noUndo.stored ("Gain"), 0.5);
    // With undo off the value was applied, but no step was recorded that could be taken back.
    EXPECT_FALSE (noUndo.network->undo());
}

} // namespace
} // namespace nodalis::test
