/*
 * Turns runs of 16-bit values into packed bytes and back. getBitsNeeded scans a run, and
 * BitPackerSet maps its answer to a packer wide enough to lose nothing. The packed bytes carry
 * neither width nor count, so the caller has to keep both and hand the same ones to unpack. The
 * narrow widths find their bits straight from the value index, while the biased widths stream
 * groups through a 32-bit accumulator. Buffer sizes are not checked here: dst and src must be
 * large enough for the run.
 */
#include "sampler/vlac/BitCompressors.h"

#include <cstring>

namespace vlac
{

namespace BitCompressors
{

namespace
{

inline void writeLE16 (uint8_t* dst, uint16_t v) noexcept
{
    dst[0] = (uint8_t) (v & 0xFF);
    dst[1] = (uint8_t) (v >> 8);
}

inline uint16_t readLE16 (const uint8_t* src) noexcept
{
    return (uint16_t) (src[0] | (src[1] << 8));
}

} // namespace

//==============================================================================
bool OneBit::pack (uint8_t* dst, const int16_t* src, int count) const noexcept
{
    // The loop only ORs bits in, so bytes left over in dst would otherwise mix with the new
    // values.
    std::memset (dst, 0, (size_t) getPackedSize (count));

    // Value i goes to bit i mod 8 of byte i / 8, so value 10 lands in bit 2 of byte 1. Only the
    // lowest bit survives, which is exact for 0 and 1 alone.
    for (int i = 0; i < count; ++i)
        dst[i >> 3] |= (uint8_t) ((src[i] & 1) << (i & 7));

    return true;
}

bool OneBit::unpack (int16_t* dst, const uint8_t* src, int count) const noexcept
{
    for (int i = 0; i < count; ++i)
        dst[i] = (int16_t) ((src[i >> 3] >> (i & 7)) & 1);

    return true;
}

//==============================================================================
bool TwoBit::pack (uint8_t* dst, const int16_t* src, int count) const noexcept
{
    std::memset (dst, 0, (size_t) getPackedSize (count));

    for (int i = 0; i < count; ++i)
    {
        // The unsigned cast makes the shift by 15 yield just the sign bit. So -1 (0xFFFF) gives
        // code 3, 1 gives code 1 and 0 gives code 0.
        const auto v = (uint16_t) src[i];
        const auto code = (uint8_t) (((v >> 15) << 1) | (v & 1));
        dst[i >> 2] |= (uint8_t) (code << (2 * (i & 3)));
    }

    return true;
}

bool TwoBit::unpack (int16_t* dst, const uint8_t* src, int count) const noexcept
{
    // Code 2 (a sign without magnitude) reads as 0.
    static constexpr int16_t values[4] = { 0, 1, 0, -1 };

    for (int i = 0; i < count; ++i)
        dst[i] = values[(src[i >> 2] >> (2 * (i & 3))) & 3];

    return true;
}

//==============================================================================
bool FourBit::pack (uint8_t* dst, const int16_t* src, int count) const noexcept
{
    std::memset (dst, 0, (size_t) getPackedSize (count));

    for (int i = 0; i < count; ++i)
    {
        const int v = src[i];
        // Sign and magnitude, not two's complement: -5 becomes 8 | 5 = 13. A magnitude above 7
        // loses its high bits, so -8 is stored as 8 and reads back as 0.
        const auto code = (uint8_t) ((v < 0 ? 8 : 0) | (std::abs (v) & 7));
        dst[i >> 1] |= (uint8_t) (code << (4 * (i & 1)));
    }

    return true;
}

bool FourBit::unpack (int16_t* dst, const uint8_t* src, int count) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int code = (src[i >> 1] >> (4 * (i & 1))) & 0xF;
        const int magnitude = code & 7;
        dst[i] = (int16_t) ((code & 8) != 0 ? -magnitude : magnitude);
    }

    return true;
}

//==============================================================================
bool EightBit::pack (uint8_t* dst, const int16_t* src, int count) const noexcept
{
    // Keeps the two's complement low byte, which unpack can restore for -128 to 127.
    for (int i = 0; i < count; ++i)
        dst[i] = (uint8_t) (src[i] & 0xFF);

    return true;
}

bool EightBit::unpack (int16_t* dst, const uint8_t* src, int count) const noexcept
{
    // The step through int8_t extends the sign: byte 0xFB reads as -5, where a direct conversion
    // would give 251.
    for (int i = 0; i < count; ++i)
        dst[i] = (int16_t) (int8_t) src[i];

    return true;
}

//==============================================================================
bool SixteenBit::pack (uint8_t* dst, const int16_t* src, int count) const noexcept
{
    for (int i = 0; i < count; ++i)
        writeLE16 (dst + 2 * i, (uint16_t) src[i]);

    return true;
}

bool SixteenBit::unpack (int16_t* dst, const uint8_t* src, int count) const noexcept
{
    for (int i = 0; i < count; ++i)
        dst[i] = (int16_t) readLE16 (src + 2 * i);

    return true;
}

//==============================================================================
template <int width, int groupSize>
int BiasedBits<width, groupSize>::getPackedSize (int count) const noexcept
{
    // Widened to 64 bits so that width times count cannot overflow int before the division.
    const auto c = (juce::int64) count;
    const auto rest = c % groupSize;

    // The twelve-bit rule counts one byte per raw value; the others two.
    return (int) ((width * c) / 8 + (groupSize == 4 ? rest : 2 * rest));
}

template <int width, int groupSize>
bool BiasedBits<width, groupSize>::pack (uint8_t* dst, const int16_t* src, int count) const noexcept
{
    // Adding the bias makes the codes non-negative: at width 6 it is 31, so -31 to 31 become 0 to
    // 62.
    constexpr int bias = (1 << (width - 1)) - 1;
    constexpr uint32_t mask = (1u << width) - 1;

    const auto size = getPackedSize (count);
    const int numGroups = count / groupSize;
    const int rest = count % groupSize;
    auto* out = dst;

    for (int g = 0; g < numGroups; ++g)
    {
        uint32_t acc = 0;
        int bits = 0;

        for (int i = 0; i < groupSize; ++i)
        {
            // At most 15 bits are waiting here and a code adds at most 14, so the 32-bit
            // accumulator cannot overflow.
            acc = (acc << width) | ((uint32_t) ((int) *src++ + bias) & mask);
            bits += width;

            // A word leaves as soon as 16 bits are there. At width 6 the third value brings 18
            // bits: the upper 16 are written and 2 wait for the next value. A full group ends with
            // no bits waiting, so the next one starts on a word boundary.
            if (bits >= 16)
            {
                bits -= 16;
                writeLE16 (out, (uint16_t) (acc >> bits));
                out += 2;
                acc &= (1u << bits) - 1;
            }
        }
    }

    for (int i = 0; i < rest; ++i)
    {
        writeLE16 (out, (uint16_t) *src++);
        out += 2;
    }

    // Fills the surplus of the size rule. Ten values at width 6 take 60 / 8 + 2 * 2 = 11 bytes,
    // but one group (6 bytes) and two raw values (4 bytes) fill only 10, so one zero byte follows.
    std::memset (out, 0, (size_t) (dst + size - out));
    return true;
}

template <int width, int groupSize>
bool BiasedBits<width, groupSize>::unpack (int16_t* dst, const uint8_t* src, int count) const noexcept
{
    constexpr int bias = (1 << (width - 1)) - 1;
    constexpr uint32_t mask = (1u << width) - 1;

    const int numGroups = count / groupSize;
    const int rest = count % groupSize;

    for (int g = 0; g < numGroups; ++g)
    {
        uint32_t acc = 0;
        int bits = 0;

        for (int i = 0; i < groupSize; ++i)
        {
            // A word is fetched only when the waiting bits cannot supply a code, so a group
            // consumes exactly the words pack wrote for it and reads nothing past them.
            if (bits < width)
            {
                acc = (acc << 16) | readLE16 (src);
                src += 2;
                bits += 16;
            }

            bits -= width;
            *dst++ = (int16_t) ((int) ((acc >> bits) & mask) - bias);
            acc &= (1u << bits) - 1;
        }
    }

    // These values were stored raw, so the bias must not be subtracted from them.
    for (int i = 0; i < rest; ++i)
    {
        *dst++ = (int16_t) readLE16 (src);
        src += 2;
    }

    return true;
}

// The member templates are defined in this file only, so the widths used by the header's classes
// have to be instantiated here or they would not link.
template class BiasedBits<6, 8>;
template class BiasedBits<10, 8>;
template class BiasedBits<12, 4>;
template class BiasedBits<14, 8>;

} // namespace BitCompressors

//==============================================================================
int getBitsNeeded (const int16_t* values, int count) noexcept
{
    int largest = 0;
    bool onlyZeroOrOne = true;

    for (int i = 0; i < count; ++i)
    {
        // Widened to int first, so that the absolute value of -32768 is 32768 and does not
        // overflow.
        const int v = values[i];
        onlyZeroOrOne = onlyZeroOrOne && (v == 0 || v == 1);
        largest = std::max (largest, std::abs (v));
    }

    // An empty run also ends here and counts as width 0.
    if (largest == 0)
        return 0;

    // Tested before the magnitude search, which starts at 2 and knows no sign: 0, 1, 1 needs one
    // bit, while 1, -1 has the same largest magnitude and needs two.
    if (onlyZeroOrOne)
        return 1;

    // A largest magnitude of 7 gives 4 (2^3 - 1 = 7), and 8 gives 5. Anything above 16383 falls
    // through to 16.
    for (int k = 2; k <= 15; ++k)
        if (largest <= (1 << (k - 1)) - 1)
            return k;

    return 16;
}

//==============================================================================
BitPackerSet::BitPackerSet()
{
    using namespace BitCompressors;

    packers[0] = std::make_unique<ZeroBit>();
    packers[1] = std::make_unique<OneBit>();
    packers[2] = std::make_unique<TwoBit>();

    for (int b = 3; b <= maxBitWidth; ++b)
    {
        // Rounds an odd bit count up to the next even width: 5 becomes 6, and 15 becomes 16, which
        // the default case serves.
        switch ((b + 1) / 2 * 2)
        {
            case 4:  packers[(size_t) b] = std::make_unique<FourBit>(); break;
            case 6:  packers[(size_t) b] = std::make_unique<SixBit>(); break;
            case 8:  packers[(size_t) b] = std::make_unique<EightBit>(); break;
            case 10: packers[(size_t) b] = std::make_unique<TenBit>(); break;
            case 12: packers[(size_t) b] = std::make_unique<TwelveBit>(); break;
            case 14: packers[(size_t) b] = std::make_unique<FourteenBit>(); break;
            default: packers[(size_t) b] = std::make_unique<SixteenBit>(); break;
        }
    }
}

BitCompressors::Base* BitPackerSet::getPacker (int width) const noexcept
{
    return juce::isPositiveAndNotGreaterThan (width, maxBitWidth) ? packers[(size_t) width].get() : nullptr;
}

BitCompressors::Base* BitPackerSet::getPackerFor (const int16_t* values, int count) const noexcept
{
    // Needs no range check, as getBitsNeeded returns 0 to 16 and the constructor fills all those
    // entries.
    return packers[(size_t) getBitsNeeded (values, count)].get();
}

int BitPackerSet::getPackedSize (int width, int count) const noexcept
{
    if (auto* p = getPacker (width))
        return p->getPackedSize (count);

    return 0;
}

} // namespace vlac
