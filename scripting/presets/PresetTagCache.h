#pragma once

// PresetTagCache: the tags of every user preset below a root folder, for the
// preset browser's tag bar. One cache exists per process, shared by every
// user-preset service (getShared) and deleted with the last of them.
//
// An entry holds the 64-bit hash of the preset file's full path, its tags
// (PresetFileUtils::getTags) and a flag for the browser. The cache is dirty
// at first and whenever the root changes; buildIfNeeded rebuilds it then
// (or when forced) from every ".preset" file below the root that
// PresetFileUtils::cleanFileList keeps (without the required-expansion
// test).
//
// Threads: the shared instance is made under a process-wide spin lock and
// deleted by whichever holder lets go of it last (the reference count is
// atomic); the contents have no lock (the message thread).

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vantor
{

class PresetTagCache
{
public:
    struct CacheEntry
    {
        juce::int64 hashCode = 0;
        juce::Array<juce::Identifier> tags;
        bool shown = false;
    };

    static std::shared_ptr<PresetTagCache> getShared();

    void setRootDirectory (const juce::File& folder);
    const juce::File& getRootDirectory() const noexcept { return root; }

    void buildIfNeeded (bool force);
    void rebuild();
    bool isDirty() const noexcept { return dirty; }

    const juce::Array<CacheEntry>& getEntries() const noexcept { return entries; }

    // Marks every entry shown exactly when its tags hold every given tag
    // (all entries with none given).
    void setShownTags (const juce::StringArray& tags);

    // The cached tags of a file (none when it has no entry).
    juce::Array<juce::Identifier> getCachedTags (const juce::File& file) const;

    static juce::int64 hashOf (const juce::File& file) { return file.getFullPathName().hashCode64(); }

private:
    juce::File root;
    juce::Array<CacheEntry> entries;
    bool dirty = true;
};

} // namespace vantor
