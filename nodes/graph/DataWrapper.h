#pragma once

// wrap::data<T, D>: a node type T bound to one complex-data slot of kind D
// (data::dynamic::displaybuffer, data::dynamic::audiofile, data::dynamic::
// table ...) that the object carries itself. T derives from data::base
// (directly or through display_buffer_base); the slot is built with the
// object, targets it as slot 0 and hands it the view of its embedded
// object at once, so the type works before it sits in a network.
//
// What the wrapper adds to T (everything else is T's own):
// - initialise (node): T's initialise (when it has one), then the slot's,
//   which binds the slot to the node's tree ("ComplexData") and to the
//   module's objects;
// - setExternalData: T's binding, then a ring buffer gets the property
//   object of the class its writer asks for (unless it has one of that
//   class);
// - getDataSlotOffset(): the slot's position inside the object (the
//   creation hands it to editors that work on the slot), and getDataSlot(),
//   the slot's address;
// - a weak-reference master through which editors observe the object.
// Destruction: a T that listens to its network's tempo syncer leaves it
// first (its leaveTempoSyncer: no callback reaches it while its parts go),
// then the master is cleared (observers see the object gone), then the slot
// goes, then T (a slot letting go of its data still finds its target).
//
// Threads: construction, initialise and binding where the network is built
// and edited; the rest is T's.

#include "nodes/core/NodeCallbacks.h"
#include "nodes/graph/DynamicData.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace nodalis
{
namespace wrap
{

// True for an object with leaveTempoSyncer (a tempo listener of its
// network's syncer).
template <typename T, typename = void>
struct leavesTempoSyncer : std::false_type {};

template <typename T>
struct leavesTempoSyncer<T, std::void_t<decltype (std::declval<T&>().leaveTempoSyncer())>> : std::true_type {};

template <typename T, typename D>
struct data : public T
{
    static_assert (std::is_base_of_v<nodalis::data::base, T>, "a data wrapper binds a type with a data base");

    data() : slot (static_cast<nodalis::data::base&> (*this), 0) {}

    // An object that the network's tempo syncer calls from the audio thread
    // leaves it before any part of the wrapper goes (TempoRegistration.h).
    ~data()
    {
        if constexpr (leavesTempoSyncer<T>::value)
            T::leaveTempoSyncer();
    }

    virtual void* getDataSlot() noexcept { return &slot; }

    void initialise (NodeBase* n)
    {
        if constexpr (callbacks::traits::hasInitialise<T>::value)
            T::initialise (n);

        slot.initialise (n);
    }

    void setExternalData (const ostrin::ExternalData& d, int index) override
    {
        T::setExternalData (d, index);

        if (auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (d.obj))
            rb->refreshPropertyObject();
    }

    static int getDataSlotOffset()
    {
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
        return (int) offsetof (data, slot);
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif
    }

    D slot;

    // Declared last, so it is cleared first.
    JUCE_DECLARE_WEAK_REFERENCEABLE (data)
    JUCE_DECLARE_NON_COPYABLE (data)
};

} // namespace wrap
} // namespace nodalis
