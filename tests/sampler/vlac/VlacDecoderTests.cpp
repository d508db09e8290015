// Fixtures assembled by hand from the format's tables decode exactly, and
// corrupt data decodes as silence or an empty reader.

#include "tests/sampler/vlac/VlacTestSupport.h"

#include <gtest/gtest.h>

namespace vlac
{
namespace
{

using test::Bytes;

// A file of the given channel blocks (channel blocks of one block frame in
// order), with offsets computed from the block sizes.
Bytes makeFile (int version, int numChannels, const std::vector<Bytes>& channelBlocks, int rateIndex = 0)
{
    std::vector<uint32_t> offsets;
    uint32_t pos = 0;

    for (size_t i = 0; i < channelBlocks.size(); ++i)
    {
        // One offset is stored per block frame, not per channel block. With two channels, blocks 0
        // and 1 share the first offset and block 2 starts the second, so the offset count written
        // below is the frame count.
        if (i % (size_t) numChannels == 0)
            offsets.push_back (pos);

        // Offsets count from the start of the first channel block, so the header's own length is
        // not part of them.
        pos += (uint32_t) channelBlocks[i].size();
    }

    Bytes b;
    // Resulting layout, which the tests that patch bytes rely on: version at 0, check word at 1 to
    // 4, a zero at 5, flags at 6, offset count at 7 to 10, first offset from 11, second from 15.
    // Changing a field's size here shifts the indices they use.
    b.u8 (version).u32 (CheckWordSource::makeCheckWord (0x0203)).u8 (0);
    // Flags byte: rate index in the top two bits, channel count from bit 2 up, bit 0 set. Stereo
    // with rate index 3 gives 0xC0 | 8 | 1 = 0xC9.
    b.u8 ((rateIndex << 6) | (numChannels << 2) | 1).u32 ((uint32_t) offsets.size());

    for (auto o : offsets)
        b.u32 (o);

    for (const auto& block : channelBlocks)
        b.append (block);

    return b;
}

// A channel block holding the values as one raw cycle.
Bytes rawBlock (int version, const std::vector<int16_t>& values, uint32_t normalisation = 0)
{
    auto b = test::blockStart (version, normalisation);
    // 0x30 is 0x20 | 16, a template cycle with 16-bit values, and 4096 is its length. One such
    // cycle fills a whole block, so callers pass exactly 4096 values.
    b.cycle (0x30, 4096);

    for (auto v : values)
        b.s16 (v);

    return b;
}

// Returns start, start + step and so on. A step of 0 gives a constant run. Values are narrowed to
// 16 bits, so callers pick ranges that fit: ramp (4096, -20000, 9) ends at 16855.
std::vector<int16_t> ramp (int length, int start, int step)
{
    std::vector<int16_t> v ((size_t) length);

    for (int i = 0; i < length; ++i)
        v[(size_t) i] = (int16_t) (start + i * step);

    return v;
}

// Needs a reader already switched to 16-bit output with setFloatOutput (false), because the
// samples are taken as packed int16_t from memory passed in as int.
std::vector<int16_t> readInt16 (juce::AudioFormatReader& reader, juce::int64 start, int num)
{
    // The non-zero fill makes a sample the reader did not write show up as 0x5A5A, so silence has
    // to be really written to pass as zeros. One int per sample is twice the room that 16-bit
    // output takes.
    std::vector<int> memory ((size_t) num, 0x5A5A5A5A);
    int* channels[] = { memory.data(), nullptr };
    reader.read (channels, 1, start, num, false);

    const auto* values = reinterpret_cast<const int16_t*> (memory.data());
    return { values, values + num };
}

// Reads the whole length the reader reports, so a wrong length also shows up as a vector of a
// different size.
std::vector<int16_t> decodeMono (const Bytes& file)
{
    auto reader = test::openReader (file);
    reader->setFloatOutput (false);
    return readInt16 (*reader, 0, (int) reader->lengthInSamples);
}

TEST (VlacDecoding, RawFiles)
{
    Bytes mono;
    // A raw file has a single leading byte, 1 for mono and 0 for stereo, followed by plain 16-bit
    // samples. 1000 mono samples therefore take 1 + 2 * 1000 = 2001 bytes.
    mono.u8 (1);

    for (int i = 0; i < 1000; ++i)
        mono.s16 (i * 30 - 15000);

    ASSERT_EQ (mono.size(), 2001u);
    auto reader = test::openReader (mono);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, 1000);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);

    auto floats = test::readFloat (*reader);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (floats.getSample (0, i), (float) (i * 30 - 15000) / 32767.0f) << i;

    // Past the end: silence.
    auto tail = test::readFloat (*reader, 990, 20);
    // The read starts at 990, so index 9 is sample 999, the last one (14970), and indices 10 to 19
    // lie past the end.
    EXPECT_EQ (tail.getSample (0, 9), (float) (999 * 30 - 15000) / 32767.0f);
    EXPECT_EQ (tail.getMagnitude (0, 10, 10), 0.0f);

    Bytes stereo;
    stereo.u8 (0);

    // Channels are interleaved sample by sample. Opposite signs make swapped channels visible:
    // frame 503 holds 503 and -503.
    for (int i = 0; i < 1000; ++i)
        stereo.s16 (i).s16 (-i);

    ASSERT_EQ (stereo.size(), 4001u);
    reader = test::openReader (stereo);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 1000);

    floats = test::readFloat (*reader, 500, 10);
    EXPECT_EQ (floats.getSample (0, 3), 503.0f / 32767.0f);
    EXPECT_EQ (floats.getSample (1, 3), -503.0f / 32767.0f);
}

TEST (VlacDecoding, RawCycleIsAPlainCopy)
{
    const auto values = ramp (4096, -20000, 9);
    const auto file = makeFile (2, 1, { rawBlock (2, values) });

    auto reader = test::openReader (file);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, 4096);
    EXPECT_EQ (decodeMono (file), values);
}

TEST (VlacDecoding, SilentTemplateKeepsTheTemplateForDeltas)
{
    const auto a = ramp (1024, -3000, 5);
    // Step 0 makes this a constant 7, so the delta cycle should give the template raised by 7, for
    // example -3000 + 7 = -2993 at its first sample.
    const auto d = ramp (1024, 7, 0);

    auto block = test::blockStart (2);
    // The four cycles of 1024 samples add up to the 4096 of a block. Their order matters: the
    // silent cycle sits between the template and the deltas, so the deltas come out right only if
    // silence left the template alone.
    block.cycle (0x20 | 16, 1024);
    for (auto v : a) block.s16 (v);
    block.cycle (0x20, 1024);                 // width 0: silence, template unchanged
    block.cycle (0x00 | 16, 1024);            // deltas to the template
    for (auto v : d) block.s16 (v);
    block.cycle (0x00, 1024);                 // width-0 delta: the template itself

    const auto out = decodeMono (makeFile (2, 1, { block }));

    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ (out[(size_t) i], a[(size_t) i]);
        ASSERT_EQ (out[(size_t) (1024 + i)], 0);
        ASSERT_EQ (out[(size_t) (2048 + i)], (int16_t) (a[(size_t) i] + 7));
        ASSERT_EQ (out[(size_t) (3072 + i)], a[(size_t) i]);
    }
}

// Diff cycles of 1024 samples: 257 anchors, then 767 errors at the non-anchor
// positions in order.
TEST (VlacDecoding, DiffCycles)
{
    // Builds a block from four identical diff cycles, since 4 * 1024 fills its 4096 samples. The
    // tests then look at the first cycle.
    const auto diffBlock = [] (const std::vector<int16_t>& anchors, int errorWidth, const Bytes& errors)
    {
        auto block = test::blockStart (2);

        for (int k = 0; k < 4; ++k)
        {
            // For a diff cycle the second argument is no plain length: the low byte is the power
            // of two (10 gives 1024 samples) and the next byte is the width of the errors. The
            // anchors are 16 bits wide.
            block.cycle (0xC0 | 16, (errorWidth << 8) | 10);

            for (auto v : anchors)
                block.s16 (v);

            block.append (errors);
        }

        return block;
    };

    // A straight line: the bare interpolation is exact, the last sample is
    // the last anchor.
    std::vector<int16_t> line;
    // Anchors sit at samples 0, 4, ... 1020, which makes 256, and the 257th sits at 1023. The last
    // pair is therefore three samples apart, not four: 2040 to 2046 in steps of 2.
    for (int g = 0; g < 256; ++g) line.push_back ((int16_t) (8 * g));
    line.push_back (2046);

    auto out = decodeMono (makeFile (2, 1, { diffBlock (line, 0, {}) }));

    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (out[(size_t) i], 2 * i) << i;

    // Errors of 1 at width 2 (767 two-bit codes 1): every non-anchor
    // position is one lower.
    Bytes ones;
    // 191 bytes of 0x55 hold 764 codes of 01. The last three codes fill the low six bits of 0x15,
    // giving 767 with two bits left over.
    ones.fill (0x55, 191).u8 (0x15);
    out = decodeMono (makeFile (2, 1, { diffBlock (line, 2, ones) }));

    // Errors are subtracted from the interpolation, hence 2 * i - 1. Anchors, including the one at
    // 1023, carry no error and stay exact.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (out[(size_t) i], (i % 4 == 0 || i == 1023) ? 2 * i : 2 * i - 1) << i;

    // Rounding: pairs 0 to 247 round toward minus infinity, 248 to 254
    // toward zero; the last pair is split in thirds.
    std::vector<int16_t> alternating;
    // Neighbouring anchors differ by 1, so the points between them fall at -0.25, -0.5 and -0.75.
    // Rounding down gives -1 for all three and rounding toward zero gives 0, which tells the two
    // modes apart.
    for (int g = 0; g < 256; ++g) alternating.push_back ((int16_t) (g % 2 == 0 ? -1 : 0));
    alternating.push_back (-3);

    out = decodeMono (makeFile (2, 1, { diffBlock (alternating, 0, {}) }));

    // Stops before pair 255, which spans three samples and is checked separately below.
    for (int g = 0; g < 255; ++g)
    {
        const int16_t expected = g < 248 ? -1 : 0;
        ASSERT_EQ (out[(size_t) (4 * g + 1)], expected) << "pair " << g;
        ASSERT_EQ (out[(size_t) (4 * g + 2)], expected) << "pair " << g;
        ASSERT_EQ (out[(size_t) (4 * g + 3)], expected) << "pair " << g;
    }

    // Anchor 255 is 0 and the final anchor is -3, so thirds give -1 and -2 between them.
    EXPECT_EQ (out[1020], 0);
    EXPECT_EQ (out[1021], -1);
    EXPECT_EQ (out[1022], -2);
    EXPECT_EQ (out[1023], -3);
}

TEST (VlacDecoding, NormalisationShiftsAreDividedOut)
{
    std::vector<int16_t> values (4096, 256);
    // The value 8 in the lowest bits is a left shift of 8 for the first 1024 samples; the rest of
    // the block has none. A stored 256 there stands for 256 / 2^8 = 1.
    const auto file = makeFile (3, 1, { rawBlock (3, values, 0x00000008) });

    auto reader = test::openReader (file);
    const auto floats = test::readFloat (*reader);
    EXPECT_EQ (floats.getSample (0, 0), 1.0f / 32767.0f);
    EXPECT_EQ (floats.getSample (0, 1023), 1.0f / 32767.0f);
    EXPECT_EQ (floats.getSample (0, 1024), 256.0f / 32767.0f);

    // 16-bit reads keep the values and carry the shift beside them.
    VlacSampleBuffer buffer (false, 1, 4096);
    ASSERT_TRUE (reader->readIntoSampleBuffer (buffer, 0, 0, 4096));
    EXPECT_EQ (buffer.getInt16ReadPointer (0)[10], 256);
    ASSERT_EQ (buffer.getNormalisationRanges().size(), 1);
    EXPECT_EQ (buffer.getNormalisationRanges()[0].leftShift, 8);
    EXPECT_EQ (buffer.getNormalisationRanges()[0].start, 0);
    // The end is exclusive: sample 1023 is shifted and sample 1024 is not.
    EXPECT_EQ (buffer.getNormalisationRanges()[0].end, 1024);

    float converted[2] = {};
    float* out[] = { converted };
    // Two samples from 1023 straddle the end of the range, so the conversion has to apply the
    // shift to the first and not to the second.
    buffer.convertToFloat (out, 1, 1023, 2);
    EXPECT_EQ (converted[0], 1.0f / 32767.0f);
    EXPECT_EQ (converted[1], 256.0f / 32767.0f);
}

TEST (VlacDecoding, HeaderFields)
{
    struct Case { int rateIndex; double rate; };

    for (auto c : { Case { 0, 44100.0 }, Case { 1, 48000.0 }, Case { 2, 88200.0 }, Case { 3, 96000.0 } })
    {
        // Two channel blocks form one stereo frame, so the length is 4096 samples per channel and
        // not 8192.
        auto file = makeFile (3, 2, { rawBlock (3, ramp (4096, 0, 1)), rawBlock (3, ramp (4096, 0, -1)) }, c.rateIndex);
        auto reader = test::openReader (file);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, 4096);
        EXPECT_EQ (reader->bitsPerSample, 16u);
    }

    // Bit 1 of the flags: the source was 24-bit.
    auto file = makeFile (3, 1, { rawBlock (3, ramp (4096, 0, 1)) });
    // Byte 6 is the flags byte; setting bit 1 turns 5 into 7 and leaves the channel count as it
    // was.
    file.data[6] |= 2;
    EXPECT_EQ (test::openReader (file)->bitsPerSample, 24u);
}

// Damaged files: the header problems give an empty reader, the data
// problems silence from the damaged block on. Each file has a valid first
// block (a ramp) and a damaged second one.
TEST (VlacDecoding, CorruptDataReadsAsSilenceOrEmpty)
{
    // The ramp runs from 1 to 4096 and contains no zero, so a good sample cannot be mistaken for
    // silence.
    const auto good = rawBlock (2, ramp (4096, 1, 1));

    const auto blockWith = [] (std::function<void (Bytes&)> cycles)
    {
        auto b = test::blockStart (2);
        cycles (b);
        return b;
    };

    struct Case
    {
        const char* name;
        // Builds the file when the case runs. The lambdas capture good and blockWith by reference,
        // so the table must not outlive them.
        std::function<Bytes()> make;
        bool emptyReader;

        // A bad offset only matters to a seek: reading on from block 0 finds
        // block 1 where it really is.
        bool damagedInOrder = true;
    };

    // Limits behind the cycle cases: widths go up to 16, so 0x31 asks for 17; 1024 + 4000 = 5024
    // samples overrun a block of 4096; a diff exponent of 13 means 8192 samples and an exponent of
    // 1 means 2.
    const std::vector<Case> cases = {
        { "check word with a wrong product", [&] {
              auto f = makeFile (2, 1, { good, good });
              f.data[3] ^= 1;
              return f; }, true },
        { "check word 0", [&] {
              auto f = makeFile (2, 1, { good, good });
              f.data[1] = f.data[2] = f.data[3] = f.data[4] = 0;
              return f; }, true },
        { "version 7", [&] { auto f = makeFile (2, 1, { good, good }); f.data[0] = 7; return f; }, true },
        { "three channels", [&] { auto f = makeFile (2, 1, { good, good }); f.data[6] = (3 << 2) | 1; return f; }, true },
        { "no channels", [&] { auto f = makeFile (2, 1, { good, good }); f.data[6] = 1; return f; }, true },
        { "block count beyond the stream", [&] {
              auto f = makeFile (2, 1, { good, good });
              // Bytes 7 to 10 are the offset count, which now promises far more offsets than the
              // stream holds.
              f.data[7] = f.data[8] = f.data[9] = 0xFF; f.data[10] = 0x0F;
              return f; }, true },
        { "truncated header", [&] { auto f = makeFile (2, 1, { good, good }); f.data.resize (13); return f; }, true },
        { "empty file", [] { return Bytes(); }, true },
        { "width 17", [&] { return makeFile (2, 1, { good, blockWith ([] (Bytes& b) { b.cycle (0x31, 4096).fill (1, 8192); }) }); }, false },
        { "template of length 0", [&] { return makeFile (2, 1, { good, blockWith ([] (Bytes& b) { b.cycle (0x20, 0); }) }); }, false },
        { "template past the block", [&] { return makeFile (2, 1, { good, blockWith ([] (Bytes& b) { b.cycle (0x20, 1024).cycle (0x30, 4000).fill (1, 8000); }) }); }, false },
        { "diff cycle longer than a block", [&] { return makeFile (2, 1, { good, blockWith ([] (Bytes& b) { b.cycle (0xC0 | 16, 13).fill (1, 9000); }) }); }, false },
        { "diff cycle of 2 samples", [&] { return makeFile (2, 1, { good, blockWith ([] (Bytes& b) { b.cycle (0xC0 | 16, 1).fill (1, 100); }) }); }, false },
        { "diff error width 20", [&] { return makeFile (2, 1, { good, blockWith ([] (Bytes& b) { b.cycle (0xC0 | 16, (20 << 8) | 10).fill (1, 9000); }) }); }, false },
        { "truncated payload", [&] { auto f = makeFile (2, 1, { good, good }); f.data.resize (f.size() - 100); return f; }, false },
        { "truncated cycle header", [&] { return makeFile (2, 1, { good, blockWith ([] (Bytes& b) { b.u8 (0x20); }) }); }, false },
        { "offset beyond the file", [&] {
              auto f = makeFile (2, 1, { good, good });
              // Bytes 15 and 16 belong to the second offset. The block itself stays intact, which
              // is why reading in order still finds it.
              f.data[15] = f.data[16] = 0xFF;
              return f; }, false, false },
    };

    const auto expectedFirst = ramp (4096, 1, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.make();
        auto reader = test::openReader (file);

        // The format object gives readers only for valid headers.
        std::unique_ptr<juce::AudioFormatReader> fromFormat (
            VantorLosslessAudioFormat().createReaderFor (test::streamOver (file.block()), true));
        // The reader opened directly exists even for a bad header, with no channels and no length,
        // while the format object returns null for the same file.
        EXPECT_EQ (fromFormat == nullptr, c.emptyReader);

        if (c.emptyReader)
        {
            EXPECT_EQ (reader->numChannels, 0u);
            EXPECT_EQ (reader->lengthInSamples, 0);
            juce::AudioSampleBuffer out (1, 100);
            // A new JUCE buffer holds uninitialised memory, so it is cleared before the read.
            out.clear();
            reader->read (&out, 0, 100, 0, true, true);
            EXPECT_EQ (out.getMagnitude (0, 100), 0.0f);
            continue;
        }

        // The length comes from the header's two blocks, 2 * 4096, and damage inside a block does
        // not shorten it.
        ASSERT_EQ (reader->lengthInSamples, 8192);
        reader->setFloatOutput (false);

        // Read the damaged block first, then the good one (a seek back) and
        // then across both.
        const auto damaged = readInt16 (*reader, 4096, 4096);
        // The whole block must be silent, even where just its last 100 bytes are cut off.
        EXPECT_EQ (std::count (damaged.begin(), damaged.end(), 0), 4096);
        EXPECT_EQ (readInt16 (*reader, 0, 4096), expectedFirst);

        // Samples 4000 to 4199: index 95 is sample 4095, the last good one, and index 96 is the
        // first of the second block, leaving 200 - 96 = 104 samples there.
        const auto both = readInt16 (*reader, 4000, 200);
        EXPECT_EQ (both[95], expectedFirst[4095]);

        if (c.damagedInOrder)
            EXPECT_EQ (std::count (both.begin() + 96, both.end(), 0), 104);
        else
            EXPECT_EQ (both[96], expectedFirst[0]);
    }
}

} // namespace
} // namespace vlac
