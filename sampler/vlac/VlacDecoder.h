#pragma once

// VlacDecoder: decodes the channel blocks of a VLAC stream (version 2 or 3)
// into a VlacSampleBuffer, as floats (v / (2^s * 32767)) or as 16-bit values
// that keep their normalisation shifts beside them.
//
// The decoder remembers the sample position at which its stream stands
// (always a block boundary), so reading a file in order decodes each block
// once; a reader seeks (setStreamPosition after moving the stream) whenever a
// read starts elsewhere. Blocks are always decoded whole; the samples before
// the requested start are dropped.
//
// Corrupt data never leads outside the decoder's buffers: a cycle with a
// width above 16, a length of 0, a length that runs past its block, a diff
// cycle whose length is not a power of two from 4 to 4096, or a stream that
// ends early stops the decode; everything not decoded reads as silence and
// the stream position becomes unknown (-1), so that the next read seeks.
//
// Threads: one decoder belongs to one reader and is used by one thread at a
// time. decode does not allocate (16-bit destinations with more than 16,384
// samples or more normalisation ranges than reserved excepted).

#include "sampler/vlac/BitCompressors.h"
#include "sampler/vlac/VlacFormat.h"
#include "sampler/vlac/VlacSampleBuffer.h"

#include <array>

namespace vlac
{

class VlacDecoder
{
public:
    VlacDecoder();

    // Zeroes the template and unpack buffers; the stream position becomes 0.
    void reset();

    void setVersion (int fileVersion) noexcept { version = fileVersion; }
    int getVersion() const noexcept { return version; }

    // The sample index at which the stream stands (-1: unknown).
    juce::int64 getStreamPosition() const noexcept { return streamPosition; }
    void setStreamPosition (juce::int64 position) noexcept { streamPosition = position; }

    // Decodes the samples startSample .. startSample + numSamples - 1 into the
    // destination from position 0 (numSamples below 0: the destination's
    // length). A stereo stream's channel blocks alternate; a one-channel
    // destination takes channel 0. Returns the samples decoded per channel;
    // the rest of the span is cleared. A start before the stream position
    // decodes nothing.
    int decode (VlacSampleBuffer& destination, bool stereo, juce::InputStream& stream,
                juce::int64 startSample, int numSamples = -1);

private:
    bool decodeChannelBlock (juce::InputStream& stream, int channel, juce::int64 blockStart);
    int decodeCycle (juce::InputStream& stream, int channel, int positionInBlock);
    bool readPacked (juce::InputStream& stream, int width, int count, int16_t* output);
    void deliver (int channel, const int16_t* values, int num, int positionInBlock) noexcept;

    BitPackerSet packers;
    std::array<int16_t, VlacConstants::blockSize> templateBuffer {};
    std::array<int16_t, VlacConstants::blockSize> unpackBuffer {};
    juce::HeapBlock<uint8_t> readBuffer;

    int version = VlacConstants::currentVersion;
    juce::int64 streamPosition = 0;

    // The read in progress.
    VlacSampleBuffer* destination = nullptr;
    int numToWrite = 0;
    juce::int64 alignedStart = 0;
    juce::int64 skipCounts[2] {};
    int destinationPositions[2] {};
    uint8_t blockShifts[VlacConstants::chunksPerBlock] {};

    JUCE_DECLARE_NON_COPYABLE (VlacDecoder)
};

} // namespace vlac
