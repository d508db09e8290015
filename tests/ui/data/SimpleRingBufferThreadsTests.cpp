#include "ui/data/SimpleRingBuffer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using EventType = ComplexDataUIUpdaterBase::EventType;

// Told synchronously while a resize holds the write side of the data lock:
// a write from another thread at that moment must be dropped.
struct ResizeWitness : public ComplexDataUIUpdaterBase::EventListener
{
    explicit ResizeWitness (SimpleRingBuffer& b) : buffer (b) {}

    void onComplexDataEvent (EventType type, juce::var) override
    {
        if (type != EventType::ContentRedirected)
            return;

        ++numResizes;

        std::thread other ([this]
        {
            float value = 1.0f;
            const float* channels[] = { &value };

            if (buffer.write (channels, 1, 1))
                ++writesDuringResize;
        });

        other.join();
    }

    SimpleRingBuffer& buffer;
    int numResizes = 0;
    int writesDuringResize = 0;
};

// An audio-rate writer (blocks of 64 samples, two channels) while the message
// thread delivers the buffer's display events (each one reads the ring into
// the read buffer) and resizes the ring again and again.
TEST (SimpleRingBufferThreads, AWriterRunsWhileTheMessageThreadReadsAndResizes)
{
    PooledUIUpdater updater;
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setGlobalUIUpdater (&updater);
    rb->setRingBufferSize (2, 4096);

    ResizeWitness witness (*rb);
    rb->getUpdater().addEventListener (&witness);

    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 }, dropped { 0 };
    test::StartGate gate;

    std::thread audio ([&]
    {
        std::vector<float> left (64), right (64);
        const float* channels[] = { left.data(), right.data() };
        float phase = 0.0f;

        gate.arriveAndWait();

        while (! stop.load())
        {
            for (size_t i = 0; i < left.size(); ++i)
            {
                phase += 0.01f;
                left[i] = std::sin (phase);
                right[i] = -left[i];
            }

            if (rb->write (channels, 2, 64))
                ++written;
            else
                ++dropped;

            rb->write (0.5, 1);
            std::this_thread::yield();
        }
    });

    ASSERT_TRUE (gate.openWhenArrived (1));

    const int sizes[] = { 512, 8192, 4096, 1024, 131072, 2048 };

    for (int round = 0; round < 30; ++round)
    {
        rb->setRingBufferSize (1 + round % 2, sizes[round % 6]);
        test::pumpFor (5);

        juce::AudioSampleBuffer target (2, 1024);
        rb->read (target);
    }

    ASSERT_TRUE (test::waitFor ([&] { return written.load() > 100; }));
    stop = true;
    audio.join();

    EXPECT_GT (witness.numResizes, 0);
    EXPECT_EQ (witness.writesDuringResize, 0);

    // The last read left the read buffer at the ring's size.
    test::pumpFor (50);
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), rb->getWriteBuffer().getNumSamples());
    EXPECT_EQ (rb->getReadBuffer().getNumChannels(), rb->getWriteBuffer().getNumChannels());

    rb->getUpdater().removeEventListener (&witness);
}

} // namespace
} // namespace vantor
