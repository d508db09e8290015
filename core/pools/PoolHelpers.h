#pragma once

// What differs per data type of the pools: loading a value from a file's
// stream, the metadata (an object var) that describes it, its size measure
// for the pool statistics, and its sub-folder type.
//
//   audio file  juce::AudioBuffer<float>              AudioFiles   "SampleRate", "LoopEnabled", "LoopStart", "LoopEnd"
//   image       juce::Image                           Images       "Size", "Non-retina size: "
//   sample map  juce::ValueTree                       SampleMaps   "ID", "Round Robin Groups", "Sample Mode", "Mic Positions", "Samples"
//   MIDI file   SharedFileReference<juce::MidiFile>   MidiFiles    "ID"
//   text        SharedFileReference<juce::String>     AdditionalSourceCode (an empty object)
//
// Loaders never fail loudly: an unreadable stream leaves the value as it was.
// Every loader deletes the stream it is given.
//
// Threads: any; the functions keep no state (the image loader adds to JUCE's
// image cache under a process-wide lock of its own, since JUCE's cache is
// not safe for two adding threads at once).

#include "core/files/FileHandlerBase.h"
#include "core/pools/SharedFileReference.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

namespace vantor
{

namespace PoolHelpers
{

// What a loader may need of its pool.
struct LoadContext
{
    juce::AudioFormatManager* formats = nullptr;   // audio files
    juce::int64 hashCode = 0;                      // images: the key in JUCE's image cache
};

// The most float samples (all channels) that one decoded audio entry may
// hold; a header that states more is refused instead of allocated.
static constexpr juce::int64 maxAudioSamples = (juce::int64) 1 << 29;

// The decoded samples of an audio file: a value that is no finite number
// (which a file of floats may hold) or a denormal becomes 0, so that what
// plays it stays finite.
void sanitiseSamples (juce::AudioBuffer<float>& samples) noexcept;

// Audio: decoded and sanitised (sanitiseSamples).
void loadData (juce::InputStream* input, juce::AudioBuffer<float>& value, juce::var& metadata, const LoadContext& context);
void loadData (juce::InputStream* input, juce::Image& value, juce::var& metadata, const LoadContext& context);
void loadData (juce::InputStream* input, juce::ValueTree& value, juce::var& metadata, const LoadContext& context);
void loadData (juce::InputStream* input, SharedFileReference<juce::MidiFile>& value, juce::var& metadata, const LoadContext& context);
void loadData (juce::InputStream* input, SharedFileReference<juce::String>& value, juce::var& metadata, const LoadContext& context);

// Writers reuse the object the var holds (so changes reach a shared entry),
// except the text writer, which always puts a new empty object in.
void fillMetadata (const juce::Image& value, juce::var& metadata);
void fillMetadata (const juce::ValueTree& value, juce::var& metadata);
void fillMetadata (const SharedFileReference<juce::MidiFile>& value, juce::var& metadata);
void fillMetadata (const SharedFileReference<juce::String>& value, juce::var& metadata);

juce::int64 getSizeForEntry (const juce::AudioBuffer<float>& value);
juce::int64 getSizeForEntry (const juce::Image& value);
juce::int64 getSizeForEntry (const juce::ValueTree& value);
juce::int64 getSizeForEntry (const SharedFileReference<juce::MidiFile>& value);
juce::int64 getSizeForEntry (const SharedFileReference<juce::String>& value);

template <typename T> struct SubDirectoryType;
template <> struct SubDirectoryType<juce::AudioBuffer<float>> { static constexpr auto value = FileHandlerBase::AudioFiles; };
template <> struct SubDirectoryType<juce::Image> { static constexpr auto value = FileHandlerBase::Images; };
template <> struct SubDirectoryType<juce::ValueTree> { static constexpr auto value = FileHandlerBase::SampleMaps; };
template <> struct SubDirectoryType<SharedFileReference<juce::MidiFile>> { static constexpr auto value = FileHandlerBase::MidiFiles; };
template <> struct SubDirectoryType<SharedFileReference<juce::String>> { static constexpr auto value = FileHandlerBase::AdditionalSourceCode; };

template <typename T>
constexpr FileHandlerBase::SubDirectories getSubDirectoryType() { return SubDirectoryType<T>::value; }

// The whole rest of the stream as text (UTF-8; reading stops at a zero byte).
juce::String readEntireStreamAsText (juce::InputStream& input);

// Whether a reader's stated size can be decoded into one buffer.
bool isDecodableSize (const juce::AudioFormatReader& reader);

} // namespace PoolHelpers

} // namespace vantor
