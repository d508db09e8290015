/*
 * Checks the bit packers by round trips over many run lengths, by fixed bytes and sizes that pin
 * the stored layout, and by the rule that picks a packer for given values. A BitPackerSet hands
 * out the packer for a width; the caller allocates getPackedSize() bytes for a run, and unpack
 * needs the same count again.
 */
#include "sampler/vlac/BitCompressors.h"

#include <gtest/gtest.h>

#include <vector>

namespace vlac
{
namespace
{

// Every width round-trips every run it can hold: for each packer, runs of
// many lengths (all group remainders, long runs) made of its extreme and
// random values; pack writes exactly the packed size.
TEST (BitPackers, EveryWidthRoundTripsEveryRunItCanHold)
{
    // Widths 6, 10, 12 and 14 use all their codes and reach one further up than down (6 bits: 64
    // values from -31 to 32), while 2 and 4 bits leave one code unused.
    struct WidthRange { int width; int lowest; int highest; };
    const WidthRange widths[] = {
        { 1, 0, 1 }, { 2, -1, 1 }, { 4, -7, 7 }, { 6, -31, 32 }, { 8, -128, 127 },
        { 10, -511, 512 }, { 12, -2047, 2048 }, { 14, -8191, 8192 }, { 16, -32768, 32767 },
    };

    BitPackerSet set;
    juce::Random random (7);

    for (const auto& w : widths)
    {
        auto* packer = set.getPacker (w.width);
        ASSERT_NE (packer, nullptr);
        EXPECT_EQ (packer->getBitWidth(), w.width);

        for (int count : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 255, 256, 257, 767, 1024, 1025, 3071, 4096 })
        {
            std::vector<int16_t> values ((size_t) count);

            // Lowest, highest and random values take turns; nextInt excludes its limit, hence the
            // + 1.
            for (int i = 0; i < count; ++i)
                values[(size_t) i] = (int16_t) (i % 3 == 0 ? w.lowest : i % 3 == 1 ? w.highest
                                                 : w.lowest + random.nextInt (w.highest - w.lowest + 1));

            const auto size = packer->getPackedSize (count);
            std::vector<uint8_t> bytes ((size_t) size + 16, 0xEE);
            ASSERT_TRUE (packer->pack (bytes.data(), values.data(), count));

            for (size_t i = (size_t) size; i < bytes.size(); ++i)
                ASSERT_EQ (bytes[i], 0xEE) << "width " << w.width << ", count " << count << ": wrote past its size";

            // 12345 is beyond every width below 16, so an element that unpack leaves out shows
            // there.
            std::vector<int16_t> back ((size_t) count, 12345);
            ASSERT_TRUE (packer->unpack (back.data(), bytes.data(), count));
            EXPECT_EQ (back, values) << "width " << w.width << ", count " << count;
        }
    }
}

TEST (BitPackers, KnownBytesAndSizes)
{
    BitPackerSet set;

    const auto packed = [&] (int width, std::vector<int16_t> values)
    {
        auto* p = set.getPacker (width);
        std::vector<uint8_t> bytes ((size_t) p->getPackedSize ((int) values.size()));
        p->pack (bytes.data(), values.data(), (int) values.size());
        return bytes;
    };

    // The first value takes the lowest bit: ones at positions 1, 2 and 4 give 2 + 4 + 16 = 0x16,
    // and the ninth value opens a second byte.
    EXPECT_EQ (packed (1, { 0, 1, 1, 0, 1, 0, 0, 0, 1 }), (std::vector<uint8_t> { 0x16, 0x01 }));
    EXPECT_EQ (packed (2, { -1, 0, 1 }), (std::vector<uint8_t> { 0x13 }));
    // The top bit of a nibble is the sign and the rest the magnitude: -3 is 8 + 3 = 0xB, stored
    // above the 3.
    EXPECT_EQ (packed (4, { 3, -3, 7 }), (std::vector<uint8_t> { 0xB3, 0x07 }));
    EXPECT_EQ (packed (8, { -128, 127 }), (std::vector<uint8_t> { 0x80, 0x7F }));
    EXPECT_EQ (packed (16, { -2 }), (std::vector<uint8_t> { 0xFE, 0xFF }));

    // Twelve bits, one group: the biased codes 2047, 2048, 0, 4095 as
    // big-endian bit strings in little-endian words, then a raw value.
    EXPECT_EQ (packed (12, { 0, 1, -2047, 2048, -5 }),
               (std::vector<uint8_t> { 0xF8, 0x7F, 0x00, 0x00, 0xFF, 0x0F, 0xFB, 0xFF }));

    // Twelve bits, 257 values: 64 groups of four in 6 bytes each and one raw value make 386. A
    // size may exceed the bits rounded up: nine 14-bit values are 126 bits, yet take 17 bytes.
    struct SizeCase { int width; int count; int size; };
    const SizeCase sizes[] = {
        { 0, 1024, 0 }, { 10, 767, 972 }, { 12, 257, 386 }, { 12, 258, 389 }, { 6, 9, 8 },
        { 14, 8, 14 }, { 14, 9, 17 }, { 1, 9, 2 }, { 2, 5, 2 }, { 4, 3, 2 }, { 16, 3, 6 },
    };

    for (const auto& s : sizes)
        EXPECT_EQ (set.getPackedSize (s.width, s.count), s.size) << "width " << s.width << ", count " << s.count;

    // Code 2 of the two-bit packer (a sign without magnitude) reads as 0.
    const uint8_t signOnly = 0x02;
    int16_t value = 99;
    set.getPacker (2)->unpack (&value, &signOnly, 1);
    EXPECT_EQ (value, 0);
}

TEST (BitPackers, WidthRuleAndPackerChoice)
{
    // The bits are those of the largest magnitude plus a sign, at most 16; values of just 0 and 1
    // need no sign. So -128 asks for 9 bits and gets the 10-bit packer, although the 8-bit one can
    // hold it.
    struct Case { std::vector<int16_t> values; int bits; int packerWidth; };
    const Case cases[] = {
        { { 0, 0, 0 }, 0, 0 },
        { { 0, 1, 1 }, 1, 1 },
        { { 0, -1 }, 2, 2 },
        { { 1, -1, 0 }, 2, 2 },
        { { 3, 0 }, 3, 4 },
        { { -7 }, 4, 4 },
        { { 8 }, 5, 6 },
        { { 127, -127 }, 8, 8 },
        { { -128 }, 9, 10 },
        { { 16383 }, 15, 16 },
        { { 16384 }, 16, 16 },
        { { -32768 }, 16, 16 },
    };

    BitPackerSet set;

    for (const auto& c : cases)
    {
        EXPECT_EQ (getBitsNeeded (c.values.data(), (int) c.values.size()), c.bits);
        EXPECT_EQ (set.getPackerFor (c.values.data(), (int) c.values.size())->getBitWidth(), c.packerWidth);
    }

    EXPECT_EQ (set.getPacker (17), nullptr);
    EXPECT_EQ (set.getPacker (-1), nullptr);
    EXPECT_EQ (set.getPackedSize (17, 10), 0);
}

} // namespace
} // namespace vlac
