/*
 * Exercises the error list of a DspNetwork from both ends: the texts made from an error's code and
 * numbers, and the entries that come and go as nodes fail, recover or are deleted. Tests change
 * the list through addError and removeError, or indirectly by renaming the root container, and
 * read it back per node or through nullptr. List changes are visible at once, whereas listeners
 * hear of them while the message loop is pumped. The MIDI chain check is separate: it throws an
 * Error.
 */
#include "tests/nodes/network/NetworkTestSupport.h"

using namespace nodalis;
using namespace nodalis::test;

using ErrorList = DspNetwork::NodeErrorList;

TEST (NodeErrorList, EveryCodeHasItsText)
{
    struct Case
    {
        int code, expected, actual;
        const char* text;
    };

    // Codes 0, 2, 23 and 99 have no heading of their own and share a general pattern. Some codes
    // pack several numbers into one: for 20, actual 1002 is 1 * 1000 + 2, one input and two
    // outputs; for 21, 2054010 splits into 2, 54 and 10, printed as 2.54.10. Code 14 uses actual
    // to choose its reason, and 3 has none.
    for (auto c : { Case { 0, 0, 0, "****:  \n`0` (expected: `0`)" },
                    Case { 1, 0, 0, "Can't find suitable parent node" },
                    Case { 2, 0, 0, "****:  \n`0` (expected: `0`)" },
                    Case { 3, 2, 1, "**Channel amount mismatch**:  \n`1` (expected: `2`)" },
                    Case { 4, 512, 64, "**Blocksize mismatch**:  \n`64` (expected: `512`)" },
                    Case { 5, 0, 0, "**Can't be used in frame processing context" },
                    Case { 6, 0, 3, "**Illegal block size: 3" },
                    Case { 7, 44100, 48000, "**Samplerate mismatch**:  \n`48000` (expected: `44100`)" },
                    Case { 8, 0, 0, "Initialisation error" },
                    Case { 9, 2, 4, "**Number of child nodes (4) exceed channels (2)." },
                    Case { 10, 16, 20, "**Number of modulation sources (20) exceed limit (16)." },
                    Case { 11, 12, 7, "**Compilation error** at Line 12, Column 7" },
                    Case { 12, 0, 0, "Node is being debugged" },
                    Case { 13, 0, 0, "Buffer used multiple times" },
                    Case { 14, 0, 1, "The OpType is not SetValue\n(use control.pma instead)" },
                    Case { 14, 0, 2, "The Converter is not identity\n(use the control.xfader instead)" },
                    Case { 14, 0, 3, "" },
                    Case { 15, 0, 0, "Can't use this node in a polyphonic network" },
                    Case { 16, 0, 0, "Can't use this node in a monophonic network" },
                    Case { 17, 0, 0, "Use a `container.soft_bypass` node" },
                    Case { 18, 0, 0, "Can't compile networks with this node. Uncheck the `AllowCompilation` flag to remove the error." },
                    Case { 19, 0, 0, "Faust is disabled. Enable faust and recompile Vantor." },
                    Case { 20, 2, 1002, "**Faust node channel mismatch. Expected channels: `2`  \nActual input channels: `1`  \nActual output channels: `2`" },
                    Case { 21, 2055000, 2054010, "**Your Faust version is too old (2.54.10). Min required version: 2.55.0. " },
                    Case { 22, 0, 0, "Clone container must have equal child nodes" },
                    Case { 23, 0, 0, "****:  \n`0` (expected: `0`)" },
                    Case { 24, 0, 0, "**Unscaled mod range mismatch.  \n> Copy range to source" },
                    Case { 25, 0, 0, "**Uncompiled Third Party Node. Export the DLL and restart Vantor to load this node." },
                    Case { 26, 0, 0, "No global routing manager present." },
                    Case { 99, 5, 6, "****:  \n`6` (expected: `5`)" } })
    {
        Error e;
        // Setting the fields by name keeps the numbers straight: Case lists expected before
        // actual, while Error's own braces take actual first, so { 4, 64, 512 } further down reads
        // as 64 with 512 expected.
        e.code = c.code;
        e.expected = c.expected;
        e.actual = c.actual;
        EXPECT_EQ (ErrorList::getErrorMessage (e), c.text) << c.code << "/" << c.actual;
    }

    EXPECT_EQ (ErrorList::getCableMismatchText (1), "The OpType is not SetValue\n(use control.pma instead)");
    EXPECT_EQ (ErrorList::getCableMismatchText (0), "");
}

TEST (NodeErrorList, RecordsOneEntryPerNodeAndNotifiesOnlyOfChanges)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("a", "test.node"), node ("b", "test.node"), node ("c", "test.node") }));
    auto& errors = net->getErrorList();

    struct Listener
    {
        std::vector<int> codes;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    } listener;

    errors.getBroadcaster().addListener (listener, [] (Listener& l, NodeBase::WeakPtr, Error e) { l.codes.push_back (e.code); }, false);

    errors.addError (net["a"], { 3, 1, 2 });
    EXPECT_TRUE (errors.hasErrors());
    EXPECT_EQ (errors.getCurrentErrorCode(), 3);
    // The first notification has to be delivered before the second error is added; only then does
    // an unchanged list of codes prove that the replacement was silent.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return listener.codes.size() == 1; }));

    // A second error for the node replaces the first without a notification.
    errors.addError (net["a"], { 4, 64, 512 });
    vantor::test::pumpFor (30);
    EXPECT_EQ (listener.codes, std::vector<int> { 3 });
    EXPECT_EQ (errors.getNumErrors(), 1);
    EXPECT_EQ (errors.getErrorsFor (net["a"])[0].code, 4);
    EXPECT_EQ (errors.getErrorMessageForNode (net["a"]), "a - **Blocksize mismatch**:  \n`64` (expected: `512`)");

    errors.addError (net["b"], { 14, 0, 1 });
    errors.addError (net["c"], { 17, 0, 0 }, "Can't add a bypass here");
    EXPECT_EQ (errors.getErrorMessageForNode (net["c"]), "c - Can't add a bypass here");

    // A message belongs to its entry: the others keep their code's text.
    EXPECT_EQ (errors.getErrorMessageForNode (nullptr), "a - **Blocksize mismatch**:  \n`64` (expected: `512`)");

    // The general clean-up keeps 14 and 17, and the message with its entry.
    errors.removeError (nullptr, 27);
    EXPECT_EQ (errors.getNumErrors(), 2);
    EXPECT_TRUE (errors.getErrorsFor (net["a"]).isEmpty());
    EXPECT_EQ (errors.getErrorMessageForNode (net["c"]), "c - Can't add a bypass here");
    // Both b's 14 and c's 17 are left, and the current code is 17, whereas the text for nullptr
    // above came from the first entry, a.
    EXPECT_EQ (errors.getCurrentErrorCode(), 17);

    // A new error without a message replaces the message as well.
    errors.addError (net["c"], { 17, 0, 0 });
    EXPECT_EQ (errors.getErrorMessageForNode (net["c"]), "c - Use a `container.soft_bypass` node");

    // A node's own code.
    errors.removeError (net["c"], 14);
    EXPECT_EQ (errors.getNumErrors(), 2);
    errors.removeError (net["b"], 14);
    EXPECT_EQ (errors.getNumErrors(), 1);

    // A deleted node's entry shows nothing and goes at the next removal of
    // any kind.
    auto* c = net["c"];
    // Leaving the tree does not yet destroy the node: the object stays until deleteIfUnused, so
    // its entry can still be counted in the next check.
    c->getValueTree().getParent().removeChild (c->getValueTree(), nullptr);
    EXPECT_EQ (errors.getNumErrors(), 1); // 17 stays with the tree's removal
    net->deleteIfUnused ("c");
    EXPECT_EQ (errors.getErrorMessageForNode (nullptr), "");
    // a has no entry any more, so this call has nothing of its own to remove and what disappears
    // is c's dead entry.
    errors.removeError (net["a"], 3);
    EXPECT_FALSE (errors.hasErrors());
    EXPECT_EQ (errors.getCurrentErrorCode(), 0);

    // Earlier additions and removals may have sent codes of their own, so only the last one is
    // compared: 0 for an empty list.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! listener.codes.empty() && listener.codes.back() == 0; }));
    // The listener is a local declared after net and is destroyed before it, so it is taken off
    // the broadcaster while both still exist.
    errors.getBroadcaster().removeListener (listener);
}

// As a network prepares its nodes: each node's old errors are removed
// before its prepare, which may record one with a message of its own (the
// modulation readers do). A later node's clean-up must leave the text of an
// earlier node's error as it was recorded, never the bare default text.
TEST (NodeErrorList, AnErrorsMessageOutlivesTheCleanUpOfTheNodesPreparedAfterIt)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("a", "test.node"), node ("b", "test.node"), node ("c", "test.node") }));
    auto& errors = net->getErrorList();

    // The second pass starts with the entries of the first. a is removed and added again behind b,
    // then b is removed and added behind a, so the order is a, b once more and nullptr still
    // yields a's text.
    for (int pass = 0; pass < 2; ++pass)
    {
        errors.removeError (net["a"], 27);
        errors.addError (net["a"], { 23, 0, 0 }, "the first reader's placement");
        errors.removeError (net["b"], 27);
        errors.addError (net["b"], { 23, 0, 0 }, "the second reader's placement");
        errors.removeError (net["c"], 27);

        EXPECT_EQ (errors.getNumErrors(), 2);
        EXPECT_EQ (errors.getErrorMessageForNode (nullptr), "a - the first reader's placement");
        EXPECT_EQ (errors.getErrorMessageForNode (net["a"]), "a - the first reader's placement");
        EXPECT_EQ (errors.getErrorMessageForNode (net["b"]), "b - the second reader's placement");
        EXPECT_EQ (errors.getErrorMessageForNode (net["c"]), "");
    }

    // Gone with its entry: a new entry of the node starts without it.
    errors.removeError (net["a"], 23);
    errors.addError (net["a"], { 23, 0, 0 });
    EXPECT_EQ (errors.getErrorMessageForNode (net["a"]), "a - ****:  \n`0` (expected: `0`)");
    EXPECT_EQ (errors.getErrorMessageForNode (net["b"]), "b - the second reader's placement");
}

TEST (NodeErrorList, EventsNeedAMidiChainOrAPolyphonicNetwork)
{
    // Each call builds a new tree: a ValueTree is a shared handle, so two networks given the same
    // one would edit the same data.
    auto tree = [] { return TestNetwork::withNodes ({ node ("mc", "container.midichain", { node ("inChain", "test.node"),
                                                                                          node ("nm", "container.no_midi", { node ("refused", "test.node") }) }),
                                                       node ("plain", "test.node") }); };

    auto throwsCode1 = [] (DspNetwork& n, NodeBase* node)
    {
        try
        {
            n.checkMidiChains (node);
            return false;
        }
        catch (const Error& e)
        {
            return e.code == 1 && e.actual == 0 && e.expected == 0;
        }
    };

    for (auto polyphonic : { false, true })
    {
        TestNetwork net (tree(), polyphonic);
        EXPECT_FALSE (throwsCode1 (*net.network, net["inChain"])) << polyphonic;
        // The no_midi container cuts its child off from the chain around it, and a polyphonic
        // network makes no exception for that.
        EXPECT_TRUE (throwsCode1 (*net.network, net["refused"])) << polyphonic;
        // plain has no MIDI chain above it, so the result follows the kind of network: accepted
        // when polyphonic, refused otherwise.
        EXPECT_EQ (throwsCode1 (*net.network, net["plain"]), ! polyphonic) << polyphonic;

        // A node without a parent passes only in a polyphonic network.
        NodeBase::Ptr orphan = new TestNode (net.network.get(), node ("orphan", "test.node"));
        EXPECT_EQ (throwsCode1 (*net.network, orphan.get()), ! polyphonic) << polyphonic;
    }
}

TEST (NodeErrorList, RenamingTheRootRaisesAnErrorUntilItIsRenamedBack)
{
    TestNetwork net (TestNetwork::withNodes ({}));
    auto& errors = net->getErrorList();
    auto rootTree = net->getRootNode()->getValueTree();

    rootTree.setProperty (ids::ID, "renamed", nullptr);
    // The change is handled inside setProperty, so the entry is there without pumping. ASSERT
    // stops the test before the index [0] below could meet an empty list.
    ASSERT_EQ (errors.getNumErrors(), 1);
    EXPECT_EQ (errors.getErrorsFor (net->getRootNode())[0].code, 2);
    // Code 2 has only the general pattern in the table above, so this text was recorded with the
    // entry. The prefix stays root although the ID property now reads renamed.
    EXPECT_EQ (errors.getErrorMessageForNode (net->getRootNode()),
               "root - ID mismatch between DSP network file and root container.  \n> Rename the root container back to `root` in order to clear this error.");

    rootTree.setProperty (ids::ID, "root", nullptr);
    EXPECT_FALSE (errors.hasErrors());
}
