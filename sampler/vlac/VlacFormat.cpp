/*
 * Reads and writes the VLAC header, makes and tests check words, and fills in the interpolated
 * samples of a diff cycle. Reading a header also records in headerSize where the stream stood
 * afterwards; the getters then work from version, flags and blockOffsets, and a block's position
 * is headerSize plus its offset. Writing draws one check word from the source it is given, unless
 * the version is raw.
 */
#include "sampler/vlac/VlacFormat.h"

namespace vlac
{

namespace
{

constexpr double sampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };


} // namespace

//==============================================================================
// A default juce::Random seeds itself randomly (safe from any thread, unlike
// the shared system source).
CheckWordSource::CheckWordSource() = default;

CheckWordSource::CheckWordSource (juce::int64 seed)
    : random (seed)
{
}

uint32_t CheckWordSource::next() noexcept
{
    return makeCheckWord (random.nextInt (juce::Range<int> (2, 65535)));
}

uint32_t CheckWordSource::makeCheckWord (int v) noexcept
{
    // For v = 0x1234 the product is 0x34 * 0x12 = 0x03A8, so the word is 0x03A81234. The product
    // of two bytes is at most 65025 and fits the high half.
    const auto low = (uint32_t) v & 0xFFFF;
    return low | (((low & 0xFF) * (low >> 8)) << 16);
}

bool CheckWordSource::isValidCheckWord (uint32_t word) noexcept
{
    // Zero needs its own test because makeCheckWord (0) is 0 and would match.
    return word != 0 && makeCheckWord ((int) (word & 0xFFFF)) == word;
}

//==============================================================================
bool VlacHeader::read (juce::InputStream& input)
{
    *this = VlacHeader();

    uint8_t v = 0;

    if (input.read (&v, 1) != 1)
    {
        // The reset fields hold version 3 and flags 0, so an empty stream yields no channels
        // instead of passing for a raw file.
        headerSize = input.getPosition();
        return false;
    }

    version = v;

    if (isRaw())
    {
        headerSize = input.getPosition();
        return true;
    }

    const auto invalid = [this, &input]
    {
        // The version stays as read. It is at least 2 here, so isRaw() is false and the zeroed
        // flags make getNumChannels() return 0.
        compressionByte = 0;
        flags = 0;
        blockOffsets.clear();
        headerSize = input.getPosition();
        return false;
    };

    uint8_t fixed[10];

    if (version > VlacConstants::currentVersion || input.read (fixed, 4) != 4)
        return invalid();

    checkWord = juce::ByteOrder::littleEndianInt (fixed);

    if (! CheckWordSource::isValidCheckWord (checkWord) || input.read (fixed + 4, 6) != 6)
        return invalid();

    compressionByte = fixed[4];
    flags = fixed[5];
    const auto numBlocks = (juce::int64) juce::ByteOrder::littleEndianInt (fixed + 6);

    const auto channels = (flags >> 2) & 0x0F;
    const auto total = input.getTotalLength();

    // Testing the count before the resize keeps a damaged one from claiming memory; at the limit
    // the table takes 4 MiB. A stream of unknown length (negative total) is held to the block
    // limit alone.
    if (channels < 1 || channels > 2
        || numBlocks > VlacConstants::maxBlocksPerFile
        || (total >= 0 && numBlocks * 4 > total - input.getPosition()))
        return invalid();

    blockOffsets.resize ((size_t) numBlocks);

    if (numBlocks > 0)
    {
        const auto numBytes = (size_t) numBlocks * 4;

        if ((size_t) input.read (blockOffsets.data(), numBytes) != numBytes)
            return invalid();

        for (auto& o : blockOffsets)
            o = juce::ByteOrder::swapIfBigEndian (o);
    }

    headerSize = input.getPosition();
    return true;
}

bool VlacHeader::write (juce::OutputStream& output, CheckWordSource& checkWords) const
{
    if (! output.writeByte ((char) version))
        return false;

    if (isRaw())
        return true;

    uint8_t fixed[10];
    writeLittleEndian32 (fixed, checkWords.next());
    fixed[4] = compressionByte;
    fixed[5] = flags;
    writeLittleEndian32 (fixed + 6, (uint32_t) blockOffsets.size());

    if (! output.write (fixed, sizeof (fixed)))
        return false;

    for (auto o : blockOffsets)
    {
        uint8_t bytes[4];
        writeLittleEndian32 (bytes, o);

        if (! output.write (bytes, 4))
            return false;
    }

    return true;
}

int VlacHeader::getNumChannels() const noexcept
{
    if (isRaw())
        return version == 0 ? 2 : 1;

    const auto channels = (flags >> 2) & 0x0F;
    return channels == 1 || channels == 2 ? channels : 0;
}

double VlacHeader::getSampleRate() const noexcept
{
    return isRaw() ? sampleRates[0] : sampleRates[(flags >> 6) & 3];
}

int VlacHeader::getBitsPerSample() const noexcept
{
    return ! isRaw() && (flags & 2) != 0 ? 24 : 16;
}

juce::int64 VlacHeader::getBlockPosition (juce::int64 index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, getNumBlocks()))
        return -1;

    return headerSize + (juce::int64) blockOffsets[(size_t) index];
}

int VlacHeader::getRateIndex (double sampleRate) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (sampleRate == sampleRates[i])
            return i;

    // Rates are matched exactly; one outside the table is stored as 44100 Hz.
    return 0;
}

uint8_t VlacHeader::makeFlags (double sampleRate, int numChannels, bool was24Bit, bool bitZero) noexcept
{
    // 48000 Hz, stereo, 16-bit source and bitZero set give 64 + 8 + 0 + 1 = 0x49.
    return (uint8_t) ((getRateIndex (sampleRate) << 6)
                      | ((numChannels & 0x0F) << 2)
                      | (was24Bit ? 2 : 0)
                      | (bitZero ? 1 : 0));
}

uint8_t VlacHeader::makeCompressionByte (int first, int second) noexcept
{
    return (uint8_t) (((first & 1) << 7) | (second & 0x0F));
}

//==============================================================================
void interpolateDiffCycle (const int16_t* anchors, int length, int16_t* output) noexcept
{
    // Length 16 has 5 anchors: the loop fills positions 0 to 11 from the first three pairs, and
    // the last pair is spread over 12 to 15. For length 4 the loop does not run.
    const int m = length / 4 + 1;

    // Pairs before the last nine anchors round down; the rest truncate toward
    // zero. Both are part of the format.
    for (int g = 0; g <= m - 3; ++g)
    {
        const int a = anchors[g];
        const int b = anchors[g + 1];
        auto* out = output + 4 * g;

        out[0] = (int16_t) a;

        if (g < m - 9)
        {
            // With a = -1 and b = 0 the shift gives -3 >> 2 = -1, where the division below gives
            // 0, so the two branches cannot be merged.
            out[1] = (int16_t) ((3 * a + b) >> 2);
            out[2] = (int16_t) ((a + b) >> 1);
            out[3] = (int16_t) ((a + 3 * b) >> 2);
        }
        else
        {
            out[1] = (int16_t) ((3 * a + b) / 4);
            out[2] = (int16_t) ((a + b) / 2);
            out[3] = (int16_t) ((a + 3 * b) / 4);
        }
    }

    const int a = anchors[m - 2];
    const int b = anchors[m - 1];
    output[length - 4] = (int16_t) a;
    // The last anchor sits on the final sample, three steps after the one before it, hence thirds:
    // 0 and 9 give 0, 3, 6, 9.
    output[length - 3] = (int16_t) ((b + 2 * a) / 3);
    output[length - 2] = (int16_t) ((a + 2 * b) / 3);
    output[length - 1] = (int16_t) b;
}

bool isReadableDiffLength (juce::int64 length) noexcept
{
    return length >= 4 && length <= VlacConstants::blockSize && juce::isPowerOfTwo (length);
}

} // namespace vlac
