/*
 * Keeps a list of pictures searched linearly by name, where an entry shows either a pool image or
 * a deferred one. Both loaders search the list again under the lock before they add, so a name has
 * at most one entry and the readers can stop at the first match. Replacing swaps the old handles
 * into locals declared before the lock; these are destroyed after it, so that order of
 * declarations must stay.
 */
#include "scripting/graphics/NamedImageArray.h"

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

NamedImageArray::LoadResult NamedImageArray::load (MainController& mc, const juce::String& referenceText, const juce::String& prettyName)
{
    const PoolReference reference (&mc, referenceText, FileHandlerBase::Images);
    const auto hash = reference.getHashCode();

    // Call it only with the lock held: the pointer goes into the array's storage, which another
    // thread's add or clear can move or free.
    auto findEntry = [&] () -> Entry*
    {
        for (auto& entry : entries)
            if (entry.prettyName == prettyName)
                return &entry;

        return nullptr;
    };

    bool hadName = false;

    {
        const juce::ScopedLock sl (lock);

        if (auto* entry = findEntry())
        {
            if (entry->referenceHash == hash)
                return LoadResult::unchanged;

            hadName = true;
        }
    }

    // Runs unlocked, so a slow load does not block a thread that is drawing. Two threads loading
    // the same new name both get here; the first adds it, the second then finds it and answers
    // replaced, leaving one entry.
    auto loaded = mc.getExpansionHandler().loadImageReference (reference, PoolBase::FindOrLoad);

    if (auto* data = loaded.getData(); data == nullptr || ! data->isValid())
        return hadName ? LoadResult::unchanged : LoadResult::notFound;

    std::shared_ptr<DeferredImage> replacedDeferred;
    const juce::ScopedLock sl (lock);

    // Another thread may have changed the list meanwhile: the name decides.
    if (auto* entry = findEntry())
    {
        std::swap (entry->image, loaded);
        // Empties the entry's deferred picture, which get() would otherwise prefer to the new
        // image.
        std::swap (entry->deferred, replacedDeferred);
        entry->referenceHash = hash;
        return LoadResult::replaced;
    }

    entries.add ({ loaded, prettyName, hash, {} });
    return LoadResult::added;
}

NamedImageArray::LoadResult NamedImageArray::loadDeferred (std::shared_ptr<DeferredImage> picture, juce::int64 hash,
                                                           const juce::String& prettyName)
{
    ImagePool::ManagedPtr replaced;
    const juce::ScopedLock sl (lock);

    for (auto& entry : entries)
    {
        if (entry.prettyName == prettyName)
        {
            // The same hash with a different deferred object still replaces, so a failed picture
            // can be tried again.
            if (entry.referenceHash == hash && entry.deferred == picture)
                return LoadResult::unchanged;

            std::swap (entry.image, replaced);
            std::swap (entry.deferred, picture);
            entry.referenceHash = hash;
            return LoadResult::replaced;
        }
    }

    entries.add ({ {}, prettyName, hash, std::move (picture) });
    return LoadResult::added;
}

void NamedImageArray::clear()
{
    // Declared before the lock, so the old entries are destroyed once it is released.
    juce::Array<Entry> old;

    const juce::ScopedLock sl (lock);
    old.swapWith (entries);
}

bool NamedImageArray::contains (const juce::String& prettyName) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& entry : entries)
        if (entry.prettyName == prettyName)
            return entry.deferred == nullptr || ! entry.deferred->hasFailed();

    return false;
}

std::shared_ptr<DeferredImage> NamedImageArray::getPending (const juce::String& prettyName) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& entry : entries)
        if (entry.prettyName == prettyName)
            return entry.deferred != nullptr && entry.deferred->isPending() ? entry.deferred : nullptr;

    return nullptr;
}

juce::Image NamedImageArray::get (const juce::String& prettyName) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& entry : entries)
    {
        if (entry.prettyName == prettyName)
        {
            // A deferred picture decides alone, even while its image is null.
            if (entry.deferred != nullptr)
                return entry.deferred->getImage();

            if (auto* data = entry.image.getData())
                return *data;
        }
    }

    return {};
}

int NamedImageArray::size() const
{
    // Entries whose decoding failed still count here, though contains() denies them.
    const juce::ScopedLock sl (lock);
    return entries.size();
}

} // namespace vantor
