// A screenshot requested from a script thread that holds the script lock
// while the message thread waits for that lock: the request only posts its
// work, so the script thread goes on, lets the lock go and the message thread
// writes the picture afterwards.

#include "frontend/threads/LockHelpers.h"
#include "tests/ui/interface/InterfaceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

TEST (ScriptContentScreenshotThreads, ARequestUnderTheScriptLockCompletesWhileTheMessageThreadWaitsForIt)
{
    InterfaceFixture f;
    auto& scriptLock = f.mc.getScriptLock();
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("threaded-shots");

    std::atomic<bool> locked { false }, messageThreadWaits { false }, requested { false };

    std::thread scriptThread ([&]
    {
        const juce::ScopedLock sl (scriptLock);
        locked = true;

        // Gives the message thread time to start waiting (bounded).
        for (int i = 0; i < 500 && ! messageThreadWaits.load(); ++i)
            juce::Thread::sleep (1);

        juce::Thread::sleep (20);
        f.module.content().makeScreenshot (juce::var (&f.module.component ("Over2")), folder, "over2");
        requested = true;
    });

    while (! locked.load())
        juce::Thread::yield();

    // The message thread waits for the script lock, with a deadline.
    messageThreadWaits = true;
    bool gotLock = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (! gotLock && juce::Time::getMillisecondCounter() < deadline)
    {
        gotLock = scriptLock.tryEnter();

        if (! gotLock)
            juce::Thread::sleep (1);
    }

    ASSERT_TRUE (gotLock) << "the script thread kept the script lock";
    scriptLock.exit();
    scriptThread.join();
    EXPECT_TRUE (requested.load());

    const auto file = folder.getChildFile ("over2.png");
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile() && file.getSize() > 0; })) << "no screenshot written";

    const auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (image.getWidth(), 60);
    EXPECT_EQ (image.getHeight(), 60);
    EXPECT_EQ (image.getPixelAt (30, 30), juce::Colour (0xFF2020A0));
}

} // namespace vantor::test
