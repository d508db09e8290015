/*
 * Checks how a plain C++ type becomes a live node: the order of the creation steps, the storage
 * and lifetime of the wrapped object, the callback table and the lists that a path is looked up
 * in. Small test types append a word to the shared list of steps or raise static counters, and the
 * tests compare these with exact expectations. Some tests create nodes by path through a factory
 * on an empty network, then reach through the node to its opaque node and object; others bind a
 * type to a bare opaque node. The list and the counters outlive a single test, so a new network
 * clears the list, and the tests that check running totals set the counters to zero first.
 */
#include "nodes/graph/NodeCreation.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "tests/nodes/network/NetworkTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "frontend/events/VantorEvent.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// The rate stays below the 192000 at which Recording refuses to prepare. The last field is where
// the polyphonic tests pass their VoiceHandler; here there is none.
const PrepareSpecs specs { 44100.0, 512, 2, nullptr };

// What the recording types saw, in order.
std::vector<std::string> steps;

// The opaque node a test fills itself (the constructor looks at it).
OpaqueNode* watched = nullptr;
// Both flags start at the opposite of what the test expects, so a constructor that never looked at
// the node fails the test instead of passing it by default.
bool tableBoundAtConstruction = false;
bool destroyBoundAtConstruction = true;

void record (const std::string& step) { steps.push_back (step); }

// A type with every member: its 256-voice build keeps a value per voice.
template <int NV>
struct Recording : public mothernode,
                   public polyphonic_base
{
    static constexpr int NumVoices = NV;
    // Creation copies these two flags to the opaque node. RecordingCable declares neither, and its
    // processesEvents stays false there.
    static constexpr bool processesEvents = true;
    static constexpr bool normalisedModulation = true;

    NODALIS_TYPE_ID ("recording")
    static juce::String getDescription() { return "records its creation"; }

    Recording() : polyphonic_base (typeId())
    {
        record ("constructor");
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");

        // Only the bindType test sets this pointer. The constructor then runs in the middle of
        // that node's bindType and sees which slots are filled by that moment.
        if (watched != nullptr)
        {
            tableBoundAtConstruction = watched->processFunc != nullptr && watched->prepareFunc != nullptr;
            destroyBoundAtConstruction = watched->destructFunc != nullptr;
        }
    }

    void createParameters (ParameterDataList& list)
    {
        record ("declareParameters");
        ParameterData p ("Value", { 0.0, 1.0 });
        p.defaultValue = 0.5f;
        // The callback pairs this object's address with a static forwarding function, so it is
        // valid only while the object lives at that address. Tests that copy the callback keep the
        // node alive as long as they call it.
        p.callback = { this, parameter::forwardTo<Recording, &Recording::setValue> };
        list.add (p);
    }

    // Runs first when the node builds the parameter and sends its default of 0.5. By then
    // initialise() has stored the node, so the probe can tell whether an editor factory was
    // installed too early.
    void setValue (double v)
    {
        record ("parameter");
        probeEditor();
        // Outside rendering this writes every voice, inside it only the one being rendered: with
        // voice 5 active, a call with 1.0 changes values[5] and leaves the other 255 as they were.
        parameter::setVoices (values, (float) v);
    }

    void initialise (NodeBase* n)
    {
        record ("initialise");
        node = n;
        // The parameters have been declared at this point but not yet added to the node, so the
        // count noted here is 0.
        parametersAtInitialise = n->getNumParameters();
        probeEditor();
    }

    // An editor factory already installed would record "editor".
    void probeEditor()
    {
        // The cast of a null pointer gives null, so nothing happens before initialise() has stored
        // a node. Once creation has finished the factory is in place, and every later setValue()
        // therefore records "editor" after "parameter".
        if (auto* w = dynamic_cast<WrapperNode*> (node))
            w->createExtraComponent();
    }

    void prepare (const PrepareSpecs& s)
    {
        record ("prepare");
        values.prepare (s);

        // Thrown after the step is recorded and the voice data is prepared. The code 7 is what the
        // error test looks for in the network's list.
        if (s.sampleRate > 192000.0)
            Error::throwError (7, (int) s.sampleRate, 44100);
    }

    void reset() { record ("reset"); }

    // Scales by the current voice's value, so a block of ones comes out as 0.5 with the default
    // parameter.
    void process (ProcessData& d)
    {
        ++blocks;

        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.channels[c], values.get(), d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& f)
    {
        // The frame size is the index, so the counter array needs nine entries for sizes up to 8;
        // entry 0 stays unused.
        ++frames[N];

        for (auto& s : f)
            s *= values.get();
    }

    void handleEvent (vantor::VantorEvent&) { ++events; }

    NodeBase* node = nullptr;
    // Starts at -1 so that the expected 0 also proves that initialise() ran.
    int parametersAtInitialise = -1;
    int blocks = 0, events = 0;
    int frames[9] = {};
    // One float per voice: 1024 bytes in the 256-voice build, which is what makes that object
    // larger than the single-voice one and puts it on the heap.
    PerVoiceData<float, NV> values;
};

// Stands in for an editor: it records the step and keeps the pointer it was given, but creates no
// component. Recording and WithDataSlot share it, so editorData holds the pointer of the latest
// call, whichever type made it.
struct RecordingEditor
{
    static juce::Component* createExtraComponent (void* data, vantor::PooledUIUpdater*)
    {
        record ("editor");
        editorData = data;
        return nullptr;
    }

    static inline void* editorData = nullptr;
};

// A control type with a dynamic output and nothing else.
struct RecordingCable
{
    NODALIS_TYPE_ID ("recording_cable")

    void initialise (NodeBase* n)
    {
        auto* cable = dynamic_cast<InterpretedCableNode*> (n);
        // The answer has to be taken while initialise() runs, because afterwards it would no
        // longer show the order. It needs the right node kind, an accessor that is set, and an
        // accessor that leads to this object's own holder.
        accessorSetAtInitialise = cable != nullptr && cable->outputAccessor != nullptr
                                  && cable->getModulationOutput() == output.get();
        record ("initialise");
    }

    // Returns a plain pointer; the reference-counted member below keeps the holder alive, so the
    // pointer is good for as long as this object is.
    parameter::dynamic_base_holder* getOutputHolder() { return output.get(); }

    bool accessorSetAtInitialise = false;
    parameter::dynamic_base_holder::Ptr output { new parameter::dynamic_base_holder() };
};

// A modulation source: every event makes its velocity the next value.
struct RecordingMod
{
    NODALIS_TYPE_ID ("recording_mod")

    void handleEvent (vantor::VantorEvent& e)
    {
        // A second event before the next poll overwrites the first, so one poll reports only the
        // latest velocity.
        pending = e.getVelocity();
        changed = true;
    }

    // Returns 1 and writes v once per change, otherwise returns 0 and leaves v alone. After an
    // event of velocity 90 the first call gives 90 and the second changes nothing.
    int handleModulation (double& v)
    {
        if (! changed)
            return 0;

        changed = false;
        v = pending;
        return 1;
    }

    bool changed = false;
    double pending = 0.0;
};

// Its editor works on a member (the data slot), not on the object.
struct WithDataSlot
{
    NODALIS_TYPE_ID ("with_data_slot")

    static int getDataSlotOffset() { return (int) offsetof (WithDataSlot, slot); }

    // Pushes the slot to offset 40, so its address differs from the object's and the test can tell
    // which of the two the editor received.
    char before[40] = {};
    float slot[4] = {};
};

// Takes external data and is a run-time target.
struct Targeted
{
    NODALIS_TYPE_ID ("targeted")

    void setExternalData (const ostrin::ExternalData&, int index) { dataIndex = index; }
    void connectToRuntimeTarget (bool add, const vantor::runtime_target::connection&) { connected = add; }

    int dataIndex = -1;
    bool connected = false;
};

// Registered in the single-voice list only; no members at all.
struct MonoOnly
{
    NODALIS_TYPE_ID ("mono_only")
};

// Counts constructions and destructions; 200 bytes (heap storage).
struct Counted
{
    NODALIS_TYPE_ID ("counted")

    Counted()
    {
        ++constructed;
        // Notes how many objects were already gone when this one was built, which shows whether a
        // rebinding destroys the old object before it constructs the new one.
        destroyedBefore = destroyed;
    }

    ~Counted() { ++destroyed; }

    char payload[200] = {};
    static inline int constructed = 0, destroyed = 0, destroyedBefore = -1;
};

// At 100 bytes it fits the opaque node's inline storage, where the 200 bytes of Counted do not.
// Its constructor reads the counter of Counted: a 1 there means that the Counted it replaces was
// destroyed first.
struct Small
{
    NODALIS_TYPE_ID ("small")
    Small() { destroyedBefore = Counted::destroyed; }
    char payload[100] = {};
    static inline int destroyedBefore = -1;
};

// A small object that asks for a 64-byte boundary (as a queue with its
// positions on cache lines of their own does), and one of 200 bytes at 32;
// each writes over its whole size so that a short or misplaced block shows.
struct Aligned64
{
    NODALIS_TYPE_ID ("aligned64")
    Aligned64()
    {
        ++constructed;
        std::memset (payload, 0x64, sizeof (payload));
    }
    ~Aligned64() { ++destroyed; }

    // 48 bytes at a 64-byte boundary give an object of 64 bytes. That is smaller than Small, which
    // is stored inline, so it is the alignment and not the size that sends this type to the heap.
    alignas (64) unsigned char payload[48];
    static inline int constructed = 0, destroyed = 0;
};

struct Aligned32Large
{
    NODALIS_TYPE_ID ("aligned32")
    Aligned32Large() { std::memset (payload, 0x32, sizeof (payload)); }

    // The size is rounded up to a multiple of 32, so the object takes 224 bytes.
    alignas (32) unsigned char payload[200];
};

// Processes frames only: the process slot dispatches by channel count.
struct FramesOnly
{
    NODALIS_TYPE_ID ("frames_only")

    template <size_t N>
    void processFrame (std::array<float, N>& f)
    {
        // Adding the frame size makes the result show which instantiation ran: a sample of 1
        // becomes 4 in a 3-channel frame.
        for (auto& s : f)
            s += (float) N;
    }
};

// Its constructor throws after a member owning memory was built.
struct Throwing
{
    NODALIS_TYPE_ID ("throwing")

    Throwing() : owned (1000, 1)
    {
        // As the exception leaves, the language destroys the members already built but does not
        // run ~Throwing(), since the object never came into being. Any count in destroyed thus
        // means that the destructor was called on raw storage.
        throw std::runtime_error ("refused");
    }

    ~Throwing() { ++destroyed; }

    std::vector<int> owned;
    char payload[300] = {};
    static inline int destroyed = 0;
};

// The factory behind paths that begin with "made". Its constructor fills the lists, so every
// instance is complete by itself, and the order of the calls is the order the list test expects.
class CreationLibrary : public NodeFactory
{
public:
    explicit CreationLibrary (DspNetwork* n) : NodeFactory (n)
    {
        // Enters the 256-voice build in the polyphonic list and the single-voice build in the
        // other, both under the same id.
        registerPolyPair<Recording<256>, Recording<1>, AutoWrapper, RecordingEditor>();
        // No wrapper kind is named for this type or the next. The type with an output holder
        // becomes a cable node, and the one with handleModulation() becomes a modulation node.
        registerNode<RecordingCable>();
        registerNode<RecordingMod>();
        registerNode<MonoOnly>();
        registerNode<Throwing>();
        registerNode<Counted>();
        registerNode<Aligned64>();
        // The last argument makes the editor receive the address of the data slot instead of that
        // of the object.
        registerNode<WithDataSlot, AutoWrapper, RecordingEditor, true>();
    }

    juce::Identifier getId() const override { return "made"; }
};

// A plain function that can be passed to TestNetwork, so that the network's own lookup resolves
// "made" paths as well.
NodeFactory* creationLibrary (DspNetwork* n) { return new CreationLibrary (n); }

struct CreationNetwork : public TestNetwork
{
    explicit CreationNetwork (bool polyphonic = false)
        : TestNetwork (withNodes ({}), polyphonic, nullptr, creationLibrary)
    {
        // Clears what was recorded before this point. Constructing a further network in the middle
        // of a test therefore empties the list too.
        steps.clear();
    }

    // Builds a node as the network's lookup does.
    NodeBase::Ptr create (const juce::String& path)
    {
        // The factory lives only for this call, while the node goes on living. The returned
        // pointer is the only owner the tests rely on: setting it to null destroys the node and
        // its object.
        CreationLibrary library (network.get());
        return library.createNode (node ("n", path), network->isPolyphonic());
    }
};

// The object comes back as an untyped pointer, so T must be exactly the type that was bound,
// including the voice count: Recording<1> for a monophonic network, Recording<256> for a
// polyphonic one.
template <typename T>
T& objectIn (NodeBase* n)
{
    return *static_cast<T*> (dynamic_cast<WrapperNode*> (n)->getWrappedObject());
}

template <typename T>
T& objectInOpaque (OpaqueNode& o)
{
    return *static_cast<T*> (o.getObjectPtr());
}

// The three node kinds each have their own accessor, so they are tried in turn. The last cast is
// not tested: n has to be one of the three.
OpaqueNode& opaqueOf (NodeBase* n)
{
    if (auto* p = dynamic_cast<InterpretedNode*> (n))
        return p->getOpaqueNode();

    if (auto* m = dynamic_cast<InterpretedModNode*> (n))
        return m->getOpaqueNode();

    return dynamic_cast<InterpretedCableNode*> (n)->getOpaqueNode();
}

// Two channels of n samples, all 1.
struct Block
{
    explicit Block (int n, int channels = 2) : buffer (channels, n)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, n);

        // The data points into this object's own buffer, so a Block has to stay where it was
        // built; the data of a copy would still refer to the first buffer. The cast only drops the
        // const from the array of channel pointers.
        data.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        data.numChannels = channels;
        data.numSamples = n;
    }

    juce::AudioBuffer<float> buffer;
    ProcessData data;
};
} // namespace

//==============================================================================
TEST (NodeCreation, TheStepsRunInTheirFixedOrder)
{
    CreationNetwork net;
    auto n = net.create ("made.recording");
    ASSERT_NE (n, nullptr);
    ASSERT_NE (dynamic_cast<InterpretedNode*> (n.get()), nullptr);

    // No editor was installed while the type initialised or the parameters
    // were built; the parameter got its default once as it was built.
    const std::vector<std::string> expected { "constructor", "declareParameters", "initialise", "parameter" };
    // The exact comparison also rules out extra steps: a second "parameter" or any "editor" would
    // make the lists differ.
    EXPECT_EQ (steps, expected);

    auto& object = objectIn<Recording<1>> (n.get());
    EXPECT_EQ (object.node, n.get());
    EXPECT_EQ (object.parametersAtInitialise, 0);
    EXPECT_EQ (n->getNumParameters(), 1);
    EXPECT_FLOAT_EQ (object.values.get(), 0.5f);

    // The editor factory is installed last and gets the object.
    steps.clear();
    dynamic_cast<WrapperNode*> (n.get())->createExtraComponent();
    EXPECT_EQ (steps, std::vector<std::string> { "editor" });
    EXPECT_EQ (RecordingEditor::editorData, &object);

    // An editor on the data slot gets the slot inside the object.
    auto slotted = net.create ("made.with_data_slot");
    dynamic_cast<WrapperNode*> (slotted.get())->createExtraComponent();
    EXPECT_EQ (RecordingEditor::editorData, objectIn<WithDataSlot> (slotted.get()).slot);

    // The opaque node's fields.
    auto& o = opaqueOf (n.get());
    EXPECT_FALSE (o.isPolyphonic());
    EXPECT_EQ (o.description, "records its creation");
    // The node keeps the base-class view of the object. Converting the typed pointer makes the
    // comparison hold even if that base did not sit at the object's start.
    EXPECT_EQ (o.motherNode, static_cast<mothernode*> (&object));
    EXPECT_TRUE (o.processesEvents);
    EXPECT_TRUE (o.normalisedModulation);
    EXPECT_EQ (o.nodeIndex, -1);
    EXPECT_EQ (o.runtimeTargetFunc, nullptr);
}

TEST (NodeCreation, TheCableKindSetsItsAccessorBeforeTheTypeInitialises)
{
    CreationNetwork net;
    auto n = net.create ("made.recording_cable");
    ASSERT_NE (dynamic_cast<InterpretedCableNode*> (n.get()), nullptr);
    EXPECT_EQ (steps, std::vector<std::string> { "initialise" });
    EXPECT_TRUE (objectIn<RecordingCable> (n.get()).accessorSetAtInitialise);

    // Nothing declared: no parameters, an empty description, the flags as
    // the opaque node starts, and still an editor factory (giving none).
    EXPECT_EQ (n->getNumParameters(), 0);
    EXPECT_TRUE (opaqueOf (n.get()).description.isEmpty());
    EXPECT_FALSE (opaqueOf (n.get()).processesEvents);
    EXPECT_EQ (opaqueOf (n.get()).motherNode, nullptr);
    EXPECT_EQ (dynamic_cast<WrapperNode*> (n.get())->createExtraComponent(), nullptr);

    EXPECT_NE (dynamic_cast<InterpretedModNode*> (net.create ("made.recording_mod").get()), nullptr);
}

TEST (NodeCreation, BindTypeBindsTheTableBeforeTheObjectAndTheDestroyEntryAfterIt)
{
    OpaqueNode o;
    watched = &o;
    o.bindType<Recording<256>>();
    // Must be cleared before the node goes out of scope, or the next Recording built by any test
    // would read a destroyed node.
    watched = nullptr;

    EXPECT_TRUE (tableBoundAtConstruction);
    EXPECT_FALSE (destroyBoundAtConstruction);
    EXPECT_NE (o.destructFunc, nullptr);

    // 256 voices of state: on the heap, 16-byte aligned; polyphonic.
    EXPECT_FALSE (o.isInline());
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (o.getObjectPtr()) % 16, 0u);
    EXPECT_TRUE (o.isPolyphonic());

    OpaqueNode small;
    small.bindType<Small>();
    EXPECT_TRUE (small.isInline());
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (small.getObjectPtr()) % 16, 0u);
    EXPECT_FALSE (small.isPolyphonic());
}

TEST (NodeCreation, RebindingDestroysTheOldObjectOnceBeforeTheNewOneAndTheNodeDestroysItsOwnOnce)
{
    Counted::constructed = Counted::destroyed = 0;

    {
        OpaqueNode o;
        o.bindType<Counted>();
        EXPECT_EQ (Counted::destroyedBefore, 0);

        o.bindType<Small>();
        EXPECT_EQ (Counted::destroyed, 1);
        EXPECT_EQ (Small::destroyedBefore, 1);
        EXPECT_TRUE (o.isInline());

        o.bindType<Counted>();
        // Still 1, because the object replaced here was a Small, which keeps no count of its own
        // end.
        EXPECT_EQ (Counted::destroyed, 1);
    }

    EXPECT_EQ (Counted::constructed, 2);
    // The second Counted went with the node at the end of the scope.
    EXPECT_EQ (Counted::destroyed, 2);

    // A created node's end destroys its object once.
    CreationNetwork net;
    auto n = net.create ("made.counted");
    EXPECT_EQ (Counted::constructed, 3);
    n = nullptr;
    EXPECT_EQ (Counted::destroyed, 3);
}

TEST (NodeCreation, ObjectsAlignedAbove16BytesGetAHeapBlockAtTheirAlignmentAndAreDestroyedOnce)
{
    auto offset = [] (const OpaqueNode& o, std::uintptr_t alignment) { return reinterpret_cast<std::uintptr_t> (o.getObjectPtr()) % alignment; };
    Aligned64::constructed = Aligned64::destroyed = 0;

    {
        OpaqueNode o;

        // Inline, heap at 64, inline again, heap at 32, heap at 64: each
        // rebinding destroys the object before once, and every address
        // keeps its type's boundary (under AddressSanitizer a block too
        // short for the object behind the aligned start is reported).
        for (int round = 0; round < 3; ++round)
        {
            o.bindType<Small>();
            EXPECT_TRUE (o.isInline());
            EXPECT_EQ (offset (o, 16), 0u);

            o.bindType<Aligned64>();
            EXPECT_FALSE (o.isInline());
            EXPECT_EQ (offset (o, 64), 0u);
            EXPECT_EQ (o.getObjectAlignment(), 64u);
            EXPECT_EQ (static_cast<unsigned char*> (o.getObjectPtr())[sizeof (Aligned64::payload) - 1], 0x64);
            // In each round two objects of this type are built. Here, in round r, 2r + 1 have been
            // constructed and 2r destroyed, as the one left over from the round before went when
            // Small was bound.
            EXPECT_EQ (Aligned64::constructed - Aligned64::destroyed, 1);

            o.bindType<Aligned32Large>();
            EXPECT_EQ (Aligned64::destroyed, 2 * round + 1);
            EXPECT_FALSE (o.isInline());
            EXPECT_EQ (offset (o, 32), 0u);
            EXPECT_EQ (static_cast<unsigned char*> (o.getObjectPtr())[199], 0x32);

            o.bindType<Aligned64>();
            EXPECT_EQ (offset (o, 64), 0u);
        }

        // The same size at another alignment is new storage, not the old.
        OpaqueNode p;
        p.allocateObjectSize (64, 16);
        EXPECT_TRUE (p.isInline());
        p.allocateObjectSize (64, 64);
        EXPECT_FALSE (p.isInline());
        EXPECT_EQ (offset (p, 64), 0u);

        // 128 is refused although it is a power of two, being above the 64 that was just accepted;
        // 48 is refused because it is no power of two.
        EXPECT_THROW (p.allocateObjectSize (64, 128), std::invalid_argument);
        EXPECT_THROW (p.allocateObjectSize (64, 48), std::invalid_argument);
    }

    EXPECT_EQ (Aligned64::constructed, 6);
    EXPECT_EQ (Aligned64::destroyed, 6);

    // Through a factory: the created node holds it at its boundary and its
    // end destroys it once.
    CreationNetwork net;
    auto n = net.create ("made.aligned64");
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (&objectIn<Aligned64> (n.get())) % 64, 0u);
    n = nullptr;
    EXPECT_EQ (Aligned64::destroyed, 7);
}

TEST (NodeCreation, AThrowingConstructorLeaksNothingAndRunsNoDestructorOnRawStorage)
{
    // Under AddressSanitizer (nodes_tests checks leaks) a wrapper or block
    // left behind is reported.
    Throwing::destroyed = 0;
    CreationNetwork net;
    EXPECT_THROW (net.create ("made.throwing"), std::runtime_error);
    EXPECT_EQ (Throwing::destroyed, 0);

    // Into a node that held another type: the old one goes, the table is
    // left empty, and the node's end runs no destructor.
    Counted::constructed = Counted::destroyed = 0;

    {
        OpaqueNode o;
        o.bindType<Counted>();
        EXPECT_THROW (o.bindType<Throwing>(), std::runtime_error);
        EXPECT_EQ (Counted::destroyed, 1);
        // The old object is destroyed before the new constructor runs. If its destroy entry were
        // still set after the throw, the node's end would run the destructor of Counted a second
        // time.
        EXPECT_EQ (o.destructFunc, nullptr);
        EXPECT_EQ (o.processFunc, nullptr);
        EXPECT_EQ (o.modFunc, nullptr);

        Block b (4);
        // A node left empty must still take calls: process() has to cope with the null slot
        // checked above.
        o.process (b.data);
        o.prepare (specs);
    }

    EXPECT_EQ (Throwing::destroyed, 0);
    EXPECT_EQ (Counted::destroyed, 1);

    // The mothernode view of the object that went goes with it.
    OpaqueNode m;
    m.bindType<Recording<1>>();
    EXPECT_EQ (m.motherNode, static_cast<mothernode*> (&objectInOpaque<Recording<1>> (m)));
    EXPECT_THROW (m.bindType<Throwing>(), std::runtime_error);
    EXPECT_EQ (m.motherNode, nullptr);
}

TEST (NodeCreation, TypeIdsArePooledAndBothBuildsCarryTheSameIdAndRegistryEntries)
{
    const auto a = Recording<256>::typeId(), b = Recording<256>::typeId(), mono = Recording<1>::typeId();
    // Equal addresses show that the ids share one pooled string, which is more than equal text.
    EXPECT_EQ (a.getCharPointer().getAddress(), b.getCharPointer().getAddress());
    EXPECT_EQ (a, mono);
    EXPECT_EQ (a.getCharPointer().getAddress(), mono.getCharPointer().getAddress());

    NodeTypeRegistry::Holder registry;
    CreationNetwork monoNet, polyNet (true);
    std::vector<NodeBase::Ptr> nodes;

    for (int i = 0; i < 3; ++i)
    {
        nodes.push_back (monoNet.create ("made.recording"));
        nodes.push_back (polyNet.create ("made.recording"));
    }

    auto& m = opaqueOf (nodes[0].get());
    auto& p = opaqueOf (nodes[1].get());
    EXPECT_FALSE (m.isPolyphonic());
    EXPECT_TRUE (p.isPolyphonic());
    EXPECT_EQ (m.description, p.description);
    ASSERT_EQ (m.getNumParameters(), 1);
    ASSERT_EQ (p.getNumParameters(), 1);
    EXPECT_STREQ (m.getParameters()[0].id, p.getParameters()[0].id);
    EXPECT_GT (p.getObjectSize(), m.getObjectSize());

    for (auto* property : { "IsPolyphonic", "IsProcessingVantorEvent" })
    {
        const auto ids = NodeTypeRegistry::getNodeIds (property);
        // The constructor of Recording ran six times, three per build, and each run adds the id,
        // yet a property may list it only once.
        EXPECT_EQ (std::count (ids.begin(), ids.end(), juce::String ("recording")), 1) << property;
    }
}

TEST (NodeCreation, RegistrationsFillTheListsThatLookupSearches)
{
    CreationNetwork net;
    CreationLibrary library (net.network.get());

    ASSERT_EQ (library.polyNodes.size(), 1);
    EXPECT_EQ (library.polyNodes[0].id, juce::Identifier ("recording"));

    juce::StringArray monoIds;
    for (const auto& item : library.monoNodes)
        monoIds.add (item.id.toString());
    // The polyphonic pair appears here as well, because its single-voice build is registered in
    // this list.
    EXPECT_EQ (monoIds, juce::StringArray ({ "recording", "recording_cable", "recording_mod", "mono_only", "throwing", "counted", "aligned64", "with_data_slot" }));

    // A polyphonic network gets the 256-voice build, or falls back to the
    // single-voice list; a monophonic one only searches that list.
    CreationNetwork poly (true);
    EXPECT_TRUE (opaqueOf (poly.create ("made.recording").get()).isPolyphonic());
    EXPECT_NE (poly.create ("made.mono_only"), nullptr);
    EXPECT_FALSE (opaqueOf (net.create ("made.recording").get()).isPolyphonic());

    steps.clear();
    EXPECT_EQ (net.create ("made.unknown"), nullptr);
    EXPECT_EQ (poly.create ("made.unknown"), nullptr);
    // An unknown path gives null without constructing anything, so no step is recorded.
    EXPECT_TRUE (steps.empty());

    // Through the network's own lookup.
    TestNetwork built (TestNetwork::withNodes ({ node ("r", "made.recording"), node ("m", "made.mono_only") }), true,
                       nullptr, creationLibrary);
    EXPECT_TRUE (built["r"]->isPolyphonic());
    EXPECT_FALSE (built["m"]->isPolyphonic());
}

//==============================================================================
TEST (NodeCallbacks, TheTableHoldsElevenSlotsInOrderAndUnneededOnesShareOneFunction)
{
    OpaqueNode o;
    const void* slots[] = { &o.eventFunc, &o.destructFunc, &o.prepareFunc, &o.resetFunc, &o.processFunc,
                            &o.monoFrame, &o.stereoFrame, &o.initFunc, &o.externalDataFunc,
                            &o.runtimeTargetFunc, &o.modFunc };

    for (size_t i = 1; i < std::size (slots); ++i)
        EXPECT_LT (slots[i - 1], slots[i]) << i;

    OpaqueNode other;
    o.bindType<MonoOnly>();
    other.bindType<RecordingCable>();

    for (auto* node : { &o, &other })
    {
        // Unneeded slots hold a shared function that does nothing instead of null, so they can be
        // called without a check.
        EXPECT_EQ (node->eventFunc, &callbacks::empty<vantor::VantorEvent&>);
        EXPECT_EQ (node->prepareFunc, &callbacks::empty<PrepareSpecs*>);
        EXPECT_EQ (node->resetFunc, &callbacks::empty<>);
        EXPECT_EQ (node->processFunc, &callbacks::empty<ProcessData*>);
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ (node->monoFrame, (&callbacks::empty<std::array<float, 1>&>));
        EXPECT_EQ (node->stereoFrame, (&callbacks::empty<std::array<float, 2>&>));
        EXPECT_EQ (node->modFunc, &callbacks::noModulation);
        EXPECT_FALSE (node->hasModOutput);
    }

    EXPECT_EQ (o.initFunc, &callbacks::empty<NodeBase*>);
    EXPECT_NE (other.initFunc, &callbacks::empty<NodeBase*>);

    // External data: the shared empty function or the type's routine; the
    // run-time target slot only for a type that is one.
    EXPECT_EQ (o.externalDataFunc, (&callbacks::empty<const ostrin::ExternalData&, int>));
    // Here the unused slot is null, not an empty function, so code that calls it directly has to
    // check it first.
    EXPECT_EQ (o.runtimeTargetFunc, nullptr);

    OpaqueNode targeted;
    targeted.bindType<Targeted>();
    auto& t = *static_cast<Targeted*> (targeted.getObjectPtr());
    targeted.setExternalData ({}, 3);
    EXPECT_EQ (t.dataIndex, 3);
    ASSERT_NE (targeted.runtimeTargetFunc, nullptr);
    vantor::runtime_target::connection c;
    targeted.runtimeTargetFunc (targeted.getObjectPtr(), true, c);
    EXPECT_TRUE (t.connected);

    // A type with frame routines only: its block runs the frame loop of
    // the block's channel count (1 to 8), other counts pass unchanged.
    OpaqueNode frames;
    frames.bindType<FramesOnly>();
    EXPECT_EQ (frames.processFunc, &callbacks::Wrappers<FramesOnly>::processByFrames);

    for (int channels : { 3, 8, 9 })
    {
        Block b (4, channels);
        frames.process (b.data);
        // Looks at the last sample of the last channel: 3 channels give 4, 8 channels give 9, and
        // with 9 channels the sample stays 1.
        EXPECT_EQ (b.buffer.getSample (channels - 1, 3), channels <= 8 ? 1.0f + (float) channels : 1.0f) << channels;
    }

    // No modulation output: 0, and the value stays.
    double value = 7.0;
    EXPECT_EQ (o.modFunc (o.getObjectPtr(), value), 0);
    EXPECT_EQ (value, 7.0);
}

TEST (NodeCallbacks, PrepareIsFollowedByResetAndAThrownErrorIsRecordedByTheNetwork)
{
    CreationNetwork net;
    auto n = net.create ("made.recording");
    steps.clear();

    // (Then the node base sends the parameter's value again.)
    n->prepare (specs);
    // Only a minimum is asked for, since resending the value adds "parameter" and, with the editor
    // factory now installed, "editor" as well.
    ASSERT_GE (steps.size(), 2u);
    EXPECT_EQ (steps[0], "prepare");
    EXPECT_EQ (steps[1], "reset");

    // This rate makes the type throw. The error must not leave prepare() but appear in the
    // network's list under this node.
    n->prepare ({ 384000.0, 512, 2, nullptr });
    const auto errors = net->getErrorList().getErrorsFor (n.get());
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].code, 7);
}

TEST (NodeCallbacks, ProcessAndFramesReachTheTypeUnlessBypassed)
{
    CreationNetwork net;
    auto n = net.create ("made.recording");
    auto& object = objectIn<Recording<1>> (n.get());
    n->prepare (specs);

    Block b (8);
    n->process (b.data);
    EXPECT_EQ (object.blocks, 1);
    EXPECT_FLOAT_EQ (b.buffer.getSample (1, 7), 0.5f);

    float samples[3] = { 1.0f, 1.0f, 1.0f };

    for (int channels : { 1, 2, 3 })
    {
        FrameData f { channels, samples };
        n->processFrame (f);
    }

    EXPECT_EQ (object.frames[1], 1);
    EXPECT_EQ (object.frames[2], 1);
    EXPECT_EQ (object.frames[3], 0);
    // All three frames share one array. The first sample is halved by the 1- and the 2-channel
    // frame, the second by the 2-channel frame only, and the 3-channel frame changes nothing
    // because the table has slots for one and two channels alone.
    EXPECT_FLOAT_EQ (samples[0], 0.25f);
    EXPECT_FLOAT_EQ (samples[1], 0.5f);
    EXPECT_FLOAT_EQ (samples[2], 1.0f);

    n->setBypassed (true);
    n->process (b.data);
    FrameData f { 2, samples };
    n->processFrame (f);
    auto e = vantor::VantorEvent (vantor::VantorEvent::Type::NoteOn, 60, 100, 1);
    n->handleEvent (e);
    EXPECT_EQ (object.blocks, 1);
    EXPECT_EQ (object.frames[2], 1);
    // Bypassing holds back blocks and frames, but events still reach the type.
    EXPECT_EQ (object.events, 1);
}

TEST (NodeCallbacks, AModTypeReportsEachNewValueOnce)
{
    CreationNetwork net;
    auto n = net.create ("made.recording_mod");
    auto& o = opaqueOf (n.get());
    EXPECT_TRUE (o.hasModOutput);

    double value = -1.0;
    EXPECT_FALSE (o.handleModulation (value));

    auto e = vantor::VantorEvent (vantor::VantorEvent::Type::NoteOn, 60, 90, 1);
    o.handleEvent (e);
    EXPECT_TRUE (o.handleModulation (value));
    EXPECT_EQ (value, 90.0);
    value = -1.0;
    EXPECT_FALSE (o.handleModulation (value));
    EXPECT_EQ (value, -1.0);
}

TEST (NodeCallbacks, A256VoiceSetterReachesAllVoicesOutsideRenderingAndOnlyTheRenderedVoiceInside)
{
    CreationNetwork net (true);
    auto n = net.create ("made.recording");
    auto& object = objectIn<Recording<256>> (n.get());
    const auto setter = opaqueOf (n.get()).getParameters()[0].callback;

    VoiceHandler handler (true);
    n->prepare ({ 44100.0, 512, 2, &handler });

    setter.call (0.25);

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (object.values[v], 0.25f) << v;

    // Setting the index by hand stands for rendering voice 5; until then the handler has no active
    // voice and the setter reaches all 256.
    handler.voiceIndex = 5;
    setter.call (1.0);

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (object.values[v], v == 5 ? 1.0f : 0.25f) << v;
}

TEST (NodeCallbacks, TheWrappersAllocateNothingOnTheAudioThread)
{
    CreationNetwork net (true);
    auto n = net.create ("made.recording");
    auto mod = net.create ("made.recording_mod");
    VoiceHandler handler (true);
    handler.voiceIndex = 3;

    // Preparing may allocate, so it is done before the counting starts.
    for (auto* node : { n.get(), mod.get() })
        node->prepare ({ 44100.0, 64, 2, &handler });

    const auto setter = opaqueOf (n.get()).getParameters()[0].callback;
    Block b (64);
    auto e = vantor::VantorEvent (vantor::VantorEvent::Type::NoteOn, 60, 90, 1);
    float samples[2] = { 1.0f, 1.0f };
    // What the type records stays within room it has already.
    steps.clear();
    // The list must not grow while heap operations are counted. The eight rounds record 24 words
    // ("reset", "parameter" and "editor" in each), far below this capacity.
    steps.reserve (1000);
    const auto before = vantor::test::getHeapOperationCount();

    {
        vantor::test::ScopedCounting counting;

        for (int i = 0; i < 8; ++i)
        {
            for (auto* node : { n.get(), mod.get() })
            {
                node->handleEvent (e);
                node->process (b.data);
                FrameData f { 2, samples };
                node->processFrame (f);
                node->reset();
            }

            setter.call (0.5);
        }
    }

    // The skip comes after the loop, so the calls themselves still run in a sanitizer build.
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing is counted";

    EXPECT_EQ (vantor::test::getHeapOperationCount() - before, 0);
}
