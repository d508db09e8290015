#pragma once

// The data slots of nodes: one slot per complex data object (lookup table,
// slider pack, audio file, filter curve, display ring buffer) that a node
// reads. A slot owns one object of its kind (its embedded object) and can
// instead use one of the objects of the module that hosts the network (the
// network's external-data holder), chosen by "Index" in the node's tree.
// Whatever it uses it hands to its target (the node object,
// nodalis::data::base) as an ostrin::ExternalData view.
//
// Stored form, below the node's tree:
//   "ComplexData" > "Tables" | "SliderPacks" | "AudioFiles" | "Filters" |
//   "DisplayBuffers" > one "Table" ... child per slot, in slot-number order:
//     "Index"         -1: the embedded object; k >= 0: the module's object k
//     "EmbeddedData"  the embedded object's text form ("-1": empty)
//     audio files: "MinValue", "MaxValue" (the sample range); slider packs:
//     "NumParameters"; display buffers: every property that the ring
//     buffer's property object lists ("BufferLength", "NumChannels").
// New children are written with the integer -1 in "Index" and
// "EmbeddedData". A child without "Index" reads as 0 (the module's first
// object of the kind).
//
// Binding: the module is asked only for 0 <= k <= its count of the kind
// (k = count is the editors' "add new", which a growing module answers by
// creating the object); any other k, no module, no node or no answer binds
// the embedded object and leaves "Index" as stored, so that a later change
// of "Index" or a forced update from the module binds once it answers.
// "EmbeddedData" is imported (through the objects' checked readers) only
// while "Index" is -1; edits of the embedded object are written back into
// it through the network's undo manager, edits of external objects are not.
// The slot's own writes are never imported (a write posted from another
// thread may carry an older text than the object holds by then).
// Every change of "Index" or "EmbeddedData" makes the module tell the other
// slots of the network (ExternalDataHolderWithForcedUpdate) to read their
// objects again.
//
// A slot is itself a holder of one object: it counts 1 for its kind, 0 for
// the others, and answers every index of its kind's getter with the object
// in use.
//
// Threads:
// - Construction, initialise, destruction and the tree callbacks: the thread
//   that edits the network (message or script thread); the tree callbacks
//   run synchronously on the thread that changes the slot's tree.
// - The view is handed to the target under the write side of the object's
//   data lock and of the target's view lock, so the audio thread, reading
//   through data::base::ScopedViewRead, sees the old binding or the new one.
// - Content events of the bound object arrive on the thread that edits it
//   (a script setting table points: the script thread) or on the message
//   thread's pooled tick. The view is re-sent at once; the writes of
//   "EmbeddedData" (and of an audio file's range) are posted to the message
//   thread when the event came from another one (dropped when the slot is
//   gone by then).

#include "nodes/core/DisplayBuffer.h"
#include "ui/data/ExternalData.h"
#include "ui/data/FilterDataObject.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "ui/infrastructure/ValueTreeHelpers.h"

namespace vantor
{
class MainController;
}

namespace nodalis
{

class NodeBase;

namespace data
{

namespace ids
{
static const juce::Identifier ComplexData ("ComplexData");
static const juce::Identifier Index ("Index");
static const juce::Identifier EmbeddedData ("EmbeddedData");
static const juce::Identifier MinValue ("MinValue");
static const juce::Identifier MaxValue ("MaxValue");
static const juce::Identifier NumParameters ("NumParameters");
} // namespace ids

namespace pimpl
{

class dynamic_base : public ostrin::ExternalDataHolder,
                     public ostrin::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener,
                     public vantor::ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = ostrin::ExternalData::DataType;
    using EventType = vantor::ComplexDataUIUpdaterBase::EventType;

    dynamic_base (data::base& target, DataType type, int slotNumber);
    ~dynamic_base() override;

    // Binds the slot to the node: registers with the network's holder for
    // forced updates, creates the stored form where missing (with the
    // network's undo manager), follows "Index" and "EmbeddedData" (applying
    // both at once), gives the embedded object the controller's pooled
    // updater and binds (always handing the view to the target).
    virtual void initialise (NodeBase* node);

    // The embedded object.
    virtual vantor::ComplexDataUIBase* getInternalData() const = 0;

    // "Index" of the slot's tree; 0 without the property or the tree.
    int getIndex() const;

    DataType getDataType() const noexcept { return dataType; }
    int getSlotNumber() const noexcept { return slotNumber; }
    vantor::ComplexDataUIBase* getCurrentData() const noexcept { return currentData.get(); }
    juce::ValueTree getSlotTree() const { return slotTree; }
    NodeBase* getParentNode() const;

    // Editors follow the object in use here.
    vantor::ComplexDataUIBase::SourceListenerSet& getSourceListeners() noexcept { return sourceListeners; }

    // The tree callback for "Index" and "EmbeddedData".
    void updateData (const juce::Identifier& id, const juce::var& value);

    // Binds the object for the index (see the header comment); with force
    // the view is handed over again when the object stays.
    void bindToIndex (int index, bool force);

    // Hands the object in use to the target (under its data lock), after
    // giving it the controller's pooled updater and control undo manager,
    // and tells the source listeners.
    void sendDataToNode();

    //==========================================================================
    int getNumDataObjects (DataType t) const override;
    vantor::Table* getTable (int index) override;
    vantor::SliderPackData* getSliderPack (int index) override;
    vantor::MultiChannelAudioBuffer* getAudioFile (int index) override;
    vantor::FilterDataObject* getFilterData (int index) override;
    vantor::SimpleRingBuffer* getDisplayBuffer (int index) override;
    bool removeDataObject (DataType, int) override { return true; }

    // In external mode, for its own kind: binds its own index again.
    void forceRebuild (DataType t, int index) override;

    // Content changes and redirections: writes the embedded object's text
    // into "EmbeddedData" when it is the one in use, then re-sends the view.
    void onComplexDataEvent (EventType t, juce::var value) override;

protected:
    vantor::MainController* getMainController() const;

    // The object for the index: the module's when it answers, else the
    // embedded one.
    vantor::ComplexDataUIBase* resolve (int index);

    // Moves the event registration to the new object (the embedded object
    // keeps it) and makes it the object in use.
    void setCurrentData (vantor::ComplexDataUIBase* newData);

    data::base& target;
    const DataType dataType;
    const int slotNumber;
    juce::WeakReference<NodeBase> parentNode;

    // Counted: a module may drop an object the slot still uses.
    vantor::ComplexDataUIBase::Ptr currentData;
    vantor::ComplexDataUIBase::SourceListenerSet sourceListeners;
    juce::WeakReference<ostrin::ExternalDataHolderWithForcedUpdate> forcedUpdateHolder;
    juce::ValueTree slotTree;
    vantor::valuetree::PropertyListener propertyListener;

    // Sets the properties of the slot's tree, with the network's undo
    // manager (or, withDataUndo, the bound object's); off the message
    // thread the write is posted there (dropped when the slot is gone).
    void writeToSlotTree (const juce::NamedValueSet& values, bool withDataUndo);

    // Set while writeToSlotTree writes: the tree callbacks then neither load
    // the written text back nor apply a half-written range.
    bool writingTree = false;

private:
    void writeEmbeddedData (const juce::String& text);

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
    JUCE_DECLARE_NON_COPYABLE (dynamic_base)
};

// The kind of a slot's object class.
template <class T> constexpr ostrin::ExternalData::DataType dataTypeOf();
template <> constexpr ostrin::ExternalData::DataType dataTypeOf<vantor::SampleLookupTable>() { return ostrin::ExternalData::DataType::Table; }
template <> constexpr ostrin::ExternalData::DataType dataTypeOf<vantor::SliderPackData>() { return ostrin::ExternalData::DataType::SliderPack; }
template <> constexpr ostrin::ExternalData::DataType dataTypeOf<vantor::MultiChannelAudioBuffer>() { return ostrin::ExternalData::DataType::AudioFile; }
template <> constexpr ostrin::ExternalData::DataType dataTypeOf<vantor::FilterDataObject>() { return ostrin::ExternalData::DataType::Filter; }
template <> constexpr ostrin::ExternalData::DataType dataTypeOf<vantor::SimpleRingBuffer>() { return ostrin::ExternalData::DataType::DisplayBuffer; }

// A slot with an embedded object of class T, created with the slot and never
// replaced while it lives (its content survives every switch to an external
// object and back). The target gets its view at construction.
template <class T>
class dynamicT : public dynamic_base
{
public:
    dynamicT (data::base& t, int slotNumber);
    ~dynamicT() override;

    vantor::ComplexDataUIBase* getInternalData() const override { return internalData.get(); }
    T& getInternalObject() const noexcept { return *internalData; }

protected:
    const juce::ReferenceCountedObjectPtr<T> internalData;
};

extern template class dynamicT<vantor::SampleLookupTable>;
extern template class dynamicT<vantor::SliderPackData>;
extern template class dynamicT<vantor::MultiChannelAudioBuffer>;
extern template class dynamicT<vantor::FilterDataObject>;
extern template class dynamicT<vantor::SimpleRingBuffer>;

} // namespace pimpl

namespace dynamic
{

using table = pimpl::dynamicT<vantor::SampleLookupTable>;
using filter = pimpl::dynamicT<vantor::FilterDataObject>;

// Hands the view to the target, then gives a ring buffer the property object
// of the class its writer asks for (the registry's, or a plain one) unless
// it has one of that class.
void updateRingBufferProperties (data::base& target, const ostrin::ExternalData& d, int slotNumber);

// Display buffers: the properties that the ring buffer's property object
// lists follow the slot's tree ("BufferLength" above 0 resizes).
class displaybuffer : public pimpl::dynamicT<vantor::SimpleRingBuffer>
{
public:
    displaybuffer (data::base& t, int slotNumber);
    ~displaybuffer() override;

    void initialise (NodeBase* node) override;
    void updateRingBufferProperty (const juce::Identifier& id, const juce::var& value);

private:
    vantor::valuetree::PropertyListener ringPropertyListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (displaybuffer)
};

// Slider packs: 16 sliders until "NumParameters" says otherwise.
class sliderpack : public pimpl::dynamicT<vantor::SliderPackData>
{
public:
    static constexpr int DefaultNumSliders = 16;

    sliderpack (data::base& t, int slotNumber);
    ~sliderpack() override;

    void initialise (NodeBase* node) override;
    void updateNumSliders (const juce::Identifier& id, const juce::var& value);

private:
    vantor::valuetree::PropertyListener numSlidersListener;
};

// Audio files: the embedded buffer loads by pool reference and knows the
// "SampleMap" and "SFZ" multi-sample providers; "MinValue" / "MaxValue"
// select the sample range, and a new source (or new content) writes its
// range back into them.
class audiofile : public pimpl::dynamicT<vantor::MultiChannelAudioBuffer>,
                  public vantor::ComplexDataUIBase::SourceListener
{
public:
    audiofile (data::base& t, int slotNumber);
    ~audiofile() override;

    void initialise (NodeBase* node) override;

    // Reads both properties: a != b (the end raised to at least the start)
    // sets the range of the buffer in use, clamped by the buffer.
    void updateRange (const juce::Identifier& id, const juce::var& value);

    void sourceHasChanged (vantor::ComplexDataUIBase* oldSource, vantor::ComplexDataUIBase* newSource) override;
    void onComplexDataEvent (EventType t, juce::var value) override;

private:
    vantor::valuetree::PropertyListener rangeListener;
    bool rangeMirroring = false;
};

} // namespace dynamic
} // namespace data
} // namespace nodalis
