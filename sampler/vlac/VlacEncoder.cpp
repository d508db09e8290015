/*
 * Packs float audio into blocks of 16-bit cycles. encode notes the byte offset of each block
 * position and calls encodeBlock once per channel; that quantises into work and shifts, writes the
 * shifts and a check word, and then stores the samples as template or diff cycles. Cycles are
 * gathered in memory first, so a full block that grows too large can be replaced by raw values.
 * The work buffers are members reused for each block, so an encoder can handle only one block at a
 * time.
 */
#include "sampler/vlac/VlacEncoder.h"

#include <cmath>

namespace vlac
{

namespace
{

constexpr uint8_t templateKind = 0x20;
constexpr uint8_t diffKind = 0xC0;
constexpr int minDiffCycleLength = 32;

// The word is stored low byte first, as decodeCycle reads it: a length of 1024 (0x0400) becomes
// 0x00, 0x04.
void writeCycleHeader (juce::OutputStream& out, int cycleByte, int cycleWord)
{
    const uint8_t header[3] = { (uint8_t) cycleByte, (uint8_t) (cycleWord & 0xFF), (uint8_t) ((cycleWord >> 8) & 0xFF) };
    out.write (header, sizeof (header));
}


int16_t wrap16 (int v) noexcept
{
    // Keeps the low 16 bits, so a difference outside the 16-bit range wraps; the decoder's 16-bit
    // arithmetic undoes this exactly.
    return (int16_t) (uint16_t) (v & 0xFFFF);
}

} // namespace

//==============================================================================
VlacEncoderOptions VlacEncoderOptions::getWritingPreset (bool fullDynamics) noexcept
{
    VlacEncoderOptions o;
    o.useCompression = true;
    o.fixedCycleLength = 1024;
    o.normalisationMode = fullDynamics ? 2 : 0;
    o.minNormalisationShift = 4;
    o.lowBitThreshold = 4;
    o.useDiffCycles = true;
    return o;
}

//==============================================================================
BlockOffsetTable::BlockOffsetTable (int maximum)
    : maxBlocks (maximum)
{
}

void BlockOffsetTable::add (juce::int64 byteOffset)
{
    // Offsets are kept in 32 bits, so 4294967295 is the largest that fits. A refused offset is
    // dropped and sets overflowed, which stays set until clear.
    if ((int) offsets.size() >= maxBlocks || byteOffset < 0 || byteOffset > (juce::int64) 0xFFFFFFFF)
    {
        overflowed = true;
        return;
    }

    offsets.push_back ((uint32_t) byteOffset);
}

void BlockOffsetTable::clear() noexcept
{
    offsets.clear();
    overflowed = false;
}

//==============================================================================
VlacEncoder::VlacEncoder()
    : cycles ((size_t) VlacConstants::maxBlockBytes + 64)
{
    packBuffer.allocate ((size_t) VlacConstants::maxBlockBytes, true);
}

void VlacEncoder::write (juce::OutputStream& stream, const void* data, size_t numBytes)
{
    // Block data goes out through here so that bytesWritten remains the offset of the next block,
    // which encode puts in the table.
    stream.write (data, numBytes);
    bytesWritten += (juce::int64) numBytes;
}

void VlacEncoder::encode (const juce::AudioSampleBuffer& buffer, juce::OutputStream& stream, BlockOffsetTable& blockOffsets)
{
    const auto numChannels = std::min (2, buffer.getNumChannels());
    const auto length = buffer.getNumSamples();

    if (numChannels <= 0)
        return;

    // A length that is not a multiple of the block size ends in a block padded with silence, so
    // audio from a further call starts after that padding. Channels beyond the second are ignored.
    for (int pos = 0; pos < length; pos += VlacConstants::blockSize)
    {
        const auto num = std::min (VlacConstants::blockSize, length - pos);
        // Taken before the channel loop: a stereo pair shares one entry, which points at its first
        // channel's block.
        blockOffsets.add (bytesWritten);

        for (int c = 0; c < numChannels; ++c)
            encodeBlock (buffer.getReadPointer (c, pos), num, stream);

        ++blocksWritten;
    }
}

void VlacEncoder::quantise (const float* samples, int num)
{
    for (int i = 0; i < num; ++i)
    {
        const auto v = samples[i] * VlacConstants::int16Scale;
        // v == v is false only for NaN, which becomes 0 because it has no integer value.
        work[(size_t) i] = v == v ? (int16_t) std::nearbyint (juce::jlimit (-32767.0f, 32767.0f, v)) : (int16_t) 0;
    }

    std::fill (std::begin (shifts), std::end (shifts), (uint8_t) 0);

    if (options.normalisationMode != 2)
        return;

    for (int k = 0; k < VlacConstants::chunksPerBlock; ++k)
    {
        const auto start = k * VlacConstants::chunkSize;

        if (start >= num)
            break;

        const auto len = std::min (VlacConstants::chunkSize, num - start);
        const auto bits = getBitsNeeded (work.data() + start, len);

        // A chunk whose samples all round to 0 keeps shift 0 and is stored as zeros.
        if (bits == 0)
            continue;

        // Moves the chunk up into the unused high bits, by 8 at most: 10 bits give shift 6 and 7
        // bits give 8. 13 bits give 3, which the preset's minimum of 4 turns into 0.
        auto shift = bits >= 9 ? 16 - bits : 8;

        if (shift < options.minNormalisationShift)
            shift = 0;

        if (shift == 0)
            continue;

        shifts[k] = (uint8_t) shift;
        const auto gain = (float) (1 << shift);

        for (int i = start; i < start + len; ++i)
        {
            // The shift rule keeps the product in range; the limit only
            // guards the conversion.
            const auto v = gain * samples[i] * VlacConstants::int16Scale;
            // Starts again from the float samples, since scaling the rounded values would gain no
            // precision. A sample of 0.001 is 33 unshifted, but 8388 with shift 8, which decodes
            // to about 0.00099996.
            work[(size_t) i] = v == v ? (int16_t) (int) juce::jlimit (-32768.0f, 32767.0f, std::trunc (v)) : (int16_t) 0;
        }
    }
}

void VlacEncoder::encodeBlock (const float* samples, int num, juce::OutputStream& stream)
{
    constexpr auto blockSize = VlacConstants::blockSize;

    quantise (samples, num);

    // Shifts come first, in chunk order, then the check word: the layout the decoder expects from
    // version 3 on.
    uint8_t words[8];
    words[0] = shifts[0];
    words[1] = shifts[1];
    words[2] = shifts[2];
    words[3] = shifts[3];
    writeLittleEndian32 (words + 4, checkWords.next());
    write (stream, words, sizeof (words));

    const int cycleLength = options.fixedCycleLength > 0 && options.fixedCycleLength <= blockSize
                                ? (int) options.fixedCycleLength : blockSize;

    if (num < blockSize)
    {
        // A partial block: template cycles, then silence up to the block end.
        cycles.reset();

        for (int p = 0; p < num; p += cycleLength)
            writeTemplateCycle (cycles, work.data() + p, std::min (cycleLength, num - p));

        // work still holds an earlier block's values beyond num, so the rest is not packed from
        // it. A template header of width 0 needs no data and decodes as silence.
        writeCycleHeader (cycles, templateKind, blockSize - num);
        write (stream, cycles.getData(), cycles.getDataSize());
        return;
    }

    cycles.reset();
    const auto lowBits = getBitsNeeded (work.data(), blockSize) <= options.lowBitThreshold;
    // The header stores a diff cycle's length as a power of two, so other lengths can only be
    // template cycles.
    const auto diffLengthOk = options.useDiffCycles && cycleLength >= minDiffCycleLength && juce::isPowerOfTwo (cycleLength);

    for (int p = 0; p < blockSize; p += cycleLength)
    {
        const auto len = std::min (cycleLength, blockSize - p);
        const auto* values = work.data() + p;

        if (! lowBits && diffLengthOk && len == cycleLength && shouldWriteDiffCycle (values, len))
            writeDiffCycle (cycles, values, len);
        else
            writeTemplateCycle (cycles, values, len);
    }

    // Nothing of the cycles has reached the stream yet, so the fallback can still replace them
    // all.
    if ((int) cycles.getDataSize() <= VlacConstants::maxBlockBytes)
    {
        write (stream, cycles.getData(), cycles.getDataSize());
        return;
    }

    // The raw fallback: one template cycle of plain 16-bit values.
    const uint8_t header[3] = { (uint8_t) (templateKind | 16), (uint8_t) (blockSize & 0xFF), (uint8_t) (blockSize >> 8) };
    write (stream, header, sizeof (header));
    packers.getPacker (16)->pack (packBuffer.get(), work.data(), blockSize);
    write (stream, packBuffer.get(), (size_t) VlacConstants::maxBlockBytes);
}

void VlacEncoder::writeTemplateCycle (juce::OutputStream& out, const int16_t* values, int num)
{
    auto* packer = packers.getPackerFor (values, num);
    writeCycleHeader (out, templateKind | packer->getBitWidth(), num);

    // An all-zero cycle packs to nothing: the header alone is written, and the decoder reads width
    // 0 as silence.
    if (const auto size = packer->getPackedSize (num); size > 0)
    {
        packer->pack (packBuffer.get(), values, num);
        out.write (packBuffer.get(), (size_t) size);
    }
}

// Estimates packed sizes without writing anything. The anchors are counted at the width of the
// whole cycle, and the errors come from straight lines between every fourth sample: anchors 100
// and 200 predict 125, 150 and 175. scratchValues is overwritten here and again by writeDiffCycle.
bool VlacEncoder::shouldWriteDiffCycle (const int16_t* s, int L)
{
    const auto bits = getBitsNeeded (s, L);
    const auto templateSize = packers.getPackedSize (bits, L);

    // The estimate keeps the anchors and fills the positions between them.
    auto* diff = scratchValues.data();
    std::fill (diff, diff + L, (int16_t) 0);

    for (int g = 0; 4 * g < L - 4; ++g)
    {
        const int a = s[4 * g];
        const int b = s[4 * g + 4];
        diff[4 * g + 1] = wrap16 (3 * a / 4 + b / 4 - s[4 * g + 1]);
        diff[4 * g + 2] = wrap16 (b / 2 + a / 2 - s[4 * g + 2]);
        diff[4 * g + 3] = wrap16 (3 * b / 4 + a / 4 - s[4 * g + 3]);
    }

    // The last group ends at sample L - 1, only three steps from its anchor, so its two inner
    // values are weighted in thirds.
    const int a = s[L - 4];
    const int z = s[L - 1];
    diff[L - 3] = wrap16 (2 * a / 3 + z / 3 - s[L - 3]);
    diff[L - 2] = wrap16 (2 * z / 3 + a / 3 - s[L - 2]);

    const auto errorBits = getBitsNeeded (diff, L);
    const auto diffSize = packers.getPackedSize (bits, L / 4 + 1) + packers.getPackedSize (errorBits, 3 * L / 4 - 1);

    return diffSize != templateSize;
}

// L must be a power of two, at least 4 and no longer than a block. For L = 32 the anchors are
// samples 0, 4, up to 28, and 31.
void VlacEncoder::writeDiffCycle (juce::OutputStream& out, const int16_t* s, int L)
{
    const auto numAnchors = L / 4 + 1;
    std::array<int16_t, VlacConstants::blockSize / 4 + 1> anchors {};
    std::array<int16_t, VlacConstants::blockSize> interpolation {};

    for (int g = 0; g < numAnchors - 1; ++g)
        anchors[(size_t) g] = s[4 * g];

    anchors[(size_t) numAnchors - 1] = s[L - 1];
    // The decoder calls the same function on the same anchors, so the errors restore these samples
    // exactly.
    interpolateDiffCycle (anchors.data(), L, interpolation.data());

    auto* errors = scratchValues.data();
    int k = 0;
    forEachErrorPosition (L, [&] (int pos) { errors[k++] = wrap16 (interpolation[(size_t) pos] - s[pos]); });

    auto* anchorPacker = packers.getPackerFor (anchors.data(), numAnchors);
    auto* errorPacker = packers.getPackerFor (errors, k);

    // The word holds the error width in its high byte and log2 of the length in its low bits:
    // width 5 and length 1024 give 0x050A.
    writeCycleHeader (out, diffKind | anchorPacker->getBitWidth(),
                      (errorPacker->getBitWidth() << 8) | (juce::roundToInt (std::log2 (L)) & 0x0F));

    // The anchors must come before the errors, because the decoder interpolates from them first.
    if (const auto size = anchorPacker->getPackedSize (numAnchors); size > 0)
    {
        anchorPacker->pack (packBuffer.get(), anchors.data(), numAnchors);
        out.write (packBuffer.get(), (size_t) size);
    }

    if (const auto size = errorPacker->getPackedSize (k); size > 0)
    {
        errorPacker->pack (packBuffer.get(), errors, k);
        out.write (packBuffer.get(), (size_t) size);
    }
}

} // namespace vlac
