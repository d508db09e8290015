#pragma once

// The bit packers of the VLAC codec: one small stateless class per bit width
// that turns a run of 16-bit signed values into bytes and back, and the rule
// that picks the narrowest width for a run.
//
//   width  class        one value                                group            packed size of C values
//   0      ZeroBit      nothing (every value is 0)               -                0
//   1      OneBit       bit i of a byte = value i (0 or 1)       8 per byte       ceil(C / 8)
//   2      TwoBit       bit 0 magnitude, bit 1 sign (-1..1)      4 per byte       ceil(C / 4)
//   4      FourBit      bits 0-2 magnitude, bit 3 sign (-7..7)   2 per byte       ceil(C / 2)
//   6      SixBit       biased by 31, big-endian bit string      8 in 3 words     floor(6C / 8) + 2 (C mod 8)
//   8      EightBit     the low byte, sign-extended              1 per byte       C
//   10     TenBit       biased by 511                            8 in 5 words     floor(5C / 4) + 2 (C mod 8)
//   12     TwelveBit    biased by 2047                           4 in 3 words     floor(6C / 4) + (C mod 4)
//   14     FourteenBit  biased by 8191                           8 in 7 words     floor(14C / 8) + 2 (C mod 8)
//   16     SixteenBit   raw little-endian                        1 in 2 bytes     2C
//
// The biased widths concatenate the W-bit codes of a group (first value in
// the most significant bits) and cut them into 16-bit words stored
// little-endian; values after the last complete group are stored raw as
// 16-bit little-endian values. Their packed size can exceed the bytes that
// carry data: the surplus belongs to the run, and pack() writes it as zeros,
// so pack() always writes exactly getPackedSize (count) bytes. unpack() reads
// at most that many bytes.
//
// Threads: any; packers keep no state.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vlac
{

namespace BitCompressors
{

class Base
{
public:
    virtual ~Base() = default;

    virtual int getBitWidth() const noexcept = 0;

    // Writes getPackedSize (count) bytes to dst; values outside the width's
    // range are stored cut to its bits.
    virtual bool pack (uint8_t* dst, const int16_t* src, int count) const noexcept = 0;

    // Reads count values from src. ZeroBit writes nothing: its run is zeros.
    virtual bool unpack (int16_t* dst, const uint8_t* src, int count) const noexcept = 0;

    virtual int getPackedSize (int count) const noexcept = 0;
};

class ZeroBit : public Base
{
public:
    int getBitWidth() const noexcept override { return 0; }
    bool pack (uint8_t*, const int16_t*, int) const noexcept override { return true; }
    bool unpack (int16_t*, const uint8_t*, int) const noexcept override { return true; }
    int getPackedSize (int) const noexcept override { return 0; }
};

class OneBit : public Base
{
public:
    int getBitWidth() const noexcept override { return 1; }
    bool pack (uint8_t* dst, const int16_t* src, int count) const noexcept override;
    bool unpack (int16_t* dst, const uint8_t* src, int count) const noexcept override;
    int getPackedSize (int count) const noexcept override { return (count + 7) / 8; }
};

class TwoBit : public Base
{
public:
    int getBitWidth() const noexcept override { return 2; }
    bool pack (uint8_t* dst, const int16_t* src, int count) const noexcept override;
    bool unpack (int16_t* dst, const uint8_t* src, int count) const noexcept override;
    int getPackedSize (int count) const noexcept override { return (count + 3) / 4; }
};

class FourBit : public Base
{
public:
    int getBitWidth() const noexcept override { return 4; }
    bool pack (uint8_t* dst, const int16_t* src, int count) const noexcept override;
    bool unpack (int16_t* dst, const uint8_t* src, int count) const noexcept override;
    int getPackedSize (int count) const noexcept override { return (count + 1) / 2; }
};

class EightBit : public Base
{
public:
    int getBitWidth() const noexcept override { return 8; }
    bool pack (uint8_t* dst, const int16_t* src, int count) const noexcept override;
    bool unpack (int16_t* dst, const uint8_t* src, int count) const noexcept override;
    int getPackedSize (int count) const noexcept override { return count; }
};

class SixteenBit : public Base
{
public:
    int getBitWidth() const noexcept override { return 16; }
    bool pack (uint8_t* dst, const int16_t* src, int count) const noexcept override;
    bool unpack (int16_t* dst, const uint8_t* src, int count) const noexcept override;
    int getPackedSize (int count) const noexcept override { return 2 * count; }
};

// The biased widths: groupSize values of width bits form whole 16-bit words.
template <int width, int groupSize>
class BiasedBits : public Base
{
public:
    static_assert ((width * groupSize) % 16 == 0, "a group fills whole words");

    int getBitWidth() const noexcept override { return width; }
    bool pack (uint8_t* dst, const int16_t* src, int count) const noexcept override;
    bool unpack (int16_t* dst, const uint8_t* src, int count) const noexcept override;
    int getPackedSize (int count) const noexcept override;
};

class SixBit : public BiasedBits<6, 8> {};
class TenBit : public BiasedBits<10, 8> {};
class TwelveBit : public BiasedBits<12, 4> {};
class FourteenBit : public BiasedBits<14, 8> {};

} // namespace BitCompressors

// The narrowest bit count that holds every value: 0 when all are 0, 1 when
// all are 0 or 1, else the smallest k from 2 to 15 with every |value| at most
// 2^(k-1) - 1 (so -32768 counts as 32768), else 16.
int getBitsNeeded (const int16_t* values, int count) noexcept;

// 17 packers indexed by bit count: entry b is the narrowest packer that holds
// b bits (3 and 4 -> FourBit, 5 and 6 -> SixBit and so on).
class BitPackerSet
{
public:
    static constexpr int maxBitWidth = 16;

    BitPackerSet();

    // Entry `width`, or null outside 0..16.
    BitCompressors::Base* getPacker (int width) const noexcept;

    BitCompressors::Base* getPackerFor (const int16_t* values, int count) const noexcept;

    // The packed size of entry `width` for `count` values (0 without a packer).
    int getPackedSize (int width, int count) const noexcept;

private:
    std::array<std::unique_ptr<BitCompressors::Base>, maxBitWidth + 1> packers;

    JUCE_DECLARE_NON_COPYABLE (BitPackerSet)
};

} // namespace vlac
