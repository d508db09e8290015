// Installing a library while a host renders on its own thread: the job runs
// on the sample-loading thread with audio suspended, its listeners hear it
// there, and the host plays again afterwards; a stop request of that thread
// midway leaves the files as they were; a host restore that selects a
// library on the message thread meanwhile waits for the job's rescan.

#include "core/files/ExpansionHandler.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/ExpansionInstallSupport.h"
#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/scripting/expansions/PackageTestSupport.h"
#include "tests/support/files/FileListing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vantor
{
namespace
{

using ThreadKind = MainController::KillStateHandler::ThreadKind;
using GuardState = MainController::KillStateHandler::KillState;

// Called on the job's thread: notes where and in which state of the guard.
struct ThreadRecorder : public ExpansionHandler::Listener
{
    explicit ThreadRecorder (FrontendProcessor& p) : guard (p.getKillStateHandler()) {}

    void expansionInstallStarted (const juce::File&, const juce::File&, const juce::File&) override
    {
        startedOnLoadingThread.store (guard.getCurrentThreadKind() == ThreadKind::SampleLoading);
        suspendedAtStart.store (guard.getState() == GuardState::Suspended);
        started.store (true);
    }

    void expansionInstalled (Expansion* e) override
    {
        installedOnLoadingThread.store (guard.getCurrentThreadKind() == ThreadKind::SampleLoading);
        installedName = e != nullptr ? e->getName() : juce::String();
        finished.store (true);
    }

    // A stop request of the job's thread when the text arrives (as when the
    // plug-in closes while it installs).
    void logMessage (const juce::String& message, bool isCritical) override
    {
        {
            const std::lock_guard<std::mutex> sl (mutex);
            (isCritical ? errors : messages).add (message);
        }

        if (message == stopAt)
            if (auto* thread = juce::Thread::getCurrentThread())
                thread->signalThreadShouldExit();
    }

    juce::StringArray getErrors()
    {
        const std::lock_guard<std::mutex> sl (mutex);
        return errors;
    }

    bool heard (const juce::String& message)
    {
        const std::lock_guard<std::mutex> sl (mutex);
        return messages.contains (message);
    }

    MainController::KillStateHandler& guard;
    std::atomic<bool> started { false }, finished { false };
    std::atomic<bool> startedOnLoadingThread { false }, installedOnLoadingThread { false }, suspendedAtStart { false };
    juce::String installedName; // written before `finished`
    juce::String stopAt;        // set before the install
    std::mutex mutex;
    juce::StringArray messages, errors;
};

// The processor's state chunk with the library current (none for an empty
// name).
juce::MemoryBlock stateNaming (FrontendProcessor& p, const juce::String& library)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto state = juce::ValueTree::readFromData (block.getData(), block.getSize());

    if (library.isEmpty())
        state.removeProperty ("CurrentExpansion", nullptr);
    else
        state.setProperty ("CurrentExpansion", library, nullptr);

    juce::MemoryOutputStream out;
    state.writeToStream (out);
    return out.getMemoryBlock();
}

// Runs the message loop until every message posted before this call was
// delivered: the job's rescan tells the listeners of the new list through
// one, and a library that is current then loads its tree again (a ticket
// that suspends audio once more).
bool deliverPostedMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return test::pumpUntil ([&] { return delivered->load(); }, 20000);
}

} // namespace

TEST (ExpansionInstallThreads, WhileAudioRunsTheJobRunsOnTheLoadingThreadWithAudioSuspended)
{
    test::FreshMachine machine;
    auto processor = test::createProcessor();
    processor->prepareToPlay (48000.0, 512);

    test::ProcessorHost host (*processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    const test::LibraryArchiveSource archives;
    const auto archive = archives.write (machine.home.getChildFile ("Downloads"));
    const auto chosen = machine.home.getChildFile ("Chosen Samples");

    ThreadRecorder recorder (*processor);
    auto& handler = processor->getExpansionHandler();
    handler.addListener (&recorder);

    ASSERT_TRUE (handler.installFromArchive (archive, chosen));
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.finished.load(); }, 20000));
    handler.removeListener (&recorder);

    EXPECT_TRUE (recorder.started.load());
    EXPECT_TRUE (recorder.startedOnLoadingThread.load());
    EXPECT_TRUE (recorder.installedOnLoadingThread.load());
    EXPECT_TRUE (recorder.suspendedAtStart.load());
    EXPECT_EQ (recorder.installedName, "Lib");

    EXPECT_TRUE (chosen.getChildFile ("Lib.ch1").existsAsFile());
    EXPECT_TRUE (test::expansionFolderOf (machine).getChildFile ("Lib/info.vxi").existsAsFile());
    EXPECT_NE (handler.getExpansionFromName ("Lib"), nullptr);
    EXPECT_EQ (handler.getInstallProgress(), 1.0);

    EXPECT_TRUE (host.waitUntilPlayingAgain());
    host.stop();
}

// The loading thread is asked to stop while it decodes the new version's
// monolith: nothing in the home folder changes, the listeners hear that the
// installation was cancelled and that nothing was installed, and the
// installed version stays.
TEST (ExpansionInstallThreads, AStopRequestMidwayLeavesTheInstalledVersionAsItWas)
{
    test::FreshMachine machine;

    // Without the product's interface script, whose start-up timers write
    // the product log into the compared home.
    auto processor = test::createProcessorWithoutInterface();
    auto& handler = processor->getExpansionHandler();

    const test::LibraryArchiveSource archives;
    const auto chosen = machine.home.getChildFile ("Chosen Samples");

    // Version 1.0.0, before the host's first block: at once.
    ASSERT_TRUE (handler.installFromArchive (archives.write (machine.home.getChildFile ("Old")), chosen));
    auto* library = handler.getExpansionFromName ("Lib");
    ASSERT_NE (library, nullptr);

    processor->prepareToPlay (48000.0, 512);
    test::ProcessorHost host (*processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    const auto archive = archives.write (machine.home.getChildFile ("New"), "{\"VxiName\": \"Lib\"}", true, "1.1.0");
    const auto before = test::listFiles (machine.home);

    ThreadRecorder recorder (*processor);
    recorder.stopAt = "Decompressing Lib.ch1";
    handler.addListener (&recorder);

    ASSERT_TRUE (handler.installFromArchive (archive, chosen));
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.finished.load(); }, 20000));
    handler.removeListener (&recorder);

    EXPECT_TRUE (recorder.installedOnLoadingThread.load());
    EXPECT_EQ (recorder.installedName, juce::String());
    EXPECT_EQ (recorder.getErrors(), juce::StringArray ("The installation was cancelled"));
    EXPECT_EQ (test::listFiles (machine.home), before);
    EXPECT_EQ (handler.getExpansionFromName ("Lib"), library);
    EXPECT_EQ (library->getProperty ("Version"), "1.0.0");

    EXPECT_TRUE (host.waitUntilPlayingAgain());
    host.stop();
}

// While the job checks the libraries on the loading thread (it holds there
// while it reports a library that fails), the host restores a state that
// makes library A current, which loads A's content at once on the message
// thread: the restore waits until the job is through, so the two never
// change the libraries at the same time; then both end as asked.
TEST (ExpansionInstallThreads, AHostRestoreThatSelectsALibraryWaitsForTheJobsCheckOfTheLibraries)
{
    test::FreshMachine machine;
    const auto expansionFolder = test::expansionFolderOf (machine);
    test::writePackageFile (expansionFolder.getChildFile ("A"), test::packageWithPreset ("A", test::sinePreset ("Lib A", "Sine A")));
    expansionFolder.getChildFile ("Broken").createDirectory();
    expansionFolder.getChildFile ("Broken/info.vxi").replaceWithText ("\x05 not a package");

    auto processor = test::createProcessor();
    auto& handler = processor->getExpansionHandler();
    auto* a = handler.getExpansionFromName ("A");
    ASSERT_NE (a, nullptr);
    ASSERT_EQ (handler.getNumPendingExpansions(), 1);

    processor->prepareToPlay (48000.0, 512);
    test::ProcessorHost host (*processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    const auto withA = stateNaming (*processor, "A");

    // The job's report of the broken library, on the loading thread: it
    // holds the job there for up to a second, or until the restore is back.
    struct CheckHold : public ExpansionHandler::Listener
    {
        explicit CheckHold (FrontendProcessor& p) : guard (p.getKillStateHandler()) {}

        void logMessage (const juce::String& message, bool) override
        {
            if (message != "Error parsing vxi file" || guard.getCurrentThreadKind() != ThreadKind::SampleLoading || held.exchange (true))
                return;

            checking.store (true);

            for (int waited = 0; waited < 1000 && ! restored.load(); waited += 5)
                juce::Thread::sleep (5);

            restoredWhileChecking.store (restored.load());
            checking.store (false);
        }

        MainController::KillStateHandler& guard;
        std::atomic<bool> held { false }, checking { false }, restored { false }, restoredWhileChecking { false };
    } hold (*processor);

    const test::LibraryArchiveSource archives;
    ThreadRecorder recorder (*processor);
    handler.addListener (&hold);
    handler.addListener (&recorder);

    ASSERT_TRUE (handler.installFromArchive (archives.write (machine.home.getChildFile ("Downloads")), machine.home.getChildFile ("Chosen Samples")));
    ASSERT_TRUE (test::pumpUntil ([&] { return hold.checking.load() || recorder.finished.load(); }, 20000));
    ASSERT_TRUE (hold.checking.load()) << "the job checked no library";

    processor->setStateInformation (withA.getData(), (int) withA.getSize());
    hold.restored.store (true);

    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.finished.load(); }, 20000));
    handler.removeListener (&recorder);
    handler.removeListener (&hold);

    EXPECT_FALSE (hold.restoredWhileChecking.load());
    EXPECT_EQ (recorder.installedName, "Lib");
    EXPECT_TRUE (recorder.getErrors().isEmpty()) << recorder.getErrors().joinIntoString ("\n");

    // Both libraries are listed, A is current and plays.
    EXPECT_EQ (handler.getNumExpansions(), 2);
    EXPECT_EQ (handler.getCurrentExpansion(), a);
    EXPECT_TRUE (test::pumpUntil ([&] { return test::describeModuleTree (*processor) == "Lib A: Sine A"; }, 20000))
        << test::describeModuleTree (*processor);

    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (host.waitUntilPlayingAgain());
    host.stop();
}

// The message thread makes a library current (its listeners run at once)
// while the job extracts; the selection's listener takes its time, until
// after the job could commit: the job does not wait for the change on the
// loading thread but tries again, and commits once the change is over.
TEST (ExpansionInstallThreads, AJobThatMeetsAChangeOfTheLibrariesCommitsOnceTheChangeIsOver)
{
    test::FreshMachine machine;
    test::writePackageFile (test::expansionFolderOf (machine).getChildFile ("A"), test::packageWithPreset ("A", test::sinePreset ("Lib A", "Sine A")));

    auto processor = test::createProcessor();
    auto& handler = processor->getExpansionHandler();
    auto* a = handler.getExpansionFromName ("A");
    ASSERT_NE (a, nullptr);

    processor->prepareToPlay (48000.0, 512);
    test::ProcessorHost host (*processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    ThreadRecorder recorder (*processor);
    handler.addListener (&recorder);

    // Told of the selection at once, on the message thread: it holds until
    // the job has extracted its monolith and a little more.
    struct SlowSelection : public ExpansionHandler::Listener
    {
        explicit SlowSelection (ThreadRecorder& r) : recorder (r) {}

        void currentExpansionChanged (Expansion* e) override
        {
            if (e == nullptr || done)
                return;

            done = true;
            for (int waited = 0; waited < 20000 && ! extracting; waited += 5)
            {
                juce::Thread::sleep (5);
                extracting = recorder.heard ("Decompressing Lib.ch1");
            }

            juce::Thread::sleep (300);
            finishedDuringSelection = recorder.finished.load();
        }

        ThreadRecorder& recorder;
        bool done = false, extracting = false, finishedDuringSelection = false;
    } selection (recorder);

    handler.addListener (&selection);

    const test::LibraryArchiveSource archives;
    ASSERT_TRUE (handler.installFromArchive (archives.write (machine.home.getChildFile ("Downloads")), machine.home.getChildFile ("Chosen Samples")));
    handler.setCurrentExpansion (a, juce::sendNotificationSync);

    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.finished.load(); }, 20000));
    handler.removeListener (&selection);
    handler.removeListener (&recorder);

    EXPECT_TRUE (selection.extracting);
    EXPECT_FALSE (selection.finishedDuringSelection);
    EXPECT_EQ (recorder.installedName, "Lib");
    EXPECT_TRUE (recorder.getErrors().isEmpty()) << recorder.getErrors().joinIntoString ("\n");
    EXPECT_EQ (handler.getCurrentExpansion(), a);
    EXPECT_TRUE (test::expansionFolderOf (machine).getChildFile ("Lib/info.vxi").existsAsFile());

    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (host.waitUntilPlayingAgain());
    host.stop();
}

} // namespace vantor
