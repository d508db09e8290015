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
// Destruction: the master is cleared first (observers see the object
// gone), then the slot goes, then T (a slot letting go of its data still
// finds its target).
//
// Threads: construction, initialise and binding where the network is built
// and edited; the rest is T's.

#include "nodes/core/NodeCallbacks.h"
#include "nodes/graph/DynamicData.h"

#include <cstddef>

namespace nodalis
{
namespace wrap
{

template <typename T, typename D>
struct data : public T
{
    static_assert (std::is_base_of_v<nodalis::data::base, T>, "a data wrapper binds a type with a data base");

    data() : slot (static_cast<nodalis::data::base&> (*this), 0) {}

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
