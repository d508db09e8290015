#pragma once

// SampleMetadata: sample properties from the metadata an audio-file reader
// found in a file. AIFF instrument data (key and velocity range, root note,
// loop play mode) with its markers, and the first loop of a WAV sampler
// chunk, become a "Metadata" tree with the int properties LoVel, HiVel,
// LoKey, HiKey, Root, LoopEnabled, LoopStart and LoopEnd (each only when the
// file has it). Other formats give an empty tree. The caller adds the file
// reference as "FileName".
//
// A WAV loop counts as enabled only when neither end is "0"; an AIFF loop's
// play mode number itself is LoopEnabled (0: none). Numbers are read as a
// sign and leading digits (clamped to int); text without digits gives 0.
//
// Threads: any thread except the audio thread (the file variant reads the
// file).

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

struct SampleMetadata
{
    // From JUCE's metadata keys ("MetaDataSource" names the format).
    static juce::ValueTree createFromReaderMetadata (const juce::StringPairArray& metadata);

    // From a file read by one of the manager's formats; an empty tree when
    // no format reads it.
    static juce::ValueTree createFromFile (const juce::File& file, juce::AudioFormatManager& formats);

    // A sign and the leading digits of the text, clamped to int; 0 without
    // digits.
    static int parseInteger (const juce::String& text);
};

} // namespace vantor
