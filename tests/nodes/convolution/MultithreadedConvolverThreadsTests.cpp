// The convolver's background stages on the engine's worker thread: the same
// output as inline, sample for sample; jobs that the worker never starts, or
// is held up inside, are completed by the audio side without waiting for
// it, across pipeline clears and impulse changes; the lifetimes of
// convolvers whose jobs are queued or running when they are dropped, reset,
// switched to no thread or their thread goes. Every wait for the worker has
// a deadline.

#include "tests/nodes/convolution/ConvolverTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

using BackgroundThread = MultithreadedConvolver::BackgroundThread;
using test::CountedConvolver;
using test::makeConvolver;
using test::processInCalls;

TEST (MultithreadedConvolverThreads, AttachingStartsTheWorkerWhichStaysUp)
{
    BackgroundThread thread;
    EXPECT_EQ (thread.getThreadName(), juce::String ("Convolution Background Thread"));
    EXPECT_FALSE (thread.isThreadRunning());

    const auto h = test::makeDecayingImpulse (3000, 1);
    auto a = makeConvolver (64, 1024, h, &thread);
    auto b = makeConvolver (64, 1024, h, &thread);

    EXPECT_TRUE (thread.isThreadRunning());
    EXPECT_EQ (a->getBackgroundThread(), &thread);
    EXPECT_EQ (thread.getNumConvolvers(), 2);

    a->setBackgroundThread (&thread);
    EXPECT_EQ (thread.getNumConvolvers(), 2);

    a->setBackgroundThread (nullptr);
    b = nullptr;
    EXPECT_EQ (thread.getNumConvolvers(), 0);
    EXPECT_TRUE (thread.isThreadRunning());
}

TEST (MultithreadedConvolverThreads, ThreadedAndInlineOutputsAreIdentical)
{
    struct Case
    {
        int head, tail, impulseLength, callLength;
    };

    // The last two with a middle stage in the background beside the tail.
    for (auto k : { Case { 64, 1024, 30000, 37 }, Case { 64, 1024, 30000, 1024 }, Case { 512, 8192, 40000, 512 },
                    Case { 64, 8192, 60000, 64 }, Case { 64, 8192, 60000, 100 } })
    {
        const auto h = test::makeDecayingImpulse (k.impulseLength, 3);
        const auto x = test::makeNoiseAndClicks (k.impulseLength + 3 * k.tail, 4);

        BackgroundThread thread;
        auto inlineConvolver = makeConvolver (k.head, k.tail, h);
        auto threaded = makeConvolver (k.head, k.tail, h, &thread);
        ASSERT_TRUE (threaded->hasBackgroundStage());

        const auto expected = processInCalls (*inlineConvolver, x, k.callLength);
        std::vector<float> y;
        test::runWithDeadline ([&] { processInCalls (*threaded, x, y, k.callLength); }, "threaded processing");

        EXPECT_TRUE (y == expected) << k.head << "/" << k.tail << " in calls of " << k.callLength;
        threaded = nullptr;
    }
}

TEST (MultithreadedConvolverThreads, StartingJobsMakesNoHeapCall)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted under a sanitizer";
#else
    BackgroundThread thread;
    const auto h = test::makeDecayingImpulse (20000, 5);
    const auto x = test::makeNoiseAndClicks (20 * 1024, 6);
    auto c = makeConvolver (64, 1024, h, &thread);
    std::vector<float> y (x.size());

    test::runWithDeadline ([&]
    {
        // The first blocks warm the path up (the FFT's tables exist already).
        processInCalls (*c, x, y, 256, 0, 4096);

        const int before = test::getHeapOperationCount();
        {
            const test::ScopedCounting counting;
            processInCalls (*c, x, y, 256, 4096, x.size());
        }
        EXPECT_EQ (test::getHeapOperationCount() - before, 0);
    }, "counted processing");

    c = nullptr;
#endif
}

TEST (MultithreadedConvolverThreads, AStoppedWorkersJobsAreCompletedOnTheAudioSide)
{
    BackgroundThread thread;
    const auto h = test::makeDecayingImpulse (1000, 7);

    // More tail blocks than the queue holds: until it is full the audio side
    // completes each job at its hand-over, then the pushes fail and the jobs
    // run at once.
    const auto x = test::makeNoiseAndClicks (1100 * 128, 8);

    auto reference = makeConvolver (32, 128, h);
    auto c = makeConvolver (32, 128, h, &thread);
    ASSERT_TRUE (thread.isThreadRunning());

    // The hook: the worker ends, the convolver keeps its pointer.
    thread.stopThread (5000);
    ASSERT_FALSE (thread.isThreadRunning());

    std::vector<float> y;
    test::runWithDeadline ([&] { processInCalls (*c, x, y, 100); }, "processing with a stopped worker");

    EXPECT_GE (thread.getNumQueuedJobs(), (size_t) 1000);
    EXPECT_TRUE (y == processInCalls (*reference, x, 100));

    // Started again, the worker skips the entries of jobs that already ran.
    thread.startThread();
    EXPECT_TRUE (test::waitFor ([&] { return thread.getNumQueuedJobs() == 0 && ! thread.isBusy(); }, 30000))
        << "the worker emptying its queue";

    c = nullptr;
}

TEST (MultithreadedConvolverThreads, SwitchedToNoThreadWhileAJobIsQueued)
{
    BackgroundThread thread;
    const auto h = test::makeDecayingImpulse (10000, 9);
    const auto x = test::makeNoiseAndClicks (10000 + 4 * 1024, 10);

    auto reference = makeConvolver (64, 1024, h);
    auto c = makeConvolver (64, 1024, h, &thread);
    std::vector<float> y (x.size());

    test::runWithDeadline ([&]
    {
        // One tail block starts a job; the next ones run inline.
        processInCalls (*c, x, y, 1024, 0, 1024);
        c->setBackgroundThread (nullptr);
        processInCalls (*c, x, y, 1024, 1024, x.size());
    }, "processing after the switch");

    EXPECT_EQ (thread.getNumConvolvers(), 0);
    EXPECT_TRUE (y == processInCalls (*reference, x, 1024));
}

// Stops the worker, then makes each convolver queue one job.
void queueOneJobEach (BackgroundThread& thread, std::initializer_list<MultithreadedConvolver*> convolvers)
{
    thread.stopThread (5000);
    const auto x = test::makeNoiseAndClicks (1024, 11);
    std::vector<float> y;

    for (auto* c : convolvers)
        test::runWithDeadline ([&] { processInCalls (*c, x, y, 1024); }, "one tail block");
}

TEST (MultithreadedConvolverThreads, AConvolverDroppedWhileQueuedLivesUntilItsJobRan)
{
    CountedConvolver::resetCounts();
    BackgroundThread thread;
    const auto h = test::makeDecayingImpulse (5000, 12);
    auto c = makeConvolver (64, 1024, h, &thread);

    queueOneJobEach (thread, { c.get() });
    ASSERT_EQ (thread.getNumQueuedJobs(), (size_t) 1);
    ASSERT_TRUE (c->isBusy());

    c = nullptr;
    EXPECT_EQ (CountedConvolver::destroyed.load(), 0);

    thread.startThread();
    EXPECT_TRUE (test::waitFor ([] { return CountedConvolver::destroyed.load() == 1; }, 30000))
        << "the worker running the job and releasing the convolver";
    EXPECT_EQ (CountedConvolver::destroyedUnrun.load(), 0);
}

TEST (MultithreadedConvolverThreads, AThreadDestroyedWithQueuedJobsReleasesThemUnrun)
{
    CountedConvolver::resetCounts();
    auto thread = std::make_unique<BackgroundThread>();
    const auto h = test::makeDecayingImpulse (5000, 13);
    auto left = makeConvolver (64, 1024, h, thread.get());
    auto right = makeConvolver (64, 1024, h, thread.get());

    queueOneJobEach (*thread, { left.get(), right.get() });
    ASSERT_EQ (thread->getNumQueuedJobs(), (size_t) 2);

    left = nullptr;
    right = nullptr;
    EXPECT_EQ (CountedConvolver::destroyed.load(), 0);

    test::runWithDeadline ([&] { thread = nullptr; }, "the thread's destruction");
    EXPECT_EQ (CountedConvolver::destroyed.load(), 2);
    EXPECT_EQ (CountedConvolver::destroyedUnrun.load(), 2);
}

TEST (MultithreadedConvolverThreads, TheWorkerFreesTheDeletionList)
{
    CountedConvolver::resetCounts();
    BackgroundThread thread;
    const auto h = test::makeDecayingImpulse (5000, 14);
    auto current = makeConvolver (64, 1024, h, &thread);

    for (int i = 0; i < 4; ++i)
        thread.addToDeletionList (makeConvolver (64, 1024, h, &thread));

    // freePendingDeletionsIfStopped leaves them to the running worker.
    thread.freePendingDeletionsIfStopped();
    EXPECT_TRUE (test::waitFor ([] { return CountedConvolver::destroyed.load() == 4; }, 30000))
        << "the worker freeing four convolvers";
    EXPECT_EQ (thread.getNumPendingDeletions(), 0);
    EXPECT_EQ (thread.getNumConvolvers(), 1);
    current = nullptr;
}

// The engine's sizes for blocks of 64 with an impulse of 12 tail
// partitions: background stage 0 is the middle stage of 2048 (6 partitions:
// phases 0 transform, 1 and 2 sums, 3 inverse), stage 1 the tail of 8192
// (phases 0, sums 1 to 3, 4 inverse).
constexpr int stallHead = 64, stallTail = 8192, stallImpulse = 2 * 8192 + 12 * 8192;

struct HeldPhase
{
    int stage, phase;
    const char* what;
};

const HeldPhase heldPhases[] = { { 1, 0, "the tail's transform" }, { 1, 2, "a sum of the tail" },
                                 { 1, 4, "the tail's inverse" }, { 0, 0, "the middle stage's transform" },
                                 { 0, 1, "a sum of the middle stage" } };

// Ten tail blocks fill every history; then the worker is held inside the
// phase, 16 tail blocks more (beyond the tail's 12 partitions, so every
// spectrum the held phase reads leaves the history meanwhile) are processed
// without it, and once it is let go the rest with it: the output is the
// inline convolver's, sample for sample, and the processing never waited
// for the held worker (it was still held when the 16 blocks were done). It
// is let go without ordering, so that under the thread sanitizer any write
// of the 16 blocks to what its phase then reads (a spectrum slot reused
// too early, its job record posted again) is a reported race.
TEST (MultithreadedConvolverThreads, AWorkerHeldInsideAnyPhaseNeitherHoldsUpNorChangesTheOutput)
{
    const auto h = test::makeDecayingImpulse (stallImpulse, 21);
    const auto x = test::makeNoiseAndClicks (30 * stallTail, 22);

    for (const auto& k : heldPhases)
    {
        SCOPED_TRACE (k.what);
        BackgroundThread thread;
        auto reference = makeConvolver (stallHead, stallTail, h);
        auto c = test::makeStallingConvolver (stallHead, stallTail, h, &thread);
        ASSERT_TRUE (c->hasBackgroundStage());

        const auto expected = processInCalls (*reference, x, stallHead);
        std::vector<float> y (x.size());
        const size_t held = 10 * stallTail, let = held + 16 * stallTail;

        test::runWithDeadline ([&] { processInCalls (*c, x, y, stallHead, 0, held); }, "processing before the stall");
        c->armStall (k.stage, k.phase);

        // The worker reaches the phase with one of the next blocks' jobs.
        size_t pos = held;

        test::runWithDeadline ([&]
        {
            for (; pos < let && ! c->isHeld(); pos += stallTail)
            {
                processInCalls (*c, x, y, stallHead, pos, pos + stallTail);
                test::waitFor ([&] { return c->isHeld() || ! c->isBusy(); }, 20000);
            }

            processInCalls (*c, x, y, stallHead, pos, let);
        }, "processing while the worker is held");

        ASSERT_LT (pos, let) << "the worker never reached the phase";
        EXPECT_TRUE (c->isHeld()) << "the processing waited for the held worker";
        EXPECT_EQ (c->heldStage(), k.stage);
        EXPECT_EQ (c->heldPhase(), k.phase);
        c->releaseUnordered();
        EXPECT_TRUE (c->waitUntilLetGo()) << "the worker letting go";
        EXPECT_FALSE (c->endedByItsDeadline());

        test::runWithDeadline ([&] { processInCalls (*c, x, y, stallHead, let, x.size()); }, "processing after the stall");
        EXPECT_TRUE (y == expected);
        c = nullptr;
    }
}

// Holds the worker inside the tail's sum phase 2 after ten tail blocks of x
// (a clear state otherwise); returns false when it never got there.
bool holdWorkerInATailSum (test::StallingConvolver& c, const std::vector<float>& x, std::vector<float>& y)
{
    const size_t held = 10 * stallTail;
    bool reached = false;

    test::runWithDeadline ([&]
    {
        processInCalls (c, x, y, stallHead, 0, held);
        c.armStall (1, 2);

        for (size_t pos = held; pos < held + 4 * stallTail && ! reached; pos += stallTail)
        {
            processInCalls (c, x, y, stallHead, pos, pos + stallTail);
            reached = test::waitFor ([&] { return c.isHeld() || ! c.isBusy(); }, 20000) && c.isHeld();
        }
    }, "holding the worker");

    return reached;
}

// A clear of the pipeline on the audio side while the worker is held inside
// a job gives that job up: from then on the output is a fresh convolver's.
TEST (MultithreadedConvolverThreads, AClearWhileTheWorkerIsHeldGivesAFreshConvolversOutput)
{
    const auto h = test::makeDecayingImpulse (stallImpulse, 23);
    const auto x = test::makeNoiseAndClicks (14 * stallTail, 24);
    const auto after = test::makeNoiseAndClicks (20 * stallTail, 25);

    BackgroundThread thread;
    auto c = test::makeStallingConvolver (stallHead, stallTail, h, &thread);
    std::vector<float> y (x.size());
    ASSERT_TRUE (holdWorkerInATailSum (*c, x, y));

    std::vector<float> z;
    test::runWithDeadline ([&]
    {
        c->clearPipeline();
        processInCalls (*c, after, z, stallHead);
    }, "processing after the clear");

    EXPECT_TRUE (c->isHeld()) << "the processing waited for the held worker";
    c->releaseUnordered();
    EXPECT_TRUE (c->waitUntilLetGo()) << "the worker letting go";

    auto fresh = makeConvolver (stallHead, stallTail, h);
    EXPECT_TRUE (z == processInCalls (*fresh, after, stallHead));
    c = nullptr;
}

// A convolver dropped by everyone but the held worker's job lives until the
// worker has let go and is freed there; one reset off the audio thread
// meanwhile returns only once the worker has left it (the address sanitizer
// sees any use of what it freed).
TEST (MultithreadedConvolverThreads, AConvolverDroppedOrResetWhileTheWorkerIsInsideItsJobOutlivesTheJob)
{
    const auto h = test::makeDecayingImpulse (stallImpulse, 26);
    const auto x = test::makeNoiseAndClicks (14 * stallTail, 27);

    for (const bool reset : { false, true })
    {
        SCOPED_TRACE (reset ? "reset" : "dropped");
        CountedConvolver::resetCounts();
        BackgroundThread thread;
        auto c = test::makeStallingConvolver (stallHead, stallTail, h, &thread);
        std::vector<float> y (x.size());
        ASSERT_TRUE (holdWorkerInATailSum (*c, x, y));
        auto* held = c.get();

        if (reset)
        {
            std::atomic<bool> returned { false }, heldWhenReturned { false };
            std::thread resetter ([&]
            {
                held->reset();
                heldWhenReturned.store (held->isHeld());
                returned.store (true);
            });

            // A reset that frees the stages under the held worker returns
            // at once; one that waits returns only after the release.
            test::waitFor ([&] { return returned.load(); }, 300);
            held->releaseUnordered();
            EXPECT_TRUE (test::waitFor ([&] { return returned.load(); }, 20000)) << "the reset returning";
            resetter.join();
            EXPECT_FALSE (heldWhenReturned.load()) << "the reset returned while the worker was inside";
            EXPECT_EQ (held->getImpulseLength(), 0);
            c = nullptr;
        }
        else
        {
            c = nullptr;
            EXPECT_EQ (CountedConvolver::destroyed.load(), 0) << "freed under the held worker";
            held->release();
        }

        EXPECT_TRUE (test::waitFor ([] { return CountedConvolver::destroyed.load() == 1; }, 20000))
            << "the convolver's last reference going";
        EXPECT_FALSE (thread.isBusy() && CountedConvolver::alive() > 0);
    }
}

// An impulse change while the worker is held inside the old convolver's job:
// the audio side drops the old convolver into the worker's deletion list
// and goes on with the new one, whose output is that of the new impulse
// from its first sample; the old one is freed by the worker once it let go.
TEST (MultithreadedConvolverThreads, AnImpulseChangeWhileTheWorkerIsHeldInsideTheOldJob)
{
    CountedConvolver::resetCounts();
    const auto oldImpulse = test::makeDecayingImpulse (stallImpulse, 28);
    const auto newImpulse = test::makeDecayingImpulse (stallImpulse - 5000, 29);
    const auto x = test::makeNoiseAndClicks (14 * stallTail, 30);
    const auto after = test::makeNoiseAndClicks (20 * stallTail, 31);

    BackgroundThread thread;
    auto old = test::makeStallingConvolver (stallHead, stallTail, oldImpulse, &thread);
    std::vector<float> y (x.size());
    ASSERT_TRUE (holdWorkerInATailSum (*old, x, y));

    // Built off the audio thread, as the loader builds it.
    auto next = makeConvolver (stallHead, stallTail, newImpulse, &thread);
    auto* held = old.get();
    std::vector<float> z;

    test::runWithDeadline ([&]
    {
        thread.addToDeletionList (MultithreadedConvolver::Ptr (old.get()));
        old = nullptr;
        processInCalls (*next, after, z, stallHead);
    }, "processing the new impulse");

    EXPECT_TRUE (held->isHeld()) << "the processing waited for the held worker";
    EXPECT_EQ (CountedConvolver::destroyed.load(), 0);
    held->release();

    auto reference = makeConvolver (stallHead, stallTail, newImpulse);
    EXPECT_TRUE (z == processInCalls (*reference, after, stallHead));

    EXPECT_TRUE (test::waitFor ([] { return CountedConvolver::destroyed.load() == 1; }, 20000))
        << "the worker freeing the old convolver";
    next = nullptr;
}

} // namespace
} // namespace vantor
