#pragma once

// The central directory of a zip archive as it is stored, read beside
// juce::ZipFile, which keeps neither an entry's CRC-32 nor the bytes of its
// name: an extraction checks each entry's data against its checksum, and its
// name as UTF-8 before any string walk (JUCE's String decodes whatever bytes
// it is given). The records are those juce::ZipFile lists, in its order:
// read() checks their number and sizes against it.
//
// Archives in the Zip64 form (more than 65,535 entries, or sizes and offsets
// of 4 GiB and more) are refused: juce::ZipFile reads their first 65,535
// entries alone and their sizes as the 32-bit markers. So is a directory
// that holds more or fewer entries than its end record states.
//
// Threads: any (reads the file).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vantor
{

struct ZipDirectory
{
    struct Entry
    {
        juce::MemoryBlock name;  // the stored bytes, unchecked
        uint32_t crc = 0;
        juce::int64 compressedSize = 0, uncompressedSize = 0;
    };

    // The directory of the archive that zip reads, or a failure naming why
    // it is unusable (a file without the directory's end record, an empty
    // one among them, is no zip archive; a file that does not open reads
    // as an empty archive).
    static juce::Result read (const juce::File& archive, const juce::ZipFile& zip, ZipDirectory& result);

    // The name as text when its bytes are well-formed UTF-8 (no overlong
    // forms, surrogates or zero bytes); false otherwise.
    static bool getName (const Entry& entry, juce::String& name);

    // The name for a message: every byte outside printable ASCII as "?".
    static juce::String getPrintableName (const Entry& entry);

    std::vector<Entry> entries;
};

} // namespace vantor
