/*
 * Checks how a sample map and its monolith files become readable entries, and how broken input is
 * refused. Most tests write files with known 16-bit values to a temporary folder. A
 * MonolithFileReference turns the map's id, mic count and split amount into file names, and a
 * VlacMonolithInfo takes the file list in its constructor and the map through fillMetadataInfo
 * before it hands out readers. The order of the list matters, because an entry finds its file at
 * mic times split amount plus part. Failures arrive as two exception types, LoadingError from the
 * info and juce::Result from the reference, which two helpers turn into strings to compare.
 */
#include "sampler/streaming/VlacMonolithInfo.h"
#include "sampler/vlac/VlacFormat.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

namespace vantor
{
namespace
{

using test::MonolithSet;

// A two-mic map "Piano/Soft" split in two parts: samples 0 and 1 in part a,
// 2 in part b; stereo mic files.
MonolithSet writeSplitTwoMicSet (const juce::File& folder)
{
    // The arguments are mics, channels, length, seed and part. The lengths all differ, so a wrong
    // offset or length cannot pass unnoticed: in the part a files sample 1 starts at 5000, while
    // sample 2 starts at 0 of the part b files.
    return test::writeMonolithSet (folder, "Piano/Soft",
                                   { test::makeMonolithSample (2, 2, 5000, 1, 0),
                                     test::makeMonolithSample (2, 2, 7000, 2, 0),
                                     test::makeMonolithSample (2, 2, 6100, 3, 1) },
                                   2);
}

// Returns the description of the LoadingError thrown by building or filling an info, or an empty
// string when both succeed. fileName is written on failure only, so a caller must not read it
// after a success. The info is new on every call and carries nothing over from an earlier one.
juce::String loadingErrorOf (const juce::ValueTree& map, const juce::Array<juce::File>& files, juce::String* fileName = nullptr)
{
    try
    {
        VlacMonolithInfo info (files);
        info.fillMetadataInfo (map);
    }
    catch (const StreamingSamplerSound::LoadingError& e)
    {
        if (fileName != nullptr)
            *fileName = e.fileName;

        return e.errorDescription;
    }

    return {};
}

// The reference reports errors by throwing a juce::Result, not by returning one. The text "ok"
// stands for no throw; any other exception type passes through and fails the test.
juce::String resultOf (std::function<void()> f)
{
    try
    {
        f();
    }
    catch (const juce::Result& r)
    {
        return r.getErrorMessage();
    }

    return "ok";
}

} // namespace

TEST (VlacMonolithInfo, SplitTwoMicMapFindsItsPartsAndReadsEveryEntry)
{
    const auto folder = test::makeTemporaryFolder ("monolith");
    const auto set = writeSplitTwoMicSet (folder);

    MonolithFileReference reference (set.map);
    // The first root holds none of the files, so the search has to go on to the second one instead
    // of giving up.
    reference.sampleRoots.add (folder.getChildFile ("elsewhere"));
    reference.sampleRoots.add (folder);

    EXPECT_TRUE (reference.isMonolith());
    const auto files = reference.getAllFiles();
    juce::StringArray names;

    for (const auto& f : files)
        names.add (f.getFileName());

    // The mic is the outer step and the part the inner one. The info relies on this order when it
    // computes an index into the list.
    EXPECT_EQ (names.joinIntoString (" "), "Piano_Soft.ch1a Piano_Soft.ch1b Piano_Soft.ch2a Piano_Soft.ch2b");

    VlacMonolithInfo info (files);
    info.fillMetadataInfo (set.map);

    EXPECT_EQ (info.getId(), "Piano/Soft");
    EXPECT_EQ (info.getNumSamples(), 3);
    EXPECT_EQ (info.getNumChannels(), 2);
    EXPECT_EQ (info.getSplitAmount(), 2);
    // The mic comes first here and the sample second: mic 1 times 2 parts, plus part 1 of sample
    // 2, gives 3. createSubSectionReader takes the two the other way round, sample first.
    EXPECT_EQ (info.getFileIndex (1, 2), 3);
    EXPECT_EQ (info.getMonolithFile (1, 2).getFileName(), "Piano_Soft.ch2b");
    EXPECT_EQ (info.getFileName (1, 2), "mic1_s2.wav");
    EXPECT_EQ (info.getMonolithLength (1), 7000);

    for (int index = 0; index < info.getNumSamples(); ++index)
    {
        for (int mic = 0; mic < 2; ++mic)
        {
            const auto& source = set.samples[(size_t) index].mics[(size_t) mic];
            const auto length = (int) source[0].size();
            // The reader covers one entry alone: its position 0 is the entry's offset in the
            // monolith, and its length is the entry's length, not that of the file.
            auto reader = info.createSubSectionReader (index, mic);
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, length);

            // The same span is read twice, into a 16-bit and into a float buffer, to check both
            // conversions. Both reads name their start position, so the second does not depend on
            // where the first ended.
            vlac::VlacSampleBuffer sixteen (false, 2, length);
            vlac::VlacSampleBuffer floats (true, 2, length);
            EXPECT_TRUE (reader->readIntoSampleBuffer (sixteen, 0, length, 0));
            EXPECT_TRUE (reader->readIntoSampleBuffer (floats, 0, length, 0));

            for (int c = 0; c < 2; ++c)
            {
                // The buffer is not const, so this picks the overload that burns the normalisation
                // into the buffer itself. Without that step, values stored with a shift would not
                // compare equal to the source.
                EXPECT_EQ (test::int16Values (sixteen, c, 0, length), source[(size_t) c]) << index << " mic " << mic << " channel " << c;

                const auto values = test::floatValues (floats, c, 0, length);
                auto mismatches = 0;

                // Full scale is 32767, so that value becomes 1.0. One 16-bit step is about
                // 0.00003, far above the tolerance, so a value off by a single step counts.
                // Counting gives one failure per channel instead of thousands.
                for (int i = 0; i < length; ++i)
                    mismatches += std::abs (values[(size_t) i] - (float) source[(size_t) c][(size_t) i] / 32767.0f) > 1.0e-6f;

                EXPECT_EQ (mismatches, 0) << index << " mic " << mic << " channel " << c;
            }
        }
    }

    // With three samples and two mics, sample 3 and mic 2 are the first indices out of range.
    // Lookups out of range answer with null, -1 or an empty string and do not throw.
    EXPECT_EQ (info.createSubSectionReader (3, 0), nullptr);
    EXPECT_EQ (info.createSubSectionReader (0, 2), nullptr);
    EXPECT_EQ (info.getFileIndex (0, -1), -1);
    EXPECT_EQ (info.getFileName (0, 9), "");
}

TEST (VlacMonolithInfo, UnsplitOneMicMapUsesTheFirstChannelFileOnly)
{
    const auto folder = test::makeTemporaryFolder ("monolith");
    // A part count of 0 leaves the split amount out of the map, so both samples share one file and
    // the second begins at 3000, where the first ends.
    const auto set = test::writeMonolithSet (folder, "Pad", { test::makeMonolithSample (1, 1, 3000, 4), test::makeMonolithSample (1, 1, 4500, 5) }, 0);

    MonolithFileReference reference (set.map);
    reference.sampleRoots.add (folder);
    const auto files = reference.getAllFiles();

    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "Pad.ch1");

    VlacMonolithInfo info (files);
    info.fillMetadataInfo (set.map);
    EXPECT_EQ (info.getNumChannels(), 1);
    // Without a split the part adds nothing, so sample 1 lies in file 0 just as sample 0 does; the
    // offset alone tells them apart.
    EXPECT_EQ (info.getFileIndex (0, 1), 0);
    EXPECT_EQ (info.getMonolithOffset (1), 3000);
    EXPECT_EQ (info.getFileName (0, 1), "s1.wav");

    auto reader = info.createSubSectionReader (1, 0);
    ASSERT_NE (reader, nullptr);
    vlac::VlacSampleBuffer b (false, 1, 4500);
    reader->readIntoSampleBuffer (b, 0, 4500, 0);
    EXPECT_EQ (test::int16Values (b, 0, 0, 4500), set.samples[1].mics[0][0]);
}

TEST (VlacMonolithInfo, IdComesFromTheFileNameWhateverTheSeparators)
{
    const auto folder = test::makeTemporaryFolder ("monolith");
    // The file does not exist. The constructor takes the id from the name without opening
    // anything, so checks of the file have to wait for fillMetadataInfo.
    VlacMonolithInfo info (juce::Array<juce::File> { folder.getChildFile ("Piano_Soft.ch1") });
    EXPECT_EQ (info.getId(), "Piano/Soft");

    // Both spellings lead to the same file name, so a match must not depend on which separator the
    // caller uses.
    for (const auto* name : { "Piano/Soft", "Piano_Soft" })
        EXPECT_TRUE (info.matchesId (name)) << name;

    EXPECT_FALSE (info.matchesId ("Piano/Loud"));

    // A name written on Windows: only the text after the last backslash.
    VlacMonolithInfo windows (juce::Array<juce::File> { folder.getChildFile ("Libs\\Grand\\Piano_Hard.ch1") });
    EXPECT_EQ (windows.getId(), "Piano/Hard");

    VlacMonolithInfo noExtension (juce::Array<juce::File> { folder.getChildFile ("Strings") });
    EXPECT_EQ (noExtension.getId(), "Strings");
}

TEST (VlacMonolithInfo, RefusesBrokenMetadataAndFiles)
{
    const auto folder = test::makeTemporaryFolder ("monolith");
    const auto set = test::writeMonolithSet (folder, "Keys", { test::makeMonolithSample (1, 1, 2000, 6) }, 0);
    // The monolith file is whole in the metadata cases, so this message can only come from the
    // values in the map.
    const auto metadataMessage = juce::String ("\nhas no monolith metadata (probably an export error)");

    struct Case
    {
        const char* what;
        const char* property;
        // Void means that the property is removed. Text needs a check of its own, because a
        // juce::var holding "beyond" converts to the integer 0, which would pass as a valid
        // offset.
        juce::var value;
    };

    // A missing or negative value would index before the first file or seek
    // before the start of one.
    const Case cases[] = { { "no offset", "MonolithOffset", juce::var() },
                           { "no length", "MonolithLength", juce::var() },
                           { "negative offset", "MonolithOffset", -1 },
                           { "negative length", "MonolithLength", -4096 },
                           { "negative split index", "MonolithSplitIndex", -1 },
                           { "text offset", "MonolithOffset", "beyond" } };

    for (const auto& c : cases)
    {
        // A ValueTree is a handle to shared data, so a plain assignment would carry one case's
        // damage into the next. The child below is such a handle on purpose: editing it edits the
        // copied map.
        auto map = set.map.createCopy();
        auto child = map.getChild (0);

        if (c.value.isVoid())
            child.removeProperty (c.property, nullptr);
        else
            child.setProperty (c.property, c.value, nullptr);

        juce::String fileName;
        EXPECT_EQ (loadingErrorOf (map, set.files, &fileName), metadataMessage) << c.what;
        // A metadata error names the sample by its FileName in the map, whereas an error of the
        // file itself, further down, names the monolith by its full path.
        EXPECT_EQ (fileName, "s0.wav") << c.what;
    }

    // In a split map the split index must stay below the split amount: a
    // larger one names a part of the next mic position.
    {
        auto map = set.map.createCopy();
        map.setProperty ("MonolithSplitAmount", 2, nullptr);
        map.getChild (0).setProperty ("MonolithSplitIndex", 2, nullptr);
        EXPECT_EQ (loadingErrorOf (map, set.files), metadataMessage);

        // Index 1 is below the amount of 2 and is accepted, although the list holds a single file.
        // The index is checked against the split amount, not against the number of files.
        map.getChild (0).setProperty ("MonolithSplitIndex", 1, nullptr);
        EXPECT_EQ (loadingErrorOf (map, set.files), juce::String());
    }

    // A split amount in the billions with three mic positions: the file
    // index of the third lies beyond int and names no file.
    {
        auto map = set.map.createCopy();
        map.setProperty ("MonolithSplitAmount", 2000000000, nullptr);
        auto child = map.getChild (0);

        // The mic count follows from the number of "file" children, so three of them make mic 2 a
        // valid position whose file index still has to be worked out.
        for (int m = 0; m < 3; ++m)
            child.appendChild (juce::ValueTree ("file").setProperty ("FileName", "mic" + juce::String (m), nullptr), nullptr);

        VlacMonolithInfo info (set.files);
        info.fillMetadataInfo (map);
        // Mic 1 gives 1 * 2000000000 + 0, which still fits an int. Mic 2 gives 4000000000, above
        // the limit of 2147483647, and must become -1 instead of wrapping round to some other
        // index.
        EXPECT_EQ (info.getFileIndex (1, 0), 2000000000);
        EXPECT_EQ (info.getFileIndex (2, 0), -1);
        EXPECT_EQ (info.getMonolithFile (2, 0), juce::File());
        EXPECT_EQ (info.createSubSectionReader (0, 2), nullptr);
    }

    // Large offsets in 64-bit form are read as they are.
    {
        auto map = set.map.createCopy();
        // Cut to 32 bits this offset would read as 705032704. It also lies far beyond the 2000
        // samples of the file, so filling the info does not compare offsets with the file's
        // length.
        map.getChild (0).setProperty ("MonolithOffset", (juce::int64) 5000000000LL, nullptr);
        VlacMonolithInfo info (set.files);
        info.fillMetadataInfo (map);
        EXPECT_EQ (info.getMonolithOffset (0), 5000000000LL);
    }

    const auto empty = folder.getChildFile ("Empty.ch1");
    empty.create();
    const auto garbage = folder.getChildFile ("Garbage.ch1");
    garbage.replaceWithText ("this is no monolith at all");
    const auto absent = folder.getChildFile ("Absent.ch1");

    // Copies cut short, as an interrupted extraction leaves them: inside
    // the last block and where it would start (one of several blocks).
    const auto cut = [&] (const juce::File& source, const char* name, std::function<size_t (const vlac::VlacHeader&, size_t)> length)
    {
        vlac::VlacHeader header;
        juce::FileInputStream in (source);
        // EXPECT is used here because the ASSERT macros return without a value, which a lambda
        // that returns a file cannot do.
        EXPECT_TRUE (header.read (in));

        juce::MemoryBlock start;
        EXPECT_TRUE (source.loadFileAsData (start));
        // The callback gets the header and the full size and answers with the number of bytes to
        // keep; setSize then drops the end and leaves the start as it was.
        start.setSize (length (header, start.getSize()));
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (start.getData(), start.getSize()));
        return file;
    };

    const auto withinLastBlock = cut (set.files[0], "CutInLastBlock.ch1", [] (const vlac::VlacHeader&, size_t size) { return size - 10; });
    const auto long_ = test::writeMonolithSet (folder, "Long", { test::makeMonolithSample (1, 2, 20000, 9) }, 0);
    const auto beforeLastBlock = cut (long_.files[0], "CutBeforeLastBlock.ch1", [] (const vlac::VlacHeader& h, size_t)
    {
        EXPECT_GT (h.getNumBlocks(), 2);
        // The position of the last block is also the number of bytes before it, so the copy ends
        // exactly on a block boundary. What remains is made of complete blocks, and the gap shows
        // only when the header's block count is compared with the file size.
        return (size_t) h.getBlockPosition (h.getNumBlocks() - 1);
    });

    struct FileCase
    {
        juce::File file;
        juce::String message;
    };

    for (const auto& c : { FileCase { empty, "File is corrupt" }, FileCase { absent, "File is corrupt" },
                           FileCase { garbage, "Error at memory mapping" },
                           FileCase { withinLastBlock, "File is truncated: " + withinLastBlock.getFullPathName() },
                           FileCase { beforeLastBlock, "File is truncated: " + beforeLastBlock.getFullPathName() } })
    {
        juce::String fileName;
        // The map is intact in these cases, so the file alone decides the outcome. An empty file
        // and an absent one give the same message, while wrong content fails later, at the
        // mapping.
        EXPECT_EQ (loadingErrorOf (set.map, { c.file }, &fileName), c.message) << c.file.getFileName();
        EXPECT_EQ (fileName, c.file.getFullPathName());
    }
}

// A file found whole once is checked again when it changes at its place: a
// copy cut short over it (or an earlier whole one written back) is what the
// next map meets.
TEST (VlacMonolithInfo, AFileCutShortAtThePlaceOfAWholeOneIsRefused)
{
    const auto folder = test::makeTemporaryFolder ("monolith");
    const auto set = test::writeMonolithSet (folder, "Keys", { test::makeMonolithSample (1, 1, 2000, 6) }, 0);
    const auto file = set.files[0];
    const auto truncated = "File is truncated: " + file.getFullPathName();

    // The original bytes stay in memory because the steps overwrite the file and later need the
    // whole version back.
    juce::MemoryBlock whole;
    ASSERT_TRUE (file.loadFileAsData (whole));
    auto shorter = whole;
    shorter.setSize (whole.getSize() - 10);

    struct Step
    {
        const char* what;
        const juce::MemoryBlock* data;
        juce::String message;
    };

    // No data: the file stays as the step before left it.
    const Step steps[] = { { "whole", nullptr, {} },
                           { "whole, unchanged", nullptr, {} },
                           { "cut short", &shorter, truncated },
                           { "cut short, unchanged", nullptr, truncated },
                           { "whole once more", &whole, {} },
                           { "whole once more, unchanged", nullptr, {} } };

    for (const auto& step : steps)
    {
        if (step.data != nullptr)
        {
            ASSERT_TRUE (file.replaceWithData (step.data->getData(), step.data->getSize())) << step.what;
        }

        // A new info is built for every step, so a stale verdict could only come from something
        // that outlives the info.
        EXPECT_EQ (loadingErrorOf (set.map, set.files), step.message) << step.what;
    }
}

TEST (MonolithFileReference, NamesItsFilesAndReportsWhatIsMissing)
{
    // Builds a map with no audio behind it, which is enough for naming files. The split amount is
    // always written, so 0 has to mean unsplit just as a missing property does.
    auto map = [] (int mics, int parts, const char* id)
    {
        juce::ValueTree m ("samplemap");
        m.setProperty ("ID", id, nullptr);
        m.setProperty ("SaveMode", 2, nullptr);
        m.setProperty ("MonolithSplitAmount", parts, nullptr);
        juce::ValueTree s ("sample");

        for (int i = 0; i < mics; ++i)
            s.appendChild (juce::ValueTree ("file"), nullptr);

        m.appendChild (s, nullptr);
        return m;
    };

    const auto folder = test::makeTemporaryFolder ("monolith");

    struct Case
    {
        int mics, parts, part, channel;
        const char* name;
    };

    // With one mic the number is the part plus 1, so part 2 gives ch3; with several mics it is the
    // channel plus 1, followed by a letter if the map is split. Letters count up from a, so part
    // 25 gives z and part 26 the next character code, a brace. Part -1 yields no letter.
    const Case cases[] = { { 1, 0, 0, 0, "A_B.ch1" }, { 1, 3, 2, 0, "A_B.ch3" },  { 3, 0, 0, 2, "A_B.ch3" },
                           { 2, 2, 1, 1, "A_B.ch2b" }, { 2, 30, 25, 0, "A_B.ch1z" }, { 2, 30, 26, 0, "A_B.ch1{" },
                           { 2, 2, -1, 0, "A_B.ch1" }, { 2, 2, -2, 0, "A_B.ch1a" } };

    for (const auto& c : cases)
    {
        MonolithFileReference ref (map (c.mics, c.parts, "A/B"));
        ref.sampleRoots.add (folder);
        ref.partIndex = c.part;
        ref.channelIndex = c.channel;
        // None of these files exists yet, so the message reveals the path that was looked for.
        // With allowMissing the same miss gives an empty File instead of a throw.
        EXPECT_EQ (resultOf ([&] { ref.getFile(); }), folder.getChildFile (c.name).getFullPathName() + " can't be found") << c.name;

        ref.allowMissing = true;
        EXPECT_EQ (ref.getFile(), juce::File()) << c.name;
    }

    // "MonolithReference" names the files in place of the id; a one-mic
    // split map steps through its parts only.
    auto renamed = map (1, 2, "A/B");
    renamed.setProperty ("MonolithReference", "Renamed", nullptr);
    folder.getChildFile ("Renamed.ch1").create();
    folder.getChildFile ("Renamed.ch2").create();
    MonolithFileReference ref (renamed);
    ref.sampleRoots.add (folder);
    EXPECT_EQ (ref.getAllFiles().size(), 2);
    // getAllFiles moves the reference itself through the parts, so no further part is left
    // afterwards.
    EXPECT_FALSE (ref.nextFile());

    // The names of a set, found or not, in the order of its files.
    EXPECT_EQ (ref.getAllFileNames(), juce::StringArray ({ "Renamed.ch1", "Renamed.ch2" }));
    EXPECT_EQ (MonolithFileReference (map (2, 2, "A/B")).getAllFileNames(), juce::StringArray ({ "A_B.ch1a", "A_B.ch1b", "A_B.ch2a", "A_B.ch2b" }));
    EXPECT_EQ (MonolithFileReference (map (3, 0, "A")).getAllFileNames(), juce::StringArray ({ "A.ch1", "A.ch2", "A.ch3" }));

    // A crafted split amount is refused at once instead of searching for
    // billions of part files.
    for (const auto mics : { 1, 2 })
    {
        MonolithFileReference huge (map (mics, 2000000000, "A/B"));
        huge.sampleRoots.add (folder);
        // Missing files are no error now, so a search would not stop at the first gap. The limit
        // is the one thing that ends it, and it throws in spite of this flag.
        huge.allowMissing = true;
        EXPECT_EQ (resultOf ([&] { huge.getAllFiles(); }), "Too many monolith parts: 2000000000 (at most 1024)") << mics;
        EXPECT_EQ (resultOf ([&] { huge.getAllFileNames(); }), "Too many monolith parts: 2000000000 (at most 1024)") << mics;
    }

    MonolithFileReference noRoots (map (1, 0, "A"));
    EXPECT_TRUE (noRoots.isMonolith());
    EXPECT_EQ (resultOf ([&] { noRoots.getFile(); }), "No sample directory specified");
    noRoots.allowMissing = true;
    EXPECT_EQ (noRoots.getFile(), juce::File());
}

TEST (VlacMonolithInfo, UserInterfaceReaderDeliversFloatsAtTheEntryRate)
{
    const auto folder = test::makeTemporaryFolder ("monolith");
    auto low = test::makeMonolithSample (1, 2, 4000, 8);
    // The file header keeps the writer's default of 44100, so the 22050 expected below can only
    // come from the map's entry.
    low.sampleRate = 22050.0;
    const auto set = test::writeMonolithSet (folder, "Low", { test::makeMonolithSample (1, 2, 3000, 7), low }, 0);

    VlacMonolithInfo info (set.files);
    info.fillMetadataInfo (set.map);
    EXPECT_EQ (info.getMonolithSampleRate (1), 22050.0);

    auto reader = info.createUserInterfaceReader (1, 0);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 22050.0);
    EXPECT_EQ (reader->lengthInSamples, 4000);
    EXPECT_TRUE (reader->usesFloatingPointData);

    const auto audio = vlac::test::readFloat (*reader);
    EXPECT_NEAR (audio.getSample (1, 123), (float) low.mics[0][1][123] / 32767.0f, 1.0e-6f);
    // This is the last sample of the second entry, which starts at 3000 in the file, so an offset
    // or length that is off by one would show here.
    EXPECT_NEAR (audio.getSample (0, 3999), (float) low.mics[0][0][3999] / 32767.0f, 1.0e-6f);

    EXPECT_EQ (info.createUserInterfaceReader (2, 0), nullptr);
    EXPECT_EQ (info.createUserInterfaceReader (0, 1), nullptr);
}

TEST (SampleKeyRange, ReadsFiveBytesWithAbsentAs255)
{
    juce::ValueTree s ("sample");
    s.setProperty ("LoKey", 36, nullptr);
    s.setProperty ("HiKey", "48", nullptr);
    s.setProperty ("Root", 40.0, nullptr);
    // Keeping the low byte alone would turn 300 into 300 - 256 = 44, a velocity that looks valid.
    s.setProperty ("HiVel", 300, nullptr); // no byte: absent, not 44

    const SampleKeyRange r (s);
    // An integer, a text and a floating-point property all convert to the same kind of byte. A
    // value of 255 covers both a property that was never set, as loVel, and one out of range, as
    // hiVel.
    EXPECT_EQ (r.loKey, 36);
    EXPECT_EQ (r.hiKey, 48);
    EXPECT_EQ (r.root, 40);
    EXPECT_EQ (r.loVel, 255);
    EXPECT_EQ (r.hiVel, 255);
}

} // namespace vantor
