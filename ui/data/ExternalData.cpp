#include "ui/data/ExternalData.h"
#include "ui/data/FilterDataObject.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"

namespace ostrin
{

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

juce::String ExternalData::getDataTypeName (DataType type)
{
    switch (type)
    {
        case DataType::Table:          return "Table";
        case DataType::SliderPack:     return "SliderPack";
        case DataType::AudioFile:      return "AudioFile";
        case DataType::Filter:         return "Filter";
        case DataType::DisplayBuffer:  return "DisplayBuffer";
        case DataType::ConstantLookup: return "ConstantLookup";
        case DataType::numDataTypes:
        default:                       return {};
    }
}

//==============================================================================
ExternalDataHolder::~ExternalDataHolder()
{
    masterReference.clear();
}

void ExternalDataHolder::linkTo (DataType, ExternalDataHolder&, int, int)
{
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

} // namespace ostrin
