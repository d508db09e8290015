// The file tasks on a dialog under the pumped message loop, over small
// archives and folders made here: zip files and archive assets, the entry
// path rules, FLAC conversion, the failure texts, folder copies and the
// sample archive extractor. On the real "Tasks" thread.

#include "dialogs/multipage/tasks/FileTasks.h"
#include "dialogs/multipage/tasks/TaskLimits.h"
#include "tests/dialogs/multipage/tasks/TaskTestSupport.h"
#include "tests/installer/PayloadFixtures.h"
#include "tests/sampler/vlac/ArchiveTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::multipage::test
{
namespace
{

constexpr double sineRate = 44100.0;
// A tenth of a second at 44100 Hz, or 100 full periods of the 1 kHz tone. The decoded WAV must
// have exactly this many samples.
constexpr int sineLength = 4410;

// Returns an empty block when no writer can be made, so callers check the size before using it.
juce::MemoryBlock sineFlac()
{
    juce::MemoryBlock block;
    auto* out = new juce::MemoryOutputStream (block, false);
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (out, sineRate, 1, 16, {}, 0));

    if (writer == nullptr)
    {
        // The writer owns the stream only once it has been made; after a failure the stream is
        // still ours to delete.
        delete out;
        return {};
    }

    juce::AudioBuffer<float> buffer (1, sineLength);

    for (int i = 0; i < sineLength; ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sineRate));

    writer->writeFromAudioSampleBuffer (buffer, 0, sineLength);
    // Destroying the writer finishes the FLAC stream and deletes the output stream, which trims
    // the block to the bytes written. Returned before that, the block would be incomplete.
    writer.reset();
    return block;
}

// A zip archive of (stored name, bytes) pairs; stored uncompressed when asked.
juce::MemoryBlock zipOf (std::vector<std::pair<juce::String, juce::MemoryBlock>> entries, int compression = 9)
{
    juce::ZipFile::Builder builder;

    // The builder takes ownership of each input stream, and the stream keeps its own copy of the
    // data (the true argument), so the entries need not outlive this loop.
    for (auto& [name, data] : entries)
        builder.addEntry (new juce::MemoryInputStream (data, true), compression, name, juce::Time::getCurrentTime());

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    builder.writeToStream (out, nullptr);
    // The stream grows its block in larger steps, and flushing trims it to the bytes written. It
    // is still alive at the return, so without this the archive could end in spare bytes.
    out.flush();
    return block;
}

// The byte count leaves out the terminating zero, so an entry holds just the text.
juce::MemoryBlock textBlock (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

// The names sorted as tree() sorts them.
juce::String sorted (const juce::String& commaList)
{
    juce::StringArray names;
    names.addTokens (commaList, ",", "");
    names.removeEmptyStrings();
    names.sort (false);
    return names.joinIntoString (",");
}

// Lists a folder as one comparable string. Folders end in "/", so an empty folder shows and cannot
// pass for a file, and hidden files are listed too, so leftovers of that kind would fail a
// comparison.
juce::String tree (const juce::File& folder)
{
    juce::StringArray names;

    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        names.add (f.getRelativePathFrom (folder).replace ("\\", "/") + (f.isDirectory() ? "/" : ""));

    // Sorting removes the order of the directory listing. It is case-sensitive, so "readme.txt"
    // comes after "Samples/" and "Samples/a.txt".
    names.sort (false);
    return names.joinIntoString (",");
}

// Both source and extra are pasted in as they are: a file path has to go through pathText() first,
// an asset is given as "${ID}", and extra must begin with a comma to continue the object.
juce::String unzipJson (const juce::String& source, const juce::File& target, const juce::String& extra = {})
{
    return "{\"Type\": \"UnzipTask\", \"Source\": \"" + source + "\", \"Target\": \"" + pathText (target) + "\"" + extra + "}";
}

TEST (MultipageFileTaskThreads, ZipFileAndArchiveAssetExtractAlikeAndOnlyTheFileIsCleanedUp)
{
    const auto root = scratchFolder ("zip-sources");
    const auto archive = zipOf ({ { "readme.txt", textBlock ("hello") }, { "Samples/a.txt", textBlock ("a") } });
    // The same bytes under two names: one is reached by its path and the other through the asset
    // list, so any difference in the results comes from the kind of source.
    ASSERT_TRUE (root.getChildFile ("pack.zip").replaceWithData (archive.getData(), archive.getSize()));
    ASSERT_TRUE (root.getChildFile ("asset.zip").replaceWithData (archive.getData(), archive.getSize()));

    const auto description = R"({"Assets": [{"ID": "pack", "Filename": "asset.zip", "RelativePath": true}]})";

    // The "Library" folders are not made here; the extraction has to create them.
    const auto fromFile = scratchFolder ("from-file").getChildFile ("Library");
    const auto fromAsset = scratchFolder ("from-asset").getChildFile ("Library");

    {
        TaskDialog t (description, root);
        EXPECT_TRUE (runTask (t, unzipJson (pathText (root.getChildFile ("pack.zip")), fromFile, ", \"Cleanup\": true")).wasOk()) << t.lastError();
    }
    {
        TaskDialog t (description, root);
        // Asks for cleanup just like the file run above, so the surviving asset is the task's
        // decision and not a missing option.
        EXPECT_TRUE (runTask (t, unzipJson ("${pack}", fromAsset, ", \"Cleanup\": true")).wasOk()) << t.lastError();
    }

    EXPECT_EQ (tree (fromFile), sorted ("readme.txt,Samples/,Samples/a.txt"));
    EXPECT_EQ (tree (fromAsset), tree (fromFile));
    EXPECT_EQ (fromAsset.getChildFile ("readme.txt").loadFileAsString(), "hello");
    EXPECT_FALSE (root.getChildFile ("pack.zip").exists()) << "the zip file was cleaned up";
    EXPECT_TRUE (root.getChildFile ("asset.zip").exists()) << "an asset is never deleted";
}

TEST (MultipageFileTaskThreads, EntryRules)
{
    const auto flac = sineFlac();
    ASSERT_GT (flac.getSize(), 0u);

    // One archive with the options it is unpacked with. The options are JSON text for unzipJson(),
    // and the expected tree may leave out "keep.txt", which the loop adds.
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
        juce::String options;
        juce::String expectedTree;
    };

    // With the first folder skipped, "Top/sub/b.txt" lands as "sub/b.txt", while "loose.txt" has
    // no folder to skip and is left out. "A.FLAC" shows that the extension is matched whatever its
    // case. In the last row the two outside paths are passed over without failing the task, and
    // "in.txt" still arrives.
    const Case cases[] = {
        { "first folder skipped", { { "Top/a.txt", textBlock ("a") }, { "Top/sub/b.txt", textBlock ("b") }, { "loose.txt", textBlock ("c") } },
          ", \"SkipFirstFolder\": true", "a.txt,sub/,sub/b.txt" },
        { "flac decoded", { { "A.FLAC", flac }, { "broken.flac", textBlock ("not a flac") } },
          ", \"DecodeFlac\": true", "A.wav,broken.flac,keep.txt" },
        { "kept without overwrite", { { "keep.txt", textBlock ("new") } }, ", \"Overwrite\": false", "keep.txt" },
        { "paths out of the target", { { "../x.flac", flac }, { "/abs/y.txt", textBlock ("y") }, { "in.txt", textBlock ("in") } },
          ", \"DecodeFlac\": true", "in.txt,keep.txt" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case uses the same folder name and expects no files of the case before, so this
        // relies on scratchFolder() handing back an empty folder.
        const auto folder = scratchFolder ("entries");
        const auto target = folder.getChildFile ("Target");
        ASSERT_TRUE (target.createDirectory().wasOk());
        ASSERT_TRUE (target.getChildFile ("keep.txt").replaceWithText ("old"));
        // Stands exactly where "../x.flac" would land. With decoding on, a wrong path could either
        // replace this file or leave an "x.wav" next to it, and both are checked below.
        ASSERT_TRUE (folder.getChildFile ("x.flac").replaceWithText ("beside"));

        auto entries = c.entries;
        const auto archive = zipOf (entries);
        const auto zipFile = folder.getChildFile ("in.zip");
        ASSERT_TRUE (zipFile.replaceWithData (archive.getData(), archive.getSize()));

        TaskDialog t;
        EXPECT_TRUE (runTask (t, unzipJson (pathText (zipFile), target, c.options)).wasOk()) << t.lastError();

        auto expected = c.expectedTree;

        // The file was in the target before the extraction and no case may remove it, so rows that
        // don't name it still expect it.
        if (! expected.contains ("keep.txt"))
            expected << ",keep.txt";

        EXPECT_EQ (tree (target), sorted (expected));
        EXPECT_EQ (folder.getChildFile ("x.flac").loadFileAsString(), "beside") << "nothing beside the target changes";
        EXPECT_FALSE (folder.getChildFile ("x.wav").exists());
        EXPECT_FALSE (juce::File ("/abs/y.txt").exists());

        // The tree looks the same whether or not the file was replaced, so only its content can
        // tell.
        if (juce::String (c.name) == "kept without overwrite")
            EXPECT_EQ (target.getChildFile ("keep.txt").loadFileAsString(), "old");

        if (juce::String (c.name) == "flac decoded")
        {
            EXPECT_EQ (target.getChildFile ("broken.flac").loadFileAsString(), "not a flac") << "a broken FLAC stays";

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (target.getChildFile ("A.wav")), true));
            // An assertion, because the checks below use the reader.
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->sampleRate, sineRate);
            EXPECT_EQ (reader->lengthInSamples, sineLength);

            juce::AudioBuffer<float> read (1, sineLength);
            reader->read (&read, 0, sineLength, 0, true, false);

            // The largest difference over all samples. One 16-bit step is about 0.00003, so the
            // bound of 0.001 leaves ample room for rounding, whereas a shift by a single sample
            // would be off by up to 0.07.
            double maxError = 0.0;

            for (int i = 0; i < sineLength; ++i)
                maxError = juce::jmax (maxError, std::abs (read.getSample (0, i) - 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sineRate)));

            EXPECT_LT (maxError, 1.0e-3) << "the 1 kHz sine";
        }
    }
}

// A FLAC whose header states another sample count (the 36 bits after rate,
// channels and bit depth in the stream info block); its frames stay.
juce::MemoryBlock withStatedLength (juce::MemoryBlock flac, juce::int64 samples)
{
    // The block came in by value, so the patch changes a copy and the caller's FLAC stays intact.
    // The caller must make sure that it is longer than the bytes written here.
    auto* b = static_cast<unsigned char*> (flac.getData());
    // The stream info starts at byte 8, after the marker and a block header, and the sample count
    // starts in the low half of byte 21. The high half belongs to the bit depth and is kept.
    b[21] = (unsigned char) ((b[21] & 0xf0) | ((samples >> 32) & 0x0f));

    // The lower 32 bits follow, highest byte first. For 1 << 28 the low half of byte 21 becomes 0
    // and bytes 22 to 25 become 10 00 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (unsigned char) ((samples >> (24 - 8 * i)) & 0xff);

    return flac;
}

// The reader fills every sample the header states beyond the stream with
// silence: a small entry that claims hundreds of millions of samples would
// become a WAV of that size (here 512 MB) in place of the FLAC.
TEST (MultipageFileTaskThreads, AFlacWhoseHeaderStatesAnImpossibleLengthStaysAsItCame)
{
    const auto flac = sineFlac();
    // withStatedLength() writes up to byte 25 without checking, so the size and the marker are
    // checked here first.
    ASSERT_GT (flac.getSize(), 26u);
    ASSERT_EQ (memcmp (flac.getData(), "fLaC", 4), 0);

    {
        // 268435456 samples of two bytes each make the 512 MB, against the 4410 samples really in
        // the stream.
        const juce::int64 samples = (juce::int64) 1 << 28;
        const auto folder = scratchFolder ("flac-length");
        const auto target = folder.getChildFile ("Target");
        // Kept for the comparison at the end: the file must equal this patched entry, not the FLAC
        // it was made from.
        const auto entry = withStatedLength (flac, samples);
        const auto archive = zipOf ({ { "A.flac", entry } });
        const auto zipFile = folder.getChildFile ("in.zip");
        ASSERT_TRUE (zipFile.replaceWithData (archive.getData(), archive.getSize()));

        TaskDialog t;
        // A FLAC that is not converted is no failure; the task still succeeds.
        EXPECT_TRUE (runTask (t, unzipJson (pathText (zipFile), target, ", \"DecodeFlac\": true")).wasOk()) << t.lastError();

        EXPECT_EQ (tree (target), "A.flac");
        juce::MemoryBlock kept;
        target.getChildFile ("A.flac").loadFileAsData (kept);
        EXPECT_TRUE (kept == entry) << "the FLAC stays as it came";
    }
}

TEST (MultipageFileTaskThreads, ABrokenArchiveLeavesTheTargetAsItWas)
{
    const auto folder = scratchFolder ("broken");
    const auto target = folder.getChildFile ("Target");
    ASSERT_TRUE (target.createDirectory().wasOk());
    // Has the same name as the first, intact entry. If that entry were put in place before the
    // second one failed, the text here would change.
    ASSERT_TRUE (target.getChildFile ("a.txt").replaceWithText ("before"));

    // A damaged second entry (stored, one byte changed): the first is not kept.
    auto archive = zipOf ({ { "a.txt", textBlock ("first entry") }, { "b.txt", textBlock ("second entry") } }, 0);
    auto* bytes = static_cast<char*> (archive.getData());
    // The text can be found in the archive only because compression 0 stores it as it is. Changing
    // one byte of it leaves the recorded checksum behind.
    auto* found = static_cast<char*> (::memmem (bytes, archive.getSize(), "second entry", 12));
    ASSERT_NE (found, nullptr);
    *found = 'S';

    const auto damaged = folder.getChildFile ("damaged.zip");
    ASSERT_TRUE (damaged.replaceWithData (archive.getData(), archive.getSize()));

    const auto truncated = folder.getChildFile ("truncated.zip");
    // A zip's directory is at its end, so the first half lacks the list of entries.
    ASSERT_TRUE (truncated.replaceWithData (archive.getData(), archive.getSize() / 2));

    // An empty text means that only the presence of a message is checked; the wording for the
    // truncated archive is left open.
    for (auto& [zipFile, text] : { std::pair (damaged, juce::String ("checksum")), std::pair (truncated, juce::String()) })
    {
        SCOPED_TRACE (zipFile.getFileName());
        TaskDialog t;
        const auto r = runTask (t, unzipJson (pathText (zipFile), target));
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().isNotEmpty());

        if (text.isNotEmpty())
            EXPECT_TRUE (r.getErrorMessage().contains (text)) << r.getErrorMessage();

        EXPECT_EQ (t.helpText(), r.getErrorMessage()) << "the extractor's reason in the popup";
        EXPECT_EQ (tree (target), "a.txt");
        EXPECT_EQ (target.getChildFile ("a.txt").loadFileAsString(), "before");
    }
}

// An archive that would unpack beyond the largest extraction or the free
// space of the target drive fails with a text that says so and leaves the
// target as it was: an honest one, one whose declared sizes claim far more
// than it holds (refused before any entry), one whose declared sizes claim
// far less (each copy stops at its entry's size) and a FLAC whose WAV grows
// beyond the bound (counted while it is written).
TEST (MultipageFileTaskThreads, ExtractionsBeyondTheirBoundFailAndLeaveTheTargetAsItWas)
{
    using factory::TaskLimits;

    // Three such entries unpack to 300000 bytes, the figure the expected texts and the final check
    // use, while zeros keep the archive itself tiny.
    const juce::MemoryBlock zeros (100000, true);
    const auto honest = zipOf ({ { "a/1.bin", zeros }, { "a/2.bin", zeros }, { "a/3.bin", zeros } });

    auto claimsMore = zipOf ({ { "1.bin", textBlock ("x") }, { "2.bin", textBlock ("y") } });
    // A copy of the honest archive, so the patches below leave the original usable for the last
    // check.
    auto claimsLess = honest;

    for (int i = 0; i < 3; ++i)
    {
        // This archive has only two entries, while the other one has three.
        if (i < 2)
            vantor::test::patchCentral32 (claimsMore, i, 24, 0xfffffff0u);

        // Offset 24 of a directory record is the unpacked size. Three entries claiming 100 bytes
        // add up to 300, which passes the limit of 1000, so the excess can only be noticed while
        // "a/1.bin" is being copied.
        vantor::test::patchCentral32 (claimsLess, i, 24, 100u);
    }

    const auto flac = sineFlac();
    ASSERT_GT (flac.getSize(), 0u);
    const auto flacArchive = zipOf ({ { "A.flac", flac } });

    // Read once, before the cases are built. The margin used below is this value plus 16 GiB, so
    // nothing is left to use even if some space is freed while the test runs, and the text names 0
    // as the allowance.
    const auto free = scratchFolder ("volume").getBytesFreeOnVolume();
    ASSERT_GT (free, 0);

    // Each case carries its own limits and the complete message, figures included, so a failure
    // for the wrong reason does not pass.
    struct Case
    {
        const char* name;
        juce::MemoryBlock archive;
        TaskLimits limits;
        juce::String options;
        juce::String expected;
    };

    // Builds limits from a largest extraction and an optional margin; the default margin keeps
    // free space out of the cases that are about size.
    const auto limits = [] (juce::int64 maxBytes, juce::int64 margin = TaskLimits::defaultFreeSpaceMargin)
    {
        TaskLimits l;
        l.maxExtractedBytes = maxBytes;
        l.freeSpaceMargin = margin;
        return l;
    };

    // In the last row the FLAC alone stays 2000 bytes below its limit. Its WAV adds 2 * 4410 =
    // 8820 bytes of samples and 4096 for the header, so the total goes over only through decoding.
    const Case cases[] = {
        { "honest sizes beyond the largest extraction", honest, limits (200000), {},
          "The archive unpacks to " + TaskLimits::describe (300000) + ", more than the largest extraction allowed ("
              + TaskLimits::describe (200000) + ")" },
        { "honest sizes beyond the free space", honest, limits (TaskLimits::defaultMaxExtractedBytes, free + ((juce::int64) 16 << 30)), {},
          "The archive unpacks to " + TaskLimits::describe (300000) + ", more than the free space of the target drive allows ("
              + TaskLimits::describe (0) + ")" },
        { "declared sizes that claim more", claimsMore, limits ((juce::int64) 4 << 30), {},
          "The archive unpacks to " + TaskLimits::describe (2 * (juce::int64) 0xfffffff0u) + ", more than the largest extraction allowed ("
              + TaskLimits::describe ((juce::int64) 4 << 30) + ")" },
        { "declared sizes that claim less", claimsLess, limits (1000), {}, "Zip entry holds more than its declared size: a/1.bin" },
        { "a FLAC that grows when decoded", flacArchive, limits ((juce::int64) flac.getSize() + 2000), ", \"DecodeFlac\": true",
          // The FLAC as written, its WAV's 16-bit samples and header room.
          "The archive unpacks to " + TaskLimits::describe ((juce::int64) flac.getSize() + 2 * sineLength + 4096)
              + ", more than the largest extraction allowed (" + TaskLimits::describe ((juce::int64) flac.getSize() + 2000) + ")" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = scratchFolder ("bounded");
        const auto target = folder.getChildFile ("Target");
        ASSERT_TRUE (target.createDirectory().wasOk());
        // Present before the extraction, so the checks at the end can tell an untouched target
        // from one that was emptied or replaced.
        ASSERT_TRUE (target.getChildFile ("a.txt").replaceWithText ("before"));
        const auto zipFile = folder.getChildFile ("in.zip");
        ASSERT_TRUE (zipFile.replaceWithData (c.archive.getData(), c.archive.getSize()));

        // Declared before the dialog, so it is destroyed after it and the bounds hold for the
        // dialog's whole life.
        const TaskLimits::Scoped bounds (c.limits);
        TaskDialog t;
        const auto r = runTask (t, unzipJson (pathText (zipFile), target, c.options));
        // An extraction that succeeds turns into a text of its own, which matches no case and
        // shows in the failure output.
        EXPECT_EQ (r.failed() ? r.getErrorMessage() : juce::String ("(extracted)"), c.expected);
        EXPECT_EQ (t.helpText(), c.expected) << "the reason in the popup";
        EXPECT_EQ (tree (target), "a.txt");
        EXPECT_EQ (target.getChildFile ("a.txt").loadFileAsString(), "before");
    }

    // Within the bounds the same archives extract.
    const TaskLimits::Scoped bounds (limits (300000));
    const auto target = scratchFolder ("bounded-ok").getChildFile ("Target");
    // Beside the target, not in it, so the archive does not appear in the tree.
    const auto zipFile = target.getSiblingFile ("in.zip");
    ASSERT_TRUE (zipFile.replaceWithData (honest.getData(), honest.getSize()));
    TaskDialog t;
    // 300000 bytes against a limit of 300000: reaching the bound is allowed, only going beyond it
    // fails.
    EXPECT_TRUE (runTask (t, unzipJson (pathText (zipFile), target)).wasOk()) << t.lastError();
    EXPECT_EQ (tree (target), "a/,a/1.bin,a/2.bin,a/3.bin");
}

TEST (MultipageFileTaskThreads, FailureTexts)
{
    const auto root = scratchFolder ("failures");
    const auto notes = root.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("notes"));
    const auto archive = zipOf ({ { "a.txt", textBlock ("a") } });
    const auto locked = root.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory().wasOk());
    // Written before the folder loses its write permission. Deleting a file needs write permission
    // on its folder, so the archive can still be read but not cleaned up.
    ASSERT_TRUE (locked.getChildFile ("pack.zip").replaceWithData (archive.getData(), archive.getSize()));
    const auto target = root.getChildFile ("Target");
    ASSERT_TRUE (target.createDirectory().wasOk());
    // With a folder holding this name, neither the asset nor the sibling file "notes.txt" can be
    // written, which gives both copy tasks their failure.
    ASSERT_TRUE (target.getChildFile ("notes.txt").createDirectory().wasOk()) << "a folder where a file named so goes";
    ::chmod (locked.getFullPathName().toRawUTF8(), 0555);

    const auto description = R"({"Assets": [{"ID": "notes", "Filename": "notes.txt", "RelativePath": true}]})";
    const auto t_ = pathText (target);

    // An empty expected text means success, as for the missing source with "SkipIfNoSource". The
    // first row has no usable source either, since no asset is called "pack", yet it reports the
    // target: that is checked first.
    const std::pair<juce::String, juce::String> cases[] = {
        { R"({"Type": "UnzipTask", "Source": "${pack}", "Target": ""})", "No target directory specified" },
        { "{\"Type\": \"UnzipTask\", \"Source\": \"${missing}\", \"Target\": \"" + t_ + "\"}", "No source archive specified" },
        { "{\"Type\": \"UnzipTask\", \"Source\": \"${missing}\", \"SkipIfNoSource\": true, \"Target\": \"" + t_ + "\"}", "" },
        { "{\"Type\": \"UnzipTask\", \"Source\": \"${notes}\", \"Target\": \"" + t_ + "\"}", "Asset type is not an archive" },
        { "{\"Type\": \"UnzipTask\", \"Source\": \"" + pathText (locked.getChildFile ("pack.zip")) + "\", \"Cleanup\": true, \"Target\": \""
              + pathText (root.getChildFile ("Out")) + "\"}", "Can't delete source archive" },
        { "{\"Type\": \"CopyAsset\", \"Source\": \"${missing}\", \"Target\": \"" + t_ + "\"}", "Can't find asset" },
        { "{\"Type\": \"CopyAsset\", \"Source\": \"${notes}\", \"Target\": \"" + t_ + "\"}", "Write error: " + target.getChildFile ("notes.txt").getFullPathName() },
        { "{\"Type\": \"CopySiblingFile\", \"Source\": \"" + pathText (notes) + "\", \"Target\": \"" + pathText (root.getChildFile ("none")) + "\"}",
          "Target is not a directory" },
        { "{\"Type\": \"CopySiblingFile\", \"Source\": \"" + pathText (notes) + "\", \"Target\": \"" + t_ + "\"}",
          "Can't copy file to target" },
        { "{\"Type\": \"CopySiblingFile\", \"Source\": \"" + pathText (root.getChildFile ("gone.txt")) + "\", \"Target\": \"" + t_ + "\"}",
          "Can't find source file " + root.getChildFile ("gone.txt").getFullPathName() },
    };

    for (auto& [task, expected] : cases)
    {
        SCOPED_TRACE (task);

        // Permissions do not hold for the super-user.
        if (expected == "Can't delete source archive" && ::geteuid() == 0)
            continue;

        TaskDialog t (description, root);
        const auto r = runTask (t, task);
        // Success becomes an empty string, so both kinds of row go through one comparison.
        EXPECT_EQ (r.failed() ? r.getErrorMessage() : juce::String(), expected);
    }

    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

// An asset that cannot be written (it belongs to another system) leaves no
// folder made for it.
TEST (MultipageFileTaskThreads, AFailedAssetCopyLeavesNoFolderBehind)
{
    const auto root = scratchFolder ("asset-folder");
    ASSERT_TRUE (root.getChildFile ("notes.txt").replaceWithText ("notes"));
    // Neither "New" nor "Docs" exists yet, so the cleanup has to remove both levels and not just
    // the last one.
    const auto target = root.getChildFile ("New/Docs");
    const auto description = R"({"Assets": [{"ID": "notes", "Filename": "notes.txt", "RelativePath": true, "OperatingSystem": 3}]})";

    TaskDialog t (description, root);
    const auto r = runTask (t, "{\"Type\": \"CopyAsset\", \"Source\": \"${notes}\", \"Target\": \"" + pathText (target) + "\"}");
    // The message names the file that would have been written, not the folder.
    EXPECT_EQ (r.getErrorMessage(), "Write error: " + target.getChildFile ("notes.txt").getFullPathName());
    EXPECT_FALSE (root.getChildFile ("New").exists()) << "the folders made for it went again";
}

TEST (MultipageFileTaskThreads, CopiesAnAssetAFileAndAFolderTree)
{
    const auto root = scratchFolder ("copies");
    ASSERT_TRUE (root.getChildFile ("notes.txt").replaceWithText ("notes"));
    const auto source = root.getChildFile ("Presets");
    // create() also makes the missing folder "Bank A", which has to be there before the text can
    // be written.
    ASSERT_TRUE (source.getChildFile ("Bank A/one.preset").create().wasOk());
    ASSERT_TRUE (source.getChildFile ("Bank A/one.preset").replaceWithText ("one"));
    ASSERT_TRUE (source.getChildFile ("two.preset").replaceWithText ("two"));
    // A folder without files, so the tree comparison also shows that empty folders are copied.
    ASSERT_TRUE (source.getChildFile ("Empty").createDirectory().wasOk());
    const auto target = root.getChildFile ("Target");
    ASSERT_TRUE (target.createDirectory().wasOk());

    const auto description = R"({"Assets": [{"ID": "notes", "Filename": "notes.txt", "RelativePath": true}]})";

    {
        TaskDialog t (description, root);
        // "Docs" does not exist beforehand: an asset copy makes its target folder, whereas the
        // sibling copy below needs a target that is already there.
        EXPECT_TRUE (runTask (t, "{\"Type\": \"CopyAsset\", \"Source\": \"${notes}\", \"Target\": \"" + pathText (target.getChildFile ("Docs")) + "\"}").wasOk())
            << t.lastError();
    }
    {
        TaskDialog t (description, root);
        EXPECT_TRUE (runTask (t, "{\"Type\": \"CopySiblingFile\", \"Source\": \"" + pathText (source) + "\", \"Target\": \"" + pathText (target) + "\"}").wasOk())
            << t.lastError();
    }

    EXPECT_EQ (target.getChildFile ("Docs/notes.txt").loadFileAsString(), "notes");
    // The source folder arrives under its own name inside the target; its content is not spread
    // directly into the target.
    EXPECT_EQ (tree (target.getChildFile ("Presets")), tree (source));
    EXPECT_EQ (target.getChildFile ("Presets/Bank A/one.preset").loadFileAsString(), "one");
}

// A copy shows a short run of its bar after the files are in; a stop there
// comes back at once (the message thread waits for it).
TEST (MultipageFileTaskThreads, AStopDuringACopysBarRunIsPrompt)
{
    const auto root = scratchFolder ("copy-stop");
    const auto source = root.getChildFile ("Presets");
    ASSERT_TRUE (source.getChildFile ("one.preset").create().wasOk());
    const auto target = root.getChildFile ("Target");
    ASSERT_TRUE (target.createDirectory().wasOk());

    TaskDialog t;
    // The dialog is driven by hand instead of through runTask(), which returns the outcome and so
    // would be back only once the job is over. This test has to act in the middle of it.
    t.addTask (t.addPage(), json ("{\"Type\": \"CopySiblingFile\", \"Source\": \"" + pathText (source) + "\", \"Target\": \"" + pathText (target) + "\"}"));
    t.show();
    auto* task = t.task();
    // Progress above 0 is the sign that the bar's run has begun, and by then the files are already
    // copied.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return task->getJob().getShownProgress() > 0.0; }, 20000)) << "waited for the bar's run";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    task->getStopButton().triggerClick();
    // The click is only posted by triggerClick() and is handled inside this call. If the stop has
    // to wait for the thread, that wait falls within the measured time.
    vantor::test::pumpFor (1);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0) << "stopped within 500 ms";
    // Checked before settle(), so the thread must have ended as part of the stop itself and not
    // some time later.
    EXPECT_FALSE (t.state->isThreadRunning());
    ASSERT_TRUE (t.settle());
    EXPECT_TRUE (target.getChildFile ("Presets/one.preset").existsAsFile()) << "the files were in before the stop";
}

TEST (MultipageFileTaskThreads, SampleArchiveCleanupDeletesOnlyItsParts)
{
    const auto folder = scratchFolder ("vlac");
    vlac::test::TestArchive archive;
    archive.metadata (R"({"Name": "Lib"})").additionalFile ("Images/logo.txt", "a logo").end();
    const auto first = archive.write (folder);
    // These two share the base name "Library" with the archive. A cleanup that deleted by base
    // name alone would take them along.
    ASSERT_TRUE (folder.getChildFile ("Library.pdf").replaceWithText ("manual"));
    ASSERT_TRUE (folder.getChildFile ("Library.json").replaceWithText ("{}"));
    const auto target = folder.getChildFile ("Samples");

    TaskDialog t;

    // The source is the first part, as returned by write(), and the target folder is left for the
    // extractor to make.
    const auto r = runTask (t, "{\"Type\": \"VlacDecoder\", \"Source\": \"" + pathText (first) + "\", \"Target\": \"" + pathText (target)
                                   + "\", \"Cleanup\": true}");
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (target.getChildFile ("Images/logo.txt").loadFileAsString(), "a logo");
    EXPECT_FALSE (first.exists()) << "the part is deleted";
    EXPECT_TRUE (folder.getChildFile ("Library.pdf").existsAsFile()) << "a file that only shares the name stays";
    EXPECT_TRUE (folder.getChildFile ("Library.json").existsAsFile());
    // Checks only that messages of this type arrived, so their wording can change without breaking
    // the test.
    EXPECT_TRUE (t.log.types.contains ((int) MessageType::ArchiveLog)) << "the extractor's messages";
}

TEST (MultipageFileTaskThreads, ABrokenSampleArchiveFailsAndMakesNoFolder)
{
    const auto folder = scratchFolder ("vlac-broken");
    vlac::test::TestArchive archive;
    archive.metadata ("{}").additionalFile ("a.txt", "a");  // no end of archive
    const auto first = archive.write (folder);
    const auto target = folder.getChildFile ("Samples");

    TaskDialog t;
    const auto r = runTask (t, "{\"Type\": \"VlacDecoder\", \"Source\": \"" + pathText (first) + "\", \"Target\": \"" + pathText (target) + "\"}");
    // The task reports one general text here, unlike the zip task, which passes on the reason it
    // found.
    EXPECT_EQ (r.getErrorMessage(), "VLAC extraction failed");
    // The target did not exist before, so a failed extraction must not leave even an empty folder.
    EXPECT_FALSE (target.exists());
}

} // namespace
} // namespace vantor::multipage::test
