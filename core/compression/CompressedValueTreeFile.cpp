/*
 * Packs a value tree into memory first and touches the disk only with the finished stream. The
 * file step takes plain bytes and answers a bool, which the tree writer turns into a Result.
 */
#include "core/compression/CompressedValueTreeFile.h"

#include "core/compression/ZCompressor.h"
#include "core/files/CheckedFileWrite.h"

namespace vantor
{

juce::MemoryBlock compressValueTreeWithZlib (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream bytes;

    {
        // The zipper writes its last bytes when destroyed, so this scope must close before the
        // block is taken.
        juce::GZIPCompressorOutputStream zipper (bytes, 9);
        tree.writeToStream (zipper);
    }

    return bytes.getMemoryBlock();
}

bool replaceFileMakingFolders (const juce::File& target, const void* data, size_t numBytes)
{
    // The topmost folder that is missing, so that a failed write can take
    // away what it made.
    juce::File firstMade;

    // For /a/b/c/file with only /a present, this ends with firstMade at /a/b. A root is its own
    // parent, hence the break.
    for (auto folder = target.getParentDirectory(); ! folder.exists(); folder = folder.getParentDirectory())
    {
        firstMade = folder;

        if (folder == folder.getParentDirectory())
            break;
    }

    if (firstMade != juce::File() && ! target.getParentDirectory().createDirectory().wasOk())
    {
        // Some parents may exist already when createDirectory fails further down.
        if (firstMade.isDirectory())
            firstMade.deleteRecursively();

        return false;
    }

    if (CheckedFileWrite::replaceWithData (target, data, numBytes))
        return true;

    // An empty firstMade means the folder was there before, so it stays.
    if (firstMade != juce::File() && firstMade.isDirectory())
        firstMade.deleteRecursively();

    return false;
}

juce::Result writeCompressedValueTree (const juce::ValueTree& tree, const juce::File& target)
{
    const auto bytes = compressValueTreeWithZlib (tree);

    if (! replaceFileMakingFolders (target, bytes.getData(), bytes.getSize()))
        return juce::Result::fail (zstd::detail::creationFailed);

    return juce::Result::ok();
}

} // namespace vantor
