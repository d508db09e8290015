/*
 * Turns a library name into an existing file of one folder, then loads it. The name is checked
 * before any path is built from it, and the file's real place is checked before it is returned.
 */
#include "platform/dynamiclibrary/DynamicLibrarySeam.h"

#include "core/files/ChildFiles.h"

namespace vantor::platform
{

bool isValidDspLibraryName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > 128)
        return false;

    // No dot passes, so a name cannot bring its own extension: "synth" is valid, "synth.dll" is
    // not.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';

        if (! ok)
            return false;
    }

    return true;
}

juce::String getDspLibraryFileName (const juce::String& name)
{
#if JUCE_WINDOWS
    return name + "_x64.dll";
#elif JUCE_MAC
    return name + "_x64.dylib";
#else
    return name + "_x64.so";
#endif
}

juce::File findDspLibraryFile (const juce::File& folder, const juce::String& name)
{
    if (! isValidDspLibraryName (name) || folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return {};

    const auto file = folder.getChildFile (getDspLibraryFileName (name));

    // A directory with the library's file name fails here too.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};

    // A link standing in the folder may lead anywhere: the file it leads to
    // must lie directly in the folder it really is.
    const auto realFile = ChildFiles::followLinks (file);
    // The folder is resolved as well; otherwise a folder that is itself reached through a link
    // would never match.
    const auto realFolder = ChildFiles::followLinks (folder);

    if (realFile == juce::File() || realFolder == juce::File() || realFile.getParentDirectory() != realFolder)
        return {};

    // The path inside the folder is returned, not the link's target.
    return file;
}

bool openDspLibrary (juce::DynamicLibrary& library, const juce::File& file)
{
    // Comes first, so even a failed open leaves the earlier library closed and its function
    // pointers unusable.
    library.close();

    if (file.getFullPathName().isEmpty())
        return false;

    return library.open (file.getFullPathName());
}

} // namespace vantor::platform
