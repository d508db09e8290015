// The offline renderer: its pre-roll, where the events and the result
// start, the result's length, a render without a host, a render while the
// host plays, and a render stopped halfway.

#include "frontend/AudioRendererBase.h"
#include "frontend/LockHelpers.h"

#include "tests/frontend/PresetLoadingSupport.h"
#include "tests/frontend/TestRenderer.h"

namespace vantor
{
namespace
{

using test::TestRenderer;

VantorEvent noteOn (int timestamp)
{
    VantorEvent e (VantorEvent::Type::NoteOn, 60, 100, 1);
    e.setTimestamp (timestamp);
    return e;
}

VantorEvent noteOff (int timestamp)
{
    VantorEvent e (VantorEvent::Type::NoteOff, 60, 0, 1);
    e.setTimestamp (timestamp);
    return e;
}

// A recorder that notes, per block, the thread that rendered it and the
// guard's state at the time, and may call a function at a given block of
// the render thread.
class ThreadRecordingSynth : public test::RecordingSynth
{
public:
    using RecordingSynth::RecordingSynth;

    void renderNextBlockWithModulators (juce::AudioSampleBuffer& out, const VantorEventBuffer& events) override
    {
        auto& guard = getMainController()->getKillStateHandler();
        threads.push_back (juce::Thread::getCurrentThreadId());
        states.push_back (guard.getState());

        if (atRenderBlock && juce::Thread::getCurrentThreadId() == guard.getExportThread())
            atRenderBlock (numRenderBlocks++);

        RecordingSynth::renderNextBlockWithModulators (out, events);
    }

    int countBlocksOf (juce::Thread::ThreadID id) const
    {
        return (int) std::count (threads.begin(), threads.end(), id);
    }

    std::vector<juce::Thread::ThreadID> threads;
    std::vector<test::GuardState> states;
    std::function<void (int)> atRenderBlock;
    int numRenderBlocks = 0;
};

struct RenderCase
{
    double sampleRate;
    int blockSize;
    int preRollBlocks;
};

// About 80 ms of pre-roll, never fewer than 12 blocks; an event at 0 at the
// start of the result, which holds nothing of the pre-roll; a last event at
// 1000 renders 1024 samples and keeps 1000.
TEST (AudioRendererThreads, ThePreRollIsAbout80MsButAtLeast12BlocksAndNeverReachesTheResult)
{
    const RenderCase cases[] = { { 44100.0, 512, 12 }, { 48000.0, 64, 60 }, { 192000.0, 64, 240 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, blocks of " + juce::String (c.blockSize));

        auto processor = test::createProcessor();
        auto& recorder = test::addGenerator<test::RecordingSynth> (*processor, "Recorder");
        processor->prepareToPlay (c.sampleRate, c.blockSize);

        TestRenderer renderer (processor.get());
        renderer.addEvents ({ noteOn (0), noteOff (1000) });
        renderer.start();
        ASSERT_TRUE (renderer.finish());

        EXPECT_EQ (renderer.getNumPreRollBlocks(), c.preRollBlocks);
        EXPECT_EQ (renderer.getRenderLength(), 1024);

        const auto reports = renderer.getReports();
        ASSERT_FALSE (reports.empty());
        EXPECT_TRUE (reports.back().finished);
        EXPECT_EQ (reports.back().progress, 1.0);

        // The pre-roll, the rendered blocks, then the 50 flush blocks.
        const auto renderedBlocks = 1024 / c.blockSize;
        ASSERT_EQ ((int) recorder.blocks.size(), c.preRollBlocks + renderedBlocks + AudioRendererBase::numFlushBlocks);

        const auto& first = recorder.blocks[(size_t) c.preRollBlocks];
        ASSERT_EQ (first.events.size(), 1u);
        EXPECT_EQ (first.events[0].getType(), VantorEvent::Type::NoteOn);
        EXPECT_EQ (first.events[0].getTimestamp(), 0);

        const auto& withNoteOff = recorder.blocks[(size_t) (c.preRollBlocks + 1000 / c.blockSize)];
        ASSERT_EQ (withNoteOff.events.size(), 1u);
        EXPECT_EQ (withNoteOff.events[0].getType(), VantorEvent::Type::NoteOff);
        EXPECT_EQ (withNoteOff.events[0].getTimestamp(), 1000 % c.blockSize);

        for (int b = 0; b < c.preRollBlocks; ++b)
            EXPECT_TRUE (recorder.blocks[(size_t) b].events.empty()) << "pre-roll block " << b;

        // The recorder counts the samples it rendered: the result starts with
        // the first sample after the pre-roll.
        ASSERT_EQ (renderer.result.size(), 2u);

        for (const auto& channel : renderer.result)
        {
            ASSERT_EQ (channel.size(), 1000u);
            EXPECT_EQ (channel.front(), (float) (c.preRollBlocks * c.blockSize + 1));
            EXPECT_EQ (channel.back(), (float) (c.preRollBlocks * c.blockSize + 1000));
        }
    }
}

TEST (AudioRendererThreads, WithoutAHostTheRenderStartsAtOnceAndLeavesTheEngineAsItFoundIt)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    auto& guard = processor->getKillStateHandler();
    ASSERT_FALSE (guard.isInitialised());

    // A slow instrument, so that progress is reported on the way.
    recorder.atRenderBlock = [] (int) { juce::Thread::sleep (1); };

    TestRenderer renderer (processor.get());
    std::atomic<bool> exportThreadWhileReported { true };
    std::atomic<bool> offlineWhileReported { true };
    std::atomic<bool> audioLockOwnedWhileReported { true };

    // Reports on the way come from the render thread, which holds the
    // AudioLock (and is its recorded owner) from its first block on.
    renderer.onReport = [&] (const TestRenderer::Report& r)
    {
        if (r.finished || r.progress == 0.0)
            return;

        exportThreadWhileReported = exportThreadWhileReported && guard.getExportThread() == juce::Thread::getCurrentThreadId();
        offlineWhileReported = offlineWhileReported && processor->isNonRealtime();
        audioLockOwnedWhileReported = audioLockOwnedWhileReported
                                      && LockHelpers::isLockedBySameThread (processor.get(), LockHelpers::Type::AudioLock);
    };

    renderer.addEvents ({ noteOn (0), noteOff (44100 * 4) });
    renderer.start();

    // Nothing to wait for: a host never started suspends nothing.
    ASSERT_TRUE (renderer.finish());

    const auto reports = renderer.getReports();
    ASSERT_GE (reports.size(), 3u);
    EXPECT_FALSE (reports.front().finished);
    EXPECT_EQ (reports.front().progress, 0.0);
    EXPECT_TRUE (reports.back().finished);

    for (size_t i = 1; i + 1 < reports.size(); ++i)
    {
        EXPECT_FALSE (reports[i].finished);
        EXPECT_GT (reports[i].progress, reports[i - 1].progress);
        EXPECT_LE (reports[i].progress, 1.0);
    }

    EXPECT_TRUE (exportThreadWhileReported.load());
    EXPECT_TRUE (offlineWhileReported.load());
    EXPECT_TRUE (audioLockOwnedWhileReported.load());
    ASSERT_EQ (renderer.result.size(), 2u);
    EXPECT_EQ (renderer.result[0].size(), (size_t) (44100 * 4));

    // The guard waits for the host as before, nothing is left registered and
    // the processor renders in real time again.
    EXPECT_FALSE (guard.isInitialised());
    EXPECT_EQ (guard.getExportThread(), nullptr);
    EXPECT_FALSE (processor->isNonRealtime());
    EXPECT_FALSE (processor->getSampleManager().isNonRealtimeApplied());

    // So a preset load still runs at once.
    processor->loadPresetFromTree (test::filterGainPreset());
    EXPECT_TRUE (test::hasTheWaveGenerator (*processor));
}

TEST (AudioRendererThreads, AHostInOfflineModeStaysThereAfterARender)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    processor->setNonRealtime (true);

    TestRenderer renderer (processor.get());
    renderer.addEvents ({ noteOn (0), noteOff (2000) });
    renderer.start();
    ASSERT_TRUE (renderer.finish());

    EXPECT_TRUE (processor->isNonRealtime());
    EXPECT_TRUE (processor->getSampleManager().isNonRealtime());
}

TEST (AudioRendererThreads, WhileTheHostPlaysTheRenderWaitsForSuspensionAndTheHostStaysSilent)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    test::ProcessorHost host (*processor);
    auto& guard = processor->getKillStateHandler();
    TestRenderer renderer (processor.get());
    std::atomic<int> audibleAtStart { 0 }, blocksAtStart { 0 };
    std::atomic<int> audibleHostBlocksWhileRendering { -1 }, hostBlocksWhileRendering { -1 };

    // The host's blocks from the render's first block to its last flush
    // block (the final report comes after the host resumed); slow, so that
    // the host comes by meanwhile. Set before the host renders.
    constexpr int renderLength = 44100 * 2;
    std::atomic<int> lastRenderBlock { -1 };

    recorder.atRenderBlock = [&] (int block)
    {
        if (block == 0)
        {
            audibleAtStart = host.numAudibleBlocks.load();
            blocksAtStart = host.numBlocks.load();
            lastRenderBlock = renderer.getNumPreRollBlocks() + renderer.getRenderLength() / 512 + AudioRendererBase::numFlushBlocks - 1;
        }

        if (block == lastRenderBlock.load())
        {
            audibleHostBlocksWhileRendering = host.numAudibleBlocks.load() - audibleAtStart.load();
            hostBlocksWhileRendering = host.numBlocks.load() - blocksAtStart.load();
        }

        juce::Thread::sleep (1);
    };

    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    renderer.addEvents ({ noteOn (0), noteOff (renderLength) });
    renderer.start();
    ASSERT_TRUE (renderer.finish());
    ASSERT_TRUE (host.waitUntilPlayingAgain());
    host.stop();

    // Every block of the render thread ran with the host suspended.
    const auto renderThreadBlocks = renderer.getNumPreRollBlocks() + renderer.getRenderLength() / 512 + AudioRendererBase::numFlushBlocks;
    int renderBlocksSeen = 0;

    for (size_t i = 0; i < recorder.threads.size(); ++i)
    {
        if (recorder.threads[i] == host.getThreadId())
            continue;

        ++renderBlocksSeen;
        EXPECT_EQ (recorder.states[i], test::GuardState::Suspended) << i;
    }

    EXPECT_EQ (renderBlocksSeen, renderThreadBlocks);

    // The host's blocks meanwhile were silent; afterwards it plays again.
    EXPECT_GT (hostBlocksWhileRendering.load(), 0);
    EXPECT_EQ (audibleHostBlocksWhileRendering.load(), 0);
    EXPECT_GT (recorder.countBlocksOf (host.getThreadId()), 0);
    EXPECT_EQ (guard.getNumTickets(), 0);
    EXPECT_EQ (guard.getExportThread(), nullptr);
    EXPECT_FALSE (processor->isNonRealtime());
}

TEST (AudioRendererThreads, AStopRequestEndsTheRenderWithinOneBlockAndRestoresRealTimeMode)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    TestRenderer renderer (processor.get());
    constexpr int stopAtBlock = 40;

    recorder.atRenderBlock = [&] (int block)
    {
        if (block == stopAtBlock)
            renderer.signalThreadShouldExit();
    };

    renderer.addEvents ({ noteOn (0), noteOff (44100 * 60) });
    renderer.start();
    ASSERT_TRUE (renderer.finish());

    // The block that saw the request was the last one: no further block, no
    // flush, no final report.
    EXPECT_EQ (recorder.numRenderBlocks, stopAtBlock + 1);

    for (const auto& r : renderer.getReports())
        EXPECT_FALSE (r.finished);

    EXPECT_TRUE (renderer.result.empty());

    auto& guard = processor->getKillStateHandler();
    EXPECT_EQ (guard.getExportThread(), nullptr);
    EXPECT_FALSE (processor->isNonRealtime());
    EXPECT_FALSE (processor->getSampleManager().isNonRealtimeApplied());
}

TEST (AudioRendererThreads, NoEventsOrAnEmptyLastBufferStartNoThread)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);

    TestRenderer none (processor.get());
    none.start();
    EXPECT_FALSE (none.isThreadRunning());
    EXPECT_EQ (none.getRenderLength(), 0);

    TestRenderer lastEmpty (processor.get());
    lastEmpty.addEvents ({ noteOn (0), noteOff (1000) });
    lastEmpty.addEvents ({});
    lastEmpty.start();
    EXPECT_FALSE (lastEmpty.isThreadRunning());
    EXPECT_TRUE (lastEmpty.getReports().empty());

    // Before the host prepared the engine there is no block size.
    auto unprepared = test::createProcessor();
    TestRenderer early (unprepared.get());
    early.addEvents ({ noteOn (0), noteOff (1000) });
    early.start();
    EXPECT_FALSE (early.isThreadRunning());
}

} // namespace
} // namespace vantor
