/*
 * Checks how a ring buffer is sized, written, read back and displayed, mostly on one thread.
 * Samples go in at a write index that wraps at the end of the ring, a count of unread samples
 * grows with them, and a read returns that count and sets it to 0. The property object attached to
 * the ring decides which channel counts and lengths a resize ends up with. Most blocks are ramps
 * whose values tell their place in the stream, so a value found at a ring position shows which
 * write put it there. The cases build on state left by earlier steps, so writes, reads and clears
 * can't be reordered freely.
 */
#include "ui/data/SimpleRingBuffer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using EventType = ComplexDataUIUpdaterBase::EventType;

const juce::Identifier bufferLength ("BufferLength");
const juce::Identifier numChannels ("NumChannels");

// Keeps the event types in order of arrival and drops their payload. The vector has no lock, so
// events must arrive on the thread that inspects it.
struct EventRecorder : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (EventType type, juce::var) override { events.push_back (type); }

    std::vector<EventType> events;
};

// A ring of one channel and the given length, with the plain property object
// (which accepts 512 ... 131072 samples).
SimpleRingBuffer::Ptr makeRing (int length, int channels = 1)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    // The resize takes channels first and length second, the reverse of this helper's own
    // parameters.
    rb->setRingBufferSize (channels, length);
    return rb;
}

std::vector<float> ramp (int start, int count)
{
    std::vector<float> v ((size_t) count);
    std::iota (v.begin(), v.end(), (float) start);
    return v;
}

// Passes one channel pointer, whatever the ring's channel count. The result is the ring's own:
// false when the block was not taken, as for a ring without channels.
bool writeRamp (SimpleRingBuffer& rb, int start, int count)
{
    auto data = ramp (start, count);
    const float* channels[] = { data.data() };
    return rb.write (channels, 1, count);
}

TEST (SimpleRingBuffer, ValidatesSizesByItsPropertyObject)
{
    struct Case
    {
        bool modPlotter;
        // A reference, so the identifier must outlive the table; the two constants at the top of
        // the namespace do.
        const juce::Identifier& id;
        int value, expected;
        bool valid;
    };

    // The result is true just when the value came in acceptable and stays as it was. Otherwise it
    // is corrected in place: the plain object moves it to the nearer limit (100 becomes 512, 3
    // channels become 2), while the plotter object also moves lengths up to a power of two (5000
    // becomes 8192) and starts at 4096.
    const Case cases[] = {
        { false, bufferLength, 100, 512, false },
        { false, bufferLength, 131072, 131072, true },
        { false, bufferLength, 200000, 131072, false },
        { false, numChannels, 3, 2, false },
        { false, numChannels, 0, 1, false },
        { false, numChannels, 2, 2, true },
        { true, bufferLength, 5000, 8192, false },
        { true, bufferLength, 8192, 8192, true },
        { true, bufferLength, 1000, 4096, false },
        { true, bufferLength, 200000, 131072, false },
        { true, bufferLength, -5, 4096, false },
        { true, numChannels, 2, 1, false },
        { true, numChannels, 1, 1, true },
    };

    SimpleRingBuffer::PropertyObject::Ptr plain = new SimpleRingBuffer::PropertyObject();
    SimpleRingBuffer::PropertyObject::Ptr plotter = new ModPlotterPropertyObject();

    for (const auto& c : cases)
    {
        auto value = c.value;
        const auto valid = (c.modPlotter ? plotter : plain)->validateInt (c.id, value);
        EXPECT_EQ (value, c.expected) << c.id.toString() << " " << c.value << " plotter " << c.modPlotter;
        EXPECT_EQ (valid, c.valid) << c.id.toString() << " " << c.value << " plotter " << c.modPlotter;
    }

    // An unknown identifier also gives false but leaves the value alone, so false doesn't by
    // itself mean that a value was corrected.
    auto other = 77;
    EXPECT_FALSE (plain->validateInt (juce::Identifier ("Other"), other));
    EXPECT_EQ (other, 77);
}

TEST (SimpleRingBuffer, PropertyObjectsSizeANewBuffer)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();

    // The plain object lists nothing: no channels, no samples.
    EXPECT_EQ (rb->getWriteBuffer().getNumChannels(), 0);
    EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 0);
    EXPECT_FALSE (writeRamp (*rb, 0, 10));
    EXPECT_EQ (rb->toBase64String(), "");

    // Attaching the object is enough to size the ring; no separate resize call is needed.
    rb->setPropertyObject (new ModPlotterPropertyObject());
    EXPECT_EQ (rb->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 4096);

    // The object reports the ring's size, not what it stored (65536).
    EXPECT_EQ ((int) rb->getProperty (bufferLength), 4096);
    EXPECT_EQ ((int) rb->getProperty (numChannels), 1);

    // Setting a property resizes through the object's rules.
    rb->setProperty (bufferLength, 5000);
    EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 8192);
}

TEST (SimpleRingBuffer, TheRegistryMakesThePlotterObjectAndOtherwiseAPlainOne)
{
    EXPECT_EQ (SimpleRingBuffer::createPropertyObject (1000, nullptr)->getClassIndex(), 1000);
    // An index without a registered class gives null here, but refreshing a ring that has such an
    // index falls back to the plain object, as index 2 shows below.
    EXPECT_EQ (SimpleRingBuffer::createPropertyObject (4, nullptr), nullptr);

    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    SimpleRingBuffer::WriterBase writer;
    // Set before any refresh: each newly made object must be handed the ring's current writer,
    // both on the change to the plotter and on the change back.
    rb->setCurrentWriter (&writer);

    rb->setPropertyIndex (1000);
    rb->refreshPropertyObject();
    const auto plotter = rb->getPropertyObject();
    ASSERT_TRUE (plotter != nullptr && plotter->isModPlotter());
    EXPECT_EQ (plotter->getWriter(), &writer);
    EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 4096);

    // The same index again keeps the object.
    rb->refreshPropertyObject();
    EXPECT_EQ (rb->getPropertyObject(), plotter);

    rb->setPropertyIndex (2);
    rb->refreshPropertyObject();
    EXPECT_EQ (rb->getPropertyObject()->getClassIndex(), 0);
    EXPECT_EQ (rb->getPropertyObject()->getWriter(), &writer);
}

TEST (SimpleRingBuffer, ABlockWrapsAtTheEndOfTheRingAndReadsOldestFirstOnce)
{
    auto rb = makeRing (4096);

    // Brings the write index to 4050 and the unread count back to 0.
    ASSERT_TRUE (writeRamp (*rb, 0, 4050));
    juce::AudioSampleBuffer target (1, 4096);
    rb->read (target);

    ASSERT_TRUE (writeRamp (*rb, 10000, 100));
    // 4050 + 100 - 4096 = 54.
    EXPECT_EQ (rb->getWriteIndex(), 54);

    const auto* ring = rb->getWriteBuffer().getReadPointer (0);
    EXPECT_EQ (ring[4050], 10000.0f);
    EXPECT_EQ (ring[4095], 10045.0f); // 46 samples at the end
    EXPECT_EQ (ring[0], 10046.0f);
    EXPECT_EQ (ring[53], 10099.0f);  // 54 at the start
    EXPECT_EQ (ring[54], 54.0f);

    // The whole ring is copied, starting at the write index 54, which holds the oldest sample.
    // Target position 3995 therefore comes from ring position 4049, and position 3996 from 4050,
    // where the new block begins. The result counts just the unread samples.
    EXPECT_EQ (rb->read (target), 100);
    const auto* t = target.getReadPointer (0);
    EXPECT_EQ (t[0], 54.0f);          // the oldest sample
    EXPECT_EQ (t[3995], 4049.0f);
    EXPECT_EQ (t[3996], 10000.0f);    // the new 100 at the end
    EXPECT_EQ (t[4095], 10099.0f);

    EXPECT_EQ (rb->read (target), 0);
}

TEST (SimpleRingBuffer, ShortRingsAreReadAsTheyAreAndLongBlocksKeepTheNewestSamples)
{
    auto rb = makeRing (512);
    ASSERT_TRUE (writeRamp (*rb, 0, 600));
    EXPECT_EQ (rb->getWriteIndex(), 88);

    juce::AudioSampleBuffer target (1, 512);
    // The unread count isn't limited to the ring's length: 600 were written, though the first 88
    // of them are already overwritten.
    EXPECT_EQ (rb->read (target), 600);

    // No rotation: position i holds what was written there last.
    EXPECT_EQ (target.getSample (0, 0), 512.0f);
    EXPECT_EQ (target.getSample (0, 87), 599.0f);
    EXPECT_EQ (target.getSample (0, 88), 88.0f);
    EXPECT_EQ (target.getSample (0, 511), 511.0f);
}

TEST (SimpleRingBuffer, ReadingZeroesInvalidValues)
{
    auto rb = makeRing (512);
    // The third value is below the smallest normal float (about 1.2e-38), so it is a denormal and
    // is zeroed like NaN and infinity; the ordinary 0.5 must pass unchanged.
    std::vector<float> data { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e-40f, 0.5f };
    const float* channels[] = { data.data() };
    ASSERT_TRUE (rb->write (channels, 1, 4));

    juce::AudioSampleBuffer target (1, 512);
    rb->read (target);

    EXPECT_EQ (target.getSample (0, 0), 0.0f);
    EXPECT_EQ (target.getSample (0, 1), 0.0f);
    EXPECT_EQ (target.getSample (0, 2), 0.0f);
    EXPECT_EQ (target.getSample (0, 3), 0.5f);
}

TEST (SimpleRingBuffer, SingleValuesWrapAndReportEvery1025thWrite)
{
    auto rb = makeRing (512);

    // Five values into a ring of length 4 would need a smaller ring than the
    // plain object allows: the wrapping rule is the same at the end of 512.
    ASSERT_TRUE (writeRamp (*rb, 0, 510));
    // Writes the same value five times from position 510: two fit before the end and three go to
    // the start, so the index ends at 3 and position 3 still holds its ramp value.
    ASSERT_TRUE (rb->write (0.25, 5));
    EXPECT_EQ (rb->getWriteIndex(), 3);
    EXPECT_EQ (rb->getNumAvailable(), 515);

    for (int i : { 510, 511, 0, 1, 2 })
        EXPECT_EQ (rb->getWriteBuffer().getSample (0, i), 0.25f) << i;

    EXPECT_EQ (rb->getWriteBuffer().getSample (0, 3), 3.0f);

    rb->clear();
    // Fills the ring exactly to its end: after 511 + 1 samples the index must be 0, not 512.
    ASSERT_TRUE (writeRamp (*rb, 0, 511));
    ASSERT_TRUE (rb->write (0.75, 1));
    EXPECT_EQ (rb->getWriteIndex(), 0);

    // Single writes post a display event only every 1025th time.
    rb->clear();
    juce::AudioSampleBuffer target (1, 512);
    rb->read (target);
    // Puts a known marker into the updater, so that the first display message from the single
    // writes shows as a change.
    rb->getUpdater().sendDisplayIndexMessage (-1.0f, juce::sendNotificationSync, true);

    for (int i = 0; i < 1024; ++i)
        rb->write (0.1, 1);

    EXPECT_EQ (rb->getUpdater().getLastDisplayIndex(), -1.0f);
    rb->write (0.1, 1);
    // Not a wrapped ring position, which would be 1025 - 2 x 512 = 1, but the number of samples
    // written since the clear.
    EXPECT_EQ (rb->getUpdater().getLastDisplayIndex(), 1025.0f);
}

TEST (SimpleRingBuffer, AResizeClearsAndAnnouncesTheNewContentOnce)
{
    auto rb = makeRing (4096);
    EventRecorder recorder;
    rb->getUpdater().addEventListener (&recorder);

    // The ramp starts at 1 so that no written sample is zero; otherwise the magnitude check after
    // the resize would prove less.
    ASSERT_TRUE (writeRamp (*rb, 1, 100));
    rb->setRingBufferSize (2, 8192);

    // Compares the full list in order: the redirect comes before the display index, and the
    // earlier write adds no event of its own.
    EXPECT_EQ (recorder.events, (std::vector<EventType> { EventType::ContentRedirected, EventType::DisplayIndex }));
    EXPECT_EQ (rb->getWriteBuffer().getNumChannels(), 2);
    EXPECT_EQ (rb->getWriteBuffer().getNumSamples(), 8192);
    EXPECT_EQ (rb->getWriteIndex(), 0);
    EXPECT_EQ (rb->getNumAvailable(), 0);
    EXPECT_EQ (rb->getWriteBuffer().getMagnitude (0, 8192), 0.0f);

    // The read buffer follows the ring, backed by buffers scripts can hold.
    EXPECT_EQ (rb->getReadBuffer().getNumChannels(), 2);
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), 8192);
    ASSERT_EQ (rb->getReadBufferStorage().size(), 2);
    // Equal pointers show that the read buffer refers to the script buffer's memory and is not a
    // copy of it.
    EXPECT_EQ (VariantBuffer::getBuffer (rb->getReadBufferStorage()[1])->getReadPointer(), rb->getReadBuffer().getReadPointer (1));

    // The same size again (after validation) does nothing.
    recorder.events.clear();
    rb->setRingBufferSize (2, 8192);
    // Five channels are validated down to 2, which is the present size, so this too must stay
    // silent.
    rb->setRingBufferSize (5, 8192);
    EXPECT_TRUE (recorder.events.empty());

    rb->getUpdater().removeEventListener (&recorder);
}

TEST (SimpleRingBuffer, DisplayEventsCopyTheRingIntoTheReadBufferOnTheMessageThread)
{
    // Declared before the ring, so it is destroyed after the ring that refers to it.
    PooledUIUpdater updater;
    auto rb = makeRing (512);
    rb->setGlobalUIUpdater (&updater);

    std::thread writer ([&] { writeRamp (*rb, 100, 512); });
    // The write has ended before any event is pumped, so the read buffer can only be filled by the
    // message thread's delivery. The last ramp value is 100 + 511 = 611, and the delivery's read
    // also uses up the unread count.
    writer.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return rb->getReadBuffer().getSample (0, 511) == 611.0f; }, 10000));
    EXPECT_EQ (rb->getNumAvailable(), 0);
}

TEST (SimpleRingBuffer, APeriodIsWrittenInCyclesAndReadFromTheStart)
{
    auto rb = makeRing (512);
    rb->setWritePeriod (100.0);
    EXPECT_EQ (rb->getVisibleLength(), 100);

    // With a period of 100, the 250 samples are split into cycles of 100, 100 and 50. Nothing is
    // written from position 100 on, and samples 100 to 249 of the block never reach the ring.
    ASSERT_TRUE (writeRamp (*rb, 0, 250));

    // Every cycle copies from the start of the block: the last one (50
    // samples at position 0) follows two whole periods.
    EXPECT_EQ (rb->getWriteBuffer().getSample (0, 0), 0.0f);
    EXPECT_EQ (rb->getWriteBuffer().getSample (0, 49), 49.0f);
    EXPECT_EQ (rb->getWriteBuffer().getSample (0, 99), 99.0f);
    EXPECT_EQ (rb->getWriteBuffer().getSample (0, 100), 0.0f);

    juce::AudioSampleBuffer target (1, 512);
    // A new JUCE buffer's memory is not zeroed, so the check of sample 100 needs a defined start.
    target.clear();
    // In period mode the written samples don't count as unread, yet the read still copies the
    // period, unrotated.
    EXPECT_EQ (rb->read (target), 0);
    EXPECT_EQ (target.getSample (0, 99), 99.0f);
    EXPECT_EQ (target.getSample (0, 100), 0.0f);

    // A period longer than the ring is limited to the ring.
    rb->setWritePeriod (100000.0);
    EXPECT_TRUE (writeRamp (*rb, 0, 1000));
    EXPECT_EQ (rb->getVisibleLength(), 512);
}

TEST (SimpleRingBuffer, ThePathSpansTheValueRangeAndFillsTheTarget)
{
    auto rb = makeRing (512);
    // With silence in the read buffer, a path drawn from the samples alone would be flat; the full
    // height of 50 must come from the value range 0 to 1.
    rb->getReadBuffer().clear();
    const auto p0 = rb->getPropertyObject()->createPath ({ 0, 512 }, { 0.0f, 1.0f }, { 0.0f, 0.0f, 128.0f, 50.0f }, 0.0);
    EXPECT_EQ (p0.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 128.0f, 50.0f));

    // A ring that was never sized has no samples to draw, and gives an empty path instead of one
    // stretched over the target.
    SimpleRingBuffer::Ptr empty = new SimpleRingBuffer();
    EXPECT_TRUE (empty->getPropertyObject()->createPath ({ 0, 512 }, { 0.0f, 1.0f }, { 0.0f, 0.0f, 128.0f, 50.0f }, 0.0).isEmpty());
}

} // namespace
} // namespace vantor
