/*
 * Turns a data kind into an object, an object back into its kind, and an object of any kind into
 * one flat view of pointer and counts. A holder's getter, picked by kind, supplies the object; the
 * view's constructor classifies it by class and reads its fields under the data lock. The view's
 * helpers later cast the untyped pointer back by the stored kind and the multi-sample mark, so
 * these fields must always be set together. The last part walks a holder's weak listener list to
 * announce rebuilds and turns a kind and index into a flat index.
 */
#include "ui/data/ExternalData.h"
#include "ui/data/FilterDataObject.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"

namespace ostrin
{

// The raw pointer becomes a counted one on return, so the caller receives the first reference.
vantor::ComplexDataUIBase::Ptr ExternalData::create (DataType type)
{
    switch (type)
    {
        case DataType::Table:         return new vantor::SampleLookupTable();
        case DataType::SliderPack:    return new vantor::SliderPackData();
        case DataType::AudioFile:     return new vantor::MultiChannelAudioBuffer();
        case DataType::Filter:        return new vantor::FilterDataObject();
        case DataType::DisplayBuffer: return new vantor::SimpleRingBuffer();
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:                      return nullptr;
    }
}

// typeFromName compares with these texts and countIdentifier builds property names from them, so a
// changed spelling also changes which stored names are found.
juce::String ExternalData::typeName (DataType type, bool plural)
{
    switch (type)
    {
        case DataType::Table:          return plural ? "Tables" : "Table";
        case DataType::SliderPack:     return plural ? "SliderPacks" : "SliderPack";
        case DataType::AudioFile:      return plural ? "AudioFiles" : "AudioFile";
        case DataType::Filter:         return plural ? "Filters" : "Filter";
        case DataType::DisplayBuffer:  return plural ? "DisplayBuffers" : "DisplayBuffer";
        case DataType::ConstantLookup: return "ConstantLookup";
        case DataType::numDataTypes:
        default:                       return {};
    }
}

juce::Identifier ExternalData::countIdentifier (DataType type)
{
    return juce::Identifier ("Num" + typeName (type, true));
}

ExternalData::DataType ExternalData::typeFromName (const juce::String& name)
{
    // numDataTypes doubles as the mark for nothing found yet. forEachType cannot stop early, so
    // the test of this mark keeps the first match: for "AudioFile", kind 2 is stored and kinds 3
    // and 4 are no longer compared. "ConstantLookup" and plural names find nothing.
    auto result = DataType::numDataTypes;

    forEachType ([&] (DataType t)
    {
        if (result == DataType::numDataTypes && typeName (t) == name)
            result = t;
    });

    return result;
}

// A cast of null gives null, so a null object falls through every test. A subclass counts as the
// kind of the first class here that it derives from.
ExternalData::DataType ExternalData::getDataType (const vantor::ComplexDataUIBase* object)
{
    if (dynamic_cast<const vantor::SliderPackData*> (object) != nullptr)
        return DataType::SliderPack;

    if (dynamic_cast<const vantor::Table*> (object) != nullptr)
        return DataType::Table;

    if (dynamic_cast<const vantor::MultiChannelAudioBuffer*> (object) != nullptr)
        return DataType::AudioFile;

    if (dynamic_cast<const vantor::FilterDataObject*> (object) != nullptr)
        return DataType::Filter;

    if (dynamic_cast<const vantor::SimpleRingBuffer*> (object) != nullptr)
        return DataType::DisplayBuffer;

    return DataType::numDataTypes;
}

//==============================================================================
namespace
{
// The channel pointers of a buffer without touching its clear mark (the
// writers of ring buffers leave it alone as well).
void* channelPointers (const juce::AudioSampleBuffer& b) noexcept
{
    // The constness is cast away because the view stores an untyped, writable pointer;
    // toAudioBuffer and channelBlock cast it back to a list of channel pointers.
    return const_cast<float**> (b.getArrayOfReadPointers());
}
} // namespace

ExternalData::ExternalData (vantor::ComplexDataUIBase* object)
{
    if (object == nullptr)
        return;

    obj = object;
    // For a class that is not recognised, the object stays set while the kind is numDataTypes:
    // isEmpty() is then true, yet sendDisplayIndex still reaches the object.
    dataType = getDataType (object);

    // The mode of an audio file is asked before the read registration: the
    // object's getters register on their own, and a second registration on
    // one thread may wait for a writer that waits for the first.
    auto* audioFile = dynamic_cast<vantor::MultiChannelAudioBuffer*> (object);
    const auto multiSample = audioFile != nullptr && audioFile->isXYZ();

    // Held to the end of the constructor, so that pointer and counts describe the same state of
    // the object. It does not cover later use of the pointer.
    const vantor::SpinReadWriteLock::ScopedRead sl (object->getDataLock());

    switch (dataType)
    {
        case DataType::Table:
        {
            auto* t = static_cast<vantor::Table*> (object);
            data = t->getLookupWritePointer();
            // Without a lookup pointer the count is 0, and a negative size is raised to 0. The
            // channel count is 1 even then, so it does not show that data exists.
            numSamples = data != nullptr ? juce::jmax (0, t->getLookupSize()) : 0;
            numChannels = 1;
            break;
        }

        case DataType::SliderPack:
        {
            auto* s = static_cast<vantor::SliderPackData*> (object);

            if (auto* b = s->dataBuffer.get())
            {
                data = b->getSampleData();
                numSamples = b->getNumSamples();
            }

            numChannels = 1;
            break;
        }

        case DataType::AudioFile:
        {
            if (multiSample)
            {
                const auto& items = audioFile->getXYZItems();
                isXYZ = 1;
                // The pointer leads to item records, not to floats, which is why both sample
                // helpers turn away views with isXYZ set. With three items whose first is stereo,
                // numSamples is 3 and numChannels 2.
                data = const_cast<vantor::MultiChannelAudioBuffer::XYZItem*> (items.begin());
                numSamples = items.size();
                // Stays in force when the list is empty or its first item holds no data.
                sampleRate = 44100.0;

                if (! items.isEmpty())
                {
                    if (auto* first = items.getReference (0).data.get())
                    {
                        numChannels = first->buffer.getNumChannels();
                        sampleRate = first->sampleRate;
                    }
                }
            }
            else
            {
                const auto& b = audioFile->getBuffer();
                data = channelPointers (b);
                numChannels = b.getNumChannels();
                numSamples = b.getNumSamples();
                sampleRate = audioFile->getSampleRate();
            }

            break;
        }

        case DataType::DisplayBuffer:
        {
            const auto& b = static_cast<vantor::SimpleRingBuffer*> (object)->getWriteBuffer();
            data = channelPointers (b);
            numChannels = b.getNumChannels();
            numSamples = b.getNumSamples();
            break;
        }

        case DataType::Filter:
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:
            break;
    }
}

juce::AudioSampleBuffer ExternalData::toAudioBuffer() const
{
    if (data == nullptr || numSamples <= 0 || isXYZ != 0)
        return {};

    switch (dataType)
    {
        case DataType::AudioFile:
        case DataType::DisplayBuffer:
            if (numChannels <= 0)
                return {};

            // This buffer constructor refers to the given channels, so writing to the result
            // changes the object's own samples.
            return juce::AudioSampleBuffer (static_cast<float* const*> (data), numChannels, numSamples);

        case DataType::Table:
        case DataType::SliderPack:
        {
            auto* values = static_cast<float*> (data);
            // The address of a local is enough here: the buffer copies the channel pointer during
            // construction and keeps no link to the variable.
            return juce::AudioSampleBuffer (&values, 1, numSamples);
        }

        case DataType::Filter:
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:
            return {};
    }
}

block ExternalData::channelBlock (int channelIndex) const
{
    if (data == nullptr || numSamples <= 0 || isXYZ != 0)
        return {};

    switch (dataType)
    {
        case DataType::AudioFile:
        case DataType::DisplayBuffer:
            if (numChannels <= 0)
                return {};

            // The check above keeps the upper limit from falling below 0. With two channels, index
            // 5 gives channel 1 and index -3 gives channel 0.
            return { static_cast<float* const*> (data)[juce::jlimit (0, numChannels - 1, channelIndex)], numSamples };

        case DataType::Table:
        case DataType::SliderPack:
            return { static_cast<float*> (data), numSamples };

        case DataType::Filter:
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:
            return {};
    }
}

void ExternalData::sendDisplayIndex (float value) const noexcept
{
    if (obj != nullptr)
        obj->sendDisplayIndexMessage (value);
}

//==============================================================================
ExternalDataHolder::~ExternalDataHolder()
{
    // Weak references to the holder read as null from here on, before the base's members are
    // destroyed.
    masterReference.clear();
}

void ExternalDataHolder::linkTo (DataType, ExternalDataHolder&, int, int)
{
}

//==============================================================================
ExternalDataHolderWithForcedUpdate::ForcedUpdateListener::~ForcedUpdateListener()
{
    masterReference.clear();
}

ExternalDataHolderWithForcedUpdate::~ExternalDataHolderWithForcedUpdate()
{
    // This class declares its own weak-reference master besides the one in ExternalDataHolder, so
    // each destructor clears the references made through its own type.
    masterReference.clear();
}

// Entries of deleted listeners are not dropped here, so getNumForcedUpdateListeners may count them
// until the next removal.
void ExternalDataHolderWithForcedUpdate::addForcedUpdateListener (ForcedUpdateListener* l)
{
    if (l == nullptr)
        return;

    for (const auto& existing : forcedUpdateListeners)
        if (existing.get() == l)
            return;

    forcedUpdateListeners.add (l);
}

void ExternalDataHolderWithForcedUpdate::removeForcedUpdateListener (ForcedUpdateListener* l)
{
    // Runs backwards so that a removal does not shift entries still to be visited. A null argument
    // only drops the deleted ones.
    for (int i = forcedUpdateListeners.size(); --i >= 0;)
    {
        auto* existing = forcedUpdateListeners.getReference (i).get();

        if (existing == nullptr || existing == l)
            forcedUpdateListeners.remove (i);
    }

}

void ExternalDataHolderWithForcedUpdate::sendForceUpdateMessage (ForcedUpdateListener* source, ExternalData::DataType t,
                                                                 int index)
{
    // A copy: a listener may add or remove listeners while it rebuilds.
    const auto copy = forcedUpdateListeners;

    // A listener deleted during the round reads as null in the copy too and is skipped. One
    // removed but still alive is called in this round, and one added is first called in the next.
    for (const auto& entry : copy)
    {
        if (auto* l = entry.get())
            if (l != source)
                l->forceRebuild (t, index);
    }
}

vantor::ComplexDataUIBase* ExternalDataHolder::getComplexBaseType (DataType t, int index)
{
    switch (t)
    {
        case DataType::Table:         return getTable (index);
        case DataType::SliderPack:    return getSliderPack (index);
        case DataType::AudioFile:     return getAudioFile (index);
        case DataType::Filter:        return getFilterData (index);
        case DataType::DisplayBuffer: return getDisplayBuffer (index);
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:                      return nullptr;
    }
}

ExternalData ExternalDataHolder::getExternalData (DataType t, int index)
{
    // The view takes its kind from the object's class, not from t.
    if (auto* object = getComplexBaseType (t, index))
        return ExternalData (object);

    return {};
}

// With 2 tables, 1 slider pack and any number of audio files, audio file 1 gets 1 + 2 + 1 = 4, the
// number forEachDataObject also gives it. The index is not checked against the count, and the
// result shifts when a lower kind gains or loses objects.
int ExternalDataHolder::absoluteIndex (DataType t, int index) const
{
    auto offset = 0;

    ExternalData::forEachType ([&] (DataType other)
    {
        if ((int) other < (int) t)
            offset += getNumDataObjects (other);
    });

    return index + offset;
}

} // namespace ostrin
