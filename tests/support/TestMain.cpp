// The main of every test executable: a temporary home, web requests kept
// on this machine, JUCE's message manager, a dialog handler under every test's own, the handling of X errors
// on a display without window manager, then GoogleTest.

#include "tests/support/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/XErrorHandling.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vantor::test
{

static juce::File& homeFolder()
{
    static juce::File f;
    return f;
}

juce::File testHome() { return homeFolder(); }

bool pumpUntil (std::function<bool()> condition, int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return condition();
        mm->runDispatchLoopUntil (2);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

bool hasDisplay()
{
    const char* d = std::getenv ("DISPLAY");
    return d != nullptr && *d != 0;
}

} // namespace vantor::test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing tests (the build does this to register them) needs neither a home nor JUCE.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    vantor::test::homeFolder() = vantor::test::makeTemporaryHome ("corvane-test");

    // No request of any test (nor of a plug-in or tool it starts) leaves
    // this machine: the web requests of the engine go to 127.0.0.1 only.
    setenv ("CORVANE_SERVER_HOST_ONLY", "127.0.0.1", 1);
    vantor::test::ignoreXErrorsOfMissingWindowManager();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        // A dialog that no test's own handler answers (a message window that
        // was posted and shows after its test) is answered 0 here, never by a
        // real modal window that would wait for a user.
        vantor::test::RecordingDialogs unansweredDialogs;
        const vantor::platform::ScopedDialogHandler dialogScope (unansweredDialogs);

        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    if (std::getenv ("CORVANE_KEEP_TEST_HOME") == nullptr)
        vantor::test::testHome().deleteRecursively();

    return result;
}
