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
#include <functional>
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
        uint16_t method = 0;  // 0 Stored, 8 Deflate (the two JUCE reads)
        uint16_t flags = 0;   // bit 0: encrypted
        juce::int64 localHeaderOffset = 0;
    };

    // The directory of the archive that zip reads, or a failure naming why
    // it is unusable (a file without the directory's end record, an empty
    // one among them, is no zip archive; a file that does not open reads
    // as an empty archive).
    static juce::Result read (const juce::File& archive, const juce::ZipFile& zip, ZipDirectory& result);

    // The same for an archive held in a stream (bytes in memory, read in
    // place), which zip reads as well.
    static juce::Result read (juce::InputStream& archive, const juce::ZipFile& zip, ZipDirectory& result);

    //==========================================================================
    // The bounded, checksummed copy of one entry's data: at most its
    // declared size is read (and one byte more, which tells a stream that
    // holds more: a deflated stream may unpack to any size), its CRC-32
    // computed on the way, each piece handed to write. progress, when given,
    // hears the bytes copied so far before each piece.
    enum class CopyStatus
    {
        copied,            // every declared byte, checksum matching
        endedEarly,        // the data ended before its declared size (a damaged entry)
        longerThanDeclared,
        checksumMismatch,
        writeFailed        // write returned false
    };

    static CopyStatus copyEntry (juce::InputStream& data, const Entry& stored, int bufferBytes,
                                 const std::function<bool (const void*, size_t)>& write,
                                 const std::function<void (juce::int64)>& progress = nullptr);

    // The name as text when its bytes are well-formed UTF-8 (no overlong
    // forms, surrogates or zero bytes); false otherwise.
    static bool getName (const Entry& entry, juce::String& name);

    // Whether the entry's local header (where its data starts) is in the
    // archive with its signature: JUCE's reader gives an entry without one
    // as an empty stream.
    static bool hasLocalHeader (juce::InputStream& archive, const Entry& entry);

    // The length of the UTF-8 sequence that starts the bytes (1 ... 4) with
    // its code point, or 0 for bytes that start no well-formed sequence
    // (overlong forms, surrogates, beyond U+10FFFF, cut short).
    static size_t decodeUtf8 (const unsigned char* bytes, size_t numBytes, uint32_t& codePoint) noexcept;

    // Whether bytes are well-formed UTF-8 as names must be (no overlong
    // forms, surrogates or zero bytes); for other short texts from outside.
    static bool isWellFormedUtf8 (const void* data, size_t numBytes) noexcept;

    // The name for a message: every byte outside printable ASCII as "?".
    static juce::String getPrintableName (const Entry& entry);

    std::vector<Entry> entries;
};

} // namespace vantor
