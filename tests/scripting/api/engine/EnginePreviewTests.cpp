// Engine.playBuffer: buffers played through the processor's output blocks
// (rendered here, with the message thread's ticks between them), the
// position reports, a preview replaced by another, stereo pairs from
// arrays and buffers of different lengths.

#include "scripting/api/engine/EnginePreviewHandler.h"
#include "tests/scripting/api/engine/EngineAudioSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vantor::test
{
namespace
{

const char* const recordCalls = "var calls = [];\n"
                                "var others = [];\n"
                                "function onPreview(isPlaying, position) { calls.push([isPlaying, position]); }\n"
                                "function onOther(isPlaying, position) { others.push([isPlaying, position]); }\n";

// A Buffer of a tone: amplitude `level`, `step` radians per sample.
juce::var tone (int numSamples, float level, float step)
{
    auto* b = new VariantBuffer (numSamples);

    for (int i = 0; i < numSamples; ++i)
        b->getWritePointer()[i] = level * std::sin (step * (float) i);

    return juce::var (b);
}

const float* samples (const juce::var& buffer)
{
    return VariantBuffer::getBuffer (buffer)->getReadPointer();
}

struct PreviewFixture : public EngineAudioFixture
{
    // An interface is open, so that the pooled updater's ticks run (they
    // rest otherwise, 500 ms after the processor was built).
    explicit PreviewFixture (bool withInterface = true) : interfaceOpen (withInterface)
    {
        if (interfaceOpen)
            processor().incActiveEditors();

        EXPECT_TRUE (compile (recordCalls));
    }

    ~PreviewFixture()
    {
        if (interfaceOpen)
            processor().decActiveEditors();
    }

    const bool interfaceOpen;

    // One host block of silence through the processor.
    HostBlock render (int numSamples = 512)
    {
        HostBlock b (numSamples, 0.0f);
        processor().processBlock (b.audio, b.midi);
        return b;
    }

    // Renders blocks, each followed by 35 ms of the message thread, until
    // the preview stopped; the output of both channels in order.
    std::array<std::vector<float>, 2> renderUntilIdle (int maxBlocks = 100)
    {
        std::array<std::vector<float>, 2> out;

        for (int i = 0; i < maxBlocks && processor().getPreviewBufferPosition() >= 0; ++i)
        {
            const auto b = render();

            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), b.audio.getReadPointer (c), b.audio.getReadPointer (c) + 512);

            pumpFor (35);
        }

        return out;
    }

    bool waitForFinalCall (const char* arrayName)
    {
        return pumpUntil ([&]
        {
            return (bool) eval (juce::String (arrayName) + ".length > 0 && ! " + arrayName + "[" + arrayName + ".length - 1][0]");
        }, 10000);
    }
};

TEST (EnginePreview, NothingToPlayPlaysNothingAndCallsNothing)
{
    PreviewFixture f;
    f.setGlobal ("empty", juce::var (new VariantBuffer (0)));

    ASSERT_TRUE (f.run ("Engine.playBuffer(empty, onPreview, 44100);\n"
                        "Engine.playBuffer([], onPreview, 44100);\n"
                        "Engine.playBuffer([empty, empty], onPreview, 44100);\n"
                        "Engine.playBuffer([1, \"a\"], onPreview, 44100);\n"
                        "Engine.playBuffer(5, onPreview, 44100);\n").wasOk());

    EXPECT_EQ (f.processor().getPreviewBufferPosition(), -1);
    ASSERT_NE (f.engine()->getPreviewHandler(), nullptr);
    EXPECT_FALSE (f.engine()->getPreviewHandler()->hasCurrentJob());

    f.render();
    pumpFor (200);
    EXPECT_EQ (f.sizeOf ("calls"), 0);
}

struct PlayCase
{
    const char* call;
    double rate;
    int leftSource, rightSource; // indices of the globals a, b, c
    int length;
};

// Mono in both channels, a pair, the first two of three, a shorter second
// buffer (played at its length), and the rates that mean the output's.
TEST (EnginePreview, BuffersPlayThroughTheOutputAtTheirLevelAndReportTheirPosition)
{
    const PlayCase cases[] = {
        { "Engine.playBuffer(a, onPreview, 44100);", 44100.0, 0, 0, 6000 },
        { "Engine.playBuffer([a, b], onPreview, 0);", 0.0, 0, 1, 6000 },
        { "Engine.playBuffer([a, b, c], onPreview, -1);", -1.0, 0, 1, 6000 },
        { "Engine.playBuffer([a, c], onPreview, 44100);", 44100.0, 0, 2, 2500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        PreviewFixture f;
        const juce::var sources[] = { tone (6000, 0.5f, 0.05f), tone (6000, 0.25f, 0.11f), tone (2500, 0.125f, 0.3f) };
        f.setGlobal ("a", sources[0]);
        f.setGlobal ("b", sources[1]);
        f.setGlobal ("c", sources[2]);

        ASSERT_TRUE (f.run (c.call).wasOk());
        ASSERT_EQ (f.processor().getPreviewBufferPosition(), 0);

        const auto out = f.renderUntilIdle();
        ASSERT_GE ((int) out[0].size(), c.length);

        const float* expected[] = { samples (sources[c.leftSource]), samples (sources[c.rightSource]) };

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < c.length; ++i)
                ASSERT_NEAR (out[(size_t) ch][(size_t) i], expected[ch][i], 1.0e-6f) << "channel " << ch << ", sample " << i;

            for (size_t i = (size_t) c.length; i < out[(size_t) ch].size(); ++i)
                ASSERT_EQ (out[(size_t) ch][i], 0.0f) << "channel " << ch << ", sample " << i << " after the end";
        }

        ASSERT_TRUE (f.waitForFinalCall ("calls")) << "the final call";
        pumpFor (100);

        // Reports while it plays (one per tick, the position as a share of
        // the length, growing), then one (false, 1.0).
        const auto calls = f.copyOf ("calls");
        ASSERT_GE (calls.size(), 3);

        for (int i = 0; i + 1 < calls.size(); ++i)
        {
            EXPECT_EQ (calls[i][0], juce::var (true)) << i;
            EXPECT_GT ((double) calls[i][1], 0.0) << i;
            EXPECT_LE ((double) calls[i][1], 1.0) << i;

            if (i > 0)
                EXPECT_GE ((double) calls[i][1], (double) calls[i - 1][1]) << i;
        }

        EXPECT_EQ (calls[calls.size() - 1][0], juce::var (false));
        EXPECT_EQ ((double) calls[calls.size() - 1][1], 1.0);
    }
}

TEST (EnginePreview, ASecondPreviewStopsTheFirstAndOnlyItReports)
{
    PreviewFixture f;
    f.setGlobal ("longTone", tone (44100 * 10, 0.5f, 0.05f));
    f.setGlobal ("shortTone", tone (3000, 0.25f, 0.11f));

    ASSERT_TRUE (f.run ("Engine.playBuffer(longTone, onOther, 44100);").wasOk());

    for (int i = 0; i < 4; ++i)
    {
        f.render();
        pumpFor (35);
    }

    ASSERT_TRUE (pumpUntil ([&] { return f.sizeOf ("others") > 0; }, 5000)) << "a report of the first preview";

    // A report of the first queued now is withdrawn with its job.
    ASSERT_TRUE (f.run ("var othersBefore = others.length;\n"
                        "Engine.playBuffer(shortTone, onPreview, 44100);").wasOk());

    const auto out = f.renderUntilIdle();
    ASSERT_GE (out[0].size(), 3000u);

    const auto* expected = samples (f.module.global ("shortTone"));

    for (int i = 0; i < 3000; ++i)
        ASSERT_NEAR (out[1][(size_t) i], expected[i], 1.0e-6f) << i;

    ASSERT_TRUE (f.waitForFinalCall ("calls")) << "the second preview's final call";
    pumpFor (150);

    EXPECT_EQ (f.eval ("others.length"), f.eval ("othersBefore"));
    EXPECT_EQ (f.eval ("calls[calls.length - 1][1]"), juce::var (1.0));

    const auto calls = f.copyOf ("calls");
    int stops = 0;

    for (int i = 0; i < calls.size(); ++i)
        stops += calls[i][0] == juce::var (false) ? 1 : 0;

    EXPECT_EQ (stops, 1);
}

// Without an interface the pooled updater rests: no position reports, but
// the end is told all the same.
TEST (EnginePreview, TheEndIsToldAlsoWhileTheInterfaceTimersRest)
{
    PreviewFixture f (false);
    ASSERT_TRUE (pumpUntil ([&] { return f.processor().areInterfaceTimersSuspended(); }, 10000)) << "the timers' rest";

    f.setGlobal ("a", tone (3000, 0.5f, 0.05f));
    ASSERT_TRUE (f.run ("Engine.playBuffer(a, onPreview, 44100);").wasOk());
    f.renderUntilIdle();

    ASSERT_TRUE (f.waitForFinalCall ("calls")) << "the final call";
    pumpFor (100);
    EXPECT_EQ (f.eval ("calls.length"), juce::var (1));
    EXPECT_EQ (f.eval ("calls[0][1]"), juce::var (1.0));
}

// A call with nothing to play stops the preview: the first starts its
// fade-out, a second during the fade is told at once while the fade still
// runs, and the end of the fade is told once more. Without an interface
// only that last notice can bring the final call.
TEST (EnginePreview, TheEndAfterASecondStopDuringTheFadeIsToldWhileTheInterfaceTimersRest)
{
    PreviewFixture f (false);
    ASSERT_TRUE (pumpUntil ([&] { return f.processor().areInterfaceTimersSuspended(); }, 10000)) << "the timers' rest";

    f.setGlobal ("longTone", tone (44100 * 10, 0.5f, 0.05f));
    ASSERT_TRUE (f.run ("Engine.playBuffer(longTone, onPreview, 44100);").wasOk());
    f.render();

    ASSERT_TRUE (f.run ("Engine.playBuffer([], onPreview, 44100);\n"
                        "Engine.playBuffer([], onPreview, 44100);").wasOk());
    ASSERT_GE (f.processor().getPreviewBufferPosition(), 0) << "the fade-out runs";

    f.renderUntilIdle();
    ASSERT_EQ (f.processor().getPreviewBufferPosition(), -1);

    ASSERT_TRUE (f.waitForFinalCall ("calls")) << "the final call";
    pumpFor (100);
    EXPECT_EQ (f.eval ("calls.length"), juce::var (1));
    EXPECT_EQ (f.eval ("calls[0][1]"), juce::var (1.0));
}

TEST (EnginePreview, DeletingTheEngineStopsItsPreview)
{
    PreviewFixture f;
    f.setGlobal ("longTone", tone (44100 * 10, 0.5f, 0.05f));
    ASSERT_TRUE (f.run ("Engine.playBuffer(longTone, onPreview, 44100);").wasOk());
    f.render();

    // A new compilation makes a new Engine object; the old one goes, and
    // its preview fades out over some blocks.
    ASSERT_TRUE (f.compile (recordCalls));

    for (int i = 0; i < 100 && f.processor().getPreviewBufferPosition() >= 0; ++i)
    {
        f.render();
        pumpFor (5);
    }

    EXPECT_EQ (f.processor().getPreviewBufferPosition(), -1);
    pumpFor (100);
    EXPECT_EQ (f.sizeOf ("calls"), 0);
}

} // namespace
} // namespace vantor::test
