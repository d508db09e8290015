#pragma once

// StateChunkReader: reads a value tree from JUCE's binary form (as
// juce::ValueTree::writeToStream writes it) when the data holds one whole,
// well-formed tree, and gives an invalid tree otherwise.
//
// Host state chunks come from project files that may be damaged or made on
// purpose. JUCE's own reader trusts the counts in the data: a child count
// near 2^31 reserves that many entries at once, a property or array count
// that large loops that often after the data has ended, a binary value
// reserves its stated size before reading, a negative count of the most
// negative value overflows, and deep nesting recurses until the stack runs
// out. The reader first walks the data the way JUCE reads it and checks
// every count against the bytes that are left and the nesting against
// maxDepth; only data that passes is handed to JUCE.
//
// Threads: any; no shared state.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

struct StateChunkReader
{
    // Trees and arrays nested deeper than this are refused.
    static constexpr int defaultMaxDepth = 256;

    // Whether the data holds exactly one well-formed tree (trailing bytes
    // after it are allowed, as JUCE ignores them).
    static bool isWellFormed (const void* data, size_t numBytes, int maxDepth = defaultMaxDepth);

    // The tree, or an invalid tree for data that is not well-formed, null or
    // empty.
    static juce::ValueTree read (const void* data, size_t numBytes, int maxDepth = defaultMaxDepth);

    // A stored value as a whole number: integers and booleans as they are,
    // numbers and numeric texts when they lie within the range of int,
    // anything else (a missing value, a number beyond that range, no number
    // at all) gives the fallback. JUCE's own conversion of a var to int is
    // undefined for doubles beyond that range, which a chunk may carry.
    static int toInt (const juce::var& v, int fallback) noexcept;
};

} // namespace vantor
