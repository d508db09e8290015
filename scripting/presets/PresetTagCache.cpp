/*
 * Scans a preset folder once and answers tag queries from memory, so that filtering doesn't open
 * the files again. Changing the root only marks the cache dirty; the entries stay as they were
 * until buildIfNeeded or rebuild runs. Entries and lookups meet through the hash of the full path.
 */
#include "scripting/presets/PresetTagCache.h"

#include "scripting/presets/PresetFileUtils.h"

namespace vantor
{

std::shared_ptr<PresetTagCache> PresetTagCache::getShared()
{
    static juce::SpinLock lock;
    // A weak pointer doesn't keep the cache alive; once the last holder is gone, the next call
    // makes a new one.
    static std::weak_ptr<PresetTagCache> shared;

    // Covers both the test and the creation, so two threads can't each make a cache.
    const juce::SpinLock::ScopedLockType sl (lock);

    auto cache = shared.lock();

    if (cache == nullptr)
    {
        cache = std::make_shared<PresetTagCache>();
        shared = cache;
    }

    return cache;
}

void PresetTagCache::setRootDirectory (const juce::File& folder)
{
    if (folder != root)
    {
        root = folder;
        dirty = true;
    }
}

void PresetTagCache::buildIfNeeded (bool force)
{
    if (force || dirty)
        rebuild();
}

void PresetTagCache::rebuild()
{
    entries.clearQuick();

    if (root.isDirectory())
    {
        auto files = root.findChildFiles (juce::File::findFiles, true, "*.preset", juce::File::FollowSymlinks::no);
        PresetFileUtils::cleanFileList (nullptr, files);

        for (const auto& f : files)
        {
            CacheEntry e;
            e.hashCode = hashOf (f);

            // Empty tags are skipped because an Identifier can't be empty.
            for (const auto& tag : PresetFileUtils::getTags (f))
                if (tag.isNotEmpty())
                    e.tags.add (juce::Identifier (tag));

            entries.add (std::move (e));
        }
    }

    // A missing root also counts as built, so a folder created later needs a forced build.
    dirty = false;
}

void PresetTagCache::setShownTags (const juce::StringArray& tags)
{
    for (auto& e : entries)
    {
        e.shown = true;

        for (const auto& t : tags)
        {
            // An empty tag hides every entry.
            if (t.isEmpty() || ! e.tags.contains (juce::Identifier (t)))
            {
                e.shown = false;
                break;
            }
        }
    }
}

juce::Array<juce::Identifier> PresetTagCache::getCachedTags (const juce::File& file) const
{
    const auto hash = hashOf (file);

    for (const auto& e : entries)
        if (e.hashCode == hash)
            return e.tags;

    return {};
}

} // namespace vantor
