// The main of every test executable: a temporary home, web requests kept
// on this machine, JUCE's message manager, a dialog handler under every test's own, the handling of X errors
// on a display without window manager, then GoogleTest. A test process
// that is still running after CORVANE_TEST_STACKS_AFTER seconds (270 unless
// set; 0 never), just before ctest's limit of 300 s ends it, writes the
// stacks of all its threads to its error output (through gdb, when the
// machine has it), so that a hang seen once can be read afterwards.

#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/files/TemporaryHome.h"
#include "tests/support/display/XErrorHandling.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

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

// Waits for the process's end or its time limit; at the limit it has gdb
// print every thread's stack to this process's error output, once.
class HangStackWriter
{
public:
    HangStackWriter()
    {
        const char* v = std::getenv ("CORVANE_TEST_STACKS_AFTER");
        const auto seconds = v != nullptr ? std::atof (v) : 270.0;

        if (! (seconds > 0.0 && seconds < 1.0e6))
            return;

        thread = std::thread ([this, seconds]
        {
            std::unique_lock<std::mutex> l (mutex);

            if (cv.wait_for (l, std::chrono::duration<double> (seconds), [this] { return finished; }))
                return;

            const auto command = "gdb -p " + std::to_string ((long) getpid())
                               + " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";
            std::fprintf (stderr, "\n*** still running after %.1f s: the stacks of all threads follow\n", seconds);
            std::fflush (stderr);

            if (std::system (command.c_str()) != 0)
                std::fprintf (stderr, "*** gdb could not write the stacks\n");
        });
    }

    ~HangStackWriter()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            finished = true;
        }

        cv.notify_all();

        if (thread.joinable())
            thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    std::thread thread;
};

} // namespace vantor::test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing tests (the build does this to register them) needs neither a home nor JUCE.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    vantor::test::homeFolder() = vantor::test::makeTemporaryHome ("corvane-test");
    vantor::test::HangStackWriter hangStacks;

    // No request of any test (nor of a plug-in or tool it starts) leaves
    // this machine: the web requests of the engine go to 127.0.0.1 only.
    setenv ("CORVANE_SERVER_HOST_ONLY", "127.0.0.1", 1);
    vantor::test::ignoreXErrorsOfMissingWindowManager();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        // A dialog that no test's own handler answers (a message window that
        // was posted and shows after its test) is answered 0 here, never by a
        // real modal window that would wait for a user. Without a display it
        // builds no window at all, as the system's handler (JUCE cannot lay
        // one out there).
        struct UnansweredDialogs : public vantor::test::RecordingDialogs
        {
            bool canShowWindows() override { return vantor::test::hasDisplay(); }
        };

        UnansweredDialogs unansweredDialogs;
        const vantor::platform::ScopedDialogHandler dialogScope (unansweredDialogs);

        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    if (std::getenv ("CORVANE_KEEP_TEST_HOME") == nullptr)
        vantor::test::testHome().deleteRecursively();

    return result;
}
