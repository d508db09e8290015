#pragma once

// VoiceBitMap<NumBits, ElementType, UseEmptyFlag>: a small fixed bit set
// (bit i in element i / bits-per-element) with an optional "empty" flag that
// is set while no bit was set since the last clear. The dispatch system uses
// VoiceBitMap<32, uint8, true> for its slot bitmaps.
//
// Threads: a plain value type; not shared between threads without a lock.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace vantor
{

template <int NumBits, typename ElementType = uint8_t, bool UseEmptyFlag = true>
class VoiceBitMap
{
public:
    static constexpr int BitsPerElement = (int) sizeof (ElementType) * 8;
    static constexpr int NumElements = NumBits / BitsPerElement;

    static_assert (NumBits % BitsPerElement == 0, "the bits must fill whole elements");
    static_assert (NumBits <= 64, "the raw form is a 64-bit word");

    VoiceBitMap() = default;

    // Reads bit i; false while the empty flag is set. Throws std::out_of_range
    // ("out of bounds") for an index outside the set.
    bool isBitSet (int i) const
    {
        checkIndex (i);

        if (UseEmptyFlag && empty)
            return false;

        return (data[(size_t) (i / BitsPerElement)] & (ElementType) (1u << (i % BitsPerElement))) != 0;
    }

    // Sets bit i and clears the empty flag. Throws like isBitSet.
    void setBit (int i)
    {
        checkIndex (i);
        data[(size_t) (i / BitsPerElement)] |= (ElementType) (1u << (i % BitsPerElement));
        empty = false;
    }

    // All bits 0, empty flag set.
    void clear() noexcept
    {
        data.fill (0);
        empty = true;
    }

    bool isEmpty() const noexcept { return UseEmptyFlag ? empty : toRaw() == 0; }

    // True when both sets have a bit in common (an empty set has none).
    bool intersects (const VoiceBitMap& other) const noexcept
    {
        if (isEmpty() || other.isEmpty())
            return false;

        return (toRaw() & other.toRaw()) != 0;
    }

    // The bits as one word (bit i of the set is bit i of the word).
    uint64_t toRaw() const noexcept
    {
        uint64_t r = 0;

        for (int e = 0; e < NumElements; ++e)
            r |= (uint64_t) data[(size_t) e] << (e * BitsPerElement);

        return r;
    }

    // A set with the given bits; a word of 0 gives an empty set.
    static VoiceBitMap fromRaw (uint64_t raw) noexcept
    {
        VoiceBitMap b;

        for (int e = 0; e < NumElements; ++e)
            b.data[(size_t) e] = (ElementType) (raw >> (e * BitsPerElement));

        b.empty = raw == 0;
        return b;
    }

    bool operator== (const VoiceBitMap& other) const noexcept { return isEmpty() == other.isEmpty() && toRaw() == other.toRaw(); }
    bool operator!= (const VoiceBitMap& other) const noexcept { return ! (*this == other); }

private:
    static void checkIndex (int i)
    {
        if (i < 0 || i >= NumBits)
            throw std::out_of_range ("out of bounds");
    }

    std::array<ElementType, (size_t) NumElements> data {};
    bool empty = true;
};

} // namespace vantor
