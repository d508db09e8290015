/*
 * Checks how a streaming sound reaches its samples, through a file of its own or an entry of a
 * shared monolith. The tests build sounds on real temporary audio files, drive the sound or its
 * file access directly, and compare the results with a plain read of the same file or with known
 * lengths and rates. A file sound has to be checked with checkFileReference before it counts as
 * present, and its readers open and close with the voice count, while the pool counts open
 * handles. Monolith sounds take their data from a VlacMonolithInfo, which must be filled from its
 * map first.
 */
#include "sampler/streaming/StreamingSamplerSound.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

namespace vantor
{
namespace
{

// The sounds are given a pointer to the pool held here. Those made inside a test body go out of
// scope before the fixture does, so the pool outlives them.
struct FileAccessFixture : public ::testing::Test
{
    juce::File write (const juce::String& name, int samples, int channels = 2)
    {
        return test::writeAudioFile (folder.getChildFile (name), test::makeRampAudio (channels, samples));
    }

    // The check belongs here because a new file sound reports itself missing until
    // checkFileReference has run, even when its file exists.
    StreamingSamplerSound::Ptr makeSound (const juce::File& f)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (f.getFullPathName(), &pool));
        s->checkFileReference();
        return s;
    }

    juce::File folder = test::makeTemporaryFolder ("access");
    StreamingSamplerSoundPool pool;
};

} // namespace

TEST_F (FileAccessFixture, NamesAndMissingStateFollowThePathGiven)
{
    const auto existing = write ("Piano.wav", 100);

    struct Case
    {
        juce::String name;
        const char* shortName;
        // Whether getFile() yields a real file object. This is separate from existence: Absent.wav
        // resolves, yet stays missing after the check.
        bool resolved;
        bool missingAfterCheck;
    };

    // The first entry shares its name with the file just written, but a bare name is not searched
    // for in the folder, so it stays missing. Only the full path finds that file.
    const Case cases[] = {
        { "Piano.wav", "Piano.wav", false, true },                                 // relative: kept as given
        { "C:\\Samples\\Keys\\Piano.wav", "Piano.wav", false, true },              // a Windows path here
        { existing.getFullPathName(), "Piano.wav", true, false },
        { folder.getChildFile ("Absent.wav").getFullPathName(), "Absent.wav", true, true },
    };

    for (const auto& c : cases)
    {
        StreamingSamplerSound sound (c.name, &pool);
        auto& access = sound.getFileAccess();

        EXPECT_EQ (access.getFileName (false), c.shortName) << c.name;
        EXPECT_EQ (access.getFileName (true), c.name) << c.name;
        EXPECT_EQ (access.getFile() != juce::File(), c.resolved) << c.name;
        // Holds for all four cases, the existing file included, since nothing has looked at the
        // disk yet.
        EXPECT_TRUE (sound.isMissing()) << c.name;

        sound.checkFileReference();
        EXPECT_EQ (sound.isMissing(), c.missingAfterCheck) << c.name;
        EXPECT_EQ (sound.getSampleStateAsString(), c.missingAfterCheck ? "Missing" : "Normal") << c.name;
    }
}

TEST_F (FileAccessFixture, MemoryMappingFollowsTheExtensionAsWritten)
{
    struct Case
    {
        const char* name;
        bool mapped;
    };

    // None of these files is written, so the answer rests on the path alone. Only the last
    // extension counts, and its case matters: "a.wav.flac" is judged as .flac, and in "x.wav/b"
    // the .wav belongs to the folder, leaving the file without an extension.
    for (const auto& c : { Case { "a.wav", true }, Case { "a.WAV", false }, Case { "a.aiff", true }, Case { "a.aif", true },
                           Case { "a.flac", false }, Case { "a.wav.flac", false }, Case { "x.wav/b", false } })
    {
        StreamingSamplerSound sound (folder.getChildFile (c.name).getFullPathName(), &pool);
        EXPECT_EQ (sound.getFileAccess().isMemoryMappingEnabled(), c.mapped) << c.name;
    }
}

TEST_F (FileAccessFixture, EveryFormatPlaysWhetherMappedOrNot)
{
    // ".WAV" and FLAC files have no memory map and are read through the plain
    // reader; ".wav" and ".aiff" through the map.
    for (const auto* name : { "mapped.wav", "upper.WAV", "mapped.aiff", "plain.flac" })
    {
        const auto file = write (name, 30000);
        const auto reference = test::readWholeFile (file);
        auto sound = makeSound (file);

        // A preload size of -1 loads the whole file, hence the 30000 samples expected below.
        sound->setPreloadSize (-1);
        const auto& preload = sound->getPreloadBuffer();

        ASSERT_EQ (preload.getNumSamples(), 30000) << name;
        ASSERT_TRUE (preload.isFloatingPoint());

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (test::floatValues (preload, c, 0, 30000), test::floatValues (reference, c, 0, 30000)) << name;

        // A streamed read past the preload asks for the map as well.
        sound->setPreloadSize (2000);
        // Counted as a playing voice for the length of the read, because closeReaders leaves the
        // readers alone while the count is above 0. The matching decrease follows the comparison.
        sound->increaseVoiceCount();
        vlac::VlacSampleBuffer streamed (true, 2, 4096);
        // Samples 20000 to 24095 lie well past the 2000 preloaded ones and inside the file's
        // 30000, so the preload cannot supply them.
        sound->fillSampleBuffer (streamed, 4096, 20000, 0);
        EXPECT_EQ (test::floatValues (streamed, 1, 0, 4096), test::floatValues (reference, 1, 20000, 4096)) << name;
        sound->decreaseVoiceCount();
    }
}

TEST_F (FileAccessFixture, ReversedReadMirrorsTheEndOfTheRange)
{
    const auto file = write ("rev.wav", 5000);
    const auto reference = test::readWholeFile (file);
    auto sound = makeSound (file);
    sound->setPreloadSize (2048);
    sound->setReversed (true);

    vlac::VlacSampleBuffer b (true, 2, 100);
    // On a reversed sound, position 0 means the file's last sample: index 0 gives sample 4999 and
    // index 99 gives sample 4900.
    sound->getFileAccess().readFromDisk (b, 0, 100, 0, true);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (b.getFloatReadPointer (c)[i], reference.getSample (c, 4999 - i)) << i;

    // The preload of a reversed sound starts at the end.
    EXPECT_EQ (sound->getPreloadBuffer().getFloatReadPointer (0)[0], reference.getSample (0, 4999));
    // The last of the 2048 preloaded samples is file sample 2952.
    EXPECT_EQ (sound->getPreloadBuffer().getFloatReadPointer (0)[2047], reference.getSample (0, 4999 - 2047));
}

TEST_F (FileAccessFixture, ReadersStayOpenWhileAVoiceStreams)
{
    auto sound = makeSound (write ("open.wav", 3000));
    auto& access = sound->getFileAccess();

    access.openReaders();
    EXPECT_TRUE (access.areReadersOpen());
    EXPECT_EQ (pool.getNumOpenFileHandles(), 1);

    access.increaseVoiceCount();
    // With one voice counted, this request leaves the readers open. The same call closes them once
    // the count is back at 0.
    access.closeReaders (true);
    EXPECT_TRUE (access.areReadersOpen());

    access.decreaseVoiceCount();
    access.closeReaders (true);
    EXPECT_FALSE (access.areReadersOpen());
    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);

    // The count never drops below 0, for voices and for open files.
    access.decreaseVoiceCount();
    EXPECT_EQ (access.getVoiceCount(), 0);
    pool.decreaseNumOpenFileHandles();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);

    // Scoped holders close what they leave open.
    {
        SampleFileAccess::ScopedReaderHolder holder (access);
        EXPECT_NE (access.getReader(), nullptr);
    }

    EXPECT_FALSE (access.areReadersOpen());
}

TEST_F (FileAccessFixture, MonolithReadersNeverClose)
{
    const auto set = test::writeMonolithSet (folder, "Mono", { test::makeMonolithSample (1, 1, 3000, 3) }, 0);
    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    // Comes before any sound is built on the info, as the sounds find their entry's name and
    // length through it.
    info->fillMetadataInfo (set.map);

    StreamingSamplerSound sound (info, 0, 0);
    auto& access = sound.getFileAccess();
    // Present without a call to checkFileReference, unlike a sound with its own file.
    EXPECT_FALSE (sound.isMissing());
    EXPECT_EQ (access.getFileName (true), "s0.wav");

    access.openReaders();
    // No voice is counted here, so a file sound would close its readers at this point.
    access.closeReaders (true);
    EXPECT_TRUE (access.areReadersOpen());
    EXPECT_EQ (access.getSampleLength(), 3000);
    EXPECT_FALSE (access.isStereo());

    // No writer for a monolith entry, and the stream is not leaked.
    EXPECT_EQ (access.createWriterFor (new juce::MemoryOutputStream()), nullptr);

    StreamingSamplerSound noEntry (info, 0, -1);
    EXPECT_TRUE (noEntry.isMissing());
    // The set has one entry, so index 5 points past the table. Opening readers then has to end
    // with length 0 and a null reader.
    StreamingSamplerSound outside (info, 0, 5);
    outside.getFileAccess().openReaders();
    EXPECT_EQ (outside.getFileAccess().getSampleLength(), 0);
    EXPECT_EQ (outside.getFileAccess().getReader(), nullptr);
}

// A monolith entry's length, channels and rate come from its map and mapped
// file before any reader is made, and are what the reader says once made: an
// entry that claims more than its file holds is cut at the file's end.
TEST_F (FileAccessFixture, AMonolithEntryKnowsWhatItsReaderWillSayBeforeItIsMade)
{
    auto mono = test::writeMonolithSet (folder, "Short", { test::makeMonolithSample (1, 1, 3000, 3), test::makeMonolithSample (1, 1, 2000, 4) }, 0);
    // The entry was written with 2000 samples. The false length has to be in the map before
    // fillMetadataInfo reads it.
    mono.map.getChild (1).setProperty ("MonolithLength", 99999, nullptr);
    const auto stereo = test::writeMonolithSet (folder, "Wide", { test::makeMonolithSample (1, 2, 1500, 5) }, 0, 48000.0);

    VlacMonolithInfo::Ptr monoInfo (new VlacMonolithInfo (mono.files));
    monoInfo->fillMetadataInfo (mono.map);
    VlacMonolithInfo::Ptr stereoInfo (new VlacMonolithInfo (stereo.files));
    stereoInfo->fillMetadataInfo (stereo.map);

    // The file's samples from the second entry's offset on (its last block
    // may hold more than the entry wrote).
    ASSERT_NE (monoInfo->getMappedReader (0), nullptr);
    const auto heldAfterFirst = monoInfo->getMappedReader (0)->lengthInSamples - 3000;
    // These bounds keep the second case meaningful: the file must hold at least the 2000 samples
    // written, and fewer than the 99999 claimed, or nothing would be cut.
    ASSERT_GE (heldAfterFirst, 2000);
    ASSERT_LT (heldAfterFirst, 99999);

    struct Case
    {
        const char* name;
        VlacMonolithInfo::Ptr info;
        int sampleIndex;
        juce::int64 length;
        bool stereo, hasReader;
        double rate;
    };

    const Case cases[] = {
        { "the first entry", monoInfo, 0, 3000, false, true, 44100.0 },
        { "an entry claiming more than its file holds", monoInfo, 1, heldAfterFirst, false, true, 44100.0 },
        { "a stereo entry", stereoInfo, 0, 1500, true, true, 48000.0 },
        { "an index outside the table", monoInfo, 5, 0, false, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StreamingSamplerSound sound (c.info, 0, c.sampleIndex);
        auto& access = sound.getFileAccess();

        // Run once before any reader exists and once after openReaders, so both states must give
        // the same answers.
        const auto expectAsStored = [&]
        {
            EXPECT_EQ (access.getSampleLength(), c.length);

            if (c.hasReader)
            {
                EXPECT_EQ (sound.isStereo(), c.stereo);
            }

            // Starting at -1, which no case expects, shows up a call that returns true without
            // filling in the values.
            double rate = -1.0;
            juce::int64 length = -1;
            EXPECT_EQ (access.getReaderProperties (rate, length), c.hasReader);

            if (c.hasReader)
            {
                EXPECT_EQ (rate, c.rate);
                EXPECT_EQ (length, c.length);
            }
        };

        expectAsStored();
        // Asking for length, channels and rate must not open a reader as a side effect.
        EXPECT_FALSE (access.areReadersOpen()) << "nothing read yet";

        access.openReaders();
        // Also true for the index outside the table: the readers count as open although
        // getReader() returns null there.
        ASSERT_TRUE (access.areReadersOpen());
        expectAsStored();

        if (auto* reader = access.getReader())
        {
            EXPECT_EQ (reader->lengthInSamples, c.length);
            EXPECT_EQ ((int) reader->numChannels, c.stereo ? 2 : 1);
            EXPECT_EQ (reader->sampleRate, c.rate);
        }
        else
        {
            EXPECT_FALSE (c.hasReader);
        }
    }
}

// A preload copied from a span another sound of the monolith decoded reads
// nothing from the file, yet the sound streams past it: its reader is made
// as the preload is set (the loading thread), not by its first read, which
// in an offline render is the render thread.
TEST_F (FileAccessFixture, APreloadCopiedFromAnotherSoundsDecodeOpensTheReader)
{
    const auto set = test::writeMonolithSet (folder, "Copied", { test::makeMonolithSample (1, 1, 3000, 7) }, 0);
    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    info->fillMetadataInfo (set.map);
    // Stays in scope to the end of the test, so both sounds read their preload while decoded spans
    // are being kept.
    const VlacMonolithInfo::KeepingDecodedSpans keeping (info.get());

    StreamingSamplerSound decoding (info, 0, 0);
    vlac::VlacSampleBuffer first (false, 1, 1000);
    decoding.getFileAccess().readPreloadFromDisk (first, 1000, 0);
    ASSERT_TRUE (decoding.getFileAccess().areReadersOpen()) << "read from the file";

    StreamingSamplerSound copying (info, 0, 0);
    vlac::VlacSampleBuffer second (false, 1, 1000);
    // Asks for the same 1000 samples from position 0 as the first sound, so the span already
    // decoded covers the whole request.
    copying.getFileAccess().readPreloadFromDisk (second, 1000, 0);
    EXPECT_TRUE (copying.getFileAccess().areReadersOpen());

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (second.getInt16ReadPointer (0)[i], first.getInt16ReadPointer (0)[i]) << "sample " << i;
}

TEST_F (FileAccessFixture, WritersMatchTheFilesFormat)
{
    auto sound = makeSound (write ("w.wav", 1000));
    auto writer = sound->getFileAccess().createWriterFor (new juce::MemoryOutputStream());
    ASSERT_NE (writer, nullptr);
    EXPECT_EQ (writer->getFormatName(), "WAV file");
    EXPECT_EQ (writer->getNumChannels(), 2);
    // The writer takes its channels and rate from the sound's own file, here two channels at
    // 44100.
    EXPECT_EQ (writer->getSampleRate(), 44100.0);

    // The extension is compared as written.
    auto upper = makeSound (write ("w.WAV", 1000));
    // The file itself is valid WAV data. Only the upper-case extension makes the result null, just
    // as it rules out memory mapping.
    EXPECT_EQ (upper->getFileAccess().createWriterFor (new juce::MemoryOutputStream()), nullptr);
}

} // namespace vantor
