/*
 * Each test type offers plain methods and static flags, and fillOpaqueNode turns them into
 * callbacks of an OpaqueNode that cast the untyped object pointer back to the type.
 * createInterpreted makes a node, fills its opaque node and then runs initialise and postInit;
 * InterpretedFactory registers one such call per id. The order is fixed: the object must exist
 * before it can declare its parameters, and the opaque node is filled before the node is
 * initialised. Parameter callbacks keep the object's raw address, so they hold only while that
 * object stays in place. Tests get back to the object through objectOf and read what it logged.
 */
#pragma once

// Small node types for the opaque node and the interpreted nodes, the fill
// that puts one into an opaque node (the steps every creation code
// follows), and a library "interp" that builds them:
//
//   interp.gain     InterpretedNode over Gain: one parameter "Gain"
//                   (0..1, default 1) that scales every sample; counts its
//                   calls; its prepare refuses a sample rate above 192 kHz
//                   with error 7
//   interp.mod      InterpretedModNode over ModSource: a note-on makes its
//                   velocity / 127 the next modulation value
//   interp.two      InterpretedNode over TwoParams ("B", then "A")
//   interp.cable    InterpretedCableNode over Cable: its output holder
//                   sends what reaches its parameter "Value" (no initialise)
//   interp.poly_cable  the same, filled as a 256-voice type
//
// Counting counts constructions and destructions (a 200-byte object).

#include "tests/nodes/network/NetworkTestSupport.h"
#include "nodes/core/OpaqueNode.h"
#include "nodes/graph/InterpretedNode.h"
#include "frontend/events/VantorEvent.h"

#include <atomic>
#include <new>
#include <vector>

namespace nodalis::test
{

// Fills the opaque node for T in the order of the creation code. T offers
// static callbacks and a declaration list; optional parts are found by
// the flags T declares.
template <typename T>
void fillOpaqueNode (OpaqueNode& o, bool polyphonic = false)
{
    // Comes first, while destructFunc still belongs to the object held before; set earlier, the
    // new callback would run T's destructor on an object of another type.
    o.destructObject();
    o.allocateObjectSize (sizeof (T));

    o.destructFunc = [] (void* obj) { static_cast<T*> (obj)->~T(); };
    o.prepareFunc = [] (void* obj, PrepareSpecs* s) { static_cast<T*> (obj)->prepare (*s); };
    o.resetFunc = [] (void* obj) { static_cast<T*> (obj)->reset(); };
    o.processFunc = [] (void* obj, ProcessData* d) { static_cast<T*> (obj)->process (*d); };
    o.monoFrame = [] (void* obj, std::array<float, 1>& f) { static_cast<T*> (obj)->processFrame (f.data(), 1); };
    o.stereoFrame = [] (void* obj, std::array<float, 2>& f) { static_cast<T*> (obj)->processFrame (f.data(), 2); };
    // The untaken branch is discarded at compile time, so a T without initialise still compiles.
    // The explicit nullptr clears a callback left by an earlier fill.
    if constexpr (T::hasInitialise)
        o.initFunc = [] (void* obj, NodeBase* n) { static_cast<T*> (obj)->initialise (n); };
    else
        o.initFunc = nullptr;

    o.eventFunc = [] (void* obj, vantor::VantorEvent& e) { static_cast<T*> (obj)->handleEvent (e); };

    // Builds T inside the storage sized above, so the pointer is fetched after the allocation. T
    // has to match the type in the casts of the callbacks.
    new (o.getObjectPtr()) T();

    o.setPolyphonic (polyphonic);
    o.description = T::description();

    o.processesEvents = true;
    o.hasModOutput = T::hasModulation;
    o.normalisedModulation = T::normalisedModulation;
    o.nodeIndex = -1;
    if constexpr (T::hasModulation)
        o.modFunc = [] (void* obj, double& v) { return static_cast<T*> (obj)->handleModulation (v); };
    else
        o.modFunc = nullptr;

    o.runtimeTargetFunc = [] (void* obj, bool add, const vantor::runtime_target::connection& c)
    { static_cast<T*> (obj)->connectTo (add, c); };

    ParameterDataList declarations;
    static_cast<T*> (o.getObjectPtr())->createParameters (declarations);
    o.createParameters (declarations);
}

// What a type saw.
struct CallLog
{
    int prepares = 0, resets = 0, blocks = 0, monoFrames = 0, stereoFrames = 0, events = 0, inits = 0;
    // -1 means that initialise has not run; otherwise it is the count seen at that moment, which
    // shows whether the parameters were there by then.
    int parametersAtInit = -1;
    std::vector<std::pair<bool, int>> runtimeTargets;
};

// Default callbacks that record into log. Nothing is virtual: a derived type replaces a flag or
// method by hiding its name, which works because fillOpaqueNode casts to the exact T. Processing,
// parameters and description have no default, so the derived type must supply them.
struct TypeBase
{
    static constexpr bool hasInitialise = true;
    static constexpr bool hasModulation = false;
    static constexpr bool normalisedModulation = false;

    void prepare (const PrepareSpecs& s)
    {
        ++log.prepares;

        // The comparison is strict, so 192000 itself passes. The call is counted before the check,
        // so a refused prepare shows in the log too.
        if (s.sampleRate > 192000.0)
            Error::throwError (7, (int) s.sampleRate, 44100);
    }

    void reset() { ++log.resets; }
    void handleEvent (vantor::VantorEvent&) { ++log.events; }

    void initialise (NodeBase* n)
    {
        ++log.inits;
        log.parametersAtInit = n->getNumParameters();
    }

    void connectTo (bool add, const vantor::runtime_target::connection& c) { log.runtimeTargets.push_back ({ add, c.getRuntimeHash() }); }

    CallLog log;
};

struct Gain : public TypeBase
{
    static juce::String description() { return "A test gain"; }

    void createParameters (ParameterDataList& list)
    {
        ParameterData p ("Gain", { 0.0, 1.0 });
        p.defaultValue = 1.0f;
        // The pointer goes in as a Gain*, so the cast back to Gain* also holds when the object is
        // of a derived type.
        p.callback = { this, [] (void* obj, double v) { static_cast<Gain*> (obj)->gain = (float) v; } };
        list.add (p);
    }

    void process (ProcessData& d)
    {
        ++log.blocks;

        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.channels[c], gain, d.numSamples);
    }

    void processFrame (float* data, int numChannels)
    {
        // The conditional yields the counter itself, so the increment lands in the log. A count
        // other than 1 goes to stereoFrames.
        ++(numChannels == 1 ? log.monoFrames : log.stereoFrames);

        for (int c = 0; c < numChannels; ++c)
            data[c] *= gain;
    }

    float gain = 1.0f;
};

struct ModSource : public Gain
{
    static constexpr bool hasModulation = true;
    static constexpr bool normalisedModulation = true;

    static juce::String description() { return "A test modulation source"; }

    void handleEvent (vantor::VantorEvent& e)
    {
        ++log.events;

        if (e.getType() == vantor::VantorEvent::Type::NoteOn)
        {
            // The double divisor keeps the fraction: velocity 64 gives about 0.504, 127 gives 1.0.
            // A second note-on before the value is fetched overwrites the first.
            pending = e.getVelocity() / 127.0;
            changed = true;
        }
    }

    // Hands out a pending value once: it writes v and returns 1, then returns 0 and leaves v alone
    // until the next note-on.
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

// The same source with an unscaled output.
struct RawModSource : public ModSource
{
    static constexpr bool normalisedModulation = false;

    static juce::String description() { return "A test unscaled modulation source"; }
};

struct Cable : public TypeBase
{
    // Hides the inherited flag, so initFunc becomes nullptr and log.inits stays at 0 for a cable
    // filled this way.
    static constexpr bool hasInitialise = false;

    static juce::String description() { return "A test cable"; }

    void createParameters (ParameterDataList& list)
    {
        ParameterData p ("Value", { 0.0, 1.0 });
        p.callback = { this, [] (void* obj, double v) { static_cast<Cable*> (obj)->output->call (v); } };
        list.add (p);
    }

    void process (ProcessData&) { ++log.blocks; }
    void processFrame (float*, int numChannels) { ++(numChannels == 1 ? log.monoFrames : log.stereoFrames); }

    // Static with an untyped argument, so it can be stored as the accessor before the object
    // exists. The caller gets a bare pointer; the output member keeps its own reference.
    static parameter::dynamic_base_holder* getOutput (void* obj) { return static_cast<Cable*> (obj)->output.get(); }

    parameter::dynamic_base_holder::Ptr output { new parameter::dynamic_base_holder() };
};

// Declares "B" (index 0), then "A" (index 1); records what reaches them.
struct TwoParams : public Gain
{
    static juce::String description() { return "two parameters"; }

    void createParameters (ParameterDataList& list)
    {
        ParameterData b ("B", { 0.0, 10.0 });
        // Both indexes are set explicitly and agree with the order of the add calls below.
        b.index = 0;
        b.callback = { this, [] (void* obj, double v) { static_cast<TwoParams*> (obj)->b = v; } };
        ParameterData a ("A", { 0.0, 10.0 });
        a.index = 1;
        a.callback = { this, [] (void* obj, double v) { static_cast<TwoParams*> (obj)->a = v; } };
        list.add (b);
        list.add (a);
    }

    // -1 lies outside the declared range of 0 to 10, so it shows that no callback has arrived yet.
    double a = -1.0, b = -1.0;
};

struct Counting
{
    static constexpr bool hasInitialise = false;
    static constexpr bool hasModulation = false;
    static constexpr bool normalisedModulation = false;
    static juce::String description() { return "counts"; }

    Counting() { constructed.fetch_add (1); }
    ~Counting() { destroyed.fetch_add (1); }

    void prepare (const PrepareSpecs&) {}
    void reset() {}
    void process (ProcessData&) {}
    void processFrame (float*, int) {}
    void handleEvent (vantor::VantorEvent&) {}
    void connectTo (bool, const vantor::runtime_target::connection&) {}
    void createParameters (ParameterDataList& list) { list.add (ParameterData ("Count")); }

    char payload[200] = {};

    // Static, so the counters run on across instances and tests; compare differences, not absolute
    // values.
    static inline std::atomic<int> constructed { 0 };
    static inline std::atomic<int> destroyed { 0 };
};

// T must be the type the node was filled with, since the cast from void* checks nothing, and n
// must be a WrapperNode.
template <typename T>
T& objectOf (NodeBase* n)
{
    return *static_cast<T*> (dynamic_cast<WrapperNode*> (n)->getWrappedObject());
}

// The creation steps of a library callback.
template <typename NodeType, typename T>
NodeBase* createInterpreted (DspNetwork* n, juce::ValueTree t, bool polyphonic = false)
{
    auto* node = new NodeType (n, t);

    // Discarded for other node types, so their T needs no getOutput. The accessor is in place
    // before initialise runs.
    if constexpr (std::is_same_v<NodeType, InterpretedCableNode>)
        node->outputAccessor = &T::getOutput;

    fillOpaqueNode<T> (node->getOpaqueNode(), polyphonic);
    node->initialise();
    node->postInit();
    return node;
}

class InterpretedFactory : public NodeFactory
{
public:
    explicit InterpretedFactory (DspNetwork* n) : NodeFactory (n)
    {
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) { return createInterpreted<InterpretedNode, Gain> (net, t); }, "gain" });
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) { return createInterpreted<InterpretedModNode, ModSource> (net, t); }, "mod" });
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) { return createInterpreted<InterpretedModNode, RawModSource> (net, t); }, "raw_mod" });
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) { return createInterpreted<InterpretedNode, TwoParams> (net, t); }, "two" });
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) { return createInterpreted<InterpretedCableNode, Cable> (net, t); }, "cable" });
        // Node and object types match the entry above; the true passed on to setPolyphonic and the
        // list it is added to differ.
        polyNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) { return createInterpreted<InterpretedCableNode, Cable> (net, t, true); },
                         "poly_cable" });
    }

    juce::Identifier getId() const override { return "interp"; }
};

inline NodeFactory* interpretedLibrary (DspNetwork* n)
{
    return new InterpretedFactory (n);
}

} // namespace nodalis::test
