/*
 * Ties the complex data of a wrapped node object to slots that can be rebound while the node
 * lives. The constructor fills the slot array, registers for forced updates and only then binds
 * each slot and passes its object on. Later changes pass through setExternalData, and the typed
 * getters reach the same slots through getSlot. The slot array is filled only in the constructor
 * and emptied in the destructor, so the wrapped object has to outlive this holder, which keeps a
 * plain reference to it.
 */
#include "nodes/graph/OpaqueNodeDataHolder.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeBase.h"

namespace nodalis
{

OpaqueNodeDataHolder::OpaqueNodeDataHolder (OpaqueNode& on, NodeBase* node) : opaque (on), parentNode (node)
{
    ostrin::ExternalData::forEachType ([&] (DataType t)
    {
        for (int i = 0; i < opaque.getNumDataObjects ((int) t); ++i)
            slots.add (createSlot (*this, t, i));
    });

    // An object without complex data ends here: no listener is registered and networkHolder stays
    // null, which the destructor accepts.
    if (slots.isEmpty())
        return;

    if (node != nullptr)
    {
        if (auto* network = node->getRootNetwork())
        {
            // The cast also yields null for a network without a holder, so both cases skip the
            // registration. The weak reference kept here lets the destructor deregister only if
            // that holder still exists.
            if (auto* fu = dynamic_cast<ostrin::ExternalDataHolderWithForcedUpdate*> (network->getExternalDataHolder()))
            {
                networkHolder = fu;
                fu->addForcedUpdateListener (this);
            }
        }
    }

    // Each slot by its number within its kind, the number its later
    // rebindings use as well: a running number over all kinds would hand
    // the object its first display buffer as number 2 here and as number 0
    // from then on.
    for (auto* slot : slots)
    {
        slot->initialise (node);

        auto* object = slot->getCurrentData();
        const ostrin::ExternalData record (object);

        // The lock belongs to the data object, so without an object there is none to take. The
        // empty record is still handed over, so the wrapped object hears about each slot.
        if (object != nullptr)
        {
            const vantor::SpinReadWriteLock::ScopedWrite sl (object->getDataLock());
            opaque.setExternalData (record, slot->getSlotNumber());
        }
        else
        {
            opaque.setExternalData (record, slot->getSlotNumber());
        }
    }
}

OpaqueNodeDataHolder::~OpaqueNodeDataHolder()
{
    if (auto* holder = networkHolder.get())
        holder->removeForcedUpdateListener (this);

    // Weak references to this holder turn null before the slots are deleted, so nothing reaches it
    // through them during the teardown.
    masterReference.clear();
    slots.clear();
}

data::pimpl::dynamic_base* OpaqueNodeDataHolder::createSlot (data::base& target, DataType t, int index)
{
    switch (t)
    {
        case DataType::Table:         return new data::dynamic::table (target, index);
        case DataType::SliderPack:    return new data::dynamic::sliderpack (target, index);
        case DataType::AudioFile:     return new data::dynamic::audiofile (target, index);
        case DataType::Filter:        return new data::dynamic::filter (target, index);
        case DataType::DisplayBuffer: return new data::dynamic::displaybuffer (target, index);
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:                      break;
    }

    jassertfalse;
    return nullptr;
}

// The index counts within the kind of d. An empty view is passed on as well; its null object fails
// the cast, which skips the ring buffer step.
void OpaqueNodeDataHolder::setExternalData (const ostrin::ExternalData& d, int index)
{
    data::base::setExternalData (d, index);
    opaque.setExternalData (d, index);

    if (auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (d.obj))
        rb->refreshPropertyObject();
}

int OpaqueNodeDataHolder::getNumDataObjects (DataType t) const
{
    return opaque.getNumDataObjects ((int) t);
}

data::pimpl::dynamic_base* OpaqueNodeDataHolder::getSlot (DataType t, int index) const
{
    if (! juce::isPositiveAndBelow (index, getNumDataObjects (t)))
        return nullptr;

    // The position in the array is not the slot number: with two tables and one display buffer,
    // display buffer 0 stands at position 2. Hence the search by kind and number.
    for (auto* slot : slots)
        if (slot->getDataType() == t && slot->getSlotNumber() == index)
            return slot;

    return nullptr;
}

vantor::Table* OpaqueNodeDataHolder::getTable (int index)
{
    auto* slot = getSlot (DataType::Table, index);
    // The index has already picked the slot, so the slot itself is asked for its object 0. The
    // other typed getters do the same.
    return slot != nullptr ? slot->getTable (0) : nullptr;
}

vantor::SliderPackData* OpaqueNodeDataHolder::getSliderPack (int index)
{
    auto* slot = getSlot (DataType::SliderPack, index);
    return slot != nullptr ? slot->getSliderPack (0) : nullptr;
}

vantor::MultiChannelAudioBuffer* OpaqueNodeDataHolder::getAudioFile (int index)
{
    auto* slot = getSlot (DataType::AudioFile, index);
    return slot != nullptr ? slot->getAudioFile (0) : nullptr;
}

vantor::FilterDataObject* OpaqueNodeDataHolder::getFilterData (int index)
{
    auto* slot = getSlot (DataType::Filter, index);
    return slot != nullptr ? slot->getFilterData (0) : nullptr;
}

vantor::SimpleRingBuffer* OpaqueNodeDataHolder::getDisplayBuffer (int index)
{
    auto* slot = getSlot (DataType::DisplayBuffer, index);
    return slot != nullptr ? slot->getDisplayBuffer (0) : nullptr;
}

void OpaqueNodeDataHolder::resetDataObjectCounts (OpaqueNode& opaqueNode)
{
    opaqueNode.numDataObjects.fill (0);
}

} // namespace nodalis
