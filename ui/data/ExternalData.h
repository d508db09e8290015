#pragma once

// The complex data kinds and the factory that creates a data object by kind,
// so that modules, script components and nodes that own complex data create
// it in one place and the kinds stay interchangeable behind
// ComplexDataUIBase. The numbering and the names are shared by every owner,
// script and editor (and stored in module states).
//
// ExternalDataHolder is the interface of everything that owns complex data
// objects by kind and index (modules, script components, nodes): how many
// objects of a kind it holds, the object of a kind at an index (null when it
// has none there), linking one of its slots to another holder's object, and
// removing an object. Holders are weak-referenceable, so that scripts and
// editors can keep a link to one without keeping it alive.
//
// Threads: create and the holder operations: any but the audio thread
// (creating allocates); what each holder allows beyond that is said by the
// holder.

#include "ui/data/ComplexDataUIBase.h"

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

    // A new, default object of the kind: a SampleLookupTable, a
    // SliderPackData, a MultiChannelAudioBuffer, a FilterDataObject or a
    // SimpleRingBuffer; null for every other value.
    static vantor::ComplexDataUIBase::Ptr create (DataType type);

    // "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer",
    // "ConstantLookup"; empty for any other value.
    static juce::String getDataTypeName (DataType type);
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

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolder)
};

} // namespace ostrin
