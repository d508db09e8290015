/*
 * Holds one or two channels of samples, either as floats or as 16-bit values together with shifts
 * by which stretches of them still have to be scaled down. For 16-bit data, prepareNormalisation
 * sizes and clears a table of shifts per channel, storeNormalisationWord fills it four chunks at a
 * time, and buildNormalisationRanges turns it into sample ranges; the calls must come in that
 * order. convertToFloat applies the ranges to its output and leaves the stored values alone, while
 * burnNormalisation divides them into the values and drops the ranges. Copying and clearing keep
 * the ranges in step with the samples they describe.
 */
#include "sampler/vlac/VlacSampleBuffer.h"

#include "sampler/vlac/VlacFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vlac
{

namespace
{

constexpr int inlineTableSamples = 16384;
constexpr int reservedRanges = 16;

// Rounds towards zero (-1.9 becomes -1) and clamps first, because casting a float beyond the
// target's range is undefined.
int16_t truncateToInt16 (float x) noexcept
{
    // True for NaN alone, which the clamp below would not reliably catch.
    if (! (x == x))
        return 0;

    return (int16_t) (int) juce::jlimit (-32768.0f, 32767.0f, x);
}

// Rounds down instead of towards zero, so positions before zero land in the chunk or block before
// it: -1 / 4 gives 0 in C++, but -1 here.
juce::int64 floorDiv (juce::int64 a, juce::int64 b) noexcept
{
    const auto q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The ranges a buffer of numSamples can come to hold from its decoding: one
// per chunk at the most.
int getRangeRoom (int numSamples) noexcept
{
    // A span that starts and ends inside a chunk touches up to two chunks more than the division
    // counts; the third extra place is spare.
    return std::max (reservedRanges, numSamples / VlacConstants::chunkSize + 3);
}

// Clamps [start, start + num) to [0, size); returns the clamped length.
int clampSpan (int& start, int num, int size) noexcept
{
    // The end is taken from the unclamped start, so whatever lies before 0 is cut off and not
    // moved: start -10, num 30, size 100 gives start 0 and length 20. The 64-bit sum keeps a large
    // start plus num from overflowing.
    const auto s = juce::jlimit (0, size, start);
    const auto e = (int) juce::jlimit ((juce::int64) s, (juce::int64) size, (juce::int64) start + std::max (0, num));
    start = s;
    return e - s;
}

} // namespace

//==============================================================================
namespace
{

// The bytes of a table that covers `covered` samples from its block's start.
int getTableBytes (juce::int64 covered) noexcept
{
    // Zero means that the table's inline bytes are enough. Otherwise the 4 extra bytes leave room
    // for a whole word stored at the last chunk, since storeWord refuses a word that does not fit
    // completely.
    return covered <= inlineTableSamples ? 0 : (int) (covered / VlacConstants::chunkSize + 4);
}

} // namespace

ChunkShiftTable::ChunkShiftTable (ChunkShiftTable&& other) noexcept
{
    *this = std::move (other);
}

ChunkShiftTable& ChunkShiftTable::operator= (ChunkShiftTable&& other) noexcept
{
    if (this == &other)
        return *this;

    // Inline bytes cannot change owner as the heap block does, so they are copied whether or not
    // they are in use.
    std::memcpy (inlineBytes, other.inlineBytes, sizeof (inlineBytes));
    owned = std::move (other.owned);
    capacity = other.capacity;
    numBytes = other.numBytes;
    offset = other.offset;
    active = other.active;

    // With a capacity of 0 the source allocates again when it next needs heap room, instead of
    // counting on the block it handed over.
    other.capacity = 0;
    other.numBytes = inlineSize;
    other.active = false;
    return *this;
}

// Grows but never shrinks, and growing loses the old contents. That suits prepare, which clears
// the table straight afterwards.
void ChunkShiftTable::ensureCapacity (int bytes)
{
    if (bytes > capacity)
    {
        owned.allocate ((size_t) bytes, false);
        capacity = bytes;
    }
}

void ChunkShiftTable::reserve (int numSamples)
{
    // Assumes the worst alignment, a first sample at the very end of its block, so a later prepare
    // for the same number of samples finds enough room at any offset within a block.
    ensureCapacity (getTableBytes ((juce::int64) VlacConstants::blockSize - 1 + std::max (0, numSamples)));
}

void ChunkShiftTable::prepare (int alignmentOffset, int numSamples)
{
    // The table begins at the start of the block that holds the buffer's first sample; the offset
    // is that sample's distance from there.
    offset = alignmentOffset;
    const auto needed = getTableBytes ((juce::int64) alignmentOffset + std::max (0, numSamples));

    ensureCapacity (needed);
    // Has to be set before clear, which zeroes exactly this many bytes, and after the capacity is
    // there to hold them.
    numBytes = std::max (needed, inlineSize);
    clear();
}

void ChunkShiftTable::clear() noexcept
{
    std::memset (data(), 0, (size_t) numBytes);
    active = false;
}

void ChunkShiftTable::storeWord (juce::int64 chunkIndex, uint32_t word) noexcept
{
    // A word is stored whole or not at all: in a table of 16 bytes, index 12 is the last that is
    // accepted.
    if (chunkIndex < 0 || chunkIndex + 3 >= numBytes)
        return;

    // The lowest byte belongs to the first chunk whatever the machine's byte order: 0x00000102
    // gives the four chunks the shifts 2, 1, 0 and 0.
    for (int j = 0; j < 4; ++j)
        data()[chunkIndex + j] = (uint8_t) (word >> (8 * j));

    // Stays set once a non-zero word has arrived, until clear. buildNormalisationRanges skips its
    // walk over the chunks while no table is active.
    active = active || word != 0;
}

uint8_t ChunkShiftTable::getShiftForChunk (juce::int64 chunkIndex) const noexcept
{
    // Chunks outside the table count as unshifted, so callers need no bounds check of their own.
    return juce::isPositiveAndBelow (chunkIndex, (juce::int64) numBytes) ? data()[chunkIndex] : 0;
}

juce::int64 ChunkShiftTable::getChunkIndex (juce::int64 sample) const noexcept
{
    // Turns a buffer position into a table index. With an offset of 100, sample -101 falls in
    // chunk -1, for which getShiftForChunk returns 0.
    return floorDiv (offset + sample, VlacConstants::chunkSize);
}

//==============================================================================
Int16ChannelBuffer::Int16ChannelBuffer (int numSamples, bool zeroed)
    : size (std::max (0, numSamples))
{
    if (size > 0)
        owned.allocate ((size_t) size, zeroed);

    // Decoding into owned storage finds its chunk table ready.
    shifts.reserve (size);
}

// Wraps memory that it does not own, so the caller must keep that alive as long as this object. No
// table room is reserved here; prepare allocates it if a long span needs it.
Int16ChannelBuffer::Int16ChannelBuffer (int16_t* externalData, int numSamples) noexcept
    : size (externalData != nullptr ? std::max (0, numSamples) : 0),
      view (externalData)
{
}

Int16ChannelBuffer::Int16ChannelBuffer (Int16ChannelBuffer&& other) noexcept
    : size (other.size),
      owned (std::move (other.owned)),
      view (other.view),
      shifts (std::move (other.shifts))
{
    // Moving a plain number or pointer only copies it, so both are reset by hand to leave the
    // source empty.
    other.size = 0;
    other.view = nullptr;
}

Int16ChannelBuffer& Int16ChannelBuffer::operator= (Int16ChannelBuffer&& other) noexcept
{
    if (this == &other)
        return *this;

    size = other.size;
    owned = std::move (other.owned);
    view = other.view;
    shifts = std::move (other.shifts);
    other.size = 0;
    other.view = nullptr;
    return *this;
}

//==============================================================================
VlacSampleBuffer::VlacSampleBuffer()
    : floatData (0, 0)
{
    reserveRanges (reservedRanges);
}

VlacSampleBuffer::VlacSampleBuffer (bool isFloat, int channels, int samples)
    : VlacSampleBuffer (isFloat, channels, samples, true)
{
}

// The samples hold arbitrary values until they are written, so the caller has to fill or clear all
// of them before reading.
VlacSampleBuffer VlacSampleBuffer::withSamplesUnset (bool isFloat, int channels, int samples)
{
    return VlacSampleBuffer (isFloat, channels, samples, false);
}

VlacSampleBuffer::VlacSampleBuffer (bool isFloat, int channels, int samples, bool zeroed)
    : useOneChannelForBoth (channels == 1),
      numChannels (juce::jlimit (1, 2, channels)),
      numSamples (std::max (0, samples)),
      floatingPoint (isFloat),
      floatData()
{
    // Makes room now for one range per chunk, so that building the ranges after a decode need not
    // allocate.
    reserveRanges (getRangeRoom (numSamples));

    if (floatingPoint)
    {
        floatData.setSize (numChannels, numSamples);

        if (zeroed)
            floatData.clear();
    }
    else
    {
        left = Int16ChannelBuffer (numSamples, zeroed);
        right = Int16ChannelBuffer (numChannels == 2 ? numSamples : 0, zeroed);
    }
}

// Sets just the kind and the channel count. No room for ranges is reserved either, so adding one
// later may allocate.
VlacSampleBuffer::VlacSampleBuffer (NoStorage, bool isFloat, int channels) noexcept
    : useOneChannelForBoth (channels == 1),
      numChannels (juce::jlimit (1, 2, channels)),
      floatingPoint (isFloat)
{
}

VlacSampleBuffer VlacSampleBuffer::withoutStorage (bool isFloat, int channels) noexcept
{
    return VlacSampleBuffer (NoStorage(), isFloat, channels);
}

void VlacSampleBuffer::setKindWithoutStorage (bool isFloat) noexcept
{
    // Samples or ranges of the old kind would be out of reach or misread after the switch, so the
    // buffer must be empty. A buffer that has been moved from meets this condition.
    jassert (numSamples == 0 && floatData.getNumChannels() == 0 && normalisationRanges.size() == 0);
    floatingPoint = isFloat;
}

// A view of the caller's memory, which must outlive it. A null right pointer makes it a
// one-channel buffer.
VlacSampleBuffer::VlacSampleBuffer (int16_t* leftData, int16_t* rightData, int samples)
    : useOneChannelForBoth (rightData == nullptr),
      numChannels (rightData != nullptr ? 2 : 1),
      numSamples (std::max (0, samples)),
      floatData (0, 0),
      left (leftData, samples),
      right (rightData, samples)
{
    reserveRanges (reservedRanges);
}

VlacSampleBuffer VlacSampleBuffer::viewOf (const VlacSampleBuffer& source)
{
    jassert (! source.isFloatingPoint());

    // Made without storage (no float block, no room for ranges): only the
    // channels' pointers and the source's ranges, which it keeps joined.
    VlacSampleBuffer view (NoStorage(), false, source.getNumChannels());
    // The view shares the source's memory through writable pointers, so writing to the view
    // changes the source, and the source must outlive it.
    auto& data = const_cast<VlacSampleBuffer&> (source);
    view.numSamples = source.getNumSamples();
    view.left = Int16ChannelBuffer (data.getInt16WritePointer (0), view.numSamples);

    if (view.numChannels > 1)
        view.right = Int16ChannelBuffer (data.getInt16WritePointer (1), view.numSamples);

    // Taken from the source and not from the channel count, because a two-channel buffer can be
    // marked as holding one channel's data.
    view.useOneChannelForBoth = source.usesOneChannelForBoth();
    // The ranges are a copy: later changes to the source's ranges do not reach the view. The chunk
    // tables are left behind, as convertToFloat works from the ranges alone.
    view.normalisationRanges = source.normalisationRanges;
    view.hasNormalisation = ! view.normalisationRanges.isEmpty();
    return view;
}

VlacSampleBuffer::VlacSampleBuffer (float* leftData, float* rightData, int samples)
    : useOneChannelForBoth (rightData == nullptr),
      numChannels (rightData != nullptr ? 2 : 1),
      numSamples (std::max (0, samples)),
      floatingPoint (true),
      floatData (0, 0)
{
    reserveRanges (reservedRanges);
    float* channels[2] = { leftData, rightData };
    // JUCE copies the list of pointers, so the local array may go, but the samples stay the
    // caller's and must outlive this buffer.
    floatData.setDataToReferTo (channels, numChannels, numSamples);
}

VlacSampleBuffer::VlacSampleBuffer (const juce::AudioSampleBuffer& source)
    : numChannels (juce::jlimit (1, 2, source.getNumChannels())),
      numSamples (source.getNumSamples()),
      floatingPoint (true),
      floatData (numChannels, numSamples)
{
    reserveRanges (reservedRanges);
    useOneChannelForBoth = numChannels == 1;
    // A source without channels still gives one channel here, and the loop below copies nothing
    // into it, so it has to be silent already. Channels beyond the second are ignored.
    floatData.clear();

    for (int c = 0; c < std::min (numChannels, source.getNumChannels()); ++c)
        floatData.copyFrom (c, 0, source, c, 0, numSamples);
}

// An AudioSampleBuffer of no channels made by size allocates its channel
// list; the empty one of the default constructor allocates nothing, which
// keeps a move (the voices' streaming buffers move a few times each while a
// sampler instance starts) free of the allocator.
VlacSampleBuffer::VlacSampleBuffer (VlacSampleBuffer&& other) noexcept
{
    *this = std::move (other);
}

VlacSampleBuffer& VlacSampleBuffer::operator= (VlacSampleBuffer&& other) noexcept
{
    // A buffer moved onto itself stays as it is (the hand-over below would
    // empty it).
    if (this == &other)
        return *this;

    useOneChannelForBoth = other.useOneChannelForBoth;
    // Swapping instead of copying hands over the allocated room too, so neither list touches the
    // allocator.
    normalisationRanges.swapWith (other.normalisationRanges);
    other.normalisationRanges.clearQuick();
    movedRanges.swapWith (other.movedRanges);
    numChannels = other.numChannels;
    numSamples = other.numSamples;
    hasNormalisation = other.hasNormalisation;
    floatingPoint = other.floatingPoint;
    floatData = std::move (other.floatData);
    left = std::move (other.left);
    right = std::move (other.right);

    // The source ends with no channels, samples or ranges but keeps its kind.
    other.numChannels = 0;
    other.numSamples = 0;
    other.hasNormalisation = false;
    other.floatData = juce::AudioSampleBuffer();
    return *this;
}

//==============================================================================
void VlacSampleBuffer::setSize (int channels, int samples)
{
    numChannels = juce::jlimit (1, 2, channels);
    numSamples = std::max (0, samples);
    useOneChannelForBoth = numChannels == 1;
    normalisationRanges.clearQuick();
    hasNormalisation = false;

    if (floatingPoint)
    {
        // A float block that already has the right size keeps its samples; callers that want
        // silence must call clear.
        if (floatData.getNumChannels() != numChannels || floatData.getNumSamples() != numSamples)
        {
            floatData.setSize (numChannels, numSamples);
            floatData.clear();
        }
    }
    else
    {
        // Replaced even when the size is unchanged, so a buffer that viewed outside memory owns
        // its samples from here on.
        left = Int16ChannelBuffer (numSamples);
        right = Int16ChannelBuffer (numChannels == 2 ? numSamples : 0);
        reserveRanges (getRangeRoom (numSamples));
    }
}

// For reusing a buffer whose samples are about to be overwritten. Old values that relied on a
// shift would play too loud afterwards, as their ranges are gone.
void VlacSampleBuffer::resetAllButSamples() noexcept
{
    useOneChannelForBoth = numChannels == 1;
    normalisationRanges.clearQuick();
    movedRanges.clearQuick();
    hasNormalisation = false;
    left.getShiftTable().clear();
    right.getShiftTable().clear();
}

void VlacSampleBuffer::clear()
{
    clear (0, numSamples);
}

void VlacSampleBuffer::clear (int startSample, int num)
{
    num = clampSpan (startSample, num, numSamples);

    if (num <= 0)
        return;

    if (floatingPoint)
    {
        floatData.clear (startSample, num);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        if (auto* d = getInt16WritePointer (c, startSample))
            std::memset (d, 0, sizeof (int16_t) * (size_t) num);

    // Silence needs no shift, and a range left here would turn down whatever is written to this
    // span next.
    removeNormalisationRanges ({ startSample, startSample + num });
}

void VlacSampleBuffer::copyFrom (const VlacSampleBuffer& source, int destStart, int sourceStart, int num)
{
    // Buffers of different kinds are not converted; the call then does nothing.
    if (source.floatingPoint != floatingPoint || num <= 0 || destStart < 0 || sourceStart < 0)
        return;

    // Cut to what both buffers hold: 100 samples to position 50 of a 120-sample buffer become 70.
    num = std::min ({ num, numSamples - destStart, source.numSamples - sourceStart });

    if (num <= 0 || source.numChannels < 1)
        return;

    // A one-channel source fills both channels of a stereo destination. The 16-bit copy uses
    // memmove because source and destination may overlap within the same buffer.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto sourceChannel = c < source.numChannels ? c : 0;

        if (floatingPoint)
            floatData.copyFrom (c, destStart, source.floatData, sourceChannel, sourceStart, num);
        else if (auto* d = getInt16WritePointer (c, destStart))
            if (auto* s = source.getInt16ReadPointer (sourceChannel, sourceStart))
                std::memmove (d, s, sizeof (int16_t) * (size_t) num);
    }

    if (floatingPoint)
        return;

    const juce::Range<int> sourceSpan (sourceStart, sourceStart + num);
    const auto delta = destStart - sourceStart;

    // Cuts each range to the copied span and moves it along with the samples. Copying 200 samples
    // from 150 to 0 turns a range 100 to 300 into 0 to 150. The loop works on copies, so the
    // source's ranges stay unchanged.
    const auto forEachMovedRange = [&] (const NormalisationRangeList& ranges, auto&& callback)
    {
        for (auto r : ranges)
        {
            const auto overlap = sourceSpan.getIntersectionWith ({ r.start, r.end });

            if (overlap.isEmpty())
                continue;

            r.start = overlap.getStart() + delta;
            r.end = overlap.getEnd() + delta;
            callback (r);
        }
    };

    if (&source != this)
    {
        // The old ranges have to go first: where two ranges overlap, both shifts would be applied.
        removeNormalisationRanges ({ destStart, destStart + num });
        forEachMovedRange (source.normalisationRanges, [this] (const NormalisationRange& r) { addNormalisationRange (r); });
        return;
    }

    // A copy within this buffer takes the moved ranges before its ranges
    // change, into a list with the same room as the ranges themselves.
    movedRanges.clearQuick();
    forEachMovedRange (normalisationRanges, [this] (const NormalisationRange& r) { movedRanges.add (r); });
    removeNormalisationRanges ({ destStart, destStart + num });

    for (const auto& r : movedRanges)
        addNormalisationRange (r);

    movedRanges.clearQuick();
}

namespace
{

// a + gain * b, rounded and held within the 16-bit range (a sum that wrapped
// round would flip loud material's sign); a non-finite gain adds nothing.
int16_t addSaturated (int16_t a, int16_t b, float gain) noexcept
{
    // Unity gain stays in integers and is exact; 30000 + 10000 is held at 32767.
    if (gain == 1.0f)
        return (int16_t) juce::jlimit (-32768, 32767, (int) a + (int) b);

    const auto sum = (float) a + gain * (float) b;

    if (! std::isfinite (sum))
        return a;

    return (int16_t) std::lround (juce::jlimit (-32768.0f, 32767.0f, sum));
}

} // namespace

// Mixes into the start of this buffer. 16-bit values are added as stored, without looking at the
// ranges of either buffer.
void VlacSampleBuffer::addFrom (const VlacSampleBuffer& source, int sourceStart, int num, float gain)
{
    if (source.floatingPoint != floatingPoint || sourceStart < 0 || source.numChannels < 1)
        return;

    num = std::min ({ num, numSamples, source.numSamples - sourceStart });

    if (num <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto sourceChannel = c < source.numChannels ? c : 0;

        if (floatingPoint)
        {
            floatData.addFrom (c, 0, source.floatData, sourceChannel, sourceStart, num, gain);
        }
        else if (auto* d = getInt16WritePointer (c))
        {
            if (auto* s = source.getInt16ReadPointer (sourceChannel, sourceStart))
                for (int i = 0; i < num; ++i)
                    d[i] = addSaturated (d[i], s[i], gain);
        }
    }
}

void VlacSampleBuffer::applyGainRamp (int channel, int num, float startGain, float endGain, float exponent)
{
    num = std::min (num, numSamples);

    if (! juce::isPositiveAndBelow (channel, numChannels) || num <= 0)
        return;

    // The linear formula below serves 16-bit data, as linear float ramps go to JUCE. It divides by
    // num - 1 and so reaches endGain on the last sample: 5 samples from 0 to 1 get 0, 0.25, 0.5,
    // 0.75 and 1. The curved one divides by num and stops a step short: with exponent 2 the last
    // gain is 0.8 squared, 0.64.
    const auto linear = exponent == 1.0f;
    const auto gainAt = [&] (int i)
    {
        if (linear)
            return num > 1 ? startGain + (float) i * (endGain - startGain) / (float) (num - 1) : startGain;

        return std::pow (startGain + (float) i / (float) num * (endGain - startGain), exponent);
    };

    if (floatingPoint)
    {
        if (linear)
        {
            floatData.applyGainRamp (channel, 0, num, startGain, endGain);
            return;
        }

        auto* d = floatData.getWritePointer (channel);

        for (int i = 0; i < num; ++i)
            d[i] *= gainAt (i);

        return;
    }

    if (auto* d = getInt16WritePointer (channel))
        for (int i = 0; i < num; ++i)
            d[i] = truncateToInt16 ((float) d[i] * gainAt (i));
}

void VlacSampleBuffer::reverse (int startSample, int num)
{
    // Ranges describe positions in the unreversed order, so the shifts are first divided into the
    // values. This affects the whole buffer, not just the reversed span, and loses low bits.
    if (hasNormalisation)
        burnNormalisation (false);

    num = clampSpan (startSample, num, numSamples);

    if (num <= 1)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        if (floatingPoint)
        {
            auto* d = floatData.getWritePointer (c, startSample);
            std::reverse (d, d + num);
        }
        else if (auto* d = getInt16WritePointer (c, startSample))
        {
            std::reverse (d, d + num);
        }
    }
}

void VlacSampleBuffer::convertToFloat (float* const* destination, int numDestChannels, int start, int num) const
{
    if (numDestChannels < 1 || destination == nullptr || destination[0] == nullptr || num <= 0)
        return;

    auto* outLeft = destination[0];
    auto* outRight = numDestChannels > 1 ? destination[1] : nullptr;

    // Requests beyond the buffer read silence.
    for (auto* out : { outLeft, outRight })
        if (out != nullptr)
            std::fill (out, out + num, 0.0f);

    // clampSpan changes start, so the requested one is kept to find where the output begins: from
    // -10 with 30 samples, the first 10 outputs stay silent and 20 follow.
    const auto first = start;
    const auto count = clampSpan (start, num, numSamples);

    if (count <= 0)
        return;

    outLeft += start - first;

    if (outRight != nullptr)
        outRight += start - first;

    if (floatingPoint)
    {
        std::memcpy (outLeft, floatData.getReadPointer (0, start), sizeof (float) * (size_t) count);

        if (outRight != nullptr)
            std::memcpy (outRight, floatData.getReadPointer (numChannels > 1 ? 1 : 0, start), sizeof (float) * (size_t) count);

        return;
    }

    // In this case the right output is copied from the left one after normalisation, so it gets
    // the left shifts as well.
    const auto copyLeftToRight = useOneChannelForBoth || numChannels == 1;
    const auto* l = getInt16ReadPointer (0, start);

    for (int i = 0; i < count; ++i)
        outLeft[i] = (float) l[i] / VlacConstants::int16Scale;

    if (outRight != nullptr && ! copyLeftToRight)
    {
        const auto* r = getInt16ReadPointer (1, start);

        for (int i = 0; i < count; ++i)
            outRight[i] = (float) r[i] / VlacConstants::int16Scale;
    }

    // The span begins at the sample that outLeft[0] now holds, which is how applyNormalisation
    // finds its place in the output.
    applyNormalisation (outLeft, copyLeftToRight ? nullptr : outRight, { start, start + count });

    if (outRight != nullptr && copyLeftToRight)
        std::memcpy (outRight, outLeft, sizeof (float) * (size_t) count);
}

void VlacSampleBuffer::burnNormalisation (bool intoOwnFloat)
{
    if (floatingPoint || numSamples == 0)
        return;

    // Must run before the loop below: the float copy is scaled from the full 16-bit values,
    // whereas the division drops their low bits. The buffer's kind stays 16-bit.
    if (intoOwnFloat)
    {
        floatData.setSize (numChannels, numSamples);
        convertToFloat (floatData.getArrayOfWritePointers(), numChannels, 0, numSamples);
    }

    for (const auto& r : normalisationRanges)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const int shift = c == 0 ? r.leftShift : r.rightShift;
            auto* d = getInt16WritePointer (c);

            if (shift == 0 || d == nullptr)
                continue;

            // Division rounds towards zero where a right shift would round down: -5 with a shift
            // of 2 gives -1, not -2. From 16 upwards no 16-bit value leaves anything, and the test
            // also keeps 1 << shift from overflowing.
            for (int i = std::max (0, r.start); i < std::min (numSamples, r.end); ++i)
                d[i] = shift < 16 ? (int16_t) (d[i] / (1 << shift)) : (int16_t) 0;
        }
    }

    // The values now include the shifts; ranges left in place would apply them a second time.
    normalisationRanges.clearQuick();
    hasNormalisation = false;
}

void* VlacSampleBuffer::getWritePointer (int channel, int sample) noexcept
{
    if (floatingPoint)
        return getFloatWritePointer (channel, sample);

    return getInt16WritePointer (channel, sample);
}

float* VlacSampleBuffer::getFloatWritePointer (int channel, int sample) noexcept
{
    // A buffer made without storage has a channel count but no float channels, hence the smaller
    // of the two. The sample position is not checked here.
    if (! floatingPoint || ! juce::isPositiveAndBelow (channel, std::min (numChannels, floatData.getNumChannels())))
        return nullptr;

    return floatData.getWritePointer (channel, sample);
}

int16_t* VlacSampleBuffer::getInt16WritePointer (int channel, int sample) noexcept
{
    if (floatingPoint || ! juce::isPositiveAndBelow (channel, numChannels))
        return nullptr;

    // Channels without storage give null, and no offset is added to it, so callers can test the
    // result.
    auto* d = getInt16Channel (channel).getData();
    return d != nullptr ? d + sample : nullptr;
}

const float* VlacSampleBuffer::getFloatReadPointer (int channel, int sample) const noexcept
{
    // Borrows the write version's checks; nothing is modified, and the result is const again for
    // the caller.
    return const_cast<VlacSampleBuffer*> (this)->getFloatWritePointer (channel, sample);
}

const int16_t* VlacSampleBuffer::getInt16ReadPointer (int channel, int sample) const noexcept
{
    return const_cast<VlacSampleBuffer*> (this)->getInt16WritePointer (channel, sample);
}

//==============================================================================
void VlacSampleBuffer::prepareNormalisation (juce::int64 startSample)
{
    // The first sample's place within its block, never negative thanks to floorDiv. With blocks of
    // 4096 samples, 5000 gives 904 and -100 gives 3996.
    const auto offset = (int) (startSample - floorDiv (startSample, VlacConstants::blockSize) * VlacConstants::blockSize);

    // This also wipes the tables, so it has to come before the decoder's first
    // storeNormalisationWord. Both channels get the same offset.
    for (int c = 0; c < numChannels; ++c)
        getInt16Channel (c).getShiftTable().prepare (offset, numSamples);

    reserveRanges (getRangeRoom (numSamples));
}

void VlacSampleBuffer::storeNormalisationWord (int channel, juce::int64 blockPosition, uint32_t word) noexcept
{
    // The position counts samples from the start of the table, not of the buffer; the word covers
    // the chunk found there and the three after it.
    if (! floatingPoint && juce::isPositiveAndBelow (channel, numChannels))
        getInt16Channel (channel).getShiftTable().storeWord (blockPosition / VlacConstants::chunkSize, word);
}

// Adds to the ranges already held and does not replace them, so the span must not be covered yet:
// a range built twice would be applied twice.
void VlacSampleBuffer::buildNormalisationRanges (juce::Range<int> span)
{
    if (floatingPoint)
        return;

    span = span.getIntersectionWith ({ 0, numSamples });

    const auto& leftTable = left.getShiftTable();
    const auto& rightTable = right.getShiftTable();
    const auto stereo = numChannels == 2;

    if (leftTable.isActive() || (stereo && rightTable.isActive()))
    {
        for (auto p = span.getStart(); p < span.getEnd();)
        {
            const auto chunk = leftTable.getChunkIndex (p);
            // Turns the chunk's end from a table position into a buffer position. If chunks were
            // 1024 samples long, an offset of 904 would end the first one at buffer position 120.
            // The left table's limits serve the right channel too, as both share one offset.
            const auto chunkEnd = (int) std::min ((juce::int64) span.getEnd(),
                                                  (chunk + 1) * VlacConstants::chunkSize - leftTable.getAlignmentOffset());

            NormalisationRange r;
            r.leftShift = leftTable.getShiftForChunk (chunk);
            r.rightShift = stereo ? rightTable.getShiftForChunk (rightTable.getChunkIndex (p)) : 0;
            r.start = p;
            r.end = chunkEnd;

            if (r.leftShift != 0 || r.rightShift != 0)
                addNormalisationRange (r);

            p = chunkEnd;
        }
    }

    hasNormalisation = ! normalisationRanges.isEmpty();
}

void VlacSampleBuffer::applyNormalisation (float* leftData, float* rightData, juce::Range<int> span) const noexcept
{
    for (const auto& r : normalisationRanges)
    {
        if (r.leftShift + r.rightShift == 0)
            continue;

        const auto overlap = span.getIntersectionWith ({ r.start, r.end });

        if (overlap.isEmpty())
            continue;

        // The data pointers begin at the span's start, not the buffer's: span 100 to 200 and range
        // 150 to 300 scale 50 values from index 50.
        const auto from = overlap.getStart() - span.getStart();

        if (leftData != nullptr && r.leftShift != 0)
            juce::FloatVectorOperations::multiply (leftData + from, getShiftGain (r.leftShift), overlap.getLength());

        if (rightData != nullptr && r.rightShift != 0)
            juce::FloatVectorOperations::multiply (rightData + from, getShiftGain (r.rightShift), overlap.getLength());
    }
}

void VlacSampleBuffer::addNormalisationRange (NormalisationRange range)
{
    if (range.start >= range.end)
        return;

    hasNormalisation = true;

    // Joins the range with a touching one of the same shifts, then that one
    // with a range it may now touch on its other side.
    for (int i = 0; i < normalisationRanges.size(); ++i)
    {
        // A copy, because the entry is removed from the list before its limits are used.
        auto e = normalisationRanges[i];

        if (! e.sameShifts (range) || (e.end != range.start && e.start != range.end))
            continue;

        normalisationRanges.remove (i);
        range.start = std::min (range.start, e.start);
        range.end = std::max (range.end, e.end);
        // Starts over, since the grown range may touch one already passed. With 0 to 10 and 20 to
        // 30 held, adding 10 to 20 with equal shifts ends as a single 0 to 30.
        i = -1;
    }

    normalisationRanges.add (range);
}

void VlacSampleBuffer::removeNormalisationRanges (juce::Range<int> span)
{
    // Going backwards, neither a removal nor a tail added at the end moves the entries still to be
    // visited.
    for (int i = normalisationRanges.size(); --i >= 0;)
    {
        auto& e = normalisationRanges.getReference (i);

        if (e.end <= span.getStart() || e.start >= span.getEnd())
            continue;

        // The span lies inside the range, which splits in two: removing 40 to 60 from 0 to 100
        // leaves 0 to 40 and 60 to 100.
        if (e.start < span.getStart() && e.end > span.getEnd())
        {
            auto tail = e;
            tail.start = span.getEnd();
            // Has to happen before the add, which may move the list's storage and leave the
            // reference e dangling.
            e.end = span.getStart();
            normalisationRanges.add (tail);
        }
        else if (e.start < span.getStart())
        {
            e.end = span.getStart();
        }
        else if (e.end > span.getEnd())
        {
            e.start = span.getEnd();
        }
        else
        {
            normalisationRanges.remove (i);
        }
    }

    hasNormalisation = ! normalisationRanges.isEmpty();
}

void VlacSampleBuffer::reserveRanges (int room)
{
    // Both lists get the same room, so a copy within the buffer can set its ranges aside without
    // allocating.
    normalisationRanges.ensureStorageAllocated (room);
    movedRanges.ensureStorageAllocated (room);
}

float VlacSampleBuffer::getShiftGain (int shift) noexcept
{
    // Two to the power of minus shift: a shift of 3 gives 0.125. Zero and negative shifts give 1,
    // so this never amplifies.
    return std::ldexp (1.0f, -std::max (0, shift));
}

} // namespace vlac
