#pragma once

// Files named by outside text (archive entries, links in downloaded pages)
// resolved below a folder they must not leave. Pure functions of their
// arguments; callable from any thread.

#include <juce_core/juce_core.h>

namespace vantor
{

struct ChildFiles
{
    // The file that relativePath names below folder, or an empty file when it
    // would lie elsewhere: for an empty folder, an empty path (unless
    // allowFolderItself), a path starting with
    // "/", "\" or "~", an absolute path, a drive name ("C:"), a folder part
    // made of dots alone but "." (Windows reads "..." and ".. ." as ".."), or
    // a resolved path longer than maxPathBytes. Backslashes count as "/".
    // The folder itself is returned only when allowFolderItself is set.
    // Compares path texts instead of walking folder levels: a hostile path
    // may have thousands of them.
    static juce::File getChildFileInside (const juce::File& folder, const juce::String& relativePath,
                                          bool allowFolderItself);

    // Longer than a path any file system here takes.
    static constexpr int maxPathBytes = 4096;
};

} // namespace vantor
