/*
 * Looks up the constant blob for a project sub-folder type and wraps it in a new memory stream.
 * Nothing is decompressed or checked here; callers get the raw bytes.
 */
#include "project/EmbeddedData.h"

#include "core/files/FileHandlerBase.h"

#include <cstddef>

namespace vantor
{

// Defined in the source that tools/embedded_project generates at build time.
namespace embedded_project
{
extern const unsigned char audioFilesPool[];
extern const std::size_t audioFilesPoolSize;
extern const unsigned char imagesPool[];
extern const std::size_t imagesPoolSize;
extern const unsigned char sampleMapsPool[];
extern const std::size_t sampleMapsPoolSize;
extern const unsigned char midiFilesPool[];
extern const std::size_t midiFilesPoolSize;
extern const unsigned char userPresets[];
extern const std::size_t userPresetsSize;
extern const unsigned char externalFiles[];
extern const std::size_t externalFilesSize;
extern const unsigned char preset[];
extern const std::size_t presetSize;
} // namespace embedded_project

juce::MemoryInputStream* EmbeddedData::getStream (int type)
{
    using namespace embedded_project;

    auto stream = [] (const unsigned char* data, std::size_t size)
    {
        // False means the stream refers to the blob instead of copying it, which works because the
        // arrays last as long as the binary that holds them. Each call makes a separate stream, so
        // readers do not share a position.
        return new juce::MemoryInputStream (data, size, false);
    };

    // Compared unsigned: a negative type is outside the table.
    switch ((unsigned int) type)
    {
        case FileHandlerBase::AudioFiles:  return stream (audioFilesPool, audioFilesPoolSize);
        case FileHandlerBase::Images:      return stream (imagesPool, imagesPoolSize);
        case FileHandlerBase::SampleMaps:  return stream (sampleMapsPool, sampleMapsPoolSize);
        case FileHandlerBase::MidiFiles:   return stream (midiFilesPool, midiFilesPoolSize);
        case FileHandlerBase::UserPresets: return stream (userPresets, userPresetsSize);
        // The names differ here: the Scripts type delivers the external files blob.
        case FileHandlerBase::Scripts:     return stream (externalFiles, externalFilesSize);
        case FileHandlerBase::Presets:     return stream (preset, presetSize);
        // A type of -1 becomes 4294967295 after the cast, matches no case and gives null like any
        // other unlisted type.
        default:                           return nullptr;
    }
}

} // namespace vantor
