// The main of every test executable: a temporary home, JUCE's message
// manager, then GoogleTest.

#include "tests/support/TestSupport.h"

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

// Makes a fresh home folder and points every per-user location at it. Runs
// before JUCE is initialised.
static void makeTemporaryHome()
{
    char pattern[] = "/tmp/corvane-test-XXXXXX";
    const char* dir = mkdtemp (pattern);
    if (dir == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }

    const juce::File home (dir);
    homeFolder() = home;

    const auto config = home.getChildFile (".config");
    const auto documents = home.getChildFile ("Documents");
    config.createDirectory();
    documents.createDirectory();
    home.getChildFile (".local/share").createDirectory();
    home.getChildFile (".cache").createDirectory();

    // JUCE finds the documents folder through the XDG user-dirs file.
    config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");

    setenv ("HOME", dir, 1);
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", documents.getFullPathName().toRawUTF8(), 1);
}

} // namespace vantor::test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing tests (the build does this to register them) needs neither a home nor JUCE.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    vantor::test::makeTemporaryHome();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    if (std::getenv ("CORVANE_KEEP_TEST_HOME") == nullptr)
        vantor::test::testHome().deleteRecursively();

    return result;
}
