#include "frontend/threads/LockFreeDispatcher.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <set>

namespace vantor
{
namespace
{

using test::KillState;
using test::TestMainController;
using test::ThreadKind;
using Status = SafeFunctionCall::Status;

// A controller whose guard has seen its first block and renders a generator
// with slowly fading voices on a host audio thread.
struct ThreadGuardBlockThreads : public ::testing::Test
{
    ThreadGuardBlockThreads()
    {
        guard.setRootVoices (&voices);
        audio.runBlocks (1);
    }

    ~ThreadGuardBlockThreads() override
    {
        audio.stopContinuous();
        guard.setRootVoices (nullptr);
    }

    // Runs blocks until the guard is in the state (bounded).
    bool runUntil (KillState s, int maxBlocks = 100)
    {
        for (int i = 0; i < maxBlocks && guard.getState() != s; ++i)
            audio.runBlocks (1);

        return guard.getState() == s;
    }

    TestMainController mc;
    MainController::KillStateHandler& guard = mc.getKillStateHandler();
    test::FadingVoices voices { 3 };
    test::HostAudioThread audio { guard, &voices };
};

} // namespace

//==============================================================================
TEST_F (ThreadGuardBlockThreads, ATicketFadesTheVoicesOutHoldsSilenceAndResumesAfterAReset)
{
    voices.startVoices (4);
    EXPECT_EQ (audio.runBlocks (2), std::vector<bool> ({ true, true }));
    EXPECT_EQ (guard.getState(), KillState::Running);

    const auto ticket = guard.requestTicket();
    ASSERT_NE (ticket, 0);

    // The voices are killed and render their fade-out (three blocks), then
    // the first block without an active voice is silent.
    EXPECT_EQ (audio.runBlocks (4), std::vector<bool> ({ true, true, true, false }));
    EXPECT_EQ (voices.numKills.load(), 1);
    EXPECT_EQ (guard.getState(), KillState::Suspended);
    EXPECT_FALSE (guard.isAudioRunning());

    // Silence for as long as the ticket is held.
    EXPECT_EQ (audio.runBlocks (3), std::vector<bool> ({ false, false, false }));

    ASSERT_TRUE (guard.removeTicket (ticket));
    EXPECT_EQ (voices.numResets.load(), 0);

    // The next block resets the voices and renders again.
    EXPECT_EQ (audio.runBlocks (2), std::vector<bool> ({ true, true }));
    EXPECT_EQ (voices.numResets.load(), 1);
    EXPECT_EQ (guard.getState(), KillState::Running);
}

TEST_F (ThreadGuardBlockThreads, WithoutVoicesTheFirstBlockAfterATicketIsSilent)
{
    const auto ticket = guard.requestTicket();
    EXPECT_EQ (audio.runBlocks (1), std::vector<bool> ({ false }));
    EXPECT_EQ (guard.getState(), KillState::Suspended);
    guard.removeTicket (ticket);
}

TEST_F (ThreadGuardBlockThreads, TheExportThreadRendersWhileTheHostIsSuspended)
{
    test::HostAudioThread exporter (guard, nullptr);
    guard.setExportThread (exporter.getId());

    const auto ticket = guard.requestTicket();
    ASSERT_TRUE (runUntil (KillState::Suspended));

    EXPECT_EQ (exporter.runBlocks (2), std::vector<bool> ({ true, true }));
    EXPECT_EQ (audio.runBlocks (2), std::vector<bool> ({ false, false }));

    guard.setExportThread (nullptr);
    EXPECT_EQ (exporter.runBlocks (1), std::vector<bool> ({ false }));
    guard.removeTicket (ticket);
}

TEST_F (ThreadGuardBlockThreads, ShutDownWaitsForTheVoicesAndLeavesTheMessageLoopRunning)
{
    voices.startVoices (1);
    guard.setShuttingDown();
    voices.killAllVoices();

    EXPECT_EQ (audio.runBlocks (4), std::vector<bool> ({ true, true, true, false }));
    EXPECT_EQ (guard.getState(), KillState::ShutDown);
    EXPECT_EQ (voices.numResets.load(), 1);
    EXPECT_EQ (audio.runBlocks (1), std::vector<bool> ({ false }));

    std::atomic<bool> messageLoopAlive { false };
    juce::MessageManager::callAsync ([&] { messageLoopAlive.store (true); });
    EXPECT_TRUE (test::pumpUntil ([&] { return messageLoopAlive.load(); }));
}

//==============================================================================
TEST (ThreadGuardThreads, ThreadKinds)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    EXPECT_EQ (guard.getCurrentThreadKind(), ThreadKind::Message);

    test::ScriptThread script (guard);
    test::ExecutorThread worker;
    ThreadKind scriptKind {}, workerKind {}, sampleKind {};

    script.call ([&] { scriptKind = guard.getCurrentThreadKind(); });
    worker.call ([&] { workerKind = guard.getCurrentThreadKind(); });
    test::callOnSampleLoadingThread (mc, [&] { sampleKind = guard.getCurrentThreadKind(); });

    EXPECT_EQ (scriptKind, ThreadKind::Script);
    EXPECT_EQ (workerKind, ThreadKind::Other);
    EXPECT_EQ (sampleKind, ThreadKind::SampleLoading);

    // The message thread never becomes an audio thread.
    guard.registerAudioThread();
    EXPECT_EQ (guard.getCurrentThreadKind(), ThreadKind::Message);
}

// Hosts create audio threads freely: every new one is recognised, also long
// after the registry's 32 places are taken.
TEST (ThreadGuardThreads, EveryNewAudioThreadIsRecognised)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    for (int i = 0; i < 40; ++i)
    {
        test::ExecutorThread host;
        ThreadKind kind = ThreadKind::None;

        host.call ([&]
        {
            guard.checkBeforeBlock();
            kind = guard.getCurrentThreadKind();
        });

        EXPECT_EQ (kind, ThreadKind::Audio) << "audio thread " << i;
    }

    // Up to 32 threads that render side by side are all known.
    std::vector<std::unique_ptr<test::ExecutorThread>> hosts;

    for (int i = 0; i < 32; ++i)
    {
        hosts.push_back (std::make_unique<test::ExecutorThread>());
        hosts.back()->call ([&] { guard.checkBeforeBlock(); });
    }

    for (auto& h : hosts)
    {
        bool isAudio = false;
        h->call ([&] { isAudio = guard.isAudioThread(); });
        EXPECT_TRUE (isAudio);
    }
}

TEST (ThreadGuard, TicketNumbersSkipZero)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    for (int i = 0; i < 65533; ++i)
        guard.removeTicket (guard.requestTicket());

    std::vector<uint16_t> run;

    for (int i = 0; i < 4; ++i)
        run.push_back (guard.requestTicket());

    EXPECT_EQ (run, std::vector<uint16_t> ({ 65534, 65535, 1, 2 }));
    EXPECT_EQ (guard.getNumTickets(), 4);
}

TEST (ThreadGuard, TicketsAreRemovedBySwapAndUnknownOnesChangeNothing)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    const auto a = guard.requestTicket();
    const auto b = guard.requestTicket();
    const auto c = guard.requestTicket();

    EXPECT_TRUE (guard.removeTicket (b));
    EXPECT_FALSE (guard.removeTicket (b));
    EXPECT_FALSE (guard.removeTicket (0));
    EXPECT_FALSE (guard.removeTicket (999));
    EXPECT_EQ (guard.getNumTickets(), 2);

    EXPECT_TRUE (guard.removeTicket (a));
    EXPECT_TRUE (guard.removeTicket (c));
    EXPECT_TRUE (guard.hasNoTickets());
}

TEST (ThreadGuard, AFullTicketListRefusesUntilATicketIsReturned)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    std::vector<uint16_t> held;

    for (int i = 0; i < MainController::KillStateHandler::maxNumTickets; ++i)
        held.push_back (guard.requestTicket());

    EXPECT_EQ (std::set<uint16_t> (held.begin(), held.end()).size(), held.size());
    EXPECT_EQ (std::count (held.begin(), held.end(), (uint16_t) 0), 0);

    EXPECT_EQ (guard.requestTicket(), 0);
    EXPECT_EQ (guard.getNumTickets(), MainController::KillStateHandler::maxNumTickets);

    ASSERT_TRUE (guard.removeTicket (held[100]));
    EXPECT_NE (guard.requestTicket(), 0);
}

TEST (ThreadGuardThreads, TicketRequestsFromManyThreadsExcludeEachOther)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    constexpr int numThreads = 6;
    constexpr int rounds = 2000;

    test::StartGate gate;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&]
        {
            gate.arriveAndWait();

            for (int i = 0; i < rounds; ++i)
            {
                const auto ticket = guard.requestTicket();

                if (ticket == 0 || ! guard.removeTicket (ticket))
                    failures.fetch_add (1);
            }
        });
    }

    // The audio thread reads the list meanwhile and never waits.
    test::HostAudioThread audio (guard, nullptr);
    audio.startContinuous();

    ASSERT_TRUE (gate.openWhenArrived (numThreads));

    for (auto& t : threads)
        t.join();

    audio.stopContinuous();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (guard.getNumTickets(), 0);
}

TEST (ThreadGuardThreads, WaitingForTheVoicesBelongsToWorkerThreads)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    int timeout = 100;
    EXPECT_FALSE (guard.waitForVoicesKilled (&timeout));

    test::ExecutorThread worker;
    bool fromWorker = true;
    worker.call ([&] { fromWorker = guard.waitForVoicesKilled (nullptr); });
    EXPECT_FALSE (fromWorker);

    // Before the first block audio does not run: the script thread need not
    // wait.
    test::ScriptThread script (guard);
    bool fromScript = false;
    script.call ([&] { fromScript = guard.waitForVoicesKilled (&timeout); });
    EXPECT_TRUE (fromScript);
    EXPECT_EQ (timeout, 0);
}

TEST (ThreadGuardThreads, DirectTreeAccess)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();
    test::ExecutorThread worker;

    const auto allowedOnWorker = [&]
    {
        bool allowed = false;
        worker.call ([&] { allowed = MainController::KillStateHandler::isAudioThreadAccessAllowed (&mc); });
        return allowed;
    };

    // Not running yet: anything goes.
    EXPECT_TRUE (MainController::KillStateHandler::isAudioThreadAccessAllowed (&mc));

    test::HostAudioThread audio (guard, nullptr);
    audio.runBlocks (1);

    EXPECT_FALSE (MainController::KillStateHandler::isAudioThreadAccessAllowed (&mc));
    EXPECT_FALSE (allowedOnWorker());

    const auto ticket = guard.requestTicket();
    audio.runBlocks (1);
    ASSERT_EQ (guard.getState(), KillState::Suspended);
    EXPECT_TRUE (allowedOnWorker());
    EXPECT_FALSE (MainController::KillStateHandler::isAudioThreadAccessAllowed (&mc));
    guard.removeTicket (ticket);

    audio.runBlocks (1);
    mc.setDeletionPending();
    EXPECT_TRUE (MainController::KillStateHandler::isAudioThreadAccessAllowed (&mc));
}

TEST (ThreadGuardThreads, GuardHooks)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    EXPECT_EQ (guard.getReasonText (7), "Processor insertion");
    EXPECT_EQ (guard.getReasonText (13), "Script compilation");
    EXPECT_EQ (guard.getReasonText (6), "");
    EXPECT_EQ (guard.getReasonText (14), "");
    EXPECT_EQ (guard.composeIllegalCallWarning (9), "Illegal call in audio thread detected: \nValueTree operation");

    test::FadingVoices voices (1);
    EXPECT_FALSE (guard.isGuardActive());
    guard.setRootVoices (&voices);
    EXPECT_FALSE (guard.isGuardActive());

    test::HostAudioThread audio (guard, &voices);
    audio.runBlocks (1);
    EXPECT_TRUE (guard.isGuardActive());
    guard.setRootVoices (nullptr);
}

//==============================================================================
// killVoicesAndCall by calling thread and target.
namespace
{

struct CallRecord
{
    std::atomic<int> calls { 0 };
    std::atomic<juce::Thread::ThreadID> thread { nullptr };
    std::atomic<KillState> stateAtCall { KillState::Uninitialised };
};

MainController::KillStateHandler::ProcessorFunction recordingFunction (CallRecord& r, MainController::KillStateHandler& guard)
{
    return [&r, &guard] (Processor*)
    {
        r.thread.store (juce::Thread::getCurrentThreadId());
        r.stateAtCall.store (guard.getState());
        r.calls.fetch_add (1);
        return Status::Done;
    };
}

} // namespace

TEST (KillVoicesAndCall, BeforeTheFirstBlockTheCallRunsAtOnceOnAnyThread)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();
    CallRecord r;

    EXPECT_TRUE (guard.killVoicesAndCall (nullptr, recordingFunction (r, guard), ThreadKind::SampleLoading));
    EXPECT_EQ (r.calls.load(), 1);
    EXPECT_EQ (r.thread.load(), juce::Thread::getCurrentThreadId());
}

TEST_F (ThreadGuardBlockThreads, FromTheMessageThreadTheCallRunsLaterOnTheSampleLoadingThread)
{
    audio.startContinuous();
    CallRecord r;

    EXPECT_FALSE (guard.killVoicesAndCall (nullptr, recordingFunction (r, guard), ThreadKind::SampleLoading));
    // A call without a module is cancelled by the queue: use a module.
    EXPECT_TRUE (test::pumpUntil ([&] { return ! mc.getSampleManager().isPreloading(); }));
    EXPECT_EQ (r.calls.load(), 0);

    test::SimpleModule module (&mc, "Module");
    EXPECT_FALSE (guard.killVoicesAndCall (&module, recordingFunction (r, guard), ThreadKind::SampleLoading));
    EXPECT_TRUE (test::pumpUntil ([&] { return r.calls.load() == 1; }));
    EXPECT_EQ (r.thread.load(), guard.getSampleLoadingThread());
    EXPECT_EQ (r.stateAtCall.load(), KillState::Suspended);

    // The engine resumes once the queue is empty.
    EXPECT_TRUE (test::pumpUntil ([&] { return guard.getState() == KillState::Running; }));
    EXPECT_EQ (guard.getNumTickets(), 0);
}

TEST_F (ThreadGuardBlockThreads, OnItsTargetThreadTheCallWaitsForSilenceAndReturnsItsTicket)
{
    voices.startVoices (2);
    audio.startContinuous();

    test::ScriptThread script (guard);
    CallRecord onScript, onSamples;
    bool scriptResult = false, sampleResult = false;

    script.call ([&] { scriptResult = guard.killVoicesAndCall (nullptr, recordingFunction (onScript, guard), ThreadKind::Script); });

    voices.startVoices (2);
    test::callOnSampleLoadingThread (mc, [&]
    {
        sampleResult = guard.killVoicesAndCall (nullptr, recordingFunction (onSamples, guard), ThreadKind::SampleLoading);
    });

    for (auto* r : { &onScript, &onSamples })
    {
        EXPECT_EQ (r->calls.load(), 1);
        EXPECT_EQ (r->stateAtCall.load(), KillState::Suspended);
    }

    EXPECT_TRUE (scriptResult);
    EXPECT_TRUE (sampleResult);
    EXPECT_EQ (onScript.thread.load(), script.getId());
    EXPECT_EQ (guard.getNumTickets(), 0);
    EXPECT_GE (voices.numKills.load(), 1);
}

TEST_F (ThreadGuardBlockThreads, WhileSuspendedTheTargetThreadCallsAtOnce)
{
    const auto ticket = guard.requestTicket();
    ASSERT_TRUE (runUntil (KillState::Suspended));

    test::ScriptThread script (guard);
    CallRecord r;
    bool result = false;
    script.call ([&] { result = guard.killVoicesAndCall (nullptr, recordingFunction (r, guard), ThreadKind::Script); });

    EXPECT_TRUE (result);
    EXPECT_EQ (r.calls.load(), 1);
    EXPECT_EQ (guard.getNumTickets(), 1);
    guard.removeTicket (ticket);
}

TEST_F (ThreadGuardBlockThreads, CallsWithoutARoadAreDroppedAndReported)
{
    audio.startContinuous();
    test::ExecutorThread worker;
    CallRecord r;

    // The script thread pool takes only calls for scripted modules (there is
    // no module here); message and audio targets have no road.
    for (auto target : { ThreadKind::Script, ThreadKind::Message, ThreadKind::Audio })
    {
        bool result = true;
        worker.call ([&] { result = guard.killVoicesAndCall (nullptr, recordingFunction (r, guard), target); });
        EXPECT_FALSE (result);
    }

    EXPECT_FALSE (guard.killVoicesAndCall (nullptr, recordingFunction (r, guard), ThreadKind::Message));

    test::pumpFor (50);
    EXPECT_EQ (r.calls.load(), 0);
    EXPECT_EQ (guard.getNumTickets(), 0);
    EXPECT_TRUE (test::flushConsole (mc).contains ("was dropped"));
}

// When the voices do not go silent in time the change is not made at once
// and the call says so; on the sample-loading thread it is queued instead.
TEST (KillVoicesAndCallThreads, ATimedOutWaitNeverReportsTheCallAsDone)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();
    test::FadingVoices endless (0);
    guard.setRootVoices (&endless);

    test::HostAudioThread audio (guard, &endless);
    audio.runBlocks (1);
    endless.startVoices (1);
    audio.startContinuous();

    test::ScriptThread script (guard);
    CallRecord onScript;
    bool scriptResult = true;
    script.call ([&] { scriptResult = guard.killVoicesAndCall (nullptr, recordingFunction (onScript, guard), ThreadKind::Script); });

    EXPECT_FALSE (scriptResult);
    EXPECT_EQ (onScript.calls.load(), 0);
    EXPECT_EQ (guard.getNumTickets(), 0);

    test::SimpleModule module (&mc, "Module");
    CallRecord onSamples;
    bool sampleResult = true, queued = false;

    test::callOnSampleLoadingThread (mc, [&]
    {
        sampleResult = guard.killVoicesAndCall (&module, recordingFunction (onSamples, guard), ThreadKind::SampleLoading);
        queued = mc.getSampleManager().hasPendingFunction (&module);
    });

    EXPECT_FALSE (sampleResult);
    EXPECT_TRUE (queued);

    // The queued change runs later (after its own wait); let it finish
    // before the records go.
    EXPECT_TRUE (test::pumpUntil ([&] { return ! mc.getSampleManager().isPreloading(); }, 10000));
    audio.stopContinuous();
    guard.setRootVoices (nullptr);
}

TEST_F (ThreadGuardBlockThreads, TreeChangesRunTheirFunctionThenNotify)
{
    audio.startContinuous();
    test::SimpleModule module (&mc, "Added");
    CallRecord onScript, fromMessage;

    // On the script thread an addition happens at once.
    test::ScriptThread script (guard);
    bool result = false;
    script.call ([&] { result = guard.callTreeChangeOnScriptThread (&module, recordingFunction (onScript, guard)); });
    EXPECT_TRUE (result);
    EXPECT_EQ (onScript.calls.load(), 1);
    EXPECT_EQ (onScript.thread.load(), script.getId());

    // From the message thread it goes to the sample-loading thread.
    EXPECT_FALSE (guard.callTreeChangeOnScriptThread (&module, recordingFunction (fromMessage, guard)));
    EXPECT_TRUE (test::pumpUntil ([&] { return fromMessage.calls.load() == 1; }));
    EXPECT_EQ (fromMessage.thread.load(), guard.getSampleLoadingThread());
    EXPECT_TRUE (test::pumpUntil ([&] { return ! mc.getSampleManager().isPreloading(); }));
}

} // namespace vantor
