// The convolver without a worker thread: jobs inline, no heap call while it
// processes or while convolvers are handed to the deletion list, and impulse
// changes that keep no old convolvers when no worker ever ran.

#include "tests/nodes/convolution/ConvolverTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace vantor
{
namespace
{

using BackgroundThread = MultithreadedConvolver::BackgroundThread;
using test::CountedConvolver;
using test::makeConvolver;

TEST (MultithreadedConvolver, WithoutAThreadJobsRunInlineAndNothingIsHeapAllocated)
{
    const auto h = test::makeDecayingImpulse (40000, 1);
    const auto x = test::makeNoiseAndClicks (40 * 512, 2);
    auto c = makeConvolver (512, 8192, h);
    ASSERT_TRUE (c->hasBackgroundStage());
    EXPECT_EQ (c->getBackgroundThread(), nullptr);

    std::vector<float> y (x.size());
    test::processInCalls (*c, x, y, 512, 0, 2048);

    const int before = test::getHeapOperationCount();
    {
        const test::ScopedCounting counting;
        test::processInCalls (*c, x, y, 512, 2048, x.size());
    }

#if CORVANE_COUNTING_HOOKS
    EXPECT_EQ (test::getHeapOperationCount() - before, 0);
#else
    (void) before;
#endif
    EXPECT_FALSE (c->isBusy());
}

TEST (MultithreadedConvolver, HandingConvolversToTheDeletionListMakesNoHeapCall)
{
    CountedConvolver::resetCounts();
    BackgroundThread thread;
    const auto h = test::makeDecayingImpulse (3000, 3);

    for (int round = 0; round < 3; ++round)
    {
        // A fade's end hands over a pair; up to eight between two drains.
        std::vector<MultithreadedConvolver::Ptr> handed;

        for (int i = 0; i < 8; ++i)
            handed.push_back (makeConvolver (64, 1024, h));

        const int before = test::getHeapOperationCount();
        {
            const test::ScopedCounting counting;

            for (auto& c : handed)
                thread.addToDeletionList (std::move (c));
        }

#if CORVANE_COUNTING_HOOKS
        EXPECT_EQ (test::getHeapOperationCount() - before, 0) << "round " << round;
#else
        (void) before;
#endif
        EXPECT_EQ (thread.getNumPendingDeletions(), 8);
        EXPECT_EQ (CountedConvolver::destroyed.load(), round * 8);

        thread.freePendingDeletionsIfStopped();
        EXPECT_EQ (thread.getNumPendingDeletions(), 0);
        EXPECT_EQ (CountedConvolver::destroyed.load(), (round + 1) * 8);
    }

    EXPECT_FALSE (thread.isThreadRunning());
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

TEST (MultithreadedConvolver, ImpulseChangesWithoutAWorkerKeepNoOldConvolvers)
{
    CountedConvolver::resetCounts();
    BackgroundThread thread;
    const auto h = test::makeDecayingImpulse (20000, 4);
    const auto x = test::makeNoiseAndClicks (2048, 5);
    std::vector<float> y (x.size());

    MultithreadedConvolver::Ptr currentL = makeConvolver (512, 8192, h), currentR = makeConvolver (512, 8192, h);
    MultithreadedConvolver::Ptr previousL, previousR;
    size_t heapAfterWarmUp = 0;

    for (int change = 0; change < 100; ++change)
    {
        // The loader: a new pair, built off the audio thread; the pair of an
        // unfinished fade goes to the deletion list, as the list of a fade
        // that ended does; then the loader frees the list itself.
        auto newL = makeConvolver (512, 8192, h), newR = makeConvolver (512, 8192, h);

        if (previousL != nullptr)
        {
            thread.addToDeletionList (std::move (previousL));
            thread.addToDeletionList (std::move (previousR));
        }

        previousL = std::move (currentL);
        previousR = std::move (currentR);
        currentL = std::move (newL);
        currentR = std::move (newR);

        // The audio thread: a block, and every other time the fade's end.
        test::processInCalls (*currentL, x, y, 512);

        if (change % 2 == 1)
        {
            thread.addToDeletionList (std::move (previousL));
            thread.addToDeletionList (std::move (previousR));
        }

        thread.freePendingDeletionsIfStopped();

        EXPECT_EQ (thread.getNumPendingDeletions(), 0);
        EXPECT_LE (CountedConvolver::alive(), 4) << "after change " << change;

        if (change == 4)
            heapAfterWarmUp = heapInUse();
    }

    // A pair of these convolvers takes about a megabyte; what is in use stays
    // put.
    EXPECT_LT ((double) heapInUse(), (double) heapAfterWarmUp + 1.0e6);
}

} // namespace
} // namespace vantor
