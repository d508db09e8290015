/*
 * Drives nodes built from a library of small logging types and checks what reaches the wrapped
 * object: events, blocks, frames, resets, parameter values and runtime targets. A typical test
 * builds a network from node trees, fetches a node by id and the object inside it with objectOf,
 * then drives the node and reads the object's log or fields. Modulation is checked by setting the
 * target's field to -1, outside its 0 to 10 range, and seeing whether it is overwritten. The order
 * of these steps matters, since preparing a connected source already sends its current value.
 */
#include "tests/nodes/graph/InterpretedTestSupport.h"
#include "nodes/network/NodeProfiler.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "tests/frontend/controller/TestMainController.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
const PrepareSpecs specs { 44100.0, 512, 2, nullptr };

struct InterpretedNetwork : public TestNetwork
{
    explicit InterpretedNetwork (std::initializer_list<juce::ValueTree> nodes, bool polyphonic = false,
                                 vantor::MainController* mc = nullptr)
        : TestNetwork (withNodes (nodes), polyphonic, nullptr, interpretedLibrary, mc)
    {
    }
};

vantor::VantorEvent noteOn (int velocity)
{
    return vantor::VantorEvent (vantor::VantorEvent::Type::NoteOn, 60, (std::uint8_t) velocity, 1);
}

// Two channels of n samples, all 1.
struct Block
{
    explicit Block (int n) : buffer (2, n)
    {
        buffer.clear();

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, n);

        // The channel pointers are borrowed from buffer, so data is good only while this object
        // lives; a copied Block would still point at the samples of the first one.
        data.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        data.numChannels = 2;
        data.numSamples = n;
    }

    juce::AudioBuffer<float> buffer;
    ProcessData data;
};

// The list keeps the order of ids, which lets a test store parameters in another order than the
// type declares them. The tree passed in is changed too, as ValueTree copies share their data.
juce::ValueTree withParameters (juce::ValueTree nodeTree, juce::StringArray ids)
{
    juce::ValueTree parameters (ids::Parameters);

    for (const auto& id : ids)
    {
        ParameterData d (id, { 0.0, 10.0 });
        parameters.appendChild (d.createValueTree(), nullptr);
    }

    nodeTree.appendChild (parameters, nullptr);
    return nodeTree;
}

// Kept outside the function because setClock is given a plain function; a test must set both
// values before it installs the clock.
double fakeNow = 0.0;
double blockDuration = 0.0;

// Every reading moves the clock on by one block duration.
double fakeClock()
{
    // Returns the time before the step: with a duration of 2 the readings are 0, 2, 4, so a start
    // and an end reading lie 2 apart.
    const auto t = fakeNow;
    fakeNow += blockDuration;
    return t;
}
} // namespace

TEST (InterpretedNode, ABypassedNodeReceivesEventsButIsNeitherProcessedNorReset)
{
    for (auto* path : { "interp.gain", "interp.mod" })
    {
        SCOPED_TRACE (path);
        InterpretedNetwork net ({ node ("n", path) });
        auto* n = net["n"];
        auto& log = objectOf<Gain> (n).log;
        n->prepare (specs);
        // Prepare may reset the object as well, so the checks compare with the count reached here
        // instead of with 0.
        const auto resets = log.resets;

        n->getValueTree().setProperty (ids::Bypassed, true, nullptr);
        ASSERT_TRUE (n->isBypassed());

        auto e = noteOn (100);
        Block block (16);
        std::array<float, 1> mono { 1.0f };
        std::array<float, 2> stereo { 1.0f, 1.0f };
        float values[2] = { 1.0f, 1.0f };
        FrameData frame { 2, values };

        n->handleEvent (e);
        n->process (block.data);
        n->processMonoFrame (mono);
        n->processStereoFrame (stereo);
        n->processFrame (frame);
        n->reset();

        EXPECT_EQ (log.events, 1);
        EXPECT_EQ (log.blocks, 0);
        EXPECT_EQ (log.monoFrames + log.stereoFrames, 0);
        EXPECT_EQ (log.resets, resets);

        // The same calls count once the flag is gone, which shows that the zeros above come from
        // the bypass and not from a log that records nothing.
        n->getValueTree().setProperty (ids::Bypassed, false, nullptr);
        n->process (block.data);
        n->reset();
        EXPECT_EQ (log.blocks, 1);
        EXPECT_EQ (log.resets, resets + 1);
    }
}

TEST (InterpretedNode, FramesReachTheFrameFunctionOfTheirChannelCountOnly)
{
    for (auto* path : { "interp.gain", "interp.mod" })
    {
        SCOPED_TRACE (path);
        InterpretedNetwork net ({ node ("n", path) });
        auto* n = net["n"];
        auto& log = objectOf<Gain> (n).log;

        float values[3] = { 1.0f, 1.0f, 1.0f };

        // Three channels go first, while both counters are still 0, so a frame wrongly passed to
        // either function shows at once. The values array has three entries to fit the widest
        // frame.
        for (int channels : { 3, 1, 2 })
        {
            FrameData frame { channels, values };
            n->processFrame (frame);

            if (channels == 3)
            {
                EXPECT_EQ (log.monoFrames + log.stereoFrames, 0);
            }
        }

        EXPECT_EQ (log.monoFrames, 1);
        EXPECT_EQ (log.stereoFrames, 1);
    }
}

TEST (InterpretedNode, TheModulationValueReachesTheConnectedParameterOnlyWhenTheTypeReportsAChange)
{
    // A normalised output is scaled into the target's 0..10, an unscaled
    // one arrives as it is; both have a modulation output.
    const struct
    {
        const char* path;
        // The source's value is 1 in both cases: 0 + 1 * (10 - 0) = 10 for the normalised type, 1
        // unchanged for the raw one.
        double expected;
    } cases[] = { { "interp.mod", 10.0 }, { "interp.raw_mod", 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        InterpretedNetwork net ({ node ("mod", c.path), node ("target", "interp.two") });
        auto* mod = net.as<InterpretedModNode> ("mod");
        auto& target = objectOf<TwoParams> (net["target"]);
        EXPECT_TRUE (mod->getOpaqueNode().hasModOutput);

        mod->addModulationConnection ({}, net["target"]->getParameterFromName ("A"));
        mod->prepare (specs);
        // Set after prepare, which would overwrite it with the current value. From here on -1
        // survives only if nothing is sent.
        target.a = -1.0;

        // No change: nothing is sent, however the node is driven.
        Block block (64);
        mod->process (block.data);
        mod->reset();
        std::array<float, 2> frame { 0.0f, 0.0f };
        mod->processStereoFrame (frame);
        EXPECT_EQ (target.a, -1.0);

        // A change after an event goes out with the event.
        auto e = noteOn (127);
        mod->handleEvent (e);
        EXPECT_DOUBLE_EQ (target.a, c.expected);

        target.a = -1.0;
        mod->process (block.data);
        EXPECT_EQ (target.a, -1.0);
    }
}

TEST (InterpretedNode, APrepareErrorIsRecordedOnceAndAValidPrepareRemovesIt)
{
    InterpretedNetwork net ({ node ("gain", "interp.gain"), node ("mod", "interp.mod"), node ("cable", "interp.cable") });
    auto& errors = net->getErrorList();
    const PrepareSpecs tooFast { 384000.0, 512, 2, nullptr };

    for (auto* id : { "gain", "mod", "cable" })
    {
        SCOPED_TRACE (id);
        auto* n = net[id];

        n->prepare (tooFast);
        // The second refusal must not add a second entry. The recorded error carries the refused
        // rate, 384000, as its actual value.
        n->prepare (tooFast);
        ASSERT_EQ (errors.getErrorsFor (n).size(), 1);
        EXPECT_EQ (errors.getErrorsFor (n)[0].code, 7);
        EXPECT_EQ (errors.getErrorsFor (n)[0].actual, 384000);

        n->prepare (specs);
        EXPECT_TRUE (errors.getErrorsFor (n).isEmpty());
    }

    EXPECT_FALSE (errors.hasErrors());

    // After a refusal the plain node still runs the node base's prepare;
    // the cable node stops before it.
    InterpretedNetwork fresh ({ node ("gain", "interp.gain"), node ("cable", "interp.cable") });
    // A new network is needed because the nodes above ended with a valid prepare, so their last
    // specs would no longer show what a refusal leaves behind. Here the cable's sample rate is
    // still 0.
    fresh["gain"]->prepare (tooFast);
    fresh["cable"]->prepare (tooFast);
    EXPECT_EQ (fresh["gain"]->getLastSpecs().sampleRate, 384000.0);
    EXPECT_EQ (fresh["cable"]->getLastSpecs().sampleRate, 0.0);
    EXPECT_FALSE (fresh.as<ModulationSourceNode> ("cable")->isPrepared());
}

TEST (InterpretedNode, ProfilingAveragesEachBlockAtOneTenthOfTheNewTime)
{
    for (auto* path : { "interp.gain", "interp.mod" })
    {
        SCOPED_TRACE (path);
        InterpretedNetwork net ({ node ("n", path) });
        auto* n = net["n"];
        n->prepare (specs);
        net->setCpuProfiling (true);

        fakeNow = 0.0;
        blockDuration = 2.0;
        NodeProfiler::setClock (fakeClock);

        Block block (128);
        n->process (block.data);
        // One tenth of the new time is added to nine tenths of the old average: 0.9 * 0 + 0.1 * 2
        // = 0.2, then 0.9 * 0.2 + 0.1 * 2 = 0.38.
        EXPECT_DOUBLE_EQ (n->getCpuUsage(), 0.2);
        n->process (block.data);
        EXPECT_DOUBLE_EQ (n->getCpuUsage(), 0.38);
        EXPECT_EQ (n->getProfiledBlockLength(), 128);

        // Off: nothing is read.
        net->setCpuProfiling (false);
        // The fake clock moves with each reading, so an unchanged fakeNow proves that none took
        // place.
        const auto before = fakeNow;
        n->process (block.data);
        EXPECT_EQ (fakeNow, before);
        // The clock is not tied to this network, so it has to be handed back before the next pass
        // or another test runs.
        NodeProfiler::setClock (nullptr);
    }
}

TEST (InterpretedNode, ACableNodeIsNeverPolyphonicAndItsResetDoesNothing)
{
    InterpretedNetwork net ({ node ("cable", "interp.poly_cable") }, true);
    auto* cable = net.as<InterpretedCableNode> ("cable");
    ASSERT_NE (cable, nullptr);

    EXPECT_TRUE (cable->getOpaqueNode().isPolyphonic());
    EXPECT_FALSE (cable->isPolyphonic());
    EXPECT_TRUE (cable->isCableNode());

    auto& log = objectOf<Cable> (cable).log;
    cable->prepare (specs);
    const auto resets = log.resets;
    cable->reset();
    EXPECT_EQ (log.resets, resets);

    // No bypass flag: it keeps working.
    cable->setBypassed (true);
    Block block (8);
    cable->process (block.data);
    // A gain node ignores a frame with three channels, but here it is logged as one mono frame.
    // The bypass set above has no effect on it.
    float values[3] = {};
    FrameData frame { 3, values };
    cable->processFrame (frame);
    EXPECT_EQ (log.blocks, 1);
    EXPECT_EQ (log.monoFrames, 1);
}

TEST (InterpretedNode, TheWrappedObjectIsTheOverrideAddressWhenOneIsSet)
{
    InterpretedNetwork net ({ node ("gain", "interp.gain") });
    auto* n = net.as<InterpretedNode> ("gain");

    EXPECT_EQ (n->getWrappedObject(), n->getOpaqueNode().getObjectPtr());

    int other = 0;
    n->getOpaqueNode().objectOverride = &other;
    EXPECT_EQ (n->getWrappedObject(), &other);
}

TEST (InterpretedNode, DeclarationsKeepTheirOrderAndDescriptionAndFlagsComeFromTheType)
{
    InterpretedNetwork net ({ node ("two", "interp.two") });
    auto* n = net["two"];

    auto names = [] (const ParameterDataList& l)
    {
        juce::StringArray s;

        for (const auto& d : l)
            s.add (d.getId());

        return s;
    };

    // B is declared before A, so a list that got sorted on the way would fail.
    EXPECT_EQ (names (n->getDeclaredParameters()), juce::StringArray ({ "B", "A" }));

    // Later edits of the parameters leave the declarations alone.
    n->getParameterFromName ("B")->setRangeProperty ("MaxValue", 3.0);
    n->getParameterTree().removeChild (1, nullptr);
    const auto declared = n->getDeclaredParameters();
    ASSERT_EQ (declared.size(), 2);
    EXPECT_EQ (declared[0].max, 10.0f);
    EXPECT_EQ (names (declared), juce::StringArray ({ "B", "A" }));

    EXPECT_EQ (n->getNodeDescription(), "two parameters");
    EXPECT_TRUE (n->isProcessingEvents());
    EXPECT_FALSE (n->isPolyphonic());
}

TEST (InterpretedNode, TheTypesInitialiseRunsBeforeAnyParameterExists)
{
    InterpretedNetwork net ({ node ("gain", "interp.gain"), node ("cable", "interp.cable") });

    auto& log = objectOf<Gain> (net["gain"]).log;
    EXPECT_EQ (log.inits, 1);
    EXPECT_EQ (log.parametersAtInit, 0);
    EXPECT_EQ (net["gain"]->getNumParameters(), 1);

    // A type without initialise ignores the step.
    EXPECT_EQ (objectOf<Cable> (net["cable"]).log.inits, 0);
}

TEST (InterpretedNode, RuntimeTargetsReachTheTypeWithTheFlagInTheCablesListOrder)
{
    using nodalis::routing::GlobalRoutingManager;

    // Declared before the network, which is given its address, so that it is destroyed after it.
    vantor::test::TestMainController mc;
    InterpretedNetwork net ({ node ("gain", "interp.gain") }, false, &mc);
    auto& log = objectOf<Gain> (net["gain"]).log;

    // Without a manager nothing is handed out, and asking makes none.
    net["gain"]->connectToRuntimeTargets (true);
    EXPECT_TRUE (log.runtimeTargets.empty());
    EXPECT_EQ (GlobalRoutingManager::getExisting (&mc), nullptr);

    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    auto hashOf = [&] (const char* id)
    { return dynamic_cast<GlobalRoutingManager::Cable&> (*manager->getOrCreateSlot (id, GlobalRoutingManager::SlotType::Cable)).getRuntimeHash(); };

    // The slot b is created first, so the expected order b, a is that of creation and not of the
    // names. The signal slot added next must not turn up in the list at all.
    const auto b = hashOf ("b"), a = hashOf ("a");
    manager->getOrCreateSlot ("s", GlobalRoutingManager::SlotType::Signal);

    net["gain"]->connectToRuntimeTargets (false);
    const std::vector<std::pair<bool, int>> disconnected { { false, b }, { false, a } };
    EXPECT_EQ (log.runtimeTargets, disconnected);

    log.runtimeTargets.clear();
    net["gain"]->connectToRuntimeTargets (true);
    const std::vector<std::pair<bool, int>> connected { { true, b }, { true, a } };
    EXPECT_EQ (log.runtimeTargets, connected);
}

//==============================================================================
TEST (WrapperNode, AnEmptyStoredParameterListBuildsEveryTreeFromTheDeclarations)
{
    auto stored = node ("two", "interp.two");
    // An empty list counts as nothing stored, not as a mismatch with the declared parameters, so
    // no error is recorded.
    stored.appendChild (juce::ValueTree (ids::Parameters), nullptr);
    InterpretedNetwork net ({ stored });
    auto* n = net["two"];

    EXPECT_FALSE (net->getErrorList().hasErrors());
    ASSERT_EQ (n->getParameterTree().getNumChildren(), 2);
    EXPECT_EQ (n->getParameterTree().getChild (0)[ids::ID].toString(), "B");
    EXPECT_EQ (n->getParameterTree().getChild (1)[ids::ID].toString(), "A");
    EXPECT_EQ ((double) n->getParameterTree().getChild (0)[ids::MaxValue], 10.0);

    // Each parameter got its default value once.
    EXPECT_EQ (objectOf<TwoParams> (n).a, 0.0);
    EXPECT_EQ (objectOf<TwoParams> (n).b, 0.0);
}

TEST (WrapperNode, AReorderedStoredListRecordsError8AndBindsTheParametersById)
{
    // The type declares B, A. With A = 4 and B = 6 stored, binding by position would leave a = 6
    // and b = 4; binding by id gives a = 4 and b = 6.
    auto stored = withParameters (node ("two", "interp.two"), { "A", "B" });
    stored.getChildWithName (ids::Parameters).getChild (0).setProperty (ids::Value, 4.0, nullptr);
    stored.getChildWithName (ids::Parameters).getChild (1).setProperty (ids::Value, 6.0, nullptr);

    // Built into a network that exists already: the list's custom message
    // (cleared by the next removal of any error) is still there.
    InterpretedNetwork net ({});
    NodeBase::Ptr n = net->createFromValueTree (false, stored, true);
    ASSERT_NE (n, nullptr);
    auto& errors = net->getErrorList();

    ASSERT_EQ (errors.getErrorsFor (n.get()).size(), 1);
    EXPECT_EQ (errors.getErrorsFor (n.get())[0].code, 8);
    EXPECT_EQ (errors.getErrorMessageForNode (n.get()),
               "two - Error when loading two: Wrong parameter list in XML data:  \n> `A`, `B`,   \n"
               "Expected parameter list:  \n> `B`, `A`, ");

    auto& object = objectOf<TwoParams> (n.get());
    EXPECT_EQ (object.a, 4.0);
    EXPECT_EQ (object.b, 6.0);

    n->getParameterFromName ("A")->setValueSync (1.5);
    EXPECT_EQ (object.a, 1.5);
    EXPECT_EQ (object.b, 6.0);

    // The next preparation clears it; the parameters stay bound.
    n->prepare (specs);
    EXPECT_TRUE (errors.getErrorsFor (n.get()).isEmpty());
    n->getParameterFromName ("B")->setValueSync (2.5);
    EXPECT_EQ (object.b, 2.5);
}

TEST (WrapperNode, AModulationSourceConnectedBeforePrepareDrivesFromTheFirstPrepare)
{
    InterpretedNetwork net ({ node ("mod", "interp.mod"), node ("target", "interp.two") });
    auto* mod = net.as<InterpretedModNode> ("mod");
    auto* a = net["target"]->getParameterFromName ("A");
    auto& target = objectOf<TwoParams> (net["target"]);

    // Connecting before prepare already writes the tree side, the target entry and the Automated
    // flag; the output itself gets its target only in prepare.
    auto connection = mod->addModulationConnection ({}, a);
    ASSERT_NE (dynamic_cast<ConnectionBase*> (connection.getObject()), nullptr);
    EXPECT_TRUE (dynamic_cast<ConnectionBase*> (connection.getObject())->isConnected());

    const auto targets = mod->getValueTree().getChildWithName (ids::ModulationTargets);
    ASSERT_EQ (targets.getNumChildren(), 1);
    EXPECT_EQ (targets.getChild (0)[ids::NodeId].toString(), "target");
    EXPECT_TRUE ((bool) a->getTreeWithValue()[ids::Automated]);

    // Not prepared: the output drives nothing yet.
    auto* output = mod->getModulationOutput();
    EXPECT_EQ (output->getConnectedTarget(), nullptr);
    auto e = noteOn (127);
    target.a = -1.0;
    // The event changes the source's value to 1, but with no target connected it cannot go out.
    // Prepare later sends it as 1 * 10 = 10.
    mod->handleEvent (e);
    EXPECT_EQ (target.a, -1.0);

    // The first prepare connects it and sends the current value (the last
    // one, 1: 10 in the target's range).
    mod->prepare (specs);
    EXPECT_NE (output->getConnectedTarget(), nullptr);
    EXPECT_DOUBLE_EQ (target.a, 10.0);

    // Removing the last connection hands the holder a null callback.
    mod->getValueTree().getChildWithName (ids::ModulationTargets).removeAllChildren (nullptr);
    EXPECT_EQ (output->getConnectedTarget(), nullptr);
    EXPECT_FALSE ((bool) a->getTreeWithValue()[ids::Automated]);
}

TEST (WrapperNode, AMultiOutputConnectionOutsideTheOutputsIsNotConnected)
{
    auto cableTree = node ("cable", "interp.cable");
    juce::ValueTree switchTargets (ids::SwitchTargets);
    // The tree gets a single output, so 0 is the only valid index. The variable is a handle on the
    // data in the network's tree, which lets the test see connections written there.
    juce::ValueTree output (ids::SwitchTarget);
    output.appendChild (juce::ValueTree (ids::Connections), nullptr);
    switchTargets.appendChild (output, nullptr);
    cableTree.appendChild (switchTargets, nullptr);

    InterpretedNetwork net ({ cableTree, node ("target", "interp.two") });
    auto* cable = net["cable"];
    auto* a = net["target"]->getParameterFromName ("A");

    // With one output, 5 is out of range: a connection object still comes back, but it is not
    // connected and leaves no entry in the tree.
    auto outside = cable->addModulationConnection (5, a);
    ASSERT_NE (dynamic_cast<ConnectionBase*> (outside.getObject()), nullptr);
    EXPECT_FALSE (dynamic_cast<ConnectionBase*> (outside.getObject())->isConnected());
    EXPECT_EQ (output.getChildWithName (ids::Connections).getNumChildren(), 0);

    auto inside = cable->addModulationConnection (0, a);
    EXPECT_TRUE (dynamic_cast<ConnectionBase*> (inside.getObject())->isConnected());
    ASSERT_EQ (output.getChildWithName (ids::Connections).getNumChildren(), 1);
    EXPECT_EQ (output.getChildWithName (ids::Connections).getChild (0)[ids::ParameterId].toString(), "A");
}

TEST (WrapperNode, TheExtraComponentAreaIsMeasuredOnce)
{
    InterpretedNetwork net ({ node ("plain", "interp.gain"), node ("edited", "interp.gain") });
    auto* plain = net.as<InterpretedNode> ("plain");

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (plain->getExtraComponentArea(), juce::Rectangle<int> (0, 0, 0, 0));

    auto* edited = net.as<InterpretedNode> ("edited");
    // The lambda captures nothing and so can serve as a plain function; it reports through static
    // variables instead.
    static void* seenAddress = nullptr;
    static int numCreated = 0;
    edited->setExtraComponentFunction ([] (void* editorData, vantor::PooledUIUpdater*) -> juce::Component*
    {
        seenAddress = editorData;
        ++numCreated;
        auto* c = new juce::Component();
        c->setSize (100, 50);
        return c;
    }, 8);

    // The component is 100 by 50 and the area 100 by 60, 10 more in height. The second call must
    // give the same without creating another component.
    EXPECT_EQ (edited->getExtraComponentArea(), juce::Rectangle<int> (0, 0, 100, 60));
    EXPECT_EQ (edited->getExtraComponentArea(), juce::Rectangle<int> (0, 0, 100, 60));
    EXPECT_EQ (numCreated, 1);
    // The 8 passed above is an offset in bytes, hence the char pointer: the address handed to the
    // editor function lies 8 bytes into the wrapped object.
    EXPECT_EQ (seenAddress, static_cast<char*> (edited->getWrappedObject()) + 8);
}

//==============================================================================
TEST (InterpretedWrappers, ABypassedModNodeNeitherResetsNorSendsOnReset)
{
    InterpretedNetwork net ({ node ("mod", "interp.mod"), node ("target", "interp.two") });
    auto* mod = net.as<InterpretedModNode> ("mod");
    auto& source = objectOf<ModSource> (mod);
    auto& target = objectOf<TwoParams> (net["target"]);
    mod->addModulationConnection ({}, net["target"]->getParameterFromName ("A"));
    mod->prepare (specs);

    // Set after prepare, so that this change is still waiting when reset is called.
    source.pending = 0.5;
    source.changed = true;
    target.a = -1.0;
    const auto resets = source.log.resets;

    mod->setBypassed (true);
    mod->reset();
    EXPECT_EQ (source.log.resets, resets);
    EXPECT_EQ (target.a, -1.0);

    mod->setBypassed (false);
    // The bypassed reset left the change pending, so this one sends it: 0.5 in a range of 0 to 10
    // gives 5.
    mod->reset();
    EXPECT_EQ (source.log.resets, resets + 1);
    EXPECT_DOUBLE_EQ (target.a, 5.0);
}

TEST (InterpretedWrappers, TheBypassFlagIsAValueAbove05)
{
    bypass::simple<wrap::mod<parameter::dynamic_base_holder, OpaqueNode>> w;

    // 0.5 itself is not yet bypassed, 0.51 is. The value is compared and not converted to bool, by
    // which -3 would count as true.
    for (const auto& [value, bypassed] : { std::pair { 0.0, false }, std::pair { 0.5, false }, std::pair { 0.51, true },
                                           std::pair { 1.0, true }, std::pair { -3.0, false } })
    {
        w.setBypassed (value);
        EXPECT_EQ (w.isBypassed(), bypassed) << value;
    }

    // The initialise step of a type without initialise does nothing.
    w.initialise (nullptr);
}
