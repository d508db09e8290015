/*
 * Checks the life of shared pool entries: how the load modes find, add, keep or reload an entry,
 * when an entry leaves its pool, and which messages a listener gets. The tests on the fixture
 * mostly load small MIDI files, hold or drop handles, and compare the pool's count with the
 * recorded messages. Taking the messages empties the record, so a test drains it after one step
 * before it checks the next. The tests after them use images, whose entries can live in a cache
 * shared by all pools of the process, and end with loads from several threads at once.
 */
#include "tests/core/pools/PoolTestData.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace vantor;
using namespace vantor::test;
using FH = FileHandlerBase;

// The member order matters: the handler is given the services, and pool refers to a pool that the
// handler owns, so both must be built before it.
class SharedPools : public ::testing::Test
{
protected:
    SharedPools()
    {
        // The files are 96, 192 and 288 ticks long at 96 ticks per quarter note, that is one, two
        // and three quarter notes.
        for (int i = 0; i < 3; ++i)
            writeMidi (file (i), 96, 96 * (i + 1));
        pool.addListener (&recorder);
    }

    // The destructor body runs before any member is destroyed, so the pool lets go of the recorder
    // while both still exist.
    ~SharedPools() override { pool.removeListener (&recorder); }

    juce::File file (int i) { return handler.getSubDirectory (FH::MidiFiles).getChildFile ("m" + juce::String (i) + ".mid"); }
    // Makes a new reference on each call. References to the same path compare equal, so tests can
    // call this again instead of storing one.
    PoolReference ref (int i) { return PoolReference (&services, file (i).getFullPathName(), FH::MidiFiles); }
    juce::String changed (int i) { return "Changed:" + ref (i).getReferenceString(); }

    TestServices services;
    TestProjectHandler handler { &services };
    MidiFilePool& pool = handler.getPoolCollection()->getMidiFilePool();
    PoolRecorder recorder;
};

// The second load finds the first entry and hands out the same object, so the listener hears
// Changed and not Added, and the count stays at 1.
TEST_F (SharedPools, LoadingTwiceSharesOneEntry)
{
    auto a = pool.loadFromReference (ref (0), PoolBase::FindOrLoad);
    ASSERT_TRUE (a);
    EXPECT_EQ (recorder.take (1), juce::StringArray ({ "Added" }));

    auto b = pool.loadFromReference (ref (0), PoolBase::FindOrLoad);
    EXPECT_EQ (a.get(), b.get());
    EXPECT_EQ (recorder.take (1), juce::StringArray ({ changed (0) }));

    EXPECT_EQ (pool.getNumEntries(), 1);
    EXPECT_EQ (pool.getReferenceAt (0), ref (0));
    EXPECT_TRUE (a == b);
    EXPECT_TRUE (a.getData()->getValue().getNumTracks() == 1);
}

TEST_F (SharedPools, ReleasingTheLastHandleDropsAWeaklyRegisteredEntry)
{
    auto handle = pool.loadFromReference (ref (0), PoolBase::FindOrLoad);
    auto weak = pool.getWeakHandle (ref (0));
    ASSERT_TRUE (weak);
    EXPECT_FALSE (weak.isStrongReference());
    // Drains the messages of the load, so that the next take shows only what the release causes.
    recorder.take (1);

    // This was the only strong handle. The weak one does not keep the entry alive, so the entry
    // leaves the pool and the weak handle turns false.
    handle = {};
    EXPECT_EQ (recorder.take (1), juce::StringArray ({ "Removed" }));
    EXPECT_EQ (pool.getNumEntries(), 0);
    EXPECT_FALSE (weak);
    EXPECT_EQ (weak.getData(), nullptr);
}

TEST_F (SharedPools, KeptEntriesOutliveTheirHandles)
{
    for (auto mode : { PoolBase::FindOrLoadKeep, PoolBase::LoadNewKeep, PoolBase::ReloadKeep, PoolBase::FindOrLoadKeep2 })
    {
        // Each mode starts with an empty pool; otherwise a mode that searches would find the entry
        // kept by the one before it.
        pool.clearEntries();
        recorder.take (1);

        {
            auto handle = pool.loadFromReference (ref (1), mode);
            ASSERT_TRUE (handle) << mode;
            recorder.take (1);
        }

        // Dropping the handle at the end of the block gives Changed where a weakly registered
        // entry would give Removed, because the pool itself still holds the entry.
        EXPECT_EQ (recorder.take (1), juce::StringArray ({ changed (1) })) << mode;
        EXPECT_EQ (pool.getNumEntries(), 1) << mode;
        EXPECT_TRUE (pool.getWeakHandle (ref (1))) << mode;
    }
}

TEST_F (SharedPools, LoadModesThatDoNotSearch)
{
    auto first = pool.loadFromReference (ref (0), PoolBase::FindOrLoad);
    // LoadNew does not look for an existing entry, so the pool now has two entries for one
    // reference. The handles compare equal by hash code but point to different objects.
    auto second = pool.loadFromReference (ref (0), PoolBase::LoadNew);

    EXPECT_NE (first.get(), second.get());
    EXPECT_TRUE (first == second); // same hash code
    EXPECT_EQ (pool.getNumEntries(), 2);
    // With duplicates a search returns the entry that was added first, here index 0, and the weak
    // handle and FindOnly agree with it.
    EXPECT_EQ (pool.indexOfReference (ref (0)), 0);
    EXPECT_EQ (pool.getWeakHandle (ref (0)).get(), first.get());

    // FindOnly never loads.
    EXPECT_FALSE (pool.loadFromReference (ref (2), PoolBase::FindOnly));
    EXPECT_EQ (pool.getNumEntries(), 2);
    EXPECT_EQ (pool.loadFromReference (ref (0), PoolBase::FindOnly).get(), first.get());

    // An unpooled file entry is registered weakly.
    auto unpooled = pool.loadFromReference (ref (1), PoolBase::LoadUnpooled);
    EXPECT_EQ (pool.getNumEntries(), 3);
    // The count goes from 2 to 3 with the load and back to 2 here, since this handle alone kept
    // the entry alive.
    unpooled = {};
    EXPECT_EQ (pool.getNumEntries(), 2);
}

// A failed load leaves no entry and sends no message. The failure is not remembered either, so the
// second attempt looks again and logs its own line.
TEST_F (SharedPools, MissingFilesLogEveryAttempt)
{
    const PoolReference missing (&services, file (0).getSiblingFile ("none.mid").getFullPathName(), FH::MidiFiles);

    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        EXPECT_FALSE (pool.loadFromReference (missing, PoolBase::FindOrLoad));
        EXPECT_EQ (services.logLines.size(), attempt);
        EXPECT_EQ (services.logLines[attempt - 1], missing.getReferenceString() + " wasn't found.");
    }

    EXPECT_EQ (pool.getNumEntries(), 0);
    EXPECT_TRUE (recorder.take (0).isEmpty());
}

TEST_F (SharedPools, ReloadReadsNewDataIntoTheSameEntry)
{
    auto handle = pool.loadFromReference (ref (0), PoolBase::FindOrLoad);
    recorder.take (1);
    const auto* entry = handle.get();
    // The file is one quarter note long, which counts as 4. The rewrite below makes it eight
    // quarter notes, which counts as 32, so the size tells which version the entry holds.
    EXPECT_EQ (PoolHelpers::getSizeForEntry (*handle.getData()), 4);

    writeMidi (file (0), 96, 96 * 8);

    // The Reloaded message arrives at once, on this thread.
    auto reloaded = pool.loadFromReference (ref (0), PoolBase::Reload);
    // The record is read directly, without running the message loop, because take would also let a
    // message that arrived late pass.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "Reloaded:" + ref (0).getReferenceString() }));
    // The entry keeps its address and only its data is replaced, so the handle from the first load
    // sees the new size as well.
    EXPECT_EQ (reloaded.get(), entry);
    EXPECT_EQ (PoolHelpers::getSizeForEntry (*handle.getData()), 32);
    recorder.events.clear();

    // A reload whose file is gone logs and gives nothing.
    file (0).deleteFile();
    EXPECT_FALSE (pool.loadFromReference (ref (0), PoolBase::Reload));
    EXPECT_EQ (services.logLines.size(), 1);
}

TEST_F (SharedPools, ClearingSendsOneRemovedMessage)
{
    {
        // While the delayer lives, additions are held back. Three loads in this block therefore
        // reach the listener as a single Added message when it ends.
        PoolBase::NotificationDelayer delayer (pool, PoolBase::Added);
        for (int i = 0; i < 3; ++i)
            pool.loadFromReference (ref (i), PoolBase::FindOrLoadKeep);
    }
    EXPECT_EQ (recorder.take (1), juce::StringArray ({ "Added" }));

    auto held = pool.loadFromReference (ref (2), PoolBase::FindOrLoad);
    recorder.take (1);

    // Three entries go but one message is sent. The pool also drops the entry that held still
    // uses, so an empty pool does not mean that its data is gone.
    pool.clearEntries();
    EXPECT_EQ (recorder.take (1), juce::StringArray ({ "Removed" }));
    EXPECT_EQ (pool.getNumEntries(), 0);
    EXPECT_TRUE (held); // a strong handle keeps its entry alive
}

TEST_F (SharedPools, TextRowsAndStatistics)
{
    const auto mapFile = handler.getSubDirectory (FH::SampleMaps).getChildFile ("Big.xml");
    ASSERT_TRUE (writeSampleMap (mapFile, "Big", 2, 512));

    // A reference that names the XML file directly (as a pool browser's drag
    // description does).
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("HashCode", mapFile.getFullPathName().hashCode64());
    obj->setProperty ("Mode", (int) PoolReference::AbsolutePath);
    obj->setProperty ("Reference", mapFile.getFullPathName());
    obj->setProperty ("Type", (int) FH::SampleMaps);
    obj->setProperty ("File", mapFile.getFullPathName());
    // The extra parentheses are needed: without them the line would declare a function named
    // mapRef instead of a variable.
    const PoolReference mapRef ((juce::var (obj)));

    auto& maps = handler.getPoolCollection()->getSampleMapPool();
    auto handle = maps.loadFromReference (mapRef, PoolBase::FindOrLoad);
    ASSERT_TRUE (handle);

    const auto row = maps.getTextRow (0);
    ASSERT_EQ (row.size(), 3);
    EXPECT_EQ (row[0], mapFile.getFullPathName());
    // The XML text of 512 samples is far longer than this, so the column does not show the file
    // size. It fits 512 samples counted as one byte each.
    EXPECT_EQ (row[1], "0.5 kB");
    EXPECT_EQ (row[2], "1"); // held by the handle only
    EXPECT_EQ (handle.getTextRow(), row);
    // An index past the end or below zero gives an empty row, so a caller can ask without checking
    // the range first.
    EXPECT_TRUE (maps.getTextRow (1).isEmpty());
    EXPECT_TRUE (maps.getTextRow (-1).isEmpty());
    // The 1 is the number of entries. Half a kilobyte rounds to 0.00 MB.
    EXPECT_EQ (maps.getStatisticsText(), "Size: 1 (0.00 MB)");
    EXPECT_EQ ((int) maps.getAdditionalDataFor (mapRef).getProperty ("Samples", 0), 512);
    // The MIDI reference has no entry in the sample-map pool, and the answer is a void value, not
    // an object without properties.
    EXPECT_TRUE (maps.getAdditionalDataFor (ref (0)).isVoid());
}

TEST_F (SharedPools, HandlesOutliveTheirPool)
{
    auto services2 = std::make_unique<TestServices>();
    // Held by pointer so that the handler and its pools can be destroyed in the middle of the
    // test, while the handle lives on.
    auto handler2 = std::make_unique<TestProjectHandler> (services2.get());

    auto handle = handler2->getPoolCollection()->getMidiFilePool().loadFromReference (ref (0), PoolBase::FindOrLoadKeep);
    ASSERT_TRUE (handle);

    handler2.reset();
    EXPECT_EQ (handle.getPool(), nullptr);
    EXPECT_TRUE (handle); // still holds its entry
    // Releases the entry after its pool has gone, which must work without the pool.
    handle = {};
}

TEST (SharedEntryCache, PoolsOfOneTypeShareCachedEntries)
{
    TestServices services;
    TestProjectHandler first (&services);
    auto picture = first.getSubDirectory (FH::Images).getChildFile ("shared.png");
    ASSERT_TRUE (writePng (picture, 8, 8));
    const PoolReference r (&services, picture.getFullPathName(), FH::Images);

    auto& pool1 = first.getPoolCollection()->getImagePool();
    auto a = pool1.loadFromReference (r, PoolBase::FindOrLoad);
    ASSERT_TRUE (a);
    EXPECT_EQ (pool1.getNumEntries(), 0); // held by the process-wide cache
    // The count covers the whole process, so this expects that no other image is cached when the
    // test starts.
    EXPECT_EQ (pool1.getNumCachedEntries(), 1);

    {
        TestProjectHandler second (&services);
        auto& pool2 = second.getPoolCollection()->getImagePool();
        PoolRecorder recorder;
        pool2.addListener (&recorder);

        auto b = pool2.loadFromReference (r, PoolBase::FindOrLoad);
        // The second pool gets the first pool's object from the cache. It adds no entry of its
        // own, and its listener hears nothing.
        EXPECT_EQ (a.get(), b.get());
        EXPECT_TRUE (recorder.take (0).isEmpty());
        // The recorder is destroyed before the second handler, so the pool has to forget it first.
        pool2.removeListener (&recorder);
    }

    // FindOrLoadKeep bypasses the cache for files.
    auto other = first.getSubDirectory (FH::Images).getChildFile ("kept.png");
    ASSERT_TRUE (writePng (other, 8, 8));
    auto kept = pool1.loadFromReference (PoolReference (&services, other.getFullPathName(), FH::Images), PoolBase::FindOrLoadKeep);
    // The kept image is in the pool's own list, so this count rises from 0 to 1 while the cache
    // still holds only the first image.
    EXPECT_EQ (pool1.getNumEntries(), 1);
    EXPECT_EQ (pool1.getNumCachedEntries(), 1);
}

// Two instances serve one archive image from the cache; the first instance
// goes. The second keeps the image, and its reference no longer leads to the
// pool that is gone.
TEST (SharedEntryCache, ACachedArchiveItemOutlivesTheInstanceThatLoadedIt)
{
    TestServices services;
    juce::MemoryBlock archive;
    juce::File picture;

    {
        // This instance only makes the archive. It is gone after the block, so the images loaded
        // later come from the restored archive and not from its pool.
        TestProjectHandler source (&services);
        picture = source.getSubDirectory (FH::Images).getChildFile ("cached.png");
        ASSERT_TRUE (writePng (picture, 8, 8));
        auto& images = source.getPoolCollection()->getImagePool();
        images.loadAllFilesFromProjectFolder();
        ASSERT_TRUE (images.getDataProvider()->writePool (new juce::MemoryOutputStream (archive, false)).wasOk());
    }

    const PoolReference r (&services, picture.getFullPathName(), FH::Images);
    auto first = std::make_unique<TestProjectHandler> (&services);
    TestProjectHandler second (&services);

    // Each stream is told to keep its own copy of the archive, so the two pools do not read from
    // shared memory.
    for (auto* h : { first.get(), &second })
        ASSERT_TRUE (h->getPoolCollection()->getImagePool().getDataProvider()->restorePool (new juce::MemoryInputStream (archive, true)).wasOk());

    auto& firstPool = first->getPoolCollection()->getImagePool();
    auto& secondPool = second.getPoolCollection()->getImagePool();
    auto a = firstPool.loadFromReference (r, PoolBase::FindOrLoad);
    auto b = secondPool.loadFromReference (r, PoolBase::FindOrLoad);
    ASSERT_TRUE (a);
    ASSERT_EQ (a.get(), b.get());
    ASSERT_TRUE (b.getRef().isEmbeddedReference());
    // The handle came from the second pool, but the cached entry was loaded by the first, and its
    // reference still leads there.
    EXPECT_EQ (b.getRef().getPool(), &firstPool);

    // From here b alone keeps the entry alive, so the checks below cannot pass because of the
    // first handle.
    a = {};
    first.reset();

    ASSERT_TRUE (b);
    EXPECT_EQ (b.getData()->getWidth(), 8);
    EXPECT_EQ (b.getRef().getPool(), nullptr);
    // createInputStream returns a raw pointer, and the unique_ptr would delete a stream if one
    // came back. Without its pool the reference has nothing to read from.
    EXPECT_EQ (std::unique_ptr<juce::InputStream> (b.getRef().createInputStream()), nullptr);

    // Loading it again finds the cached entry.
    EXPECT_EQ (secondPool.loadFromReference (b.getRef(), PoolBase::FindOrLoad).get(), b.get());
}

// Instances load different images into the cache on their own threads at
// the same time: every image is cached once.
TEST (SharedEntryCacheThreads, InstancesLoadIntoTheCacheOnTheirOwnThreads)
{
    constexpr int numInstances = 3, numImages = 12;
    TestServices services;
    std::vector<std::unique_ptr<TestProjectHandler>> handlers;
    std::vector<PoolReference> refs;

    for (int i = 0; i < numInstances; ++i)
        handlers.push_back (std::make_unique<TestProjectHandler> (&services));

    for (int k = 0; k < numImages; ++k)
    {
        const auto f = handlers[0]->getSubDirectory (FH::Images).getChildFile ("i" + juce::String (k) + ".png");
        ASSERT_TRUE (writePng (f, 4, 4));
        refs.emplace_back (&services, f.getFullPathName(), FH::Images);
    }

    auto& anyPool = handlers[0]->getPoolCollection()->getImagePool();
    // Images cached earlier in the process are counted too, so the test compares the difference
    // and not the total.
    const auto cachedBefore = anyPool.getNumCachedEntries();

    StartGate gate;
    std::vector<std::thread> threads;
    // Sized before the threads start, so the outer vector never moves, and each thread adds to its
    // own inner vector without a lock.
    std::vector<std::vector<ImagePool::ManagedPtr>> handles ((size_t) numInstances);

    for (int i = 0; i < numInstances; ++i)
        threads.emplace_back ([&, i]
        {
            auto& images = handlers[(size_t) i]->getPoolCollection()->getImagePool();
            // The threads wait here until all have arrived, so that their loads overlap instead of
            // running one after another.
            gate.arriveAndWait();

            // The shift lets the instances start at images 0, 5 and 10 and wrap around at 12. Each
            // one loads every image once, but in a different order.
            for (int k = 0; k < numImages; ++k)
                handles[(size_t) i].push_back (images.loadFromReference (refs[(size_t) ((k + 5 * i) % numImages)], PoolBase::FindOrLoad));
        });

    ASSERT_TRUE (gate.openWhenArrived (numInstances));

    for (auto& t : threads)
        t.join();

    // The 36 loads must leave 12 new entries. The handles are still held here, so none of them has
    // been dropped.
    EXPECT_EQ (anyPool.getNumCachedEntries() - cachedBefore, numImages);

    // Every instance got the one cached entry of each image.
    for (int i = 0; i < numInstances; ++i)
    {
        for (int k = 0; k < numImages; ++k)
        {
            // The index repeats the shift used for loading, so the handle at place k is compared
            // with the image it was loaded from.
            const auto cached = anyPool.loadFromReference (refs[(size_t) ((k + 5 * i) % numImages)], PoolBase::FindOnly);
            ASSERT_TRUE (cached) << i << " " << k;
            EXPECT_EQ (handles[(size_t) i][(size_t) k].get(), cached.get()) << i << " " << k;
        }
    }
}
