// The two compressed file forms of a value tree: the zstd compressor's
// compressValueTreeToFile and the zlib form of writeCompressedValueTree
// (the preset browser's collection files). Both replace a file whole: a
// failed write leaves the old file as it was and names the failure.

#include "core/compression/CompressedValueTreeFile.h"
#include "core/compression/ZCompressor.h"
#include "tests/core/ResourceTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using PlainCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

juce::ValueTree makeTree (int numChildren = 3)
{
    juce::ValueTree tree ("Collection");
    tree.setProperty ("Name", "Bank", nullptr);

    for (int i = 0; i < numChildren; ++i)
    {
        juce::ValueTree child ("Preset");
        child.setProperty ("FilePath", "Bank/Category/Preset " + juce::String (i) + ".preset", nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

juce::MemoryBlock inflate (const juce::File& file)
{
    juce::MemoryBlock compressed;
    file.loadFileAsData (compressed);

    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream in (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

    juce::MemoryBlock inflated;
    in.readIntoMemoryBlock (inflated);
    return inflated;
}

// Targets no write can make, whoever runs the test: an existing folder, and
// a file below a regular file.
std::vector<juce::File> unwritableTargets (const juce::File& folder)
{
    auto existingFolder = folder.getChildFile ("a folder");
    existingFolder.createDirectory();

    auto plainFile = folder.getChildFile ("plain.txt");
    plainFile.replaceWithText ("not a folder");

    return { existingFolder, plainFile.getChildFile ("inside/tree.dat") };
}

} // namespace

//==============================================================================
TEST (CompressedValueTreeFile, ZstdFileOfATreeExpandsToItAndAnInvalidTreeToAnInvalidOne)
{
    const auto folder = makeTemporaryFolder ("tree-files");
    PlainCompressor compressor;

    // A target in folders that do not exist yet: they are made.
    const auto target = folder.getChildFile ("new/folders/tree.dat");
    ASSERT_TRUE (compressor.compressValueTreeToFile (makeTree(), target).wasOk());

    juce::ValueTree back;
    ASSERT_TRUE (compressor.expand (target, back).wasOk());
    EXPECT_TRUE (back.isEquivalentTo (makeTree()));

    // An invalid tree writes its empty form: a small file whose bytes are
    // the three zeros of an empty name and two zero counts, no tree.
    const auto invalid = folder.getChildFile ("invalid.dat");
    ASSERT_TRUE (compressor.compressValueTreeToFile ({}, invalid).wasOk());
    EXPECT_GT (invalid.getSize(), 0);
    EXPECT_LT (invalid.getSize(), 32);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (compressor.expand (invalid, bytes).wasOk());
    EXPECT_EQ (bytes, juce::MemoryBlock ("\0\0\0", 3));

    juce::ValueTree invalidBack ("Kept");
    EXPECT_FALSE (compressor.expand (invalid, invalidBack).wasOk());
}

TEST (CompressedValueTreeFile, ZlibFileIsTheBinaryTreeAtLevelNineAndAnInvalidTreeInflatesToThreeZeros)
{
    const auto folder = makeTemporaryFolder ("tree-files");

    const auto target = folder.getChildFile ("missing/collection.vpa");
    ASSERT_TRUE (writeCompressedValueTree (makeTree(), target).wasOk());

    juce::MemoryOutputStream expected;
    makeTree().writeToStream (expected);
    EXPECT_EQ (inflate (target), expected.getMemoryBlock());

    // zlib's header: deflate with a 32 KiB window, level 9 ("best").
    juce::MemoryBlock compressed;
    target.loadFileAsData (compressed);
    ASSERT_GE (compressed.getSize(), 2u);
    EXPECT_EQ ((uint8_t) compressed[0], 0x78);
    EXPECT_EQ ((uint8_t) compressed[1], 0xda);

    const auto invalid = folder.getChildFile ("invalid.vpa");
    ASSERT_TRUE (writeCompressedValueTree ({}, invalid).wasOk());
    EXPECT_EQ (inflate (invalid), juce::MemoryBlock ("\0\0\0", 3));
}

TEST (CompressedValueTreeFile, FailedWritesLeaveTheOldFileByteForByteAndSaySo)
{
    const auto folder = makeTemporaryFolder ("tree-files");
    PlainCompressor compressor;

    using Write = std::function<juce::Result (const juce::ValueTree&, const juce::File&)>;

    const std::pair<const char*, Write> writers[] = {
        { "zstd", [&] (const juce::ValueTree& t, const juce::File& f) { return compressor.compressValueTreeToFile (t, f); } },
        { "zlib", [] (const juce::ValueTree& t, const juce::File& f) { return writeCompressedValueTree (t, f); } }
    };

    for (const auto& [name, write] : writers)
    {
        SCOPED_TRACE (name);

        for (const auto& target : unwritableTargets (folder))
        {
            SCOPED_TRACE (target.getFullPathName());
            EXPECT_EQ (write (makeTree(), target).getErrorMessage(), "Creation from memory failed");
            EXPECT_FALSE (target.existsAsFile());
        }

        // A full disk (a file-size limit) stops the new file part way: the
        // old one stays, and no temporary file or made folder is left.
        const auto old = folder.getChildFile (juce::String (name) + ".dat");
        ASSERT_TRUE (old.replaceWithText ("the old content"));
        juce::MemoryBlock oldBytes;
        old.loadFileAsData (oldBytes);

        // Large enough not to compress below the limit.
        juce::ValueTree big ("Big");
        juce::Random random (7);

        for (int i = 0; i < 400; ++i)
            big.setProperty ("P" + juce::String (i), juce::String::toHexString (random.nextInt64()), nullptr);

        const auto result = withFileSizeLimit (64, [&] { return write (big, old); });
        EXPECT_EQ (result.getErrorMessage(), "Creation from memory failed");

        juce::MemoryBlock afterBytes;
        old.loadFileAsData (afterBytes);
        EXPECT_EQ (afterBytes, oldBytes);

        const auto nested = folder.getChildFile (juce::String (name) + "-new/deeper/tree.dat");
        EXPECT_FALSE (withFileSizeLimit (64, [&] { return write (big, nested); }).wasOk());
        EXPECT_FALSE (folder.getChildFile (juce::String (name) + "-new").exists());
    }

    juce::Array<juce::File> leftovers;
    folder.findChildFiles (leftovers, juce::File::findFiles, false, "*.part");
    EXPECT_TRUE (leftovers.isEmpty());
}

} // namespace vantor::test
