#pragma once

// The product's project, compiled into the plug-in as constant blobs, keyed
// by the project sub-folder type of FileHandlerBase:
//   0 AudioFiles   empty audio-file pool archive
//   1 Images       image pool archive
//   2 SampleMaps   empty sample-map pool archive
//   3 MidiFiles    empty MIDI-file pool archive
//   4 UserPresets  the user-preset seed: one zstd frame (user-preset
//                  dictionary) of the binary value tree "UserPresets"
//   6 Scripts      the external files: one zstd frame (script dictionary) of
//                  the binary value tree "ExternalFiles"
//   8 Presets      the product preset: one zstd frame (preset dictionary) of
//                  the binary value tree "Processor"
// Every other type has no blob. The blobs are made at build time from
// project/embedded by tools/embedded_project and live in the library
// corvane_project_data, which whatever calls getStream links after the engine.
//
// Threads: any; the blobs are constant.

#include <juce_core/juce_core.h>

namespace vantor
{

struct EmbeddedData
{
    // A new stream over the blob of the type (reading the bytes in place, at
    // position 0; the caller deletes it), or null for a type without a blob
    // (negative types included).
    static juce::MemoryInputStream* getStream (int type);
};

} // namespace vantor
