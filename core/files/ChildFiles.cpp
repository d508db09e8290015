#include "ChildFiles.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vantor
{

namespace
{

constexpr int maxLinksFollowed = 40;

// Whether a link's target names a place of its own rather than one beside
// the link. juce::File::isAbsolutePath also counts "~name" on Linux (a
// user's home folder), which a link's target never means.
bool isAbsoluteTarget (const juce::String& target)
{
   #if JUCE_WINDOWS
    return target.startsWithChar ('\\') || target.startsWithChar ('/') || (target.length() >= 2 && target[1] == ':');
   #else
    return target.startsWithChar ('/');
   #endif
}

// The root of an absolute path (empty on Linux and macOS, "C:" or "\\server"
// on Windows) and its components, in order, as plain names.
void splitPath (const juce::String& path, juce::String& root, std::vector<juce::String>& components)
{
    const auto separators = juce::String ("/") + juce::File::getSeparatorString();
    auto parts = juce::StringArray::fromTokens (path, separators, "");

   #if JUCE_WINDOWS
    if (path.length() >= 2 && path[1] == ':')
    {
        root = parts[0];
        parts.remove (0);
    }
   #else
    root = {};
   #endif

    components.clear();

    for (const auto& part : parts)
        components.push_back (part);
}

// One step of a walk along a path whose links are followed: the resolved
// path as text and the lengths it had before each component, so that ".."
// takes the last one off without walking the text again.
struct ResolvedPath
{
    explicit ResolvedPath (const juce::String& r) : root (r) { text = root.toStdString(); }

    void push (const juce::String& name)
    {
        lengths.push_back (text.size());
        text += juce::File::getSeparatorChar();
        text += name.toStdString();
    }

    void pop()
    {
        if (! lengths.empty())
        {
            text.resize (lengths.back());
            lengths.pop_back();
        }
    }

    void clear (const juce::String& newRoot)
    {
        root = newRoot;
        text = root.toStdString();
        lengths.clear();
    }

    juce::File file() const
    {
        if (lengths.empty())
            return juce::File::createFileWithoutCheckingPath (root + juce::File::getSeparatorString());

        return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (text.data(), (int) text.size()));
    }

    juce::String root;
    std::string text;
    std::vector<size_t> lengths;
};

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

    // Joined as plain components: juce::File's own joining reads a
    // component that starts with "~" or "/" as a new start.
    juce::StringArray parts;

    for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
    {
        const auto dots = part.removeCharacters (" ");

        if (dots.length() > 1 && dots.containsOnly ("."))
            return {};

        if (part.isNotEmpty() && part != ".")
            parts.add (part);
    }

    auto folderPath = folder.getFullPathName();

    if (! folderPath.endsWith (juce::File::getSeparatorString()))
        folderPath << juce::File::getSeparatorString();

    if (parts.isEmpty())
        return allowFolderItself ? folder : juce::File();

    const auto childPath = folderPath + parts.joinIntoString (juce::File::getSeparatorString());

    if (std::strlen (childPath.toRawUTF8()) > (size_t) maxPathBytes)
        return {};

    return juce::File::createFileWithoutCheckingPath (childPath);
}

juce::File ChildFiles::followLinks (const juce::File& file)
{
    if (file == juce::File())
        return {};

    const auto path = file.getFullPathName();

    if (std::strlen (path.toRawUTF8()) > (size_t) maxPathBytes || ! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return {};

    // Walks the components one after the other, without recursion: each is
    // joined to the path resolved so far as a plain name (juce::File's
    // getChildFile would read "~name" as a user's home folder and lose the
    // path's separator), and a link met on the way is replaced by its
    // target's components. The pending components are kept with the next
    // one last.
    juce::String root;
    std::vector<juce::String> components;
    splitPath (path, root, components);
    std::vector<juce::String> pending (components.rbegin(), components.rend());

    ResolvedPath resolved (root);
    int budget = maxLinksFollowed;

    while (! pending.empty())
    {
        const auto name = std::move (pending.back());
        pending.pop_back();

        if (name.isEmpty() || name == ".")
            continue;

        if (name == "..")
        {
            resolved.pop();
            continue;
        }

        resolved.push (name);

        if (resolved.text.size() > (size_t) maxPathBytes)
            return {};

        const auto target = resolved.file().getNativeLinkedTarget();

        if (target.isEmpty())
            continue;

        if (--budget < 0)
            return {};

        // The target is relative to the link's folder (the path resolved so
        // far without the link), unless it names a place of its own.
        resolved.pop();
        juce::String targetRoot;
        splitPath (target, targetRoot, components);

        if (isAbsoluteTarget (target))
            resolved.clear (targetRoot.isNotEmpty() ? targetRoot : resolved.root);

        if (pending.size() + components.size() > (size_t) maxPathBytes)
            return {};

        pending.insert (pending.end(), components.rbegin(), components.rend());
    }

    return resolved.file();
}

bool ChildFiles::isInside (const juce::File& folder, const juce::File& file)
{
    if (folder == juce::File() || file == juce::File())
        return false;

    auto folderPath = folder.getFullPathName();
    const auto filePath = file.getFullPathName();

    if (! folderPath.endsWith (juce::File::getSeparatorString()))
        folderPath << juce::File::getSeparatorString();

    if (filePath.length() <= folderPath.length())
        return false;

    return juce::File::areFileNamesCaseSensitive() ? filePath.startsWith (folderPath)
                                                   : filePath.startsWithIgnoreCase (folderPath);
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

    return realFile == realFolder || isInside (realFolder, realFile);
}

} // namespace vantor
