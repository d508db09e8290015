// The controller's container load (MainController::loadPresetContainer), on
// the product's instance: what is no container loads nothing (an invalid
// tree says so in the error window of the message thread, any other tree
// nothing at all), a "SynthChain" tree is loaded on the sample-loading
// thread with audio suspended while a host plays, and damaged bytes never
// reach it as a tree.

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/KillStateHandler.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/scripting/expansions/PackageTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using test::describeModuleTree;
using test::LibraryMachine;
using test::sinePreset;

const juce::String productTree ("corvane01: ");

// The windows of the expansion handler, and whether one came off the
// message thread.
struct WindowRecorder
{
    explicit WindowRecorder (ExpansionHandler& h)
    {
        h.setMessageWindow ([this] (const juce::String& title, const juce::String& text, int icon)
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                offMessageThread = true;

            windows.push_back ((title + "|" + text + "|" + juce::String (icon)).toStdString());
        });
    }

    std::vector<std::string> windows;
    std::atomic<bool> offMessageThread { false };
};

const std::string noContainer ("No valid container|This preset is not a container file|3");

// Bytes of a binary tree: nested 300 deep, and a root that announces 10^6
// children it does not hold.
juce::MemoryBlock tooDeep()
{
    juce::ValueTree root ("Processor");
    auto inner = root;

    for (int i = 0; i < 300; ++i)
    {
        juce::ValueTree child ("ChildProcessors");
        inner.appendChild (child, nullptr);
        inner = child;
    }

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    root.writeToStream (out);
    return bytes;
}

juce::MemoryBlock millionChildren()
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.writeString ("Processor");
    out.writeCompressedInt (0);
    out.writeCompressedInt (1000000);
    return bytes;
}

TEST (PresetContainer, WhatIsNoContainerLoadsNothing)
{
    LibraryMachine m;
    WindowRecorder recorder (m.handler());
    const auto settle = [] { test::pumpUntil ([] { return false; }, 100); };

    // Invalid: the window, from the message thread and from another one.
    m.processor->loadPresetContainer ({});
    EXPECT_TRUE (test::pumpUntil ([&] { return recorder.windows.size() == 1; }));

    std::thread other ([&] { m.processor->loadPresetContainer ({}); });
    other.join();
    EXPECT_TRUE (test::pumpUntil ([&] { return recorder.windows.size() == 2; })) << "the window asked for on another thread";
    EXPECT_EQ (recorder.windows, (std::vector<std::string> { noContainer, noContainer }));
    EXPECT_FALSE (recorder.offMessageThread.load());
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);

    // A module tree of another type: nothing, and no window.
    auto sine = sinePreset ("Other", "Sine");
    sine.setProperty ("Type", "SineSynth", nullptr);
    m.processor->loadPresetContainer (sine);
    m.processor->loadPresetContainer (juce::ValueTree ("Preset"));
    settle();
    EXPECT_EQ (recorder.windows.size(), 2u);
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);

    // Damaged bytes are refused by the checked reader: what reaches the
    // controller is no tree.
    for (const auto& bytes : { tooDeep(), millionChildren() })
    {
        const auto tree = ValueTreeReader::read (bytes);
        EXPECT_FALSE (tree.isValid());
        m.processor->loadPresetContainer (tree);
    }

    EXPECT_TRUE (test::pumpUntil ([&] { return recorder.windows.size() == 4; }));
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);
}

// Without a host block the guard changes the tree at once; a load that is no
// longer wanted when it runs loads nothing.
TEST (PresetContainer, ASynthChainReplacesTheModuleTree)
{
    LibraryMachine m;
    WindowRecorder recorder (m.handler());

    m.processor->loadPresetContainer (sinePreset ("Unwanted", "Sine"), [] { return false; });
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);

    m.processor->loadPresetContainer (sinePreset ("Container", "Sine A"));
    EXPECT_EQ (describeModuleTree (*m.processor), "Container: Sine A");
    EXPECT_TRUE (recorder.windows.empty());
}

// While a host plays, the load runs on the sample-loading thread with audio
// suspended (the voices killed first), and its modules are there afterwards.
TEST (PresetContainerThreads, ALoadWhileTheHostPlaysRunsOnTheSampleLoadingThread)
{
    LibraryMachine m;
    auto& guard = m.processor->getKillStateHandler();

    std::atomic<bool> observed { false }, onLoadingThread { false }, suspended { false };

    m.processor->setPresetLoadObserver ([&] (MainController::PresetLoadStep)
    {
        if (observed.exchange (true))
            return;

        onLoadingThread = juce::Thread::getCurrentThreadId() == guard.getSampleLoadingThread();
        suspended = guard.getState() == MainController::KillStateHandler::KillState::Suspended;
    });

    test::HostAudioThread audio (guard, nullptr);
    audio.startContinuous();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised(); })) << "the host's first block";

    m.processor->loadPresetContainer (sinePreset ("Container", "Sine A"));

    ASSERT_TRUE (test::pumpUntil ([&] { return guard.hasNoTickets()
                                             && ! m.processor->getSampleManager().hasPendingFunction (m.processor->getRootChain())
                                             && describeModuleTree (*m.processor) == "Container: Sine A"; }, 20000))
        << "the load on the sample-loading thread: " << describeModuleTree (*m.processor);
    audio.stopContinuous();
    m.processor->setPresetLoadObserver ({});

    EXPECT_TRUE (observed.load());
    EXPECT_TRUE (onLoadingThread.load());
    EXPECT_TRUE (suspended.load());
}

} // namespace
} // namespace vantor
