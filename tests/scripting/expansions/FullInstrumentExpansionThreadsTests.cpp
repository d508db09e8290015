// Full-instrument libraries across threads: the loading thread runs the
// jobs of libraries that the message thread selects meanwhile (also while
// an offline render plays), and an export on a thread that is asked to
// stop.

#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/SampleManager.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ScriptedParameterSupport.h"
#include "tests/frontend/processor/TestRenderer.h"
#include "tests/scripting/expansions/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor
{
namespace
{

using test::describeModuleTree;
using test::LibraryMachine;
using test::packageWithPreset;
using test::sinePreset;

// Waits for the condition while the message loop runs, as it does in a
// host: the loading thread builds the generators meanwhile, whose display
// timers and dispatch sources the message thread's ticks then meet.
bool waitForLoadingThread (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return test::pumpUntil (condition, timeoutMs);
}

// Holds the sample-loading thread, as the first of its queued tree changes,
// until released (at most 30 s: a test that failed before it released the
// hold still ends).
struct LoadingThreadHold
{
    explicit LoadingThreadHold (FrontendProcessor& p)
    {
        p.getKillStateHandler().killVoicesAndCall (p.getRootChain(), [this] (Processor*)
        {
            running.store (true);
            test::sleepUntil ([this] { return released.load(); }, 30000);

            return Dispatchable::Status::Done;
        }, test::ThreadKind::SampleLoading);
    }

    std::atomic<bool> running { false };
    std::atomic<bool> released { false };
};

// Library A is selected while its content is not loaded, then library B,
// whose content is, before the loading thread runs A's job: the instrument
// that plays is B's, and A's job leaves it alone.
TEST (FullInstrumentActivationThreads, AJobOfALibraryThatIsNoLongerCurrentLoadsNothing)
{
    LibraryMachine m;
    auto* a = m.install ("A", packageWithPreset ("A", sinePreset ("Lib A", "Sine A")));
    auto* b = m.install ("B", packageWithPreset ("B", sinePreset ("Lib B", "Sine B")));
    ASSERT_TRUE (a != nullptr && b != nullptr);

    // B's content is loaded once (before any block: at once).
    m.handler().setCurrentExpansion (b, juce::sendNotificationSync);
    m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    ASSERT_TRUE (b->isContentLoaded());
    ASSERT_EQ (describeModuleTree (*m.processor), "corvane01: ");

    // From here on a host renders: tree changes go to the loading thread.
    auto& guard = m.processor->getKillStateHandler();
    test::HostAudioThread audio (guard, nullptr);
    audio.startContinuous();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised(); }));

    LoadingThreadHold hold (*m.processor);
    ASSERT_TRUE (test::pumpUntil ([&] { return hold.running.load(); }));

    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    m.handler().setCurrentExpansion (b, juce::sendNotificationSync);
    hold.released.store (true);

    // Every queued job has run once the last ticket is back.
    ASSERT_TRUE (waitForLoadingThread ([&] { return guard.hasNoTickets()
                                                   && ! m.processor->getSampleManager().hasPendingFunction (m.processor->getRootChain()); }));
    audio.stopContinuous();

    EXPECT_EQ (describeModuleTree (*m.processor), "Lib B: Sine B");
    EXPECT_FALSE (a->isContentLoaded());
    EXPECT_EQ (m.handler().getCurrentExpansion(), b);
}

// Library A, loaded before, is selected and its reload queued; B becomes
// current before the loading thread runs it, its notice held back: A's
// job finds B current and leaves the tree alone, and B's notice then loads
// B.
TEST (FullInstrumentActivationThreads, AReloadOfALibraryThatIsNoLongerCurrentLoadsNothing)
{
    LibraryMachine m;
    auto* a = m.install ("A", packageWithPreset ("A", sinePreset ("Lib A", "Sine A")));
    auto* b = m.install ("B", packageWithPreset ("B", sinePreset ("Lib B", "Sine B")));
    ASSERT_TRUE (a != nullptr && b != nullptr);

    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    ASSERT_TRUE (a->isContentLoaded());

    auto& guard = m.processor->getKillStateHandler();
    test::HostAudioThread audio (guard, nullptr);
    audio.startContinuous();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised(); }));

    const auto allJobsDone = [&]
    {
        return waitForLoadingThread ([&] { return guard.hasNoTickets()
                                                 && ! m.processor->getSampleManager().hasPendingFunction (m.processor->getRootChain()); });
    };

    {
        LoadingThreadHold hold (*m.processor);
        ASSERT_TRUE (test::pumpUntil ([&] { return hold.running.load(); }));

        m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
        m.handler().setCurrentExpansion (b, juce::dontSendNotification);
        hold.released.store (true);
        ASSERT_TRUE (allJobsDone());
    }

    EXPECT_EQ (describeModuleTree (*m.processor), juce::String ("corvane01: "));

    m.handler().setCurrentExpansion (nullptr, juce::dontSendNotification);
    m.handler().setCurrentExpansion (b, juce::sendNotificationSync);
    ASSERT_TRUE (allJobsDone());
    EXPECT_TRUE (b->isContentLoaded());
    audio.stopContinuous();

    EXPECT_EQ (describeModuleTree (*m.processor), "Lib B: Sine B");
}

// Library A plays; it is cleared (the product preset's reload is queued)
// and B selected before the loading thread ran that reload. The tree still
// shows A at that moment, yet the preset to return to stays the product's:
// clearing B later brings the product preset back, not A.
TEST (FullInstrumentActivationThreads, ALibrarySelectedWhileTheDefaultIsStillQueuedKeepsTheProductPreset)
{
    LibraryMachine m;
    auto* a = m.install ("A", packageWithPreset ("A", sinePreset ("Lib A", "Sine A")));
    auto* b = m.install ("B", packageWithPreset ("B", sinePreset ("Lib B", "Sine B")));
    ASSERT_TRUE (a != nullptr && b != nullptr);

    auto& guard = m.processor->getKillStateHandler();
    test::HostAudioThread audio (guard, nullptr);
    audio.startContinuous();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised(); }));

    const auto allJobsDone = [&]
    {
        return waitForLoadingThread ([&] { return guard.hasNoTickets()
                                                 && ! m.processor->getSampleManager().hasPendingFunction (m.processor->getRootChain()); });
    };

    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    ASSERT_TRUE (allJobsDone());
    ASSERT_EQ (describeModuleTree (*m.processor), "Lib A: Sine A");

    {
        LoadingThreadHold hold (*m.processor);
        ASSERT_TRUE (test::pumpUntil ([&] { return hold.running.load(); }));

        m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
        m.handler().setCurrentExpansion (b, juce::sendNotificationSync);
        hold.released.store (true);
        ASSERT_TRUE (allJobsDone());
    }

    EXPECT_EQ (describeModuleTree (*m.processor), "Lib B: Sine B");

    auto* defaultHandler = FullInstrumentExpansion::getDefaultHandler (m.processor.get());
    ASSERT_NE (defaultHandler, nullptr);
    EXPECT_EQ (defaultHandler->getDefaultPreset()["ID"].toString(), "corvane01");

    m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    ASSERT_TRUE (allJobsDone());
    audio.stopContinuous();

    EXPECT_EQ (describeModuleTree (*m.processor), juce::String ("corvane01: "));
}

// The host automates a published knob of the interface on its audio thread
// (setValue and getValue ahead of each block, as a VST3 host hands its
// parameter changes over) while libraries load one after another on the
// loading thread, each replacing the module tree and with it the interface
// processor the parameter was made for. The parameter's calls never meet
// that processor while it is being deleted (the sanitizer runs watch it):
// they reach it while it lives, and once it is deleted they change nothing
// and read 0. A removed module is deleted on the message thread at a later
// tick of the lock-free dispatcher (not while a load holds the engine), so
// the test waits for the processor's own lifetime guard to end; the host's
// values are never 0, so that a 0 read while the processor lived would
// show.
TEST (FullInstrumentActivationThreads, TheHostAutomatesWhileLibraryLoadsReplaceTheInterfaceProcessor)
{
    LibraryMachine m;
    m.processor = test::createScriptedParameterProcessor();
    auto* a = m.install ("A", packageWithPreset ("A", sinePreset ("Lib A", "Sine A")));
    auto* b = m.install ("B", packageWithPreset ("B", sinePreset ("Lib B", "Sine B")));
    ASSERT_TRUE (a != nullptr && b != nullptr);

    auto& processor = *m.processor;
    auto* knob = processor.getParameters()[0];
    auto* front = processor.findInterfaceScriptProcessor();
    ASSERT_TRUE (knob != nullptr && front != nullptr);
    auto* control = front->getScriptingContent()->getComponentWithName ("Knob");
    ASSERT_NE (control, nullptr);

    // Reads "gone" once the processor's destruction has begun.
    const auto frontLifetime = front->getLifetimeReference();
    const auto frontIsGone = [&] { return frontLifetime.call ([] (JavascriptMidiProcessor&) { return false; }, [] { return true; }); };

    processor.prepareToPlay (44100.0, 512);
    auto& guard = processor.getKillStateHandler();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        test::HostBlock block (512, 0.0f);
        const test::Deadline deadline (60000);

        for (int i = 0; ! stop.load() && ! deadline.hasPassed(); ++i)
        {
            knob->setValue ((float) (i % 100 + 1) / 100.0f);
            knob->getValue();
            processor.processBlock (block.audio, block.midi);
            blocks.fetch_add (1);
            std::this_thread::yield();
        }
    });

    const auto ended = [&]
    {
        stop = true;
        audio.join();
    };

    // While the interface lives the host's values reach its knob.
    const auto reached = test::pumpUntil ([&] { return blocks.load() > 20 && guard.isInitialised() && control->getValueAsDouble() > 0.0; });

    const auto allJobsDone = [&]
    {
        return waitForLoadingThread ([&] { return guard.hasNoTickets() && ! processor.getSampleManager().hasPendingFunction (processor.getRootChain()); });
    };

    bool loaded = reached;

    for (int round = 0; loaded && round < 3; ++round)
    {
        for (auto* library : { a, b })
        {
            const auto before = blocks.load();
            m.handler().setCurrentExpansion (library, juce::sendNotificationSync);
            loaded = allJobsDone() && test::pumpUntil ([&] { return blocks.load() > before + 20; });

            if (! loaded)
                break;
        }
    }

    // The replaced interface goes with the removed modules (on the message
    // thread, while the host still automates).
    const auto gone = loaded && test::pumpUntil (frontIsGone, 20000);
    const auto readsNothing = gone && knob->getValue() == 0.0f && knob->getDefaultValue() == 0.0f;
    ended();

    ASSERT_TRUE (reached) << "the host's values never reached the knob";
    ASSERT_TRUE (loaded) << "a library load did not end";
    ASSERT_TRUE (gone) << "the replaced interface processor was not deleted within 20 s";
    EXPECT_TRUE (readsNothing) << "the host read the deleted processor's knob";
    EXPECT_EQ (describeModuleTree (processor), "Lib B: Sine B");
    EXPECT_EQ (processor.findInterfaceScriptProcessor(), nullptr);
    knob->setValue (0.5f);
    EXPECT_EQ (knob->getValue(), 0.0f);
}

// Library A (the waveform instrument of the test presets) is selected while
// an offline render plays the product's preset, and cleared again during a
// later render: neither load may run during the render, so each waits for
// the render's end and then runs (A plays in the next render; the product's
// preset comes back).
TEST (FullInstrumentActivationThreads, ALibrarySelectedOrClearedDuringAnOfflineRenderLoadsOnceTheRenderEnds)
{
    LibraryMachine m;
    auto* a = m.install ("A", packageWithPreset ("A", test::filterGainPreset()));
    ASSERT_NE (a, nullptr);
    m.processor->prepareToPlay (44100.0, 512);

    auto& guard = m.processor->getKillStateHandler();
    test::HostAudioThread audio (guard, nullptr);
    audio.startContinuous();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised(); }));

    const auto note = [] (VantorEvent::Type type, int velocity, int timestamp)
    {
        VantorEvent e (type, 60, velocity, 1);
        e.setTimestamp (timestamp);
        return e;
    };

    // Makes the change while a render holds in its first report; the tree
    // as it stood just before the render ended.
    const auto duringARender = [&] (const std::function<void()>& change)
    {
        test::TestRenderer renderer (m.processor.get());
        juce::WaitableEvent rendering, release;
        std::atomic<bool> held { false };

        renderer.onReport = [&] (const test::TestRenderer::Report& r)
        {
            if (! r.finished && ! held.exchange (true))
            {
                rendering.signal();
                release.wait (10000);
            }
        };

        renderer.addEvents ({ note (VantorEvent::Type::NoteOn, 100, 0), note (VantorEvent::Type::NoteOff, 0, 4096) });
        renderer.start();

        if (! rendering.wait (10000))
            return juce::String ("the render did not start");

        change();

        // Time for the loading thread to try.
        test::pumpFor (300);
        const auto tree = describeModuleTree (*m.processor);
        release.signal();

        return renderer.finish() ? tree : juce::String ("the render did not end");
    };

    const auto allJobsDone = [&]
    {
        return waitForLoadingThread ([&] { return guard.hasNoTickets()
                                                 && ! m.processor->getSampleManager().hasPendingFunction (m.processor->getRootChain()); });
    };

    EXPECT_EQ (duringARender ([&] { m.handler().setCurrentExpansion (a, juce::sendNotificationSync); }), juce::String ("corvane01: "));
    ASSERT_TRUE (allJobsDone());
    EXPECT_EQ (describeModuleTree (*m.processor), "Test Wave Filter Gain: Wave");

    test::TestRenderer player (m.processor.get());
    player.addEvents ({ note (VantorEvent::Type::NoteOn, 100, 0), note (VantorEvent::Type::NoteOff, 0, 8192) });
    player.start();
    ASSERT_TRUE (player.finish());
    ASSERT_FALSE (player.result.empty());

    float peak = 0.0f;

    for (const auto& channel : player.result)
        for (auto v : channel)
            peak = std::max (peak, std::abs (v));

    EXPECT_GT (peak, 0.05f);

    EXPECT_EQ (duringARender ([&] { m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync); }), "Test Wave Filter Gain: Wave");
    ASSERT_TRUE (allJobsDone());
    audio.stopContinuous();
    EXPECT_EQ (describeModuleTree (*m.processor), juce::String ("corvane01: "));
}

// A package without an instrument, decoded on the loading thread while a
// host renders: the user is told so in a window of the message thread.
TEST (FullInstrumentActivationThreads, APackageWithoutAnInstrumentIsReportedOnTheMessageThread)
{
    LibraryMachine m;

    juce::StringArray windows;
    std::atomic<bool> offMessageThread { false };
    m.handler().setMessageWindow ([&] (const juce::String& title, const juce::String&, int)
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            offMessageThread.store (true);
        else
            windows.add (title);
    });

    auto* empty = m.install ("Empty", packageWithPreset ("Empty", {}));
    ASSERT_NE (empty, nullptr);

    auto& guard = m.processor->getKillStateHandler();
    test::HostAudioThread audio (guard, nullptr);
    audio.startContinuous();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised(); }));

    m.handler().setCurrentExpansion (empty, juce::sendNotificationSync);
    ASSERT_TRUE (waitForLoadingThread ([&] { return guard.hasNoTickets()
                                               && ! m.processor->getSampleManager().hasPendingFunction (m.processor->getRootChain()); }));
    EXPECT_TRUE (empty->isContentLoaded());

    EXPECT_TRUE (test::pumpUntil ([&] { return ! windows.isEmpty(); }, 10000));
    audio.stopContinuous();

    EXPECT_FALSE (offMessageThread.load());
    EXPECT_EQ (windows, juce::StringArray ("No valid container"));
}

// An export that is stopped (its thread is asked to exit) keeps the package
// that was there and says why.
TEST (FullInstrumentExportThreads, AStoppedExportKeepsTheOldPackage)
{
    LibraryMachine m;
    auto* e = m.install ("Old", packageWithPreset ("Old", sinePreset ("Lib Old", "Sine")));
    ASSERT_NE (e, nullptr);

    const auto file = e->getRootFolder().getChildFile ("info.vxi");
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    struct ExportThread : public juce::Thread
    {
        explicit ExportThread (FullInstrumentExpansion& x) : Thread ("Export"), library (x) {}

        void run() override
        {
            while (! threadShouldExit())
                sleep (1);

            result = library.writeInfoFile();
            done.store (true);
        }

        FullInstrumentExpansion& library;
        juce::Result result = juce::Result::ok();
        std::atomic<bool> done { false };
    } thread (*e);

    thread.startThread();
    thread.signalThreadShouldExit();
    ASSERT_TRUE (test::pumpUntil ([&] { return thread.done.load(); }, 20000));
    thread.stopThread (5000);

    EXPECT_EQ (thread.result.getErrorMessage(), "Aborted");

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (e->getRootFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1);
}

} // namespace
} // namespace vantor
