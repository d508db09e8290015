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

// Hears the pending content change at the message thread's tick and then,
// once a resize on another thread has taken the write side of the data lock,
// reads the buffer as a node's data slot does when told of a change (it
// waits for the writer to let go; here within a deadline). The resize tells
// its listeners of the redirect under that write side: there it holds on
// until the tick's listener has found the buffer being written, so that the
// two always meet.
struct TickReader : public ComplexDataUIUpdaterBase::EventListener
{
    explicit TickReader (SimpleRingBuffer& b) : buffer (b) {}

    void onComplexDataEvent (EventType type, juce::var) override
    {
        auto& lock = buffer.getDataLock();

        if (type == EventType::ContentRedirected)
        {
            ++redirects;

            if (lock.isWriteLockedByCurrentThread())
                ++redirectsUnderTheWriteSide;

            if (inTickDelivery && ! test::waitFor ([&] { return readKeptOut.load(); }))
                resizeFailure = "the tick's listener never tried to read while the resize held the write side";

            return;
        }

        if (type != EventType::ContentChange || ! armed.exchange (false))
            return;

        inTickDelivery = true;

        if (! test::waitFor ([&] { return lock.getWriterThreadId() != 0; }))
        {
            failure = "the resizing thread never took the write side of the data lock";
        }
        else if (! test::waitFor ([&]
                 {
                     if (! lock.tryEnterRead())
                     {
                         readKeptOut = true;
                         return false;
                     }

                     lock.exitRead();
                     return true;
                 }))
        {
            failure = "the tick's listener waited in vain to read while the resize held the write side "
                      "(the resize waits for the updater, whose lock the tick holds)";
        }

        readDone = true;
    }

    SimpleRingBuffer& buffer;
    std::atomic<bool> armed { false }, inTickDelivery { false }, readKeptOut { false }, readDone { false };
    std::atomic<int> redirects { 0 }, redirectsUnderTheWriteSide { 0 };
    juce::String failure, resizeFailure;
};

// The message thread's tick delivers a pending change to a listener that
// reads the buffer, while a preparing thread resizes it: the two meet in the
// order that used to make each wait for the other (the resize holding the
// data lock and waiting for the updater, the tick's delivery holding the
// updater and waiting for the data lock). Both get through, and the resize
// still tells its listeners while no writer can write.
TEST (SimpleRingBufferThreads, AResizeMeetingTheTicksDeliveryToAReadingListenerGetsThrough)
{
    PooledUIUpdater updater;
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setGlobalUIUpdater (&updater);
    rb->setRingBufferSize (1, 1024);

    TickReader reader (*rb);
    rb->getUpdater().addEventListener (&reader);

    std::atomic<bool> resized { false };
    juce::String resizerFailure;

    std::thread preparing ([&]
    {
        if (! test::waitFor ([&] { return reader.inTickDelivery.load(); }))
        {
            resizerFailure = "the tick never delivered the pending content change";
            return;
        }

        rb->setRingBufferSize (2, 2048);
        resized = true;
    });

    reader.armed = true;
    rb->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, 0);

    const auto finished = test::pumpUntil ([&] { return reader.readDone.load() && resized.load(); });
    preparing.join();

    EXPECT_TRUE (finished) << "waited for the tick's read and the resize to end";
    EXPECT_EQ (resizerFailure, juce::String());
    EXPECT_EQ (reader.failure, juce::String());
    EXPECT_EQ (reader.resizeFailure, juce::String());
    EXPECT_TRUE (reader.readKeptOut.load());
    EXPECT_EQ (rb->getWriteBuffer().getNumChannels(), 2);
    EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 2048);
    EXPECT_GT (reader.redirects.load(), 0);
    EXPECT_EQ (reader.redirectsUnderTheWriteSide.load(), reader.redirects.load());

    rb->getUpdater().removeEventListener (&reader);
}

// A writer that switches its period and asks for the visible length and
// the ring's size properties while the message thread reads the ring and
// resizes it: the size queries and the period's positions are shared with
// the resizing and reading thread.
TEST (SimpleRingBufferThreads, PeriodAndSizeQueriesRunWhileTheRingIsReadAndResized)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setRingBufferSize (1, 4096);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    test::StartGate gate;

    std::thread writer ([&]
    {
        std::vector<float> block (64, 0.25f);
        const float* channels[] = { block.data() };
        auto object = rb->getPropertyObject();

        gate.arriveAndWait();

        while (! stop.load())
        {
            rb->setWritePeriod (rounds.load() % 2 == 0 ? 300.0 : -1.0);
            rb->write (channels, 1, 64);

            const auto visible = rb->getVisibleLength();
            const auto length = (int) object->getProperty ("BufferLength");
            const auto numChannels = (int) object->getProperty ("NumChannels");

            if (visible < 0 || length < 0 || numChannels < 0)
                break;

            ++rounds;
        }
    });

    ASSERT_TRUE (gate.openWhenArrived (1));

    const int sizes[] = { 512, 8192, 1024, 4096 };
    juce::AudioSampleBuffer target (2, 8192);

    for (int round = 0; round < 200; ++round)
    {
        rb->setRingBufferSize (1 + round % 2, sizes[round % 4]);
        rb->read (target);
    }

    const auto wrote = test::waitFor ([&] { return rounds.load() > 100; });
    stop = true;
    writer.join();

    EXPECT_TRUE (wrote);
    EXPECT_GT (rb->getVisibleLength(), 0);
    EXPECT_EQ ((int) rb->getProperty ("BufferLength"), rb->getWriteBuffer().getNumSamples());
}

} // namespace
} // namespace vantor
