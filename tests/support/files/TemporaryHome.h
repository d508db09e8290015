#pragma once

// A fresh home folder for a test or benchmark process: every per-user
// location (HOME, the XDG folders, the documents folder) points into a new
// folder below /tmp, so that nothing touches the user's own folders. Call it
// before JUCE is initialised; the caller deletes the folder at the end.
// Threads: the main thread, before any other starts.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

namespace vantor::test
{

inline juce::File makeTemporaryHome (const char* prefix)
{
    const auto pattern = juce::String ("/tmp/") + prefix + "-XXXXXX";
    juce::HeapBlock<char> path (pattern.getNumBytesAsUTF8() + 1, true);
    pattern.copyToUTF8 (path.get(), pattern.getNumBytesAsUTF8() + 1);

    const char* dir = mkdtemp (path.get());

    if (dir == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }

    const juce::File home (dir);
    const auto config = home.getChildFile (".config");
    const auto documents = home.getChildFile ("Documents");
    const auto data = home.getChildFile (".local/share");
    const auto cache = home.getChildFile (".cache");

    for (auto& f : { config, documents, data, cache })
        f.createDirectory();

    // JUCE finds the documents folder through the XDG user-dirs file.
    config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");

    setenv ("HOME", dir, 1);
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", documents.getFullPathName().toRawUTF8(), 1);
    return home;
}

} // namespace vantor::test
