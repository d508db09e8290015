// Engine.renderAudio: the event intake from message holders, the reports a
// script gets while the render thread renders, the rendered tone, a render
// replaced while it runs, and the host held silent meanwhile.

#include "scripting/api/engine/AudioRenderer.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/scripting/api/engine/EngineAudioSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace vantor::test
{
namespace
{

const char* const recordReports = "var reports = [];\n"
                                  "var channels = [];\n"
                                  "function onRender(update) {\n"
                                  "  reports.push([update.finished, update.progress, update.channels[0].length]);\n"
                                  "  if (update.finished) channels = update.channels;\n"
                                  "}\n";

TEST (EngineRenderThreads, TheIntakeTakesTheMessageHoldersInBuffersOf256)
{
    EngineAudioFixture f;
    ASSERT_TRUE (f.compile ("var x = 0;"));

    auto holders = [&] (int n, bool withOthers)
    {
        juce::Array<juce::var> list;

        for (int i = 0; i < n; ++i)
        {
            auto* h = new ScriptingObjects::ScriptingMessageHolder (&f.module);
            h->setType ((int) VantorEvent::Type::NoteOn);
            h->setNoteNumber (60);
            h->setTimestamp (i);
            list.add (juce::var (h));

            if (withOthers)
                list.add (juce::var (i));
        }

        return juce::var (list);
    };

    struct Case
    {
        juce::var list;
        std::vector<int> sizes;
    };

    const Case cases[] = {
        { holders (300, false), { 256, 44 } },
        { holders (256, false), { 256 } },
        { holders (257, true), { 256, 1 } },
        { holders (0, false), {} },
        { juce::var (5), {} },
        { juce::var ("text"), {} },
    };

    for (const auto& c : cases)
    {
        juce::OwnedArray<VantorEventBuffer> buffers;
        AudioRenderer::fillEventBuffers (c.list, buffers);

        std::vector<int> sizes;
        int expectedTimestamp = 0;

        for (auto* b : buffers)
        {
            sizes.push_back (b->getNumUsed());

            for (int i = 0; i < b->getNumUsed(); ++i)
                EXPECT_EQ ((int) b->getEvent (i).getTimestamp(), expectedTimestamp++);
        }

        EXPECT_EQ (sizes, c.sizes);
    }
}

TEST (EngineRenderThreads, AListWithoutEventsStartsNothingAndCallsNothing)
{
    EngineAudioFixture f;
    ASSERT_TRUE (f.compile (juce::String (recordReports)));

    ASSERT_TRUE (f.run ("Engine.renderAudio([], onRender);\n"
                        "Engine.renderAudio([1, \"a\", {}], onRender);\n"
                        "Engine.renderAudio(5, onRender);\n").wasOk());

    EXPECT_EQ (f.engine()->getCurrentRenderer(), nullptr);
    pumpFor (300);
    EXPECT_EQ (f.sizeOf ("reports"), 0);
    EXPECT_EQ (f.processor().getKillStateHandler().getExportThread(), nullptr);
}

// 300 events (150 notes) in two buffers, rendered in one pass; the reports
// start at (false, 0), grow and end with one (true, 1).
TEST (EngineRenderThreads, ThreeHundredEventsRenderInOnePassWithGrowingReports)
{
    EngineAudioFixture f;
    auto& recorder = addGenerator<ExportRecordingSynth> (f.processor(), "Recorder");
    recorder.slowDown = true;

    ASSERT_TRUE (f.compile (juce::String (recordReports) + noteListCode ("notes", 300, 600, 60)));
    ASSERT_TRUE (f.run ("Engine.renderAudio(notes, onRender);").wasOk());
    ASSERT_NE (f.engine()->getCurrentRenderer(), nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.eval ("reports.length > 0 && reports[reports.length - 1][0]"); }, 60000))
        << "the final report";
    pumpFor (200);

    const auto reports = f.copyOf ("reports");
    ASSERT_GE (reports.size(), 3) << "a render of some 400 blocks reports on the way";
    EXPECT_EQ (reports[0][0], juce::var (false));
    EXPECT_EQ ((double) reports[0][1], 0.0);

    for (int i = 1; i + 1 < reports.size(); ++i)
    {
        EXPECT_EQ (reports[i][0], juce::var (false)) << i;
        EXPECT_GT ((double) reports[i][1], (double) reports[i - 1][1]) << i;
        EXPECT_LE ((double) reports[i][1], 1.0) << i;
    }

    EXPECT_EQ (reports[reports.size() - 1][0], juce::var (true));
    EXPECT_EQ ((double) reports[reports.size() - 1][1], 1.0);

    // A report on the way shows the samples rendered by then (none at the
    // start), never the part the render thread still writes.
    const auto renderLength = f.engine()->getCurrentRenderer()->getRenderLength();
    ASSERT_EQ (renderLength, 351 * 512);

    for (int i = 0; i + 1 < reports.size(); ++i)
        EXPECT_EQ ((int) reports[i][2], (int) std::llround ((double) reports[i][1] * renderLength)) << i;

    // One render thread, every note-on once; the channels as long as the
    // events (the last one's timestamp).
    auto threads = recorder.getRenderThreads();
    ASSERT_FALSE (threads.empty());
    EXPECT_EQ (std::count (threads.begin(), threads.end(), threads.front()), (long) threads.size());
    EXPECT_EQ (recorder.numNoteOns.load(), 150);
    EXPECT_EQ (f.eval ("channels.length"), juce::var (2));
    EXPECT_EQ (f.eval ("channels[0].length"), juce::var (299 * 600));
    EXPECT_EQ (f.processor().getKillStateHandler().getExportThread(), nullptr);
}

// Note 69 from sample 4416 to 4416 + 88200 through the test tone: silence
// before the onset, then 440 Hz.
TEST (EngineRenderThreads, TheLastReportHoldsTheRenderedTone)
{
    EngineAudioFixture f;
    addTestTone (f.processor());

    constexpr int onset = 4416;
    ASSERT_TRUE (f.compile (juce::String (recordReports) + noteListCode ("notes", 2, 88200, 69, onset)));
    ASSERT_TRUE (f.run ("Engine.renderAudio(notes, onRender);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return f.eval ("channels.length") == juce::var (2); }, 60000)) << "the final report";

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const auto s = f.samplesOf ("channels", c);
        ASSERT_EQ ((int) s.size(), onset + 88200);

        for (int i = 0; i < onset - 8; ++i)
            ASSERT_EQ (s[(size_t) i], 0.0f) << "sample " << i << " before the onset";

        // Rising zero crossings, interpolated, over one second of the note.
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = onset + 4410; i < onset + 4410 + 44100; ++i)
        {
            const auto a = s[(size_t) i - 1], b = s[(size_t) i];

            if (a < 0.0f && b >= 0.0f)
            {
                const auto t = (double) (i - 1) + (double) a / (double) (a - b);
                first = first < 0.0 ? t : first;
                last = t;
                ++crossings;
            }
        }

        ASSERT_GT (crossings, 400);
        EXPECT_NEAR ((double) (crossings - 1) / (last - first) * 44100.0, 440.0, 0.5);

        const auto peak = *std::max_element (s.begin() + onset + 4410, s.end());
        EXPECT_GT (peak, 0.1f);
    }
}

// A second call while the first render runs: the first thread ends before
// the second renders, and the first never reports again.
TEST (EngineRenderThreads, ASecondRenderEndsTheFirstAndOnlyTheSecondReports)
{
    EngineAudioFixture f;
    auto& recorder = addGenerator<ExportRecordingSynth> (f.processor(), "Recorder");
    recorder.slowDown = true;

    // The blocks each render ran as the guard's export thread. A render
    // thread takes its number at its first block (a new thread starts with
    // fresh thread-local storage, while its id may be the ended first
    // thread's again), so that the second render's first blocks, which may
    // come before the call that starts it returns, count as its own.
    std::atomic<int> numRenders { 0 }, blocksOfFirst { 0 }, blocksOfSecond { 0 };
    std::atomic<bool> firstAfterSecond { false };

    recorder.atRenderBlock = [&]
    {
        thread_local const int render = ++numRenders;

        if (render == 1)
        {
            firstAfterSecond = firstAfterSecond.load() || numRenders.load() > 1;
            ++blocksOfFirst;
        }
        else if (render == 2)
        {
            ++blocksOfSecond;
        }
    };

    ASSERT_TRUE (f.compile ("var first = [];\nvar second = [];\n"
                            + noteListCode ("longNotes", 2, 44100 * 20, 60)
                            + noteListCode ("shortNotes", 2, 20000, 60)));

    ASSERT_TRUE (f.run ("Engine.renderAudio(longNotes, function(u) { first.push(u.progress); });").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return f.sizeOf ("first") >= 2; }, 30000)) << "a progress report of the first render";

    ASSERT_TRUE (f.run ("var seenBefore = first.length;\n"
                        "Engine.renderAudio(shortNotes, function(u) { second.push([u.finished, u.progress]); });").wasOk());

    // The first thread rendered its last block before the call returned.
    const auto firstBlocks = blocksOfFirst.load();

    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.eval ("second.length > 0 && second[second.length - 1][0]"); }, 60000))
        << "the second render's final report";
    pumpFor (300);

    EXPECT_EQ (f.eval ("first.length"), f.eval ("seenBefore"));
    EXPECT_EQ (f.eval ("second[0][1]"), juce::var (0.0));

    // The first render never rendered again once the second one had begun.
    EXPECT_EQ (numRenders.load(), 2);
    EXPECT_GT (firstBlocks, 0);
    EXPECT_EQ (blocksOfFirst.load(), firstBlocks);
    EXPECT_FALSE (firstAfterSecond.load());

    // Every block of the second render ran as the guard's export thread
    // (none lost its registration to the first one's clean-up): 12 blocks
    // of pre-roll, 40 of the render, 50 flushed.
    EXPECT_EQ (blocksOfSecond.load(), 12 + 40 + AudioRendererBase::numFlushBlocks);
    EXPECT_EQ (recorder.getRenderThreads().size(), (size_t) (blocksOfFirst.load() + blocksOfSecond.load()));
    EXPECT_EQ (f.processor().getKillStateHandler().getExportThread(), nullptr);
}

// While the host plays, the render holds it silent; afterwards it plays on.
TEST (EngineRenderThreads, TheHostStaysSilentWhileTheRenderHoldsTheAudio)
{
    EngineAudioFixture f;
    auto& recorder = addGenerator<ExportRecordingSynth> (f.processor(), "Recorder");
    recorder.slowDown = true;

    ProcessorHost host (f.processor());
    std::atomic<int> audibleAtFirst { -1 }, audibleAtLatest { -1 };

    recorder.atRenderBlock = [&]
    {
        if (audibleAtFirst.load() < 0)
            audibleAtFirst = host.numAudibleBlocks.load();

        audibleAtLatest = host.numAudibleBlocks.load();
    };

    host.start();
    ASSERT_TRUE (host.waitUntilRunning());
    ASSERT_TRUE (pumpUntil ([&] { return host.numAudibleBlocks.load() > 5; }, 10000)) << "the host's audible blocks";

    ASSERT_TRUE (f.compile (juce::String (recordReports) + noteListCode ("notes", 2, 44100, 60)));
    ASSERT_TRUE (f.run ("Engine.renderAudio(notes, onRender);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return f.eval ("channels.length") == juce::var (2); }, 60000)) << "the final report";

    EXPECT_GE (audibleAtFirst.load(), 0);
    EXPECT_EQ (audibleAtLatest.load(), audibleAtFirst.load()) << "audible host blocks while rendering";

    const auto before = host.numAudibleBlocks.load();
    ASSERT_TRUE (host.waitUntilPlayingAgain());
    EXPECT_TRUE (pumpUntil ([&] { return host.numAudibleBlocks.load() > before + 5; }, 10000)) << "audible blocks after";
    host.stop();
}

} // namespace
} // namespace vantor::test
