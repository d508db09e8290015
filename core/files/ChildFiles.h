#pragma once

// Files named by outside text (archive entries, links in downloaded pages)
// resolved below a folder they must not leave, also through the links that
// stand there. Callable from any thread (the link checks read the file
// system).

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
    // The parts are joined to the folder as plain names (never through
    // juce::File::getChildFile, which reads a part starting with "~" as a
    // user's home folder), without walking folder levels: a hostile path
    // may have thousands of them.
    static juce::File getChildFileInside (const juce::File& folder, const juce::String& relativePath,
                                          bool allowFolderItself);

    // The file with every link on its path followed (links to links as
    // well, at most 40 of them); none when there are more, as for links that
    // lead round in a circle, for a path that is not absolute (a "~name"
    // that juce::File could not expand) and for one, or a resolved path,
    // longer than maxPathBytes. Parts that do not exist stay as they are.
    // Walks the path's components one after the other, each joined as a
    // plain name (a part "~name" is a folder of that name), without
    // recursion.
    static juce::File followLinks (const juce::File& file);

    // Whether the file lies below the folder, by their path texts (both
    // taken as they are: no link followed). juce::File::isAChildOf recurses
    // once per folder level, and for ever on a path without a separator.
    static bool isInside (const juce::File& folder, const juce::File& file);

    // Whether the file, every link on its path followed, lies in the folder
    // (its links followed as well) or is the folder: a link that stands
    // below the folder may not lead a write out of it. Without recursion
    // (followLinks, isInside).
    static bool staysInsideThroughLinks (const juce::File& folder, const juce::File& file);

    // The files (and folders, as whatToLookFor says, juce::File's flags)
    // at any depth below folder whose names match the wildcard (patterns
    // separated by ";" or ","), as juce::File::findChildFiles lists them,
    // links followed; but every folder is walked once, by the folder it
    // really is (its links followed): a link back up the tree, links that
    // lead to each other, or two links to one folder, give its files once,
    // under a path without links where there is one. Walks without
    // recursion.
    static juce::Array<juce::File> findFilesBelow (const juce::File& folder, int whatToLookFor,
                                                   const juce::String& wildcard = "*");

    // Longer than a path any file system here takes.
    static constexpr int maxPathBytes = 4096;
};

} // namespace vantor
