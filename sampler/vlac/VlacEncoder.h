#pragma once

// VlacEncoder: turns float audio into VLAC channel blocks (version 3).
//
// Quantising a channel block: each sample becomes round (clamp (x * 32767,
// -32767, 32767)), computed in single precision and rounded half to even
// (a NaN becomes 0). With normalisation mode 2 each 1024-sample chunk whose
// 16-bit values need b bits is stored amplified by 2^shift, shift = 16 - b
// for b from 9 to 16 and 8 below (0 for a silent chunk, 0 below
// minNormalisationShift): trunc (2^shift * x * 32767) in single precision.
//
// Cycles: a block needing at most lowBitThreshold bits is cut into template
// cycles of fixedCycleLength samples. Otherwise each cycle of that length
// becomes a diff cycle (with useDiffCycles, when the cycle length is a power
// of two from 32 to 4096), unless the estimated diff size equals the
// template size, or a template cycle. A block whose cycles take more than
// 8192 bytes is stored as one raw template cycle (byte 0x30, word 4096).
// A partial block (fewer than 4096 samples, only at the end of an encode
// call) gets template cycles and a width-0 template cycle that pads it to
// 4096 samples.
//
// The estimate of a diff cycle's size: the packed size of L / 4 + 1 values
// at the cycle's own bit count plus that of 3 L / 4 - 1 values at the bits
// of (estimate - sample) over the cycle, the estimate filling the positions
// between the anchors with quarter and third steps, each term truncated
// toward zero in 32-bit integers, and the difference taken in 16-bit
// wrap-around arithmetic (as the real errors are).
//
// Check words come from the encoder's CheckWordSource (seedable).
//
// Threads: an encoder is used by one thread at a time.

#include "sampler/vlac/BitCompressors.h"
#include "sampler/vlac/VlacFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace vlac
{

struct VlacEncoderOptions
{
    bool useCompression = true;
    int16_t fixedCycleLength = -1;
    uint8_t normalisationMode = 0;
    uint8_t minNormalisationShift = 4;
    int32_t lowBitThreshold = 6;
    bool useDiffCycles = false;

    // The options every encoder of the system is given before use (full
    // dynamics: normalisation mode 2).
    static VlacEncoderOptions getWritingPreset (bool fullDynamics = false) noexcept;
};

// The byte offsets of the blocks of one file, relative to the end of the
// header. Holds at most maxBlocks entries, each below 2^32; an entry that
// does not fit marks the table as overflowed (the file cannot be written).
class BlockOffsetTable
{
public:
    explicit BlockOffsetTable (int maxBlocks = VlacConstants::maxBlocksPerFile);

    void add (juce::int64 byteOffset);
    void clear() noexcept;

    bool hasOverflowed() const noexcept { return overflowed; }
    const std::vector<uint32_t>& getOffsets() const noexcept { return offsets; }
    int size() const noexcept { return (int) offsets.size(); }

private:
    std::vector<uint32_t> offsets;
    int maxBlocks;
    bool overflowed = false;
};

class VlacEncoder
{
public:
    VlacEncoder();

    void setOptions (const VlacEncoderOptions& newOptions) noexcept { options = newOptions; }
    const VlacEncoderOptions& getOptions() const noexcept { return options; }

    void setCheckWordSource (CheckWordSource source) { checkWords = std::move (source); }
    CheckWordSource& getCheckWordSource() noexcept { return checkWords; }

    // Encodes the buffer (its first one or two channels, any length) and
    // adds the offset of every block it starts. Ends with a partial block
    // when the length is not a multiple of 4096.
    void encode (const juce::AudioSampleBuffer& buffer, juce::OutputStream& stream, BlockOffsetTable& blockOffsets);

    // The bytes written so far (the base of the block offsets).
    juce::int64 getNumBytesWritten() const noexcept { return bytesWritten; }
    juce::int64 getNumBlocksWritten() const noexcept { return blocksWritten; }

private:
    void quantise (const float* samples, int num);
    void encodeBlock (const float* samples, int num, juce::OutputStream& stream);
    void writeTemplateCycle (juce::OutputStream& out, const int16_t* values, int num);
    void writeDiffCycle (juce::OutputStream& out, const int16_t* values, int num);
    bool shouldWriteDiffCycle (const int16_t* values, int num);
    void write (juce::OutputStream& stream, const void* data, size_t numBytes);

    BitPackerSet packers;
    VlacEncoderOptions options;
    CheckWordSource checkWords;

    std::array<int16_t, VlacConstants::blockSize> work {};
    std::array<int16_t, VlacConstants::blockSize> scratchValues {};
    uint8_t shifts[VlacConstants::chunksPerBlock] {};
    juce::HeapBlock<uint8_t> packBuffer;
    juce::MemoryOutputStream cycles;

    juce::int64 bytesWritten = 0;
    juce::int64 blocksWritten = 0;

    JUCE_DECLARE_NON_COPYABLE (VlacEncoder)
};

} // namespace vlac
