// Installing a library while a host renders on its own thread: the job runs
// on the sample-loading thread with audio suspended, its listeners hear it
// there, and the host plays again afterwards; a stop request of that thread
// midway leaves the files as they were; host restores that select a library
// on the message thread meanwhile do not overlap the job's rescan.

#include "core/files/ExpansionHandler.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/ExpansionInstallSupport.h"
#include "tests/frontend/PresetLoadingSupport.h"
#include "tests/scripting/expansions/PackageTestSupport.h"
#include "tests/support/FileListing.h"

#include <gtest/gtest.h>

#include <atomic>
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
    auto processor = test::createProcessor();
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

// While the job installs a library on the loading thread, the host restores
// states on the message thread that make another library current (its
// content loaded at once, as a restore does) and none again: the job's
// rescan and checks of the libraries and the restores' selections and
// content loads run one after the other (ThreadSanitizer sees no race), and
// both end as asked.
TEST (ExpansionInstallThreads, HostRestoresThatSelectALibraryDoNotOverlapTheJobsRescan)
{
    test::FreshMachine machine;
    test::writePackageFile (test::expansionFolderOf (machine).getChildFile ("A"),
                            test::packageWithPreset ("A", test::sinePreset ("Lib A", "Sine A")));

    auto processor = test::createProcessor();
    auto& handler = processor->getExpansionHandler();
    auto* a = handler.getExpansionFromName ("A");
    ASSERT_NE (a, nullptr);

    processor->prepareToPlay (48000.0, 512);
    test::ProcessorHost host (*processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    const auto withA = stateNaming (*processor, "A");
    const auto withNone = stateNaming (*processor, {});

    const test::LibraryArchiveSource archives;
    ThreadRecorder recorder (*processor);
    handler.addListener (&recorder);

    ASSERT_TRUE (handler.installFromArchive (archives.write (machine.home.getChildFile ("Downloads")), machine.home.getChildFile ("Chosen Samples")));

    int restores = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! recorder.finished.load() && juce::Time::getMillisecondCounter() < deadline)
    {
        processor->setStateInformation (withA.getData(), (int) withA.getSize());
        processor->setStateInformation (withNone.getData(), (int) withNone.getSize());
        ++restores;
        test::pumpFor (1);
    }

    ASSERT_TRUE (recorder.finished.load()) << "the install job did not end";
    handler.removeListener (&recorder);
    EXPECT_GT (restores, 0);
    EXPECT_EQ (recorder.installedName, "Lib");
    EXPECT_TRUE (recorder.getErrors().isEmpty()) << recorder.getErrors().joinIntoString ("\n");

    // Both libraries are listed, and a restore naming A plays A.
    EXPECT_EQ (handler.getNumExpansions(), 2);
    EXPECT_EQ (handler.getExpansionFromName ("A"), a);
    processor->setStateInformation (withA.getData(), (int) withA.getSize());
    EXPECT_EQ (handler.getCurrentExpansion(), a);
    EXPECT_TRUE (test::pumpUntil ([&] { return test::describeModuleTree (*processor) == "Lib A: Sine A"; }, 20000))
        << test::describeModuleTree (*processor);

    EXPECT_TRUE (host.waitUntilPlayingAgain());
    host.stop();
}

} // namespace vantor
