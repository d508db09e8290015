/*
 * Runs nodes inside small networks built in memory and checks what they store, answer and refuse.
 * Most tests assemble value trees, hand them to a TestNetwork and then change one side, the tree
 * or the node, and read the other; this works because copies of a juce::ValueTree refer to the
 * same data. Setup writes pass nullptr as undo manager, so they never become undoable steps. Tests
 * that expect a complaint hold a MisuseTexts for their whole scope, which gathers the composed
 * texts in one static list. The last tests cover the profiler and the move flag, whose effects are
 * tied to the scope of an object.
 */
#include "tests/nodes/network/NetworkTestSupport.h"
#include "nodes/network/NodeProfiler.h"

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// Collects the texts that scripting objects compose while a test runs.
struct MisuseTexts
{
    // Empties the shared list before the sink goes in, so a test never sees texts left behind by
    // an earlier one.
    MisuseTexts()
    {
        texts().clear();
        // The lambda captures nothing: it reaches the list through the static function, so it
        // doesn't depend on this object's address.
        vantor::ScriptingObject::setMisuseTextSink ([] (const juce::String& t) { texts().add (t); });
    }

    // Takes the sink away but leaves the list filled. Two objects alive at once would clash, since
    // the first to end removes the sink for both.
    ~MisuseTexts() { vantor::ScriptingObject::setMisuseTextSink (nullptr); }

    static juce::StringArray& texts()
    {
        // Created at the first call and shared by every MisuseTexts, which is why the constructor
        // has to clear it.
        static juce::StringArray t;
        return t;
    }
};
} // namespace

//==============================================================================
TEST (NodeBase, ConstructionWritesTheMissingDefaultsWithAndWithoutUndo)
{
    // The empty network only lends its undo manager and an owner; the trees below are never added
    // to it.
    TestNetwork net (TestNetwork::withNodes ({}));
    net->setUndoEnabled (true);
    auto* um = net->getUndoManager();
    // Starts a fresh transaction, so the single undo() below takes back what the constructor wrote
    // and nothing earlier.
    um->beginNewTransaction();

    juce::ValueTree bare (ids::Node);
    bare.setProperty (ids::ID, "osc1", nullptr);
    bare.setProperty (ids::FactoryPath, "test.node", nullptr);

    // The node works on the same tree data as bare, so its defaults can be read through bare
    // afterwards.
    NodeBase::Ptr n = new TestNode (net.network.get(), bare);
    EXPECT_EQ (bare[ids::Bypassed], juce::var (false));
    // A missing name is filled from the ID, here "osc1".
    EXPECT_EQ (bare[ids::Name].toString(), "osc1");
    EXPECT_EQ (bare[ids::NodeColour], juce::var (0));
    // A missing property would also read as "" when turned into text, so the type is checked
    // before the content.
    EXPECT_TRUE (bare[ids::Comment].isString());
    EXPECT_EQ (bare[ids::Comment].toString(), "");

    // "Bypassed" and "Name" went through the undo manager, the colour and
    // the comment did not.
    ASSERT_TRUE (um->undo());
    // The property didn't exist before the transaction, so undoing its write removes it rather
    // than setting it to some earlier value.
    EXPECT_FALSE (bare.hasProperty (ids::Bypassed));
    EXPECT_FALSE (bare.hasProperty (ids::Name));
    EXPECT_TRUE (bare.hasProperty (ids::NodeColour));
    EXPECT_TRUE (bare.hasProperty (ids::Comment));

    // Stored values stay.
    juce::ValueTree stored (ids::Node);
    stored.setProperty (ids::ID, "osc2", nullptr);
    stored.setProperty (ids::Bypassed, true, nullptr);
    stored.setProperty (ids::Name, "Oscillator", nullptr);
    // 0xff00ff00 lies above the signed 32-bit range, so it is stored as a 64-bit number and stays
    // positive.
    stored.setProperty (ids::NodeColour, (juce::int64) 0xff00ff00, nullptr);
    stored.setProperty (ids::Comment, "kept", nullptr);

    NodeBase::Ptr s = new TestNode (net.network.get(), stored);
    EXPECT_TRUE (s->isBypassed());
    EXPECT_EQ (stored[ids::Name].toString(), "Oscillator");
    EXPECT_EQ ((juce::int64) stored[ids::NodeColour], (juce::int64) 0xff00ff00);
    EXPECT_EQ (stored[ids::Comment].toString(), "kept");
    EXPECT_EQ (s->getName(), "Oscillator");
}

TEST (NodeBase, BypassFollowsTheTreeAndTheCallLeavesTheTreeAlone)
{
    auto tree = node ("n", "test.node");
    tree.setProperty (ids::Bypassed, true, nullptr);
    TestNetwork net (TestNetwork::withNodes ({ tree }));
    auto* n = net.as<TestNode> ("n");
    ASSERT_NE (n, nullptr);
    EXPECT_TRUE (n->isBypassed());

    // Called directly, setBypassed changes the node's state only, so the node says false while the
    // tree still holds true.
    n->setBypassed (false);
    EXPECT_FALSE (n->isBypassed());
    EXPECT_EQ (tree[ids::Bypassed], juce::var (true));

    // A change of the tree reaches the node synchronously.
    tree.setProperty (ids::Bypassed, false, nullptr);
    // The tree held true all along, and a ValueTree notifies its listeners only when a value
    // changes. Passing through false first is what makes this write of true reach the node.
    tree.setProperty (ids::Bypassed, true, nullptr);
    EXPECT_TRUE (n->isBypassed());
}

TEST (NodeBase, TheFirstEightPropertiesBecomeScriptConstants)
{
    auto tree = node ("n", "test.node");
    juce::ValueTree properties (ids::Properties);

    // Ten properties against a limit of eight: Prop8 and Prop9 fall outside the constants but
    // remain ordinary properties. Each value equals its index, so a mix-up shows.
    for (int i = 0; i < 10; ++i)
    {
        juce::ValueTree p (ids::Property);
        p.setProperty (ids::ID, "Prop" + juce::String (i), nullptr);
        p.setProperty (ids::Value, i, nullptr);
        properties.appendChild (p, nullptr);
    }

    tree.appendChild (properties, nullptr);
    TestNetwork net (TestNetwork::withNodes ({ tree }));
    auto* n = net["n"];
    ASSERT_NE (n, nullptr);

    juce::Array<juce::Identifier> names;
    n->getAllConstants (names);
    ASSERT_EQ (names.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (names[i].toString(), "Prop" + juce::String (i));
        // The constant's value is the property's name, not its stored number: constant 3 gives
        // "Prop3", not 3.
        EXPECT_EQ (n->getConstantValue (i).toString(), "Prop" + juce::String (i));
    }

    // The limit concerns constants only. Prop8, the ninth entry, has no constant index, while
    // Prop9 can still be read as a property.
    EXPECT_EQ (n->getConstantIndex ("Prop8"), -1);
    EXPECT_EQ (n->getPropertyValue ("Prop9"), juce::var (9));
    EXPECT_TRUE (n->getPropertyValue ("Missing").isVoid());

    // "set" writes a node property and a property of the tree itself.
    n->set ("Prop9", 42);
    // "Name" isn't in the Properties child; it belongs to the node's own tree, and getName() shows
    // the new text.
    n->set ("Name", "renamed");
    // An ID found in neither place is dropped: no entry and no tree property is created for it, as
    // the two checks below confirm.
    n->set ("Unknown", 1);
    EXPECT_EQ (n->getPropertyValue ("Prop9"), juce::var (42));
    EXPECT_EQ (n->getName(), "renamed");
    EXPECT_FALSE (n->getValueTree().hasProperty ("Unknown"));
    EXPECT_FALSE (n->hasPropertyEntry ("Unknown"));
    EXPECT_TRUE (n->hasPropertyEntry ("Prop0"));
}

TEST (NodeBase, PathsAreQualifiedIdentifiers)
{
    auto tree = node ("cable", "routing.global_cable");
    // A node can be built without a network; its path needs nothing but the tree. The dot of
    // "routing.global_cable" becomes the "::" separator, with the last segment as id.
    NodeBase::Ptr n = new TestNode (nullptr, tree);

    EXPECT_EQ (n->getPath(), QualifiedId ("routing::global_cable"));
    EXPECT_EQ (n->getPath().toString(), "routing::global_cable");
    EXPECT_EQ (n->getPath().namespaces, juce::Array<juce::Identifier> { "routing" });
    EXPECT_EQ (n->getPath().id, juce::Identifier ("global_cable"));
}

TEST (QualifiedId, ParsesComparesAndWrites)
{
    struct Case
    {
        const char* text;
        const char* namespaces; // joined by "|"
        const char* id;
        const char* written;
    };

    // The last segment becomes the id and those before it the namespaces. A single colon separates
    // as well as a double one, but writing uses the double form: "a:b" gives namespace "a", id "b"
    // and the text "a::b". Empty text gives no namespaces and a null id.
    for (auto c : { Case { "a::b::c", "a|b", "c", "a::b::c" },
                    Case { "a:b", "a", "b", "a::b" },
                    Case { "a:: ::b", "a", "b", "a::b" }, // the blank segment is dropped
                    Case { "a ::b", "a ", "b", "a ::b" }, // kept segments are not trimmed
                    Case { "", "", "", "" } })
    {
        const QualifiedId q (c.text);
        juce::StringArray namespaces;

        for (const auto& n : q.namespaces)
            namespaces.add (n.toString());

        EXPECT_EQ (namespaces.joinIntoString ("|"), juce::String (c.namespaces)) << c.text;
        EXPECT_EQ (q.id.toString(), c.id) << c.text;
        EXPECT_EQ (q.toString(), c.written) << c.text;

        // What it writes reads back as the same identifier.
        EXPECT_EQ (QualifiedId (q.toString()), q) << c.text;
    }

    // Equality covers the whole chain, its length as well as its names. It works on the parsed
    // segments, so "x::c" and "x:c" are equal although their texts differ.
    EXPECT_NE (QualifiedId ("x::c"), QualifiedId ("c"));
    EXPECT_NE (QualifiedId ("x::y::c"), QualifiedId ("y::c"));
    EXPECT_NE (QualifiedId ("x::c"), QualifiedId ("y::c"));
    EXPECT_EQ (QualifiedId ("x::c"), QualifiedId ("x:c"));
    EXPECT_TRUE (QualifiedId ("").id.isNull());
}

TEST (NodeBase, GetParameterLooksUpByNameOrIndexAndContainersGainParameters)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node"), node ("c", "test.container") }));
    auto* n = net["n"];
    // Stops here on any other count, because the lookups below rely on indexes 0 and 1 being valid
    // and 2 being one past the end.
    ASSERT_EQ (n->getNumParameters(), 2);

    // A text is matched against parameter IDs and a number is taken as an index; both ways return
    // the same object, not a copy.
    EXPECT_EQ (n->getParameter ("Gain").getObject(), n->getParameterFromIndex (1));
    EXPECT_EQ (n->getParameter (0).getObject(), n->getParameterFromIndex (0));

    // Below the range, one past its end and an unknown name: a plain node answers each with a void
    // value and creates nothing.
    for (auto missing : { juce::var (-1), juce::var (2), juce::var ("Missing") })
        EXPECT_TRUE (n->getParameter (missing).isVoid()) << missing.toString();

    // A container gains the parameter it is asked for.
    auto* c = net["c"];
    // Fetched before the lookup. The handle refers to the live tree, so the child that
    // getParameter adds appears in it.
    auto parameters = c->getValueTree().getChildWithName (ids::Parameters);
    ASSERT_TRUE (parameters.isValid());

    auto result = c->getParameter ("Gain");
    ASSERT_EQ (parameters.getNumChildren(), 1);
    const auto t = parameters.getChild (0);
    EXPECT_EQ (t[ids::ID].toString(), "Gain");

    // The new parameter gets a plain range from 0 to 1, without steps or skew, and starts at 1.0,
    // the top of that range.
    const std::pair<juce::Identifier, double> expected[] = {
        { ids::MinValue, 0.0 }, { ids::MaxValue, 1.0 }, { ids::StepSize, 0.0 }, { ids::SkewFactor, 1.0 }, { ids::Value, 1.0 }
    };

    for (const auto& [id, value] : expected)
        EXPECT_EQ ((double) t[id], value) << id.toString();

    auto* p = dynamic_cast<Parameter*> (result.getObject());
    ASSERT_NE (p, nullptr);
    // ValueTree's == compares identity, not content, so this proves that the parameter works on
    // the very tree that was added.
    EXPECT_EQ (p->getTreeWithValue(), t);

    // Asking again finds it.
    EXPECT_EQ (c->getParameter ("Gain").getObject(), p);
    EXPECT_EQ (parameters.getNumChildren(), 1);
}

TEST (NodeBase, ParametersKeepTheOrderOfTheirTrees)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("c", "test.container") }));
    auto* c = net["c"];
    auto parameters = c->getParameterTree();

    // Each lookup of an unknown name appends a parameter, giving A at 0 and C at 1.
    for (auto name : { "A", "C" })
        c->getParameter (name);

    // A tree inserted between the two: its parameter goes between them.
    juce::ValueTree b (ids::Parameter);
    b.setProperty (ids::ID, "B", nullptr);
    // Index 1 moves C to 2. Appending the new parameter to the node's list instead would give A,
    // C, B and fail the loop below.
    parameters.addChild (b, 1, nullptr);

    ASSERT_EQ (c->getNumParameters(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (c->getParameterFromIndex (i)->getId(), juce::String::charToString ((juce::juce_wchar) ('A' + i)));

    // Taking the tree out removes its parameter too, and C falls back from index 2 to 1.
    parameters.removeChild (b, nullptr);
    EXPECT_EQ (c->getNumParameters(), 2);
    EXPECT_EQ (c->getParameterFromIndex (1)->getId(), "C");
}

TEST (NodeBase, BypassSourcesNameTheDrivingOutputAndAnEmptyDescriptorRemovesThem)
{
    // xf: a node with two outputs; c: a container with the macro Mix; mod:
    // a modulation output.
    auto xf = node ("xf", "test.node");
    // Each output carries its own Connections list; an output is known by its position, which
    // later appears in the source text as "xf[1]".
    juce::ValueTree switchTargets (ids::SwitchTargets);

    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree output (ids::SwitchTarget);
        output.appendChild (juce::ValueTree (ids::Connections), nullptr);
        switchTargets.appendChild (output, nullptr);
    }

    xf.appendChild (switchTargets, nullptr);

    TestNetwork net (TestNetwork::withNodes ({ xf, node ("c", "test.container"), node ("mod", "test.source"),
                                               node ("a", "test.node"), node ("b", "test.node"), node ("d", "test.node") }));
    // Called for its side effect: the container creates Mix, so there is a macro to connect from.
    net["c"]->getParameter ("Mix");

    // The flag decides how ParameterId is read: as an output's index when true (1 for the second
    // output), as a parameter's name when false ("Mix").
    auto descriptor = [] (const juce::String& id, const juce::var& parameter, bool switchTarget)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty (ids::ID, id);
        o->setProperty (ids::ParameterId, parameter);
        o->setProperty ("SwitchTarget", switchTarget);
        return juce::var (o);
    };

    net["a"]->connectToBypass (descriptor ("xf", 1, true));
    net["b"]->connectToBypass (descriptor ("c", "Mix", false));
    // This connection is written straight into the tree, so the lookup has to find it without
    // connectToBypass having run.
    net["mod"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("d", "Bypassed"), nullptr);

    // The connection is stored at the source, in the second output of xf, not in the node whose
    // bypass it drives.
    EXPECT_EQ (switchTargets.getChild (1).getChildWithName (ids::Connections).getNumChildren(), 1);

    struct Case
    {
        const char* node;
        const char* source;
    };

    for (auto c : { Case { "a", "xf[1]" }, Case { "b", "c.Mix" }, Case { "d", "mod" } })
    {
        // True searches for the source anew, false answers from the cached text. The order
        // matters: the second call checks what the first one left in the cache.
        EXPECT_EQ (net[c.node]->getDynamicBypassSource (true), c.source) << c.node;
        EXPECT_EQ (net[c.node]->getDynamicBypassSource (false), c.source) << c.node;
    }

    // The one walk for the whole network caches the same texts, and an
    // empty one for a node that no connection names.
    NodeBase::updateDynamicBypassSources (*net.network);

    for (auto c : { Case { "a", "xf[1]" }, Case { "b", "c.Mix" }, Case { "d", "mod" }, Case { "mod", "" }, Case { "xf", "" } })
        EXPECT_EQ (net[c.node]->getDynamicBypassSource (false), c.source) << c.node;

    // An empty descriptor removes each connection; a node without one
    // changes nothing.
    net["b"]->connectToBypass ({});
    // A default value, a void var and an empty text all count as an empty descriptor, whichever
    // kind of source holds the connection.
    net["a"]->connectToBypass (juce::var());
    net["d"]->connectToBypass ("");
    EXPECT_EQ (switchTargets.getChild (1).getChildWithName (ids::Connections).getNumChildren(), 0);
    EXPECT_EQ (net["c"]->getParameterTree().getChild (0).getChildWithName (ids::Connections).getNumChildren(), 0);
    EXPECT_EQ (net["mod"]->getValueTree().getChildWithName (ids::ModulationTargets).getNumChildren(), 0);

    NodeBase::updateDynamicBypassSources (*net.network);

    // Read from the cache before the searching calls below, since those would refresh it and hide
    // a text the walk had failed to clear.
    for (auto id : { "a", "b", "d" })
        EXPECT_EQ (net[id]->getDynamicBypassSource (false), "") << id << ": the one walk clears a removed source";

    for (auto id : { "a", "b", "d" })
        EXPECT_EQ (net[id]->getDynamicBypassSource (true), "") << id;

    // Comparing the XML of the whole network catches a change anywhere in it, not just in xf.
    const auto before = net->getValueTree().toXmlString();
    net["xf"]->connectToBypass ({});
    EXPECT_EQ (net->getValueTree().toXmlString(), before);
}

TEST (NodeBase, SetComplexDataIndexWritesTheSlotOfAnExistingType)
{
    auto tree = node ("n", "test.node");
    // The list is named in the plural while the call takes the singular "Table".
    juce::ValueTree complexData (ids::ComplexData), tables ("Tables");

    for (int i = 0; i < 2; ++i)
        tables.appendChild (juce::ValueTree ("Table"), nullptr);

    complexData.appendChild (tables, nullptr);
    tree.appendChild (complexData, nullptr);

    TestNetwork net (TestNetwork::withNodes ({ tree }));
    auto* n = net["n"];

    // The arguments are type, slot and the index to store: slot 1 gets 3 and slot 0 stays
    // untouched.
    EXPECT_TRUE (n->setComplexDataIndex ("Table", 1, 3));
    EXPECT_EQ (tables.getChild (1)[ids::Index], juce::var (3));
    EXPECT_FALSE (tables.getChild (0).hasProperty (ids::Index));

    // Both failures return false: a type without a list in this node, and slot 2 when the slots
    // are 0 and 1.
    EXPECT_FALSE (n->setComplexDataIndex ("SliderPack", 0, 3));
    EXPECT_FALSE (n->setComplexDataIndex ("Table", 2, 3));
}

TEST (NodeBase, ProcessingChecksThrowTheirErrorCodes)
{
    auto specs = [] (double rate, int block, int channels) { return PrepareSpecs { rate, block, channels, nullptr }; };

    struct Case
    {
        const char* name;
        PrepareSpecs expected, actual;
        int code, actualValue, expectedValue; // code 0: no error
    };

    // An empty side ends the check without an error. Otherwise the first mismatch wins, in the
    // order channels, sample rate, block size: the "channels" row differs in all three yet reports
    // code 3 with 1 against 2. Rates are reported as whole numbers, so 44100.9 becomes 44100 and
    // 48000.5 becomes 48000.
    for (auto c : { Case { "empty expected", {}, specs (44100.0, 512, 2), 0, 0, 0 },
                    Case { "empty actual", specs (44100.0, 512, 2), {}, 0, 0, 0 },
                    Case { "equal", specs (44100.0, 512, 2), specs (44100.0, 512, 2), 0, 0, 0 },
                    Case { "channels", specs (44100.0, 512, 2), specs (48000.0, 64, 1), 3, 1, 2 },
                    Case { "rates truncated", specs (44100.9, 512, 2), specs (48000.5, 64, 2), 7, 48000, 44100 },
                    Case { "block sizes", specs (44100.0, 512, 2), specs (44100.0, 64, 2), 4, 64, 512 } })
    {
        try
        {
            validateSpecs (c.expected, c.actual);
            // Reached only when nothing was thrown, so a row that expects an error fails here
            // instead of passing silently.
            EXPECT_EQ (c.code, 0) << c.name;
        }
        catch (const Error& e)
        {
            EXPECT_EQ (e.code, c.code) << c.name;
            EXPECT_EQ (e.actual, c.actualValue) << c.name;
            EXPECT_EQ (e.expected, c.expectedValue) << c.name;
        }
    }

    // A block of 2 still counts as block processing; a block size of 1 is what marks frame
    // processing and throws code 5.
    EXPECT_NO_THROW (throwIfFrameProcessing (specs (44100.0, 2, 2)));

    try
    {
        throwIfFrameProcessing (specs (44100.0, 1, 2));
        ADD_FAILURE() << "frame processing passed";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, 5);
    }

    juce::Array<float> buffer;
    // The size is block times channels: 64 * 2 = 128 floats.
    ensureBufferSize (buffer, specs (44100.0, 64, 2), true);
    EXPECT_EQ (buffer.size(), 128);
    // A marker that would be lost if the next call cleared or rebuilt the buffer; that call needs
    // only 32 * 2 = 64 floats.
    buffer.set (0, 1.0f);
    ensureBufferSize (buffer, specs (44100.0, 32, 2), true);
    EXPECT_EQ (buffer[0], 1.0f); // large enough: kept
    // With a block size of 1 the last argument decides: false leaves the 128 floats alone, true
    // empties the buffer.
    ensureBufferSize (buffer, specs (44100.0, 1, 2), false);
    EXPECT_EQ (buffer.size(), 128);
    ensureBufferSize (buffer, specs (44100.0, 1, 2), true);
    EXPECT_TRUE (buffer.isEmpty());
}

TEST (NodeBase, TheFirstPrepareAppliesTheBypassAndEveryPrepareResendsTheFreeValues)
{
    auto tree = node ("n", "test.node");
    tree.setProperty (ids::Bypassed, true, nullptr);
    TestNetwork net (TestNetwork::withNodes ({ tree }));
    auto* n = net.as<TestNode> ("n");
    // Drops whatever was recorded while the network was built, so the list below holds only calls
    // made by prepare.
    n->bypassCalls.clear();

    // "Gain" is driven by a connection: it waits for its source.
    n->getParameterFromIndex (1)->getTreeWithValue().setProperty (ids::Automated, true, nullptr);
    n->getParameterFromIndex (0)->setValueAsync (0.25);
    n->getParameterFromIndex (1)->setValueAsync (0.75);
    // Counted after both values were set, so any increase from here on comes from prepare alone.
    const auto gainCalls = n->recorder (1).numCalls.load();
    const auto valueCalls = n->recorder (0).numCalls.load();

    n->prepare ({ 44100.0, 512, 2, nullptr });
    // Comparing the whole list checks the number of calls as well as the value: exactly one, with
    // true.
    EXPECT_EQ (n->bypassCalls, std::vector<bool> { true });
    EXPECT_EQ (n->getNumChannelsToProcess(), 2);
    EXPECT_EQ (n->recorder (0).numCalls.load(), valueCalls + 1);
    EXPECT_EQ (n->recorder (0).last.load(), 0.25);
    EXPECT_EQ (n->recorder (1).numCalls.load(), gainCalls);

    // Later prepares leave the bypass alone but send the values again.
    n->prepare ({ 48000.0, 256, 2, nullptr });
    EXPECT_EQ (n->bypassCalls, std::vector<bool> { true });
    // One more than after the first prepare, so each prepare sends the value once, changed or not.
    EXPECT_EQ (n->recorder (0).numCalls.load(), valueCalls + 2);
    EXPECT_EQ (n->getCpuUsage(), 0.0);
}

TEST (NodeBase, SetParentMovesIntoContainersAndRefusesItselfAndItsDescendants)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("outer", "test.container", { node ("inner", "test.container") }),
                                               node ("target", "test.container"), node ("n", "test.node") }));
    MisuseTexts texts;
    auto* outer = net["outer"];
    auto* inner = net["inner"];

    // Into another container, at an index.
    net["n"]->setParent ("target", -1);
    EXPECT_EQ (net["n"]->getParentNode(), net["target"]);
    net["outer"]->setParent ("target", 0);
    EXPECT_EQ (net["target"]->getChildNodes (false).getFirst(), outer);
    // The deep count covers outer, the inner it brought along, and n.
    EXPECT_EQ (net["target"]->getChildNodes (true).size(), 3);

    // Taken after the valid moves; each refused move below has to leave the network exactly like
    // this.
    const auto before = net->getValueTree().toXmlString();

    struct Case
    {
        const char* name;
        // A parent can be given as a node object or as an ID text, and the cases use both.
        juce::var parent;
        const char* text;
    };

    for (const auto& c : { Case { "itself", juce::var (outer), "parent node outer not found." },
                           Case { "its child", juce::var ("inner"), "parent node inner not found." },
                           Case { "no container", juce::var ("n"), "parent node n not found." },
                           Case { "unknown", juce::var ("nowhere"), "parent node nowhere not found." } })
    {
        // Emptied for each case, so the comparison below demands exactly one text, the one for
        // this refusal.
        MisuseTexts::texts().clear();
        outer->setParent (c.parent, -1);
        EXPECT_EQ (net->getValueTree().toXmlString(), before) << c.name;
        EXPECT_EQ (MisuseTexts::texts(), juce::StringArray (c.text)) << c.name;
        EXPECT_EQ (inner->getParentNode(), outer) << c.name;
        // Guards against a move that takes the node out of its old container first and refuses
        // only afterwards.
        EXPECT_TRUE (outer->isActive (true)) << c.name;
    }

    // The network's own object stands for its root; an empty parent takes
    // the node out of its container.
    outer->setParent (juce::var (net.network.get()), -1);
    EXPECT_EQ (outer->getParentNode(), net->getRootNode());
    outer->setParent ({}, -1);
    EXPECT_FALSE (outer->isActive (false));
    EXPECT_EQ (outer->getParentNode(), nullptr);
    EXPECT_EQ (inner->getParentNode(), outer);
    // Inner is still a child of outer, so it turns inactive only because the container above it
    // left the network.
    EXPECT_FALSE (inner->isActive (true));
}

TEST (NodeBase, ChildNodesComeInTreeOrderDepthFirst)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("A", "test.container", { node ("A1", "test.node"), node ("A2", "test.node") }),
                                               node ("B", "test.node") }));

    auto ids = [] (const NodeBase::List& list)
    {
        juce::StringArray s;

        for (auto* n : list)
            s.add (n->getId());

        return s.joinIntoString (",");
    };

    // A's children follow directly after A, before its sibling B, and the starting node isn't in
    // its own list. A node without children, such as B, gives an empty list.
    EXPECT_EQ (ids (net->getRootNode()->getChildNodes (true)), "A,A1,A2,B");
    EXPECT_EQ (ids (net->getRootNode()->getChildNodes (false)), "A,B");
    EXPECT_EQ (ids (net["B"]->getChildNodes (true)), "");
}

TEST (NodeBase, ChecksComposeTextsWhenTheOwnerIsGone)
{
    MisuseTexts texts;
    // A null network stands in for an owner that is gone.
    NodeBase::Ptr orphan = new TestNode (nullptr, node ("n", "test.node"));

    orphan->set ("Name", "x");
    EXPECT_EQ (orphan->getValueTree()[ids::Name].toString(), "x"); // the call carries on
    EXPECT_TRUE (MisuseTexts::texts().contains ("Parent of DSP Network is deleted"));
}

//==============================================================================
TEST (NodeProfiler, AveragesWithATenthOfEachMeasurementOnlyWhileProfiling)
{
    // The average of a steady 2 ms.
    double average = 0.0;
    // Each step keeps nine tenths of the old average and adds a tenth of the new value: 0.9 * 0 +
    // 0.1 * 2 = 0.2.
    average = NodeProfiler::smooth (average, 2.0);
    EXPECT_NEAR (average, 0.2, 1e-12);

    for (int i = 1; i < 10; ++i)
        average = NodeProfiler::smooth (average, 2.0);

    // After ten steps the average is 2 * (1 - 0.9^10), about 1.303, still well short of the steady
    // 2.
    EXPECT_NEAR (average, 1.30, 0.005);

    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node") }));
    auto* n = net["n"];

    {
        // Lives in a block of its own, so it has ended before the results are read. With profiling
        // off it leaves both the length and the usage at zero.
        const NodeProfiler off (n, 64);
    }

    EXPECT_EQ (n->getProfiledBlockLength(), 0);
    EXPECT_EQ (n->getCpuUsage(), 0.0);

    net->setCpuProfiling (true);

    {
        const NodeProfiler on (n, 64);
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // Spins for at least 0.05 ms, so the measured time can't be rounded down to zero and fail
        // the check for a positive usage.
        while (juce::Time::getMillisecondCounterHiRes() - start < 0.05)
        {
        }
    }

    EXPECT_EQ (n->getProfiledBlockLength(), 64);
    EXPECT_GT (n->getCpuUsage(), 0.0);
}

TEST (ScopedMoveFlag, NestsAndReachesTheNodesInsideAMovedContainer)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("c", "test.container", { node ("n", "test.node") }) }));
    auto* c = net["c"];
    auto* n = net["n"];

    EXPECT_FALSE (isBeingMoved (n));
    // A null node is a valid question and answers false.
    EXPECT_FALSE (isBeingMoved (nullptr));

    {
        const ScopedMoveFlag outer (c);
        // The child has no flag of its own here; isBeingMoved also looks at the containers around
        // it.
        EXPECT_TRUE (isBeingMoved (n));

        {
            // A second flag on the same container: when it ends, the outer one must stay in force.
            const ScopedMoveFlag nested (c);
            const ScopedMoveFlag own (n);
            EXPECT_TRUE (c->isMoving());
        }

        EXPECT_TRUE (c->isMoving());
        // isMoving() reports the node's own flag only, which ended with the inner scope, although
        // its container is still being moved.
        EXPECT_FALSE (n->isMoving());
    }

    EXPECT_FALSE (c->isMoving());
    EXPECT_FALSE (isBeingMoved (n));
}
