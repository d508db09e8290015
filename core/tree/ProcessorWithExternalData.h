#pragma once

// Modules with external data: the mix-in through which a module creates,
// counts, hands out and links its complex data objects (lookup tables,
// slider packs, audio files, filter curves, display ring buffers). It sits
// beside Processor in a module class. Three variants fix how the objects are
// held:
// - ProcessorWithStaticExternalData: a fixed set of several kinds (tables,
//   then slider packs, then exactly one display buffer);
// - ProcessorWithSingleStaticExternalData: a fixed set of one kind, with
//   the bases LookupTableProcessor, SliderPackProcessor and
//   AudioSampleProcessor (one audio file);
// - ProcessorWithDynamicExternalData: slots that grow on demand (script
//   processors, modules that run node networks): asking for an object that
//   does not exist creates it, filling skipped positions with empty slots.
//
// Every module is a holder with forced updates: sendForceUpdateMessage tells
// the data slots of its networks' nodes to read their objects again (for
// instance once the module has the object a slot's stored index names).
//
// Every object a module creates gets the controller's pooled UI updater and
// its control undo manager; an audio file also gets a pooled audio-file data
// provider, so it loads by pool reference. Linking makes a slot share another
// holder's object and gives both holders one random link id for it.
//
// State: the dynamic variant stores its counts as "NumTables",
// "NumSliderPacks", "NumAudioFiles", "NumFilters", "NumDisplayBuffers" (only
// for kinds it holds); an audio-file module writes "FileName", "min", "max",
// "loopStart" and "loopEnd" into its "Processor" tree. Stored counts are
// limited to MaxNumDataObjects; indexes at or beyond it give no object.
//
// Threads:
// - Construction, linking, converters, the state calls and the
//   get-or-create getters of the dynamic variant: the thread that builds,
//   restores or scripts the module (message, loading or script thread), one
//   at a time; never the audio thread (they allocate).
// - A link may replace an object while the audio thread reads it: the
//   holder's slot lock (getSlotLock, a SpinReadWriteLock) guards the slots.
//   The linking thread fetches the other holder's object first, then holds
//   the write side only to put the object into its slot (a list that grows
//   gets a larger copy, made before and swapped in under the write side, so
//   its storage never moves under a reader); the object it replaced and the
//   old storage are released after that, on the linking thread.
//   The audio thread reads a slot's object under the read side
//   (ScopedSlotRead), which waits at most for that exchange and never
//   allocates; it neither keeps the object beyond the scope nor touches its
//   reference count.
// - The getters of the static and single-kind variants (and the unchecked
//   ones): the linking thread at any time; the audio thread (any other
//   thread) only within a ScopedSlotRead once the module is built. The
//   objects themselves follow their own rules (their data locks).

#include "core/pools/PoolBase.h"
#include "core/pools/SharedPool.h"
#include "ui/data/ExternalData.h"
#include "ui/data/FilterDataObject.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vantor
{

class MainController;
class Processor;

class ProcessorWithExternalData : public ostrin::ExternalDataHolderWithForcedUpdate
{
public:
    using DataType = ostrin::ExternalData::DataType;

    // The most objects of one kind a module holds through stored counts or
    // get-or-create indexes.
    static constexpr int MaxNumDataObjects = 1024;

    // One link: the kind, this holder's index and the id both holders share.
    struct Link
    {
        DataType type;
        int index;
        juce::uint32 id;
    };

    explicit ProcessorWithExternalData (MainController* mc);
    ~ProcessorWithExternalData() override;

    // "Tables", "SliderPacks", "AudioFiles", "Filters", "DisplayBuffers";
    // empty for other kinds.
    static juce::String getDataTypePluralName (DataType t);

    // "Num" followed by the plural name ("NumTables" ...); null for other
    // kinds.
    static juce::Identifier getNumDataObjectsPropertyId (DataType t);

    // A new object of the kind (null for other kinds), bound to the
    // controller's pooled UI updater and control undo manager; an audio file
    // gets a pooled audio-file data provider.
    ComplexDataUIBase::Ptr createExternalData (DataType t);

    // Takes other's object of kind t at otherIndex into slot myIndex (within
    // the limits of the variant; under the write side of the slot lock),
    // releases the object it replaced, records the link on both holders when
    // other is a module with external data, then calls onLinkChanged. A
    // request outside the limits, or for an object other does not have,
    // changes nothing.
    void linkTo (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int myIndex) final;

    // Every module accepts the request.
    bool removeDataObject (DataType t, int index) override;

    // None in the base.
    FilterDataObject* getFilterData (int index) override;

    // Called after a link was made (on the linking thread, outside the slot
    // lock).
    virtual void onLinkChanged (DataType t, int index);

    // The lock of the slots (see Threads above).
    SpinReadWriteLock& getSlotLock() const noexcept { return slotLock; }

    // The read side of the slot lock for the scope: the slots' objects stay
    // in place and alive while it exists.
    struct ScopedSlotRead
    {
        explicit ScopedSlotRead (const ProcessorWithExternalData& holder) noexcept : sl (holder.getSlotLock()) {}

    private:
        SpinReadWriteLock::ScopedRead sl;
    };

    const juce::Array<Link>& getLinks() const noexcept { return links; }

    // The id of the link of this holder's slot (0 when it has none).
    juce::uint32 getLinkId (DataType t, int index) const;

    MainController* getDataMainController() const noexcept { return dataController; }

protected:
    // The variant's part of linking: puts the object into its slot under the
    // write side of the slot lock and sets myIndex to the slot it went to (a
    // variant that appends may place it below the requested index); the
    // object it replaced moves into replaced, so that it is released after
    // the lock. False when the request lies outside its limits.
    virtual bool takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                                   ComplexDataUIBase::Ptr& replaced) = 0;

    // The lists of the static and the dynamic variant, one per kind (the
    // static variant's filter list stays empty).
    struct ObjectLists
    {
        // The size of the kind's list; 0 for other kinds.
        int size (DataType t) const;

        // Replaces slot myIndex of the kind's list with other's object of
        // that kind at otherIndex; false when the slot is outside the list or
        // other has no such object.
        // The exchange happens under the write side of slotLock; the
        // replaced object moves into replaced.
        bool replaceWithLinked (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int myIndex,
                                SpinReadWriteLock& slotLock, ComplexDataUIBase::Ptr& replaced);

        juce::ReferenceCountedArray<SliderPackData> sliderPacks;
        juce::ReferenceCountedArray<Table> tables;
        juce::ReferenceCountedArray<MultiChannelAudioBuffer> audioFiles;
        juce::ReferenceCountedArray<SimpleRingBuffer> displayBuffers;
        juce::ReferenceCountedArray<FilterDataObject> filters;
    };

private:
    juce::Array<Link> links;
    MainController* const dataController;
    mutable SpinReadWriteLock slotLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithExternalData)
    JUCE_DECLARE_NON_COPYABLE (ProcessorWithExternalData)
};

//==============================================================================
class ProcessorWithStaticExternalData : public ProcessorWithExternalData
{
public:
    // numTables tables, then numSliderPacks slider packs, then one display
    // buffer; no audio file.
    ProcessorWithStaticExternalData (MainController* mc, int numTables, int numSliderPacks);
    ~ProcessorWithStaticExternalData() override;

    // The size of the kind's list; 0 for filters and other kinds.
    int getNumDataObjects (DataType t) const override;

    // The object at the index; none outside the list.
    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    SimpleRingBuffer* getDisplayBuffer (int index) override;

protected:
    // Only a slot inside the list of kind t is replaced.
    bool takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                           ComplexDataUIBase::Ptr& replaced) override;

private:
    ObjectLists lists;
};

//==============================================================================
class ProcessorWithSingleStaticExternalData : public ProcessorWithExternalData
{
public:
    ProcessorWithSingleStaticExternalData (MainController* mc, DataType t, int count);
    ~ProcessorWithSingleStaticExternalData() override;

    // The list size for its kind, else 0.
    int getNumDataObjects (DataType t) const override;

    // The object of its kind at the index; none outside the list and for
    // the other kinds.
    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int index) override;
    SimpleRingBuffer* getDisplayBuffer (int index) override;

    // Without range or kind check: callers pass indexes below the count of
    // a module of that kind.
    Table* getTableUnchecked (int index) const noexcept { return static_cast<Table*> (objects.getObjectPointerUnchecked (index)); }
    SliderPackData* getSliderPackUnchecked (int index) const noexcept { return static_cast<SliderPackData*> (objects.getObjectPointerUnchecked (index)); }

    DataType getDataType() const noexcept { return dataType; }

protected:
    // Needs t to be its kind and otherIndex below other's count of it; a
    // slot inside the list is replaced, an index beyond it appends (the link
    // is then recorded for the appended slot).
    bool takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                           ComplexDataUIBase::Ptr& replaced) override;

private:
    template <class T>
    T* getTyped (DataType t, int index) const;

    const DataType dataType;
    juce::ReferenceCountedArray<ComplexDataUIBase> objects;
};

//==============================================================================
class ProcessorWithDynamicExternalData : public ProcessorWithExternalData
{
public:
    explicit ProcessorWithDynamicExternalData (MainController* mc);
    ~ProcessorWithDynamicExternalData() override;

    // The number of slots of the kind, empty ones included.
    int getNumDataObjects (DataType t) const override;

    // Get-or-create: the object at the index, created (with empty slots
    // filling any gap) when the slot is empty or beyond the list. A negative
    // index, or one at or beyond MaxNumDataObjects, gives none and stores
    // nothing.
    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int index) override;
    SimpleRingBuffer* getDisplayBuffer (int index) override;

    // Puts the object (of the kind's class; another class or kind stores
    // nothing) into the kind's list: an index below the count replaces the
    // slot there, one at or past it appends at the end (not beyond
    // MaxNumDataObjects), a negative one stores nothing. The replaced object
    // is released after the slot lock. False when nothing was stored.
    bool storeDataObject (DataType t, int index, ComplexDataUIBase* object);

    // Sets the count property of every kind the module holds.
    void saveComplexDataTypeAmounts (juce::ValueTree& v) const;

    // Creates objects 0 ... count - 1 of every kind whose count the tree
    // stores (limited to MaxNumDataObjects).
    void restoreComplexDataTypes (const juce::ValueTree& v);

protected:
    // Only a slot below its own count of kind t is replaced.
    bool takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                           ComplexDataUIBase::Ptr& replaced) override;

private:
    template <class T>
    T* getOrCreate (juce::ReferenceCountedArray<T>& list, DataType t, int index);

    template <class T>
    bool store (juce::ReferenceCountedArray<T>& list, int index, ComplexDataUIBase* object);

    ObjectLists lists;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithDynamicExternalData)
};

//==============================================================================
// A module with lookup tables, and the text of their vertical values: the
// default converter (percent) unless exactly one other module registered
// one.
class LookupTableProcessor : public ProcessorWithSingleStaticExternalData
{
public:
    using ValueTextConverter = Table::ValueTextConverter;

    LookupTableProcessor (MainController* mc, int numTables);
    ~LookupTableProcessor() override;

    // From this module itself: becomes the default converter. From another
    // module: replaces that module's entry (dropping entries of deleted
    // modules). The tables then get the one entry's converter when exactly
    // one entry exists, else the default.
    void addYValueConverter (const ValueTextConverter& f, Processor* p);

    // Drops the entries of deleted modules and hands the converters out
    // again.
    void refreshYConverters();

    int getNumYConverters() const noexcept { return yConverters.size(); }

    // f (SampleLookupTable&) for the table in slot index, called under the
    // read side of the slot lock: its result, or fallback when the index is
    // outside the slots or the slot holds no sample lookup table. Any thread,
    // the audio thread included (no allocation; f must not keep the table).
    template <typename F>
    float withLookupTable (int index, float fallback, F&& f) const
    {
        ScopedSlotRead sl (*this);

        if (! juce::isPositiveAndBelow (index, getNumDataObjects (DataType::Table)))
            return fallback;

        if (auto* t = dynamic_cast<SampleLookupTable*> (getTableUnchecked (index)))
            return f (*t);

        return fallback;
    }

private:
    struct ConverterEntry
    {
        ValueTextConverter f;
        juce::WeakReference<Processor> p;
    };

    void removeDeadConverters (Processor* alsoRemove);
    void handOutConverters();

    ValueTextConverter defaultYConverter;
    juce::Array<ConverterEntry> yConverters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LookupTableProcessor)
};

class SliderPackProcessor : public ProcessorWithSingleStaticExternalData
{
public:
    SliderPackProcessor (MainController* mc, int numSliderPacks);
    ~SliderPackProcessor() override;
};

//==============================================================================
// A module with one audio file, loaded by pool reference. It listens to the
// audio-file pool of the current expansion (or the project's) and loads its
// file again when the pool reloads it. Its state calls and getSampleRate
// share their names with Processor's: modules call them qualified.
class AudioSampleProcessor : public PoolBase::Listener,
                             public ProcessorWithSingleStaticExternalData
{
public:
    explicit AudioSampleProcessor (MainController* mc);
    ~AudioSampleProcessor() override;

    // The module's audio file (the one in slot 0).
    MultiChannelAudioBuffer& getAudioFileBuffer();
    const MultiChannelAudioBuffer& getAudioFileBuffer() const;

    // The played range's samples (hold the buffer's read lock while using
    // them from another thread) and the file's sample rate.
    const juce::AudioSampleBuffer& getAudioSampleBuffer() const;
    double getSampleRate() const;

    // Loads the buffer from a pool reference (empty: no audio).
    void setLoadedFile (const juce::String& reference);

    // Writes "FileName", "min", "max", "loopStart", "loopEnd"; the loop is
    // clipped to the played range (an empty loop: the whole range).
    void saveToValueTree (juce::ValueTree& v) const;

    // Loads "FileName", then the played range (min, at least min) and the
    // loop (loopStart, at least loopStart), each clamped by the buffer.
    void restoreFromValueTree (const juce::ValueTree& v);

    // Clears and reloads the buffer when the pool reloaded its file.
    void poolEntryReloaded (PoolReference ref) override;

    AudioSampleBufferPool* getAudioFilePool() const { return currentPool.get(); }

private:
    juce::WeakReference<AudioSampleBufferPool> currentPool;
};

} // namespace vantor
