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

// A buffer replaced in place becomes one of its own kind and the size asked
// for: a kept one where there is one, else a new one; what it held before
// is kept for others (an empty buffer gives nothing back).
TEST (StreamingBufferRecycler, AReplacedBufferTakesAKeptOneOfItsKindAndGivesItsOwnBack)
{
    auto& recycler = StreamingBufferRecycler::get();

    struct Case
    {
        const char* what;
        bool floatingPoint;
        int channels;
        int heldSamples;  // what the replaced buffer holds (0: no storage)
        bool keptOfSize;  // a buffer of its kind and the new size is kept
    };

    const Case cases[] = {
        { "empty float, kept one there", true, 2, 0, true },
        { "empty 16-bit, kept one there", false, 2, 0, true },
        { "empty 16-bit mono, none kept", false, 1, 0, false },
        { "holding float, kept one there", true, 2, 4201, true },
        { "holding 16-bit, none kept", false, 2, 4201, false },
    };

    const int size = 4219;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recycler.freeKept();

        const void* keptStorage = nullptr;

        if (c.keptOfSize)
        {
            vlac::VlacSampleBuffer k (c.floatingPoint, c.channels, size);
            keptStorage = c.floatingPoint ? (const void*) k.getFloatReadPointer (0) : (const void*) k.getInt16ReadPointer (0, 0);
            recycler.giveBack (std::move (k));
        }

        // Another kind of the same size is kept too and must not be taken.
        recycler.giveBack (vlac::VlacSampleBuffer (! c.floatingPoint, 2, size));

        auto buffer = c.heldSamples > 0 ? vlac::VlacSampleBuffer (c.floatingPoint, c.channels, c.heldSamples)
                                        : vlac::VlacSampleBuffer::withoutStorage (c.floatingPoint, c.channels);
        const auto channels = buffer.getNumChannels();
        const auto before = recycler.getKeptBytes();

        recycler.replace (buffer, size);

        ASSERT_EQ (buffer.getNumSamples(), size);
        EXPECT_EQ (buffer.isFloatingPoint(), c.floatingPoint);
        EXPECT_EQ (buffer.getNumChannels(), channels);

        const auto* storage = c.floatingPoint ? (const void*) buffer.getFloatReadPointer (0) : (const void*) buffer.getInt16ReadPointer (0, 0);

        if (c.keptOfSize)
        {
            EXPECT_EQ (storage, keptStorage) << "the kept buffer of its kind is taken";
        }

        const auto taken = c.keptOfSize ? StreamingBufferRecycler::getNumBytes (c.floatingPoint, c.channels, size) : 0;
        const auto given = StreamingBufferRecycler::getNumBytes (c.floatingPoint, c.channels, c.heldSamples);
        EXPECT_EQ (recycler.getKeptBytes(), before - taken + given);
    }

    recycler.freeKept();
}

// A loader whose minimum grows gives its smaller buffers back and takes
// the kept ones of the new size.
TEST (StreamingBufferRecycler, AGrowingLoaderGivesItsSmallerBuffersBack)
{
    auto& recycler = StreamingBufferRecycler::get();
    recycler.freeKept();

    SampleLoader loader (nullptr, SampleLoader::Buffers::madeWhenPrepared);
    loader.setStreamingBufferDataType (false);
    loader.setMinimumBufferSize (4111);
    ASSERT_EQ (loader.getActualBufferSize(), 4111);
    EXPECT_EQ (recycler.getKeptBytes(), 0);

    recycler.giveBack (vlac::VlacSampleBuffer (false, 2, 4133));
    recycler.giveBack (vlac::VlacSampleBuffer (false, 2, 4133));
    loader.setMinimumBufferSize (4133);

    EXPECT_EQ (loader.getActualBufferSize(), 4133);
    EXPECT_EQ (recycler.getKeptBytes(), 2 * StreamingBufferRecycler::getNumBytes (false, 2, 4111));
    recycler.freeKept();
}

} // namespace vantor
