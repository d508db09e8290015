#include "ui/views/displays/WaveformComponent.h"
#include "ui/data/Table.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// A module with two displays: a ramp of the given size and, at index 1, none.
struct RampSource : public WaveformComponent::Broadcaster
{
    RampSource (PooledUIUpdater* u, int size) : Broadcaster (u), values ((size_t) size)
    {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (float) i / (float) values.size();
    }

    void getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue) override
    {
        if (displayIndex != 0)
            return;

        *tableValues = values.data();
        numValues = (int) values.size();
        normalizeValue = 0.5f;
    }

    int getNumWaveformDisplays() const override { return 2; }

    std::vector<float> values;
};

struct Display : public WaveformComponent::Broadcaster::Listener
{
    explicit Display (int index = 0) : index (index) {}

    int getWaveformDisplayIndex() const override { return index; }

    void waveformTableChanged (const float* v, int n, float norm) override
    {
        ++calls;
        values = v;
        numValues = n;
        normalize = norm;
    }

    int index;
    int calls = 0;
    const float* values = nullptr;
    int numValues = -1;
    float normalize = 0.0f;
};

TEST (WaveformBroadcaster, UpdateHandsEveryDisplayItsTable)
{
    RampSource source (nullptr, 512);
    Display first, second (1);

    source.addWaveformListener (&first);
    source.addWaveformListener (&first); // once only
    source.addWaveformListener (&second);
    EXPECT_EQ (source.getNumWaveformListeners(), 2);

    source.updateData();

    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (first.values, source.values.data());
    EXPECT_EQ (first.numValues, 512);
    EXPECT_EQ (first.normalize, 0.5f);

    // A display index without a table gets the defaults.
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (second.values, nullptr);
    EXPECT_EQ (second.numValues, 0);
    EXPECT_EQ (second.normalize, 1.0f);

    source.removeWaveformListener (&first);
    source.updateData();
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 2);
}

TEST (WaveformBroadcasterThreads, ChangesOfConnectedDataReachDisplaysOnTheNextTick)
{
    PooledUIUpdater updater;
    RampSource source (&updater, 512);
    Display display;
    source.addWaveformListener (&display);

    juce::ReferenceCountedObjectPtr<SampleLookupTable> table (new SampleLookupTable());
    source.connectWaveformUpdaterToComplexUI (table.get(), true);

    // A read position is no change.
    table->getUpdater().sendDisplayIndexMessage (0.3f, juce::sendNotificationSync, true);
    EXPECT_FALSE (source.isWaveformChangePending());

    table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    EXPECT_TRUE (source.isWaveformChangePending());
    ASSERT_TRUE (test::pumpUntil ([&] { return display.calls > 0; }, 10000));
    EXPECT_FALSE (source.isWaveformChangePending());

    // Suspended, a change waits for the resume.
    source.suspendStateChanged (true);
    source.markWaveformChanged();
    test::pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (display.calls, 1);

    source.suspendStateChanged (false);
    ASSERT_TRUE (test::pumpUntil ([&] { return display.calls == 2; }, 10000));

    // Disconnected, the table's changes no longer count.
    source.connectWaveformUpdaterToComplexUI (table.get(), false);
    table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    EXPECT_FALSE (source.isWaveformChangePending());
}

// A new broadcaster draws its values as they are (the identity scale), and
// one resume ends a suspension asked for twice.
TEST (WaveformBroadcasterThreads, ANewBroadcasterPassesValuesThroughAndOneResumeEndsASuspension)
{
    RampSource unticked (nullptr, 16);

    for (auto v : { 0.37f, -2.5f, 0.0f, 1.0e6f })
        EXPECT_EQ (unticked.scaleFunction (v), v);

    // Without an updater there is no tick to start.
    unticked.suspendStateChanged (false);
    EXPECT_FALSE (unticked.isWaveformUpdateSuspended());

    PooledUIUpdater updater;
    RampSource source (&updater, 16);
    Display display;
    source.addWaveformListener (&display);

    source.suspendStateChanged (true);
    source.suspendStateChanged (true);
    source.markWaveformChanged();
    test::pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (display.calls, 0);

    source.suspendStateChanged (false);
    ASSERT_TRUE (test::pumpUntil ([&] { return display.calls == 1; }, 10000)) << "the tick after the resume";
}

// Modules are built on the sample-loading thread while the message thread
// ticks. The display timer's start request reaches the message thread only
// once the broadcaster is built whole: the tick that follows calls a
// complete timer (ThreadSanitizer sees the tick's call race with the rest of
// the construction otherwise).
TEST (WaveformBroadcasterThreads, ABroadcasterBuiltOnAnotherThreadIsTickedOnlyOnceBuilt)
{
    PooledUIUpdater updater;
    std::unique_ptr<RampSource> source;
    std::atomic<bool> finish { false };

    // The builder does nothing more after the construction until the ticks
    // have run: nothing else orders its writes before them.
    std::thread builder ([&]
    {
        source = std::make_unique<RampSource> (&updater, 512);
        test::sleepUntil ([&] { return finish.load(); }, 30000);
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return updater.getNumStartedTimers() == 1; }, 10000));
    test::pumpUntil ([] { return false; }, 200);

    finish.store (true);
    builder.join();

    Display display;
    source->addWaveformListener (&display);
    source->markWaveformChanged();
    ASSERT_TRUE (test::pumpUntil ([&] { return display.calls == 1; }, 10000));
    EXPECT_EQ (display.numValues, 512);
}

TEST (WaveformBroadcaster, ARingBufferDrawsTheFirstTable)
{
    RampSource source (nullptr, 128);
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setRingBufferSize (2, 4096); // a stereo ring becomes one channel of 128

    source.connectWaveformUpdaterToComplexUI (rb.get(), true);

    auto* po = dynamic_cast<WaveformComponent::Broadcaster::BroadcasterPropertyObject*> (rb->getPropertyObject().get());
    ASSERT_NE (po, nullptr);
    EXPECT_EQ (po->getBroadcaster(), &source);
    EXPECT_EQ (rb->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 128);

    struct Case { const char* id; int in, out; bool valid; };
    for (auto c : { Case { "BufferLength", 512, 128, false }, Case { "BufferLength", 128, 128, true },
                    Case { "NumChannels", 2, 1, false }, Case { "Other", 7, 7, true } })
    {
        int v = c.in;
        EXPECT_EQ (po->validateInt (juce::Identifier (c.id), v), c.valid) << c.id;
        EXPECT_EQ (v, c.out) << c.id;
    }

    juce::AudioSampleBuffer read (1, 128);
    read.clear();
    po->transformReadBuffer (read);
    EXPECT_EQ (read.getSample (0, 64), 0.5f);

    const auto path = po->createPath ({ 0, 128 }, { -1.0f, 1.0f }, { 0.0f, 0.0f, 256.0f, 100.0f }, 0.0);
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 256.0f, 100.0f));

    // Another size leaves the read buffer alone.
    source.values.resize (100, 0.25f);
    read.clear();
    po->transformReadBuffer (read);
    EXPECT_EQ (read.getSample (0, 64), 0.0f);
}

} // namespace
} // namespace vantor
