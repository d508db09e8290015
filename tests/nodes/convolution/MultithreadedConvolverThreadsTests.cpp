// The convolver's background tail stage on the engine's worker thread:
// the same output as inline, sample for sample; jobs that the worker never
// starts run on the audio side's wait; the lifetimes of convolvers whose jobs
// are queued when they are dropped, switched to no thread or their thread
// goes. Every wait for the worker has a deadline.

#include "tests/nodes/convolution/ConvolverTestSupport.h"
#include "tests/support/HeapCounting.h"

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

    for (auto k : { Case { 64, 1024, 30000, 37 }, Case { 64, 1024, 30000, 1024 }, Case { 512, 8192, 40000, 512 } })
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

TEST (MultithreadedConvolverThreads, AStoppedWorkersJobsRunOnTheAudioSidesWait)
{
    BackgroundThread thread;
    const auto h = test::makeDecayingImpulse (1000, 7);

    // More tail blocks than the queue holds: once it is full, the pushes fail
    // and the jobs run at once.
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

} // namespace
} // namespace vantor
