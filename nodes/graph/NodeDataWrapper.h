#pragma once

// wrap::data<T, D>: the object an opaque node holds for a node type T that
// reads one complex data object through a data slot D of its own
// (nodes/graph/DynamicData.h). T derives from data::base; D is built with
// T as its target and slot number 0, so T holds the view of D's embedded
// object from construction on, until initialise binds the slot to the
// node's tree (and through "Index" perhaps to an object of the module).
//
// The wrapper forwards T's members (those T has: prepare, reset, process,
// the frame routines, createParameters, the flags, description and id) and
// adds:
//   initialise (node)        the slot's initialise with the wrapper node
//   setExternalData (d, i)   the view to T, then a ring buffer's property
//                            object brought in line with its writer
//   getDataSlotOffset()      where D sits in the object (the in-graph
//                            editor works on the slot)
// Destruction: the weak-reference master first (observers see the object
// gone), then D, then T.
//
// Threads: as T's members (nodes/core/NodeCallbacks.h); initialise and
// setExternalData on the thread that builds and binds the network.

#include "nodes/core/NodeCallbacks.h"
#include "nodes/graph/DynamicData.h"

#include <cstddef>
#include <type_traits>

namespace nodalis
{
namespace wrap
{

template <typename T, typename D>
struct data
{
    static_assert (std::is_base_of_v<nodalis::data::base, T>, "the slot's target is the node object");

    static constexpr int NumVoices = callbacks::numVoicesOf<T>;

    static juce::Identifier typeId() { return T::typeId(); }

    template <typename U = T>
    static auto getDescription() -> decltype (juce::String (U::getDescription()))
    {
        return U::getDescription();
    }

    data() : slot (obj, 0) {}

    virtual ~data()
    {
        masterReference.clear();
    }

    // The slot (the in-graph editor's data).
    virtual void* getDataSlot() noexcept { return &slot; }

    static int getDataSlotOffset()
    {
        // The wrapper has a virtual table, but no virtual base: the member's
        // offset is fixed.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
        return (int) offsetof (data, slot);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }

    void initialise (NodeBase* n) { slot.initialise (n); }

    void setExternalData (const ostrin::ExternalData& d, int index)
    {
        nodalis::data::dynamic::updateRingBufferProperties (obj, d, index);
    }

    template <typename U = T>
    auto prepare (PrepareSpecs specs) -> decltype (std::declval<U&>().prepare (specs))
    {
        obj.prepare (specs);
    }

    template <typename U = T>
    auto reset() -> decltype (std::declval<U&>().reset())
    {
        obj.reset();
    }

    template <typename U = T>
    auto process (ProcessData& d) -> decltype (std::declval<U&>().process (d))
    {
        obj.process (d);
    }

    template <size_t C, typename U = T>
    auto processFrame (std::array<float, C>& frame) -> decltype (std::declval<U&>().processFrame (frame))
    {
        obj.processFrame (frame);
    }

    template <typename U = T>
    auto createParameters (ParameterDataList& list) -> decltype (std::declval<U&>().createParameters (list))
    {
        obj.createParameters (list);
    }

    T& getWrappedObject() noexcept { return obj; }
    D& getSlot() noexcept { return slot; }

    T obj;
    D slot;

    JUCE_DECLARE_WEAK_REFERENCEABLE (data)
    JUCE_DECLARE_NON_COPYABLE (data)
};

} // namespace wrap
} // namespace nodalis
