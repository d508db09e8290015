// Installing a library while a host renders on its own thread: the job runs
// on the sample-loading thread with audio suspended, its listeners hear it
// there, and the host plays again afterwards.

#include "core/files/ExpansionHandler.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/ExpansionInstallSupport.h"
#include "tests/frontend/PresetLoadingSupport.h"

#include <gtest/gtest.h>

#include <atomic>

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

    MainController::KillStateHandler& guard;
    std::atomic<bool> started { false }, finished { false };
    std::atomic<bool> startedOnLoadingThread { false }, installedOnLoadingThread { false }, suspendedAtStart { false };
    juce::String installedName; // written before `finished`
};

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

} // namespace vantor
