#pragma once

// The complex data kinds, the factory that creates a data object by kind,
// and the view through which nodes, script modules and modules see one data
// object, so that every owner creates its data in one place and the kinds
// stay interchangeable behind ComplexDataUIBase. The numbering and the names
// are shared by every owner, script and editor (and stored in module
// states).
//
// ExternalData is also the view record: a copyable description of one data
// object (its kind, a pointer to its samples, the sample and channel counts,
// the sample rate and the object). It owns nothing and is valid as long as
// the object keeps its buffers (until the next load, resize or
// redirection). The data pointer is, by kind:
//   Table, SliderPack       the float values (one channel)
//   AudioFile               the per-channel float pointers of the current
//                           range (isXYZ = 0), or the array of multi-sample
//                           items (isXYZ = 1; numSamples = the item count,
//                           channels and sample rate of the first item, 0
//                           channels at 44100 Hz without items)
//   DisplayBuffer           the per-channel float pointers of the ring
//   Filter, none            null
// The empty view has the kind numDataTypes and every other field zero.
//
// ExternalDataHolder is the interface of everything that owns complex data
// objects by kind and index (modules, script components, nodes): how many
// objects of a kind it holds, the object of a kind at an index (null when it
// has none there), linking one of its slots to another holder's object, and
// removing an object. Holders are weak-referenceable, so that scripts and
// editors can keep a link to one without keeping it alive. Nodes address one
// holder's objects in one flat list over all kinds (absoluteIndex).
//
// ExternalDataHolderWithForcedUpdate is a holder that tells the users of
// its objects (the data slots of nodes) to read them again: each registered
// ForcedUpdateListener hears forceRebuild (kind, index) from
// sendForceUpdateMessage, every live one once, in the order of adding,
// except the one that sent it. Listeners are held weakly.
//
// Threads: create and the holder operations: any but the audio thread
// (creating allocates); what each holder allows beyond that is said by the
// holder. Views are built on any thread: the constructor holds the object's
// data lock for reading while it reads (the blocking read entry, which
// waits while a writer changes the object; it takes nothing on the writer's
// own thread), so the audio thread builds views only where no other thread
// can be writing the object (for instance inside the writer's own
// notification). The helpers of a view lock nothing; sendDisplayIndex posts
// the pending display event (any thread, no lock, no allocation).

#include "ui/data/ComplexDataUIBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor
{
class Table;
class SliderPackData;
class MultiChannelAudioBuffer;
class FilterDataObject;
class SimpleRingBuffer;
} // namespace vantor

namespace ostrin
{

// A one-channel view of float samples {data, length}; like the typed values
// of the node language it begins with the Block type id.
struct block
{
    static constexpr int BlockTypeId = 128;

    block() noexcept = default;
    block (float* d, int length) noexcept : size (length), data (d) {}

    float* begin() const noexcept { return data; }
    float* end() const noexcept { return data + size; }
    float& operator[] (int index) const noexcept { return data[index]; }
    bool isEmpty() const noexcept { return data == nullptr || size <= 0; }

    int type = BlockTypeId;
    int size = 0;
    float* data = nullptr;
};

struct ExternalData
{
    enum class DataType : int
    {
        Table = 0,
        SliderPack = 1,
        AudioFile = 2,
        Filter = 3,
        DisplayBuffer = 4,
        numDataTypes = 5, // also the mark for no data
        ConstantLookup = 6
    };

    // The empty view.
    ExternalData() noexcept = default;

    // The view of the object (the empty view for null; an object of an
    // unknown class gives numDataTypes with zero counts).
    explicit ExternalData (vantor::ComplexDataUIBase* object);

    // A new, default object of the kind: a SampleLookupTable, a
    // SliderPackData, a MultiChannelAudioBuffer, a FilterDataObject or a
    // SimpleRingBuffer; null for every other value.
    static vantor::ComplexDataUIBase::Ptr create (DataType type);

    // "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer" (with
    // plural: "Tables" ... "DisplayBuffers"); "ConstantLookup" either way;
    // empty for any other value.
    static juce::String typeName (DataType type, bool plural = false);

    // The same under the name other parts of the engine use.
    static juce::String getDataTypeName (DataType type, bool plural = false) { return typeName (type, plural); }

    // "Num" followed by the plural name ("NumTables" ... ,
    // "NumConstantLookup"; "Num" alone for other values): the property names
    // of the per-kind counts in stored states.
    static juce::Identifier countIdentifier (DataType type);

    // The kind whose singular name (0 to 4) is the name, else numDataTypes.
    static DataType typeFromName (const juce::String& name);

    // Calls f with the kinds 0 to 4 in order.
    template <typename F>
    static void forEachType (F&& f)
    {
        for (int i = 0; i < (int) DataType::numDataTypes; ++i)
            f ((DataType) i);
    }

    // The kind of an object by its class (slider packs tested first);
    // numDataTypes for null and unknown classes.
    static DataType getDataType (const vantor::ComplexDataUIBase* object);

    // The data without a copy, as an audio buffer: the channels of audio
    // files and ring buffers, one channel over the values of tables and
    // slider packs; empty for filters, the empty view, multi-sample audio
    // files, null data and a count of 0.
    juce::AudioSampleBuffer toAudioBuffer() const;

    // One channel: for audio files and ring buffers the channel (a channel
    // beyond the count gives the last one, below 0 the first), for tables
    // and slider packs the values; empty otherwise (also for multi-sample
    // audio files and a count of 0).
    block channelBlock (int channelIndex) const;

    // Posts the value as the object's display index (when the view has an
    // object).
    void sendDisplayIndex (float value) const noexcept;

    bool isEmpty() const noexcept { return dataType == DataType::numDataTypes; }

    DataType dataType = DataType::numDataTypes;
    int numSamples = 0;
    int numChannels = 0;
    int isXYZ = 0;
    void* data = nullptr;
    vantor::ComplexDataUIBase* obj = nullptr;
    double sampleRate = 0.0;
};

class ExternalDataHolder
{
public:
    using DataType = ExternalData::DataType;

    virtual ~ExternalDataHolder();

    virtual int getNumDataObjects (DataType t) const = 0;

    virtual vantor::Table* getTable (int index) = 0;
    virtual vantor::SliderPackData* getSliderPack (int index) = 0;
    virtual vantor::MultiChannelAudioBuffer* getAudioFile (int index) = 0;
    virtual vantor::FilterDataObject* getFilterData (int index) = 0;
    virtual vantor::SimpleRingBuffer* getDisplayBuffer (int index) = 0;

    // Makes this holder's slot myIndex of kind t share the object that
    // other holds at otherIndex. Holders that cannot share do nothing.
    virtual void linkTo (DataType t, ExternalDataHolder& other, int otherIndex, int myIndex);

    // Removes the object of kind t at index; true when the holder accepts
    // the request.
    virtual bool removeDataObject (DataType t, int index) = 0;

    // The object of kind t at index through the getter of that kind (which
    // may create it); null for other kinds and missing objects.
    vantor::ComplexDataUIBase* getComplexBaseType (DataType t, int index);

    // The view of that object, or the empty view.
    ExternalData getExternalData (DataType t, int index);

    // index plus the holder's counts of all kinds below t (kinds 0 to 4).
    int absoluteIndex (DataType t, int index) const;

    // For each kind 0 to 4 and each index below the holder's count of it:
    // f (view of that object, running absolute index).
    template <typename F>
    void forEachDataObject (F&& f)
    {
        int absolute = 0;

        ExternalData::forEachType ([&] (DataType t)
        {
            for (int i = 0; i < getNumDataObjects (t); ++i)
                f (getExternalData (t, i), absolute++);
        });
    }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolder)
};

class ExternalDataHolderWithForcedUpdate : public ExternalDataHolder
{
public:
    class ForcedUpdateListener
    {
    public:
        virtual ~ForcedUpdateListener();

        // The holder's object of kind t at index (or of kind t at all) may
        // have changed: read it again.
        virtual void forceRebuild (ExternalData::DataType t, int index) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ForcedUpdateListener)
    };

    ~ExternalDataHolderWithForcedUpdate() override;

    // Adds the listener unless it is in the list already.
    void addForcedUpdateListener (ForcedUpdateListener* l);

    // Removes every entry of the listener (and of deleted listeners).
    void removeForcedUpdateListener (ForcedUpdateListener* l);

    // forceRebuild (t, index) on every live listener but source.
    void sendForceUpdateMessage (ForcedUpdateListener* source, ExternalData::DataType t, int index);

    int getNumForcedUpdateListeners() const noexcept { return forcedUpdateListeners.size(); }

private:
    juce::Array<juce::WeakReference<ForcedUpdateListener>> forcedUpdateListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolderWithForcedUpdate)
};

} // namespace ostrin
