#pragma once

// Small zip archives for the installer's tests, built by JUCE's zip writer,
// and the patches that damage them: a field of an entry's central record, a
// byte of its local header.
// Threads: the test's thread.

#include <juce_core/juce_core.h>

#include <vector>

namespace vantor::test
{

struct FixtureEntry
{
    juce::String name;
    juce::String text;
    bool deflate = true;
};

inline juce::MemoryBlock makeZip (const std::vector<FixtureEntry>& entries)
{
    juce::ZipFile::Builder builder;
    const auto time = juce::Time (2026, 0, 1, 12, 0);

    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.text.toRawUTF8(), e.text.getNumBytesAsUTF8(), true),
                          e.deflate ? 9 : 0, e.name, time);

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// The offset of entry index's central record (JUCE writes no archive comment).
inline size_t centralRecordOf (const juce::MemoryBlock& zip, int index)
{
    const auto* d = static_cast<const char*> (zip.getData());
    const auto end = zip.getSize() - 22;
    auto pos = (size_t) juce::ByteOrder::littleEndianInt (d + end + 16);

    for (int i = 0; i < index; ++i)
        pos += 46 + juce::ByteOrder::littleEndianShort (d + pos + 28) + juce::ByteOrder::littleEndianShort (d + pos + 30)
               + juce::ByteOrder::littleEndianShort (d + pos + 32);

    return pos;
}

inline void patchCentral32 (juce::MemoryBlock& zip, int index, size_t field, uint32_t value)
{
    const auto pos = centralRecordOf (zip, index) + field;
    auto* p = static_cast<char*> (zip.getData()) + pos;

    for (int i = 0; i < 4; ++i)
        p[i] = (char) ((value >> (8 * i)) & 0xff);
}

inline uint32_t central32 (const juce::MemoryBlock& zip, int index, size_t field)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (zip.getData()) + centralRecordOf (zip, index) + field);
}

// Replaces one byte of the entry's name, in its central record and its
// local header (such as a placeholder by a NUL).
inline void patchNameByte (juce::MemoryBlock& zip, int index, int position, char value)
{
    auto* d = static_cast<char*> (zip.getData());
    const auto central = centralRecordOf (zip, index);
    d[central + 46 + (size_t) position] = value;
    const auto local = (size_t) juce::ByteOrder::littleEndianInt (d + central + 42);
    d[local + 30 + (size_t) position] = value;
}

inline void damageLocalHeader (juce::MemoryBlock& zip, int index)
{
    auto* d = static_cast<char*> (zip.getData());
    const auto local = (size_t) juce::ByteOrder::littleEndianInt (d + centralRecordOf (zip, index) + 42);
    d[local] = 'X';
}

} // namespace vantor::test
