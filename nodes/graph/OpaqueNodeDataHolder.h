#pragma once

// OpaqueNodeDataHolder: the data slots of a node that wraps an opaque node
// object. For every complex data object the object's type declares
// (OpaqueNode::numDataObjects) it creates one slot, in kind order (all
// tables, then slider packs, audio files, filters, display buffers), each
// numbered within its kind; binds them to the node's tree
// (nodes/graph/DynamicData.h) and hands each slot's view to the object.
// The object always hears a slot by its kind and its number within that
// kind (a type with two tables and a display buffer: table 0, table 1,
// display buffer 0), in that first round and in every later change of a
// slot's object alike.
//
// As a holder it answers the object's counts per kind and, for an index
// 0 ... count - 1 of a kind, the object of that slot; none for any other
// index. It registers with the network's holder for forced updates when
// that holder offers them.
//
// Threads: construction, setExternalData and destruction on the thread that
// edits the network (message or script thread); the object's data lock
// keeps the audio thread away while a view is handed over.

#include "nodes/core/OpaqueNode.h"
#include "nodes/graph/DynamicData.h"

namespace nodalis
{

class OpaqueNodeDataHolder : public data::base,
                             public ostrin::ExternalDataHolderWithForcedUpdate,
                             public ostrin::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
public:
    using DataType = ostrin::ExternalData::DataType;

    // The editor that stacks one in-node data editor per slot
    // (OpaqueNodeDataEditor.h).
    class Editor;

    OpaqueNodeDataHolder (OpaqueNode& opaqueNode, NodeBase* node);
    ~OpaqueNodeDataHolder() override;

    // Stores the view, hands it to the object and gives a ring buffer the
    // property object its writer asks for.
    void setExternalData (const ostrin::ExternalData& d, int index) override;

    int getNumDataObjects (DataType t) const override;
    vantor::Table* getTable (int index) override;
    vantor::SliderPackData* getSliderPack (int index) override;
    vantor::MultiChannelAudioBuffer* getAudioFile (int index) override;
    vantor::FilterDataObject* getFilterData (int index) override;
    vantor::SimpleRingBuffer* getDisplayBuffer (int index) override;
    bool removeDataObject (DataType, int) override { return false; }

    // The slots hear the network's holder themselves.
    void forceRebuild (DataType, int) override {}

    // The slot of the kind with that number; null outside 0 ... count - 1.
    data::pimpl::dynamic_base* getSlot (DataType t, int index) const;

    int getNumSlots() const noexcept { return slots.size(); }

    // Sets the object's counts of all five kinds to 0.
    static void resetDataObjectCounts (OpaqueNode& opaqueNode);

private:
    static data::pimpl::dynamic_base* createSlot (data::base& target, DataType t, int index);

    OpaqueNode& opaque;
    juce::WeakReference<NodeBase> parentNode;
    juce::WeakReference<ostrin::ExternalDataHolderWithForcedUpdate> networkHolder;
    juce::OwnedArray<data::pimpl::dynamic_base> slots;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OpaqueNodeDataHolder)
    JUCE_DECLARE_NON_COPYABLE (OpaqueNodeDataHolder)
};

} // namespace nodalis
