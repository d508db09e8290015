// The stream, memory-mapped and sub-section readers and the format object.

#include "tests/sampler/vlac/VlacTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vlac
{
namespace
{

struct Material
{
    Material (int length, int numChannels, int seed)
    {
        for (int c = 0; c < numChannels; ++c)
            values.push_back (test::structuredValues (length, seed + c));

        bytes = test::encode (test::toFloat (values));
    }

    float at (int channel, int index) const { return (float) values[(size_t) channel][(size_t) index] / 32767.0f; }

    std::vector<std::vector<int16_t>> values;
    juce::MemoryBlock bytes;
};

TEST (VlacReaders, RandomAccessAndSequentialReads)
{
    const Material mono (3 * 4096, 1, 3);
    auto* stream = new test::SeekCountingStream (mono.bytes);
    VantorLosslessAudioFormatReader reader (stream);

    // Two reads in a row from the start never seek.
    auto first = test::readFloat (reader, 0, 4096);
    auto second = test::readFloat (reader, 4096, 4096);
    EXPECT_EQ (stream->seeks, 0);
    EXPECT_EQ (first.getSample (0, 4095), mono.at (0, 4095));
    EXPECT_EQ (second.getSample (0, 0), mono.at (0, 4096));

    // Samples 5000 to 5099 come from block 1 (its samples 904 to 1003).
    const auto part = test::readFloat (reader, 5000, 100);
    EXPECT_EQ (stream->seeks, 1);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (part.getSample (0, i), mono.at (0, 5000 + i)) << i;
}

TEST (VlacReaders, StereoIntoOneChannelGivesChannelZero)
{
    const Material stereo (2 * 4096, 2, 11);
    auto reader = test::openReader (stereo.bytes);
    ASSERT_EQ (reader->numChannels, 2u);

    std::vector<float> left (6000, 9.0f);
    float* channels[] = { left.data() };
    ASSERT_TRUE (reader->read (channels, 1, 100, 6000));

    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ (left[(size_t) i], stereo.at (0, 100 + i)) << i;

    // Only the right channel asked for: channel 1.
    std::vector<float> right (50, 9.0f);
    float* onlyRight[] = { nullptr, right.data() };
    ASSERT_TRUE (reader->read (onlyRight, 2, 4000, 50));
    EXPECT_EQ (right[20], stereo.at (1, 4020));
}

TEST (VlacReaders, SubSectionsOfAMonolith)
{
    const Material monolith (60000, 2, 5);
    auto source = test::openReader (monolith.bytes);

    VlacSubSectionReader section (source.get(), 50000, 1000);
    EXPECT_EQ (section.lengthInSamples, 1000);
    EXPECT_EQ (section.numChannels, 2u);
    EXPECT_EQ (section.sampleRate, 44100.0);

    // A read of 1200 clears the 200 samples after the section.
    juce::AudioSampleBuffer out (2, 1200);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.5f, 1200);

    section.read (&out, 0, 1200, 0, true, true);

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), monolith.at (0, 50000 + i)) << i;
        ASSERT_EQ (out.getSample (1, i), monolith.at (1, 50000 + i)) << i;
    }

    EXPECT_EQ (out.getMagnitude (1000, 200), 0.0f);

    // The length is clamped to what the source holds (15 blocks).
    EXPECT_EQ (VlacSubSectionReader (source.get(), 59000, 5000).lengthInSamples, 15 * 4096 - 59000);

    // 16-bit reads into a sample buffer: a negative start reads silence
    // first, a start inside the destination goes there.
    VlacSampleBuffer buffer (false, 2, 300);
    for (int c = 0; c < 2; ++c)
        std::fill (buffer.getInt16WritePointer (c), buffer.getInt16WritePointer (c) + 300, (int16_t) 77);

    ASSERT_TRUE (section.readIntoSampleBuffer (buffer, 100, 150, -50));

    EXPECT_EQ (buffer.getInt16ReadPointer (0)[99], 77);
    EXPECT_EQ (buffer.getInt16ReadPointer (0)[100], 0);
    EXPECT_EQ (buffer.getInt16ReadPointer (1)[149], 0);
    EXPECT_EQ (buffer.getInt16ReadPointer (0)[150], monolith.values[0][50000]);
    EXPECT_EQ (buffer.getInt16ReadPointer (1)[249], monolith.values[1][50099]);
    EXPECT_EQ (buffer.getInt16ReadPointer (0)[250], 77);
    EXPECT_FALSE (buffer.usesOneChannelForBoth());

    // Beyond the section's end: silence.
    ASSERT_TRUE (section.readIntoSampleBuffer (buffer, 0, 300, 900));
    EXPECT_EQ (buffer.getInt16ReadPointer (0)[99], monolith.values[0][50999]);
    EXPECT_EQ (buffer.getInt16ReadPointer (0)[100], 0);

    // A mono destination is marked as holding one channel's data.
    VlacSampleBuffer mono (true, 1, 10);
    ASSERT_TRUE (section.readIntoSampleBuffer (mono, 0, 10, 0));
    EXPECT_TRUE (mono.usesOneChannelForBoth());
    EXPECT_EQ (mono.getFloatReadPointer (0)[3], monolith.at (0, 50003));
}

class VlacMappedReaders : public ::testing::Test
{
protected:
    juce::File write (const juce::String& name, const void* data, size_t size)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    }

    std::unique_ptr<VlacMemoryMappedAudioFormatReader> map (const juce::File& f)
    {
        VantorLosslessAudioFormat format;
        return std::unique_ptr<VlacMemoryMappedAudioFormatReader> (
            dynamic_cast<VlacMemoryMappedAudioFormatReader*> (format.createMemoryMappedReader (f)));
    }

    juce::File folder = vantor::test::testHome().getChildFile ("mapped").getNonexistentSibling();

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F (VlacMappedReaders, ReadOnlyWithinTheMappedSection)
{
    const Material stereo (10 * 4096, 2, 21);
    auto reader = map (write ("m.ch1", stereo.bytes.getData(), stereo.bytes.getSize()));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 10 * 4096);
    EXPECT_EQ (reader->numChannels, 2u);

    juce::AudioSampleBuffer out (2, 100);
    out.clear();

    // Nothing mapped yet.
    EXPECT_FALSE (reader->read (&out, 0, 100, 0, true, true));

    ASSERT_TRUE (reader->mapSectionOfFile ({ 9000, 13000 }));
    EXPECT_EQ (reader->getMappedSection(), juce::Range<juce::int64> (8192, 16384));

    ASSERT_TRUE (reader->read (&out, 0, 100, 12000, true, true));
    EXPECT_EQ (out.getSample (0, 0), stereo.at (0, 12000));
    EXPECT_EQ (out.getSample (1, 99), stereo.at (1, 12099));

    // Outside the section: false, destination untouched.
    out.clear();
    EXPECT_FALSE (reader->read (&out, 0, 100, 100, true, true));
    EXPECT_EQ (out.getMagnitude (0, 100), 0.0f);

    // To the end of the file, and a 16-bit read through a sub-section.
    ASSERT_TRUE (reader->mapSectionOfFile ({ 30000, 10 * 4096 }));
    VlacSubSectionReader section (reader.get(), 30000, 5000);
    VlacSampleBuffer buffer (false, 2, 5000);
    ASSERT_TRUE (section.readIntoSampleBuffer (buffer, 0, 5000, 0));

    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (buffer.getInt16ReadPointer (1)[i], stereo.values[1][(size_t) (30000 + i)]) << i;

    float value[2] = { 1.0f, 1.0f };
    reader->getSample (100, value);
    EXPECT_EQ (value[1], 0.0f);
}

TEST_F (VlacMappedReaders, RawFiles)
{
    test::Bytes raw;
    raw.u8 (1);

    for (int i = 0; i < 3000; ++i)
        raw.s16 (i - 1500);

    auto reader = map (write ("raw.ch2", raw.data.data(), raw.size()));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 3000);
    ASSERT_TRUE (reader->mapEntireFile());

    auto out = test::readFloat (*reader, 2990, 20);
    EXPECT_EQ (out.getSample (0, 9), 1499.0f / 32767.0f);
    EXPECT_EQ (out.getMagnitude (0, 10, 10), 0.0f);

    // A start far before the file (JUCE's read never passes one; a caller
    // of readSamples may): silence.
    std::vector<float> before (100, 9.0f);
    float* beforeChannels[] = { before.data() };
    EXPECT_TRUE (reader->readSamples (reinterpret_cast<int* const*> (beforeChannels), 1, 0, -((juce::int64) 1 << 31), 100));
    EXPECT_EQ (std::count (before.begin(), before.end(), 0.0f), 100);

    // A mono source fills both channels of a stereo 16-bit destination.
    VlacSubSectionReader section (reader.get(), 1000, 500);
    VlacSampleBuffer buffer (false, 2, 500);
    ASSERT_TRUE (section.readIntoSampleBuffer (buffer, 0, 500, 0));
    EXPECT_EQ (buffer.getInt16ReadPointer (0)[0], -500);
    EXPECT_EQ (buffer.getInt16ReadPointer (1)[499], -1);
}

TEST_F (VlacMappedReaders, DamagedOffsetsFailTheMapping)
{
    const Material mono (3 * 4096, 1, 2);
    auto bytes = mono.bytes;

    // Block 2 before block 1.
    static_cast<uint8_t*> (bytes.getData())[19] = 0;
    static_cast<uint8_t*> (bytes.getData())[20] = 0;
    auto reader = map (write ("bad.vlac", bytes.getData(), bytes.getSize()));
    ASSERT_NE (reader, nullptr);

    EXPECT_FALSE (reader->mapSectionOfFile ({ 4096, 5000 }));

    VlacSubSectionReader section (reader.get(), 0, 8000);
    VlacSampleBuffer buffer (true, 1, 100);
    buffer.getFloatWritePointer (0)[5] = 3.0f;
    EXPECT_FALSE (section.readIntoSampleBuffer (buffer, 0, 100, 4096));
    EXPECT_EQ (buffer.getFloatReadPointer (0)[5], 0.0f);
}

// A monolith cut short (an interrupted copy), read through a sub-section's
// own read state with the heap handing out garbage (glibc's perturbation):
// up to the cut the samples are the material's, after it silence; no byte
// the file does not hold reaches the output.
TEST_F (VlacMappedReaders, TruncatedMonolithsReadNoUnsetBytes)
{
    const Material stereo (3 * 4096, 2, 5);
    const auto full = (int) stereo.bytes.getSize();

    struct Perturbed
    {
        Perturbed() { mallopt (M_PERTURB, 0x5a); }
        ~Perturbed() { mallopt (M_PERTURB, 0); }
    };

    for (const int cut : { full - 1, full - 2, full - 3, full - 700, full - 4000, full * 3 / 4 })
    {
        SCOPED_TRACE (cut);
        auto reader = map (write ("cut.ch1", stereo.bytes.getData(), (size_t) cut));
        ASSERT_NE (reader, nullptr);
        ASSERT_TRUE (reader->mapSectionOfFile ({ 0, 3 * 4096 }));

        const Perturbed perturbed;
        VlacSubSectionReader section (reader.get(), 0, 3 * 4096);
        VlacSampleBuffer buffer (false, 2, 3 * 4096);

        for (int c = 0; c < 2; ++c)
            std::fill (buffer.getInt16WritePointer (c), buffer.getInt16WritePointer (c) + 3 * 4096, (int16_t) 0x5a5a);

        section.readIntoSampleBuffer (buffer, 0, 3 * 4096, 0);

        for (int c = 0; c < 2; ++c)
        {
            int firstSilent = 3 * 4096;

            for (int i = 0; i < 3 * 4096; ++i)
            {
                const auto v = buffer.getInt16ReadPointer (c)[i];

                if (i < firstSilent && v != stereo.values[(size_t) c][(size_t) i])
                    firstSilent = i;

                if (i >= firstSilent)
                    ASSERT_EQ (v, 0) << c << " " << i;
            }

            // What lies wholly before the cut is read.
            EXPECT_GE (firstSilent, cut > full / 2 ? 4096 : 0) << c;
        }
    }
}

// A streaming buffer is reused for sample after sample: what a read leaves
// in it describes the new data only. First a mono version-3 block with shift
// 8 (a range, one channel standing for both), then stereo data without
// shifts from each kind of source.
TEST_F (VlacMappedReaders, ReusedBuffersKeepNothingOfTheirLastRead)
{
    const auto shiftedMono = [] {
        auto b = test::vlacHeader (3, 1, { 0 });
        b.append (test::blockStart (3, 0x08080808)).cycle (0x30, 4096);

        for (int i = 0; i < 4096; ++i)
            b.s16 (256);

        return b;
    }();

    const auto left = test::structuredValues (4096, 51), right = test::structuredValues (4096, 52);

    auto version2 = test::vlacHeader (2, 2, { 0 });
    for (const auto* values : { &left, &right })
    {
        version2.append (test::blockStart (2)).cycle (0x30, 4096);

        for (auto v : *values)
            version2.s16 (v);
    }

    test::Bytes raw;
    raw.u8 (0);
    for (int i = 0; i < 4096; ++i)
        raw.s16 (left[(size_t) i]).s16 (right[(size_t) i]);

    const auto rawFile = write ("raw.ch1", raw.data.data(), raw.size());
    auto mappedRaw = map (rawFile);
    ASSERT_NE (mappedRaw, nullptr);
    ASSERT_TRUE (mappedRaw->mapEntireFile());
    VlacSubSectionReader mappedRawSection (mappedRaw.get(), 0, 4096);

    auto streamVersion2 = test::openReader (version2);
    auto streamRaw = test::openReader (raw);

    const struct
    {
        const char* name;
        std::function<bool (VlacSampleBuffer&)> read;
    } sources[] = {
        { "version-2 stream", [&] (VlacSampleBuffer& b) { return streamVersion2->readIntoSampleBuffer (b, 0, 0, 4096); } },
        { "raw stream", [&] (VlacSampleBuffer& b) { return streamRaw->readIntoSampleBuffer (b, 0, 0, 4096); } },
        { "raw mapped", [&] (VlacSampleBuffer& b) { return mappedRawSection.readIntoSampleBuffer (b, 0, 4096, 0); } },
    };

    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.name);
        VlacSampleBuffer buffer (false, 2, 4096);
        ASSERT_TRUE (test::openReader (shiftedMono)->readIntoSampleBuffer (buffer, 0, 0, 4096));
        ASSERT_EQ (buffer.getNormalisationRanges().size(), 1);
        ASSERT_TRUE (buffer.usesOneChannelForBoth());

        ASSERT_TRUE (source.read (buffer));
        EXPECT_TRUE (buffer.getNormalisationRanges().isEmpty());
        EXPECT_FALSE (buffer.usesOneChannelForBoth());

        std::vector<float> l (4096), r (4096);
        float* out[] = { l.data(), r.data() };
        buffer.convertToFloat (out, 2, 0, 4096);

        for (int i = 0; i < 4096; ++i)
        {
            ASSERT_EQ (l[(size_t) i], (float) left[(size_t) i] / 32767.0f) << i;
            ASSERT_EQ (r[(size_t) i], (float) right[(size_t) i] / 32767.0f) << i;
        }
    }
}

// The sounds of a monolith read through sub-section readers over its one
// mapped reader, on the loading thread while the message thread preloads
// others: each sub-section decodes on its own, so every read, on whichever
// thread, gives its own section's samples.
class VlacMappedReaderThreads : public VlacMappedReaders {};

TEST_F (VlacMappedReaderThreads, SubSectionsReadOnThreadsOfTheirOwn)
{
    constexpr int numThreads = 4;
    constexpr int sectionLength = 15000;
    const Material stereo (numThreads * sectionLength, 2, 41);
    auto reader = map (write ("shared.ch1", stereo.bytes.getData(), stereo.bytes.getSize()));
    ASSERT_NE (reader, nullptr);
    ASSERT_TRUE (reader->mapEntireFile());

    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&, t]
        {
            const auto sectionStart = t * sectionLength;
            VlacSubSectionReader section (reader.get(), sectionStart, sectionLength);
            VlacSampleBuffer sixteen (false, 2, 1000);
            juce::AudioSampleBuffer floats (2, 1000);
            juce::Random random (t);

            for (int k = 0; k < 200; ++k)
            {
                // Runs of reads in order (as streaming does), then a jump.
                auto position = random.nextInt (sectionLength - 5000);

                for (int run = 0; run < 4; ++run, position += 1000)
                {
                    if (t % 2 == 0)
                        section.readIntoSampleBuffer (sixteen, 0, 1000, position);
                    else
                        section.read (&floats, 0, 1000, position, true, true);

                    for (int c = 0; c < 2; ++c)
                    {
                        for (int i = 0; i < 1000; ++i)
                        {
                            const auto expected = stereo.values[(size_t) c][(size_t) (sectionStart + position + i)];
                            const auto matches = t % 2 == 0 ? sixteen.getInt16ReadPointer (c)[i] == expected
                                                            : floats.getSample (c, i) == (float) expected / 32767.0f;

                            if (! matches)
                                ++mismatches;
                        }
                    }
                }
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (mismatches.load(), 0);
}

TEST (VlacFormat, FileTypesAndObjects)
{
    VantorLosslessAudioFormat format;
    EXPECT_EQ (format.getFormatName(), "VLAC");
    EXPECT_EQ (format.getFileExtensions(), juce::StringArray ({ ".vlac", ".ch1", ".ch2", ".ch3", ".ch4", ".ch5" }));
    EXPECT_EQ (format.getPossibleBitDepths(), juce::Array<int> (16));
    EXPECT_EQ (format.getQualityOptions(), juce::StringArray ("EncodeMode"));

    const struct { const char* name; bool handled; } files[] = {
        { "a.vlac", true }, { "a.ch3", true }, { "a.ch1", true }, { "a.VLAC", false }, { "a.wav", false },
    };

    for (const auto& f : files)
        EXPECT_EQ (format.canHandleFile (juce::File ("/tmp").getChildFile (f.name)), f.handled) << f.name;

    juce::MemoryOutputStream out;
    EXPECT_EQ (format.createWriterFor (&out, 44100.0, 3, 16, {}, 0), nullptr);
}

// Tells when it is deleted.
struct WatchedStream : public juce::MemoryInputStream
{
    // An empty block has no data to copy: the stream then reads a static empty text.
    WatchedStream (const juce::MemoryBlock& data, bool& deletedFlag)
        : juce::MemoryInputStream (data.isEmpty() ? "" : data.getData(), data.getSize(), ! data.isEmpty()),
          deleted (deletedFlag) {}
    ~WatchedStream() override { deleted = true; }

    bool& deleted;
};

juce::MemoryBlock encodedWith (juce::AudioFormat& format, const juce::AudioSampleBuffer& audio)
{
    juce::MemoryBlock data;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (data, false), 44100.0,
                                                                             (unsigned int) audio.getNumChannels(), 16, {}, 0));
    EXPECT_NE (writer, nullptr);

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());

    writer.reset();
    return data;
}

// Bytes of a seeded random source whose first byte is the given version
// byte (0 and 1 would make them a raw VLAC file, which has no header).
juce::MemoryBlock randomBytes (int seed, uint8_t first, size_t size = 5000)
{
    juce::MemoryBlock data (size);
    juce::Random r (seed);

    for (size_t i = 0; i < size; ++i)
        data[i] = (char) r.nextInt (256);

    data[0] = (char) first;
    return data;
}

// The format refuses a stream without a VLAC header, so that a format
// manager that lists it first still finds the format the data is in. The
// stream is deleted only when the caller asks for it.
TEST (VlacFormat, StreamsOfOtherContentAreRefused)
{
    const auto audio = test::toFloat ({ test::structuredValues (6000, 5), test::structuredValues (6000, 9) });
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;

    const struct
    {
        const char* name;
        juce::MemoryBlock data;
    } foreign[] = {
        { "WAV", encodedWith (wav, audio) },
        { "FLAC", encodedWith (flac, audio) },
        { "random, version byte 2", randomBytes (1, 2) },
        { "random, version byte 3", randomBytes (2, 3) },
        { "random, version byte 200", randomBytes (3, 200) },
        { "text", juce::MemoryBlock ("not audio", 9) },
        { "empty", juce::MemoryBlock() },
    };

    VantorLosslessAudioFormat format;

    for (const auto& f : foreign)
    {
        SCOPED_TRACE (f.name);

        for (const bool deleteOnFailure : { true, false })
        {
            bool deleted = false;
            auto* stream = new WatchedStream (f.data, deleted);
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream, deleteOnFailure));
            EXPECT_EQ (reader, nullptr);
            EXPECT_EQ (deleted, deleteOnFailure);

            if (! deleted)
                delete stream;
        }
    }

    // A manager that asks VLAC first gets the WAV and FLAC readers, and a
    // VLAC reader for VLAC data.
    juce::AudioFormatManager formats;
    formats.registerFormat (new VantorLosslessAudioFormat(), false);
    formats.registerBasicFormats();

    const struct
    {
        const juce::MemoryBlock& data;
        juce::String formatName;
    } expected[] = {
        { foreign[0].data, wav.getFormatName() },
        { foreign[1].data, flac.getFormatName() },
        { test::encode (audio), "VLAC" },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.formatName);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (e.data, true)));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), e.formatName);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_GE (reader->lengthInSamples, 6000);
    }

    // A valid VLAC stream is kept by its reader either way.
    for (const bool deleteOnFailure : { true, false })
    {
        bool deleted = false;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new WatchedStream (test::encode (audio), deleted), deleteOnFailure));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_FALSE (deleted);
        reader.reset();
        EXPECT_TRUE (deleted);
    }
}

} // namespace
} // namespace vlac
