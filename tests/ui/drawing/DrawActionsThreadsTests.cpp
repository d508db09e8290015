// The draw-action handler between a recording thread and the message
// thread: publication is one step (a snapshot holds a whole list or the one
// before it), and a snapshot keeps the actions of a list that the recording
// thread has already replaced.

#include "tests/ui/drawing/DrawActionsTestSupport.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

using namespace DrawActions;

TEST (DrawActionsThreads, ARecorderPublishesTenThousandListsWhileTheMessageThreadReplays)
{
    constexpr int numLists = 10000;
    ActionCounters counters;
    std::atomic<int> created { 0 }, flushed { 0 };
    std::atomic<bool> recorderDone { false }, replaying { false };

    struct CountingListener : public Handler::Listener
    {
        void newPaintActionsAvailable (int) override { ++calls; }
        int calls = 0;
    } listener;

    {
        Handler handler;
        TestPanel panel (handler);
        panel.setSize (24, 16);
        handler.addDrawActionListener (&listener);

        std::thread recorder ([&]
        {
            // The lists are published while the message thread replays: the
            // recorder starts after its first replay (on a busy machine it was
            // otherwise through all of them before the message thread's first
            // snapshot, and nothing was replayed).
            waitFor ([&] { return replaying.load(); }, 60000);

            for (int i = 0; i < numLists; ++i)
            {
                handler.addDrawAction (new FillAction ({ 0, 0, 8, 8 }, juce::Colours::red, false, &counters));
                handler.beginLayer (false);
                handler.addDrawAction (new FillAction ({ 4, 4, 8, 8 }, juce::Colours::blue, true, &counters));
                handler.getCurrentLayer()->addPostAction (new NoopPostAction());
                handler.endLayer();
                handler.beginBlendLayer ("Screen", 0.5f);
                handler.addDrawAction (new FillAction ({ 8, 0, 8, 16 }, juce::Colours::green, false, &counters));
                created += 3;
                handler.flushDrawActions();
                ++flushed;

                if (i % 64 == 0)
                    std::this_thread::yield();
            }

            recorderDone = true;
        });

        const Deadline deadline (60000);
        int replays = 0, partialSnapshots = 0;

        while (! recorderDone.load() && ! deadline.hasPassed())
        {
            Handler::Iterator it (&handler);
            int numInSnapshot = 0;

            while (it.getNextAction() != nullptr)
                ++numInSnapshot;

            if (numInSnapshot != 0 && numInSnapshot != 3)
                ++partialSnapshots;

            replay (handler, panel);
            ++replays;
            replaying = true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        const bool finished = waitFor ([&] { return recorderDone.load(); }, deadline);
        recorder.join();

        ASSERT_TRUE (finished) << "the recorder flushed " << flushed.load() << " of " << numLists << " lists";
        EXPECT_EQ (partialSnapshots, 0);
        EXPECT_GT (replays, 0);
        EXPECT_TRUE (pumpUntil ([&] { return listener.calls > 0; })) << "no listener call after the flushes";
        EXPECT_LT (listener.calls, numLists);

        // The last list replays whole once more.
        const auto performsBefore = counters.performs.load();
        replay (handler, panel);
        EXPECT_EQ (counters.performs.load() - performsBefore, 3);
    }

    EXPECT_EQ (counters.deleted.load(), created.load());
}

TEST (DrawActionsThreads, ASnapshotKeepsAnActionOfAListAndALayerThatTheRecorderReleased)
{
    ActionCounters counters;
    Handler handler;
    TestPanel panel (handler);
    panel.setSize (8, 8);

    {
        ActionBase::Ptr shared (new FillAction ({ 0, 0, 8, 8 }, juce::Colours::yellow, false, &counters));
        handler.addDrawAction (shared);
        handler.beginLayer (false);
        handler.addDrawAction (shared);
        handler.getCurrentLayer()->addPostAction (new NoopPostAction());
        handler.flushDrawActions();
    }

    auto snapshot = std::make_unique<Handler::Iterator> (&handler);
    std::atomic<bool> released { false };

    // The recorder publishes an empty list twice: the first list goes from
    // both the published slot and the recording slot.
    std::thread recorder ([&]
    {
        handler.flushDrawActions();
        handler.flushDrawActions();
        released = true;
    });

    const bool done = waitFor ([&] { return released.load(); });
    recorder.join();
    ASSERT_TRUE (done) << "the recorder never released the list";
    EXPECT_EQ (handler.getNumPublishedActions(), 0);
    EXPECT_EQ (counters.deleted.load(), 0);

    juce::Image image (juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g (image);
        snapshot->render (g, &panel);
    }
    EXPECT_EQ (counters.performs.load(), 2);
    EXPECT_EQ (getBytes (image, 4, 4), (Bytes { 0, 255, 255, 255 }));

    snapshot.reset();
    EXPECT_EQ (counters.deleted.load(), 1);
}

} // namespace
} // namespace vantor::test
