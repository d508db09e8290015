// The buffer preview through the real processor: a previewed tone reaches
// the host's blocks at the buffer's rate, fades out after a stop and ends by
// itself; listeners hear of each start and stop; long buffers start on the
// sample-loading thread. And the marker that tells code whether it runs
// inside the block being rendered.

#include "frontend/controller/BufferPreview.h"
#include "frontend/threads/KillStateHandler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using test::HostBlock;
using ThreadKind = MainController::KillStateHandler::ThreadKind;

juce::AudioSampleBuffer silence (int numSamples)
{
    juce::AudioSampleBuffer b (1, numSamples);
    b.clear();
    return b;
}

juce::AudioSampleBuffer sine (int numChannels, int numSamples, double frequency, double sampleRate)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));

    return b;
}

struct RecordingListener : public BufferPreviewListener
{
    explicit RecordingListener (MainController& m) : mc (m) {}

    void previewStateChanged (bool isPlaying, juce::AudioSampleBuffer buffer) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back ({ isPlaying, buffer.getNumSamples(), mc.getKillStateHandler().getCurrentThreadKind() });
    }

    struct Event
    {
        bool isPlaying;
        int numSamples;
        ThreadKind thread;

        bool operator== (const Event& other) const
        {
            return isPlaying == other.isPlaying && numSamples == other.numSamples && thread == other.thread;
        }
    };

    std::vector<Event> take()
    {
        const std::lock_guard<std::mutex> sl (lock);
        auto e = events;
        events.clear();
        return e;
    }

    size_t size()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return events.size();
    }

    MainController& mc;
    std::mutex lock;
    std::vector<Event> events;
};

struct BufferPreview : public ::testing::Test
{
    BufferPreview()
    {
        processor->prepareToPlay (44100.0, 512);
        processor->addPreviewListener (&listener);
        listener.take();
    }

    ~BufferPreview() override { processor->removePreviewListener (&listener); }

    HostBlock render()
    {
        HostBlock b (512, 0.0f);
        processor->processBlock (b.audio, b.midi);
        return b;
    }

    std::unique_ptr<FrontendProcessor> processor = test::createProcessor();
    RecordingListener listener { *processor };
};

using Event = RecordingListener::Event;

//==============================================================================
TEST_F (BufferPreview, APreviewedToneIsHeardAndFadesOutAfterAStop)
{
    const auto tone = sine (2, 44100, 1000.0, 44100.0);
    processor->setBufferToPlay (tone, 44100.0);

    EXPECT_EQ (listener.take(), (std::vector<Event> { { true, 44100, ThreadKind::Message } }));
    EXPECT_EQ (processor->getPreviewBufferPosition(), 0);

    // At the host's rate the blocks carry the buffer sample for sample.
    int crossings = 0;
    float last = 0.0f;

    for (int block = 0; block < 20; ++block)
    {
        const auto b = render();

        for (int i = 0; i < 512; ++i)
        {
            const auto v = b.audio.getSample (0, i);
            ASSERT_NEAR (v, tone.getSample (0, block * 512 + i), 1.0e-6f) << block << " " << i;
            ASSERT_EQ (v, b.audio.getSample (1, i));

            if ((block > 0 || i > 0) && (v >= 0.0f) != (last >= 0.0f))
                ++crossings;

            last = v;
        }
    }

    // 1 kHz: two crossings per millisecond.
    EXPECT_NEAR (crossings, 20 * 512 / 44.1 * 2.0, 4.0);
    EXPECT_EQ (processor->getPreviewBufferPosition(), 20 * 512);

    processor->stopBufferToPlay();
    EXPECT_TRUE (listener.take().empty());

    // Every block is a quarter quieter than the one before, until the gain
    // is below 0.001 and the preview ends.
    std::vector<float> peaks;

    for (int block = 0; block < 40; ++block)
        peaks.push_back (render().audio.getMagnitude (0, 0, 512));

    for (size_t i = 1; i < 8; ++i)
        EXPECT_LT (peaks[i], peaks[i - 1] * 0.9f) << i;

    EXPECT_GT (peaks[0], 0.3f);
    EXPECT_EQ (processor->getPreviewBufferPosition(), -1);
    EXPECT_EQ (peaks.back(), 0.0f);
    EXPECT_LT (std::count_if (peaks.begin(), peaks.end(), [] (float p) { return p > 0.0f; }), 30);

    // The end is told on the message thread, with the emptied buffer.
    ASSERT_TRUE (test::pumpUntil ([&] { return listener.size() > 0; }));
    EXPECT_EQ (listener.take(), (std::vector<Event> { { false, 0, ThreadKind::Message } }));
}

TEST_F (BufferPreview, TheBuffersRateSetsTheSpeedAndAShortPreviewEndsByItself)
{
    struct Case
    {
        double rate;
        int positionAfterOneBlock;
    };

    // A rate of 0 or less, or no number, plays at the host's rate; a huge one
    // plays the first sample and ends.
    const Case cases[] = { { 44100.0, 512 },
                           { 22050.0, 256 },
                           { 88200.0, 1024 },
                           { 0.0, 512 },
                           { -1.0, 512 },
                           { std::numeric_limits<double>::quiet_NaN(), 512 },
                           { std::numeric_limits<double>::infinity(), 512 },
                           { 1.0e300, -1 } };

    for (const auto& c : cases)
    {
        processor->setBufferToPlay (sine (1, 4000, 1000.0, 44100.0), c.rate);
        render();
        EXPECT_EQ (processor->getPreviewBufferPosition(), c.positionAfterOneBlock) << c.rate;
    }

    listener.take();

    // A mono preview plays on the first channel only, and stops at its end.
    processor->setBufferToPlay (sine (1, 700, 1000.0, 44100.0), 44100.0);
    const auto first = render();
    const auto second = render();

    EXPECT_GT (first.audio.getMagnitude (0, 0, 512), 0.3f);
    EXPECT_EQ (first.audio.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_GT (second.audio.getMagnitude (0, 0, 188), 0.0f);
    EXPECT_EQ (second.audio.getMagnitude (0, 188, 324), 0.0f);
    EXPECT_EQ (processor->getPreviewBufferPosition(), -1);
    EXPECT_EQ (render().audio.getMagnitude (0, 0, 512), 0.0f);

    ASSERT_TRUE (test::pumpUntil ([&] { return listener.size() > 1; }));
    EXPECT_EQ (listener.take(), (std::vector<Event> { { true, 700, ThreadKind::Message }, { false, 0, ThreadKind::Message } }));
}

TEST_F (BufferPreview, ListenersHearTheStateWhenAddedAndEveryStartAndStop)
{
    RecordingListener late (*processor);

    // While idle: nothing plays, a stop does nothing.
    processor->addPreviewListener (&late);
    EXPECT_EQ (late.take(), (std::vector<Event> { { false, 0, ThreadKind::Message } }));
    processor->stopBufferToPlay();
    EXPECT_TRUE (listener.take().empty());

    processor->setBufferToPlay (sine (2, 3000, 1000.0, 44100.0), 44100.0);
    EXPECT_EQ (late.take(), (std::vector<Event> { { true, 3000, ThreadKind::Message } }));

    // Adding it again tells it again but keeps one entry.
    processor->addPreviewListener (&late);
    EXPECT_EQ (late.take(), (std::vector<Event> { { true, 3000, ThreadKind::Message } }));

    // The first stop fades, the second tells "stopped" at once.
    processor->stopBufferToPlay();
    EXPECT_TRUE (late.take().empty());
    processor->stopBufferToPlay();
    EXPECT_EQ (late.take(), (std::vector<Event> { { false, 3000, ThreadKind::Message } }));
    EXPECT_EQ (listener.take(), (std::vector<Event> { { true, 3000, ThreadKind::Message }, { false, 3000, ThreadKind::Message } }));

    // A removed listener and a deleted one hear nothing more.
    processor->removePreviewListener (&late);

    {
        RecordingListener gone (*processor);
        processor->addPreviewListener (&gone);
    }

    processor->setBufferToPlay (sine (2, 100, 1000.0, 44100.0), 44100.0);
    EXPECT_TRUE (late.take().empty());
    EXPECT_EQ (listener.take().size(), 1u);

    // A new preview that starts before the end of the last one is told: the
    // new one plays on.
    render();
    processor->setBufferToPlay (sine (2, 5000, 1000.0, 44100.0), 44100.0);
    test::pumpFor (100);
    EXPECT_EQ (listener.take(), (std::vector<Event> { { true, 5000, ThreadKind::Message } }));
    EXPECT_EQ (processor->getPreviewBufferPosition(), 0);
}

TEST_F (BufferPreview, ACallerFunctionIsKeptUntilThePreviewStops)
{
    auto witness = std::make_shared<int> (0);

    processor->setBufferToPlay (sine (2, 3000, 1000.0, 44100.0), 44100.0, [witness] {});
    EXPECT_EQ (witness.use_count(), 2);

    processor->stopBufferToPlay();
    EXPECT_EQ (witness.use_count(), 1);

    // One that ends by itself lets go on the message thread.
    processor->setBufferToPlay (sine (2, 100, 1000.0, 44100.0), 44100.0, [witness] {});
    render();
    EXPECT_EQ (witness.use_count(), 2);
    ASSERT_TRUE (test::pumpUntil ([&] { return witness.use_count() == 1; }));
}

//==============================================================================
using BufferPreviewThreads = BufferPreview;

TEST_F (BufferPreviewThreads, ABufferOfMoreThan400000SamplesStartsOnTheSampleLoadingThread)
{
    std::atomic<bool> running { true };

    std::thread host ([&]
    {
        while (running.load())
        {
            HostBlock b (512, 0.0f);
            processor->processBlock (b.audio, b.midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    auto& guard = processor->getKillStateHandler();
    ASSERT_TRUE (test::pumpUntil ([&] { return guard.isInitialised() && guard.isAudioRunning(); }));

    processor->setBufferToPlay (silence (400000), 44100.0);
    EXPECT_EQ (listener.take(), (std::vector<Event> { { true, 400000, ThreadKind::Message } }));

    // The loading thread may start it before this call returns: the thread
    // its start is told on shows where it ran.
    processor->setBufferToPlay (silence (400001), 44100.0);

    ASSERT_TRUE (test::pumpUntil ([&] { return listener.size() > 0; }, 20000));
    EXPECT_EQ (listener.take(), (std::vector<Event> { { true, 400001, ThreadKind::SampleLoading } }));

    // It plays once audio runs again.
    EXPECT_TRUE (test::pumpUntil ([&] { return processor->getPreviewBufferPosition() > 0; }, 20000));

    running = false;
    host.join();
}

// A listener removed (and then deleted) on one thread while another thread
// tells the listeners: the removal waits for the call that runs.
TEST_F (BufferPreviewThreads, ARemovalWaitsForTheCallThatRuns)
{
    struct BlockingListener : public BufferPreviewListener
    {
        void previewStateChanged (bool, juce::AudioSampleBuffer) override
        {
            entered.signal();
            released = release.wait (10000);
            removedWhileInside = removed.load();
        }

        juce::WaitableEvent entered, release;
        std::atomic<bool> removed { false };
        bool released = false, removedWhileInside = false;
    };

    auto blocking = std::make_unique<BlockingListener>();
    auto* l = blocking.get();

    // Added while idle: its first call (the state) comes and returns here.
    l->release.signal();
    processor->addPreviewListener (l);
    l->entered.reset();

    std::thread teller ([&] { processor->setBufferToPlay (silence (1000), 44100.0); });
    ASSERT_TRUE (l->entered.wait (10000)) << "the start notice on the teller thread";

    std::thread remover ([&]
    {
        processor->removePreviewListener (l);
        l->removed = true;
    });

    // The remover has had its chance to go past a call that runs.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    l->release.signal();

    teller.join();
    remover.join();

    EXPECT_TRUE (l->released) << "the test's release";
    EXPECT_FALSE (l->removedWhileInside);
    EXPECT_TRUE (l->removed.load());
    blocking.reset();
}

//==============================================================================
// A generator that asks the controller during its block.
struct InsideProbe : public test::RecordingSynth
{
    using RecordingSynth::RecordingSynth;

    void renderNextBlockWithModulators (juce::AudioSampleBuffer& out, const VantorEventBuffer& events) override
    {
        insideOnRenderingThread.push_back (getMainController()->isInsideAudioRendering());

        bool elsewhere = true;
        std::thread other ([&] { elsewhere = getMainController()->isInsideAudioRendering(); });
        other.join();
        insideOnOtherThread.push_back (elsewhere);

        RecordingSynth::renderNextBlockWithModulators (out, events);
    }

    std::vector<bool> insideOnRenderingThread, insideOnOtherThread;
};

TEST (AudioRenderingMarkerThreads, OnlyTheRenderingThreadIsInsideAndOnlyDuringTheBlock)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    auto& probe = test::addGenerator<InsideProbe> (*processor, "Probe");

    EXPECT_FALSE (processor->isInsideAudioRendering());

    for (int i = 0; i < 2; ++i)
    {
        HostBlock b (512, 0.0f);
        processor->processBlock (b.audio, b.midi);
    }

    EXPECT_EQ (probe.insideOnRenderingThread, (std::vector<bool> { true, true }));
    EXPECT_EQ (probe.insideOnOtherThread, (std::vector<bool> { false, false }));
    EXPECT_FALSE (processor->isInsideAudioRendering());
}

} // namespace
} // namespace vantor
