// Multi-part sample archives, written by the tests, extracted into a folder:
// whole or not at all, never through a link out of the folder.

#include "core/files/FileTransaction.h"
#include "sampler/vlac/VlacArchiver.h"
#include "tests/sampler/vlac/ArchiveTestSupport.h"
#include "tests/sampler/vlac/VlacTestSupport.h"
#include "tests/support/files/FileListing.h"
#include "tests/support/TestSupport.h"
#include "tests/support/files/TildeNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <linux/fs.h>
 #include <sys/ioctl.h>
 #include <unistd.h>
#endif

namespace vlac
{
namespace
{

using test::Bytes;
using test::makeFlac;
using test::TestArchive;
using vantor::test::listFiles;
using A = VlacArchiver;

// Keeps the messages in order, one list for each kind. The lists grow over several extractions, so
// a test that extracts again resets the recorder first.
struct Recorder : public VlacArchiver::Listener
{
    void reportStatus (const juce::String& t) override { status.add (t); }
    void reportDetail (const juce::String& t) override { detail.add (t); }
    void reportError (const juce::String& t) override { errors.add (t); }

    juce::StringArray status, detail, errors;
};

// Expected values come from the decoded FLAC, not from the float source, so the rounding to 16
// bits is already in them.
juce::AudioSampleBuffer decodeFlac (const juce::MemoryBlock& block)
{
    juce::FlacAudioFormat flac;
    // The stream reads the block without copying it, so the block must outlive the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (block, false), true));
    return test::readFloat (*reader);
}

// A missing file reads as an empty string, so comparing with a text also checks that the file is
// there.
juce::String contentOf (const juce::File& f)
{
    return f.loadFileAsString();
}

// Months count from 0 in juce::Time. OverwriteModes sets its existing files a year before or after
// this moment.
const juce::Time archivedTime (2020, 0, 1, 12, 0);

// Gives each test an empty source folder for the parts and an empty target folder. A test writes
// an archive into the source, runs extract() and then looks at the target, the recorder and the
// cancelled flag.
class SampleArchives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source.createDirectory();
        target.createDirectory();
        // The two sounds differ in length, channels and sample rate, so a mix-up between the
        // monoliths shows.
        tone = test::toFloat ({ test::structuredValues (30000, 61), test::structuredValues (30000, 62) });
        toneFlac = makeFlac (tone);
        shortFlac = makeFlac (test::toFloat ({ test::structuredValues (3000, 63) }), 48000.0);
    }

    void TearDown() override
    {
        source.deleteRecursively();
        target.deleteRecursively();
    }

    // Runs a new archiver on the first part. The thread is what the archiver asks whether to stop;
    // without one, the extraction runs to its end or to an error.
    bool extract (const juce::File& first, int mode = 2, bool fullDynamics = false, juce::Thread* thread = nullptr)
    {
        VlacArchiver archiver (thread);
        archiver.setListener (listener != nullptr ? listener : &recorder);

        VlacArchiver::ExtractionOptions options;
        options.overwriteMode = mode;
        options.supportFullDynamics = fullDynamics;
        options.sourceFile = first;
        options.targetDirectory = target;
        options.progress = &progress;
        options.partProgress = &partProgress;
        options.totalProgress = &totalProgress;

        // Comes after the defaults, so a test can replace each of them. The function stays set for
        // later extractions until the test assigns another.
        if (adjustOptions)
            adjustOptions (options);

        const auto result = archiver.extractSampleData (options);
        cancelled = archiver.wasCancelled();
        return result;
    }

    // Files standing in the target folder before an extraction.
    void fillTarget()
    {
        target.getChildFile ("M.ch1").replaceWithText ("an installed monolith");
        // create() also makes the Images folder, which has to exist before the text can be
        // written.
        target.getChildFile ("Images/logo.txt").create();
        target.getChildFile ("Images/logo.txt").replaceWithText ("an installed logo");
    }

    // The standard archive: a header file, an additional file and the tone
    // split over three parts, then a short mono monolith.
    TestArchive standardArchive()
    {
        // The first part holds the metadata, both small files and 1000 bytes of the tone; the
        // second holds the middle of the tone; the third holds its last 500 bytes, the whole short
        // monolith and the end flag.
        TestArchive a;
        a.metadata ("{\"Name\": \"Lib\", \"Version\": \"1.0.0\"}")
            .headerFile ("header bytes\n")
            .additionalFile ("Images/logo.txt", "a logo")
            .monolith ("Lib.ch1", archivedTime, toneFlac, { 1000, toneFlac.getSize() - 500 })
            .monolith ("Short.ch2", archivedTime, shortFlac)
            .end();
        return a;
    }

    // A failed ASSERT leaves just this helper, and the calling test goes on.
    void expectMonolith (const juce::File& file, const juce::AudioSampleBuffer& flacSource, double rate)
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFileName();
        VantorLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ ((int) reader->numChannels, flacSource.getNumChannels());
        // The length is rounded up to blocks of 4096 samples: 30000 samples become 8 blocks, or
        // 32768, and 3000 become 4096.
        EXPECT_EQ (reader->lengthInSamples, (flacSource.getNumSamples() + 4095) / 4096 * 4096);

        // Reads the source's length, which leaves the padding of the last block out of the
        // comparison.
        const auto decoded = test::readFloat (*reader, 0, flacSource.getNumSamples());

        // Allows a difference of one 16-bit step, with a little room for float rounding.
        for (int c = 0; c < flacSource.getNumChannels(); ++c)
            for (int i = 0; i < flacSource.getNumSamples(); ++i)
                ASSERT_NEAR (decoded.getSample (c, i), flacSource.getSample (c, i), 1.0001f / 32767.0f) << c << ":" << i;
    }

    // A name not yet taken keeps the folders of one test apart from what others left behind.
    juce::File source = vantor::test::testHome().getChildFile ("archives").getNonexistentSibling();
    // Built from source, which therefore must be declared first. Both folders share a parent,
    // where DamagedArchivesFail looks for files that got out.
    juce::File target = source.getSiblingFile (source.getFileName() + "-target");
    Recorder recorder;
    // Null means that the recorder listens.
    VlacArchiver::Listener* listener = nullptr;
    std::function<void (VlacArchiver::ExtractionOptions&)> adjustOptions;
    bool cancelled = false;
    // Atomic because the extraction writes them while another thread may read, as in
    // ProgressIsReadWhileExtracting.
    std::atomic<double> progress { 0.0 }, partProgress { 0.0 }, totalProgress { 0.0 };

    juce::AudioSampleBuffer tone;
    juce::MemoryBlock toneFlac, shortFlac;
};

TEST_F (SampleArchives, ExtractsAnArchiveSplitOverThreeParts)
{
    const auto first = standardArchive().write (source);
    ASSERT_TRUE (extract (first));
    EXPECT_TRUE (recorder.errors.isEmpty()) << recorder.errors.joinIntoString ("\n");

    // A header file has no name in the archive; its content lands in header.dat.
    EXPECT_EQ (contentOf (target.getChildFile ("header.dat")), "header bytes\n");
    EXPECT_EQ (contentOf (target.getChildFile ("Images/logo.txt")), "a logo");
    expectMonolith (target.getChildFile ("Lib.ch1"), decodeFlac (toneFlac), 44100.0);
    expectMonolith (target.getChildFile ("Short.ch2"), decodeFlac (shortFlac), 48000.0);

    // Nothing else: no scratch or staged file stays behind.
    juce::StringArray names;

    for (const auto& f : target.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (target));

    // Sorting minds case, so capitals come first and header.dat ends the list.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Images/logo.txt", "Lib.ch1", "Short.ch2", "header.dat" }));

    // contains() compares whole strings, so the leading spaces of the messages below count too.
    EXPECT_TRUE (recorder.detail.contains ("New Part Library.vpk2"));
    EXPECT_TRUE (recorder.detail.contains ("New Part Library.vpk3"));
    EXPECT_TRUE (recorder.detail.contains ("  Reading Monolith Lib.ch1"));
    EXPECT_TRUE (recorder.detail.contains ("    Samplerate: 48000.0"));
    EXPECT_TRUE (recorder.status.contains ("Decompressing Short.ch2"));
    EXPECT_EQ (progress, 1.0);
    // Two thirds stand for two of the three parts.
    EXPECT_GT (totalProgress, 2.0 / 3.0);

    VlacArchiver archiver;
    EXPECT_EQ (archiver.getMetadataJSON (first).getProperty ("Version", {}), "1.0.0");
    // The first part is enough to find the others.
    EXPECT_EQ (VlacArchiver::getPartFiles (first).size(), 3);
}

// Entry names whose parts start with "~" are plain names in the target
// (the link check had read them as home folders and recursed for ever).
TEST_F (SampleArchives, NamesWithTildePartsLandAsPlainNames)
{
    const auto names = vantor::test::tildePaths ("x.txt");
    TestArchive a;
    a.metadata ("{}");

    // Each file contains its own name, so two entries that land in one place or swap places are
    // noticed.
    for (const auto& name : names)
        a.additionalFile (name, "at " + name);

    a.monolith ("Bank/~" + juce::String (vantor::test::noSuchUser()) + ".ch1", archivedTime, shortFlac).end();

    ASSERT_TRUE (extract (a.write (source))) << recorder.errors.joinIntoString ("\n");

    // The path is joined as text, because getChildFile() takes a name that starts with "~" for an
    // absolute path and would leave the target.
    for (const auto& name : names)
        EXPECT_EQ (contentOf (juce::File (target.getFullPathName() + "/" + name)), "at " + name) << name;

    expectMonolith (juce::File (target.getFullPathName() + "/Bank/~" + vantor::test::noSuchUser() + ".ch1"), decodeFlac (shortFlac), 48000.0);
}

TEST_F (SampleArchives, MetadataOnly)
{
    TestArchive a;
    a.metadata ("{}").end();
    EXPECT_TRUE (extract (a.write (source)));
    // An archive without a header file leaves no header.dat either.
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // Metadata that JUCE's JSON parser cannot take safely (nesting that
    // would exhaust the stack, integers that overflow) reads as nothing.
    const struct { juce::String json; bool parsed; } cases[] = {
        { "{\"List\": [1, 2, {\"Deep\": [[]]}], \"Text\": \"[[\\\"99999999999999999999\"}", true },
        { "{\"A\": " + juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000) + "}", false },
        { "{\"A\": " + juce::String::repeatedString ("[", 200) + juce::String::repeatedString ("]", 200) + "}", true },
        { "{\"Size\": 77777777777777777777}", false },
    };

    // In the first case the extra brackets and the long number are inside a string, where they are
    // plain text. Nesting of 200 arrays is still read while 100000 is refused, and a number of
    // twenty digits does not fit 64 bits.
    VlacArchiver archiver;

    for (const auto& c : cases)
    {
        TestArchive b;
        b.metadata (c.json).end();
        // Each round replaces the same Library.vpk1. Refused metadata comes back as something
        // other than an object.
        EXPECT_EQ (archiver.getMetadataJSON (b.write (source)).isObject(), c.parsed) << c.json.substring (0, 40);
    }
}

// Mode 0 replaces a file that is older than the archived time and keeps a newer one, mode 1 keeps
// even an older file, and mode 2 replaces even a newer one.
TEST_F (SampleArchives, OverwriteModes)
{
    const struct
    {
        int mode;
        juce::Time existingTime;
        bool replaced;
    } cases[] = {
        { 0, juce::Time (2019, 0, 1, 0, 0), true },
        { 0, juce::Time (2021, 0, 1, 0, 0), false },
        { 1, juce::Time (2019, 0, 1, 0, 0), false },
        { 2, juce::Time (2021, 0, 1, 0, 0), true },
    };

    const auto first = standardArchive().write (source);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode));
        target.deleteRecursively();
        target.createDirectory();

        const auto existing = target.getChildFile ("Lib.ch1");
        existing.replaceWithText ("existing");
        // Set after the text is written, since writing renews the time.
        existing.setLastModificationTime (c.existingTime);

        // A skipped monolith is passed over across its parts; the next one
        // is still extracted.
        ASSERT_TRUE (extract (first, c.mode));
        // The old text must still be there exactly when the case expects no replacement.
        EXPECT_EQ (contentOf (existing) == "existing", ! c.replaced);
        EXPECT_EQ (recorder.detail.contains ("  Skipping File "), ! c.replaced);
        EXPECT_TRUE (target.getChildFile ("Short.ch2").existsAsFile());
        // Without this, the skip message of one case would still be found in the next.
        recorder = {};
    }
}

TEST_F (SampleArchives, FullDynamicsNormalisesQuietChunks)
{
    juce::AudioSampleBuffer quiet (1, 8192);

    // The peak is about 65 of 32767. Shifted left by 8 it becomes 16640, while a shift by 9 would
    // pass the 16-bit range, hence the upper bound of 8 below.
    for (int i = 0; i < 8192; ++i)
        quiet.setSample (0, i, 0.002f * std::sin ((float) i * 0.01f));

    TestArchive a;
    a.metadata ("{}").monolith ("Quiet.ch1", archivedTime, makeFlac (quiet)).end();
    ASSERT_TRUE (extract (a.write (source), 2, true));

    VantorLosslessAudioFormat format;
    // readIntoSampleBuffer() belongs to the format's own reader class, not to the JUCE base class
    // that createReaderFor() returns.
    std::unique_ptr<VantorLosslessAudioFormatReader> reader (
        dynamic_cast<VantorLosslessAudioFormatReader*> (format.createReaderFor (target.getChildFile ("Quiet.ch1").createInputStream().release(), true)));
    VlacSampleBuffer buffer (false, 1, 8192);
    ASSERT_TRUE (reader->readIntoSampleBuffer (buffer, 0, 0, 8192));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE (buffer.getNormalisationRanges().isEmpty());

    for (const auto& r : buffer.getNormalisationRanges())
    {
        EXPECT_GE (r.leftShift, 4);
        EXPECT_LE (r.leftShift, 8);
    }
}

// Every damaged archive fails with "Read error" and leaves the target folder
// as it was, also when it broke after files that were whole; nothing is
// written outside the target folder.
TEST_F (SampleArchives, DamagedArchivesFail)
{
    const auto flac = shortFlac;

    struct Case
    {
        const char* name;
        // Builds the archive when its turn comes; the cases that capture by reference use flac,
        // which lives as long as the list.
        std::function<TestArchive()> make;
    };

    const std::vector<Case> cases = {
        { "first flag not BeginMetadata", [] { TestArchive a; a.flag (A::EndMetadata).text ("{}").end(); return a; } },
        { "metadata not closed", [] { TestArchive a; a.flag (A::BeginMetadata).text ("{}").flag (A::BeginName); return a; } },
        { "additional file above the target", [] { TestArchive a; a.metadata ("{}").additionalFile ("../escape.txt", "x").end(); return a; } },
        { "additional file deeper above the target", [] { TestArchive a; a.metadata ("{}").additionalFile ("Images/../../escape.txt", "x").end(); return a; } },
        { "absolute additional file", [] { TestArchive a; a.metadata ("{}").additionalFile ("/tmp/escape.txt", "x").end(); return a; } },
        { "monolith above the target", [&] { TestArchive a; a.metadata ("{}").monolith ("..\\escape.ch1", archivedTime, flac).end(); return a; } },
        { "folder name of dots alone", [] { TestArchive a; a.metadata ("{}").additionalFile ("Images/. ../a.txt", "x").end(); return a; } },
        { "name that is not UTF-8", [] {
              TestArchive a;
              // The name is written as raw bytes: F0 opens a UTF-8 character of four bytes, but
              // the name's closing zero follows after the second. The last byte is the one byte of
              // content that the size announces.
              a.metadata ("{}").flag (A::BeginAdditionalFile).size (1).bytes ("\xF0\x9F\x00x", 4).flag (A::EndAdditionalFile).end();
              return a; } },
        { "negative size", [] {
              TestArchive a;
              a.metadata ("{}").flag (A::BeginAdditionalFile).size (-5).text ("a.txt").flag (A::EndAdditionalFile).end();
              return a; } },
        { "size beyond the part", [] {
              TestArchive a;
              // Announces 1000 bytes where just three and the closing flags follow.
              a.metadata ("{}").flag (A::BeginHeaderFile).size (1000).bytes ("abc", 3).flag (A::EndHeaderFile).end();
              return a; } },
        { "monolith length beyond the part", [&] {
              TestArchive a;
              a.metadata ("{}").monolith ("M.ch1", archivedTime, flac).end();
              // The cut takes the two closing flags and the end of the FLAC data, while the length
              // written before the data stays as it was.
              a.cur().data.resize (a.cur().size() - 200);
              return a; } },
        { "stream ends without its end flag", [&] { TestArchive a; a.metadata ("{}").monolith ("Done.ch1", archivedTime, flac); return a; } },
        { "unexpected flag after a monolith", [&] {
              TestArchive a;
              // The stray flag stands where the next entry or the end of the archive belongs,
              // after a monolith that was whole.
              a.metadata ("{}").monolith ("Done.ch1", archivedTime, flac).flag (A::EndName).monolith ("M.ch1", archivedTime, flac).end();
              return a; } },
        { "unexpected flag after the additional files", [] {
              TestArchive a;
              a.metadata ("{}").additionalFile ("Images/logo.txt", "x").flag (A::EndMonolith).additionalFile ("a.txt", "x").end();
              return a; } },
        { "missing end name", [] { TestArchive a; a.metadata ("{}").flag (A::BeginName).text ("M.ch1").flag (A::BeginTime); return a; } },
        { "split without a next part", [&] {
              TestArchive a;
              a.metadata ("{}").monolith ("M.ch1", archivedTime, flac, { 500 }).end();
              // The first part still ends with the split flag, so the reader looks for a second
              // part that is gone.
              a.parts.pop_back();
              return a; } },
        { "resumed without its flag", [&] {
              TestArchive a;
              a.metadata ("{}").monolith ("M.ch1", archivedTime, flac, { 500 }).end();
              // A continuing part opens with a flag of 4 bytes, a length of 8 and another flag of
              // 4, so byte 16 is the first of the resume flag.
              a.parts.back().data[16] = (uint8_t) A::BeginMonolith;
              return a; } },
        { "monolith data that is not FLAC", [] {
              TestArchive a;
              // Zeros with a correct length and correct flags: the layout is sound, and the
              // failure comes from decoding.
              juce::MemoryBlock junk (4000, true);
              a.metadata ("{}").monolith ("M.ch1", archivedTime, junk).end();
              return a; } },
        { "a whole monolith, then one cut short", [&] {
              TestArchive a;
              a.metadata ("{}").headerFile ("header").additionalFile ("Images/logo.txt", "a new logo")
                  .monolith ("M.ch1", archivedTime, flac).monolith ("N.ch1", archivedTime, flac);
              // The cut falls into N.ch1. The header, the logo and M.ch1 were whole by then and
              // must still not appear in the target.
              a.cur().data.resize (a.cur().size() - 100);
              return a; } },
        { "the second part cut inside its sample data", [&] {
              TestArchive a;
              a.metadata ("{}").monolith ("M.ch1", archivedTime, flac, { 500 }).end();
              // The first part is intact, so the error comes up after the change of parts.
              a.parts.back().data.resize (a.parts.back().size() / 2);
              return a; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A second part left from an earlier case would otherwise be found by a case that needs it
        // missing.
        source.deleteRecursively();
        source.createDirectory();
        target.deleteRecursively();
        target.createDirectory();
        fillTarget();
        recorder = {};

        // Listed after fillTarget(), so the comparison covers replaced files as well as added
        // ones.
        const auto before = listFiles (target);
        EXPECT_FALSE (extract (c.make().write (source)));
        EXPECT_EQ (listFiles (target), before);
        ASSERT_EQ (recorder.errors.size(), 1);
        EXPECT_TRUE (recorder.errors[0].startsWith ("Read error")) << recorder.errors[0];
        // A read error must not pass for a stop request.
        EXPECT_FALSE (cancelled);
        // Both relative names lead here: "Images/../../escape.txt" goes into Images, back to the
        // target and then one folder up.
        EXPECT_FALSE (target.getParentDirectory().getChildFile ("escape.txt").exists());
        EXPECT_FALSE (target.getParentDirectory().getChildFile ("escape.ch1").exists());
        EXPECT_FALSE (juce::File ("/tmp/escape.txt").exists());
    }
}

// A missing part is named.
TEST_F (SampleArchives, AMissingPartIsNamed)
{
    const auto first = standardArchive().write (source);
    first.getSiblingFile ("Library.vpk2").deleteFile();

    EXPECT_FALSE (extract (first));
    EXPECT_EQ (recorder.errors, juce::StringArray ("Read error: the part Library.vpk2 is missing"));
    // The first part holds a whole header file and logo, yet neither may be left in the target.
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    recorder = {};
    // Here the first part itself is the one that is missing.
    EXPECT_FALSE (extract (source.getChildFile ("Nothing.vpk1")));
    EXPECT_EQ (recorder.errors, juce::StringArray ("Read error: the part Nothing.vpk1 is missing"));
}

TEST_F (SampleArchives, WriteErrorsFail)
{
    // A folder where the monolith should go cannot be replaced by a file;
    // what was written before it goes again.
    target.getChildFile ("Short.ch2").getChildFile ("inside").createDirectory();
    // Short.ch2 is the last entry, so the header, the logo and Lib.ch1 are dealt with before the
    // error.
    const auto before = listFiles (target);
    EXPECT_FALSE (extract (standardArchive().write (source)));
    EXPECT_TRUE (recorder.errors.contains ("File write error for Short.ch2")) << recorder.errors.joinIntoString ("|");
    EXPECT_EQ (listFiles (target), before);

    // So can an additional file's.
    recorder = {};
    target.getChildFile ("Images/logo.txt").deleteFile();
    // Short.ch2 is still blocked as well, but the logo comes earlier in the archive and fails
    // first. The message gives its file name without the folder.
    target.getChildFile ("Images/logo.txt").getChildFile ("inside").createDirectory();
    EXPECT_FALSE (extract (standardArchive().write (source)));
    EXPECT_TRUE (recorder.errors.contains ("File write error for logo.txt"));
}

// Marks a folder immutable while it lives: no entry in it can be added or
// removed (so a file there cannot be deleted), while its files can still be
// written. Needs the right to set the flag and a file system that has it.
struct ImmutableFolder
{
    explicit ImmutableFolder (const juce::File& folder)
    {
       #if JUCE_LINUX
        // The descriptor stays open until the destructor, which needs it to take the flag off
        // again.
        fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        int flags = 0;

        if (fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            // Adds one bit to the flags just read, so the folder's other attributes are kept.
            flags |= FS_IMMUTABLE_FL;
            // Stays false when the flag is refused, for example without the needed rights, and the
            // test then skips itself.
            isSet = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
       #else
        juce::ignoreUnused (folder);
       #endif
    }

    // The flag has to go again, or TearDown could not delete the folder.
    ~ImmutableFolder()
    {
       #if JUCE_LINUX
        int flags = 0;

        if (isSet && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
        }

        // Also closes the folder when the flag could not be set.
        if (fd >= 0)
            ::close (fd);
       #endif
    }

    int fd = -1;
    bool isSet = false;
};

TEST_F (SampleArchives, AFolderThatTakesNoNewFileKeepsItsFiles)
{
    // The new file is written beside the old one: where that cannot be, the
    // old one stays whole (never overwritten halfway or appended to).
    const auto images = target.getChildFile ("Images");
    images.createDirectory();
    // The old text is longer than the new one, so writing over it in place would leave a visible
    // remainder.
    images.getChildFile ("logo.txt").replaceWithText ("an older and much longer logo");

    TestArchive a;
    a.metadata ("{}").additionalFile ("Images/logo.txt", "a logo").end();
    const auto first = a.write (source);

    {
        // The inner scope lifts the flag before the checks that follow it, and also when the test
        // is skipped.
        ImmutableFolder guard (images);

        if (! guard.isSet)
            GTEST_SKIP() << "folders cannot be made immutable here";

        EXPECT_FALSE (extract (first));
        EXPECT_EQ (recorder.errors, juce::StringArray ("File write error for logo.txt"));
    }

    EXPECT_EQ (contentOf (images.getChildFile ("logo.txt")), "an older and much longer logo");
    // The one entry is the old logo: no half-written file remains beside it.
    EXPECT_EQ (images.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A stop request ends the extraction at its next check without an error,
// before the first monolith or halfway: the target folder is as it was.
TEST_F (SampleArchives, ACancelledExtractionLeavesTheFolderAsItWas)
{
    // Is not started at all; it just carries the stop request that the archiver asks for.
    struct IdleThread : public juce::Thread
    {
        IdleThread() : juce::Thread ("archive test") {}
        void run() override {}
    };

    // Asks the thread to stop once the second monolith begins.
    struct StopAt : public Recorder
    {
        void reportStatus (const juce::String& t) override
        {
            // Records first, so the message that triggers the stop is kept as well.
            Recorder::reportStatus (t);

            if (t == "Extracting Short.ch2")
                thread.signalThreadShouldExit();
        }

        IdleThread thread;
    };

    const auto first = standardArchive().write (source);
    fillTarget();
    const auto before = listFiles (target);

    {
        IdleThread thread;
        // The request stands before the extraction begins, so its first check already ends it.
        thread.signalThreadShouldExit();
        EXPECT_FALSE (extract (first, 2, false, &thread));
        EXPECT_TRUE (cancelled);
        EXPECT_EQ (listFiles (target), before);
        // Stopping on request is told by wasCancelled() and not reported as an error.
        EXPECT_TRUE (recorder.errors.isEmpty());
    }

    StopAt stopper;
    // From here the messages go to the stopper, so the fixture's recorder says nothing about this
    // run.
    listener = &stopper;
    EXPECT_FALSE (extract (first, 2, false, &stopper.thread));
    EXPECT_TRUE (cancelled);
    // Shows that the first monolith was decompressed before the stop, so there was work to undo.
    EXPECT_TRUE (stopper.status.contains ("Decompressing Lib.ch1"));
    EXPECT_EQ (listFiles (target), before);
    EXPECT_TRUE (stopper.errors.isEmpty());
}

// A link that stands in the target folder is followed only to a place
// inside it: a file that it would lead out of ends the extraction, and
// neither folder changes.
TEST_F (SampleArchives, LinksThatLeadOutOfTheTargetAreNotWrittenThrough)
{
    // TearDown does not know this folder, so the test deletes it at its end.
    const auto outside = source.getSiblingFile (source.getFileName() + "-outside");
    outside.getChildFile ("logo.txt").create();
    outside.getChildFile ("logo.txt").replaceWithText ("an outside logo");
    outside.getChildFile ("Lib.ch1").replaceWithText ("an outside monolith");
    target.getChildFile ("Real").createDirectory();

    // The link stands at "link" in the target and points to linkTarget; entry is the archive entry
    // that the error must name.
    struct Case
    {
        const char* what;
        juce::String link;
        juce::File linkTarget;
        juce::String entry;
    };

    // The link to itself leads to no place at all and is refused too. In the last case Images
    // points to Real/Up, which is inside but is itself a link to the outside folder, so checking
    // one step would not be enough.
    const Case cases[] = {
        { "a folder linked outside", "Images", outside, "Images/logo.txt" },
        { "a monolith linked outside", "Lib.ch1", outside.getChildFile ("Lib.ch1"), "Lib.ch1" },
        { "a link to nothing outside", "Lib.ch1", outside.getChildFile ("None.ch1"), "Lib.ch1" },
        { "a link to itself", "Lib.ch1", target.getChildFile ("Lib.ch1"), "Lib.ch1" },
        { "a link inside that leads out further", "Images", target.getChildFile ("Real/Up"), "Images/logo.txt" },
    };

    // Real/Up leads out.
    ASSERT_TRUE (outside.createSymbolicLink (target.getChildFile ("Real/Up"), true));
    const auto outsideBefore = listFiles (outside);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto link = target.getChildFile (c.link);
        // The file that is called is the one pointed to and the argument is the link to make; the
        // place pointed to need not exist.
        ASSERT_TRUE (c.linkTarget.createSymbolicLink (link, true));
        recorder = {};

        // Taken with the link in place, so the link has to survive the refused extraction.
        const auto before = listFiles (target);
        EXPECT_FALSE (extract (standardArchive().write (source)));
        // The message names the entry and not the link: for a linked Images folder that is
        // "Images/logo.txt".
        EXPECT_EQ (recorder.errors, juce::StringArray (c.entry.quoted() + " would be written through a link that leads out of "
                                                       + target.getFullPathName()));
        EXPECT_EQ (listFiles (target), before);
        EXPECT_EQ (listFiles (outside), outsideBefore);
        // Removes the link and not what it points to, which frees the name for the next case.
        link.deleteFile();
    }

    // A link that leads to a place inside is followed.
    ASSERT_TRUE (target.getChildFile ("Real").createSymbolicLink (target.getChildFile ("Images"), true));
    recorder = {};
    EXPECT_TRUE (extract (standardArchive().write (source))) << recorder.errors.joinIntoString ("|");
    EXPECT_EQ (contentOf (target.getChildFile ("Real/logo.txt")), "a logo");
    // The link itself is kept and not replaced by a real folder.
    EXPECT_TRUE (target.getChildFile ("Images").isSymbolicLink());
    outside.deleteRecursively();
}

// A caller may refuse files and commit the transaction itself.
TEST_F (SampleArchives, TheCallerRefusesFilesAndCommitsItsOwnTransaction)
{
    fillTarget();
    const auto before = listFiles (target);

    adjustOptions = [&] (VlacArchiver::ExtractionOptions& o)
    {
        // An empty string accepts the file; other text refuses it and becomes the reported error.
        // Short.ch2 comes last, so the refusal must also drop the files before it.
        o.checkFile = [&] (const juce::File& f) { return f.getFileName() == "Short.ch2" ? juce::String ("not this one") : juce::String(); };
    };

    EXPECT_FALSE (extract (standardArchive().write (source)));
    EXPECT_EQ (recorder.errors, juce::StringArray ("not this one"));
    EXPECT_EQ (listFiles (target), before);

    vantor::FileTransaction files;
    // Replaces the earlier function, so no file is refused this time. The archiver gets a pointer,
    // and the transaction has to outlive the extraction.
    adjustOptions = [&] (VlacArchiver::ExtractionOptions& o) { o.transaction = &files; };
    recorder = {};

    ASSERT_TRUE (extract (standardArchive().write (source))) << recorder.errors.joinIntoString ("|");
    // After a successful extraction the files are staged; the target shows the old logo and no
    // Lib.ch1 until the commit.
    EXPECT_TRUE (files.getStagedFile (target.getChildFile ("Lib.ch1")).existsAsFile());
    EXPECT_EQ (contentOf (target.getChildFile ("Images/logo.txt")), "an installed logo");
    EXPECT_FALSE (target.getChildFile ("Lib.ch1").exists());

    ASSERT_TRUE (files.commit().wasOk());
    EXPECT_EQ (contentOf (target.getChildFile ("Images/logo.txt")), "a logo");
    expectMonolith (target.getChildFile ("Lib.ch1"), decodeFlac (toneFlac), 44100.0);
    // The archive does not name M.ch1, so the commit leaves it alone.
    EXPECT_TRUE (target.getChildFile ("M.ch1").existsAsFile());
}

// The interface reads the progress values on its own thread while the
// extraction writes them.
class SampleArchivesThreads : public SampleArchives
{
};

// Derives from the fixture just to have a suite name of its own, by which a test filter can pick
// it.
TEST_F (SampleArchivesThreads, ProgressIsReadWhileExtracting)
{
    const auto first = standardArchive().write (source);
    std::atomic<bool> done { false };
    // Needs no atomic: the extraction thread writes it and the test reads it after join().
    bool result = false;

    std::thread extraction ([&]
    {
        result = extract (first);
        // Set after the result, as the last thing the thread does; it ends the loop below.
        done = true;
    });

    double lastTotal = 0.0;
    bool inRange = true;

    while (! done)
    {
        // Gathers the outcome in one flag, because the loop may run a great many times and is
        // checked once at the end.
        for (const auto* value : { &progress, &partProgress, &totalProgress })
            inRange = inRange && value->load() >= 0.0 && value->load() <= 1.0;

        // Keeps the highest total seen. A very quick extraction may end before the loop reads
        // anything, and the value then stays 0.
        lastTotal = std::max (lastTotal, totalProgress.load());
        std::this_thread::yield();
    }

    extraction.join();
    EXPECT_TRUE (result);
    EXPECT_TRUE (inRange);
    EXPECT_EQ (progress.load(), 1.0);
    // The total must end at or above what was seen on the way, so it cannot have run ahead and
    // dropped back.
    EXPECT_LE (lastTotal, totalProgress.load());
}

} // namespace
} // namespace vlac
