/*
 * Checks how modules and chains are written to value trees and Base64 texts and how they are
 * rebuilt from them. makeChain builds live chains, while moduleTree and chainTree build the stored
 * form by hand, so a test can feed in orders, duplicates and types that an export would not
 * produce. idsOf then reads back which modules a chain ended up with. The later tests go through
 * the compressed text form, including malformed input, which must leave a module in a defined
 * state instead of a half-restored one.
 */
#include "tests/core/tree/TreeTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct ModuleState : public ::testing::Test
{
    // A chain with `ids` as test modules, each with P0 = its position + 1.
    std::unique_ptr<TestChain> makeChain (const juce::StringArray& ids, int numInternal = 0)
    {
        auto chain = std::make_unique<TestChain> (&mc, "Chain", numInternal);

        for (int i = 0; i < ids.size(); ++i)
        {
            auto* m = new TestModule (&mc, ids[i]);
            // Numbered from 1, since 0 is what a module that was never restored reports. With ids
            // { "A", "B" }, A holds 1 and B holds 2.
            m->setInternalAttribute (0, (float) (i + 1));
            chain->getHandler()->add (m, nullptr);
        }

        return chain;
    }

    // Leaves out "EditorStates", so the trees also show that a restore gets by without them. The
    // defaults for p0 and bypassed equal the state of a fresh module; a test that wants to see a
    // restore happen has to pass other values.
    static juce::ValueTree moduleTree (const juce::String& type, const juce::String& id, float p0 = 0.0f, bool bypassed = false)
    {
        juce::ValueTree v ("Processor");
        v.setProperty ("Type", type, nullptr);
        v.setProperty ("ID", id, nullptr);
        v.setProperty ("Bypassed", bypassed, nullptr);
        v.setProperty ("P0", p0, nullptr);
        v.addChild (juce::ValueTree ("ChildProcessors"), -1, nullptr);
        return v;
    }

    // A ValueTree is a handle to shared data, so the caller's own trees are attached here, not
    // copies. A tree has one parent at a time: pass freshly built children, not ones that already
    // sit in another tree.
    static juce::ValueTree chainTree (std::initializer_list<juce::ValueTree> children)
    {
        juce::ValueTree v ("Processor");
        v.setProperty ("Type", "TestChain", nullptr);
        v.setProperty ("ID", "Chain", nullptr);
        juce::ValueTree c ("ChildProcessors");

        for (const auto& child : children)
            c.addChild (child, -1, nullptr);

        v.addChild (c, -1, nullptr);
        return v;
    }

    static juce::StringArray idsOf (Chain& chain)
    {
        juce::StringArray ids;

        for (int i = 0; i < chain.getHandler()->getNumProcessors(); ++i)
            ids.add (chain.getHandler()->getProcessor (i)->getId());

        return ids;
    }

    // As a fixture member it outlives the chains and modules that the test bodies hold as locals,
    // which all keep using it.
    TreeTestController mc;
};

//==============================================================================
TEST_F (ModuleState, TheProcessorTreeHasTheBaseLayout)
{
    TestModule m (&mc, "Osc 1");
    m.setBypassed (true, dispatch::dontSendNotification);

    const auto v = m.exportAsValueTree();

    EXPECT_EQ (v.getType().toString(), "Processor");

    // "Type", "ID", "Bypassed" first and in that order (the test module adds
    // "P0" after them).
    ASSERT_GE (v.getNumProperties(), 3);
    EXPECT_EQ (v.getPropertyName (0).toString(), "Type");
    EXPECT_EQ (v.getPropertyName (1).toString(), "ID");
    EXPECT_EQ (v.getPropertyName (2).toString(), "Bypassed");
    EXPECT_EQ (v["Type"].toString(), "TestModule");
    EXPECT_EQ (v["ID"].toString(), "Osc 1");
    EXPECT_TRUE ((bool) v["Bypassed"]);

    ASSERT_EQ (v.getNumChildren(), 2);
    const auto editorStates = v.getChild (0);
    EXPECT_EQ (editorStates.getType().toString(), "EditorStates");
    // Three and not four: "Folded" has not been set on this module, and a state that was never set
    // is not written.
    EXPECT_EQ (editorStates.getNumProperties(), 3);
    EXPECT_EQ (editorStates["BodyShown"].toString(), "1");
    EXPECT_EQ (editorStates["Visible"].toString(), "1");
    EXPECT_EQ (editorStates["Solo"].toString(), "0");
    EXPECT_FALSE (editorStates.hasProperty ("Folded"));
    // Checked separately because a bool var also reads "1" through toString(); only the type check
    // shows that the states are stored as text.
    EXPECT_TRUE (editorStates["BodyShown"].isString());

    // A module without children writes an empty "ChildProcessors".
    EXPECT_EQ (v.getChild (1).getType().toString(), "ChildProcessors");
    EXPECT_EQ (v.getChild (1).getNumChildren(), 0);
}

TEST_F (ModuleState, ChildrenAreWrittenInChildOrderInternalChainsFirst)
{
    auto chain = makeChain ({ "A", "B" }, 1);
    chain->setEditorState (Processor::Folded, true);

    const auto v = chain->exportAsValueTree();
    const auto children = v.getChildWithName ("ChildProcessors");

    // One internal chain plus the two modules of the handler: internal children share the list
    // with the added ones and come before them.
    ASSERT_EQ (children.getNumChildren(), 3);
    EXPECT_EQ (children.getChild (0)["ID"].toString(), "Chain:internal0");
    EXPECT_EQ (children.getChild (1)["ID"].toString(), "A");
    EXPECT_EQ (children.getChild (2)["ID"].toString(), "B");
    EXPECT_EQ ((float) children.getChild (2)["P0"], 2.0f);
    EXPECT_EQ (v.getChildWithName ("EditorStates")["Folded"].toString(), "1");
}

//==============================================================================
TEST_F (ModuleState, ChildrenAreRestoredByIdInAnyOrderAndTheFirstOfTwoWins)
{
    TestChain synthLike (&mc, "Gen", 3);

    // Internal children are fixed: the tree only restores their states.
    juce::ValueTree v ("Processor");
    v.setProperty ("ID", "Gen", nullptr);
    juce::ValueTree children ("ChildProcessors");
    // The trees are out of order, "Gen:internal2" appears twice and "Gen:internal1" is missing.
    // Matching by position would give the first child 3, whereas matching by ID gives it 1.
    children.addChild (moduleTree ("TestModule", "Gen:internal2", 3.0f, true), -1, nullptr);
    children.addChild (moduleTree ("TestModule", "Gen:internal0", 1.0f), -1, nullptr);
    children.addChild (moduleTree ("TestModule", "Gen:internal2", 9.0f), -1, nullptr);
    v.addChild (children, -1, nullptr);

    // A child restore for a fixed-children module: the chain part sees three
    // trees at positions below its three fixed children and creates nothing.
    synthLike.restoreFromValueTree (v);

    EXPECT_EQ (synthLike.getChildProcessor (0)->getAttribute (0), 1.0f);
    // No tree names this child, so it keeps its 0 and the restore goes on to the next one.
    EXPECT_EQ (synthLike.getChildProcessor (1)->getAttribute (0), 0.0f);
    // 3 from the first tree with this ID; the second one, with 9, is not applied.
    EXPECT_EQ (synthLike.getChildProcessor (2)->getAttribute (0), 3.0f);
    EXPECT_TRUE (synthLike.getChildProcessor (2)->isBypassed());
    EXPECT_FALSE (synthLike.getChildProcessor (0)->isBypassed());
}

TEST_F (ModuleState, AChainEndsWithExactlyTheListedModulesInTreeOrder)
{
    // Neither ID occurs in the tree below, so both modules have to go before the listed ones take
    // their place.
    auto chain = makeChain ({ "Old1", "Old2" });

    chain->restoreFromValueTree (chainTree ({ moduleTree ("TestModule", "C", 3.0f),
                                              moduleTree ("TestModule", "A", 1.0f, true),
                                              moduleTree ("TestChain", "B", 2.0f) }));

    EXPECT_EQ (idsOf (*chain), (juce::StringArray { "C", "A", "B" }));
    EXPECT_EQ (chain->getHandler()->getProcessor (0)->getAttribute (0), 3.0f);
    EXPECT_TRUE (chain->getHandler()->getProcessor (1)->isBypassed());
    EXPECT_EQ (chain->getHandler()->getProcessor (2)->getType().toString(), "TestChain");

    // Created modules must be linked to the chain they were restored into, not just listed in its
    // handler.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (chain->getHandler()->getProcessor (i)->getParentProcessor (false), chain.get());

    // Restoring the same state again gives the same modules again.
    chain->restoreFromValueTree (chain->exportAsValueTree());
    EXPECT_EQ (idsOf (*chain), (juce::StringArray { "C", "A", "B" }));
}

TEST_F (ModuleState, ARestoreStopsAtATypeThatCannotBeCreated)
{
    struct Case
    {
        const char* what;
        juce::ValueTree badChild;
    };

    // Each case puts a type that cannot be built between two good ones. The last case shows that
    // the type identifier counts: "TestModule" can be created, "Test Module" with a blank cannot.
    for (const auto& c : { Case { "unknown type", moduleTree ("NoSuchModule", "X") },
                           Case { "listed but not creatable", moduleTree ("Unbuildable", "X") },
                           Case { "empty type", moduleTree ("", "X") },
                           Case { "display name as type", moduleTree ("Test Module", "X") } })
    {
        auto chain = makeChain ({ "Old" });
        // 7 differs both from the 5 stored for "First" and from the default 0, so a value carried
        // over from the old module could not pass for either.
        chain->getHandler()->getProcessor (0)->setInternalAttribute (0, 7.0f);

        const auto tree = chainTree ({ moduleTree ("TestModule", "First", 5.0f), c.badChild, moduleTree ("TestModule", "Last") });

        // The old module is removed, "First" is created, then the bad child ends the loop with
        // false. "Last" is never reached, although its type is valid.
        EXPECT_FALSE (chain->restoreChain (tree.getChildWithName ("ChildProcessors"))) << c.what;
        EXPECT_EQ (idsOf (*chain), juce::StringArray { "First" }) << c.what;

        // Through the module restore: the module created first is not
        // restored (it keeps its defaults).
        chain->restoreFromValueTree (tree);
        EXPECT_EQ (idsOf (*chain), juce::StringArray { "First" }) << c.what;
        // The tree holds 5 for "First". Reading 0 shows that a failed chain restore also keeps the
        // stored values from being handed to the children.
        EXPECT_EQ (chain->getHandler()->getProcessor (0)->getAttribute (0), 0.0f) << c.what;
    }
}

TEST_F (ModuleState, ChildTreesOfAnotherTypeFailTheChainRestore)
{
    auto chain = makeChain ({});
    auto tree = chainTree ({ moduleTree ("TestModule", "A", 4.0f) });
    // Changes `tree` itself, because getChildWithName returns a handle to the same data. The list
    // now has two children of which one describes a module, so two trees face one created module.
    tree.getChildWithName ("ChildProcessors").addChild (juce::ValueTree ("Comment"), -1, nullptr);

    chain->restoreFromValueTree (tree);

    // "A" is created but, the counts differing, not restored.
    EXPECT_EQ (idsOf (*chain), juce::StringArray { "A" });
    EXPECT_EQ (chain->getHandler()->getProcessor (0)->getAttribute (0), 0.0f);
}

TEST_F (ModuleState, ATreeWithoutChildProcessorsEmptiesAChain)
{
    // An invalid tree and a valid one without properties or children must give the same result.
    for (const auto& tree : { juce::ValueTree(), juce::ValueTree ("Processor") })
    {
        auto chain = makeChain ({ "A", "B" });
        chain->setBypassed (true, dispatch::dontSendNotification);

        chain->restoreFromValueTree (tree);
        EXPECT_EQ (chain->getHandler()->getNumProcessors(), 0);
        // The chain was bypassed before. A missing "Bypassed" therefore resets the flag to off and
        // does not leave the old value standing.
        EXPECT_FALSE (chain->isBypassed());
    }
}

TEST_F (ModuleState, AChainThatWasLiveIsLiveAgainAfterItsRestore)
{
    auto chain = makeChain ({ "A" });
    // The restored module is a different one from the module that was live here, so the on-air
    // state has to be taken from the chain and set again after the children are replaced.
    chain->setLiveRecursive (true);

    chain->restoreFromValueTree (chainTree ({ moduleTree ("TestModule", "B") }));

    EXPECT_TRUE (chain->isOnAir());
    EXPECT_EQ (idsOf (*chain), juce::StringArray { "B" });
}

//==============================================================================
TEST_F (ModuleState, TheBase64FormRoundTripsAndKeepsTheModulesId)
{
    auto source = makeChain ({ "X", "Y" });
    source->setBypassed (true, dispatch::dontSendNotification);
    source->getHandler()->getProcessor (1)->setInternalAttribute (0, 0.75f);

    // The flag chooses between the whole state (false) and only the script content (true);
    // restoreStateFromBase64 takes the same flag, and both calls must agree.
    const auto text = Processor::exportStateAsBase64 (source.get(), false);

    // JUCE's Base64 form: the byte count, a dot, then the characters.
    ASSERT_TRUE (text.containsChar ('.'));
    EXPECT_GT (text.upToFirstOccurrenceOf (".", false, false).getIntValue(), 0);

    // The bytes are a zlib stream of the binary tree.
    juce::MemoryBlock mb;
    ASSERT_TRUE (mb.fromBase64Encoding (text));
    ASSERT_GE (mb.getSize(), 2u);
    EXPECT_EQ ((uint8_t) mb[0], 0x78);
    // A zlib header read as a big-endian 16-bit number is a multiple of 31. For example 0x78 0xDA
    // is 30938, which is 31 * 998.
    EXPECT_EQ ((((uint8_t) mb[0]) * 256 + (uint8_t) mb[1]) % 31, 0);

    juce::MemoryOutputStream binary;
    // Exports a second time and expects the same bytes as those inside the text, so an export must
    // not depend on anything that changes from call to call, such as a time or a counter.
    source->exportAsValueTree().writeToStream (binary);
    // The false means that the stream reads from mb without copying it, so mb has to stay
    // unchanged and alive until the inflating is done.
    juce::MemoryInputStream compressed (mb, false);
    juce::GZIPDecompressorInputStream unzip (compressed);
    juce::MemoryBlock inflated;
    unzip.readIntoMemoryBlock (inflated);
    EXPECT_EQ (inflated, binary.getMemoryBlock());

    TestChain target (&mc, "Target", 0);
    Processor::restoreStateFromBase64 (&target, text, false);

    // The tree inside the text carries the ID "Chain", yet the target keeps its own; everything
    // else in the state is taken over.
    EXPECT_EQ (target.getId(), "Target");
    EXPECT_TRUE (target.isBypassed());
    EXPECT_EQ (idsOf (target), (juce::StringArray { "X", "Y" }));
    EXPECT_EQ (target.getHandler()->getProcessor (1)->getAttribute (0), 0.75f);
}

TEST_F (ModuleState, ContentOnlyStatesOfModulesWithoutScriptContentAreEmpty)
{
    auto chain = makeChain ({ "A" });
    chain->setBypassed (true, dispatch::dontSendNotification);

    EXPECT_EQ (Processor::exportStateAsBase64 (chain.get(), true), "");

    // With the content-only flag an empty text changes nothing. Without the flag the same empty
    // text would clear the bypass state and empty the chain, as the malformed-text test shows.
    Processor::restoreStateFromBase64 (chain.get(), "", true);
    Processor::restoreStateFromBase64 (chain.get(), Processor::exportStateAsBase64 (chain.get(), false), true);

    EXPECT_TRUE (chain->isBypassed());
    EXPECT_EQ (idsOf (*chain), juce::StringArray { "A" });
}

// A state text as exportStateAsBase64 writes it, around raw bytes.
juce::String stateTextOf (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream compressed;

    {
        // The compressor writes its last block when it is destroyed. The inner scope ends it
        // before `compressed` is read; without that the text would be cut short.
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        zipper.write (bytes.getData(), bytes.getSize());
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

// Trees nested `depth` deep in the binary form (each holds the next), as
// bytes: a short text, since it compresses well, that no recursive reader
// survives.
juce::MemoryBlock nestedTrees (int depth)
{
    // Each level is a type name, a property count of 0 and a child count. For depth 2 the child
    // counts are 1, 1, 0: the loop runs depth + 1 times, and the innermost tree closes the chain
    // with no children.
    juce::MemoryOutputStream out;

    for (int i = 0; i <= depth; ++i)
    {
        out.writeString ("P");
        out.writeCompressedInt (0);
        out.writeCompressedInt (i < depth ? 1 : 0);
    }

    return out.getMemoryBlock();
}

TEST_F (ModuleState, AMalformedTextLeavesAModuleNotBypassedAndAChainEmpty)
{
    // A tree that claims more children than the text holds.
    juce::MemoryOutputStream claimsTooMuch;
    claimsTooMuch.writeString ("Processor");
    claimsTooMuch.writeCompressedInt (0);
    // Announces 2147483647 children and then ends. A reader that trusts the count would try to
    // reserve or loop for that many.
    claimsTooMuch.writeCompressedInt (0x7fffffff);

    const auto deep = stateTextOf (nestedTrees (200000));
    // Guards the premise of the case: 200001 levels take about a million bytes, yet the text stays
    // below 4000 characters, so the length of a text says nothing about its depth.
    ASSERT_LT (deep.length(), 4000);

    // Found by fuzzing: a negative byte count.
    const juce::String negativeCount ("-346.3ociR0sSBCYsXbus9H3af18CtQznzj.");

    // "12.AAAA" promises 12 bytes, but four characters of 6 bits hold only 3. The empty text is
    // included too: for a full restore it counts as malformed, not as nothing to do.
    for (const auto& text : { juce::String ("not base64 at all"), juce::String ("12.AAAA"), juce::String(),
                              deep, stateTextOf (claimsTooMuch.getMemoryBlock()), negativeCount })
    {
        // A fresh chain for each text, bypassed and with one module, so that both the reset of the
        // flag and the emptying are visible changes.
        auto chain = makeChain ({ "A" });
        chain->setBypassed (true, dispatch::dontSendNotification);

        Processor::restoreStateFromBase64 (chain.get(), text, false);

        EXPECT_FALSE (chain->isBypassed()) << text.substring (0, 40);
        EXPECT_EQ (chain->getHandler()->getNumProcessors(), 0) << text.substring (0, 40);
        EXPECT_EQ (chain->getId(), "Chain") << text.substring (0, 40);
    }
}

} // namespace
} // namespace vantor::test
