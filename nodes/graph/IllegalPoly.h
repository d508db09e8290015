#pragma once

// wrap::illegal_poly<T>: what a library offers polyphonic networks for a
// node type T that has no polyphonic form. It carries one constructed T,
// which is never prepared or processed, so the node keeps T's parameters
// (their declarations are T's: the same list, values and connections as in
// a monophonic network, stored and restored unchanged) and, when T has a
// data slot, that slot (its binding and its editor offset). Preparing it
// refuses with node error 15 ("Can't use this node in a polyphonic
// network"), which the wrapper node records in the network's error list;
// a network with a recorded error passes its blocks unprocessed. Every
// processing callback is the empty default.
//
// Its description is "(not available in a poly network)"; it records the
// id "illegal_poly" under "IsPolyphonic"; its node id is T's.
//
// Threads: construction and binding where the network is built; prepare
// where it is prepared; the setters are T's.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"

#include <cstddef>
#include <type_traits>

namespace nodalis
{
namespace wrap
{

template <typename T>
struct illegal_poly : public nodalis::data::base,
                      public polyphonic_base
{
    static constexpr int NumVoices = 256;
    static constexpr bool processesEvents = false;
    static constexpr bool normalisedModulation = false;

    static juce::Identifier typeId() { return T::typeId(); }
    static juce::String getDescription() { return "(not available in a poly network)"; }

    illegal_poly() : polyphonic_base ("illegal_poly") {}

    [[noreturn]] void prepare (PrepareSpecs)
    {
        Error::throwError (15);
    }

    // The wrapped node's data slot binds itself.
    void initialise (NodeBase* n)
    {
        if constexpr (callbacks::traits::hasInitialise<T>::value)
            obj.initialise (n);
    }

    // Data goes to the wrapped node when it takes any.
    void setExternalData (const ostrin::ExternalData& d, int index) override
    {
        if constexpr (std::is_base_of_v<nodalis::data::base, T>)
            static_cast<nodalis::data::base&> (obj).setExternalData (d, index);
        else
            juce::ignoreUnused (d, index);
    }

    void createParameters (ParameterDataList& list)
    {
        if constexpr (callbacks::traits::hasDeclarations<T>::value)
            obj.createParameters (list);
    }

    // The position of the wrapped node's data slot inside this object.
    template <typename U = T>
    static auto getDataSlotOffset() -> decltype (int (U::getDataSlotOffset()))
    {
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
        return (int) offsetof (illegal_poly, obj) + U::getDataSlotOffset();
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif
    }

    T& getWrappedObject() noexcept { return obj; }

    T obj;

    JUCE_DECLARE_NON_COPYABLE (illegal_poly)
};

} // namespace wrap
} // namespace nodalis
