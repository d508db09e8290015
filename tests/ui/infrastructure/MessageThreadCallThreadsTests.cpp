// Calls into components from other threads: run on the message thread,
// skipped for a component deleted before the message thread got to it.

#include "ui/infrastructure/MessageThreadCall.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor
{
namespace
{

struct PaintCounter : public juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        ++paints;
    }

    std::atomic<int> paints { 0 };
};

TEST (MessageThreadCallThreads, RunsOnTheMessageThreadAndSkipsDeletedComponents)
{
    juce::Component component;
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
    std::atomic<int> doomedCalls { 0 };
    std::thread ([&] { MessageThreadCall::run (*doomed, [&] (juce::Component&) { ++doomedCalls; }); }).join();
    doomed.reset();
    test::pumpFor (100);
    EXPECT_EQ (doomedCalls.load(), 0);
}

TEST (MessageThreadCallThreads, SafeRepaintFromABackgroundThread)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    auto window = std::make_unique<PaintCounter>();
    window->setBounds (0, 0, 60, 40);
    window->addToDesktop (0);
    window->setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window->paints.load() > 0; })) << "the window never painted";

    test::pumpFor (50);
    window->paints = 0;
    std::thread ([&] { safeRepaint (*window); }).join();
    EXPECT_TRUE (test::pumpUntil ([&] { return window->paints.load() > 0; })) << "no repaint after the request";

    // A repaint asked for a window deleted meanwhile touches nothing.
    std::thread ([&] { safeRepaint (*window); }).join();
    window.reset();
    test::pumpFor (100);
}

} // namespace
} // namespace vantor
