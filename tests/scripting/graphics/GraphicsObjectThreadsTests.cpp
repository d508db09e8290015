// A script thread that keeps rewriting the area array of drawFittedText
// while the message thread replays what it recorded: the recorded text holds
// its own rectangle, so no replay reads the script's array.

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/drawing/DrawActionsTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{

TEST (GraphicsObjectThreads, AScriptRewritesAFittedTextAreaWhileTheMessageThreadReplays)
{
    constexpr int numReplays = 10000;

    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics (new ScriptingObjects::GraphicsObject (nullptr, nullptr));
    auto& handler = graphics->getDrawHandler();
    juce::Image image (juce::Image::ARGB, 64, 32, true, juce::SoftwareImageType());

    std::atomic<bool> stop { false };
    std::atomic<int> recorded { 0 };

    std::thread script ([&]
    {
        juce::var area (juce::Array<juce::var> { 0, 0, 60, 30 });
        int i = 0;

        while (! stop.load())
        {
            graphics->setColour ("0xFFFFFFFF");
            graphics->drawFittedText ("text", area, "centred", 1, 1.0);
            handler.flushDrawActions();
            ++recorded;

            // The script changes its array after the call: size and values.
            auto* a = area.getArray();
            a->set (0, ++i % 20);

            if (i % 3 == 0)
                a->add (1);
            else
                area = juce::Array<juce::var> { i % 7, 0, 60, 30 };
        }
    });

    const Deadline deadline (60000);
    int replays = 0;

    // The replays start once there is a recording to replay.
    const bool recordedSome = waitFor ([&] { return recorded.load() > 0; }, deadline);

    while (replays < numReplays && ! deadline.hasPassed())
    {
        juce::Graphics g (image);
        DrawActions::Handler::Iterator (&handler).render (g, nullptr);
        ++replays;

        if (replays % 256 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    const bool recordedDuring = waitFor ([&] { return recorded.load() > 1; }, deadline);
    stop = true;
    script.join();

    EXPECT_EQ (replays, numReplays) << "the replays ran out of time";
    EXPECT_TRUE (recordedSome) << "the script thread recorded nothing";
    EXPECT_TRUE (recordedDuring) << "the script thread stopped recording";
}

} // namespace vantor::test
