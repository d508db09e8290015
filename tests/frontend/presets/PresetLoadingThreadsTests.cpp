// Whole presets loaded while a host renders on its own thread: the load is
// handed to the sample-loading thread and runs there with audio suspended;
// a load that fails at any step leaves the engine playing and loadable.

#include "tests/frontend/presets/PresetLoadingSupport.h"

#include "frontend/threads/LockFreeDispatcher.h"

namespace vantor
{
namespace
{

using test::LoadObserver;
using test::Step;

// What the preload listeners hear.
struct PreloadStates : public MainController::SampleManager::PreloadListener
{
    explicit PreloadStates (MainController::SampleManager& m) : PreloadListener (m) {}
    void onPreloadStateChanged (bool isPreloading) override { states.push_back (isPreloading); }
    std::vector<bool> states;
};

struct CountingPresetListener : public MainController::LockFreeDispatcher::PresetLoadListener
{
    void onPresetLoaded() override
    {
        ++count;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    int count = 0;
    bool onMessageThread = true;
};

class PresetLoadingThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = test::createProcessor();
        processor->prepareToPlay (48000.0, 512);
        host = std::make_unique<test::ProcessorHost> (*processor);
        host->start();
        ASSERT_TRUE (host->waitUntilRunning());
    }

    void TearDown() override
    {
        host.reset();
    }

    std::unique_ptr<FrontendProcessor> processor;
    std::unique_ptr<test::ProcessorHost> host;
};

TEST_F (PresetLoadingThreads, FromTheMessageThreadTheLoadRunsLaterOnTheLoadingThreadWhileAudioIsSuspended)
{
    PreloadStates preloadStates (processor->getSampleManager());
    CountingPresetListener presetListener;
    processor->getLockFreeDispatcher().addPresetLoadListener (&presetListener);
    const auto notificationsBefore = presetListener.count;

    // The first step waits until the call has returned: a load that ran
    // inside the call would find the event unset and go on after the wait.
    juce::WaitableEvent returned;
    std::atomic<bool> ranAfterReturn { false };

    const LoadObserver observer (*processor, [&] (Step s)
    {
        if (s == Step::startPreloading)
            ranAfterReturn.store (returned.wait (5000));
    });

    struct NoOp : public juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    processor->getControlUndoManager()->perform (new NoOp());

    processor->loadPresetFromTree (test::filterGainPreset());
    returned.signal();

    ASSERT_TRUE (test::pumpUntil ([&] { return observer.sawStep (Step::defaultPreset) && ! processor->getSampleManager().isPreloading(); }, 20000));
    EXPECT_TRUE (ranAfterReturn.load());

    const auto records = observer.getRecords();
    ASSERT_EQ ((int) records.size(), test::lastLoadStep);

    for (const auto& r : records)
    {
        EXPECT_EQ (r.threadKind, test::GuardThreadKind::SampleLoading) << (int) r.step;
        EXPECT_EQ (r.guardState, test::GuardState::Suspended) << (int) r.step;

        if (r.step != Step::startPreloading)
        {
            EXPECT_TRUE (r.preloading) << (int) r.step;
        }
    }

    const auto texts = observer.getStatusTexts();
    EXPECT_EQ (texts, juce::StringArray ({ "Closing...", "Building modules...", "Compiling scripts...", "Initialising audio..." }))
        << texts.joinIntoString (", ");

    ASSERT_TRUE (host->waitUntilPlayingAgain());
    EXPECT_TRUE (test::hasTheWaveGenerator (*processor));
    EXPECT_EQ (processor->getRootChain()->getId(), "Test Wave Filter Gain");

    // The old instrument's undo history goes on the message thread.
    EXPECT_TRUE (test::pumpUntil ([&] { return ! processor->getControlUndoManager()->canUndo(); }));

    // The listeners hear of it on the message thread once audio runs again.
    EXPECT_TRUE (test::pumpUntil ([&] { return presetListener.count == notificationsBefore + 1; }));
    EXPECT_TRUE (presetListener.onMessageThread);

    // The preload listeners hear the state as it is at their next update
    // (true when one fell inside the load); the last one: preloading ended.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! preloadStates.states.empty() && ! preloadStates.states.back(); }));

    processor->getLockFreeDispatcher().removePresetLoadListener (&presetListener);
}

TEST_F (PresetLoadingThreads, ALoadThatThrowsAtAnyStepLeavesTheEnginePlayingAndLoadable)
{
    for (int failing = test::firstLoadStep; failing <= test::lastLoadStep; ++failing)
    {
        const auto text = "step " + juce::String (failing) + " failed";

        {
            const LoadObserver observer (*processor, [&] (Step s)
            {
                if ((int) s == failing)
                    throw juce::String (text);
            });

            processor->loadPresetFromTree (test::filterGainPreset());

            ASSERT_TRUE (test::pumpUntil ([&] { return observer.sawStep ((Step) failing) && ! processor->getSampleManager().isPreloading(); }, 20000))
                << text;
        }

        ASSERT_TRUE (host->waitUntilPlayingAgain()) << text;
        EXPECT_FALSE (processor->isBuildingModules()) << text;
        EXPECT_FALSE (processor->getSampleManager().isPreloadingDeferred()) << text;
        EXPECT_EQ (processor->getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage) << text;
        EXPECT_EQ (processor->getCurrentOverlayMessage(), text);
    }

    const LoadObserver observer (*processor);
    processor->loadPresetFromTree (test::filterGainPreset());
    ASSERT_TRUE (test::pumpUntil ([&] { return observer.sawStep (Step::defaultPreset) && ! processor->getSampleManager().isPreloading(); }, 20000));
    ASSERT_TRUE (host->waitUntilPlayingAgain());
    EXPECT_TRUE (test::hasTheWaveGenerator (*processor));
}

// The modules a load removed wait for their deletion on the message thread
// until audio runs again; a processor destroyed before that (the host went
// during the load) deletes them while its services live.
TEST_F (PresetLoadingThreads, AProcessorDestroyedRightAfterALoadDeletesTheRemovedModulesCleanly)
{
    for (int i = 0; i < 3; ++i)
    {
        const bool last = i == 2;
        const LoadObserver observer (*processor, [&] (Step s)
        {
            if (last && s == Step::defaultPreset)
                host->stop();
        });

        processor->loadPresetFromTree (test::filterGainPreset());
        ASSERT_TRUE (test::pumpUntil ([&] { return observer.sawStep (Step::defaultPreset) && ! processor->getSampleManager().isPreloading(); }, 20000));

        if (! last)
        {
            ASSERT_TRUE (host->waitUntilPlayingAgain());
        }
    }

    test::pumpFor (100);
    ASSERT_GT (processor->getLockFreeDispatcher().getNumPendingJobs(), 0u);

    host.reset();
    processor.reset();
}

} // namespace
} // namespace vantor
