#pragma once

// The callback table of built-in node types: how a node type's members
// become the plain functions of an OpaqueNode (nodes/core/OpaqueNode.h),
// and OpaqueNode::bindType, which builds a type inside an opaque node.
// Node creation (nodes/graph/NodeCreation.h) calls bindType; a node type
// only offers members.
//
// A node type T offers, as ordinary members (every one optional but the
// constructor):
//   void prepare (PrepareSpecs)            (or const PrepareSpecs&)
//   void reset()
//   void process (ProcessData&)
//   void processFrame (std::array<float, N>&)   (N = 1 ... 8, or a template)
//   void handleEvent (vantor::VantorEvent&)
//   void initialise (NodeBase*)            (receives the wrapper node once)
//   void setExternalData (const ostrin::ExternalData&, int index)
//   void connectToRuntimeTarget (bool add, const vantor::runtime_target::connection&)
//   int handleModulation (double& value)   (> 0: a new value was written)
//   void createParameters (ParameterDataList&)  (its declarations)
//   static juce::String getDescription()
//   static constexpr bool processesEvents, normalisedModulation
//   static constexpr int NumVoices         (256 for the polyphonic build)
//   a mothernode base
//   static juce::Identifier typeId()       (NODALIS_TYPE_ID below)
// Types derived from VantorDspBase offer createParameters and initialise
// as its virtual functions; the table calls them the same way.
//
// The table, slot by slot (OpaqueNode declares them in this order):
//   event, destroy, prepare, reset, process, mono frame, stereo frame,
//   initialise, external data, runtime target, modulation.
// A slot whose member T lacks points at the one shared empty function of
// its signature (callbacks::empty); the modulation slot of a type without
// handleModulation at callbacks::noModulation (returns 0, writes nothing);
// the runtime-target slot stays null. The process slot of a type without
// process but with frame routines runs the channel-count dispatch
// (processFrames, nodes/core/FrameProcessing.h); the frame slots call the
// 1- and 2-channel frame routines.
//
// OpaqueNode::bindType<T>(), in this order: the object held before is
// destroyed and the table cleared; storage sized and aligned for T (inline
// under 128 bytes at up to 16-byte alignment, else a heap block aligned for
// T); the processing slots bound;
// T constructed in place; only then the destroy slot (a constructor that
// throws leaves an empty table and no destroy entry, so no destructor ever
// runs on raw storage, and the exception goes on); the polyphony flag
// (NumVoices > 1), description, mothernode, external data and runtime
// target slots, the declared flags (false, as a new opaque node has them,
// when T declares none), the index -1, the modulation slot; then T's declarations are
// copied into the opaque node (createParameters is not called for a type
// without it).
//
// NODALIS_TYPE_ID ("text") declares T::typeId(): a function-local static
// identifier, made once (thread-safe) from the pooled string; every call
// returns the same pooled string, and builds of one type for 256 and 1
// voice give equal identifiers.
//
// Threads: bindType where the network is built or edited (allocates, may
// lock the identifier pool and the node-type registry). The wrappers run
// where OpaqueNode's callbacks run (the audio thread for process, frames,
// events and modulation): one call into T, no allocation, no lock.

#include "nodes/core/FrameProcessing.h"
#include "nodes/core/NodeBase.h"
#include "nodes/core/OpaqueNode.h"

#include <new>
#include <type_traits>

namespace nodalis
{

#define NODALIS_TYPE_ID(text)                           \
    static juce::Identifier typeId()                    \
    {                                                   \
        static const juce::Identifier identifier (text); \
        return identifier;                              \
    }

namespace callbacks
{

// The one empty function of each slot signature.
template <typename... Args>
void empty (void*, Args...) {}

// The modulation slot of types without a modulation output.
inline int noModulation (void*, double&) { return 0; }

template <typename T>
void destroy (void* obj) { static_cast<T*> (obj)->~T(); }

namespace traits
{
template <typename T, typename = void> struct hasEvent : std::false_type {};
template <typename T> struct hasEvent<T, std::void_t<decltype (std::declval<T&>().handleEvent (std::declval<vantor::VantorEvent&>()))>> : std::true_type {};

template <typename T, typename = void> struct hasPrepare : std::false_type {};
template <typename T> struct hasPrepare<T, std::void_t<decltype (std::declval<T&>().prepare (std::declval<PrepareSpecs&>()))>> : std::true_type {};

template <typename T, typename = void> struct hasReset : std::false_type {};
template <typename T> struct hasReset<T, std::void_t<decltype (std::declval<T&>().reset())>> : std::true_type {};

template <typename T, typename = void> struct hasProcess : std::false_type {};
template <typename T> struct hasProcess<T, std::void_t<decltype (std::declval<T&>().process (std::declval<ProcessData&>()))>> : std::true_type {};

template <typename T, typename = void> struct hasInitialise : std::false_type {};
template <typename T> struct hasInitialise<T, std::void_t<decltype (std::declval<T&>().initialise (std::declval<NodeBase*>()))>> : std::true_type {};

template <typename T, typename = void> struct hasExternalData : std::false_type {};
template <typename T> struct hasExternalData<T, std::void_t<decltype (std::declval<T&>().setExternalData (std::declval<const ostrin::ExternalData&>(), 0))>> : std::true_type {};

template <typename T, typename = void> struct hasRuntimeTarget : std::false_type {};
template <typename T> struct hasRuntimeTarget<T, std::void_t<decltype (std::declval<T&>().connectToRuntimeTarget (true, std::declval<const vantor::runtime_target::connection&>()))>> : std::true_type {};

template <typename T, typename = void> struct hasModulation : std::false_type {};
template <typename T> struct hasModulation<T, std::void_t<decltype (std::declval<T&>().handleModulation (std::declval<double&>()))>> : std::true_type {};

template <typename T, typename = void> struct hasDeclarations : std::false_type {};
template <typename T> struct hasDeclarations<T, std::void_t<decltype (std::declval<T&>().createParameters (std::declval<ParameterDataList&>()))>> : std::true_type {};

template <typename T, typename = void> struct hasDescription : std::false_type {};
template <typename T> struct hasDescription<T, std::void_t<decltype (juce::String (T::getDescription()))>> : std::true_type {};

template <typename T, typename = void> struct declaresEvents : std::false_type {};
template <typename T> struct declaresEvents<T, std::void_t<decltype (bool (T::processesEvents))>> : std::true_type {};

template <typename T, typename = void> struct declaresNormalised : std::false_type {};
template <typename T> struct declaresNormalised<T, std::void_t<decltype (bool (T::normalisedModulation))>> : std::true_type {};

template <typename T, typename = void> struct voiceCount : std::integral_constant<int, 1> {};
template <typename T> struct voiceCount<T, std::void_t<decltype (int (T::NumVoices))>> : std::integral_constant<int, (int) T::NumVoices> {};
} // namespace traits

template <typename T> constexpr bool hasModulation = traits::hasModulation<T>::value;
template <typename T> constexpr int numVoicesOf = traits::voiceCount<T>::value;

template <typename T>
constexpr bool hasAnyFrameRoutine = hasFrameRoutine<T, 1> || hasFrameRoutine<T, 2> || hasFrameRoutine<T, 3>
                                    || hasFrameRoutine<T, 4> || hasFrameRoutine<T, 5> || hasFrameRoutine<T, 6>
                                    || hasFrameRoutine<T, 7> || hasFrameRoutine<T, 8>;

//==============================================================================
// The wrappers of one type.
template <typename T>
struct Wrappers
{
    static T& self (void* obj) noexcept { return *static_cast<T*> (obj); }

    static void event (void* obj, vantor::VantorEvent& e) { self (obj).handleEvent (e); }
    static void prepare (void* obj, PrepareSpecs* specs) { self (obj).prepare (*specs); }
    static void reset (void* obj) { self (obj).reset(); }
    static void process (void* obj, ProcessData* d) { self (obj).process (*d); }
    static void processByFrames (void* obj, ProcessData* d) { processFrames (self (obj), *d); }
    static void monoFrame (void* obj, std::array<float, 1>& f) { self (obj).processFrame (f); }
    static void stereoFrame (void* obj, std::array<float, 2>& f) { self (obj).processFrame (f); }
    static void initialise (void* obj, NodeBase* n) { self (obj).initialise (n); }
    static void externalData (void* obj, const ostrin::ExternalData& d, int index) { self (obj).setExternalData (d, index); }

    static void runtimeTarget (void* obj, bool add, const vantor::runtime_target::connection& c)
    {
        self (obj).connectToRuntimeTarget (add, c);
    }

    static int modulation (void* obj, double& value) { return self (obj).handleModulation (value); }

    // The slots bound before the object is built (all but destroy).
    static void bindProcessing (OpaqueNode& o) noexcept
    {
        using namespace traits;

        if constexpr (hasEvent<T>::value) o.eventFunc = event; else o.eventFunc = empty<vantor::VantorEvent&>;
        if constexpr (hasPrepare<T>::value) o.prepareFunc = prepare; else o.prepareFunc = empty<PrepareSpecs*>;
        if constexpr (hasReset<T>::value) o.resetFunc = reset; else o.resetFunc = empty<>;

        if constexpr (hasProcess<T>::value)
            o.processFunc = process;
        else if constexpr (hasAnyFrameRoutine<T>)
            o.processFunc = processByFrames;
        else
            o.processFunc = empty<ProcessData*>;

        if constexpr (hasFrameRoutine<T, 1>) o.monoFrame = monoFrame; else o.monoFrame = empty<std::array<float, 1>&>;
        if constexpr (hasFrameRoutine<T, 2>) o.stereoFrame = stereoFrame; else o.stereoFrame = empty<std::array<float, 2>&>;
        if constexpr (hasInitialise<T>::value) o.initFunc = initialise; else o.initFunc = empty<NodeBase*>;
    }
};

} // namespace callbacks

//==============================================================================
template <typename T>
void OpaqueNode::bindType()
{
    using W = callbacks::Wrappers<T>;
    using namespace callbacks::traits;

    static_assert (alignof (T) <= maxObjectAlignment, "node objects are stored at most 64-byte aligned");

    destructObject();
    clearCallbacks();
    allocateObjectSize (sizeof (T), alignof (T));
    W::bindProcessing (*this);

    T* object = nullptr;

    try
    {
        object = new (getObjectPtr()) T();
    }
    catch (...)
    {
        clearCallbacks();
        throw;
    }

    destructFunc = callbacks::destroy<T>;

    setPolyphonic (callbacks::numVoicesOf<T> > 1);

    if constexpr (hasDescription<T>::value)
        description = T::getDescription();
    else
        description = {};

    if constexpr (std::is_base_of_v<mothernode, T>)
        motherNode = static_cast<mothernode*> (object);
    else
        motherNode = nullptr;

    if constexpr (hasExternalData<T>::value)
        externalDataFunc = W::externalData;
    else
        externalDataFunc = callbacks::empty<const ostrin::ExternalData&, int>;

    if constexpr (hasRuntimeTarget<T>::value)
        runtimeTargetFunc = W::runtimeTarget;

    // Undeclared: as a new opaque node has them.
    if constexpr (declaresEvents<T>::value)
        processesEvents = T::processesEvents;
    else
        processesEvents = false;

    if constexpr (declaresNormalised<T>::value)
        normalisedModulation = T::normalisedModulation;
    else
        normalisedModulation = false;

    nodeIndex = -1;

    hasModOutput = callbacks::hasModulation<T>;

    if constexpr (callbacks::hasModulation<T>)
        modFunc = W::modulation;
    else
        modFunc = callbacks::noModulation;

    if constexpr (hasDeclarations<T>::value)
    {
        ParameterDataList declarations;
        object->createParameters (declarations);
        createParameters (declarations);
    }
}

} // namespace nodalis
