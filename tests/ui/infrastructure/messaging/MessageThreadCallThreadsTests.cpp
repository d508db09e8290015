// Calls into components from other threads: run on the message thread,
// skipped for a component deleted before the message thread got to it.

#include "ui/infrastructure/messaging/MessageThreadCall.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// Counts the repaint requests that reach a component (a visible component
// hands every repaint to its cached image first), and on which thread.
struct RepaintProbe : public juce::CachedComponentImage
{
    RepaintProbe (std::atomic<int>& counter, std::atomic<bool>& offMessageThread)
        : count (counter), wrongThread (offMessageThread) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return record(); }
    bool invalidate (const juce::Rectangle<int>&) override { return record(); }
    void releaseResources() override {}

    bool record()
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            wrongThread = true;

        ++count;
        return true;
    }

    std::atomic<int>& count;
    std::atomic<bool>& wrongThread;
};

TEST (MessageThreadCallThreads, RunsOnTheMessageThreadAndSkipsDeletedComponents)
{
    juce::Component component;
    MessageThreadCall::prepare (component);
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { false };

    const auto record = [&] (juce::Component& c)
    {
        EXPECT_EQ (&c, &component);
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls;
    };

    // At once on the message thread.
    MessageThreadCall::run (component, record);
    EXPECT_EQ (calls.load(), 1);

    // Posted from another thread.
    onMessageThread = false;
    std::thread ([&] { MessageThreadCall::run (component, record); }).join();
    EXPECT_TRUE (test::pumpUntil ([&] { return calls.load() == 2; })) << "the posted call never ran";
    EXPECT_TRUE (onMessageThread.load());

    // Deleted before the message thread runs the call: skipped.
    auto doomed = std::make_unique<juce::Component>();
    MessageThreadCall::prepare (*doomed);
    std::atomic<int> doomedCalls { 0 };
    std::thread ([&] { MessageThreadCall::run (*doomed, [&] (juce::Component&) { ++doomedCalls; }); }).join();
    doomed.reset();
    test::pumpFor (100);
    EXPECT_EQ (doomedCalls.load(), 0);
}

// Several threads post calls for the same new component at once: each takes
// the component's weak reference, which the message thread made beforehand
// (without that, the threads race to make JUCE's lazily made first one).
TEST (MessageThreadCallThreads, ThreadsPostingAtOnceShareThePreparedReference)
{
    juce::Component component;
    MessageThreadCall::prepare (component);

    constexpr int numThreads = 4, callsPerThread = 50;
    std::atomic<int> calls { 0 }, ready { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&]
        {
            ++ready;
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < callsPerThread; ++i)
                MessageThreadCall::run (component, [&] (juce::Component&) { ++calls; });
        });

    const auto started = test::pumpUntil ([&] { return ready.load() == numThreads; });
    go = true;

    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (started) << "the posting threads never started";
    EXPECT_TRUE (test::pumpUntil ([&] { return calls.load() == numThreads * callsPerThread; }))
        << "ran " << calls.load() << " of " << numThreads * callsPerThread << " posted calls";
}

TEST (MessageThreadCallThreads, SafeRepaintFromABackgroundThread)
{
    std::atomic<int> repaints { 0 };
    std::atomic<bool> offMessageThread { false };

    auto component = std::make_unique<juce::Component>();
    component->setSize (60, 40);
    component->setVisible (true);
    component->setCachedComponentImage (new RepaintProbe (repaints, offMessageThread));
    MessageThreadCall::prepare (*component);

    std::thread ([&] { safeRepaint (*component); }).join();
    EXPECT_TRUE (test::pumpUntil ([&] { return repaints.load() > 0; })) << "no repaint after the request";
    EXPECT_FALSE (offMessageThread.load());

    // On the message thread: at once.
    repaints = 0;
    safeRepaint (*component);
    EXPECT_EQ (repaints.load(), 1);

    // A repaint asked for a component deleted meanwhile touches nothing.
    std::thread ([&] { safeRepaint (*component); }).join();
    component.reset();
    test::pumpFor (100);
}

} // namespace
} // namespace vantor
