/*
 * Works out the user's folders, on Linux and BSD from environment variables, the password database
 * and the text of user-dirs.dirs, elsewhere by asking JUCE. On Linux an unset, empty or relative
 * path turns into an empty file, which makes the lookup go on to its next source. The documents
 * lookup builds on the configuration folder, and that one falls back on the home folder. An empty
 * file is the sign of failure, so it is tested before a child path is built on it.
 */
#include "platform/folders/SystemFolders.h"

#if JUCE_LINUX || JUCE_BSD
 #include <pwd.h>
 #include <unistd.h>
#endif

#include <cstdlib>
#include <vector>

namespace vantor::platform
{

namespace
{

// A folder from an absolute path; anything else gives an empty file (JUCE
// would resolve a relative path against the working folder).
juce::File absoluteFolder (const juce::String& path)
{
    if (path.isEmpty() || ! path.startsWithChar ('/'))
        return {};

    return juce::File (path);
}

[[maybe_unused]] juce::File folderFromEnvironment (const char* name)
{
    const char* value = std::getenv (name);

    if (value == nullptr)
        return {};

    return absoluteFolder (juce::String (juce::CharPointer_UTF8 (value)));
}

// Text without an opening quote is only trimmed. In quoted text the first unescaped quote ends the
// value and drops what follows it, and a backslash makes the next character literal, so "a\"b" # x
// gives a"b.
juce::String unquote (juce::String value)
{
    value = value.trim();

    if (! value.startsWithChar ('"'))
        return value;

    juce::String result;
    auto p = value.getCharPointer();
    ++p; // the opening quote

    while (! p.isEmpty())
    {
        auto c = p.getAndAdvance();

        if (c == '"')
            break;

        if (c == '\\' && ! p.isEmpty())
            c = p.getAndAdvance();

        result += juce::String::charToString (c);
    }

    return result;
}

} // namespace

juce::String findUserDirsEntry (const juce::String& fileText, const juce::String& name, const juce::File& home)
{
    juce::String found;

    for (auto line : juce::StringArray::fromLines (fileText))
    {
        line = line.trim();

        if (line.startsWithChar ('#') || ! line.containsChar ('='))
            continue;

        if (line.upToFirstOccurrenceOf ("=", false, false).trim() != name)
            continue;

        auto value = unquote (line.fromFirstOccurrenceOf ("=", false, false));

        // The slash is part of the test so that a longer variable name such as $HOMEDIR is not
        // taken for the home folder; such a value stays as it is and fails the absolute-path test.
        if (value == "$HOME" || value.startsWith ("$HOME/"))
        {
            if (home == juce::File())
            {
                found = {};
                continue;
            }

            // 5 is the length of $HOME: with a home of /home/u, $HOME/Docs becomes /home/u/Docs
            // and a bare $HOME becomes /home/u.
            value = home.getFullPathName() + value.substring (5);
        }

        // An unusable later assignment clears an earlier good one, so the last line decides even
        // when it is bad.
        found = absoluteFolder (value) != juce::File() ? value : juce::String();
    }

    return found;
}

#if JUCE_LINUX || JUCE_BSD

juce::File getUserHomeFolder()
{
    if (auto home = folderFromEnvironment ("HOME"); home != juce::File())
        return home;

    // sysconf gives -1 when the system states no limit, and the lower bound then yields 1024
    // bytes.
    const auto bufferSize = juce::jmax (1024L, (long) sysconf (_SC_GETPW_R_SIZE_MAX));
    std::vector<char> buffer ((size_t) bufferSize);
    passwd entry {};
    passwd* result = nullptr;

    // A user without an entry gives a return of 0 with a null result, so both are tested. pw_dir
    // points into buffer and must be turned into a string before buffer goes.
    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr && result->pw_dir != nullptr)
        return absoluteFolder (juce::String (juce::CharPointer_UTF8 (result->pw_dir)));

    return {};
}

juce::File getUserApplicationDataFolder()
{
    if (auto config = folderFromEnvironment ("XDG_CONFIG_HOME"); config != juce::File())
        return config;

    const auto home = getUserHomeFolder();
    return home != juce::File() ? home.getChildFile (".config") : juce::File();
}

juce::File getUserDocumentsFolder()
{
    const auto home = getUserHomeFolder();

    if (const auto config = getUserApplicationDataFolder(); config != juce::File())
    {
        const auto userDirs = config.getChildFile ("user-dirs.dirs");

        if (userDirs.existsAsFile())
        {
            const auto entry = findUserDirsEntry (userDirs.loadFileAsString(), "XDG_DOCUMENTS_DIR", home);

            if (entry.isNotEmpty())
                return juce::File (entry);
        }
    }

    if (auto documents = folderFromEnvironment ("XDG_DOCUMENTS_DIR"); documents != juce::File())
        return documents;

    return home != juce::File() ? home.getChildFile ("Documents") : juce::File();
}

juce::File getProgramFilesFolder()
{
    if (auto data = folderFromEnvironment ("XDG_DATA_HOME"); data != juce::File())
        return data;

    const auto home = getUserHomeFolder();
    return home != juce::File() ? home.getChildFile (".local/share") : juce::File();
}

#else

juce::File getUserHomeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File getUserApplicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File getUserDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File getProgramFilesFolder()
{
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
}

#endif

} // namespace vantor::platform
