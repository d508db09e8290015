#pragma once

// OpaqueNode: holds one object of any built-in node type behind a table of
// plain function pointers, so that one wrapper node class of the network
// (InterpretedNode and its modulation and cable variants,
// nodes/graph/InterpretedNode.h) runs every node type without knowing it.
// It owns the object's storage, the callback table, the type's description,
// its parameter declarations (sorted by index, then by id text) and a few
// type flags.
//
// Storage: an object of under 128 bytes that needs at most 16-byte
// alignment lives in the inline buffer (16-byte aligned); a larger one, or
// one aligned to 32 or 64 bytes, in a zero-filled heap block of its size +
// its alignment, at the first address of the block with that alignment.
// Either way the address never moves while the object lives (parameter
// setters and editors keep it). A request for the size and alignment
// already held keeps the storage and its contents; a request on a node
// without storage always gets storage (also for 0 bytes).
//
// Filling for a type T: bindType<T>() (nodes/core/NodeCallbacks.h), which
// every creation code uses: destructObject and the table cleared;
// allocateObjectSize (sizeof T, alignof T); the callbacks prepare, reset, process, the
// two frame entries, initialise and handleEvent; T built in place at
// getObjectPtr(); then the destroy entry (never before the object exists);
// the polyphony flag and the description; setExternalData, the run-time
// target, processesEvents, normalisedModulation, the index field,
// hasModOutput and handleModulation; then createParameters with T's
// declarations. Entries T has no member for point at shared functions that
// do nothing (handleModulation: one returning 0).
//
// The callback wrappers: prepare runs the prepare entry and then the reset
// entry, nothing at all without a prepare entry; handleModulation is true
// when its entry returns a number above 0. An entry that is not set is not
// called.
//
// Threads: filling, destruction, prepare, reset from prepare, initialise,
// setExternalData and the run-time target connection on the thread that
// builds or prepares the network. process, the frame calls, handleEvent,
// reset and handleModulation on the audio thread: one indirect call each,
// no allocation, no lock.

#include "nodes/core/PerVoiceData.h"
#include "nodes/core/ProcessData.h"
#include "nodes/core/ParameterRange.h"
#include "frontend/controller/RuntimeTargets.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantor
{
class MainController;
class VantorEvent;
}

namespace ostrin
{
struct ExternalData;
}

namespace nodalis
{

class NodeBase;
struct mothernode;

class OpaqueNode
{
public:
    using EventFunction = void (*) (void* obj, vantor::VantorEvent& e);
    using DestroyFunction = void (*) (void* obj);
    using PrepareFunction = void (*) (void* obj, PrepareSpecs* specs);
    using ResetFunction = void (*) (void* obj);
    using ProcessFunction = void (*) (void* obj, ProcessData* data);
    using MonoFrameFunction = void (*) (void* obj, std::array<float, 1>& frame);
    using StereoFrameFunction = void (*) (void* obj, std::array<float, 2>& frame);
    using InitFunction = void (*) (void* obj, NodeBase* node);
    using ExternalDataFunction = void (*) (void* obj, const ostrin::ExternalData& data, int index);
    using ModFunction = int (*) (void* obj, double& value);

    static constexpr std::size_t heapThreshold = 128;
    static constexpr std::size_t inlineBufferSize = 144;
    static constexpr std::size_t inlineAlignment = 16;
    static constexpr std::size_t maxObjectAlignment = 64;

    // Empty description, no object, no storage, every callback null, no
    // parameters, flags 0x10000, both booleans false, index -1.
    OpaqueNode();

    // destructObject, then the rest goes.
    virtual ~OpaqueNode();

    // Prepares storage for an object of that size and alignment (see the
    // header comment; alignments below 16 count as 16); throws
    // std::bad_alloc when no heap block can be had and std::invalid_argument
    // for an alignment that is no power of two or above 64.
    void allocateObjectSize (std::size_t size, std::size_t alignment = inlineAlignment);

    // Destroys the object and releases what is tied to it (storage,
    // parameters, the destroy entry, the mothernode view); nothing without
    // a destroy entry or an object.
    void destructObject();

    // Builds a node type inside this node (what the object held before is
    // destroyed first); see nodes/core/NodeCallbacks.h, which defines it.
    template <typename T>
    void bindType();

    // Sets all eleven callback entries to null.
    void clearCallbacks() noexcept;

    // Sorts the declarations (index, then id text) and keeps copies.
    void createParameters (const ParameterDataList& declarations);

    // Appends copies of the stored declarations.
    void fillParameterList (ParameterDataList& list) const;

    //==========================================================================
    // The callback wrappers.

    void prepare (PrepareSpecs specs);

    void reset()
    {
        if (resetFunc != nullptr)
            resetFunc (objectPtr);
    }

    void process (ProcessData& d)
    {
        if (processFunc != nullptr)
            processFunc (objectPtr, &d);
    }

    // One channel: the mono entry; two: the stereo entry; other counts
    // reach neither.
    void processFrame (FrameData& frame);

    void processMonoFrame (std::array<float, 1>& frame)
    {
        if (monoFrame != nullptr)
            monoFrame (objectPtr, frame);
    }

    void processStereoFrame (std::array<float, 2>& frame)
    {
        if (stereoFrame != nullptr)
            stereoFrame (objectPtr, frame);
    }

    void handleEvent (vantor::VantorEvent& e)
    {
        if (eventFunc != nullptr)
            eventFunc (objectPtr, e);
    }

    void setExternalData (const ostrin::ExternalData& data, int index)
    {
        if (externalDataFunc != nullptr)
            externalDataFunc (objectPtr, data, index);
    }

    void initialise (NodeBase* node)
    {
        if (initFunc != nullptr)
            initFunc (objectPtr, node);
    }

    // True when the entry returns a number above 0 (it wrote the value).
    bool handleModulation (double& value)
    {
        return modFunc != nullptr && modFunc (objectPtr, value) > 0;
    }

    // Hands every run-time target of the controller to the type's
    // connection callback (nothing without one).
    void connectToRuntimeTargets (vantor::MainController& mc, bool shouldConnect);

    //==========================================================================
    void* getObjectPtr() const noexcept { return objectPtr; }
    std::size_t getObjectSize() const noexcept { return objectSize; }
    std::size_t getObjectAlignment() const noexcept { return objectAlignment; }

    // The heap block (null while the object lives inline or there is none).
    void* getHeapBlock() const noexcept { return heapBlock; }
    bool isInline() const noexcept { return objectPtr != nullptr && heapBlock == nullptr; }

    bool isPolyphonic() const noexcept { return (flags & 0xffu) != 0; }
    void setPolyphonic (bool shouldBePolyphonic) noexcept { flags = (flags & ~0xffu) | (shouldBePolyphonic ? 1u : 0u); }
    std::uint32_t getFlags() const noexcept { return flags; }

    int getNumParameters() const noexcept { return numParameters; }
    const ParameterDataList& getParameters() const noexcept { return parameters; }

    juce::String description;

    // The object viewed as its mothernode base (null for types without
    // one); set by the type's creation code.
    mothernode* motherNode = nullptr;

    // When set, what the owning node reports as the object's address.
    void* objectOverride = nullptr;

    EventFunction eventFunc = nullptr;
    DestroyFunction destructFunc = nullptr;
    PrepareFunction prepareFunc = nullptr;
    ResetFunction resetFunc = nullptr;
    ProcessFunction processFunc = nullptr;
    MonoFrameFunction monoFrame = nullptr;
    StereoFrameFunction stereoFrame = nullptr;
    InitFunction initFunc = nullptr;
    ExternalDataFunction externalDataFunc = nullptr;
    vantor::runtime_target::ConnectionCallback runtimeTargetFunc = nullptr;
    ModFunction modFunc = nullptr;

    bool processesEvents = false;

    // How many complex data objects of each kind (tables, slider packs,
    // audio files, filters, display buffers) the type reads; the node gives
    // it one data slot per object (OpaqueNodeDataHolder).
    std::array<int, 5> numDataObjects {};

    // The count of the kind (0 for kinds beyond display buffers).
    int getNumDataObjects (int kind) const noexcept
    {
        return kind >= 0 && kind < (int) numDataObjects.size() ? numDataObjects[(size_t) kind] : 0;
    }

    // The type produces a modulation value (see handleModulation).
    bool hasModOutput = false;

    // The type's output values lie in 0..1 and its connections scale them
    // into each target's range (false: the unscaled variants).
    bool normalisedModulation = false;

    // The node types of this system leave it at -1.
    int nodeIndex = -1;

    // What a compiled network tells its host (nodes/core/DllFactory.h): it
    // keeps sounding after its input ends (true unless it says otherwise),
    // it may be skipped while its input is silent (false unless it says
    // so), and the channels it processes (-1 until a factory filled it).
    bool hasTail = true;
    bool canBeSuspended = false;
    int numChannels = -1;

private:
    void releaseStorage() noexcept;

    void* objectPtr = nullptr;
    std::size_t objectSize = 0;
    std::size_t objectAlignment = 0;
    alignas (inlineAlignment) unsigned char inlineBuffer[inlineBufferSize] = {};
    void* heapBlock = nullptr;
    std::uint32_t flags = 0x10000u;
    ParameterDataList parameters;
    int numParameters = 0;

    JUCE_DECLARE_NON_COPYABLE (OpaqueNode)
};

} // namespace nodalis
