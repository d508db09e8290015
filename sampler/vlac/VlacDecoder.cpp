/*
 * Turns a stream of packed channel blocks back into samples. decode sets up the state of one read
 * and walks the blocks, decodeChannelBlock reads a block's leading words and runs decodeCycle
 * until the block is full, and each cycle passes its values to deliver, which drops the samples
 * before the requested start and writes the rest. That state (destination, skip counts, write
 * positions, shifts) is valid only while decode runs. The template buffer lives longer: it carries
 * values from cycle to cycle, so cycles must be decoded in stream order.
 */
#include "sampler/vlac/VlacDecoder.h"

#include <cmath>
#include <cstring>

namespace vlac
{

namespace
{

constexpr int cycleHeaderSize = 3;

bool readWord (juce::InputStream& stream, uint32_t& word)
{
    uint8_t bytes[4];

    if (stream.read (bytes, 4) != 4)
        return false;

    word = juce::ByteOrder::littleEndianInt (bytes);
    return true;
}

} // namespace

VlacDecoder::VlacDecoder()
{
    // Not cleared: a packed cycle is read whole into it before it is unpacked.
    readBuffer.allocate ((size_t) VlacConstants::maxBlockBytes, false);
}

// Does not move the stream: the caller must place it at the first block to match the position of
// 0.
void VlacDecoder::reset()
{
    templateBuffer.fill (0);
    unpackBuffer.fill (0);
    streamPosition = 0;
}

int VlacDecoder::decode (VlacSampleBuffer& dest, bool stereo, juce::InputStream& stream,
                         juce::int64 startSample, int numSamples)
{
    if (numSamples < 0 || numSamples > dest.getNumSamples())
        numSamples = dest.getNumSamples();

    if (numSamples <= 0)
        return 0;

    // Decoding only moves forwards, so an earlier start or an unknown position needs a seek by the
    // caller first.
    if (streamPosition < 0 || startSample < streamPosition)
    {
        dest.clear (0, numSamples);
        return 0;
    }

    const auto sixteenBit = ! dest.isFloatingPoint();
    const auto withShifts = version >= 3;

    // The span's earlier shifts no longer apply, whatever the file's version.
    if (sixteenBit)
    {
        if (withShifts)
            dest.prepareNormalisation (startSample);

        dest.removeNormalisationRanges ({ 0, numSamples });
    }

    destination = &dest;
    numToWrite = numSamples;
    alignedStart = startSample - startSample % VlacConstants::blockSize;
    // Each channel drops its own samples before the start: with the stream at 8192 and a start of
    // 8500, that is 308 per channel.
    skipCounts[0] = skipCounts[1] = startSample - streamPosition;
    destinationPositions[0] = destinationPositions[1] = 0;

    const auto numFileChannels = stereo ? 2 : 1;
    juce::int64 decodedCount = 0;
    bool failed = false;

    while (! failed && streamPosition + decodedCount < startSample + numSamples)
    {
        // Both blocks of a stereo pair are parsed even for a one-channel destination, because the
        // second lies between the first and the next pair; deliver discards its values.
        for (int channel = 0; channel < numFileChannels; ++channel)
        {
            if (stream.isExhausted() || ! decodeChannelBlock (stream, channel, streamPosition + decodedCount))
            {
                failed = true;
                break;
            }
        }

        if (! failed)
            decodedCount += VlacConstants::blockSize;
    }

    // Whatever could not be decoded is silence.
    for (int channel = 0; channel < std::min (numFileChannels, dest.getNumChannels()); ++channel)
    {
        const auto written = destinationPositions[channel];

        if (written < numSamples)
        {
            if (auto* f = dest.getFloatWritePointer (channel, written))
                std::fill (f, f + (numSamples - written), 0.0f);
            else if (auto* s = dest.getInt16WritePointer (channel, written))
                std::fill (s, s + (numSamples - written), (int16_t) 0);
        }
    }

    // Blocks are read whole, so a span that ends inside a block leaves the position at that
    // block's end, and a read continuing right after the span needs a seek. A failure can stop in
    // the middle of a block, hence -1.
    streamPosition = failed ? -1 : streamPosition + decodedCount;

    if (withShifts && sixteenBit)
        dest.buildNormalisationRanges ({ 0, destinationPositions[0] });

    destination = nullptr;
    return destinationPositions[0];
}

bool VlacDecoder::decodeChannelBlock (juce::InputStream& stream, int channel, juce::int64 blockStart)
{
    uint32_t word = 0;
    // Version 2 blocks have no shift word, so their chunks all use shift 0.
    std::memset (blockShifts, 0, sizeof (blockShifts));

    if (version >= 3)
    {
        if (! readWord (stream, word))
            return false;

        // The lowest byte belongs to the first chunk: the word 0x00000806 gives chunk 0 a shift of
        // 6 and chunk 1 a shift of 8.
        for (int j = 0; j < VlacConstants::chunksPerBlock; ++j)
            blockShifts[j] = (uint8_t) (word >> (8 * j));

        destination->storeNormalisationWord (channel, blockStart - alignedStart, word);
    }

    // The block's check word carries nothing for readers.
    if (! readWord (stream, word))
        return false;

    // The cycles must fill the block exactly: decodeCycle refuses a length beyond the remaining
    // room, and the test for 0 or less ends the loop on an error.
    for (int count = 0; count < VlacConstants::blockSize;)
    {
        const auto length = decodeCycle (stream, channel, count);

        if (length <= 0)
            return false;

        count += length;
    }

    return true;
}

// Returns the cycle's length, or -1 when it can not be decoded. The top bits of the first byte
// choose the kind: 0xC0 diff, 0x20 template, neither delta. Diff cycles and templates of non-zero
// width overwrite the start of templateBuffer, which both channels share and later delta cycles
// add to.
int VlacDecoder::decodeCycle (juce::InputStream& stream, int channel, int positionInBlock)
{
    uint8_t header[cycleHeaderSize];

    if (stream.read (header, cycleHeaderSize) != cycleHeaderSize)
        return -1;

    const int h = header[0];
    const int n = header[1] | (header[2] << 8);
    const int room = VlacConstants::blockSize - positionInBlock;
    auto* t = templateBuffer.data();
    auto* u = unpackBuffer.data();

    if ((h & 0xC0) != 0)
    {
        const int anchorWidth = h & 0x1F;
        const int errorWidth = (n >> 8) & 0x1F;
        // Computed in 64 bits because the five-bit exponent can reach 31. An exponent of 10 gives
        // 1024.
        const auto length = (juce::int64) 1 << (n & 0x1F);

        if (! isReadableDiffLength (length) || length > room
            || anchorWidth > BitPackerSet::maxBitWidth || errorWidth > BitPackerSet::maxBitWidth)
            return -1;

        const auto L = (int) length;

        if (! readPacked (stream, anchorWidth, L / 4 + 1, u))
            return -1;

        // Must run before the errors are read, since they replace the anchors in u. A cycle of 32
        // samples has 9 anchors and 23 errors.
        interpolateDiffCycle (u, L, t);

        if (errorWidth > 0)
        {
            if (! readPacked (stream, errorWidth, 3 * L / 4 - 1, u))
                return -1;

            int k = 0;
            forEachErrorPosition (L, [t, u, &k] (int pos)
            {
                // The encoder stored interpolation minus sample, modulo 65536. Interpolation 30000
                // and sample -30000 give the error -5536, and 30000 + 5536 = 35536 wraps back to
                // -30000.
                t[pos] = (int16_t) (uint16_t) ((uint16_t) t[pos] - (uint16_t) u[k++]);
            });
        }

        deliver (channel, t, L, positionInBlock);
        return L;
    }

    const int width = h & 0x1F;
    const int length = n;

    if (width > BitPackerSet::maxBitWidth || length <= 0 || length > room)
        return -1;

    if ((h & 0xE0) == 0x20)
    {
        // Template: the values replace the template; width 0 is silence and
        // leaves the template as it was.
        if (width == 0)
        {
            deliver (channel, nullptr, length, positionInBlock);
            return length;
        }

        if (! readPacked (stream, width, length, t))
            return -1;

        deliver (channel, t, length, positionInBlock);
        return length;
    }

    // Delta: differences to the template, which stays unchanged.
    if (width == 0)
    {
        // With no differences stored, the cycle repeats the first length values of the template.
        deliver (channel, t, length, positionInBlock);
        return length;
    }

    if (! readPacked (stream, width, length, u))
        return -1;

    for (int i = 0; i < length; ++i)
        u[i] = (int16_t) (uint16_t) ((uint16_t) t[i] + (uint16_t) u[i]);

    deliver (channel, u, length, positionInBlock);
    return length;
}

bool VlacDecoder::readPacked (juce::InputStream& stream, int width, int count, int16_t* output)
{
    auto* packer = packers.getPacker (width);

    if (packer == nullptr)
        return false;

    if (width == 0)
    {
        std::fill (output, output + count, (int16_t) 0);
        return true;
    }

    const auto size = packer->getPackedSize (count);

    // The size is tested before reading so that the data can not run past readBuffer; a short read
    // counts as failure.
    if (size > VlacConstants::maxBlockBytes || stream.read (readBuffer.get(), size) != size)
        return false;

    return packer->unpack (output, readBuffer.get(), count);
}

void VlacDecoder::deliver (int channel, const int16_t* values, int num, int positionInBlock) noexcept
{
    if (channel >= destination->getNumChannels())
        return;

    auto& skip = skipCounts[channel];

    // Whole cycles before the start only lower the count. With 1500 to skip, a cycle of 1024
    // leaves 476, and the next one delivers its last 548 samples.
    if (skip >= num)
    {
        skip -= num;
        return;
    }

    const auto first = (int) skip;
    skip = 0;

    auto& position = destinationPositions[channel];
    const auto count = std::min (num - first, numToWrite - position);

    if (count <= 0)
        return;

    // 16-bit output keeps the values as stored, still shifted; decode has the destination keep the
    // shifts beside them.
    if (auto* out = destination->getInt16WritePointer (channel, position))
    {
        if (values != nullptr)
            std::memcpy (out, values + first, sizeof (int16_t) * (size_t) count);
        else
            std::fill (out, out + count, (int16_t) 0);
    }
    else if (auto* f = destination->getFloatWritePointer (channel, position))
    {
        // Chunk by chunk with the chunk's shift.
        for (int i = 0; i < count;)
        {
            // Shifts belong to places in the block, not in the cycle or the output, so the dropped
            // samples count here too. A run that starts 24 samples before a chunk's end takes 24
            // with that shift, then moves to the next chunk.
            const auto inBlock = positionInBlock + first + i;
            const auto chunk = inBlock / VlacConstants::chunkSize;
            const auto chunkEnd = std::min (count, i + (chunk + 1) * VlacConstants::chunkSize - inBlock);
            const auto divisor = std::ldexp (VlacConstants::int16Scale, blockShifts[chunk]);

            if (values != nullptr)
                for (; i < chunkEnd; ++i)
                    f[i] = (float) values[first + i] / divisor;
            else
                for (; i < chunkEnd; ++i)
                    f[i] = 0.0f;
        }
    }

    position += count;
}

} // namespace vlac
