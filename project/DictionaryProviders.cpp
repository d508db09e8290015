/*
 * Each provider wraps one dictionary, linked in as a constant byte array, in a new memory block.
 */
#include "project/DictionaryProviders.h"

#include <cstddef>

namespace vantor
{

// Defined in the source that the build generates from project/dictionaries.
namespace embedded_dictionaries
{
// The arrays are declared without a bound, so sizeof cannot be used on them here; each needs its
// separate size constant.
extern const unsigned char preset[];
extern const std::size_t presetSize;
extern const unsigned char script[];
extern const std::size_t scriptSize;
extern const unsigned char userpreset[];
extern const std::size_t userpresetSize;
extern const unsigned char samplemap[];
extern const std::size_t samplemapSize;
} // namespace embedded_dictionaries

juce::MemoryBlock PresetDictionaryProvider::createMemoryBlock()
{
    // This constructor copies the bytes, so the caller's block is independent of the embedded
    // array and may be changed or freed.
    return { embedded_dictionaries::preset, embedded_dictionaries::presetSize };
}

juce::MemoryBlock JavascriptDictionaryProvider::createMemoryBlock()
{
    return { embedded_dictionaries::script, embedded_dictionaries::scriptSize };
}

juce::MemoryBlock UserPresetDictionaryProvider::createMemoryBlock()
{
    return { embedded_dictionaries::userpreset, embedded_dictionaries::userpresetSize };
}

juce::MemoryBlock SampleMapDictionaryProvider::createMemoryBlock()
{
    return { embedded_dictionaries::samplemap, embedded_dictionaries::samplemapSize };
}

} // namespace vantor
