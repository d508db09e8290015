#include "ChildFiles.h"

namespace vantor
{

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

} // namespace vantor
