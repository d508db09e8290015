#include "sampler/streaming/SampleThreadPool.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// Records its name in a shared list each time it runs; answers "again" for
// its first `repeats` runs. With a gate it waits until the gate opens.
struct RecordingJob : public SampleThreadPool::Job
{
    RecordingJob (const juce::String& n, std::vector<juce::String>& l, std::mutex& m, int r = 0)
        : Job (n), log (l), logLock (m), repeats (r)
    {
    }

    // Takes the second slot of the other job's anchor.
    RecordingJob (const juce::String& n, std::vector<juce::String>& l, std::mutex& m, SampleThreadPool::Job& sharesAnchorWith)
        : Job (n, sharesAnchorWith), log (l), logLock (m), repeats (0)
    {
    }

    JobStatus runJob() override
    {
        started.store (true);

        if (gate != nullptr)
            test::waitFor ([this] { return gate->load(); });

        if (pause)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        {
            std::lock_guard<std::mutex> sl (logLock);
            log.push_back (getName());
        }

        ++runs;
        return repeats-- > 0 ? jobNeedsRunningAgain : jobHasFinished;
    }

    std::vector<juce::String>& log;
    std::mutex& logLock;
    int repeats;
    std::atomic<int> runs { 0 };
    std::atomic<bool> started { false };
    std::atomic<bool>* gate = nullptr;
    bool pause = false;
};

struct SampleThreadPoolThreads : public ::testing::Test
{
    std::vector<juce::String> snapshot()
    {
        std::lock_guard<std::mutex> sl (logLock);
        return log;
    }

    std::unique_ptr<RecordingJob> job (const char* name, int repeats = 0)
    {
        return std::make_unique<RecordingJob> (name, log, logLock, repeats);
    }

    std::vector<juce::String> log;
    std::mutex logLock;
    std::atomic<bool> gate { false };
    SampleThreadPool pool;
};

} // namespace

TEST_F (SampleThreadPoolThreads, TheThreadIsNamedAndRunsJobsInOrder)
{
    EXPECT_EQ (pool.getThreadName(), "Sample Loading Thread");
    EXPECT_TRUE (pool.isThreadRunning());

    // A waits at the gate, so B is still queued when asked (on a busy
    // machine the thread could otherwise run both first).
    auto a = job ("A"), b = job ("B");
    a->gate = &gate;
    pool.addJob (a.get());
    pool.addJob (b.get());
    EXPECT_TRUE (b->isQueued());
    gate.store (true);

    ASSERT_TRUE (test::waitFor ([&] { return snapshot().size() == 2 && ! b->isQueued(); }));
    EXPECT_EQ (snapshot(), std::vector<juce::String> ({ "A", "B" }));
    EXPECT_EQ (a->getCurrentPool(), &pool);
}

TEST_F (SampleThreadPoolThreads, AJobThatRunsAgainGoesBehindTheEntriesBeforeIt)
{
    auto holder = job ("Hold"), again = job ("Again", 1), next = job ("Next");
    holder->gate = &gate;

    pool.addJob (holder.get());
    ASSERT_TRUE (test::waitFor ([&] { return holder->started.load(); }));

    pool.addJob (again.get());
    pool.addJob (next.get());
    gate.store (true);

    ASSERT_TRUE (test::waitFor ([&] { return snapshot().size() == 4 && ! again->isQueued(); }));
    EXPECT_EQ (snapshot(), std::vector<juce::String> ({ "Hold", "Again", "Next", "Again" }));
}

TEST_F (SampleThreadPoolThreads, AJobDestroyedWhileQueuedIsDropped)
{
    auto holder = job ("Hold"), doomed = job ("Doomed"), next = job ("Next");
    holder->gate = &gate;

    pool.addJob (holder.get());
    ASSERT_TRUE (test::waitFor ([&] { return holder->started.load(); }));

    pool.addJob (doomed.get());
    pool.addJob (next.get());
    doomed.reset();
    gate.store (true);

    ASSERT_TRUE (test::waitFor ([&] { return snapshot().size() == 2 && ! next->isQueued(); }));
    EXPECT_EQ (snapshot(), std::vector<juce::String> ({ "Hold", "Next" }));
}

// Two jobs of one anchor (a loader and its unmapper) are queued, run and
// dropped each on its own: the one destroyed while queued never runs, the
// other runs, whichever of the two goes and in whatever order they go.
TEST_F (SampleThreadPoolThreads, JobsSharingAnAnchorRunAndAreDroppedEachOnItsOwn)
{
    struct Case
    {
        const char* name;
        bool destroyFirst, destroySecond;
        bool queueSecondTwice;
        std::vector<juce::String> expected;
    };

    for (const auto& c : { Case { "both live", false, false, false, { "Hold", "First", "Second", "Next" } },
                           Case { "the first goes", true, false, false, { "Hold", "Second", "Next" } },
                           Case { "the second goes", false, true, true, { "Hold", "First", "Next" } },
                           Case { "both go", true, true, false, { "Hold", "Next" } },
                           Case { "the second queued twice", false, false, true, { "Hold", "First", "Second", "Second", "Next" } } })
    {
        SCOPED_TRACE (c.name);
        {
            std::lock_guard<std::mutex> sl (logLock);
            log.clear();
        }
        gate.store (false);

        auto holder = job ("Hold"), next = job ("Next");
        auto first = job ("First");
        auto second = std::make_unique<RecordingJob> ("Second", log, logLock, *first);
        holder->gate = &gate;

        pool.addJob (holder.get());
        ASSERT_TRUE (test::waitFor ([&] { return holder->started.load(); }));

        pool.addJob (first.get());
        pool.addJob (second.get());

        if (c.queueSecondTwice)
            pool.addJob (second.get());

        pool.addJob (next.get());

        if (c.destroyFirst)
            first.reset();

        if (c.destroySecond)
            second.reset();

        gate.store (true);
        ASSERT_TRUE (test::waitFor ([&] { return snapshot().size() == c.expected.size() && ! next->isQueued(); })) << "the queue run";
        EXPECT_EQ (snapshot(), c.expected);

        // The one left is queued and runs again, its anchor held by it alone.
        if (first != nullptr && second != nullptr)
            second.reset();

        if (auto* left = first != nullptr ? first.get() : second.get())
        {
            const auto runs = left->runs.load();
            pool.addJob (left);
            ASSERT_TRUE (test::waitFor ([&] { return left->runs.load() == runs + 1 && ! left->isQueued(); })) << "the job left run again";
        }
    }
}

// The pool's thread looks queued entries up while their jobs go: a job that
// runs again keeps it busy, and every other job is destroyed right after it
// was queued (each runs at most once, and the thread goes on running jobs).
TEST_F (SampleThreadPoolThreads, JobsDestroyedWhileTheThreadLooksThemUpAreDropped)
{
    struct Spinning : public SampleThreadPool::Job
    {
        Spinning() : Job ("Spinning") {}
        ~Spinning() override { detachFromPool(); }

        JobStatus runJob() override
        {
            ++runs;
            return stop.load() ? jobHasFinished : jobNeedsRunningAgain;
        }

        std::atomic<bool> stop { false };
        std::atomic<int> runs { 0 };
    } spinning;

    pool.addJob (&spinning);
    ASSERT_TRUE (test::waitFor ([&] { return spinning.runs.load() > 0; }));

    // Leaves the pool first, as a job with state of its own does.
    struct Doomed : public SampleThreadPool::Job
    {
        explicit Doomed (std::atomic<int>& r) : Job ("Doomed"), runs (r) {}
        ~Doomed() override { detachFromPool(); }

        JobStatus runJob() override
        {
            ++runs;
            return jobHasFinished;
        }

        std::atomic<int>& runs;
    };

    constexpr int numDoomed = 2000;
    std::atomic<int> doomedRuns { 0 };

    for (int i = 0; i < numDoomed; ++i)
    {
        auto doomed = std::make_unique<Doomed> (doomedRuns);
        pool.addJob (doomed.get());

        if (i % 2 == 1)
            std::this_thread::yield();
    }

    spinning.stop.store (true);
    ASSERT_TRUE (test::waitFor ([&] { return ! spinning.isQueued(); }));
    EXPECT_LE (doomedRuns.load(), numDoomed);

    auto after = job ("After");
    pool.addJob (after.get());
    ASSERT_TRUE (test::waitFor ([&] { return after->runs.load() == 1 && ! after->isQueued(); }));
}

TEST_F (SampleThreadPoolThreads, ClearingWaitsForTheRunningJobAndStopsTheWaitingOnes)
{
    auto holder = job ("Hold");
    holder->gate = &gate;

    pool.addJob (holder.get());
    ASSERT_TRUE (test::waitFor ([&] { return holder->started.load(); }));

    std::vector<std::unique_ptr<RecordingJob>> waiting;

    for (int i = 0; i < 50; ++i)
    {
        // Each waiting job takes a moment, so the clear gets its turn between
        // them once the running job is done.
        waiting.push_back (job ("Waiting"));
        waiting.back()->pause = true;
        pool.addJob (waiting.back().get());
    }

    std::atomic<bool> clearing { false };
    std::thread clearer ([&] { clearing.store (true); pool.clearPendingTasks(); });

    ASSERT_TRUE (test::waitFor ([&] { return clearing.load(); }));
    gate.store (true);
    clearer.join();

    // The clear waited for the running job.
    EXPECT_EQ (holder->runs.load(), 1);

    // Every waiting job either ran before the clear took over or was
    // stopped, and none runs afterwards.
    int stopped = 0;

    for (auto& w : waiting)
    {
        if (w->runs.load() == 0)
        {
            EXPECT_FALSE (w->isQueued());
            EXPECT_TRUE (w->shouldStop());
            ++stopped;
        }
    }

    EXPECT_GT (stopped, 0);

    // The thread goes on with what is added later.
    auto later = job ("Later");
    pool.addJob (later.get());
    ASSERT_TRUE (test::waitFor ([&] { return later->runs.load() == 1 && ! later->isQueued(); }));

    int ranAfterwards = 0;

    for (auto& w : waiting)
        ranAfterwards += w->runs.load();

    EXPECT_EQ (ranAfterwards, 50 - stopped);
}

// A read that takes longer than any fixed wait (a hung disk, a network
// drive): the job's owner destroys it from another thread meanwhile. The
// destructor returns only once the run has ended, so the run never works on
// freed members.
TEST_F (SampleThreadPoolThreads, DestroyingARunningJobWaitsForTheEndOfItsRunHoweverLong)
{
    struct SlowRead : public SampleThreadPool::Job
    {
        SlowRead (std::atomic<bool>& r, std::atomic<bool>& e) : Job ("Slow read"), release (r), ended (e) {}

        ~SlowRead() override
        {
            detachFromPool();
            *result = ended.load();
        }

        JobStatus runJob() override
        {
            started.store (true);

            // Bounded, so that a failing test ends too.
            test::sleepUntil ([this] { return release.load(); }, 30000);

            // The member that the owner frees once the destructor returns.
            buffer.assign (64, 1.0f);
            ended.store (true);
            return jobHasFinished;
        }

        std::atomic<bool>& release;
        std::atomic<bool>& ended;
        std::atomic<bool> started { false };
        std::vector<float> buffer;
        std::atomic<bool>* result = nullptr;
    };

    std::atomic<bool> release { false }, ended { false }, runHadEnded { false }, destroyed { false };
    auto* slow = new SlowRead (release, ended);
    slow->result = &runHadEnded;

    pool.addJob (slow);
    ASSERT_TRUE (test::sleepUntil ([&] { return slow->started.load(); })) << "waited for the slow read to start";

    std::thread owner ([&]
    {
        delete slow;
        destroyed.store (true);
    });

    // Longer than the wait of any fixed bound: the destructor still waits.
    EXPECT_FALSE (test::sleepUntil ([&] { return destroyed.load(); }, 2600))
        << "the destructor returned while the read was still running";

    release.store (true);
    EXPECT_TRUE (test::sleepUntil ([&] { return destroyed.load(); }, 20000))
        << "waited for the destructor to return once the read ended";
    owner.join();

    EXPECT_TRUE (ended.load());
    EXPECT_TRUE (runHadEnded.load()) << "the destructor returned before the run had ended";

    // The pool goes on running jobs.
    auto after = job ("After");
    pool.addJob (after.get());
    EXPECT_TRUE (test::waitFor ([&] { return after->runs.load() == 1 && ! after->isQueued(); }))
        << "waited for a job queued after the destruction to run";
}

// A stop that runs out of time while a read blocks: the thread is not
// killed (a kill in a blocking call aborts the process); the stop waits for
// the read to end, and the job's owner can destroy the job afterwards.
TEST_F (SampleThreadPoolThreads, AStopPastItsTimeWaitsForTheBlockedReadInsteadOfKilling)
{
    struct BlockedRead : public SampleThreadPool::Job
    {
        BlockedRead() : Job ("Blocked read") { EXPECT_EQ (::pipe (fds), 0); }

        ~BlockedRead() override
        {
            detachFromPool();
            ::close (fds[0]);
            ::close (fds[1]);
        }

        JobStatus runJob() override
        {
            started.store (true);

            // Blocks in a system call until a byte comes (bounded, so that a
            // failing test ends too).
            pollfd p { fds[0], POLLIN, 0 };
            ::poll (&p, 1, 20000);
            return jobHasFinished;
        }

        int fds[2] = { -1, -1 };
        std::atomic<bool> started { false };
    };

    auto* blocked = new BlockedRead();
    pool.addJob (blocked);
    ASSERT_TRUE (test::sleepUntil ([&] { return blocked->started.load(); })) << "waited for the blocked read to start";

    std::atomic<bool> stopped { false }, stoppedInTime { true };
    std::thread stopper ([&]
    {
        stoppedInTime.store (pool.stopThread (100));
        stopped.store (true);
    });

    EXPECT_FALSE (test::sleepUntil ([&] { return stopped.load(); }, 600)) << "the stop returned while the read blocked";

    const char byte = 1;
    EXPECT_EQ (::write (blocked->fds[1], &byte, 1), 1);

    EXPECT_TRUE (test::sleepUntil ([&] { return stopped.load(); }, 10000)) << "waited for the stop to return once the read ended";
    stopper.join();
    EXPECT_FALSE (stoppedInTime.load());
    EXPECT_FALSE (pool.isThreadRunning());

    delete blocked;
}

TEST_F (SampleThreadPoolThreads, AThrowingJobDoesNotEndTheThread)
{
    struct Throwing : public SampleThreadPool::Job
    {
        Throwing() : Job ("Throwing") {}
        JobStatus runJob() override { throw std::runtime_error ("disk gone"); }
    } throwing;

    auto after = job ("After");
    pool.addJob (&throwing);
    pool.addJob (after.get());

    ASSERT_TRUE (test::waitFor ([&] { return after->runs.load() == 1 && ! after->isQueued(); }));
    EXPECT_FALSE (throwing.isQueued());
}

TEST_F (SampleThreadPoolThreads, JobsAddedFromManyThreadsAllRun)
{
    constexpr int numThreads = 4;
    constexpr int perThread = 50;

    std::vector<std::unique_ptr<RecordingJob>> jobs;

    for (int i = 0; i < numThreads * perThread; ++i)
        jobs.push_back (job ("J"));

    test::StartGate start;
    std::vector<std::thread> adders;

    for (int t = 0; t < numThreads; ++t)
    {
        adders.emplace_back ([&, t]
        {
            start.arriveAndWait();

            for (int i = 0; i < perThread; ++i)
                pool.addJob (jobs[(size_t) (t * perThread + i)].get());
        });
    }

    ASSERT_TRUE (start.openWhenArrived (numThreads));

    for (auto& a : adders)
        a.join();

    ASSERT_TRUE (test::waitFor ([&]
    {
        return std::all_of (jobs.begin(), jobs.end(), [] (auto& j) { return j->runs.load() == 1 && ! j->isQueued(); });
    }));

    for (auto& j : jobs)
        EXPECT_EQ (j->runs.load(), 1);
}

} // namespace vantor
