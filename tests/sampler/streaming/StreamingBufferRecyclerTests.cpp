#include "sampler/streaming/SampleLoader.h"
#include "sampler/streaming/StreamingBufferRecycler.h"

#include <gtest/gtest.h>

namespace vantor
{

// Each test starts with nothing kept (buffers of earlier tests' voices could
// fill the recycler to its limit) and uses sizes no voice has.
// A kept buffer comes back for its kind and size only, with its storage and
// samples as they were (its user fills it before reading) and everything
// else as a new buffer has it; a new buffer is of the kind and size asked
// for, its samples unset (every user writes them before reading).
TEST (StreamingBufferRecycler, AKeptBufferIsHandedOutOnlyForItsKindAndSizeAsNewButForItsSamples)
{
    auto& recycler = StreamingBufferRecycler::get();
    recycler.freeKept();

    struct Case
    {
        bool floatingPoint;
        int channels;
    };

    const auto storageOf = [] (const vlac::VlacSampleBuffer& b)
    {
        return b.isFloatingPoint() ? (const void*) b.getFloatReadPointer (0) : (const void*) b.getInt16ReadPointer (0, 0);
    };

    const auto sampleOf = [] (const vlac::VlacSampleBuffer& b, int i)
    {
        return b.isFloatingPoint() ? b.getFloatReadPointer (0)[i] : (float) b.getInt16ReadPointer (0, 0)[i];
    };

    for (const auto& c : { Case { true, 2 }, Case { false, 2 }, Case { false, 1 } })
    {
        const int size = 4099;
        vlac::VlacSampleBuffer used (c.floatingPoint, c.channels, size);

        if (c.floatingPoint)
            used.getFloatWritePointer (0)[17] = 0.5f;
        else
            used.getInt16WritePointer (0, 0)[17] = 1234;

        // The last owner streamed a mono sound with normalisation through it.
        used.setUseOneChannelForBoth (true);

        if (! c.floatingPoint)
        {
            used.prepareNormalisation (0);
            used.storeNormalisationWord (0, 0, 0x01010101u);
            used.buildNormalisationRanges ({ 0, size });
            ASSERT_FALSE (used.getNormalisationRanges().isEmpty());
        }

        const auto* storage = storageOf (used);
        recycler.giveBack (std::move (used));
        EXPECT_EQ (used.getNumSamples(), 0) << "the given buffer is left empty";

        // Another kind or size is made anew; the same kind and size comes
        // back.
        auto other = recycler.take (c.floatingPoint, c.channels, size + 1);
        auto otherKind = recycler.take (! c.floatingPoint, c.channels, size);
        EXPECT_NE (storageOf (other), storage);
        EXPECT_NE (storageOf (otherKind), storage);
        EXPECT_EQ (other.getNumSamples(), size + 1);
        EXPECT_EQ (other.isFloatingPoint(), c.floatingPoint);
        EXPECT_EQ (otherKind.isFloatingPoint(), ! c.floatingPoint);
        EXPECT_EQ (otherKind.getNumSamples(), size);

        auto again = recycler.take (c.floatingPoint, c.channels, size);
        ASSERT_EQ (again.getNumSamples(), size);
        EXPECT_EQ (again.getNumChannels(), c.channels);
        EXPECT_EQ (again.isFloatingPoint(), c.floatingPoint);
        EXPECT_EQ (storageOf (again), storage);
        EXPECT_EQ (sampleOf (again, 17), c.floatingPoint ? 0.5f : 1234.0f) << "not zeroed";
        EXPECT_EQ (again.usesOneChannelForBoth(), c.channels == 1) << "as a new buffer of its channels";
        EXPECT_TRUE (again.getNormalisationRanges().isEmpty());
        EXPECT_FALSE (again.hasPendingNormalisation());
    }
}

TEST (StreamingBufferRecycler, KeepsNoMoreThanItsLimit)
{
    auto& recycler = StreamingBufferRecycler::get();
    recycler.freeKept();
    const auto before = recycler.getKeptBytes();
    const auto samples = (int) (StreamingBufferRecycler::maximumKeptBytes / (2 * (juce::int64) sizeof (float))) + 1;

    recycler.giveBack (vlac::VlacSampleBuffer (true, 2, samples));
    EXPECT_EQ (recycler.getKeptBytes(), before) << "a buffer over the limit is freed";

    recycler.giveBack (vlac::VlacSampleBuffer (true, 2, 0));
    EXPECT_EQ (recycler.getKeptBytes(), before) << "an empty buffer is not kept";
}

// The loader's buffers go back when it is deleted and are taken by the next
// loader of the same sizes.
TEST (StreamingBufferRecycler, ALoaderTakesTheBuffersOfADeletedOne)
{
    StreamingBufferRecycler::get().freeKept();

    {
        SampleLoader loader (nullptr, SampleLoader::Buffers::madeWhenPrepared);
        loader.setStreamingBufferDataType (false);
        loader.setMinimumBufferSize (4103);
        ASSERT_EQ (loader.getActualBufferSize(), 4103);
    }

    const auto kept = StreamingBufferRecycler::get().getKeptBytes();
    EXPECT_EQ (kept, 2 * StreamingBufferRecycler::getNumBytes (false, 2, 4103));

    SampleLoader next (nullptr, SampleLoader::Buffers::madeWhenPrepared);
    next.setStreamingBufferDataType (false);
    next.setMinimumBufferSize (4103);
    EXPECT_EQ (next.getActualBufferSize(), 4103);
    EXPECT_EQ (StreamingBufferRecycler::get().getKeptBytes(), 0);
}

} // namespace vantor
