// The audio thumbnail's loading thread: a thumbnail deleted while its thread
// decodes, reduces and computes a spectrogram, a run restarted before and
// after it decoded a reader, and a source set from another thread while a
// background run is going.

#include "ui/views/audio/VantorAudioThumbnail.h"

#include "ui/data/VariantBuffer.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vantor
{
namespace
{

juce::var makeBuffer (int n, float (*f) (int))
{
    auto* b = new VariantBuffer (n);

    for (int i = 0; i < n; ++i)
        b->getWritePointer()[i] = f (i);

    return juce::var (b);
}

float noise (int i) { return (float) std::sin (i * 0.0137) * (float) std::cos (i * 0.000071); }

// Runs the message loop until the condition holds (10 s at most).
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const test::Deadline deadline (timeoutMs);

    while (! condition())
    {
        if (deadline.hasPassed())
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

// A stereo reader of generated samples that notes its reads.
struct GeneratingReader : public juce::AudioFormatReader
{
    GeneratingReader (juce::int64 length, std::atomic<int>& readsToCount) : juce::AudioFormatReader (nullptr, "generating"), reads (readsToCount)
    {
        lengthInSamples = length;
        numChannels = 2;
        sampleRate = 8000.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int num) override
    {
        ++reads;

        for (int c = 0; c < numDest; ++c)
            if (auto* d = reinterpret_cast<float*> (dest[c]))
                for (int i = 0; i < num; ++i)
                    d[startOffset + i] = noise ((int) (start + i));

        return true;
    }

    std::atomic<int>& reads;
};

// Counts the broadcasts of a thumbnail's decoded channels.
struct BroadcastCounter
{
    void listenTo (VantorAudioThumbnail& th)
    {
        th.sampleBroadcaster.addListener (*this, [] (BroadcastCounter& r, const juce::var&, const juce::var&) { ++r.calls; }, false);
    }

    int calls = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE (BroadcastCounter)
};

} // namespace

// Ten minutes of stereo at 8 kHz (4.8 million samples a channel), decoded
// from a reader, with a spectrogram: deleting the thumbnail at different
// points of the run returns once the thread has ended (ASan sees any use of
// the deleted object).
TEST (VantorAudioThumbnailThreads, DeletingWhileTheThreadWorksWaitsForItsEnd)
{
    constexpr juce::int64 tenMinutes = 10 * 60 * 8000;

    // 74 blocks of 65536 samples: the last deletion comes while the
    // spectrogram or the reduction runs.
    for (const int readsBeforeDeleting : { 1, 20, 74 })
    {
        std::atomic<int> reads { 0 };
        auto th = std::make_unique<VantorAudioThumbnail>();
        th->setSize (1000, 100);
        th->setSpectrumAndWaveformAlpha (1.0f, 1.0f);
        th->setReader (std::make_unique<GeneratingReader> (tenMinutes, reads));

        ASSERT_TRUE (pumpUntil ([&] { return reads.load() >= readsBeforeDeleting || ! th->isClear(); }))
            << "waited for the loading thread to decode " << readsBeforeDeleting << " blocks";

        const auto start = std::chrono::steady_clock::now();
        th.reset();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

        // Reported, not asserted: the figure depends on the machine's load.
        std::printf ("deleting after %d reads took %lld ms\n", readsBeforeDeleting, (long long) ms);

        const auto readsAtEnd = reads.load();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (reads.load(), readsAtEnd) << "nothing reads once the thumbnail is gone";
    }
}

// A resize while the thread decodes a reader restarts the run: the reader
// goes back to the next run, which decodes it whole and shows it.
TEST (VantorAudioThumbnailThreads, AReaderInterruptedByAResizeIsDecodedByTheNextRun)
{
    constexpr juce::int64 oneMinute = 60 * 8000;
    std::atomic<int> reads { 0 };

    BroadcastCounter receiver;

    VantorAudioThumbnail th;
    th.setSize (300, 100);
    receiver.listenTo (th);
    th.setReader (std::make_unique<GeneratingReader> (oneMinute, reads));

    ASSERT_TRUE (pumpUntil ([&] { return reads.load() >= 2 || ! th.isClear(); })) << "waited for the decoding to start";
    th.setSize (400, 100);

    ASSERT_TRUE (pumpUntil ([&] { return receiver.calls > 0 && ! th.isClear() && ! th.isLoadingThreadRunning(); }))
        << "waited for the reader's channels";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (receiver.calls, 1);
    ASSERT_NE (VariantBuffer::getBuffer (th.getLeftBuffer()), nullptr);
    EXPECT_EQ (VariantBuffer::getBuffer (th.getLeftBuffer())->getNumSamples(), (int) oneMinute);
    EXPECT_NEAR (th.getLeftWaveform().getBounds().getWidth(), 400.0f, 1e-3);
}

namespace
{
// A thumbnail whose spectrogram, computed on the loading thread after the
// reader's channels were installed, holds there until that thread is told
// to exit (a restart or the destructor): the run is stopped after its
// decoding, at a point the test knows.
struct HeldAfterDecoding : public VantorAudioThumbnail
{
    double mapFrequencyPosition (double x) const override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread() && ! reached.exchange (true))
        {
            const test::Deadline deadline (10000);
            auto* self = juce::Thread::getCurrentThread();

            while (self != nullptr && ! self->threadShouldExit() && ! deadline.hasPassed())
                std::this_thread::yield();
        }

        return Spectrum2D::Holder::defaultFrequencyPosition (x);
    }

    mutable std::atomic<bool> reached { false };
};
} // namespace

// A run stopped after it installed the decoded channels (here a restart for
// a new size) hands no reader back: the next run reduces the channels it
// finds, and the reader is read and broadcast once.
TEST (VantorAudioThumbnailThreads, AReaderIsDecodedOnceWhenARunStopsAfterInstallingItsChannels)
{
    constexpr juce::int64 oneMinute = 60 * 8000;
    constexpr int blocks = (int) ((oneMinute + 65535) / 65536);
    std::atomic<int> reads { 0 };

    BroadcastCounter receiver;

    HeldAfterDecoding th;
    th.setSize (300, 100);
    th.setSpectrumAndWaveformAlpha (1.0f, 1.0f);
    receiver.listenTo (th);
    th.setReader (std::make_unique<GeneratingReader> (oneMinute, reads));

    ASSERT_TRUE (pumpUntil ([&] { return th.reached.load(); })) << "waited for the run to reach the spectrogram";
    ASSERT_EQ (reads.load(), blocks) << "the reader was decoded whole before the spectrogram";

    // Restarts the thread: the held run is told to exit and stops.
    th.setSize (400, 100);

    // The restarted run reduces a minute of channels and draws its
    // spectrogram: slow in the sanitizer builds on a loaded machine.
    ASSERT_TRUE (pumpUntil ([&] { return ! th.isClear() && ! th.isLoadingThreadRunning() && receiver.calls > 0; }, 30000))
        << "waited for the restarted run's result";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (reads.load(), blocks) << "no second decoding";
    EXPECT_EQ (receiver.calls, 1) << "the channels are broadcast once";
    EXPECT_NEAR (th.getLeftWaveform().getBounds().getWidth(), 400.0f, 1e-3);
    EXPECT_TRUE (th.getSpectrumImage().isValid());
}

// A small source set on another thread (reduced there) while the loading
// thread reduces a large one: the small one's result stays, whichever run
// ends last.
TEST (VantorAudioThumbnailThreads, ASourceSetOnAnotherThreadWinsOverTheRunningOne)
{
    for (int round = 0; round < 4; ++round)
    {
        VantorAudioThumbnail th;
        th.setSize (400, 100);
        th.setSpectrumAndWaveformAlpha (1.0f, 1.0f);

        const auto large = makeBuffer (1000000, noise);
        const auto small = makeBuffer (1000, [] (int) { return 0.25f; });

        th.setBuffer (44100.0, large, {});
        ASSERT_TRUE (pumpUntil ([&] { return th.isLoadingThreadRunning() || ! th.isClear(); })) << "waited for the background run";

        std::thread setter ([&] { th.setBuffer (44100.0, small, {}); });
        setter.join();

        ASSERT_TRUE (pumpUntil ([&] { return ! th.isLoadingThreadRunning() && ! th.isClear(); })) << "waited for the runs to end";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // The small source is constant: a flat line at half height.
        EXPECT_EQ (th.getLeftBuffer().getObject(), small.getObject());
        EXPECT_EQ (th.getLeftWaveform().getBounds(), juce::Rectangle<float> (0.0f, 50.0f, 400.0f, 0.0f)) << round;
    }
}

} // namespace vantor
