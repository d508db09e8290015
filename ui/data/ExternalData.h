#pragma once

// The complex data kinds and the factory that creates a data object by kind,
// so that modules, script components and nodes that own complex data create
// it in one place and the kinds stay interchangeable behind
// ComplexDataUIBase. The numbering and the names are shared by every owner,
// script and editor (and stored in module states).
//
// Threads: any but the audio thread (creating allocates).

#include "ui/data/ComplexDataUIBase.h"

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

} // namespace ostrin
