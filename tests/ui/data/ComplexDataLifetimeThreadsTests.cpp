// Complex data used from several threads at once: views of an audio-file
// slot that outlive its loads, and table refreshes that race each other.

#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/Table.h"
#include "ui/data/VariantBuffer.h"
#include "tests/ui/data/TablePoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor
{
namespace
{

using test::pointsOf;

// Serves "<n>" as one channel of 2048 samples, each holding n.
struct NumberProvider : public MultiChannelAudioBuffer::DataProvider
{
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        MultiChannelAudioBuffer::SampleReference::Ptr s = new MultiChannelAudioBuffer::SampleReference (true, reference);
        s->buffer.setSize (1, 2048);
        s->buffer.clear();
        juce::FloatVectorOperations::fill (s->buffer.getWritePointer (0), (float) reference.getIntValue(), 2048);
        s->sampleRate = 44100.0;
        return s;
    }

    juce::String getAbsolutePath (const juce::String&) override { return {}; }
};

TEST (ComplexDataLifetimeThreads, ViewsOfASlotChannelOutliveTheLoadsOfOtherFiles)
{
    MultiChannelAudioBuffer::Ptr slot = new MultiChannelAudioBuffer();
    slot->setProvider (new NumberProvider());
    ASSERT_TRUE (slot->fromBase64String ("1000"));

    // What a script holds: the channel of the whole file, a pooled view of
    // part of it, and the channel of the range copy.
    const auto full = slot->getChannelBuffer (0, true);
    const auto range = slot->getChannelBuffer (0, false);
    VariantBuffer::Factory::Ptr factory = new VariantBuffer::Factory();
    const auto part = factory->referTo (VariantBuffer::getBuffer (full), 100, 1000, 3);
    ASSERT_TRUE (VariantBuffer::isBuffer (full));
    ASSERT_TRUE (VariantBuffer::isBuffer (range));

    std::atomic<bool> loading { true };

    std::thread loader ([&]
    {
        for (int i = 0; i < 100; ++i)
        {
            slot->fromBase64String (juce::String (i));
            slot->setRange ({ 0, 1000 + i });
        }

        loading = false;
    });

    // A display thread takes fresh views while the loads run.
    std::thread display ([&]
    {
        while (loading)
        {
            const auto v = slot->getChannelBuffer (0, true);

            if (auto* b = VariantBuffer::getBuffer (v))
            {
                const auto first = b->getReadPointer()[0];
                const auto last = b->getReadPointer()[b->getNumSamples() - 1];
                EXPECT_EQ (first, last);
            }
        }
    });

    int rounds = 0;

    while (loading || rounds == 0)
    {
        for (const auto* v : { &full, &range })
        {
            auto* b = VariantBuffer::getBuffer (*v);
            ASSERT_EQ (b->getNumSamples(), 2048);
            EXPECT_EQ (b->getMagnitude(), 1000.0);
        }

        EXPECT_EQ (part->getNumSamples(), 1000);
        EXPECT_EQ (part->getReadPointer()[999], 1000.0f);
        ++rounds;
    }

    loader.join();
    display.join();

    // The old block is still there and can be written by its holders.
    auto* b = VariantBuffer::getBuffer (full);
    b->setSample (0, 0.5f);
    EXPECT_EQ (b->getSample (0), juce::var (0.5f));
    EXPECT_EQ (slot->getBuffer().getSample (0, 0), 99.0f);
}

TEST (ComplexDataLifetimeThreads, RacingRefreshesEndWithTheLastEditsCurve)
{
    SampleLookupTable::Ptr table = new SampleLookupTable();
    table->setPoints (pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));

    auto editor = [&table] (int seed)
    {
        juce::Random r (seed);

        for (int i = 0; i < 10000; ++i)
        {
            const auto y = r.nextFloat();

            if (i % 2 == 0)
                table->setTablePoint (1, 0.5f, y, 0.5f);
            else
                table->setPoints (pointsOf ({ { 0.0f, y, 0.5f }, { 0.5f, 1.0f - y, 0.3f }, { 1.0f, y, 0.5f } }));
        }
    };

    std::thread a (editor, 1);
    std::thread b (editor, 2);

    // Readers take no lock while the refreshes run.
    float sum = 0.0f;

    for (int i = 0; i < 10000; ++i)
        sum += table->getValueAt ((double) (i % 100) / 100.0);

    a.join();
    b.join();
    EXPECT_TRUE (std::isfinite (sum));

    // The lookup is the curve of the points the last edit left.
    SampleLookupTable::Ptr expected = new SampleLookupTable();
    expected->setPoints (table->getPointsCopy());

    for (int i = 0; i < SampleLookupTable::LookupSize; ++i)
        ASSERT_EQ (table->getLookupReadPointer()[i], expected->getLookupReadPointer()[i]) << i;
}

} // namespace
} // namespace vantor
