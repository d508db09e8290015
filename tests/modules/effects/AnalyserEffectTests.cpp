/*
 * Renders noise through an analyser effect and checks that the audio comes out unchanged while a
 * copy lands in the ring behind display buffer 0. The tests set attributes, then look at that
 * ring's length, write index, channels and property object. State goes from one rig to another by
 * export and restore, and the last tests cover the ring's lifetime and a length read that runs on
 * a second thread during a link.
 */
#include "modules/effects/AnalyserEffect.h"

#include "tests/modules/effects/MasterEffectRig.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using AnalyserRig = MasterEffectRig<AnalyserEffect>;

TEST (AnalyserEffect, CopiesTheBlockIntoItsRingOnlyWhileTheRingIsActive)
{
    AnalyserRig rig;
    auto* ring = rig.effect->getDisplayBuffer (0);
    ASSERT_NE (ring, nullptr);
    EXPECT_EQ (rig.effect->getNumDataObjects (ostrin::ExternalData::DataType::DisplayBuffer), 1);
    EXPECT_EQ (ring->getWriteBuffer().getNumChannels(), 2);
    EXPECT_EQ (ring->getWriteBuffer().getNumSamples(), 8192);
    EXPECT_EQ (ring->getSamplerate(), AnalyserRig::rate);

    const auto input = noiseSignal (2, 1000);
    ring->setActive (false);
    EXPECT_TRUE (sameSamples (rig.render (input), input));
    EXPECT_EQ (ring->getWriteIndex(), 0);

    ring->setActive (true);
    EXPECT_TRUE (sameSamples (rig.render (input), input));
    // The index counts samples per channel: 1000 were written from 0, well short of the ring's
    // 8192, so nothing wraps and ring position i still holds input sample i.
    EXPECT_EQ (ring->getWriteIndex(), 1000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; i += 37)
            EXPECT_EQ (ring->getWriteBuffer().getSample (c, i), input.getSample (c, i));
}

TEST (AnalyserEffect, TheBufferSizeIsAMultipleOfFourAndALengthOfNoneKeepsTheLastOne)
{
    AnalyserRig rig;

    struct Case { float asked; float length; };

    // The cases share one rig and run in order: 1000 is 4 x 250 and stays, 1001 goes up to 1004,
    // and the 0 and -5 that follow must still find that 1004.
    for (const auto& c : { Case { 1000.0f, 1000.0f }, Case { 1001.0f, 1004.0f }, Case { 0.0f, 1004.0f }, Case { -5.0f, 1004.0f },
                           Case { 16384.0f, 16384.0f } })
    {
        rig.set (AnalyserEffect::BufferSize, c.asked);
        EXPECT_EQ (rig.effect->getAttribute (AnalyserEffect::BufferSize), c.length) << c.asked;
        EXPECT_EQ (rig.effect->getDisplayBuffer (0)->getWriteBuffer().getNumSamples(), (int) c.length) << c.asked;
    }

    EXPECT_EQ (rig.effect->getAttribute (5), -1.0f);
}

// The preview types ask the ring for the analyser property classes and get
// their objects (goniometer: two channels, oscilloscope: kept, spectrum:
// one); the same type again asks for nothing.
TEST (AnalyserEffect, APreviewTypeAsksForItsPropertyClassOnlyWhenItChanges)
{
    AnalyserRig rig;
    auto* ring = rig.effect->getDisplayBuffer (0);
    EXPECT_EQ (rig.effect->getAttribute (AnalyserEffect::PreviewType), 1.0f);

    struct Case { int type; int classIndex; int channels; };

    // The type starts at 1 and each case differs from the one before, so each set counts as a
    // change. The class index falls as the type rises: 3005 - 4 = 3001, 3005 - 2 = 3003.
    for (const auto& c : { Case { 4, 3001, 1 }, Case { 3, 3002, 1 }, Case { 2, 3003, 2 } })
    {
        rig.set (AnalyserEffect::PreviewType, (float) c.type);
        EXPECT_EQ (ring->getPropertyIndex(), c.classIndex);
        ASSERT_NE (ring->getPropertyObject(), nullptr);
        EXPECT_EQ (ring->getPropertyObject()->getClassIndex(), c.classIndex) << c.type;
        EXPECT_EQ (ring->getWriteBuffer().getNumChannels(), c.channels) << c.type;
    }

    // A class the registry knows is installed when the type changes ...
    ring->setPropertyIndex (SimpleRingBuffer::ModPlotterIndex);
    rig.set (AnalyserEffect::PreviewType, 7.0f);
    const auto plotter = ring->getPropertyObject();
    ASSERT_TRUE (plotter != nullptr && plotter->isModPlotter());

    // ... and the same type again refreshes nothing.
    ring->setPropertyObject (new SimpleRingBuffer::PropertyObject());
    // This object is the marker: a refresh would put another in its place, so finding the same
    // pointer after the set shows that none ran.
    const auto plain = ring->getPropertyObject();
    rig.set (AnalyserEffect::PreviewType, 7.0f);
    EXPECT_EQ (ring->getPropertyObject(), plain);
    EXPECT_EQ (rig.effect->getAttribute (AnalyserEffect::PreviewType), 7.0f);
}

TEST (AnalyserEffect, TheStateStoresTheSizeThenTheTypeAndAnEmptyTreeKeepsTheLength)
{
    AnalyserRig source;
    source.set (AnalyserEffect::BufferSize, 2048.0f);
    source.set (AnalyserEffect::PreviewType, 3.0f);
    const auto v = source.effect->exportAsValueTree();

    EXPECT_EQ ((double) v["BufferSize"], 2048.0);
    EXPECT_EQ ((double) v["PreviewType"], 3.0);
    // Gives the place of a property, or -1 if it is absent. A missing BufferSize would pass the
    // order check below, but the value checks above catch that.
    const auto position = [&] (const char* name)
    {
        for (int i = 0; i < v.getNumProperties(); ++i)
            if (v.getPropertyName (i).toString() == name)
                return i;

        return -1;
    };

    EXPECT_LT (position ("BufferSize"), position ("PreviewType"));

    AnalyserRig target;
    target.effect->restoreFromValueTree (v);
    EXPECT_EQ (target.effect->getAttribute (AnalyserEffect::BufferSize), 2048.0f);
    EXPECT_EQ (target.effect->getAttribute (AnalyserEffect::PreviewType), 3.0f);

    // Holds neither stored attribute. The length then stays at the restored 2048, while the
    // preview type drops to 0, which is not the 1 of a fresh analyser.
    juce::ValueTree empty ("Processor");
    empty.setProperty ("Type", "Analyser", nullptr);
    empty.setProperty ("ID", "FX", nullptr);
    target.effect->restoreFromValueTree (empty);
    EXPECT_EQ (target.effect->getAttribute (AnalyserEffect::BufferSize), 2048.0f);
    EXPECT_EQ (target.effect->getAttribute (AnalyserEffect::PreviewType), 0.0f);
}

TEST (AnalyserEffect, TheRingOutlivesTheModule)
{
    // Declared outside the block so that this reference is still held once the rig is destroyed.
    SimpleRingBuffer::Ptr kept;

    {
        AnalyserRig rig;
        kept = rig.effect->getDisplayBuffer (0);
    }

    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getWriteBuffer().getNumSamples(), 8192);
}

// The length read from another thread while the ring is linked to another
// analyser's (which releases the one it replaced): the read never meets a
// ring that is being replaced or released.
TEST (AnalyserEffectThreads, TheLengthReadsWhileTheRingIsLinkedElsewhere)
{
    AnalyserRig rig, other;
    // Gives the two rings different lengths, so a read shows which one it met: 8192 before the
    // link, 2048 after.
    other.set (AnalyserEffect::BufferSize, 2048.0f);
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto length = rig.effect->getAttribute (AnalyserEffect::BufferSize);
            EXPECT_TRUE (length == 8192.0f || length == 2048.0f) << length;
            ++reads;
        }
    });

    // The link waits for more than 100 reads, so the reader's loop is known to be running; the
    // count taken afterwards then demands 100 more.
    ASSERT_TRUE (waitFor ([&] { return reads.load() > 100; })) << "reads before the link";
    rig.effect->linkTo (ostrin::ExternalData::DataType::DisplayBuffer, *other.effect, 0, 0);
    const auto after = reads.load();
    EXPECT_TRUE (waitFor ([&] { return reads.load() > after + 100; })) << "reads after the link";

    done = true;
    reader.join();
    EXPECT_EQ (rig.effect->getAttribute (AnalyserEffect::BufferSize), 2048.0f);
}

} // namespace
} // namespace vantor::test
