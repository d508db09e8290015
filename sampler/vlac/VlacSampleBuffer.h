#pragma once

// VlacSampleBuffer: the audio container of the VLAC decoder and of sample
// streaming. One or two channels, either floats (a juce::AudioSampleBuffer)
// or 16-bit integers. A 16-bit buffer carries, beside its samples, the
// normalisation shifts of the VLAC data it came from: a sample of a range
// with shift s stands for v / (2^s * 32767). The shifts are kept as ranges
// (NormalisationRange) that follow the samples through copies and are divided
// out by convertToFloat or baked into the 16-bit values by burnNormalisation.
//
// While the decoder writes, each 16-bit channel collects the raw shifts of
// the blocks in a ChunkShiftTable (one byte per 1024-sample chunk, counted
// from the VLAC block that holds the buffer's first sample); the ranges are
// built from the tables when the decoder is done.
//
// Buffers move but are not copied implicitly. Views wrap external 16-bit or
// float channel data without owning it.
//
// Threads: no locking; a buffer is used by one thread at a time (the
// streaming code hands buffers between threads with its own double
// buffering). Audio thread: clear, copyFrom, addFrom, applyGainRamp,
// convertToFloat and the pointer accessors neither allocate nor lock as long
// as the ranges fit the list's room (16, or numSamples / 1024 + 3 for
// buffers with owned storage). Owned 16-bit buffers are created with room
// for the decoder's chunk tables, so decoding into them does not allocate
// either; a view gets that room on its first decode. Construction, setSize
// and burnNormalisation (true) allocate; a move does not (a move onto a
// buffer with storage frees that storage).

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>

namespace vlac
{

// A span of samples [start, end) whose left and right values were stored
// amplified by 2^leftShift and 2^rightShift.
struct NormalisationRange
{
    uint8_t leftShift = 0;
    uint8_t rightShift = 0;
    int start = 0;
    int end = 0;

    bool sameShifts (const NormalisationRange& other) const noexcept
    {
        return leftShift == other.leftShift && rightShift == other.rightShift;
    }
};

// A buffer's ranges. Its storage never shrinks when ranges are removed (a
// plain juce::Array reallocates then), so that ranges come and go without
// allocating while they fit the room reserved.
using NormalisationRangeList = juce::Array<NormalisationRange, juce::DummyCriticalSection, std::numeric_limits<int>::max()>;

// The shifts of the VLAC blocks one channel buffer was decoded from: one byte
// per 1024-sample chunk. Chunk t covers the buffer's samples
// [1024 t - offset, 1024 (t + 1) - offset), where offset is the position of
// the buffer's first sample in its block.
class ChunkShiftTable
{
public:
    ChunkShiftTable() = default;
    ChunkShiftTable (ChunkShiftTable&& other) noexcept;
    ChunkShiftTable& operator= (ChunkShiftTable&& other) noexcept;

    // Sizes the table for the samples [0, numSamples) starting `offset`
    // samples into a block, and clears it. Allocates only when the table
    // has never been as large (see reserve).
    void prepare (int alignmentOffset, int numSamples);

    // Makes room for numSamples at any offset, so that prepare does not
    // allocate for up to that many samples.
    void reserve (int numSamples);

    // Stores a block's normalisation word (byte j = chunk chunkIndex + j) when
    // it fits; a word above 0 marks the table active.
    void storeWord (juce::int64 chunkIndex, uint32_t word) noexcept;

    uint8_t getShiftForChunk (juce::int64 chunkIndex) const noexcept;
    juce::int64 getChunkIndex (juce::int64 sample) const noexcept;

    int getAlignmentOffset() const noexcept { return offset; }
    int getNumBytes() const noexcept { return numBytes; }
    bool isActive() const noexcept { return active; }
    void clear() noexcept;

private:
    static constexpr int inlineSize = 16;

    uint8_t* data() noexcept { return numBytes > inlineSize ? owned.get() : inlineBytes; }
    const uint8_t* data() const noexcept { return numBytes > inlineSize ? owned.get() : inlineBytes; }
    void ensureCapacity (int bytes);

    uint8_t inlineBytes[inlineSize] {};
    juce::HeapBlock<uint8_t> owned;
    int capacity = 0;
    int numBytes = inlineSize;
    int offset = 0;
    bool active = false;
};

// One channel of 16-bit samples: owned storage (zero-filled unless asked
// otherwise) or a view of external data, and its chunk shift table.
class Int16ChannelBuffer
{
public:
    Int16ChannelBuffer() = default;
    explicit Int16ChannelBuffer (int numSamples, bool zeroed = true);
    Int16ChannelBuffer (int16_t* externalData, int numSamples) noexcept;

    Int16ChannelBuffer (Int16ChannelBuffer&& other) noexcept;
    Int16ChannelBuffer& operator= (Int16ChannelBuffer&& other) noexcept;

    int16_t* getData() noexcept { return view != nullptr ? view : owned.get(); }
    const int16_t* getData() const noexcept { return view != nullptr ? view : owned.get(); }
    int getNumSamples() const noexcept { return size; }

    ChunkShiftTable& getShiftTable() noexcept { return shifts; }
    const ChunkShiftTable& getShiftTable() const noexcept { return shifts; }

private:
    int size = 0;
    juce::HeapBlock<int16_t> owned;
    int16_t* view = nullptr;
    ChunkShiftTable shifts;

    JUCE_DECLARE_NON_COPYABLE (Int16ChannelBuffer)
};

class VlacSampleBuffer
{
public:
    // An empty buffer: no channels, not floating point.
    VlacSampleBuffer();

    // Owned storage: a float buffer of numChannels x numSamples, or two
    // zeroed 16-bit channels (the right one empty for mono).
    VlacSampleBuffer (bool isFloatingPoint, int numChannels, int numSamples);

    // A buffer of this kind without samples that allocates nothing, not
    // even the room for normalisation ranges: for a member that a sized
    // buffer replaces (by assignment) before any sample or range goes in
    // (a voice's streaming buffers until the voice is prepared). setSize
    // makes the room of a 16-bit buffer as usual.
    static VlacSampleBuffer withoutStorage (bool isFloatingPoint, int numChannels) noexcept;

    // A buffer made by withoutStorage and given no samples or ranges since
    // becomes one of the other kind in place, as withoutStorage would make
    // it (nothing is made or freed).
    void setKindWithoutStorage (bool isFloatingPoint) noexcept;

    // Owned storage as the constructor above makes it, but with the samples
    // left as the allocator hands them out (not zeroed, so that no page of
    // them is touched yet): for a buffer whose user writes every sample
    // before reading it (a voice's streaming buffers, see
    // StreamingBufferRecycler).
    static VlacSampleBuffer withSamplesUnset (bool isFloatingPoint, int numChannels, int numSamples);

    // A 16-bit view of external channel data (right may be null for mono).
    VlacSampleBuffer (int16_t* left, int16_t* right, int numSamples);

    // A 16-bit view of another 16-bit buffer's samples with its ranges and
    // channel flag, made without allocating unless the source has ranges
    // (one copy of its list then): no room for more ranges is reserved, so the
    // view is for readers only (a sound's view of a shared preload; a writer
    // gives it storage of its own first). The source outlives the view.
    static VlacSampleBuffer viewOf (const VlacSampleBuffer& source);

    // A float view of external channel data (right may be null for mono).
    VlacSampleBuffer (float* left, float* right, int numSamples);

    // A float buffer holding a copy of the given one.
    explicit VlacSampleBuffer (const juce::AudioSampleBuffer& source);

    VlacSampleBuffer (VlacSampleBuffer&& other) noexcept;
    VlacSampleBuffer& operator= (VlacSampleBuffer&& other) noexcept;

    bool isFloatingPoint() const noexcept { return floatingPoint; }
    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }

    // Float: reallocates unless the size is unchanged; 16-bit: new zeroed
    // channels (the right one empty for mono). Ranges are dropped.
    void setSize (int numChannels, int numSamples);

    // Zeroes samples; for 16-bit data also removes the ranges of the span.
    void clear();
    void clear (int startSample, int num);

    // Everything but the samples as a new buffer of this kind and size has
    // it (no ranges, no pending normalisation, cleared chunk tables, one
    // channel for both only with one channel); the samples keep whatever the
    // last writer left. For a buffer whose user writes every sample before
    // reading it.
    void resetAllButSamples() noexcept;

    // Only between buffers of the same kind (otherwise nothing happens).
    // Channel 1 comes from the source's channel 1, or its channel 0 when the
    // source has one channel. For 16-bit data the destination's ranges inside
    // the span are dropped and the source's ranges of the span copied along.
    void copyFrom (const VlacSampleBuffer& source, int destStart, int sourceStart, int num);

    // Adds the source's samples [sourceStart, sourceStart + num) onto this
    // buffer's first num samples, multiplied by the gain. 16-bit: the sums
    // are rounded and saturate at the 16-bit limits; the ranges are left
    // alone.
    void addFrom (const VlacSampleBuffer& source, int sourceStart, int num, float gain = 1.0f);

    // A gain curve on one channel from the first sample: linear with exponent
    // 1, else (start + i / num * (end - start))^exponent. 16-bit samples are
    // truncated toward zero after the multiplication.
    void applyGainRamp (int channel, int num, float startGain, float endGain, float exponent = 1.0f);

    // Reverses the span in every channel (baking the ranges in first).
    void reverse (int startSample, int num);

    // 16-bit samples [start, start + num) as floats (v / 32767 with the
    // ranges divided out) into destination[0] (and destination[1] for two
    // channels) from index 0. A float buffer copies its samples.
    void convertToFloat (float* const* destination, int numDestChannels, int start, int num) const;

    // Bakes the ranges into the 16-bit values (v becomes trunc (v / 2^s), the
    // value the float conversion gives, times 32767, truncated) and clears
    // them. With intoOwnFloat the float conversion is kept in the buffer's
    // float storage (getFloatData).
    void burnNormalisation (bool intoOwnFloat);

    // The sample's address, or null for a channel the buffer does not have.
    void* getWritePointer (int channel, int sample = 0) noexcept;
    float* getFloatWritePointer (int channel, int sample = 0) noexcept;
    int16_t* getInt16WritePointer (int channel, int sample = 0) noexcept;
    const float* getFloatReadPointer (int channel, int sample = 0) const noexcept;
    const int16_t* getInt16ReadPointer (int channel, int sample = 0) const noexcept;

    juce::AudioSampleBuffer& getFloatData() noexcept { return floatData; }
    const juce::AudioSampleBuffer& getFloatData() const noexcept { return floatData; }

    // Whether the data came from one channel (channel 0 stands for both).
    bool usesOneChannelForBoth() const noexcept { return useOneChannelForBoth; }
    void setUseOneChannelForBoth (bool shouldUse) noexcept { useOneChannelForBoth = shouldUse; }

    //==========================================================================
    // Normalisation bookkeeping (the decoder's side).

    const NormalisationRangeList& getNormalisationRanges() const noexcept { return normalisationRanges; }
    bool hasPendingNormalisation() const noexcept { return hasNormalisation; }

    // Aligns the chunk tables to startSample's position in its block, sizes
    // them for the whole buffer and reserves room for the ranges.
    void prepareNormalisation (juce::int64 startSample);

    // Stores one channel block's normalisation word for the block that starts
    // `blockPosition` samples after the block holding the buffer's first
    // sample.
    void storeNormalisationWord (int channel, juce::int64 blockPosition, uint32_t word) noexcept;

    // Turns the chunk tables of the span into ranges (merged with touching
    // ones of the same shifts; ranges without shifts are dropped).
    void buildNormalisationRanges (juce::Range<int> span);

    // Divides the ranges' shifts out of float data: left (and right when
    // given) hold the samples of the span, from index 0.
    void applyNormalisation (float* left, float* right, juce::Range<int> span) const noexcept;

    // Adds a range, extending a touching one with the same shifts.
    void addNormalisationRange (NormalisationRange range);

    // Removes the span from every range (cutting ranges back or in two).
    void removeNormalisationRanges (juce::Range<int> span);

    // 1 / 2^shift (0 for shifts too large to matter).
    static float getShiftGain (int shift) noexcept;

private:
    Int16ChannelBuffer& getInt16Channel (int channel) noexcept { return channel == 0 ? left : right; }
    const Int16ChannelBuffer& getInt16Channel (int channel) const noexcept { return channel == 0 ? left : right; }

    struct NoStorage
    {
    };

    VlacSampleBuffer (NoStorage, bool isFloatingPoint, int numChannels) noexcept;
    VlacSampleBuffer (bool isFloatingPoint, int numChannels, int numSamples, bool zeroed);

    // Reserves room for this many ranges (and for as many moved by a copy
    // within the buffer).
    void reserveRanges (int room);

    bool useOneChannelForBoth = false;
    NormalisationRangeList normalisationRanges;
    NormalisationRangeList movedRanges;
    int numChannels = 0;
    int numSamples = 0;
    bool hasNormalisation = false;
    bool floatingPoint = false;

    juce::AudioSampleBuffer floatData;
    Int16ChannelBuffer left, right;

    JUCE_DECLARE_NON_COPYABLE (VlacSampleBuffer)
};

} // namespace vlac
