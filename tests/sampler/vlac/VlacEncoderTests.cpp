// The encoder's bytes (seeded check words), the writer and round trips.

#include "tests/sampler/vlac/VlacTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vlac
{
namespace
{

using test::Bytes;

// Encodes small, computed sample sets and checks the result at three levels: single bytes of a
// block, whole files, and samples read back through the readers. The byte tests call the encoder
// directly and get blocks without a file header; the others go through the writer, which adds one
// for compressed data. Check words are part of the output, so byte comparisons hold only when both
// sides draw them from a source with the same seed, in the same order. Audio is coded in blocks of
// 4096 samples, so most lengths and expected sizes here are built around that number.
constexpr juce::int64 seed = 42;

juce::AudioSampleBuffer monoBuffer (const std::vector<int16_t>& values)
{
    return test::toFloat ({ values });
}

// Holds bare encoder output. With no header in front, an entry of offsets is an index straight
// into data(). That pointer belongs to bytes, so it must not outlive this object.
struct Encoded
{
    juce::MemoryBlock bytes;
    BlockOffsetTable offsets;

    const uint8_t* data() const { return static_cast<const uint8_t*> (bytes.getData()); }
};

Encoded encodeDirect (const juce::AudioSampleBuffer& buffer, const VlacEncoderOptions& options = VlacEncoderOptions::getWritingPreset())
{
    Encoded e;
    juce::MemoryOutputStream out (e.bytes, false);
    VlacEncoder encoder;
    encoder.setOptions (options);
    encoder.setCheckWordSource (CheckWordSource (seed));
    encoder.encode (buffer, out, e.offsets);
    // The stream grows its memory block in larger steps than it needs. The flush trims the block
    // to the bytes written, and has to come before the return because the tests compare exact
    // sizes.
    out.flush();
    return e;
}

// The check words a source with the test seed draws, in order.
std::vector<uint32_t> checkWords (int count)
{
    CheckWordSource source (seed);
    std::vector<uint32_t> words;

    for (int i = 0; i < count; ++i)
        words.push_back (source.next());

    return words;
}

// Two sources with one seed must stay in step for 1000 draws. In the fixed example the low half
// holds the bytes 2 and 3 and the high half 6, their product; a 7 in its place is refused.
TEST (VlacEncoding, CheckWords)
{
    CheckWordSource a (seed), b (seed), other (seed + 1);
    bool differs = false;

    for (int i = 0; i < 1000; ++i)
    {
        const auto w = a.next();
        EXPECT_TRUE (CheckWordSource::isValidCheckWord (w));
        EXPECT_GE (w & 0xFFFF, 2u);
        EXPECT_LE (w & 0xFFFF, 65534u);
        EXPECT_EQ (w, b.next());
        // One difference in the whole run is enough, since two seeds may give the same word now
        // and then. After the first difference the short circuit stops drawing from the other
        // source.
        differs = differs || w != other.next();
    }

    EXPECT_TRUE (differs);
    EXPECT_EQ (CheckWordSource::makeCheckWord (0x0203), 0x00060203u);
    EXPECT_FALSE (CheckWordSource::isValidCheckWord (0x00070203u));
}

TEST (VlacEncoding, BlockBytes)
{
    const auto words = checkWords (2);

    // A silent block: the normalisation word, the check word and four
    // width-0 template cycles of 1024 samples.
    {
        const auto e = encodeDirect (monoBuffer (std::vector<int16_t> (4096, 0)));
        Bytes expected;
        expected.u32 (0).u32 (words[0]);
        for (int k = 0; k < 4; ++k)
            expected.cycle (0x20, 1024);

        // 4 bytes of normalisation, 4 of check word and 4 * 3 of cycle headers make 20: a cycle of
        // width 0 carries no sample data.
        ASSERT_EQ (e.bytes.getSize(), 20u);
        EXPECT_EQ (std::vector<uint8_t> (e.data(), e.data() + 20), expected.data);
    }

    // Values within -7..7: four template cycles of four-bit data.
    {
        std::vector<int16_t> values (4096);
        for (int i = 0; i < 4096; ++i)
            values[(size_t) i] = (int16_t) (i % 15 - 7);

        const auto e = encodeDirect (monoBuffer (values));
        // 1024 samples of 4 bits take 512 bytes, and each cycle has a 3-byte header, hence the
        // stride of 515 below.
        ASSERT_EQ (e.bytes.getSize(), 8u + 4 * (3 + 512));

        for (int k = 0; k < 4; ++k)
        {
            const auto* cycle = e.data() + 8 + k * 515;
            // 0x20 marks the template cycle and the low bits hold the width, here 4. The two bytes
            // after it are the sample count, low byte first.
            EXPECT_EQ (cycle[0], 0x24);
            EXPECT_EQ (cycle[1] | (cycle[2] << 8), 1024);
        }
    }

    // Full-scale white noise: the raw fallback.
    {
        const auto values = test::randomValues (4096, 9);
        const auto e = encodeDirect (monoBuffer (values));
        // One cycle covers the block: 4096 samples of 2 bytes, plus 11 bytes of block start and
        // cycle header. Incompressible data therefore grows by only 11 bytes a block.
        ASSERT_EQ (e.bytes.getSize(), 4u + 4 + 3 + 8192);
        EXPECT_EQ (e.data()[8], 0x30);
        EXPECT_EQ (e.data()[9] | (e.data()[10] << 8), 4096);
        // The cast to 16 bits brings back the sign, as the two joined bytes form a positive int.
        EXPECT_EQ ((int16_t) (e.data()[11] | (e.data()[12] << 8)), values[0]);
    }

    // A louder tone: diff cycles of 1024 samples.
    {
        std::vector<int16_t> values (4096);
        // Neighbouring values differ by about 100 at most (10000 * 0.01), far less than the peak
        // of 10000, which is what makes coding differences pay off.
        for (int i = 0; i < 4096; ++i)
            values[(size_t) i] = (int16_t) juce::roundToInt (10000.0 * std::sin (i * 0.01));

        const auto e = encodeDirect (monoBuffer (values));
        EXPECT_EQ (e.data()[8] & 0xC0, 0xC0);
        // A diff cycle stores its length as a power of two in a single byte, 2^10 = 1024, unlike
        // the 16-bit count of a template cycle.
        EXPECT_EQ (e.data()[9], 10);
        EXPECT_LT (e.bytes.getSize(), 8192u);
    }
}

TEST (VlacEncoding, PartialBlockAtTheEnd)
{
    // 10000 = 2 * 4096 + 1808, so the third block is filled up with 4096 - 1808 = 2288 zeros.
    const auto values = test::structuredValues (10000, 4);
    const auto e = encodeDirect (monoBuffer (values));

    ASSERT_EQ (e.offsets.size(), 3);
    EXPECT_EQ (e.offsets.getOffsets()[0], 0u);
    EXPECT_LT (e.offsets.getOffsets()[0], e.offsets.getOffsets()[1]);
    EXPECT_LT (e.offsets.getOffsets()[1], e.offsets.getOffsets()[2]);

    // The last block: 1808 samples in a template cycle of 1024 and one of
    // 784, then a width-0 template cycle of 2288.
    const auto* end = e.data() + e.bytes.getSize();
    // The padding has width 0, so its 3-byte header is the very end of the output and can be read
    // backwards from there.
    EXPECT_EQ (end[-3], 0x20);
    EXPECT_EQ (end[-2] | (end[-1] << 8), 2288);

    // The 8 bytes skipped are the block's normalisation word and check word.
    const auto* last = e.data() + e.offsets.getOffsets()[2] + 8;
    // The mask leaves out the low five bits, the width, which depends on the material.
    EXPECT_EQ (last[0] & 0xE0, 0x20);
    EXPECT_EQ (last[1] | (last[2] << 8), 1024);

    // The file reports three blocks, and the padding reads as silence.
    juce::MemoryBlock file;
    {
        juce::MemoryOutputStream out (file, false);
        VlacHeader header;
        header.flags = VlacHeader::makeFlags (44100.0, 1, false, true);
        header.blockOffsets = e.offsets.getOffsets();
        CheckWordSource words (seed);
        ASSERT_TRUE (header.write (out, words));
        out.write (e.bytes.getData(), e.bytes.getSize());
    }

    auto reader = test::openReader (file);
    EXPECT_EQ (reader->lengthInSamples, 12288);
    const auto floats = test::readFloat (*reader);
    // Index 9999 is the last sample of the input; the padding starts right after it.
    EXPECT_EQ (floats.getSample (0, 9999), (float) values[9999] / 32767.0f);
    EXPECT_EQ (floats.getMagnitude (0, 10000, 2288), 0.0f);
}

TEST (VlacEncoding, NormalisationShifts)
{
    // Chunks whose loudest values are 100, 1000 and 5000, then silence.
    std::vector<int16_t> values (4096, 0);
    for (int i = 0; i < 1024; ++i)
    {
        values[(size_t) i] = (int16_t) (i % 2 == 0 ? 100 : -37);
        values[(size_t) (1024 + i)] = (int16_t) (i % 3 == 0 ? -1000 : 450);
        values[(size_t) (2048 + i)] = (int16_t) (i % 5 == 0 ? 5000 : 3);
    }

    const auto e = encodeDirect (monoBuffer (values), VlacEncoderOptions::getWritingPreset (true));
    // One shift for each chunk of 1024: 100 << 8 = 25600 and 1000 << 5 = 32000 fit in 16 bits,
    // while one more doubling would not. 5000 stays unshifted, although 5000 << 2 = 20000 would
    // fit, and so does silence.
    EXPECT_EQ (std::vector<uint8_t> (e.data(), e.data() + 4), (std::vector<uint8_t> { 8, 5, 0, 0 }));

    // Written through the format object: 16-bit reads give the amplified
    // values with their shifts, float reads the original level.
    auto options = VlacEncoderOptions::getWritingPreset (true);
    const auto file = test::encode (monoBuffer (values), 44100.0, {}, &options);
    auto reader = test::openReader (file);

    // The amplified values are truncated in single precision: within one
    // step of the exact product.
    VlacSampleBuffer buffer (false, 1, 4096);
    ASSERT_TRUE (reader->readIntoSampleBuffer (buffer, 0, 0, 4096));
    EXPECT_NEAR (buffer.getInt16ReadPointer (0)[0], 25600, 1);
    EXPECT_NEAR (buffer.getInt16ReadPointer (0)[1024], -32000, 1);
    EXPECT_EQ (buffer.getInt16ReadPointer (0)[2048], 5000);
    // Only the two chunks with a shift other than 0 leave a range.
    ASSERT_EQ (buffer.getNormalisationRanges().size(), 2);

    const auto floats = test::readFloat (*reader);

    // The bound is a sixteenth of a 16-bit step. An error of one amplified step shrinks to 1/32 of
    // a step at shift 5 and to 1/256 at shift 8, so both pass.
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (floats.getSample (0, i), (float) values[(size_t) i] / 32767.0f, 1.0f / (16.0f * 32767.0f)) << i;
}

TEST (VlacEncoding, SampleRatesAndUncompressedFiles)
{
    const auto values = test::structuredValues (5000, 8);

    // 22050 comes back as 44100; the other rates come back as they were given.
    for (auto [rate, readBack] : { std::pair (22050.0, 44100.0), std::pair (44100.0, 44100.0), std::pair (48000.0, 48000.0),
                                   std::pair (88200.0, 88200.0), std::pair (96000.0, 96000.0) })
        EXPECT_EQ (test::openReader (test::encode (monoBuffer (values), rate))->sampleRate, readBack) << rate;

    // Without compression: version 0 and interleaved frames for stereo,
    // version 1 for mono. Samples go through 32-bit integers (x * (2^31 - 1),
    // rounded) shifted right by 16, so negative values land one step lower.
    VlacEncoderOptions raw;
    raw.useCompression = false;

    const auto stereo = test::encode (test::toFloat ({ { 1, -2, 32767 }, { -32767, 5, 0 } }), 44100.0, {}, &raw);
    Bytes expected;
    // -2 becomes about -131076 as a 32-bit integer, just below -2 * 65536, so the shift rounds it
    // down to -3. In the same way -32767 gives -32768, while 1 becomes 65538 and stays 1.
    expected.u8 (0).s16 (1).s16 (-32768).s16 (-3).s16 (5).s16 (32767).s16 (0);
    EXPECT_EQ (std::vector<uint8_t> (static_cast<const uint8_t*> (stereo.getData()),
                                     static_cast<const uint8_t*> (stereo.getData()) + stereo.getSize()),
               expected.data);

    const auto mono = test::encode (monoBuffer (values), 44100.0, {}, &raw);
    // A version byte and 2 bytes per sample: uncompressed files are not padded to whole blocks.
    EXPECT_EQ (mono.getSize(), 1u + 2 * 5000);
    auto reader = test::openReader (mono);
    EXPECT_EQ (reader->numChannels, 1u);
    const auto floats = test::readFloat (*reader);

    // The bound allows the one step that negative values lose, with a little room for float
    // rounding.
    for (int i = 0; i < 5000; ++i)
        ASSERT_NEAR (floats.getSample (0, i), (float) values[(size_t) i] / 32767.0f, 1.01f / 32767.0f) << i;
}

// Structured and random 16-bit material of several lengths, mono and
// stereo, written in one call and in odd-sized calls, reads back exactly:
// in 16 bit, in float (v / 32767), through seeks and sub-sections.
TEST (VlacEncoding, RoundTrips)
{
    // The lengths sit on both sides of a block boundary, with a single sample as the smallest case
    // and 10000 for a third, partial block.
    for (int length : { 1, 4095, 4096, 4097, 10000 })
    {
        for (int channels : { 1, 2 })
        {
            for (bool random : { false, true })
            {
                SCOPED_TRACE (juce::String (length) + " samples, " + juce::String (channels) + " channels"
                              + (random ? ", random" : ", structured"));

                std::vector<std::vector<int16_t>> values;
                for (int c = 0; c < channels; ++c)
                    values.push_back (random ? test::randomValues (length, 100 + c) : test::structuredValues (length, 200 + c));

                const auto input = test::toFloat (values);
                const auto whole = test::encode (input);
                const auto pieces = test::encode (input, 44100.0, { 1000, 333, 4097, 1 });

                // The calls' sizes change nothing.
                ASSERT_EQ (whole, pieces);

                auto reader = test::openReader (whole);
                ASSERT_EQ (reader->numChannels, (unsigned int) channels);
                // Rounds up to whole blocks: 1 gives 4096, 4097 gives 8192. Later reads therefore
                // ask for length samples, to leave out the padding.
                ASSERT_EQ (reader->lengthInSamples, (length + 4095) / 4096 * 4096);

                const auto floats = test::readFloat (*reader, 0, length);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (floats.getSample (c, i), (float) values[(size_t) c][(size_t) i] / 32767.0f) << c << ":" << i;

                VlacSampleBuffer sixteen (false, channels, length);
                ASSERT_TRUE (reader->readIntoSampleBuffer (sixteen, 0, 0, length));

                for (int c = 0; c < channels; ++c)
                    ASSERT_TRUE (std::equal (values[(size_t) c].begin(), values[(size_t) c].end(), sixteen.getInt16ReadPointer (c)));

                // Seeks backwards and forwards, and a sub-section.
                juce::Random r (length);

                for (int k = 0; k < 5; ++k)
                {
                    const auto start = r.nextInt (length);
                    // Between 1 and 3000 samples, cut off at the end of the material; start is
                    // below length, so at least one remains.
                    const auto num = std::min (length - start, 1 + r.nextInt (3000));
                    const auto part = test::readFloat (*reader, start, num);

                    for (int i = 0; i < num; ++i)
                        ASSERT_EQ (part.getSample (channels - 1, i), (float) values[(size_t) channels - 1][(size_t) (start + i)] / 32767.0f);
                }

                const auto sectionStart = length / 3;
                // The section reads through the reader without owning it, so the reader has to
                // outlive it.
                VlacSubSectionReader section (reader.get(), sectionStart, length - sectionStart);
                const auto fromSection = test::readFloat (section);

                for (int i = 0; i < section.lengthInSamples; ++i)
                    ASSERT_EQ (fromSection.getSample (0, i), (float) values[0][(size_t) (sectionStart + i)] / 32767.0f);
            }
        }
    }
}

TEST (VlacEncoding, WriterLimits)
{
    // A file beyond its block limit (2 here; 1,048,576 in use) cannot be
    // written: its offsets would wrap.
    juce::MemoryBlock bytes;
    {
        VantorLosslessAudioFormatWriter writer (new juce::MemoryOutputStream (bytes, false), 44100.0, 1, CheckWordSource (seed), 2);
        writer.setOptions (VlacEncoderOptions::getWritingPreset());
        juce::AudioSampleBuffer audio (1, 3 * 4096);
        audio.clear();
        // Going over the limit does not fail the write. The error shows only at the flush, so a
        // caller has to check that result.
        ASSERT_TRUE (writer.writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        EXPECT_FALSE (writer.flush());
        EXPECT_FALSE (writer.flush());
    }
    // Checked after the writer and its stream are gone: a refused file leaves no bytes at all, not
    // even a header.
    EXPECT_EQ (bytes.getSize(), 0u);

    BlockOffsetTable table;
    table.add (0);
    table.add (0xFFFFFFFFLL);
    EXPECT_FALSE (table.hasOverflowed());
    // The first offset that needs more than 32 bits is not stored: the size stays 2 and the
    // overflow flag tells of it.
    table.add (0x100000000LL);
    EXPECT_TRUE (table.hasOverflowed());
    EXPECT_EQ (table.size(), 2);

    // No write after the flush.
    juce::MemoryBlock small;
    VantorLosslessAudioFormatWriter writer (new juce::MemoryOutputStream (small, false), 44100.0, 1);
    // Flushing a writer that got no samples succeeds, and it still ends the writing.
    EXPECT_TRUE (writer.flush());
    const float sample = 0.5f;
    // JUCE's write takes a channel list that ends with a null pointer. The cast below passes the
    // float bits on unchanged.
    const float* channels[] = { &sample, nullptr };
    EXPECT_FALSE (writer.write (reinterpret_cast<const int**> (channels), 1));
}

TEST (VlacEncoding, LargeFilesGoThroughATemporaryFile)
{
    // A fresh folder each time, because the test counts the files in it.
    const auto folder = vantor::test::testHome().getChildFile ("large").getNonexistentSibling();
    folder.createDirectory();
    const auto target = folder.getChildFile ("big.ch1");

    const auto input = test::toFloat ({ test::structuredValues (9000, 1), test::structuredValues (9000, 2) });
    const auto expected = test::encode (input, 48000.0, {}, nullptr, seed);

    {
        VantorLosslessAudioFormatWriter writer (new juce::FileOutputStream (target), 48000.0, 2, CheckWordSource (seed));
        writer.setOptions (VlacEncoderOptions::getWritingPreset());
        // Announces 2^30 samples, though only 9000 follow: the announced size alone makes the
        // writer choose the temporary file, so the test stays small.
        writer.prepareForSize ((juce::int64) 1 << 30, 2);
        ASSERT_TRUE (writer.isUsingTemporaryFile());
        // The target, which its output stream has already created, and the temporary file beside
        // it. After the flush only the target is left.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);

        writer.writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
        EXPECT_TRUE (writer.flush());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    }

    // Loaded after the scope above has closed the output stream, so that all its bytes are on
    // disk.
    juce::MemoryBlock written;
    target.loadFileAsData (written);
    EXPECT_EQ (written, expected);
    folder.deleteRecursively();
}

// The bytes of two small files are frozen. VLAC_WRITE_GOLDEN=1 rewrites
// them (after a deliberate change of the encoder).
TEST (VlacEncoding, GoldenFiles)
{
    const juce::File data (CORVANE_SOURCE_DIR "/tests/sampler/data");
    const auto rewrite = juce::SystemStats::getEnvironmentVariable ("VLAC_WRITE_GOLDEN", {}) == "1";

    auto fullDynamics = VlacEncoderOptions::getWritingPreset (true);
    const struct
    {
        const char* name;
        juce::AudioSampleBuffer input;
        const VlacEncoderOptions* options;
    } cases[] = {
        { "structured_mono.vlac", test::toFloat ({ test::structuredValues (7000, 31) }), nullptr },
        { "structured_stereo_full_dynamics.vlac", test::toFloat ({ test::structuredValues (5000, 32), test::structuredValues (5000, 33) }), &fullDynamics },
    };

    for (const auto& c : cases)
    {
        // The fixed seed keeps the check words, and with them the frozen bytes, the same in every
        // run.
        const auto bytes = test::encode (c.input, 48000.0, {}, c.options, seed);
        const auto file = data.getChildFile (c.name);

        if (rewrite)
            file.replaceWithData (bytes.getData(), bytes.getSize());

        // After a rewrite this loads the bytes just written, so the comparison passes by itself;
        // the decoding below still tests them against the source.
        juce::MemoryBlock golden;
        ASSERT_TRUE (file.loadFileAsData (golden)) << c.name;
        EXPECT_EQ (bytes, golden) << c.name;

        // The frozen file decodes to its source (within a step of the
        // normalised quantiser for full dynamics).
        auto reader = test::openReader (golden);
        const auto decoded = test::readFloat (*reader, 0, c.input.getNumSamples());

        // Null options stand for the case without normalisation, where the tolerance of 0 demands
        // exact values.
        for (int ch = 0; ch < c.input.getNumChannels(); ++ch)
            for (int i = 0; i < c.input.getNumSamples(); ++i)
                ASSERT_NEAR (decoded.getSample (ch, i), c.input.getSample (ch, i), c.options != nullptr ? 1.0f / (16.0f * 32767.0f) : 0.0f) << c.name << " " << i;
    }
}

} // namespace
} // namespace vlac
