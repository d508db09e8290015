#pragma once

// The product's four zstd dictionaries, embedded in the engine at build time,
// and the providers that hand them to the compressors:
//   zstd::ZCompressor<vantor::PresetDictionaryProvider>      preset trees
//   zstd::ZCompressor<vantor::JavascriptDictionaryProvider>  script collections
//   zstd::ZCompressor<vantor::UserPresetDictionaryProvider>  user presets
//   zstd::ZCompressor<vantor::SampleMapDictionaryProvider>   sample maps
// A frame written with one of them records its id and can only be read with
// the same dictionary.
//
// Threads: any; each call returns a fresh copy of constant data.

#include "core/compression/ZCompressor.h"

namespace vantor
{

class PresetDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
public:
    static constexpr juce::uint32 dictionaryId = 0x47e14fb2;
    juce::MemoryBlock createMemoryBlock() override;
};

class JavascriptDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
public:
    static constexpr juce::uint32 dictionaryId = 0x32148be8;
    juce::MemoryBlock createMemoryBlock() override;
};

class UserPresetDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
public:
    static constexpr juce::uint32 dictionaryId = 0x7f503702;
    juce::MemoryBlock createMemoryBlock() override;
};

class SampleMapDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
public:
    static constexpr juce::uint32 dictionaryId = 0x1b16fb91;
    juce::MemoryBlock createMemoryBlock() override;
};

} // namespace vantor
