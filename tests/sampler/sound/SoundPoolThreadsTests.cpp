/*
 * Works one sound pool from two threads at once: a job on the sample-loading thread builds,
 * streams and drops sounds round after round, while the message thread keeps asking the same pool
 * for its rows, memory and dead entries. The two sides share the pool and an atomic flag that the
 * job sets in its last round. Once the loading thread is gone, the test waits for the list to
 * empty and then expects no memory, open file handles or monoliths to be left.
 */
#include "core/pools/PoolCollection.h"
#include "sampler/streaming/SampleThreadPool.h"
#include "tests/sampler/sound/SoundPoolTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

namespace vantor
{
namespace
{

// On the sample-loading thread: loads a file map and a monolith map through
// the pool, streams a little from them, drops them and marks the pool, over
// and over.
struct LoadAndDropJob : public SampleThreadPool::Job
{
    LoadAndDropJob (ModulatorSamplerSoundPool& p, const juce::File& f, const test::MonolithSet& m, int rounds)
        : Job ("load and drop"), pool (p), folder (f), monolith (m), remaining (rounds)
    {
    }

    JobStatus runJob() override
    {
        // The second "a.wav" finds the sample the first one listed, still held by the vector, so
        // the four children give three samples.
        auto fileSounds = test::buildSounds (pool, test::makeFileMap (folder, { "a.wav", "b.wav", "a.wav", "c.wav" }));
        auto info = pool.findMonolith ("Drums/Kit");

        if (info == nullptr)
            info = pool.addMonolith (monolith.map, monolith.files);

        auto monolithSounds = test::buildSounds (pool, monolith.map, info);

        vlac::VlacSampleBuffer floats (true, 2, 1024), sixteen (false, 2, 1024);

        for (auto& s : fileSounds)
        {
            // The voice count is held up around the read. Starting at 2500, behind the preload of
            // 2048 samples, the read cannot be served from the preload alone.
            s->increaseVoiceCount();
            s->fillSampleBuffer (floats, 1024, 2500, 0);
            s->decreaseVoiceCount();
        }

        for (auto& s : monolithSounds)
        {
            s->increaseVoiceCount();
            s->fillSampleBuffer (sixteen, 1024, 2500, 0);
            s->decreaseVoiceCount();
        }

        // All references go before the mark, so the samples can die on this thread and leave dead
        // entries for the cleaner.
        fileSounds.clear();
        monolithSounds.clear();
        info = nullptr;
        pool.markForCleaning();

        if (--remaining > 0)
            return jobNeedsRunningAgain;

        finished.store (true);
        return jobHasFinished;
    }

    ModulatorSamplerSoundPool& pool;
    juce::File folder;
    const test::MonolithSet& monolith;
    int remaining;
    std::atomic<bool> finished { false };
};

} // namespace

TEST (SampleSoundPoolThreads, MapsLoadAndDropOnTheLoadingThreadWhileTheCleanerRuns)
{
    const auto folder = test::makeTemporaryFolder ("poolthreads");

    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        test::writeAudioFile (folder.getChildFile (name), test::makeRampAudio (2, 6000));

    const auto monolith = test::writeMonolithSet (folder, "Drums/Kit",
                                                  { test::makeMonolithSample (1, 2, 5000, 1), test::makeMonolithSample (1, 2, 4000, 2) }, 0);

    test::TestServices services;
    test::TestProjectHandler handler (&services);
    auto& pool = handler.getPoolCollection()->getSamplePool();

    LoadAndDropJob job (pool, folder, monolith, 60);

    {
        // The inner scope ends the thread pool before the job it points to, also when the
        // assertion below returns early.
        SampleThreadPool loadingThread;
        loadingThread.addJob (&job);

        // The message thread meanwhile: cleaner ticks, and what browsers and
        // memory displays ask.
        const auto done = test::pumpUntil ([&]
        {
            pool.getSampleMemoryUsage();

            // The job works on the list meanwhile, so the count is asked again for each row.
            for (int i = 0; i < pool.getNumEntries(); ++i)
                pool.getTextRow (i);

            pool.findMonolith ("Drums_Kit");
            pool.dropDeadEntries();
            return job.finished.load();
        }, 60000);

        ASSERT_TRUE (done);
    }

    // Everything died on the loading thread; the cleaner empties the list.
    EXPECT_TRUE (test::pumpUntil ([&] { return pool.getNumEntries() == 0; }, 10000));
    EXPECT_EQ (pool.getSampleMemoryUsage(), 0);
    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);

    pool.pruneMonoliths();
    EXPECT_EQ (pool.getNumLoadedMonoliths(), 0);
}

} // namespace vantor
