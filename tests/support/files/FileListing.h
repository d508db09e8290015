#pragma once

// What a folder holds, as a text that compares equal only when nothing below
// it changed: one line per entry, its path relative to the folder, a folder
// with a "/", a link with the text it holds (links are not followed), a
// file with its size and a hash of its bytes; sorted. For the tests that a
// failed write leaves the files as they were. Any thread.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vantor::test
{

inline juce::String describeFileContent (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return "unreadable";

    // FNV-1a, 64 bits.
    uint64_t hash = 14695981039346656037ull;

    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ (uint8_t) bytes[i]) * 1099511628211ull;

    return juce::String ((juce::int64) bytes.getSize()) + " bytes, " + juce::String::toHexString ((juce::int64) hash);
}

inline juce::String listFiles (const juce::File& folder)
{
    juce::StringArray lines;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                juce::File::FollowSymlinks::no))
    {
        auto line = f.getRelativePathFrom (folder);

        if (f.isSymbolicLink())
            line << " -> " << f.getNativeLinkedTarget();
        else if (f.isDirectory())
            line << "/";
        else
            line << ": " << describeFileContent (f);

        lines.add (line);
    }

    lines.sort (false);
    return lines.joinIntoString ("\n");
}

} // namespace vantor::test
