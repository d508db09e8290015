/*
 * Writes the contents of a project's pools as archives, restores them and checks what the pools
 * then serve. An archive is an eight-byte index size, a compressed index tree and then the item
 * bytes; the helpers at the top write, restore and take apart that layout, or build it by hand.
 * The fixture tests start from a project whose pools are loaded from real files, while the
 * damaged-archive tests start from an empty project and feed in bytes made here. A restore
 * replaces the provider's previous index and empties the pool, so entries and handles have to be
 * checked in that order.
 */
#include "core/compression/ZCompressor.h"
#include "tests/core/pools/PoolTestData.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

using namespace vantor;
using namespace vantor::test;
using FH = FileHandlerBase;

namespace
{

// The stream is handed over as a raw pointer and never deleted here, so writePool has to own it
// and be finished with it on return, because the block gets its final size when the stream is
// flushed or destroyed. A failed write is only a non-fatal failure: the caller still gets whatever
// the block holds.
juce::MemoryBlock writeArchive (PoolBase& pool, double* progress = nullptr)
{
    juce::MemoryBlock archive;
    const auto result = pool.getDataProvider()->writePool (new juce::MemoryOutputStream (archive, false), progress);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return archive;
}

void restore (PoolBase& pool, const juce::MemoryBlock& archive)
{
    // The stream takes its own copy of the archive (true), because items are read long after this
    // call and callers pass temporaries.
    EXPECT_TRUE (pool.getDataProvider()->restorePool (new juce::MemoryInputStream (archive, true)).wasOk());
}

juce::int64 indexSizeOf (const juce::MemoryBlock& archive)
{
    // No copy is needed (false), as the stream does not outlive the block. The size is stored
    // little-endian, which is what readInt64 expects.
    juce::MemoryInputStream in (archive, false);
    return in.readInt64();
}

// Expands the index frame that follows the eight-byte size. The size is used without a check
// against the block, so pass complete archives only.
juce::ValueTree indexOf (const juce::MemoryBlock& archive)
{
    const auto n = (size_t) indexSizeOf (archive);
    juce::MemoryBlock frame (static_cast<const char*> (archive.getData()) + 8, n);
    juce::ValueTree index;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> c;
    EXPECT_TRUE (c.expand (frame, index).wasOk());
    return index;
}

// An archive from an index tree and item bytes, as a foreign writer might
// have made it.
juce::MemoryBlock makeArchive (const juce::ValueTree& index, const juce::MemoryBlock& items)
{
    // The chunk positions in the index are not compared with the item bytes, so a test can pair an
    // index with items that do not fit it.
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> c;
    juce::MemoryBlock frame;
    c.compress (index, frame);

    juce::MemoryOutputStream out;
    // The size is that of the compressed frame, not of the tree, since a reader needs it to find
    // where the items begin.
    out.writeInt64 ((juce::int64) frame.getSize());
    out << frame << items;
    return out.getMemoryBlock();
}

// Start and end count from the first byte after the index, and the end is exclusive: 0 and 3 cover
// the whole of a three-byte item "xyz".
juce::ValueTree item (const juce::String& id, juce::int64 start, juce::int64 end)
{
    juce::ValueTree i ("Item");
    i.setProperty ("ID", id, nullptr);
    i.setProperty ("HashCode", id.hashCode64(), nullptr);
    i.setProperty ("ChunkStart", start, nullptr);
    i.setProperty ("ChunkEnd", end, nullptr);
    return i;
}

// An unknown id gives an empty block, just like an item of no bytes. Where the difference matters,
// ask createInputStream directly and compare with nullptr.
juce::MemoryBlock itemBytes (PoolBase& pool, const juce::String& id)
{
    std::unique_ptr<juce::InputStream> s (pool.getDataProvider()->createInputStream (id));
    juce::MemoryBlock mb;
    if (s != nullptr)
        s->readIntoMemoryBlock (mb);
    return mb;
}

} // namespace

// A project with files of every pooled type, loaded into its pools.
class PoolArchives : public ::testing::Test
{
protected:
    // Several tests repeat the numbers used here, among them the logo's 730 x 150 pixels, the two
    // images, the 4000 samples at 48000 Hz with a loop end of 3000, and the 12 samples of the map.
    // Change them together.
    PoolArchives()
    {
        writePng (in (FH::Images, "Logo.png"), 730, 150);
        writePng (in (FH::Images, "Button.png"), 180, 120, juce::Colours::green);
        writeWav (in (FH::AudioFiles, "loop.wav"), 4000, 100, 3000, 48000.0);
        writeMidi (in (FH::MidiFiles, "phrase.mid"), 480, 1920);
        in (FH::AdditionalSourceCode, "abc.txt").replaceWithText ("abc");
        writeSampleMap (in (FH::SampleMaps, "Sustain.xml"), "Sustain", 2, 12);

        auto* c = handler->getPoolCollection();
        c->getImagePool().loadAllFilesFromProjectFolder();
        c->getAudioSampleBufferPool().loadAllFilesFromProjectFolder();
        c->getMidiFilePool().loadAllFilesFromProjectFolder();
        c->getAdditionalDataPool()->loadAllFilesFromProjectFolder();

        // The sample map goes in through a reference instead of a folder scan. The returned handle
        // is dropped at once, so the mode has to be one that keeps the entry in the pool.
        c->getSampleMapPool().loadFromReference (sampleMapFileReference(), PoolBase::FindOrLoadKeep);
    }

    juce::File in (FH::SubDirectories t, const juce::String& name) { return handler->getSubDirectory (t).getChildFile (name); }

    // Describes the file by its absolute path in a dynamic object. The hash is taken from the same
    // path string that serves as the reference, so the two have to change together. The var takes
    // over the reference-counted object.
    PoolReference sampleMapFileReference()
    {
        const auto f = in (FH::SampleMaps, "Sustain.xml");
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("HashCode", f.getFullPathName().hashCode64());
        obj->setProperty ("Mode", (int) PoolReference::AbsolutePath);
        obj->setProperty ("Reference", f.getFullPathName());
        obj->setProperty ("Type", (int) FH::SampleMaps);
        obj->setProperty ("File", f.getFullPathName());
        return PoolReference (juce::var (obj));
    }

    PoolCollection& pools() { return *handler->getPoolCollection(); }

    // Declared before the handler, which holds a pointer to it: members are destroyed in reverse,
    // so the services outlive the handler.
    TestServices services { true };
    // A pointer, so that a test can end the whole project early with reset() and go on with its
    // archives alone.
    std::unique_ptr<TestProjectHandler> handler = std::make_unique<TestProjectHandler> (&services);
};

// Proves that the archives are enough on their own: the archives, reference strings and comparison
// data are gathered first, the project is deleted, and a second project with services of its own
// restores and loads everything.
TEST_F (PoolArchives, EveryPoolRestoresIntoAFreshCollectionWithIdenticalData)
{
    const int types[] = { FH::AudioFiles, FH::Images, FH::SampleMaps, FH::MidiFiles, FH::AdditionalSourceCode };

    std::map<int, juce::MemoryBlock> archives;
    std::map<int, juce::StringArray> references;

    for (auto t : types)
    {
        auto& pool = *pools().getPoolBase (t);
        // A pool without entries would pass the later comparisons without testing anything, so it
        // stops the test here.
        ASSERT_GT (pool.getNumEntries(), 0) << t;
        archives[t] = writeArchive (pool);
        for (int i = 0; i < pool.getNumEntries(); ++i)
            references[t].add (pool.getReferenceAt (i).getReferenceString());
    }

    // What the originals held, for comparison.
    auto image = *pools().getImagePool().loadFromReference (PoolReference (&services, in (FH::Images, "Logo.png").getFullPathName(), FH::Images), PoolBase::FindOnly).getData();
    // The dereferenced data is copied into a local, as the pool that owns it goes away with the
    // handler below.
    auto audio = *pools().getAudioSampleBufferPool().loadFromReference (PoolReference (&services, in (FH::AudioFiles, "loop.wav").getFullPathName(), FH::AudioFiles), PoolBase::FindOnly).getData();
    const auto mapTree = makeSampleMap ("Sustain", 2, 12);

    // The project's files go away; only the archives remain.
    const auto projectRoot = handler->root;
    // The root was copied beforehand because the handler is gone after this line. The handler goes
    // first, so that no pool is still alive when its files are deleted.
    handler.reset();
    projectRoot.deleteRecursively();

    TestServices fresh (true);
    TestProjectHandler restored (&fresh);
    auto& c = *restored.getPoolCollection();

    for (auto t : types)
        restore (*c.getPoolBase (t), archives[t]);

    // Loads one reference string in the fresh project and checks where it came from: an embedded
    // reference with an empty file can only have been served by the archive.
    auto load = [&] (auto& pool, const juce::String& refString)
    {
        auto h = pool.loadFromReference (PoolReference (&fresh, refString, pool.getFileType()), PoolBase::FindOrLoad);
        EXPECT_TRUE (h) << refString;
        EXPECT_TRUE (h.getRef().isEmbeddedReference()) << refString;
        EXPECT_EQ (h.getRef().getFile(), juce::File()) << refString;
        return h;
    };

    for (const auto& r : references[FH::Images])
    {
        auto h = load (c.getImagePool(), r);
        if (r.endsWith ("Logo.png"))
        {
            ASSERT_EQ (h.getData()->getWidth(), 730);
            // Two neighbouring pixels at the start and the last one, 729 = 730 - 1 and 149 = 150 -
            // 1, which would show shifted or cut-off rows.
            for (auto [x, y] : { std::pair<int, int> { 0, 0 }, { 1, 0 }, { 729, 149 } })
                EXPECT_EQ (h.getData()->getPixelAt (x, y), image.getPixelAt (x, y));
            EXPECT_EQ (h.getAdditionalData().getProperty ("Size", {}).toString(), "730 px x 150 px");
        }
    }

    auto a = load (c.getAudioSampleBufferPool(), references[FH::AudioFiles][0]);
    ASSERT_EQ (a.getData()->getNumSamples(), audio.getNumSamples());
    ASSERT_EQ (a.getData()->getNumChannels(), audio.getNumChannels());
    // Every 97th sample is compared, from 0 to 3977, which makes 42 for each channel. The
    // tolerance leaves room for 24-bit rounding, whose step is about 1.2e-7.
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); i += 97)
            EXPECT_NEAR (a.getData()->getSample (ch, i), audio.getSample (ch, i), 1.0e-6);
    // The rate has to come from the metadata, because the FLAC data itself states 44100 Hz.
    EXPECT_EQ ((double) a.getAdditionalData().getProperty ("SampleRate", 0), 48000.0);
    EXPECT_EQ ((int) a.getAdditionalData().getProperty ("LoopEnd", 0), 3000);

    auto m = load (c.getSampleMapPool(), references[FH::SampleMaps][0]);
    // Compares content: the == of a ValueTree would ask whether both are the same object, which a
    // restored tree cannot be.
    EXPECT_TRUE (m.getData()->isEquivalentTo (mapTree));
    EXPECT_EQ ((int) m.getAdditionalData().getProperty ("Samples", 0), 12);

    auto midi = load (c.getMidiFilePool(), references[FH::MidiFiles][0]);
    ASSERT_EQ (midi.getData()->getValue().getNumTracks(), 1);
    EXPECT_EQ (midi.getData()->getValue().getTrack (0)->getNumEvents(), 5); // four notes and the end of track
    EXPECT_EQ (PoolHelpers::getSizeForEntry (*midi.getData()), 16);

    auto text = load (*c.getAdditionalDataPool(), references[FH::AdditionalSourceCode][0]);
    EXPECT_EQ (text.getData()->getValue(), "abc");
}

TEST_F (PoolArchives, ArchiveLayout)
{
    auto& images = pools().getImagePool();
    const auto archive = writeArchive (images);
    const auto index = indexOf (archive);
    // What remains after the eight-byte size field and the index frame is item data.
    const auto dataSize = (juce::int64) archive.getSize() - 8 - indexSizeOf (archive);

    EXPECT_EQ (index.getType().toString(), "PoolData");
    EXPECT_EQ (index.getNumProperties(), 0);
    ASSERT_EQ (index.getNumChildren(), 2);

    // Each item has to start where the one before it ended, beginning at 0, and the last end has
    // to equal the data size. Together this rules out gaps, overlaps and stray bytes after the
    // last item.
    juce::int64 expectedStart = 0;
    for (const auto& i : index)
    {
        EXPECT_EQ (i.getType().toString(), "Item");
        EXPECT_EQ ((juce::int64) i["ChunkStart"], expectedStart);
        EXPECT_EQ ((juce::int64) i["HashCode"], i["ID"].toString().hashCode64());
        EXPECT_EQ (i.getPropertyName (0).toString(), "Size"); // metadata first, then ID, HashCode, ChunkStart, ChunkEnd
        EXPECT_EQ (i.getPropertyName (i.getNumProperties() - 1).toString(), "ChunkEnd");
        expectedStart = i["ChunkEnd"];
    }
    EXPECT_EQ (expectedStart, dataSize);

    // The items are the source PNG files, which are smaller than a new encoding.
    restore (images, archive);
    // For these files the id in the index is the full path, so it serves both for itemBytes and
    // for building a reference.
    const auto logoId = in (FH::Images, "Logo.png").getFullPathName();
    juce::MemoryBlock logoFile;
    in (FH::Images, "Logo.png").loadFileAsData (logoFile);
    EXPECT_EQ (itemBytes (images, logoId), logoFile);

    // The last item's stream holds exactly its bytes; unknown ids give none.
    const auto last = index.getChild (1);
    EXPECT_EQ ((juce::int64) itemBytes (images, last["ID"].toString()).getSize(), (juce::int64) last["ChunkEnd"] - (juce::int64) last["ChunkStart"]);
    EXPECT_EQ (images.getDataProvider()->createInputStream ("{PROJECT_FOLDER}unknown.png"), nullptr);

    // Item metadata without the identity.
    const auto md = images.getDataProvider()->getAdditionalData (PoolReference (&services, logoId, FH::Images));
    // Property names are matched exactly, so the colon and the trailing space of the second name
    // are part of it.
    for (auto name : { "Size", "Non-retina size: ", "ChunkStart", "ChunkEnd" })
        EXPECT_TRUE (md.hasProperty (name)) << name;
    EXPECT_FALSE (md.hasProperty ("ID"));
    EXPECT_FALSE (md.hasProperty ("HashCode"));
    // The size counts the whole archive, with its size field and index, and not just the item
    // bytes.
    EXPECT_EQ (images.getDataProvider()->getSizeOfEmbeddedData(), (juce::int64) archive.getSize());
}

TEST_F (PoolArchives, ItemEncodings)
{
    // A text item is its UTF-8 bytes and one zero byte.
    auto& texts = *pools().getAdditionalDataPool();
    restore (texts, writeArchive (texts));
    // Four bytes of the literal "abc" take in its terminating zero.
    EXPECT_EQ (itemBytes (texts, in (FH::AdditionalSourceCode, "abc.txt").getFullPathName()), juce::MemoryBlock ("abc", 4));

    // Audio is FLAC stored at 44100 Hz; the index keeps the real rate.
    auto& audio = pools().getAudioSampleBufferPool();
    const auto archive = writeArchive (audio);
    EXPECT_EQ ((double) indexOf (archive).getChild (0)["SampleRate"], 48000.0);
    restore (audio, archive);

    juce::FlacAudioFormat flac;
    // The reader takes over the item's stream, and true has the stream deleted as well if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (audio.getDataProvider()->createInputStream (in (FH::AudioFiles, "loop.wav").getFullPathName()), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    // The length shows that 44100 is only a label and nothing was resampled: 4000 samples at 48000
    // Hz would have become 3675.
    EXPECT_EQ (reader->lengthInSamples, 4000);
}

// Even without items an archive has its size field and an index: 8 bytes and a 20-byte frame
// holding a bare "PoolData" tree.
TEST_F (PoolArchives, AnEmptyPoolWritesTwentyEightBytes)
{
    TestServices s;
    // A project of its own, because the fixture's MIDI pool already holds a file.
    TestProjectHandler h (&s);
    const auto archive = writeArchive (h.getPoolCollection()->getMidiFilePool());

    EXPECT_EQ (archive.getSize(), 28u);
    EXPECT_EQ (indexSizeOf (archive), 20);
    const auto index = indexOf (archive);
    EXPECT_EQ (index.getType().toString(), "PoolData");
    EXPECT_EQ (index.getNumChildren(), 0);

    // Restoring it leaves a provider without items.
    auto& pool = h.getPoolCollection()->getMidiFilePool();
    restore (pool, archive);
    EXPECT_TRUE (pool.getDataProvider()->getListOfEmbeddedReferences().isEmpty());
}

TEST_F (PoolArchives, ArchiveItemsTakePrecedenceOverProjectFiles)
{
    auto& images = pools().getImagePool();
    const auto logo = in (FH::Images, "Logo.png");
    restore (images, writeArchive (images));
    EXPECT_EQ (images.getNumEntries(), 0); // restoring cleared the pool

    // The file changes on disk, but the archive serves the reference.
    writePng (logo, 16, 16);
    // Had the pool read the file, the width would be the new 16 and not the archived 730.
    auto h = images.loadFromReference (PoolReference (&services, logo.getFullPathName(), FH::Images), PoolBase::FindOrLoad);
    ASSERT_TRUE (h);
    EXPECT_TRUE (h.getRef().isEmbeddedReference());
    EXPECT_EQ (h.getData()->getWidth(), 730);

    // Every reference of the pool, entries first and then the archive's rest.
    EXPECT_EQ (images.getListOfAllReferences().size(), 2);
}

TEST_F (PoolArchives, UnpooledArchiveItemsLeaveThePoolAlone)
{
    auto& midi = pools().getMidiFilePool();
    restore (midi, writeArchive (midi));
    const auto id = in (FH::MidiFiles, "phrase.mid").getFullPathName();

    // The handle keeps the item usable although the pool has no entry for it.
    auto h = midi.loadFromReference (PoolReference (&midi, id, FH::MidiFiles), PoolBase::LoadUnpooled);
    ASSERT_TRUE (h);
    EXPECT_EQ (midi.getNumEntries(), 0);

    // Any other mode registers the item (weakly and strongly).
    h = midi.loadFromReference (PoolReference (&midi, id, FH::MidiFiles), PoolBase::FindOrLoad);
    EXPECT_EQ (midi.getNumEntries(), 1);
    // Dropping the only handle held here does not remove the entry, so the pool itself keeps it
    // alive.
    h = {};
    EXPECT_EQ (midi.getNumEntries(), 1);

    // The entries have to go first, or the count of 1 below would prove nothing. Clearing them
    // leaves the archive in the provider, from which the item is loaded again.
    midi.clearEntries();
    midi.loadAllFilesFromDataProvider();
    EXPECT_EQ (midi.getNumEntries(), 1);
}

using PoolArchiveThreads = PoolArchives;

// The alias gives this test a suite name of its own on the same fixture, so it can be selected
// separately.
TEST_F (PoolArchiveThreads, WritingReportsProgressAndStopsWhenItsThreadMustExit)
{
    auto& images = pools().getImagePool();
    // Starts outside the range of a progress value, so that one never written would show. After
    // the two images it stands at 0.5, so a caller must not wait for 1.0 to learn that the write
    // is done.
    double progress = -1.0;
    writeArchive (images, &progress);
    EXPECT_DOUBLE_EQ (progress, 0.5);

    struct Writer : public juce::Thread
    {
        Writer (PoolBase& p) : juce::Thread ("archive writer"), pool (p) {}
        void run() override
        {
            // Has to happen inside run(): startThread() clears the exit flag, so a signal given
            // earlier would be lost. Set before the write begins, it makes the abort independent
            // of timing.
            signalThreadShouldExit();
            result = pool.getDataProvider()->writePool (new juce::MemoryOutputStream (output, false));
        }
        PoolBase& pool;
        juce::MemoryBlock output;
        juce::Result result = juce::Result::ok();
    } writer (images);

    writer.startThread();
    // The result and the output belong to the thread until it has ended, so a timeout stops the
    // test before they are read.
    ASSERT_TRUE (writer.waitForThreadToExit (10000));
    EXPECT_EQ (writer.result.getErrorMessage(), "Aborted");
    EXPECT_EQ (writer.output.getSize(), 0u);
}

TEST_F (PoolArchives, ASecondRestoreForgetsTheFirst)
{
    auto& images = pools().getImagePool();
    const auto withItems = writeArchive (images);
    const PoolReference logo (&services, in (FH::Images, "Logo.png").getFullPathName(), FH::Images);

    restore (images, withItems);
    EXPECT_TRUE (images.getDataProvider()->containsReference (logo));

    juce::ValueTree other ("PoolData");
    // The bytes "xyz" are no image, which does not matter here: only the index is asked about this
    // item.
    other.appendChild (item ("{PROJECT_FOLDER}other.png", 0, 3), nullptr);
    restore (images, makeArchive (other, juce::MemoryBlock ("xyz", 3)));

    EXPECT_FALSE (images.getDataProvider()->containsReference (logo));
    EXPECT_EQ (images.getDataProvider()->getListOfEmbeddedReferences().size(), 1);
    // The second archive does not know the logo, so loading it must no longer give an embedded
    // reference, even though the first archive held it.
    EXPECT_FALSE (images.loadFromReference (logo, PoolBase::FindOrLoad).getRef().isEmbeddedReference());
}

// Restoring the same archive again (as every instance restores the same
// embedded archives) gives the index expanded the first time, read-only:
// the pool's next write puts a tree of its own in its place and the shared
// one keeps every item as it was; an archive of other bytes is expanded
// anew.
TEST_F (PoolArchives, ARestoredIndexIsSharedByItsBytesAndNoWriteChangesIt)
{
    auto& images = pools().getImagePool();
    const auto archive = writeArchive (images);
    const PoolReference logo (&services, in (FH::Images, "Logo.png").getFullPathName(), FH::Images);

    restore (images, archive);
    // A ValueTree is a handle, so this refers to the provider's own index and would show any
    // change made to it. The XML text is taken as a fixed copy to compare with later.
    const auto first = images.getDataProvider()->getIndex();
    const auto itemsBefore = first.toXmlString();
    ASSERT_GT (first.getNumChildren(), 0);

    restore (images, archive);
    // The == of ValueTree compares identity, not content, so equality here means one shared tree
    // and not merely two alike.
    EXPECT_EQ (images.getDataProvider()->getIndex(), first) << "the same bytes share one expanded index";
    EXPECT_TRUE (images.getDataProvider()->containsReference (logo));

    // A write after more items came makes a new index: the shared one stays.
    writePng (in (FH::Images, "Extra.png"), 20, 10);
    // The restore emptied the pool, so this loads all three images from the folder, and the next
    // archive holds one item more than the first.
    images.loadAllFilesFromProjectFolder();
    const auto grown = writeArchive (images);
    EXPECT_NE (images.getDataProvider()->getIndex(), first);
    EXPECT_EQ (first.toXmlString(), itemsBefore);

    restore (images, grown);
    EXPECT_NE (images.getDataProvider()->getIndex(), first) << "other bytes are expanded anew";
    EXPECT_EQ (images.getDataProvider()->getIndex().getNumChildren(), first.getNumChildren() + 1);
    EXPECT_EQ (first.toXmlString(), itemsBefore);
}

// What a provider hands out of a shared index is the caller's own: an
// array in an item's metadata (a foreign archive may hold one) changed
// through the handed-out object leaves the index, and so every instance
// restoring the same bytes, as it was.
TEST_F (PoolArchives, AdditionalDataOfASharedIndexIsACopy)
{
    auto& images = pools().getImagePool();
    auto i = item ("{PROJECT_FOLDER}Tagged.png", 0, 3);
    // A var shares its array with its copies, so copying just the metadata's top level would still
    // hand out the array that the index holds.
    juce::Array<juce::var> tags { "one" };
    i.setProperty ("Tags", tags, nullptr);

    juce::ValueTree index ("PoolData");
    index.appendChild (i, nullptr);
    const auto archive = makeArchive (index, juce::MemoryBlock ("xyz", 3));

    // A second project stands for another instance. Both restore the same bytes and so share one
    // expanded index.
    TestProjectHandler other (&services);
    restore (images, archive);
    restore (other.getPoolCollection()->getImagePool(), archive);

    const PoolReference tagged (&services, "{PROJECT_FOLDER}Tagged.png", FH::Images);
    auto data = images.getDataProvider()->getAdditionalData (tagged);
    ASSERT_TRUE (data["Tags"].isArray());
    // Changes the array in place through its pointer. If it were still the index's own, the sizes
    // checked below would be 2 for both providers.
    data["Tags"].getArray()->add ("two");

    for (auto* provider : { images.getDataProvider(), other.getPoolCollection()->getImagePool().getDataProvider() })
    {
        EXPECT_EQ (provider->getIndex().getChild (0)["Tags"].size(), 1);
        EXPECT_EQ (provider->getAdditionalData (tagged)["Tags"].size(), 1);
    }
}

// An output with room for `room` bytes that refuses every write beyond,
// as a full disk does.
struct FullDisk : public juce::OutputStream
{
    explicit FullDisk (size_t bytes) : room (bytes) {}

    void flush() override {}
    // Seeking is refused, so a writer has to produce the archive strictly from front to back.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) written; }

    bool write (const void*, size_t n) override
    {
        // A write is taken whole or not at all, and a refused one leaves the count as it was. With
        // room for 8 bytes, a first write of 8 just fits and the next byte fails.
        if (written + n > room)
            return false;

        written += n;
        return true;
    }

    const size_t room;
    size_t written = 0;
};

// While it lives, no file of this process can grow beyond `bytes`: writes
// beyond fail (EFBIG), as they would on a full disk.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        // By default this signal ends the process, so it has to be ignored before the limit is
        // lowered; only then does a write that is too long return an error.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        auto limit = previous;
        // Only the soft limit is lowered. The hard limit stays, as a process without privileges
        // could not raise that one again.
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        // Undone in reverse: the limit is lifted while the signal is still ignored, so no write
        // can meet the low limit with the default handler in place.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (PoolArchives, AFailedWriteIsReportedAndLeavesNoArchiveBehind)
{
    auto& images = pools().getImagePool();
    const auto complete = writeArchive (images);

    // The three sizes fail at different points: at the very first byte, right after the eight-byte
    // index size, and one byte before the end. The exact size below then succeeds, so nothing
    // beyond the archive is written.
    for (auto room : { (size_t) 0, (size_t) 8, complete.getSize() - 1 })
        EXPECT_TRUE (images.getDataProvider()->writePool (new FullDisk (room)).failed()) << room;

    EXPECT_TRUE (images.getDataProvider()->writePool (new FullDisk (complete.getSize())).wasOk());

    // Into a file: written beside the target, then moved into place.
    const auto folder = makeTemporaryFolder ("Archives");
    const auto target = folder.getChildFile ("ImageResources.dat");
    ASSERT_TRUE (images.getDataProvider()->writePoolToFile (target).wasOk());

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (target.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, complete);

    // A disk that fills up: the failure is reported, the archive that was
    // there stays as it was, and no part of the new one is left.
    {
        // The limit holds for the whole process, so it is kept to this block. Half of the archive
        // fits, which makes the writes fail after part of the data is out.
        const FileSizeLimit limit ((rlim_t) complete.getSize() / 2);
        EXPECT_TRUE (images.getDataProvider()->writePoolToFile (target).failed());
        EXPECT_TRUE (images.getDataProvider()->writePoolToFile (folder.getChildFile ("New.dat")).failed());
    }

    juce::MemoryBlock afterwards;
    ASSERT_TRUE (target.loadFileAsData (afterwards));
    EXPECT_EQ (afterwards, complete);
    // Only the target itself may be left: neither "New.dat" nor a temporary file of either failed
    // write.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1) << "hidden temporary files count too";
}

// A FLAC item as the pool writes one, its header then made to state
// `numSamples` samples.
juce::MemoryBlock flacItemStating (juce::int64 numSamples)
{
    juce::MemoryBlock bytes;

    {
        juce::FlacAudioFormat flac;
        // The writer owns the stream and completes the FLAC header when it is destroyed, so the
        // scope has to close before the bytes are patched.
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 1, 16, {}, 5));
        juce::AudioBuffer<float> silence (1, 16);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    // STREAMINFO's total sample count: the low 36 bits of bytes 18 ... 25.
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    // The count begins in the low half of byte 21, while the high half belongs to the sample
    // format and is kept. For 2^29 - 1 = 0x1fffffff the low half becomes 0.
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((numSamples >> 32) & 0x0f));

    // The other 32 bits go in with the highest byte first: 0x1fffffff gives 1f ff ff ff in bytes
    // 22 to 25.
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) (numSamples >> (24 - 8 * i));

    return bytes;
}

// The peak memory of this process so far, in bytes.
juce::int64 peakMemory()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    // Linux reports this value in kilobytes. It is a high-water mark that never falls, so only its
    // growth between two calls says anything.
    return (juce::int64) usage.ru_maxrss * 1024;
}

TEST (DamagedPoolArchives, AFlacItemStatingMoreSamplesThanItsBytesCanHoldIsRefused)
{
    TestServices services;
    TestProjectHandler handler (&services);
    auto& audio = handler.getPoolCollection()->getAudioSampleBufferPool();

    // As 32-bit floats, 2^29 - 1 samples would take about 2 GB, while the item itself has fewer
    // than 128 bytes.
    const auto claiming = flacItemStating (((juce::int64) 1 << 29) - 1);
    ASSERT_LT (claiming.getSize(), 128u);

    juce::ValueTree index ("PoolData");
    index.appendChild (item ("{PROJECT_FOLDER}a.wav", 0, (juce::int64) claiming.getSize()), nullptr);
    audio.getDataProvider()->restorePool (new juce::MemoryInputStream (makeArchive (index, claiming), true));

    // Measured right before the load, so that building and restoring the archive is not counted.
    const auto before = peakMemory();
    auto h = audio.loadFromReference (PoolReference (&audio, "{PROJECT_FOLDER}a.wav", FH::AudioFiles), PoolBase::FindOrLoad);

    // Either way of refusing will do: no handle, or a handle to a buffer without samples.
    EXPECT_TRUE (! h || h.getData()->getNumSamples() == 0);
    EXPECT_LT (peakMemory() - before, (juce::int64) 64 << 20) << "the header's 2 GB were allocated";

    // The same item stating what it holds loads.
    juce::AudioBuffer<float> decoded;
    // Decodes directly through the compressor, without pool or archive. The item went through the
    // same header patch, so the refusal above is due to the stated count and not to the patching.
    audio.getDataProvider()->getCompressor()->create (new juce::MemoryInputStream (flacItemStating (16), true), &decoded);
    EXPECT_EQ (decoded.getNumSamples(), 16);
}

// Archives that the fuzzer found to crash, restored into every pool.
TEST (DamagedPoolArchives, ArchivesFoundByFuzzingLoadWithoutHarm)
{
    const char* const found[] = {
        // A PNG item whose data chunk fails its checksum.
        "hAAAAAAAAAAotS/9IJndAwBixxkZQHcO9A3r+VcM/EojQQDN4VLM3/sYKf3IFP/vXFfJX83UdsMM+f+efXthJAMrc+x6RMZXMCnJEy1WhShONEnkFPpJ84Ie"
        "dtRAWq+W7TdcDJ2KVPSoMYO+HTUK6Hc2N91/zTXhMJYCBgAzg5E1D0AIMBdREaSgkAGJUE5HDQoaCgAAAA1JSERSAAAAAgAAAAIIBgAAAHK2DSQAAAARSURB"
        "VHicY/jfwPAfhBlgDPlaasoJAK7voQAAAABJRU5ErkJggg==",
    };

    TestServices services (true);
    TestProjectHandler handler (&services);
    auto& pools = *handler.getPoolCollection();
    ASSERT_NE (pools.getAdditionalDataPool(), nullptr);

    for (const auto* text : found)
    {
        juce::MemoryOutputStream archive;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (archive, text));

        // A generic lambda, because the pools are of different types. The result of the restore is
        // not checked: each pool gets the same archive, whatever kind of item it holds, and only
        // has to come through loading it.
        const auto loadEveryItem = [&] (auto& pool)
        {
            pool.getDataProvider()->restorePool (new juce::MemoryInputStream (archive.getMemoryBlock(), true));
            pool.loadAllFilesFromDataProvider();
        };

        loadEveryItem (pools.getAudioSampleBufferPool());
        loadEveryItem (pools.getImagePool());
        loadEveryItem (pools.getSampleMapPool());
        loadEveryItem (pools.getMidiFilePool());
        loadEveryItem (*pools.getAdditionalDataPool());

        for (const auto& ref : pools.getImagePool().getDataProvider()->getListOfEmbeddedReferences())
        {
            auto h = pools.getImagePool().loadFromReference (ref, PoolBase::FindOrLoad);
            // A damaged image may give no handle or a handle to an invalid image; a valid image
            // would mean that the damage went unnoticed.
            EXPECT_TRUE (! h || ! h.getData()->isValid()) << "a damaged image";
        }
    }
}

//==============================================================================
TEST (DamagedPoolArchives, GiveEmptyHandlesAndALogLine)
{
    TestServices services;
    TestProjectHandler handler (&services);
    auto& midi = handler.getPoolCollection()->getMidiFilePool();

    // A sound archive to damage: one item of 10 bytes.
    juce::ValueTree goodIndex ("PoolData");
    goodIndex.appendChild (item ("{PROJECT_FOLDER}a.mid", 0, 10), nullptr);
    const auto good = makeArchive (goodIndex, juce::MemoryBlock ("0123456789", 10));

    auto withSize = [&] (juce::int64 n)
    {
        auto a = good;
        juce::MemoryOutputStream header (a, false);
        header.writeInt64 (n);
        return a;
    };

    // The index itself is intact here and only the item's range varies, so these cases restore
    // without a log line and show their damage when the item is read.
    auto withChunk = [&] (juce::int64 start, juce::int64 end)
    {
        juce::ValueTree index ("PoolData");
        index.appendChild (item ("{PROJECT_FOLDER}a.mid", start, end), nullptr);
        return makeArchive (index, juce::MemoryBlock ("0123456789", 10));
    };

    // A valid frame whose tree claims more children than it holds.
    juce::MemoryOutputStream hostileTree;
    // Written by hand in ValueTree's binary form: type name, number of properties, number of
    // children. It announces 0x7fffffff children and ends there.
    hostileTree.writeString ("PoolData");
    hostileTree.writeCompressedInt (0);
    hostileTree.writeCompressedInt (0x7fffffff);
    juce::MemoryBlock hostileFrame;
    // The bytes are compressed properly, so expanding the frame succeeds and the bad count is met
    // only when the tree is read.
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (hostileTree.getMemoryBlock(), hostileFrame);
    juce::MemoryOutputStream hostile;
    hostile.writeInt64 ((juce::int64) hostileFrame.getSize());
    hostile << hostileFrame;

    auto truncated = [&] (size_t size)
    {
        auto a = good;
        a.setSize (size);
        return a;
    };

    // An unusable index costs one log line and leaves no items. With a usable index the item's
    // range decides: a start outside the items or an end before the start gives nothing, while an
    // end that is too far is cut back. A chunk from 4 to 2^60 over ten bytes gives 10 - 4 = 6, and
    // so does an intact chunk whose last 4 bytes are missing.
    const struct
    {
        const char* name;
        juce::MemoryBlock archive;
        bool logs;
        size_t itemSize;
    } cases[] = {
        { "negative index size", withSize (-5), true, 0 },
        { "huge index size", withSize ((juce::int64) 1 << 62), true, 0 },
        { "index size beyond the bytes", withSize ((juce::int64) good.getSize()), true, 0 },
        { "index that is no frame", withSize (4), true, 0 },
        { "index of a hostile tree", hostile.getMemoryBlock(), true, 0 },
        { "shorter than its header", juce::MemoryBlock ("\x01\x02\x03", 3), true, 0 },
        { "cut inside the index", truncated (20), true, 0 },
        { "chunk ending before it starts", withChunk (8, 2), false, 0 },
        { "chunk starting before the items", withChunk (-4, 2), false, 0 },
        { "chunk beyond the archive", withChunk (50, 60), false, 0 },
        { "chunk longer than the archive", withChunk (4, (juce::int64) 1 << 60), false, 6 },
        { "items cut short", truncated (good.getSize() - 4), false, 6 },
        { "intact", good, false, 10 },
    };

    for (const auto& tc : cases)
    {
        services.logLines.clear();
        // One provider goes through all the cases, so the intact archive at the end also shows
        // that earlier damage leaves nothing behind.
        midi.getDataProvider()->restorePool (new juce::MemoryInputStream (tc.archive, true));

        EXPECT_EQ (services.logLines.size(), tc.logs ? 1 : 0) << tc.name;
        EXPECT_EQ (itemBytes (midi, "{PROJECT_FOLDER}a.mid").getSize(), tc.itemSize) << tc.name;

        // Loading the item never crashes; a damaged index knows no items.
        auto h = midi.loadFromReference (PoolReference (&midi, "{PROJECT_FOLDER}a.mid", FH::MidiFiles), PoolBase::FindOrLoad);
        // The digits are no MIDI file, yet a handle is given whenever the item has bytes, even if
        // only 6 of its 10 are left. Only an item without bytes gives an empty handle.
        EXPECT_EQ ((bool) h, tc.itemSize > 0) << tc.name;
        if (tc.logs)
        {
            EXPECT_TRUE (midi.getDataProvider()->getListOfEmbeddedReferences().isEmpty()) << tc.name;
        }
    }

    // A restore without any stream is an empty pool.
    EXPECT_TRUE (midi.getDataProvider()->restorePool (nullptr).wasOk());
    // The intact archive restored last did hold this item, so its absence shows that a restore
    // without a stream drops the previous archive.
    EXPECT_EQ (midi.getDataProvider()->createInputStream ("{PROJECT_FOLDER}a.mid"), nullptr);
}
