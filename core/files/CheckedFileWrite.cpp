#include "core/files/CheckedFileWrite.h"

namespace vantor::CheckedFileWrite
{

namespace
{

// The stream flushed, then whether every byte it was given reached the file.
// A write that the file system stops part way may still report some bytes
// written and leave the status alone: the file is then shorter than the
// stream's position.
bool flushedWhole (juce::FileOutputStream& out)
{
    out.flush();
    return out.getStatus().wasOk() && out.getFile().getSize() >= out.getPosition();
}

// The target replaced with what write puts into a hidden sibling, when all
// of it reached the disk.
template <typename WriteFunction>
bool replaceWith (const juce::File& target, WriteFunction&& write)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen() || ! write (out) || ! flushedWhole (out))
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace

bool replaceWithText (const juce::File& target, const juce::String& text, const char* lineFeed)
{
    return replaceWith (target, [&] (juce::FileOutputStream& out) { return out.writeText (text, false, false, lineFeed); });
}

bool replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    return replaceWith (target, [&] (juce::FileOutputStream& out) { return numBytes == 0 || out.write (data, numBytes); });
}

bool copyStream (juce::InputStream& source, juce::OutputStream& destination, juce::int64 numBytes)
{
    const auto remaining = source.getNumBytesRemaining();
    const auto expected = numBytes >= 0 ? numBytes : (source.getTotalLength() >= 0 ? remaining : -1);
    auto toCopy = numBytes >= 0 ? numBytes : std::numeric_limits<juce::int64>::max();
    juce::int64 copied = 0;
    juce::HeapBlock<char> buffer (8192);

    while (toCopy > 0)
    {
        const auto n = source.read (buffer.get(), (int) juce::jmin (toCopy, (juce::int64) 8192));

        if (n <= 0)
            break;

        if (! destination.write (buffer.get(), (size_t) n))
            return false;

        toCopy -= n;
        copied += n;
    }

    if (auto* file = dynamic_cast<juce::FileOutputStream*> (&destination))
    {
        if (! flushedWhole (*file))
            return false;
    }
    else
    {
        destination.flush();
    }

    return expected < 0 ? source.isExhausted() : copied == expected;
}

bool copyFile (const juce::File& source, const juce::File& target)
{
    if (target.exists())
        return false;

    juce::FileInputStream in (source);

    if (! in.openedOk())
        return false;

    bool done = false;

    {
        juce::FileOutputStream out (target);

        if (out.failedToOpen())
            return false;

        done = copyStream (in, out);
    }

    if (! done || target.getSize() != source.getSize())
    {
        target.deleteFile();
        return false;
    }

    return true;
}

} // namespace vantor::CheckedFileWrite
