// The debug logger's renderer: a completed render hands its result to the
// finish callback on the render thread, referring to the rendered samples;
// reports of a render on the way, or one that did not complete, never do.

#include "frontend/debug/DebugRenderer.h"

#include "frontend/debug/DebugLogger.h"

#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace vantor
{
namespace
{

// A renderer that notes, at every report of its base, whether the report
// was final and how often the finish callback had been called by then.
class ReportingRenderer : public DebugRenderer
{
public:
    ReportingRenderer (MainController* mc)
        : DebugRenderer (mc, [this] (juce::AudioBuffer<float>&) { ++numCalls; })
    {
    }

    ~ReportingRenderer() override { stopThread (1000); }

    struct Report
    {
        bool finished;
        double progress;
        int callsAfter;
    };

    std::vector<Report> getReports() const
    {
        std::lock_guard<std::mutex> sl (mutex);
        return reports;
    }

    std::atomic<int> numCalls { 0 };

protected:
    void callUpdateCallback (bool finished, double progress) override
    {
        DebugRenderer::callUpdateCallback (finished, progress);

        std::lock_guard<std::mutex> sl (mutex);
        reports.push_back ({ finished, progress, numCalls.load() });
    }

private:
    mutable std::mutex mutex;
    std::vector<Report> reports;
};

// A recorder that takes a millisecond per block, so that a render reports
// its progress on the way.
class SlowRecorder : public test::RecordingSynth
{
public:
    using RecordingSynth::RecordingSynth;

    void renderNextBlockWithModulators (juce::AudioSampleBuffer& out, const VantorEventBuffer& events) override
    {
        juce::Thread::sleep (1);
        RecordingSynth::renderNextBlockWithModulators (out, events);
    }
};

VantorEventBuffer noteEvents (int noteOffTimestamp)
{
    VantorEventBuffer events;
    VantorEvent on (VantorEvent::Type::NoteOn, 60, 100, 1);
    events.addEvent (on);

    VantorEvent off (VantorEvent::Type::NoteOff, 60, 0, 1);
    off.setTimestamp (noteOffTimestamp);
    events.addEvent (off);
    return events;
}

// The recorder counts the samples it rendered, so the result shows where
// it starts.
TEST (DebugRendererThreads, ACompletedRenderReachesTheCallbackOnTheRenderThread)
{
    auto processor = test::createProcessor();
    test::addGenerator<test::RecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    std::atomic<int> numCalls { 0 };
    std::atomic<bool> onRenderThread { false };
    std::vector<std::vector<float>> result;

    DebugRenderer renderer (processor.get(), [&] (juce::AudioBuffer<float>& b)
    {
        onRenderThread = juce::Thread::getCurrentThread() != nullptr
                         && juce::Thread::getCurrentThread()->getThreadName() == "AudioExportThread";

        for (int c = 0; c < b.getNumChannels(); ++c)
            result.emplace_back (b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples());

        ++numCalls;
    });

    renderer.render (noteEvents (1000));
    ASSERT_TRUE (renderer.waitForThreadToExit (20000));

    EXPECT_EQ (numCalls.load(), 1);
    EXPECT_TRUE (onRenderThread.load());
    ASSERT_EQ (result.size(), 2u);

    const auto start = renderer.getNumPreRollBlocks() * 512;

    for (const auto& channel : result)
    {
        ASSERT_EQ (channel.size(), 1000u);
        EXPECT_EQ (channel.front(), (float) (start + 1));
        EXPECT_EQ (channel.back(), (float) (start + 1000));
    }

    // No events: nothing starts.
    renderer.render (VantorEventBuffer());
    EXPECT_FALSE (renderer.isThreadRunning());
    EXPECT_EQ (numCalls.load(), 1);
}

// Reports on the way never call back, and neither does a render that is
// stopped before it completes.
TEST (DebugRendererThreads, UnfinishedReportsNeverCallBack)
{
    auto processor = test::createProcessor();
    test::addGenerator<SlowRecorder> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    {
        ReportingRenderer renderer (processor.get());
        renderer.render (noteEvents (44100 * 2));
        ASSERT_TRUE (renderer.waitForThreadToExit (30000));

        const auto reports = renderer.getReports();
        int numOnTheWay = 0;

        for (const auto& r : reports)
        {
            if (! r.finished)
            {
                EXPECT_EQ (r.callsAfter, 0) << r.progress;
                numOnTheWay += r.progress > 0.0 ? 1 : 0;
            }
        }

        EXPECT_GT (numOnTheWay, 0) << "the render reported its progress";
        ASSERT_FALSE (reports.empty());
        EXPECT_TRUE (reports.back().finished);
        EXPECT_EQ (renderer.numCalls.load(), 1);
    }

    ReportingRenderer stopped (processor.get());
    stopped.render (noteEvents (44100 * 20));
    ASSERT_TRUE (test::waitFor ([&] { return ! stopped.getReports().empty(); }));
    stopped.stopThread (10000);

    EXPECT_EQ (stopped.numCalls.load(), 0);

    for (const auto& r : stopped.getReports())
        EXPECT_FALSE (r.finished);
}

// A renderer whose first report waits until the test lets it go, so that
// the test can ask for another render while this one runs.
class HeldRenderer : public DebugRenderer
{
public:
    using DebugRenderer::DebugRenderer;

    ~HeldRenderer() override
    {
        released = true;
        stopThread (10000);
    }

    std::atomic<bool> started { false };
    std::atomic<bool> released { false };

protected:
    void callUpdateCallback (bool finished, double progress) override
    {
        if (! finished && progress == 0.0 && ! started.exchange (true))
            test::waitFor ([this] { return released.load(); }, 20000);

        DebugRenderer::callUpdateCallback (finished, progress);
    }
};

// A render asked for while one runs leaves the running one (and the buffers
// it renders into) alone; once it has completed, the next one runs.
TEST (DebugRendererThreads, ARenderAskedForWhileOneRunsIsRefused)
{
    auto processor = test::createProcessor();
    test::addGenerator<test::RecordingSynth> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    std::mutex mutex;
    std::vector<int> lengths;

    HeldRenderer renderer (processor.get(), [&] (juce::AudioBuffer<float>& b)
    {
        std::lock_guard<std::mutex> sl (mutex);
        lengths.push_back (b.getNumSamples());
    });

    renderer.render (noteEvents (1000));
    ASSERT_TRUE (test::waitFor ([&] { return renderer.started.load(); }, 20000));

    renderer.render (noteEvents (3000));
    EXPECT_EQ (renderer.getEventLength(), 1000);

    renderer.released = true;
    ASSERT_TRUE (renderer.waitForThreadToExit (20000));

    renderer.render (noteEvents (2000));
    ASSERT_TRUE (renderer.waitForThreadToExit (20000));

    std::lock_guard<std::mutex> sl (mutex);
    EXPECT_EQ (lengths, (std::vector<int> { 1000, 2000 }));
}

// While an offline render holds the audio lock, the host's held blocks
// record no priority inversion during a logging run; a block that the
// message thread's hold on the lock keeps from rendering still does.
TEST (DebugRendererThreads, ARenderDuringALoggingRunIsNoPriorityInversion)
{
    auto processor = test::createProcessor();
    test::addGenerator<SlowRecorder> (*processor, "Recorder");
    processor->prepareToPlay (44100.0, 512);

    auto& logger = processor->getDebugLogger();
    DebugLogger::getLogFolder().deleteRecursively();

    test::ProcessorHost host (*processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());
    logger.startLogging();

    std::atomic<int> numCalls { 0 };
    DebugRenderer renderer (processor.get(), [&] (juce::AudioBuffer<float>&) { ++numCalls; });

    const auto blocksBefore = host.numBlocks.load();
    renderer.render (noteEvents (44100));
    ASSERT_TRUE (renderer.waitForThreadToExit (30000));
    ASSERT_TRUE (host.waitUntilPlayingAgain());
    EXPECT_EQ (numCalls.load(), 1);
    EXPECT_GT (host.numBlocks.load() - blocksBefore, 10) << "the host came by while the render ran";

    logger.timerCallback();
    const auto afterRender = logger.getCurrentLogFile().loadFileAsString();
    EXPECT_FALSE (afterRender.contains ("### PriorityInversion")) << afterRender;

    {
        const juce::ScopedLock sl (processor->getAudioLockUnchecked());
        const auto seen = host.numBlocks.load();
        ASSERT_TRUE (test::waitFor ([&] { return host.numBlocks.load() > seen + 2; }));
    }

    host.stop();
    logger.timerCallback();
    EXPECT_TRUE (logger.getCurrentLogFile().loadFileAsString().contains ("### PriorityInversion"));
    logger.stopLogging();
}

} // namespace
} // namespace vantor
