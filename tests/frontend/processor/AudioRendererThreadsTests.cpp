// The offline renderer: its pre-roll, where the events and the result
// start, the result's length, a render without a host, a render while the
// host plays, and a render stopped halfway.

#include "frontend/processor/AudioRendererBase.h"
#include "frontend/threads/LockHelpers.h"

#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/frontend/processor/TestRenderer.h"
#include "tests/support/ThreadTestHelpers.h"

#include <limits>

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

// A pre-roll that outlasts the report interval reports nothing on the way
// (it renders no sample): the report after the start comes with the first
// rendered block, and the progress grows from one report to the next.
TEST (AudioRendererThreads, ASlowPreRollReportsNoProgressOnTheWay)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    // 12 pre-roll blocks of 10 ms: past the 90 ms between reports.
    recorder.atRenderBlock = [] (int block)
    {
        if (block < 12)
            juce::Thread::sleep (10);
    };

    TestRenderer renderer (processor.get());
    renderer.addEvents ({ noteOn (0), noteOff (4 * 512) });
    renderer.start();
    ASSERT_TRUE (renderer.finish());
    ASSERT_EQ (renderer.getNumPreRollBlocks(), 12);
    ASSERT_EQ (renderer.getRenderLength(), 4 * 512);

    const auto reports = renderer.getReports();
    ASSERT_GE (reports.size(), 3u);
    EXPECT_FALSE (reports[0].finished);
    EXPECT_EQ (reports[0].progress, 0.0);
    EXPECT_FALSE (reports[1].finished);
    EXPECT_EQ (reports[1].progress, 0.25) << "the report after the first rendered block";

    for (size_t i = 2; i + 1 < reports.size(); ++i)
    {
        EXPECT_FALSE (reports[i].finished);
        EXPECT_GT (reports[i].progress, reports[i - 1].progress);
    }

    EXPECT_TRUE (reports.back().finished);
    EXPECT_EQ (reports.back().progress, 1.0);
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

// A note-off that reaches the held host while a render runs is the host's:
// it waits for the host's first block after the render and never enters the
// render (the render thread took the host's queue of held note-offs, without
// a lock, while the host kept filling it).
TEST (AudioRendererThreads, NoteOffsOfTheHeldHostWaitForItsNextBlockAndStayOutOfTheRender)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    test::ProcessorHost host (*processor);
    TestRenderer renderer (processor.get());
    constexpr int hostNote = 72;

    // The host sends its note-off while the render holds the engine, before
    // the render's second block.
    recorder.atRenderBlock = [&] (int block)
    {
        if (block != 0)
            return;

        const auto sent = host.numNoteOffsSent.load();
        host.noteOffToSend = hostNote;
        test::waitFor ([&] { return host.numNoteOffsSent.load() > sent; }, 10000);
    };

    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    renderer.addEvents ({ noteOn (0), noteOff (44100) });
    renderer.start();
    ASSERT_TRUE (renderer.finish());
    ASSERT_GT (host.numNoteOffsSent.load(), 0);
    ASSERT_TRUE (host.waitUntilPlayingAgain());
    host.stop();

    int renderNoteOffs = 0, hostNoteOffs = 0;

    for (size_t i = 0; i < recorder.blocks.size(); ++i)
    {
        for (const auto& e : recorder.blocks[i].events)
        {
            if (e.getType() != VantorEvent::Type::NoteOff || e.getNoteNumber() != hostNote)
                continue;

            if (recorder.threads[i] == host.getThreadId())
                ++hostNoteOffs;
            else
                ++renderNoteOffs;
        }
    }

    EXPECT_EQ (renderNoteOffs, 0);
    EXPECT_EQ (hostNoteOffs, 1);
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

// The engine's rate is the host's: one so high that the delayed events would
// leave the range an event timestamp holds starts no render (the pre-roll
// was rounded from it unchecked, and the delay overflowed), as does a last
// event near the end of that range. Rates far above the usual ones still
// render. A host rate that is no number or is infinite never reaches the
// engine (it keeps its default rate), so such a render runs at that rate.
TEST (AudioRendererThreads, RatesOrEventsBeyondTheTimestampRangeStartNoRender)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int blockSize;
        int lastEvent;
        int preRollBlocks; // 0: nothing renders
    };

    const Case cases[] = {
        { "no number", std::numeric_limits<double>::quiet_NaN(), 512, 1000, 12 },
        { "infinite", std::numeric_limits<double>::infinity(), 512, 1000, 12 },
        // Rates far above any host's are not taken either.
        { "a terahertz", 1.0e12, 512, 1000, 12 },
        { "a rate whose pre-roll alone would fill the range", 3.5e9, 512, 1000, 12 },
        { "the last event near the end of the range", 44100.0, 512, (int) VantorEvent::timestampReadMask - 1000, 0 },
        { "768 kHz", 768000.0, 64, 1000, 960 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto processor = test::createProcessor();
        auto& recorder = test::addGenerator<test::RecordingSynth> (*processor, "Recorder");
        processor->prepareToPlay (c.sampleRate, c.blockSize);

        TestRenderer renderer (processor.get());
        renderer.addEvents ({ noteOn (0), noteOff (c.lastEvent) });
        renderer.start();

        if (c.preRollBlocks == 0)
        {
            EXPECT_FALSE (renderer.isThreadRunning());
            EXPECT_EQ (renderer.getBlockSize(), 0);
            EXPECT_EQ (renderer.getNumPreRollBlocks(), 0);
            EXPECT_EQ (renderer.getRenderLength(), 0);
            EXPECT_TRUE (renderer.getReports().empty());
            EXPECT_TRUE (recorder.blocks.empty());
            continue;
        }

        ASSERT_TRUE (renderer.finish());
        EXPECT_EQ (renderer.getNumPreRollBlocks(), c.preRollBlocks);
        ASSERT_EQ (renderer.result.size(), 2u);
        EXPECT_EQ (renderer.result[0].size(), (size_t) c.lastEvent);
        EXPECT_EQ (renderer.result[0].front(), (float) (c.preRollBlocks * c.blockSize + 1));
    }
}

// A second preparation while the render runs only raises the priority: the
// events, the lengths and the channel buffers stay the running render's (they
// were shifted, measured and replaced under its feet).
TEST (AudioRendererThreads, PreparingAgainWhileTheRenderRunsLeavesItsBuffersAlone)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    TestRenderer renderer (processor.get());
    juce::WaitableEvent rendering, preparedAgain;

    // The render thread waits in its first block until the second
    // preparation is over, so that it does not touch the buffers meanwhile.
    recorder.atRenderBlock = [&] (int block)
    {
        if (block == 0)
        {
            rendering.signal();
            preparedAgain.wait (10000);
        }
    };

    renderer.addEvents ({ noteOn (0), noteOff (1000) });
    renderer.start();
    ASSERT_TRUE (rendering.wait (10000));

    renderer.start();
    EXPECT_EQ (renderer.getRenderLength(), 1024);
    EXPECT_EQ (renderer.getEventLength(), 1000);
    preparedAgain.signal();

    ASSERT_TRUE (renderer.finish());

    const auto reports = renderer.getReports();
    ASSERT_FALSE (reports.empty());
    EXPECT_TRUE (reports.back().finished);
    EXPECT_EQ (std::count_if (reports.begin(), reports.end(), [] (const auto& r) { return r.finished; }), 1);

    // One render: the pre-roll, two blocks, the flush; the note-off in its place.
    EXPECT_EQ (recorder.numRenderBlocks, 12 + 2 + AudioRendererBase::numFlushBlocks);
    ASSERT_EQ (renderer.result.size(), 2u);
    EXPECT_EQ (renderer.result[0].size(), 1000u);
    EXPECT_EQ (renderer.result[0].back(), (float) (12 * 512 + 1000));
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

// The render's events land on the raster of 8 samples inside the rendered
// time (the render's own length is the limit): a note at 509 plays at 512,
// and its note-off at 1533, which rounds to the end of the 1536 rendered
// samples, comes back to 1528.
TEST (AudioRendererThreads, RenderedEventsLandOnTheRasterInsideTheRenderedTime)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    TestRenderer renderer (processor.get());
    renderer.addEvents ({ noteOn (509), noteOff (1533) });
    renderer.start();
    ASSERT_TRUE (renderer.finish()) << "the render thread did not end within 20 s";
    EXPECT_EQ (renderer.getRenderLength(), 1536);

    ASSERT_FALSE (recorder.threads.empty());
    const auto renderThread = recorder.threads.back();
    std::vector<std::pair<VantorEvent::Type, int>> notes;
    int position = -renderer.getNumPreRollBlocks() * 512;

    for (size_t i = 0; i < recorder.blocks.size(); ++i)
    {
        if (recorder.threads[i] != renderThread)
            continue;

        for (const auto& e : recorder.blocks[i].events)
            if (e.getType() == VantorEvent::Type::NoteOn || e.getType() == VantorEvent::Type::NoteOff)
                notes.emplace_back (e.getType(), position + e.getTimestamp());

        position += recorder.blocks[i].numSamples;
    }

    EXPECT_EQ (notes, (std::vector<std::pair<VantorEvent::Type, int>> { { VantorEvent::Type::NoteOn, 512 },
                                                                      { VantorEvent::Type::NoteOff, 1528 } }));
}

//==============================================================================
// Renders and whole-preset work exclude each other.

// A render that waits in its first block until released (or 5 s passed),
// with the count of its blocks for other threads.
struct HeldRender
{
    explicit HeldRender (FrontendProcessor& p, ThreadRecordingSynth& recorder) : renderer (&p)
    {
        recorder.atRenderBlock = [this] (int block)
        {
            if (block == 0)
            {
                holding = true;
                rendering.signal();
                release.wait (5000);
                holding = false;
            }

            ++numBlocks;
        };
    }

    void start (int lastEvent)
    {
        renderer.addEvents ({ noteOn (0), noteOff (lastEvent) });
        renderer.start();
    }

    int getNumBlocksOfARender() const
    {
        return renderer.getNumPreRollBlocks() + renderer.getRenderLength() / renderer.getBlockSize() + AudioRendererBase::numFlushBlocks;
    }

    bool completed() const
    {
        const auto reports = renderer.getReports();
        return ! reports.empty() && reports.back().finished && numBlocks.load() == getNumBlocksOfARender();
    }

    TestRenderer renderer;
    juce::WaitableEvent rendering, release;
    std::atomic<bool> holding { false };
    std::atomic<int> numBlocks { 0 };
};

// Whether no thread builds a module tree now (the interface may tick).
bool noTreeBuild (MainController& mc)
{
    if (! mc.getRootDispatcher().tryEnterWalk())
        return false;

    mc.getRootDispatcher().exitWalk();
    return true;
}

// A preset load or a controller reset asked for while a render runs starts
// only when the render ended, with or without a host: its first steps ran
// on the loading thread beside the render (the MPE data and the master clock
// reset unlocked, then the tree build held for the whole render), and
// without a host the load ran at once on the message thread, which then
// waited for the render.
TEST (AudioRendererThreads, PresetLoadsAndResetsAskedForDuringARenderWaitForItsEnd)
{
    struct Case
    {
        const char* name;
        bool withHost;
        bool load; // else a reset (clearPreset)
    };

    const Case cases[] = {
        { "a load while the host plays", true, true },
        { "a reset while the host plays", true, false },
        { "a load before the host's first block", false, true },
        { "a reset before the host's first block", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto processor = test::createProcessor();
        auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
        processor->prepareToPlay (44100.0, 512);

        // Set before the host renders.
        HeldRender held (*processor, recorder);
        test::ProcessorHost host (*processor);

        if (c.withHost)
        {
            host.start();
            ASSERT_TRUE (host.waitUntilRunning());
        }

        std::atomic<int> stepsWhileRendering { 0 }, blocksAtFirstStep { -1 };

        test::LoadObserver observer (*processor, [&] (test::Step)
        {
            if (held.renderer.isThreadRunning() && held.numBlocks.load() < held.getNumBlocksOfARender())
                ++stepsWhileRendering;

            if (blocksAtFirstStep.load() < 0)
                blocksAtFirstStep = held.numBlocks.load();
        });

        held.start (4096);
        ASSERT_TRUE (held.rendering.wait (10000));

        if (c.load)
            processor->loadPresetFromTree (test::filterGainPreset());
        else
            processor->clearPreset();

        // The call came back while the render still holds the engine.
        EXPECT_TRUE (held.holding.load());

        // Time for the loading thread to try.
        test::pumpFor (300);
        EXPECT_TRUE (held.holding.load());
        EXPECT_TRUE (observer.getRecords().empty());
        EXPECT_TRUE (noTreeBuild (*processor));
        EXPECT_EQ (processor->getRootChain()->getNumChildSynths(), 1);

        held.release.signal();
        ASSERT_TRUE (held.renderer.finish());
        EXPECT_TRUE (held.completed());

        // Then it ran, after the render's last block: once the loading
        // thread is through with the root chain's calls the tree is read.
        auto& sm = processor->getSampleManager();
        auto* root = processor->getRootChain();
        ASSERT_TRUE (test::pumpUntil ([&] { return ! sm.hasPendingFunction (root) && ! sm.isPreloading(); }, 20000));

        if (c.load)
        {
            EXPECT_TRUE (observer.sawStep (test::Step::defaultPreset));
            EXPECT_TRUE (test::hasTheWaveGenerator (*processor));
            EXPECT_EQ (blocksAtFirstStep.load(), held.getNumBlocksOfARender());
        }
        else
        {
            EXPECT_TRUE (test::rootChainIsEmpty (*processor));
        }

        EXPECT_EQ (stepsWhileRendering.load(), 0);

        if (c.withHost)
        {
            EXPECT_TRUE (host.waitUntilPlayingAgain());
            host.stop();
        }

        EXPECT_EQ (processor->getKillStateHandler().getNumTickets(), 0);
    }
}

// A render asked for while a load runs starts when the load ended: before,
// it found the engine suspended (by the load's ticket) and rendered into the
// tree the load was building.
TEST (AudioRendererThreads, ARenderAskedForDuringAPresetLoadStartsWhenTheLoadEnded)
{
    auto processor = test::createProcessor();
    test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    test::ProcessorHost host (*processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    juce::WaitableEvent loading, releaseLoad;
    std::atomic<bool> loadHolding { false };

    // The load waits at its first change of the tree until released.
    test::LoadObserver observer (*processor, [&] (test::Step s)
    {
        if (s != test::Step::clearPreset)
            return;

        loadHolding = true;
        loading.signal();
        releaseLoad.wait (5000);
        loadHolding = false;
    });

    processor->loadPresetFromTree (test::filterGainPreset());
    ASSERT_TRUE (loading.wait (10000));

    TestRenderer renderer (processor.get());
    std::atomic<bool> reportedDuringLoad { false };

    renderer.onReport = [&] (const TestRenderer::Report&)
    {
        if (loadHolding.load())
            reportedDuringLoad = true;
    };

    renderer.addEvents ({ noteOn (0), noteOff (2048) });
    renderer.start();

    test::pumpFor (300);
    EXPECT_TRUE (loadHolding.load());
    EXPECT_TRUE (renderer.getReports().empty());
    EXPECT_EQ (processor->getKillStateHandler().getExportThread(), nullptr);

    releaseLoad.signal();
    ASSERT_TRUE (renderer.finish());
    EXPECT_FALSE (reportedDuringLoad.load());

    const auto reports = renderer.getReports();
    ASSERT_FALSE (reports.empty());
    EXPECT_TRUE (reports.back().finished);
    ASSERT_EQ (renderer.result.size(), 2u);
    EXPECT_EQ (renderer.result[0].size(), 2048u);

    EXPECT_TRUE (observer.sawStep (test::Step::defaultPreset));
    EXPECT_TRUE (test::hasTheWaveGenerator (*processor));
    EXPECT_TRUE (host.waitUntilPlayingAgain());
    host.stop();
}

// Voices that note every call which came while an offline render owned
// them (its thread named as the guard's export thread).
struct RenderOwnedVoices : public RootVoiceControl
{
    explicit RenderOwnedVoices (MainController::KillStateHandler& g) : guard (g) {}

    void note()
    {
        if (guard.getExportThread() != nullptr)
            ++callsWhileRendering;
    }

    void killAllVoices() override
    {
        note();
        ++numKills;
    }

    void resetAllVoices() override
    {
        note();
        ++numResets;
    }

    bool hasActiveVoices() const override
    {
        const_cast<RenderOwnedVoices*> (this)->note();
        return false;
    }

    bool isActive() const override { return true; }

    MainController::KillStateHandler& guard;
    std::atomic<int> callsWhileRendering { 0 }, numKills { 0 }, numResets { 0 };
};

// A render that began before the host's first block holds the voices: the
// host's blocks that come meanwhile, also once a ticket is out, leave them
// alone (the host thread killed them without the AudioLock while the render
// rendered them, and the render's own thread killed them); after the render
// the host suspends and resumes as usual.
TEST (AudioRendererThreads, AHostThatArrivesDuringARenderLeavesTheVoicesToIt)
{
    auto processor = test::createProcessor();
    auto& recorder = test::addGenerator<ThreadRecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    auto& guard = processor->getKillStateHandler();
    RenderOwnedVoices voices (guard);
    HeldRender held (*processor, recorder);
    test::ProcessorHost host (*processor);

    held.start (8192);
    ASSERT_TRUE (held.rendering.wait (10000));
    ASSERT_FALSE (guard.isInitialised());
    guard.setRootVoices (&voices);

    host.start();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised(); }, 10000));

    const auto ticket = guard.requestTicket();
    ASSERT_NE (ticket, 0);

    const auto seen = host.numBlocks.load();
    ASSERT_TRUE (test::pumpUntil ([&] { return host.numBlocks.load() > seen + 20; }, 10000));
    EXPECT_TRUE (held.holding.load());

    held.release.signal();
    ASSERT_TRUE (held.renderer.finish());
    EXPECT_TRUE (held.completed());

    // The ticket still out: now the host kills the voices and suspends.
    EXPECT_TRUE (test::pumpUntil ([&] { return guard.getState() == test::GuardState::Suspended; }, 10000));
    EXPECT_GT (voices.numKills.load(), 0);

    guard.removeTicket (ticket);
    EXPECT_TRUE (host.waitUntilPlayingAgain());
    host.stop();
    guard.setRootVoices (nullptr);

    EXPECT_EQ (voices.callsWhileRendering.load(), 0);
    EXPECT_GT (voices.numResets.load(), 0);
}

} // namespace
} // namespace vantor
