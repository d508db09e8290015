#include "sampler/streaming/SampleLoader.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/sampler/streaming/VoiceTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

namespace vantor
{
namespace
{

using SampleLoaderThreads = test::RampFileFixture;

} // namespace

TEST (SampleLoader, StreamingBuffersOnlyGrow)
{
    SampleLoader loader (nullptr);
    EXPECT_EQ (loader.getActualBufferSize(), 4096);

    struct Step
    {
        bool minimum;
        int samples, expected;
    };

    for (const auto& s : { Step { false, 2048, 4096 }, Step { false, 8192, 8192 }, Step { true, 512 * 8, 8192 },
                           Step { true, 2048 * 8, 16384 }, Step { false, 4096, 16384 } })
    {
        if (s.minimum)
            loader.setMinimumBufferSize (s.samples);
        else
            loader.setBufferSize (s.samples);

        EXPECT_EQ (loader.getActualBufferSize(), s.expected) << s.samples;
    }

    // A new data type brings new buffers of the size wanted.
    loader.setStreamingBufferDataType (false);
    EXPECT_EQ (loader.getActualBufferSize(), 16384);
}

// A loader whose buffers wait for the prepare makes them once, of the data
// type set before it, at the size the settings ask for by then.
TEST (SampleLoader, BuffersMadeWhenPreparedAreMadeOnceOfTheLastType)
{
    SampleLoader loader (nullptr, SampleLoader::Buffers::madeWhenPrepared);
    EXPECT_EQ (loader.getActualBufferSize(), 0);

    loader.setStreamingBufferDataType (false);
    loader.setBufferSize (8192);
    EXPECT_EQ (loader.getActualBufferSize(), 0) << "nothing is made before the prepare";

    loader.setMinimumBufferSize (512 * 8);
    EXPECT_EQ (loader.getActualBufferSize(), 8192);

    // From then on the usual rules hold: the buffers only grow, a new type
    // brings new buffers of the size wanted now.
    loader.setBufferSize (2048);
    EXPECT_EQ (loader.getActualBufferSize(), 8192);
    loader.setStreamingBufferDataType (true);
    EXPECT_EQ (loader.getActualBufferSize(), 512 * 8);
}

TEST_F (SampleLoaderThreads, ASecondRequestWhileTheFirstWaitsIsLateOfflineEveryRequestLoads)
{
    auto sound = makeSound (2048);

    {
        SampleThreadPool pool;
        test::BlockingJob held;
        pool.addJob (&held);
        ASSERT_TRUE (test::waitFor ([&] { return held.started.load(); }));

        SampleLoader loader (&pool);
        loader.startNote (sound.get(), 0);
        EXPECT_TRUE (loader.isLoadPending());
        EXPECT_FALSE (loader.requestNewData()) << "the first load has not run";

        held.release.signal();
        loader.reset();
        ASSERT_TRUE (test::waitFor ([&] { return ! loader.isRunning() && sound->getFileAccess().getVoiceCount() == 0; }));

        // Once the thread ran the load, the next request is in time.
        loader.startNote (sound.get(), 0);
        ASSERT_TRUE (test::waitFor ([&] { return ! loader.isLoadPending(); }));
        EXPECT_TRUE (loader.requestNewData());
        ASSERT_TRUE (test::waitFor ([&] { return ! loader.isLoadPending(); }));
        loader.reset();
        ASSERT_TRUE (test::waitFor ([&] { return sound->getFileAccess().getVoiceCount() == 0 && pool.getCurrentlyExecutingJob() == nullptr; }));
    }

    SampleLoader offline (nullptr);
    offline.setNonRealtime (true);
    offline.startNote (sound.get(), 0);
    EXPECT_EQ (sound->getFileAccess().getVoiceCount(), 1);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (offline.requestNewData()) << i;

    // The disk time was measured; asking again gives 0.
    EXPECT_GT (offline.getDiskUsage(), 0.0f);
    EXPECT_EQ (offline.getDiskUsage(), 0.0f);

    // The loaded buffer follows the preload: a block across the preload's
    // end reads on into it.
    vlac::VlacSampleBuffer temp (true, 2, 8192);
    EXPECT_TRUE (offline.advanceReadIndex (1000.0));
    const auto run = offline.getBufferForRendering (temp, 2000.0);
    ASSERT_EQ (run.buffer, &temp);

    for (int i = 0; i < 2000; i += 111)
        EXPECT_EQ (run.buffer->getFloatReadPointer (1)[i], reference.getSample (1, 1000 + i)) << i;

    offline.reset();
    EXPECT_EQ (sound->getFileAccess().getVoiceCount(), 0);
    EXPECT_EQ (offline.getLoadedSound(), nullptr);
}

TEST_F (SampleLoaderThreads, ALoadQueuedTwiceIsReadOnceAndAVoidedEntryLeavesTheNextNotesLoadPending)
{
    auto sound = makeSound (2048);
    SampleThreadPool pool;
    test::BlockingJob first, second, third;
    pool.addJob (&first);
    ASSERT_TRUE (test::waitFor ([&] { return first.started.load(); }));

    SampleLoader loader (&pool);
    loader.startNote (sound.get(), 0);
    pool.addJob (&second);
    EXPECT_FALSE (loader.requestNewData()) << "late: the queued load is void";

    // The voice ends and starts again: the loader's job now waits in the
    // queue twice, its first entry ahead of the second blocker.
    loader.reset();
    loader.startNote (sound.get(), 0);
    EXPECT_TRUE (loader.isLoadPending());

    first.release.signal();
    ASSERT_TRUE (test::waitFor ([&] { return second.started.load(); }));
    EXPECT_FALSE (loader.isLoadPending()) << "the first entry did the new note's load";
    juce::ignoreUnused (loader.getDiskUsage());

    // Were the second entry to read again, it would write the buffer the
    // voice may already be reading, with nothing pending.
    pool.addJob (&third);
    second.release.signal();
    ASSERT_TRUE (test::waitFor ([&] { return third.started.load(); }));
    EXPECT_EQ (loader.getDiskUsage(), 0.0f) << "the second entry read nothing";

    third.release.signal();
    loader.reset();
    ASSERT_TRUE (test::waitFor ([&] { return sound->getFileAccess().getVoiceCount() == 0 && pool.getCurrentlyExecutingJob() == nullptr; }));
}

// Offline the render thread reads itself: an entry of the loader's job that
// finds nothing queued reads nothing either (it would write the buffer the
// render thread may be reading or filling at that moment).
TEST_F (SampleLoaderThreads, OfflineAnEntryWithNothingQueuedReadsNothing)
{
    auto sound = makeSound (2048);
    SampleThreadPool pool;
    test::BlockingJob first, second;
    pool.addJob (&first);
    ASSERT_TRUE (test::waitFor ([&] { return first.started.load(); })) << "the first blocker";

    SampleLoader loader (&pool);
    loader.setNonRealtime (true);
    loader.startNote (sound.get(), 0);
    EXPECT_FALSE (loader.isLoadPending()) << "the offline load ran on this thread";
    EXPECT_GT (loader.getDiskUsage(), 0.0f) << "the offline load read";

    // An entry left behind (its load done by another), then a blocker that
    // starts once that entry ran.
    pool.addJob (&loader);
    pool.addJob (&second);
    first.release.signal();
    ASSERT_TRUE (test::waitFor ([&] { return second.started.load(); })) << "the loader's entry and the second blocker";
    EXPECT_EQ (loader.getDiskUsage(), 0.0f) << "the entry with nothing queued read";
    EXPECT_FALSE (loader.isLoadPending());

    second.release.signal();
    loader.reset();
    ASSERT_TRUE (test::waitFor ([&] { return sound->getFileAccess().getVoiceCount() == 0 && pool.getCurrentlyExecutingJob() == nullptr; }))
        << "the sound given back and the pool idle";
}

} // namespace vantor
