/*
 * Checks two walks: one climbs from a tree to the innermost locked node and unfolds what it
 * passes, the other goes down a module tree and lists its script processors. The first is judged
 * by the ids of the folded nodes after the call and after an undo, and is also run without an undo
 * manager. The second runs on a small module tree built here, on one that loses a module in
 * between, on roots with nothing to collect and on a stored preset.
 */
#include "nodes/graph/GraphHelpers.h"
#include "nodes/network/NetworkIds.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <map>

namespace nodalis::test
{
namespace
{

namespace ids = PropertyIds;

// A "Node" tree with its flags, its children inside "Nodes".
juce::ValueTree nodeTree (const juce::String& id, bool folded, bool locked, std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree t (ids::Node);
    t.setProperty (ids::ID, id, nullptr);
    t.setProperty (ids::FactoryPath, "container.chain", nullptr);
    t.setProperty (ids::Folded, folded, nullptr);

    // The flag is left out when false, so an unlocked node has no such property at all.
    if (locked)
        t.setProperty (ids::Locked, true, nullptr);

    auto nodes = t.getOrCreateChildWithName (ids::Nodes, nullptr);

    for (auto c : children)
        nodes.appendChild (c, nullptr);

    return t;
}

// Searches depth first and returns the first match, or an invalid tree when there is none. The
// result shares its data with root, so a property set on it changes the tree under test.
juce::ValueTree findNode (const juce::ValueTree& root, const juce::String& id)
{
    if (root.hasType (ids::Node) && root[ids::ID].toString() == id)
        return root;

    for (auto c : root)
        if (auto found = findNode (c, id); found.isValid())
            return found;

    return {};
}

// The ids of the "Node" trees that are folded.
juce::StringArray foldedIds (const juce::ValueTree& root)
{
    // A node is visited before its children, so the ids come out from the outermost node inwards
    // and can be compared as one joined string.
    juce::StringArray result;

    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& t)
    {
        if (t.hasType (ids::Node) && (bool) t[ids::Folded])
            result.add (t[ids::ID].toString());

        for (auto c : t)
            visit (c);
    };

    visit (root);
    return result;
}

TEST (GraphHelpers, ShowingATargetUnfoldsItsParentsUpToTheInnermostLockedContainer)
{
    struct Case
    {
        const char* name;
        juce::ValueTree root;
        const char* start;       // the node the walk starts at
        bool fromConnection;     // start at a "Connection" inside its parameter list
        // Empty when the walk must end without a stop, in which case the returned tree is invalid.
        const char* expectedStop;
        juce::StringArray stillFolded;
    };

    // root > outer (locked) > mid > inner (locked) > box > target, all folded
    const auto nested = [] {
        // Built anew for each case: copies of a ValueTree share their data, so the connection that
        // one case adds would otherwise show up in the others.
        return nodeTree ("root", true, false, { nodeTree ("outer", true, true, { nodeTree ("mid", true, false, {
            nodeTree ("inner", true, true, { nodeTree ("box", true, false, { nodeTree ("target", true, false) }) }) }) }) });
    };

    // In the first case target, box and inner are unfolded and the walk stops at inner, so mid,
    // outer and root stay folded: 6 folded nodes before, 3 after, 3 actions. Starting at inner
    // unfolds inner alone and leaves 5.
    const Case cases[] = {
        { "two nested locked containers", nested(), "target", false, "inner", { "root", "outer", "mid" } },
        { "from a connection of the target", nested(), "target", true, "inner", { "root", "outer", "mid" } },
        { "a locked target is its own stop", nested(), "inner", false, "inner", { "root", "outer", "mid", "box", "target" } },
        { "no locked parent", nodeTree ("root", true, false, { nodeTree ("a", true, false, { nodeTree ("target", true, false) }) }),
          "target", false, "", {} },
        { "a locked flag on a list is no container",
          nodeTree ("root", true, false, { nodeTree ("target", true, false) }), "target", false, "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto root = c.root;

        // The case is picked by the word "list" in its name, so renaming a case can switch this
        // step on or off. The flag goes on the "Nodes" list around target, which the walk has to
        // pass without stopping.
        if (juce::String (c.name).contains ("list"))
            findNode (root, "target").getParent().setProperty (ids::Locked, true, nullptr);

        auto start = findNode (root, c.start);
        ASSERT_TRUE (start.isValid());

        if (c.fromConnection)
        {
            juce::ValueTree parameter (ids::Parameter);
            juce::ValueTree connections (ids::Connections);
            juce::ValueTree connection (ids::Connection);
            connections.appendChild (connection, nullptr);
            parameter.appendChild (connections, nullptr);
            start.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (parameter, nullptr);
            // The walk now starts four levels below target and has to climb through trees that are
            // not nodes before it reaches target, which must still be unfolded.
            start = connection;
        }

        const auto foldedBefore = foldedIds (root).size();
        juce::UndoManager um;
        const auto stop = GraphHelpers::unfoldParentsOfTarget (start, &um);

        EXPECT_EQ (stop.isValid() ? stop[ids::ID].toString() : juce::String(), juce::String (c.expectedStop));
        EXPECT_EQ (foldedIds (root).joinIntoString (" "), c.stillFolded.joinIntoString (" "));

        // One undoable action per unfolded node; undo folds them again.
        EXPECT_EQ (um.getNumActionsInCurrentTransaction(), foldedBefore - c.stillFolded.size());
        um.undo();
        EXPECT_EQ (foldedIds (root).size(), foldedBefore);
    }
}

TEST (GraphHelpers, EachUnfoldIsOneActionOfTheNetworksUndoManagerAndNoneWhileUndoIsOff)
{
    auto makeTree = [] {
        return networkTree ("root", nodeTree ("root", true, false, { nodeTree ("lock", true, true, {
            nodeTree ("open", false, false, { nodeTree ("box", true, false, { nodeTree ("target", true, false) }) }) }) }));
    };

    ContainerNetwork net (makeTree());
    auto tree = net->getValueTree();
    auto target = findNode (tree, "target");

    // Undo off: the network hands out no undo manager; the walk still
    // unfolds.
    ASSERT_EQ (net->getUndoManager(), nullptr);
    EXPECT_EQ (GraphHelpers::unfoldParentsOfTarget (target, net->getUndoManager())[ids::ID].toString(), "lock");
    EXPECT_EQ (foldedIds (tree).joinIntoString (" "), "root") << "the locked container is unfolded too";

    ContainerNetwork withUndo (makeTree());
    withUndo->setUndoEnabled (true);
    auto* um = withUndo->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Starts an empty transaction, so the count below covers the walk alone and one undo takes
    // back just that.
    um->beginNewTransaction();

    auto undoTree = withUndo->getValueTree();
    GraphHelpers::unfoldParentsOfTarget (findNode (undoTree, "target"), um);
    EXPECT_EQ (um->getNumActionsInCurrentTransaction(), 3) << "target, box and lock; the open node is not written";
    EXPECT_EQ (foldedIds (undoTree).joinIntoString (" "), "root");

    EXPECT_TRUE (withUndo->undo());
    EXPECT_EQ (foldedIds (undoTree).joinIntoString (" "), "root lock box target");
}

//==============================================================================
using vantor::JavascriptMidiProcessor;
using vantor::JavascriptSynthesiser;
using vantor::ModulatorSampler;

// Master Chain
//   Sampler                SamplerScript (script, its MIDI chain)
//   ScriptSynth (script)   Inner (script, its MIDI chain)
struct ScriptProcessorTree
{
    // The sampler goes in before the synth, and the expected lists follow that order. The members
    // are plain pointers to modules held by the chain; nothing here deletes them.
    ScriptProcessorTree()
    {
        auto* root = mc.getRootChain();

        sampler = new ModulatorSampler (&mc, "Sampler", 4);
        root->getHandler()->add (sampler, nullptr);
        addScript (*sampler, "SamplerScript");

        synth = new JavascriptSynthesiser (&mc, "ScriptSynth", 4);
        root->getHandler()->add (synth, nullptr);
        addScript (*synth, "Inner");
    }

    void addScript (vantor::ModulatorSynth& owner, const juce::String& id)
    {
        auto* script = new JavascriptMidiProcessor (&mc, id);
        script->setOwnerSynth (&owner);
        owner.getMidiProcessorChain()->getHandler()->add (script, nullptr);
    }

    // Empties the collection: getNextProcessor moves on with each call, so a second run over the
    // same object finds nothing.
    static juce::StringArray idsOf (GraphHelpers::ScriptProcessorCollection& c)
    {
        juce::StringArray result;

        while (auto* sp = c.getNextProcessor())
            result.add (dynamic_cast<vantor::Processor*> (sp)->getId());

        return result;
    }

    vantor::test::ScriptTestController mc;
    ModulatorSampler* sampler = nullptr;
    JavascriptSynthesiser* synth = nullptr;
};

TEST (GraphHelpers, TheScriptProcessorListHoldsEveryScriptProcessorDepthFirst)
{
    ScriptProcessorTree t;

    EXPECT_EQ (GraphHelpers::getScriptProcessorIds (t.mc.getRootChain()).joinIntoString (" "),
               "SamplerScript ScriptSynth Inner");

    // A script processor where the walk starts comes first.
    EXPECT_EQ (GraphHelpers::getScriptProcessorIds (t.synth), juce::StringArray ({ "ScriptSynth", "Inner" }));

    // A module deleted after the collection is skipped.
    GraphHelpers::ScriptProcessorCollection collection (t.mc.getRootChain());
    EXPECT_EQ (collection.getNumProcessors(), 3);
    // Deletes the sampler and with it the script in its MIDI chain, so t.sampler must not be used
    // from here on. Of the 3 processors collected before, the remaining two are handed out.
    t.mc.getRootChain()->getHandler()->remove (t.sampler, true);
    EXPECT_EQ (ScriptProcessorTree::idsOf (collection), juce::StringArray ({ "ScriptSynth", "Inner" }));
    EXPECT_EQ (collection.getNextProcessor(), nullptr);

    // Nothing to collect: null at once.
    GraphHelpers::ScriptProcessorCollection none (nullptr);
    EXPECT_EQ (none.getNextProcessor(), nullptr);

    // Unlike the null root above, this is a real module, only without a script processor in it;
    // the result must be just as empty.
    ModulatorSampler lone (&t.mc, "Lone", 1);
    GraphHelpers::ScriptProcessorCollection noScripts (&lone);
    EXPECT_EQ (noScripts.getNextProcessor(), nullptr);
    EXPECT_TRUE (GraphHelpers::getScriptProcessorIds (&lone).isEmpty());
}

TEST (GraphHelpers, TheScriptNetworkPresetListsItsScriptProcessorInModuleOrder)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-script-network.json");
    ASSERT_TRUE (vantor::JsonTree::readFile (file, "Processor", preset).wasOk());
    // The lambda swaps the prepared preset for the stored one as a whole, so the list reflects the
    // file alone.
    auto processor = vantor::test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });

    EXPECT_EQ (GraphHelpers::getScriptProcessorIds (processor->getRootChain()), juce::StringArray ({ "Script FX" }));
}

} // namespace
} // namespace nodalis::test
