/*
 * Takes the embedded project blobs by type and checks which types have one and how the blobs are
 * laid out. blob copies a type's whole stream into memory, and expandWith turns a zstd frame into
 * a tree with the dictionary its template argument provides. Pool archives start with an 8-byte
 * index length, followed by an index frame without dictionary and the item data, so the pool tests
 * cut the frame out first. The preset, script and user preset blobs are one dictionary frame from
 * start to end and go to expandWith whole.
 */
#include "core/compression/ZCompressor.h"
#include "core/files/FileHandlerBase.h"
#include "project/DictionaryProviders.h"
#include "project/EmbeddedData.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <climits>
#include <memory>

namespace vantor
{
namespace
{

using FH = FileHandlerBase;

// A type without a stream gives an empty block, so callers check the size or the expansion result
// before relying on the bytes. The block is a copy that outlives the stream, which is deleted
// here.
juce::MemoryBlock blob (int type)
{
    std::unique_ptr<juce::MemoryInputStream> stream (EmbeddedData::getStream (type));
    juce::MemoryBlock bytes;

    if (stream != nullptr)
        stream->readIntoMemoryBlock (bytes);

    return bytes;
}

// Reads eight bytes without a length check, so the block must hold at least that many; 14 00 00 00
// 00 00 00 00 in hex gives 20.
juce::uint64 readLittleEndian64 (const juce::MemoryBlock& b)
{
    return juce::ByteOrder::littleEndianInt64 (b.getData());
}

// A function template, so that each provider yields a plain function whose address a test table
// can hold.
template <typename Provider>
juce::Result expandWith (const juce::MemoryBlock& bytes, juce::ValueTree& tree)
{
    zstd::ZCompressor<Provider> compressor;
    return compressor.expand (bytes, tree);
}

} // namespace

TEST (EmbeddedData, OnlyTheProjectTypesHaveBlobs)
{
    // The parameter is a plain int, so values outside the enumeration must give null like the
    // types without a blob.
    for (int type : { -1, INT_MIN, (int) FH::Samples, (int) FH::Binaries, (int) FH::XmlPresetBackups,
                      (int) FH::AdditionalSourceCode, (int) FH::Documentation, (int) FH::DspNetworks, 13, 100 })
    {
        std::unique_ptr<juce::MemoryInputStream> stream (EmbeddedData::getStream (type));
        EXPECT_EQ (stream, nullptr) << type;
    }

    for (int type : { (int) FH::AudioFiles, (int) FH::Images, (int) FH::SampleMaps, (int) FH::MidiFiles,
                      (int) FH::UserPresets, (int) FH::Scripts, (int) FH::Presets })
    {
        std::unique_ptr<juce::MemoryInputStream> first (EmbeddedData::getStream (type));
        std::unique_ptr<juce::MemoryInputStream> second (EmbeddedData::getStream (type));
        ASSERT_NE (first, nullptr) << type;

        EXPECT_EQ (first->getPosition(), 0) << type;
        EXPECT_GT (first->getTotalLength(), 0) << type;

        // Read in place: every stream of a type shows the same bytes.
        EXPECT_EQ (first->getData(), second->getData()) << type;
    }
}

TEST (EmbeddedData, TheEmptyPoolsAreSeparateCopiesOfTheEmptyArchive)
{
    const int emptyPools[] = { FH::AudioFiles, FH::SampleMaps, FH::MidiFiles };
    const void* seen[3] = {};

    for (int i = 0; i < 3; ++i)
    {
        const auto bytes = blob (emptyPools[i]);
        ASSERT_EQ (bytes.getSize(), 28u) << emptyPools[i];
        EXPECT_EQ (bytes, blob (FH::AudioFiles));

        // The index: its length, then a frame without dictionary holding an
        // empty "PoolData" tree.
        EXPECT_EQ (readLittleEndian64 (bytes), 20u);

        juce::ValueTree index;
        // The frame starts after the 8-byte length, and 8 + 20 = 28 leaves no room for items.
        const auto* frame = static_cast<const char*> (bytes.getData()) + 8;
        ASSERT_TRUE (expandWith<zstd::NoDictionaryProvider<void>> (juce::MemoryBlock (frame, 20), index).wasOk());
        EXPECT_TRUE (index.hasType ("PoolData"));
        EXPECT_EQ (index.getNumChildren(), 0);

        std::unique_ptr<juce::MemoryInputStream> stream (EmbeddedData::getStream (emptyPools[i]));
        // The address stays meaningful after this stream is deleted, because the stream reads the
        // embedded bytes in place.
        seen[i] = stream->getData();
    }

    EXPECT_NE (seen[0], seen[1]);
    EXPECT_NE (seen[1], seen[2]);
    EXPECT_NE (seen[0], seen[2]);
}

TEST (EmbeddedData, TheImagePoolIsAPoolArchiveWhoseItemsFillTheBlob)
{
    const auto bytes = blob (FH::Images);
    ASSERT_GE (bytes.getSize(), 8u);

    const auto indexSize = readLittleEndian64 (bytes);
    // The index has to fit behind its length before it is copied out below.
    ASSERT_LE (8 + indexSize, bytes.getSize());

    juce::ValueTree index;
    const auto* frame = static_cast<const char*> (bytes.getData()) + 8;
    ASSERT_TRUE (expandWith<zstd::NoDictionaryProvider<void>> (juce::MemoryBlock (frame, (size_t) indexSize), index).wasOk());
    ASSERT_TRUE (index.hasType ("PoolData"));

    // Each entry starts where the previous ended, the first at 0, and the last
    // ends with the blob.
    juce::int64 end = 0;
    for (const auto& item : index)
    {
        EXPECT_EQ ((juce::int64) item["ChunkStart"], end);
        end = (juce::int64) item["ChunkEnd"];
    }

    // Chunk offsets count from the end of the index: with an index of 100 bytes and a last
    // ChunkEnd of 500, the blob has 608.
    EXPECT_EQ (8 + (juce::int64) indexSize + end, (juce::int64) bytes.getSize());
}

TEST (EmbeddedData, CompressedBlobsNameTheirDictionaryAndContentSize)
{
    struct Case
    {
        int type;
        unsigned dictionaryId;
        const char* rootType;
        juce::Result (*expand) (const juce::MemoryBlock&, juce::ValueTree&);
        juce::Result (*expandWithAnotherDictionary) (const juce::MemoryBlock&, juce::ValueTree&);
    };

    const Case cases[] = {
        { FH::Presets, PresetDictionaryProvider::dictionaryId, "Processor",
          &expandWith<PresetDictionaryProvider>, &expandWith<JavascriptDictionaryProvider> },
        { FH::Scripts, JavascriptDictionaryProvider::dictionaryId, "ExternalFiles",
          &expandWith<JavascriptDictionaryProvider>, &expandWith<UserPresetDictionaryProvider> },
        { FH::UserPresets, UserPresetDictionaryProvider::dictionaryId, "UserPresets",
          &expandWith<UserPresetDictionaryProvider>, &expandWith<SampleMapDictionaryProvider> },
    };

    for (const auto& c : cases)
    {
        const auto bytes = blob (c.type);

        // One frame, naming the dictionary and the size of its content.
        EXPECT_EQ (ZSTD_findFrameCompressedSize (bytes.getData(), bytes.getSize()), bytes.getSize()) << c.rootType;
        EXPECT_EQ (ZSTD_getDictID_fromFrame (bytes.getData(), bytes.getSize()), c.dictionaryId) << c.rootType;

        juce::ValueTree tree;
        ASSERT_TRUE (c.expand (bytes, tree).wasOk()) << c.rootType;
        EXPECT_TRUE (tree.hasType (c.rootType));

        juce::MemoryOutputStream binary;
        tree.writeToStream (binary);
        // The frame records the uncompressed size, so writing the expanded tree again must give
        // the same number of bytes.
        EXPECT_EQ (ZSTD_getFrameContentSize (bytes.getData(), bytes.getSize()), (unsigned long long) binary.getDataSize()) << c.rootType;

        // Without its own dictionary the frame cannot be read.
        juce::ValueTree none, other;
        EXPECT_TRUE (expandWith<zstd::NoDictionaryProvider<void>> (bytes, none).failed()) << c.rootType;
        EXPECT_TRUE (c.expandWithAnotherDictionary (bytes, other).failed()) << c.rootType;
    }
}

TEST (EmbeddedData, TheUserPresetSeedIsAnEmptyCollection)
{
    juce::ValueTree seed;
    ASSERT_TRUE (expandWith<UserPresetDictionaryProvider> (blob (FH::UserPresets), seed).wasOk());

    EXPECT_TRUE (seed.hasType ("UserPresets"));
    EXPECT_EQ (seed.getNumProperties(), 0);
    EXPECT_EQ (seed.getNumChildren(), 0);
    // The 14 bytes are the serialised empty tree: 11 characters of type name and a terminating
    // zero, then one byte each for the property count and the child count, both 0.
    EXPECT_EQ (ZSTD_getFrameContentSize (blob (FH::UserPresets).getData(), blob (FH::UserPresets).getSize()), 14u);
}

} // namespace vantor
