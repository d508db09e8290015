#pragma once

// The file writes of the documentation export: a file's content replaced
// as a whole, written to a hidden file beside it that then takes its place,
// so a write that fails (a full or read-only disk, a write cut short)
// leaves the old file.
//
// Threads: any.

#include <juce_core/juce_core.h>

namespace vantor::ExportFiles
{

// The parent folder made first; false (the old file kept) on any failure.
inline bool replaceWithData (const juce::File& file, const void* data, size_t numBytes)
{
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk() || (numBytes > 0 && ! out.write (data, numBytes)))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A write the disk cut short is no error to the stream: the file's size
    // tells.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

// 8-bit text without byte-order mark.
inline bool replaceWithText (const juce::File& file, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return replaceWithData (file, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

} // namespace vantor::ExportFiles
