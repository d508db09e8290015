#include "ChildFiles.h"

namespace vantor
{

namespace
{

constexpr int maxLinksFollowed = 40;

juce::File followLinksOf (const juce::File& file, int& budget)
{
    const auto parent = file.getParentDirectory();

    if (parent == file)
        return file;

    const auto resolvedParent = followLinksOf (parent, budget);

    if (resolvedParent == juce::File())
        return {};

    auto f = resolvedParent.getChildFile (file.getFileName());

    while (f.isSymbolicLink())
    {
        if (--budget < 0)
            return {};

        // The target is relative to the link's folder, whose links are
        // followed already; its own path may hold further links.
        f = followLinksOf (f.getLinkedTarget(), budget);

        if (f == juce::File())
            return {};
    }

    return f;
}

} // namespace

juce::File ChildFiles::getChildFileInside (const juce::File& folder, const juce::String& relativePath,
                                           bool allowFolderItself)
{
    if (folder == juce::File())
        return {};

    const auto path = relativePath.replaceCharacter ('\\', '/');

    if (path.trim().isEmpty() && ! allowFolderItself)
        return {};

    if (path.startsWithChar ('/') || path.startsWithChar ('~') || juce::File::isAbsolutePath (relativePath))
        return {};

    if (path.length() >= 2 && path[1] == ':' && juce::CharacterFunctions::isLetter (path[0]))
        return {};

    for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
    {
        const auto dots = part.removeCharacters (" ");

        if (dots.length() > 1 && dots.containsOnly ("."))
            return {};
    }

    const auto child = folder.getChildFile (path);
    const auto childPath = child.getFullPathName();
    auto folderPath = folder.getFullPathName();

    if (! folderPath.endsWith (juce::File::getSeparatorString()))
        folderPath << juce::File::getSeparatorString();

    if (childPath.getNumBytesAsUTF8() > (size_t) maxPathBytes)
        return {};

    if (child == folder)
        return allowFolderItself ? child : juce::File();

    return childPath.startsWith (folderPath) ? child : juce::File();
}

juce::File ChildFiles::followLinks (const juce::File& file)
{
    if (file == juce::File())
        return {};

    int budget = maxLinksFollowed;
    return followLinksOf (file, budget);
}

bool ChildFiles::staysInsideThroughLinks (const juce::File& folder, const juce::File& file)
{
    const auto realFolder = followLinks (folder);
    const auto realFile = followLinks (file);

    if (realFolder == juce::File() || realFile == juce::File())
        return false;

    return realFile == realFolder || realFile.isAChildOf (realFolder);
}

} // namespace vantor
