#pragma once

// The zlib file form of a value tree: the tree in JUCE's binary form (an
// invalid tree as an empty type name and two zero counts, the bytes
// 00 00 00), compressed as one zlib stream (not gzip) at level 9 with JUCE's
// default window. The preset browser's collection files (".vpa") are this
// form.
//
// writeCompressedValueTree replaces the file whole: the bytes go to a hidden
// sibling that is moved onto the target only when every byte reached the
// disk (CheckedFileWrite). The target's folder is made when it is missing.
// A failure leaves an existing target as it was, removes the folders it
// made, and answers "Creation from memory failed".
//
// Threads: any but the audio thread (file I/O); no state is kept.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

// The zlib stream of the tree's binary form.
juce::MemoryBlock compressValueTreeWithZlib (const juce::ValueTree& tree);

juce::Result writeCompressedValueTree (const juce::ValueTree& tree, const juce::File& target);

// Writes the bytes over the target whole, making its missing folders first
// (and removing them again when the write fails). False with the target as
// it was on any failure.
bool replaceFileMakingFolders (const juce::File& target, const void* data, size_t numBytes);

} // namespace vantor
