/*
 * Loads a zip archive's central directory into Entry records and copies entry data under the
 * limits those records state. Reading works backwards from the file's end: the end record gives
 * the directory's place and size, the whole directory is loaded in one piece, and its records are
 * walked and then compared with what juce::ZipFile lists. The entries filled this way feed the
 * other functions: copyEntry takes the declared size and CRC-32, hasLocalHeader the offset, and
 * the name functions the raw bytes. Functions given a stream move its position, so a caller
 * sharing that stream has to seek again afterwards.
 */
#include "core/files/ZipDirectory.h"

#include <zlib.h>

namespace vantor
{

namespace
{

// Signatures are compared as little-endian numbers: 0x06054b50 stands in the file as the bytes 50
// 4b 05 06.
constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t zip64LocatorSignature = 0x07064b50;
constexpr uint32_t entrySignature = 0x02014b50;
constexpr uint32_t marker32 = 0xffffffff;
// Sizes of the fixed parts alone; an entry record is followed by its name, extra field and
// comment.
constexpr int endRecordSize = 22;
constexpr int entryRecordSize = 46;

// The end record is looked for in the last MiB, as juce::ZipFile does.
constexpr juce::int64 endSearchBytes = 1048576;

// Larger than the directory of any archive within the 16-bit entry count.
constexpr juce::int64 maxDirectoryBytes = 256 << 20;

uint32_t read32 (const char* p) noexcept
{
    return juce::ByteOrder::littleEndianInt (p);
}

uint16_t read16 (const char* p) noexcept
{
    return juce::ByteOrder::littleEndianShort (p);
}

// A short read counts as failure, so callers never look at a partly filled buffer.
bool readAt (juce::InputStream& in, juce::int64 position, void* dest, int numBytes)
{
    return in.setPosition (position) && in.read (dest, numBytes) == numBytes;
}

// The position of the end record as juce::ZipFile finds it: 22-byte
// windows from the end backwards (each sharing 4 bytes with the one after
// it), the lowest match in the first window that holds one. -1 for none.
juce::int64 findEndRecord (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    auto pos = total;
    const auto lowest = juce::jmax ((juce::int64) 0, pos - endSearchBytes);
    char buffer[32] = {};

    while (pos > lowest)
    {
        pos = juce::jmax ((juce::int64) 0, pos - endRecordSize);
        // Keeps the first 4 bytes of the window just searched behind the new one, so a signature
        // across the border is still found. In a 100-byte file the windows start at 78 and 56; a
        // signature at 76 is matched in the second at i = 20, its last two bytes coming from this
        // copy.
        memcpy (buffer + endRecordSize, buffer, 4);

        if (! readAt (in, pos, buffer, endRecordSize))
            return -1;

        for (int i = 0; i < endRecordSize; ++i)
            if (read32 (buffer + i) == endSignature)
                return pos + i;
    }

    return -1;
}

// Well-formed UTF-8 without a zero byte: no overlong forms (an overlong "."
// or "/" would decode to a path step), no surrogates, nothing above U+10FFFF.
bool isStrictUtf8 (const unsigned char* s, size_t size) noexcept
{
    for (size_t i = 0; i < size;)
    {
        uint32_t cp = 0;
        const auto n = ZipDirectory::decodeUtf8 (s + i, size - i, cp);

        // decodeUtf8 accepts a zero byte as code point 0, so it is refused here. An accepted
        // sequence is at least one byte long, which keeps the loop moving; empty input passes.
        if (n == 0 || cp == 0)
            return false;

        i += n;
    }

    return true;
}

} // namespace

juce::Result ZipDirectory::read (const juce::File& archive, const juce::ZipFile& zip, ZipDirectory& result)
{
    result.entries.clear();

    juce::FileInputStream in (archive);

    if (in.failedToOpen())
        return zip.getNumEntries() == 0 ? juce::Result::ok()
                                        : juce::Result::fail ("The zip archive's directory is damaged");

    return read (in, zip, result);
}

// The result is usable only when this returns ok: a failure during or after the walk leaves the
// entries gathered so far in it.
juce::Result ZipDirectory::read (juce::InputStream& in, const juce::ZipFile& zip, ZipDirectory& result)
{
    result.entries.clear();

    const auto damaged = juce::Result::fail ("The zip archive's directory is damaged");
    const auto zip64 = juce::Result::fail ("The zip archive is in the Zip64 form, which isn't supported");

    const auto endPos = findEndRecord (in);

    // A file without a directory's end record is no zip archive (JUCE's
    // reader would take it as an empty one, and its extraction as done).
    if (endPos < 0)
        return juce::Result::fail ("The file is no zip archive");

    char end[endRecordSize];

    // The signature can match so close to the end that fewer than 22 bytes follow; that passes
    // only when zip lists no entries either.
    if (! readAt (in, endPos, end, endRecordSize))
        return zip.getNumEntries() == 0 ? juce::Result::ok() : damaged;

    const int numEntries = read16 (end + 10);
    const auto directorySize = (juce::int64) read32 (end + 12);
    auto offset = (juce::int64) read32 (end + 16);

    char locator[4];

    // The Zip64 locator is 20 bytes long and sits right before the end record, so it gives the
    // form away even when the 32-bit fields hold ordinary values.
    if (directorySize == marker32 || offset == marker32
        || (endPos >= 20 && readAt (in, endPos - 20, locator, 4) && read32 (locator) == zip64LocatorSignature))
        return zip64;

    // The correction juce::ZipFile makes for archives whose offset points
    // just past the first record's signature.
    if (offset >= 4)
    {
        char signature[4];

        // With a stated offset of 1004 and the first signature at 1000, the offset becomes 1000.
        // If neither place has the signature the offset stays, and the walk below refuses the
        // first record.
        if (! readAt (in, offset, signature, 4) || read32 (signature) != entrySignature)
            if (readAt (in, offset - 4, signature, 4) && read32 (signature) == entrySignature)
                offset -= 4;
    }

    // Checked before anything is allocated. The cap also keeps the size within int for the read
    // below, and the sum of two 32-bit values can't overflow in 64 bits.
    if (directorySize > maxDirectoryBytes || offset + directorySize > endPos)
        return damaged;

    juce::MemoryBlock directory;

    if (directorySize > 0)
    {
        directory.setSize ((size_t) directorySize);

        if (! readAt (in, offset, directory.getData(), (int) directorySize))
            return damaged;
    }

    const auto* data = static_cast<const char*> (directory.getData());
    const auto size = (size_t) directorySize;
    size_t pos = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        // pos never exceeds size, and the fixed part must fit before its length fields are read.
        // An empty directory with a nonzero count fails here, before its data pointer is used.
        if (pos + entryRecordSize > size || read32 (data + pos) != entrySignature)
            return damaged;

        const auto* record = data + pos;
        const auto nameBytes = (size_t) read16 (record + 28);
        // The three lengths are 16-bit, so each record has its own size: a 9-byte name, 4 extra
        // bytes and no comment give 46 + 9 + 4 = 59 bytes to the next record.
        const auto recordBytes = entryRecordSize + nameBytes + read16 (record + 30) + read16 (record + 32);

        if (pos + recordBytes > size)
            return damaged;

        Entry e;
        e.flags = read16 (record + 8);
        e.method = read16 (record + 10);
        e.localHeaderOffset = (juce::int64) read32 (record + 42);
        e.crc = read32 (record + 16);
        e.compressedSize = (juce::int64) read32 (record + 20);
        e.uncompressedSize = (juce::int64) read32 (record + 24);
        e.name.append (record + entryRecordSize, nameBytes);

        if (e.compressedSize == marker32 || e.uncompressedSize == marker32 || read32 (record + 42) == marker32)
            return zip64;

        result.entries.push_back (std::move (e));
        pos += recordBytes;
    }

    // More entries than the count states (it has 16 bits), or fewer.
    if (pos != size)
        return damaged;

    if ((int) result.entries.size() != zip.getNumEntries())
        return damaged;

    // Entries are paired by index, so zip must still list them in the directory's order. Callers
    // can then use one index for both lists.
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (zip.getEntry (i)->uncompressedSize != result.entries[(size_t) i].uncompressedSize)
            return damaged;

    return juce::Result::ok();
}

// Pieces go to write before the checksum is known, so after any status but copied the receiver
// holds partial or unverified data.
ZipDirectory::CopyStatus ZipDirectory::copyEntry (juce::InputStream& data, const Entry& stored, int bufferBytes,
                                                  const std::function<bool (const void*, size_t)>& write,
                                                  const std::function<void (juce::int64)>& progress)
{
    const auto declared = stored.uncompressedSize;
    juce::int64 copied = 0;
    uLong crc = crc32 (0L, Z_NULL, 0);
    juce::HeapBlock<char> buffer ((size_t) juce::jmax (1, bufferBytes));

    while (copied <= declared)
    {
        // The extra byte exposes data that runs on. With 10 bytes declared and a buffer of 4, the
        // reads ask for 4, 4 and 3: getting 3 makes 11 and is refused before that piece is
        // written, getting 2 makes 10, and one more read of 1 byte must find the end.
        const auto wanted = (int) juce::jmin ((juce::int64) bufferBytes, declared + 1 - copied);
        const auto n = data.read (buffer.get(), wanted);

        if (n <= 0)
            break;

        // Called before the piece is counted: a copy of 10 bytes in pieces of 4, 4 and 2 reports
        // 0, 4 and 8, never 10.
        if (progress)
            progress (copied);

        if (copied + n > declared)
            return CopyStatus::longerThanDeclared;

        if (! write (buffer.get(), (size_t) n))
            return CopyStatus::writeFailed;

        crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) n);
        copied += n;
    }

    if (copied != declared)
        return CopyStatus::endedEarly;

    // zlib's uLong may be wider than 32 bits, hence the cast before comparing with the stored
    // value.
    return (uint32_t) crc == stored.crc ? CopyStatus::copied : CopyStatus::checksumMismatch;
}

// All 30 bytes of the header's fixed part must be there, so one cut off by the end of the file
// counts as absent.
bool ZipDirectory::hasLocalHeader (juce::InputStream& archive, const Entry& entry)
{
    char header[30];
    return readAt (archive, entry.localHeaderOffset, header, (int) sizeof (header)) && read32 (header) == 0x04034b50;
}

// codePoint is set only on success; a return of 0 leaves it as it was.
size_t ZipDirectory::decodeUtf8 (const unsigned char* s, size_t size, uint32_t& codePoint) noexcept
{
    if (size == 0)
        return 0;

    const auto b = s[0];

    if (b < 0x80)
    {
        codePoint = b;
        return 1;
    }

    size_t extra = 0;
    uint32_t cp = 0, lowest = 0;

    // Lead bytes 0xc0 and 0xc1 could only start overlong forms of ASCII, and those from 0xf5 up
    // only values beyond U+10FFFF. lowest is the smallest code point that needs this many bytes.
    if (b >= 0xc2 && b < 0xe0)
        extra = 1, cp = b & 0x1fu, lowest = 0x80;
    else if (b >= 0xe0 && b < 0xf0)
        extra = 2, cp = b & 0x0fu, lowest = 0x800;
    else if (b >= 0xf0 && b < 0xf5)
        extra = 3, cp = b & 0x07u, lowest = 0x10000;
    else
        return 0;

    if (size <= extra)
        return 0;

    for (size_t k = 1; k <= extra; ++k)
    {
        const auto c = s[k];

        if ((c & 0xc0) != 0x80)
            return 0;

        // Each continuation byte adds six bits: e2 82 ac goes from 2 to 0x82 to 0x20ac.
        cp = (cp << 6) | (c & 0x3fu);
    }

    // The lead byte alone doesn't rule out every overlong form: e0 80 af decodes to 0x2f, a slash,
    // and is refused for being below 0x800.
    if (cp < lowest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;

    codePoint = cp;
    return extra + 1;
}

bool ZipDirectory::isWellFormedUtf8 (const void* data, size_t numBytes) noexcept
{
    return isStrictUtf8 (static_cast<const unsigned char*> (data), numBytes);
}

bool ZipDirectory::getName (const Entry& entry, juce::String& name)
{
    const auto* bytes = static_cast<const char*> (entry.name.getData());
    const auto size = entry.name.getSize();

    if (size == 0)
    {
        name = {};
        return true;
    }

    // Checked before the String is made; on failure name keeps its previous value.
    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (bytes), size))
        return false;

    name = juce::String::fromUTF8 (bytes, (int) size);
    return true;
}

juce::String ZipDirectory::getPrintableName (const Entry& entry)
{
    juce::String s;
    const auto* bytes = static_cast<const unsigned char*> (entry.name.getData());

    for (size_t i = 0; i < juce::jmin (entry.name.getSize(), (size_t) 256); ++i)
        s << (bytes[i] >= 32 && bytes[i] < 127 ? (char) bytes[i] : '?');

    return s;
}

} // namespace vantor
