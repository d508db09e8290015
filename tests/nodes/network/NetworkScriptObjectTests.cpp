// The script objects of the node graph called through their method tables,
// as a script calls them: the tables of networks, nodes, parameters and
// connections, the network's processBlock (its refusals and its pieces),
// bulk parameter data, clearing and undo, connections made and removed,
// the connection descriptors and the network's parameter handler.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "ui/data/VariantBuffer.h"

#include <vector>

namespace nodalis::test
{
namespace
{

using juce::var;
using Buffer = vantor::VariantBuffer;

// Calls a method by name with the arguments (their count picks the table).
var call (vantor::ApiClass& o, const char* name, std::vector<var> args = {})
{
    int index = -1, numArgs = -1;
    EXPECT_TRUE (o.getIndexAndNumArgsForFunction (juce::Identifier (name), index, numArgs)) << name;
    EXPECT_EQ (numArgs, (int) args.size()) << name;
    args.resize (vantor::ApiClass::maxArguments);
    return o.callFunction (index, args.data(), numArgs);
}

// The text a method threw (a script error), empty when it threw none.
juce::String errorOf (vantor::ApiClass& o, const char* name, std::vector<var> args = {})
{
    try
    {
        call (o, name, std::move (args));
    }
    catch (const juce::String& s)
    {
        return s;
    }

    return {};
}

struct Method
{
    const char* name;
    int numArgs;
};

// Every method is in its table, in registration order within each table.
void expectMethodTable (const vantor::ApiClass& o, const std::vector<Method>& expected)
{
    int nextSlot[vantor::ApiClass::maxArguments + 1] = {};

    for (const auto& m : expected)
    {
        int index = -1, numArgs = -1;
        ASSERT_TRUE (o.getIndexAndNumArgsForFunction (juce::Identifier (m.name), index, numArgs)) << m.name;
        EXPECT_EQ (numArgs, m.numArgs) << m.name;
        EXPECT_EQ (index, nextSlot[m.numArgs]++) << m.name << ": registered out of order";
    }

    juce::Array<juce::Identifier> names;
    o.getAllFunctionNames (names);
    EXPECT_EQ (names.size(), (int) expected.size());
}

var buffer (int numSamples, float value = 0.0f)
{
    auto* b = new Buffer (numSamples);

    for (int i = 0; i < numSamples; ++i)
        b->setSample (i, value);

    return var (b);
}

var ramp (int numSamples)
{
    auto* b = new Buffer (numSamples);

    for (int i = 0; i < numSamples; ++i)
        b->setSample (i, (float) (i + 1));

    return var (b);
}

float sampleOf (const var& b, int index)
{
    return Buffer::getBuffer (b)->getReadPointer()[index];
}

juce::String idsOf (const var& nodes)
{
    juce::StringArray ids;

    for (const auto& n : *nodes.getArray())
        ids.add (dynamic_cast<NodeBase*> (n.getObject())->getId());

    return ids.joinIntoString (",");
}

} // namespace

//==============================================================================
TEST (NetworkScriptObjects, RegisterTheirMethodsInOrder)
{
    ContainerNetwork net (node ("root", "container.chain", { node ("src", "test.source"), gainNode ("g", 0.5) }));

    expectMethodTable (*net.network, { { "processBlock", 1 }, { "prepareToPlay", 2 }, { "create", 2 }, { "createAndAdd", 3 },
                                       { "get", 1 }, { "setForwardControlsToParameters", 1 }, { "setParameterDataFromJSON", 1 },
                                       { "createTest", 1 }, { "clear", 2 }, { "createFromJSON", 2 }, { "undo", 0 } });

    expectMethodTable (*net["g"], { { "reset", 0 }, { "set", 2 }, { "get", 1 }, { "setBypassed", 1 }, { "isBypassed", 0 },
                                    { "setParent", 2 }, { "getParameter", 1 }, { "connectTo", 2 }, { "connectToBypass", 1 },
                                    { "setComplexDataIndex", 3 }, { "getNumParameters", 0 }, { "getChildNodes", 1 } });

    auto* gain = net["g"]->getParameterFromName ("Gain");
    ASSERT_NE (gain, nullptr);
    expectMethodTable (*gain, { { "getId", 0 }, { "getValue", 0 }, { "addConnectionFrom", 1 }, { "setValueAsync", 1 },
                                { "setValueSync", 1 }, { "setRangeProperty", 2 }, { "setRangeFromObject", 1 }, { "getRangeObject", 0 } });

    juce::Array<juce::Identifier> constants;
    gain->getAllConstants (constants);
    ASSERT_EQ (constants.size(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (gain->getConstantValue (i).toString(), constants[i].toString());

    EXPECT_EQ (constants[0].toString() + constants[1].toString() + constants[2].toString() + constants[3].toString(),
               "MinValueMaxValueMidPointStepSize");

    auto fromSource = call (*net["src"], "connectTo", { var (gain), "src" });
    auto* connection = dynamic_cast<ConnectionBase*> (fromSource.getObject());
    ASSERT_NE (connection, nullptr);
    expectMethodTable (*connection, { { "getTarget", 0 }, { "getSourceNode", 1 }, { "disconnect", 0 }, { "isConnected", 0 },
                                      { "getConnectionType", 0 }, { "getUpdateRate", 0 } });

    EXPECT_EQ (net.network->getObjectName().toString(), "DspNetwork");
    EXPECT_EQ (net["g"]->getObjectName().toString(), "Node");
    EXPECT_EQ (gain->getObjectName().toString(), "Parameter");
    EXPECT_EQ (connection->getObjectName().toString(), "Connection");
}

TEST (NetworkScriptObjects, AScriptBuildsConnectsAndDisconnectsNodes)
{
    ContainerNetwork net (node ("root", "container.chain"));
    auto& n = *net.network;

    // create, createAndAdd and createFromJSON.
    auto a = call (n, "create", { "container.chain", "A" });
    ASSERT_NE (dynamic_cast<NodeBase*> (a.getObject()), nullptr);
    call (*dynamic_cast<NodeBase*> (a.getObject()), "setParent", { "root", -1 });
    call (n, "createAndAdd", { "probe.gain", "A1", a });
    call (n, "createAndAdd", { "probe.gain", "A2", "A" });
    auto b = call (n, "createFromJSON", { juce::JSON::parse (R"({ "FactoryPath": "container.chain", "ID": "B",
                                                                   "Nodes": [ { "FactoryPath": "test.source", "ID": "src" } ] })"),
                                          "root" });
    ASSERT_EQ (b.getObject(), net["B"]);
    EXPECT_TRUE (call (n, "createFromJSON", { 5, "root" }).equalsWithSameType (false));

    // getChildNodes: depth first with recursion, the children alone without.
    auto* root = net->getRootNode();
    EXPECT_EQ (idsOf (call (*root, "getChildNodes", { true })), "A,A1,A2,B,src");
    EXPECT_EQ (idsOf (call (*root, "getChildNodes", { false })), "A,B");
    EXPECT_TRUE (call (*net["A1"], "getChildNodes", { true }).getArray()->isEmpty());

    // "create" with a taken id answers the node that has it.
    EXPECT_EQ (call (n, "create", { "probe.gain", "A1" }).getObject(), net["A1"]);
    EXPECT_EQ (call (n, "get", { "A2" }).getObject(), net["A2"]);
    EXPECT_TRUE (call (n, "get", { "none" }).isVoid());

    // A connection from the source's output to A1's gain, made two ways and
    // removed through its object.
    auto* gain = net["A1"]->getParameterFromName ("Gain");
    auto descriptor = juce::JSON::parse (R"({ "ID": "src", "ParameterId": "", "Automated": true })");
    auto made = call (*gain, "addConnectionFrom", { descriptor });
    auto* c = dynamic_cast<ConnectionBase*> (made.getObject());
    ASSERT_NE (c, nullptr);
    EXPECT_TRUE ((bool) call (*c, "isConnected"));
    EXPECT_EQ (call (*c, "getTarget").getObject(), gain);
    EXPECT_EQ (call (*c, "getSourceNode", { false }).getObject(), net["src"]);
    EXPECT_TRUE ((bool) gain->getTreeWithValue()[ids::Automated]);

    // An automated parameter takes no second object descriptor.
    EXPECT_TRUE (call (*gain, "addConnectionFrom", { descriptor }).isVoid());

    call (*c, "disconnect");
    EXPECT_FALSE ((bool) call (*c, "isConnected"));
    EXPECT_TRUE (c->objectDeleted()) << "a connection without its tree counts as deleted for scripts";
    EXPECT_TRUE (call (*c, "getSourceNode", { false }).isVoid());

    auto again = call (*net["src"], "connectTo", { var (net["A2"]->getParameterFromName ("Gain")), "src" });
    ASSERT_NE (dynamic_cast<ConnectionBase*> (again.getObject()), nullptr);
    EXPECT_TRUE (call (*net["src"], "connectTo", { "no parameter", "src" }).isVoid());

    // Node properties and parameters by index and name.
    EXPECT_EQ ((int) call (*net["A1"], "getNumParameters"), 1);
    EXPECT_EQ (call (*net["A1"], "getParameter", { 0 }).getObject(), gain);
    EXPECT_EQ (call (*net["A1"], "getParameter", { "Gain" }).getObject(), gain);
    EXPECT_TRUE (call (*net["A1"], "get", { "NoSuchProperty" }).isVoid());
    call (*net["A1"], "setBypassed", { true });
    EXPECT_TRUE ((bool) call (*net["A1"], "isBypassed"));

    // Undo is off after construction.
    EXPECT_FALSE ((bool) call (n, "undo"));
    EXPECT_TRUE (call (n, "createTest", { 1 }).isVoid());
}

TEST (NetworkScriptObjects, ParameterDataFromJSONSetsValuesAndProbeMarks)
{
    ContainerNetwork net (node ("root", "container.chain", { gainNode ("gain1", 1.0) }));
    auto* gain = net["gain1"]->getParameterFromName ("Gain");

    struct Case
    {
        const char* json;
        double expected;
        bool probed;
    };

    const Case cases[] = {
        { R"({ "Gain": 0.1 })", 1.0, false },          // no dot
        { R"({ "other.Gain": 0.1 })", 1.0, false },    // no such node
        { R"({ "gain1.Nothing": 0.1 })", 1.0, false }, // no such parameter
        { R"({ ".Gain": 0.1, "gain1.": 0.2 })", 1.0, false },
        { R"({ "gain1.Gain": 0.5 })", 0.5, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        EXPECT_TRUE ((bool) call (*net.network, "setParameterDataFromJSON", { juce::JSON::parse (c.json) }));
        EXPECT_DOUBLE_EQ ((double) gain->getTreeWithValue()[ids::Value], c.expected);
        EXPECT_EQ (gain->probed, c.probed);
    }

    EXPECT_EQ (net->getListOfProbedParameters().size(), 1);
    EXPECT_TRUE ((bool) call (*net.network, "setParameterDataFromJSON", { 3 }));
}

TEST (NetworkScriptObjects, ClearEmptiesTheRootAndThenDropsTheUnusedNodes)
{
    ContainerNetwork net (node ("root", "container.chain", { gainNode ("g", 1.0), node ("box", "container.chain") }));
    net->getRootNode()->getParameterTree().appendChild (ParameterData ("Macro").createValueTree(), nullptr);
    auto* root = net->getRootNode();

    call (*net.network, "clear", { true, false });
    EXPECT_EQ (root->getValueTree().getChildWithName (ids::Nodes).getNumChildren(), 0);
    EXPECT_EQ (root->getValueTree().getChildWithName (ids::Parameters).getNumChildren(), 0);
    EXPECT_NE (net["g"], nullptr) << "the nodes stay in the list until the second mode";
    EXPECT_NE (net["box"], nullptr);

    call (*net.network, "clear", { false, true });
    EXPECT_EQ (net["g"], nullptr);
    EXPECT_EQ (net["box"], nullptr);
    EXPECT_EQ (net->getNodeList().size(), 1);
    EXPECT_EQ (net->getRootNode(), root);
}

TEST (NetworkScriptObjects, SubscriptsReadNodesAndRefuseWrites)
{
    ContainerNetwork net (node ("root", "container.chain", { gainNode ("osc1", 1.0), gainNode ("osc2", 1.0) }));

    EXPECT_EQ (net->getIndexFor ("osc1"), 1);
    EXPECT_EQ (net->getValueAt (net->getIndexFor ("osc2")).getObject(), net["osc2"]);
    EXPECT_EQ (net->getValueAt (net->getIndexFor (-1)).getObject(), nullptr);
    EXPECT_EQ (net->getValueAt (net->getIndexFor ("none")).getObject(), nullptr);

    net->assign (1, var());
    EXPECT_EQ (net->getValueAt (1).getObject(), net["osc1"]);
}

TEST (NetworkScriptObjects, ProcessBlockRunsTheBuffersAsOneBlockOfChannels)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("log"), gainNode ("g", 0.5) }));
    net.prepare (44100.0, 512, 2);

    auto left = buffer (512, 1.0f), right = buffer (512, 2.0f);
    call (*net.network, "processBlock", { juce::Array<var> { left, right } });

    ASSERT_EQ (net.log ("log").blocks.size(), 1u);
    EXPECT_EQ (net.log ("log").blocks[0].numChannels, 2);
    EXPECT_EQ (net.log ("log").blocks[0].numSamples, 512);
    EXPECT_FLOAT_EQ (sampleOf (left, 511), 0.5f);
    EXPECT_FLOAT_EQ (sampleOf (right, 0), 1.0f);

    // An empty array is a block of nothing; a value that is no array does
    // nothing at all.
    call (*net.network, "processBlock", { juce::Array<var>() });
    call (*net.network, "processBlock", { 5 });
    ASSERT_EQ (net.log ("log").blocks.size(), 2u);
    EXPECT_EQ (net.log ("log").blocks[1].numSamples, 0);

    // 2048 samples on a network prepared for 512 go through as four blocks
    // of 512, each starting where the previous ended.
    auto longLeft = ramp (2048), longRight = ramp (2048);
    call (*net.network, "processBlock", { juce::Array<var> { longLeft, longRight } });
    ASSERT_EQ (net.log ("log").blocks.size(), 6u);

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (net.log ("log").blocks[2 + (size_t) k].numSamples, 512);
        EXPECT_FLOAT_EQ (net.log ("log").blocks[2 + (size_t) k].firstSample, (float) (512 * k + 1));
    }

    EXPECT_FLOAT_EQ (sampleOf (longLeft, 2047), 1024.0f);
}

TEST (NetworkScriptObjects, ProcessBlockRefusesWhatItCannotProcessAndTouchesNothing)
{
    ContainerNetwork net (node ("root", "container.chain", { logNode ("log"), gainNode ("g", 0.5) }));
    net.prepare (44100.0, 512, 2);

    juce::Array<var> seventeen;

    for (int i = 0; i < 17; ++i)
        seventeen.add (buffer (64, 1.0f));

    struct Case
    {
        const char* name;
        juce::Array<var> buffers;
        const char* error;
    };

    const Case cases[] = {
        { "a shorter second buffer", { buffer (512, 1.0f), buffer (256, 1.0f) }, "Buffer mismatch" },
        { "a longer second buffer", { buffer (256, 1.0f), buffer (512, 1.0f) }, "Buffer mismatch" },
        { "an element that is no buffer", { buffer (512, 1.0f), var (3) }, "is not a buffer" },
        { "more than 16 buffers", seventeen, "more than 16" },
        { "one channel on a stereo network", { buffer (512, 1.0f) }, "prepared for 2 channels" },
        { "three channels on a stereo network", { buffer (512, 1.0f), buffer (512, 1.0f), buffer (512, 1.0f) },
          "prepared for 2 channels" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (errorOf (*net.network, "processBlock", { c.buffers }).contains (c.error));
        EXPECT_TRUE (net.log ("log").blocks.empty());

        for (const auto& b : c.buffers)
            if (Buffer::getBuffer (b) != nullptr)
                EXPECT_FLOAT_EQ (sampleOf (b, 0), 1.0f);
    }
}

TEST (NetworkScriptObjects, ProcessBlockRefusesTheActiveNetworkOfItsHolder)
{
    struct Holder : public DspNetwork::Holder
    {
        ~Holder() override { clearAllNetworks(); }
        vantor::ProcessorWithScriptingContent* getNetworkOwner() override { return &owner; }
        TestOwner owner;
    } holder;

    auto* active = holder.getOrCreate ("a");
    active->setNumChannels (1);
    active->prepareToPlay (44100.0, 512);
    auto* other = holder.getOrCreate ("b");
    other->setNumChannels (1);
    other->prepareToPlay (44100.0, 512);

    // "b" is active now: "a" may be processed by a script.
    EXPECT_EQ (errorOf (*active, "processBlock", { juce::Array<var> { buffer (64) } }), "");
    EXPECT_TRUE (errorOf (*other, "processBlock", { juce::Array<var> { buffer (64) } }).contains ("active network"));
}

TEST (NetworkScriptObjects, TheParameterHandlerActsOnlyForIndexesOfTheRootsParameters)
{
    TestNetwork net (TestNetwork::withNodes ({}));
    auto* root = net->getRootNode();

    for (const auto* id : { "Gain", "Mix" })
        root->getParameterTree().appendChild (ParameterData (id).createValueTree(), nullptr);

    auto& handler = net->getParameterHandler();
    ASSERT_EQ (handler.getNumParameters(), 2);
    EXPECT_EQ (handler.getParameterId (1).toString(), "Mix");
    EXPECT_EQ (handler.getParameterIndexForIdentifier ("Mix"), 1);
    EXPECT_EQ (handler.getParameterIndexForIdentifier ("Unknown"), -1);

    handler.setParameter (0, 0.25f);
    EXPECT_FLOAT_EQ (handler.getParameter (0), 0.25f);
    const auto mix = handler.getParameter (1);

    for (int index : { -1, 2, 1000 })
    {
        SCOPED_TRACE (index);
        handler.setParameter (index, 0.75f);
        EXPECT_EQ (handler.getParameter (index), 0.0f);
        EXPECT_TRUE (handler.getParameterId (index).isNull());
    }

    EXPECT_FLOAT_EQ (handler.getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (handler.getParameter (1), mix);

    // The holder's choice: the network's handler while it forwards its
    // controls, the content's otherwise.
    struct Holder : public DspNetwork::Holder
    {
        ~Holder() override { clearAllNetworks(); }
        vantor::ProcessorWithScriptingContent* getNetworkOwner() override { return &owner; }
        TestOwner owner;
    } holder;

    auto* content = &holder.owner.getContentParameterHandler();
    EXPECT_EQ (holder.getCurrentParameterHandler (content), content);
    auto* n = holder.getOrCreate ("n");
    EXPECT_EQ (holder.getCurrentParameterHandler (content), &n->getParameterHandler());
    call (*n, "setForwardControlsToParameters", { false });
    EXPECT_EQ (holder.getCurrentParameterHandler (content), content);
}

TEST (NetworkScriptObjects, DescriptorsNameANodeAndAParameter)
{
    struct Case
    {
        var descriptor;
        const char* nodeId;
        const char* parameterId;
    };

    const Case cases[] = {
        { "osc.Freq", "osc", "Freq" },
        { "osc", "osc", "" },
        { "a.b.c", "a", "b.c" },
        { connection::createConnectionInfo ("lfo", "Value", true), "lfo", "Value" },
        { juce::JSON::parse (R"({ "Automated": true })"), "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.descriptor));
        EXPECT_EQ (connection::getNodeId (c.descriptor), c.nodeId);
        EXPECT_EQ (connection::getParameterId (c.descriptor), c.parameterId);
    }

    const auto info = connection::createConnectionInfo ("lfo", "Value", true);
    const auto& props = info.getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 3);
    EXPECT_EQ (props.getName (0).toString(), "Automated");
    EXPECT_EQ (props.getName (1).toString(), "ID");
    EXPECT_EQ (props.getName (2).toString(), "ParameterId");
}

} // namespace nodalis::test

namespace nodalis::test
{

TEST (NetworkScriptObjects, NodesNestedDeeperThanASavedStateHoldsAreRefused)
{
    // The state of a module puts the network a few levels down, and the
    // whole is read back through the checked reader: a script that nests
    // chains until it is refused leaves a tree within the network's depth,
    // which reads back inside 64 more levels.
    ContainerNetwork net (node ("root", "container.chain"));
    auto& n = *net.network;

    const auto heightOf = [] (const juce::ValueTree& t)
    {
        int height = 0;
        vantor::valuetree::forEach (t, vantor::valuetree::IterationKind::ParentFirst, [&] (juce::ValueTree& c)
        {
            int level = 1;

            for (auto p = c; p != t; p = p.getParent())
                ++level;

            height = juce::jmax (height, level);
            return false;
        });
        return height;
    };

    juce::var parent ("root");
    juce::String refusal;
    int made = 0;

    for (; made < 200 && refusal.isEmpty(); ++made)
    {
        refusal = errorOf (n, "createAndAdd", { "container.chain", "c" + juce::String (made), parent });

        if (refusal.isEmpty())
            parent = "c" + juce::String (made);
    }

    --made;
    ASSERT_TRUE (refusal.isNotEmpty()) << "200 nested chains were built";
    EXPECT_TRUE (refusal.startsWith ("Can't add node `c" + juce::String (made) + "` to `c" + juce::String (made - 1) + "`: the network would nest "))
        << refusal;
    EXPECT_TRUE (refusal.endsWith (" levels deep, more than the 192 its saved state can hold")) << refusal;

    const auto tree = n.getValueTree();
    EXPECT_LE (heightOf (tree), DspNetwork::maxTreeDepth);
    EXPECT_GT (heightOf (tree), DspNetwork::maxTreeDepth - 3) << "refused well before the limit";
    EXPECT_FALSE (n.isInSignalPath (net["c" + juce::String (made)])) << "the refused node stays out";

    // Inside 64 more levels (the chunk and the module around it) the
    // written tree reads back.
    juce::ValueTree outer ("Level0"), inner = outer;

    for (int i = 1; i < 64; ++i)
    {
        juce::ValueTree next ("Level" + juce::String (i));
        inner.appendChild (next, nullptr);
        inner = next;
    }

    inner.appendChild (tree.createCopy(), nullptr);
    juce::MemoryOutputStream out;
    outer.writeToStream (out);
    EXPECT_TRUE (vantor::ValueTreeReader::read (out.getData(), out.getDataSize()).isEquivalentTo (outer));

    // A deep chain built on its own is refused where it would join the
    // network, by setParent and by createFromJSON alike.
    auto* top = dynamic_cast<NodeBase*> (call (n, "create", { "container.chain", "d0" }).getObject());
    ASSERT_NE (top, nullptr);

    for (int i = 1; i < 60; ++i)
        ASSERT_EQ (errorOf (n, "createAndAdd", { "container.chain", "d" + juce::String (i), "d" + juce::String (i - 1) }), "") << i;

    EXPECT_TRUE (errorOf (*top, "setParent", { "c50", -1 }).startsWith ("Can't add node `d0` to `c50`"));
    EXPECT_FALSE (top->getValueTree().getParent().isValid());
    EXPECT_EQ (errorOf (*top, "setParent", { "root", -1 }), "") << "within the depth from the root";
    EXPECT_TRUE (n.isInSignalPath (top));

    auto json = juce::var (new juce::DynamicObject());
    auto innermost = json;

    for (int i = 0; i < 120; ++i)
    {
        auto* o = innermost.getDynamicObject();
        o->setProperty (ids::FactoryPath, "container.chain");
        o->setProperty (ids::ID, "j" + juce::String (i));

        if (i < 119)
        {
            auto child = juce::var (new juce::DynamicObject());
            o->setProperty (ids::Nodes, juce::Array<var> { child });
            innermost = child;
        }
    }

    EXPECT_TRUE (errorOf (n, "createFromJSON", { json, "c60" }).startsWith ("Can't add node `j")) << "nested JSON below c60";

    // A subscript write into a container moves the node as setParent does,
    // and is refused alike: the deep chain stays where it was.
    auto* deepest = dynamic_cast<vantor::AssignableObject*> (net["c" + juce::String (made - 1)]);
    ASSERT_NE (deepest, nullptr);
    const auto before = n.getValueTree().createCopy();
    juce::String assignError;

    try
    {
        deepest->assign (0, var (top));
    }
    catch (const juce::String& s)
    {
        assignError = s;
    }

    EXPECT_TRUE (assignError.startsWith ("Can't add node `d0` to `c" + juce::String (made - 1) + "`: the network would nest "))
        << assignError;
    EXPECT_TRUE (n.getValueTree().isEquivalentTo (before));
    EXPECT_LE (heightOf (n.getValueTree()), DspNetwork::maxTreeDepth);
}

} // namespace nodalis::test
