#include "ChildFiles.h"

#include <set>
#include <vector>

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

juce::Array<juce::File> ChildFiles::findFilesBelow (const juce::File& folder, int whatToLookFor, const juce::String& wildcard)
{
    juce::Array<juce::File> result;
    juce::StringArray wildcards;
    wildcards.addTokens (wildcard, ";,", "\"'");
    wildcards.trim();
    wildcards.removeEmptyStrings();

    const auto matches = [&] (const juce::String& name)
    {
        for (const auto& w : wildcards)
            if (name.matchesWildcard (w, ! juce::File::areFileNamesCaseSensitive()))
                return true;

        return false;
    };

    const auto skipHidden = (whatToLookFor & juce::File::ignoreHiddenFiles) != 0;
    std::set<juce::String> walked;

    // Depth first; folders reached through a link only once no other
    // folder is left, so that a file is listed under a path without links
    // where it has one.
    std::vector<juce::File> plain { folder }, linked;

    while (! plain.empty() || ! linked.empty())
    {
        auto& from = plain.empty() ? linked : plain;
        const auto current = from.back();
        from.pop_back();

        const auto real = followLinks (current);

        if (real == juce::File() || ! walked.insert (real.getFullPathName()).second)
            continue;

        std::vector<juce::File> below;

        for (const auto& entry : juce::RangedDirectoryIterator (current, false, "*",
                                                                juce::File::findFilesAndDirectories
                                                                    | (skipHidden ? juce::File::ignoreHiddenFiles : 0),
                                                                juce::File::FollowSymlinks::no))
        {
            const auto f = entry.getFile();

            if (entry.isDirectory())
            {
                if ((whatToLookFor & juce::File::findDirectories) != 0 && matches (f.getFileName()))
                    result.add (f);

                below.push_back (f);
            }
            else if ((whatToLookFor & juce::File::findFiles) != 0 && matches (f.getFileName()))
            {
                result.add (f);
            }
        }

        for (auto it = below.rbegin(); it != below.rend(); ++it)
            (it->isSymbolicLink() ? linked : plain).push_back (*it);
    }

    return result;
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
