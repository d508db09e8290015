/*
 * Tests the zstd output and input streams against each other, against zstd's own decoder and
 * against ZCompressor. Text or bytes go through a ZstdOutputStream into a memory block, where
 * flush ends the frame, and a ZstdInputStream reads them back in chunks of various sizes.
 * Positions on both streams count compressed bytes, not decoded ones. Damaged input surfaces as a
 * thrown juce::String from read, not as a return value.
 */
#include "core/compression/ZCompressor.h"
#include "core/compression/ZstdStreams.h"

#include <gtest/gtest.h>
#include <zstd.h>

using zstd::ZstdInputStream;
using zstd::ZstdOutputStream;

namespace
{

juce::String makeText (int numLines)
{
    juce::String s;
    for (int i = 0; i < numLines; ++i)
        s << "sample " << i << " root " << (i % 88) + 21 << " velocity " << (i * 13) % 128 << "\n";
    return s;
}

// Compresses the pieces through an output stream into a block.
juce::MemoryBlock compressPieces (const juce::StringArray& pieces, bool flushAfterEach = false, int level = 19)
{
    juce::MemoryBlock compressed;
    ZstdOutputStream out (new juce::MemoryOutputStream (compressed, false), level);

    for (const auto& p : pieces)
    {
        out.write (p.toRawUTF8(), p.getNumBytesAsUTF8());
        if (flushAfterEach)
            out.flush();
    }

    // The frame has to be ended here: the return value is formed before the destructor of the
    // stream runs, so whatever that still wrote could come too late.
    out.flush();
    return compressed;
}

juce::String readAll (const juce::MemoryBlock& compressed, int chunkSize)
{
    // With false the memory stream refers to the block instead of copying it, so the block has to
    // outlive the reader.
    ZstdInputStream in (new juce::MemoryInputStream (compressed, false));
    juce::MemoryOutputStream result;
    juce::HeapBlock<char> buffer (chunkSize);

    for (;;)
    {
        // 0 marks the end of the decoded data. A chunk size of 1 makes the stream keep decoded
        // bytes between calls.
        const auto n = in.read (buffer, chunkSize);
        if (n <= 0)
            break;
        result.write (buffer, (size_t) n);
    }

    return result.toString();
}

} // namespace

TEST (ZstdStreams, WrittenPiecesDecodeInOrder)
{
    const auto a = makeText (100), b = makeText (3000), c = juce::String ("tail");
    const auto expected = a + b + c;

    for (bool flushEach : { false, true })
    {
        const auto compressed = compressPieces ({ a, b, c }, flushEach);
        EXPECT_LT (compressed.getSize(), (size_t) expected.getNumBytesAsUTF8());

        // Several frames (one per flush) follow each other in the input.
        for (int chunk : { 1, 7, 4096, 1 << 20 })
            EXPECT_EQ (readAll (compressed, chunk), expected) << "flush each " << flushEach << ", chunk " << chunk;

        // Any zstd decoder reads them.
        juce::MemoryBlock plain (expected.getNumBytesAsUTF8() + 16);
        // A single call decodes all frames that follow each other. They state no content size, so
        // the room comes from the expected text.
        const auto n = ZSTD_decompress (plain.getData(), plain.getSize(), compressed.getData(), compressed.getSize());
        ASSERT_FALSE (ZSTD_isError (n)) << ZSTD_getErrorName (n);
        EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (plain.getData()), (int) n), expected);
    }
}

TEST (ZstdStreams, EachWriteReachesTheDestinationAtOnce)
{
    juce::MemoryBlock compressed;
    // The pointer is kept to watch how much has arrived while the output stream is in use.
    auto* destination = new juce::MemoryOutputStream (compressed, false);
    ZstdOutputStream out (destination);

    size_t last = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto piece = makeText (50 + i);
        ASSERT_TRUE (out.write (piece.toRawUTF8(), piece.getNumBytesAsUTF8()));
        // No flush has been called yet, so the growth comes from the write alone.
        EXPECT_GT (destination->getDataSize(), last) << i;
        last = destination->getDataSize();
        EXPECT_EQ (out.getPosition(), (juce::int64) last);
    }

    out.flush();
    destination->flush();
    const juce::MemoryBlock frame (destination->getData(), destination->getDataSize());

    // The frame states no content size, so the block compressor refuses it.
    EXPECT_EQ (ZSTD_getFrameContentSize (frame.getData(), frame.getSize()), ZSTD_CONTENTSIZE_UNKNOWN);
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> block;
    juce::MemoryBlock target;
    EXPECT_EQ (block.expand (frame, target).getErrorMessage(), "Can't resolve content size");
    EXPECT_FALSE (out.setPosition (0));
}

TEST (ZstdStreams, LargeWritesRoundTrip)
{
    // 3 MiB is 24 of zstd's largest blocks of 128 KiB; the 17 extra bytes force a short block at
    // the end.
    juce::MemoryBlock data (3 * 1024 * 1024 + 17);
    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) ((i * 2654435761u) >> 13);

    juce::MemoryBlock compressed;
    {
        ZstdOutputStream out (new juce::MemoryOutputStream (compressed, false), 3);
        ASSERT_TRUE (out.write (data.getData(), data.getSize()));
        out.flush();
    }

    ZstdInputStream in (new juce::MemoryInputStream (compressed, false));
    juce::MemoryBlock back;
    in.readIntoMemoryBlock (back);
    EXPECT_EQ (back, data);
}

TEST (ZstdStreams, InputStreamDescribesItsSourceButLosesNoBytes)
{
    // Far more decoded bytes than the source holds, and a source that fits
    // the stream's input buffer.
    const auto text = juce::String::repeatedString (makeText (2000), 10);
    const auto compressed = compressPieces ({ text }, false, 3);
    // Both conditions are asserted because the checks below rest on them: the decoded text must
    // far exceed the source, and the first read must be able to take in the whole source.
    ASSERT_LT (compressed.getSize() * 20, (size_t) text.getNumBytesAsUTF8());
    ASSERT_LT (compressed.getSize(), ZSTD_DStreamInSize());

    ZstdInputStream in (new juce::MemoryInputStream (compressed, false));
    EXPECT_EQ (in.getPosition(), 0);
    EXPECT_FALSE (in.setPosition (10));

    // The decompressed length is not known in advance; JUCE's readers then
    // read until the end instead of stopping after the compressed length.
    EXPECT_EQ (in.getTotalLength(), -1);

    char first[16];
    ASSERT_EQ (in.read (first, 16), 16);
    EXPECT_EQ (in.getPosition(), (juce::int64) compressed.getSize()); // the whole source was taken in

    // The source is exhausted, but decoded bytes are still waiting.
    EXPECT_FALSE (in.isExhausted());

    const auto rest = in.readEntireStreamAsString();
    // The text is ASCII, so cutting it after 16 bytes cannot split a character.
    EXPECT_EQ (juce::String::fromUTF8 (first, 16) + rest, text);
    EXPECT_TRUE (in.isExhausted());
    EXPECT_EQ (in.read (first, 16), 0);
}

TEST (ZstdStreams, DamagedInputIsThrownAsZstdsError)
{
    const auto compressed = compressPieces ({ makeText (2000) });

    juce::MemoryBlock notZstd ("this is not zstd data at all, just text", 39);
    // Constructing the stream does not throw; the wrong magic is noticed by the first read.
    ZstdInputStream bad (new juce::MemoryInputStream (notZstd, false));
    char buffer[64];
    EXPECT_THROW (bad.read (buffer, 64), juce::String);

    auto damaged = compressed;
    // Starts behind the frame header, so decoding begins normally and fails on the block's
    // content.
    for (size_t i = 12; i < damaged.getSize(); i += 5)
        damaged[i] = (char) (damaged[i] ^ 0xa5);

    ZstdInputStream in (new juce::MemoryInputStream (damaged, false));
    juce::HeapBlock<char> big (1 << 20);
    // The text is under 70000 bytes, so this one read asks for more than the whole frame and
    // cannot return before reaching the damage.
    EXPECT_THROW (in.read (big, 1 << 20), juce::String);
}
