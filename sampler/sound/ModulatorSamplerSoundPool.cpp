/*
 * Keeps track of the streaming samples and monoliths in use, so that a sample already loaded for
 * the same reference and range can be shared instead of loaded again. The entry list and the share
 * index hold samples weakly: they do not keep them alive, and a timer sweeps out the dead ones.
 * Monoliths are held by counted pointers and leave once the pool is their last holder. One entry
 * lock guards all three containers, and change messages go out after it is released.
 */
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "core/files/ExpansionResolver.h"
#include "core/files/ResourceServices.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"

#include <algorithm>
#include <iterator>

namespace vantor
{
namespace
{

// Gives memory back only when less than half is used: 10 of 32 shrinks, 16 of 32 does not, which
// avoids reallocating at every small removal.
template <typename T>
void shrinkWhenSparse (std::vector<T>& v)
{
    if (v.size() < v.capacity() / 2)
        v.shrink_to_fit();
}

} // namespace

// mc is null when the services object is no MainController; the methods that use it test for that.
ModulatorSamplerSoundPool::ModulatorSamplerSoundPool (ResourceServices* s, FileHandlerBase* handler)
    : SafeChangeBroadcaster ("Sample Pool"),
      PoolBase (s, handler),
      mc (dynamic_cast<MainController*> (s))
{
    type = FileHandlerBase::Samples;
    cleaner.dirty.store (false);
    // The timer polls a flag every 300 ms, so many samples dying together cost one sweep.
    cleaner.startTimer (300);
}

ModulatorSamplerSoundPool::~ModulatorSamplerSoundPool()
{
    // Stopped before the lists are emptied, so that no further sweep is started on them.
    cleaner.stopTimer();

    const juce::ScopedLock sl (getEntryLock().lock);
    shareIndex.clear();
    entries.clear();
    loadedMonoliths.clear();
}

void ModulatorSamplerSoundPool::sendChangeMessageIfWanted()
{
    if (notifyOnChange)
        sendChangeMessage();
}

//==============================================================================
void ModulatorSamplerSoundPool::addEntry (const PoolEntry& entry)
{
    {
        const juce::ScopedLock sl (getEntryLock().lock);

        if (auto* sample = entry.sample.get())
        {
            // Also done for a sample with an invalid reference, which is listed but never indexed.
            sample->setEntryLock (getEntryLockPtr());

            if (entry.ref.getMode() != PoolReference::Invalid)
            {
                // Must run before the new hash is set: the old place can be found only through the
                // old hash, and would otherwise remain beside the new one.
                unindex (*sample);
                sample->setListedHash (entry.ref.getHashCode());
                shareIndex.emplace (ShareKey { entry.ref.getHashCode(), sample->getRangeKey() }, entry.sample);
            }
        }

        entries.push_back (entry);
    }

    sendChangeMessageIfWanted();
}

// Takes a sample out of the share index and tells whether it had a place there. The caller holds
// the entry lock.
bool ModulatorSamplerSoundPool::unindex (StreamingSamplerSound& sample)
{
    const auto hash = sample.getListedHash();

    if (! hash.has_value())
        return false;

    sample.setListedHash (std::nullopt);
    const auto [from, to] = shareIndex.equal_range (ShareKey { *hash, sample.getRangeKey() });

    // Several samples may stand under one key, so the right one is found by its address.
    for (auto it = from; it != to; ++it)
    {
        if (it->second.get() == &sample)
        {
            shareIndex.erase (it);
            return true;
        }
    }

    return false;
}

// The range key is part of the index key, so a listed sample is taken out, changed and put back
// under one lock; a search sees it under the old key or the new one, not in between.
void ModulatorSamplerSoundPool::setRangeKey (StreamingSamplerSound& sample, const juce::String& rangeKey)
{
    const juce::ScopedLock sl (getEntryLock().lock);
    // Read before unindex, which clears it.
    const auto hash = sample.getListedHash();
    const auto wasIndexed = unindex (sample);

    sample.setRangeKey (rangeKey);

    if (wasIndexed)
    {
        sample.setListedHash (hash);
        shareIndex.emplace (ShareKey { *hash, rangeKey }, juce::WeakReference<StreamingSamplerSound> (&sample));
    }
}

// Removes at most one entry. With a null sample the first entry of that reference goes, otherwise
// the one that matches both.
void ModulatorSamplerSoundPool::removeEntry (const PoolReference& ref, const StreamingSamplerSound* sample)
{
    {
        const juce::ScopedLock sl (getEntryLock().lock);

        const auto hash = ref.getHashCode();
        const auto found = std::find_if (entries.begin(), entries.end(), [hash, sample] (const PoolEntry& e)
                                         { return e.ref.getHashCode() == hash && (sample == nullptr || e.sample.get() == sample); });

        if (found != entries.end())
        {
            // Only a living sample can be looked up; the index place of a dead one is left to
            // dropDeadEntries.
            if (auto* s = found->sample.get())
                unindex (*s);

            entries.erase (found);
            shrinkWhenSparse (entries);
        }
    }

    sendChangeMessageIfWanted();
}

StreamingSamplerSound::Ptr ModulatorSamplerSoundPool::findSampleForReference (const PoolReference& ref, const juce::String& rangeKey) const
{
    // Both flags must be on for sharing; otherwise the answer is the same as for a sample that is
    // not loaded.
    if (! allowDuplicateSamples.load() || ! searchPool)
        return nullptr;

    // A text that names no resource (empty, or a bare relative name such as
    // a monolith map may hold) has no identity: it shares nothing, and every
    // sample made for one keeps an entry of its own.
    if (ref.getMode() == PoolReference::Invalid)
        return nullptr;

    const juce::ScopedLock sl (getEntryLock().lock);

    // Dead samples wait for the cleaner; a live one of the same place may
    // stand beside them (a sampler that reloads drops its samples first).
    const auto [from, to] = shareIndex.equal_range (ShareKey { ref.getHashCode(), rangeKey });

    for (auto it = from; it != to; ++it)
    {
        // A sample whose count reached 0 is about to die (it waits for this
        // lock to leave its weak references); one whose key another pool
        // changed stays in its old place here and is passed by.
        if (auto* sample = it->second.get(); sample != nullptr && sample->getReferenceCount() > 0 && sample->getRangeKey() == rangeKey)
            return StreamingSamplerSound::Ptr (sample);
    }

    return nullptr;
}

// Rebuilds the entry list from the living samples and clears the index of dead ones. The message
// is sent even if nothing was dropped.
void ModulatorSamplerSoundPool::dropDeadEntries()
{
    // Declared outside the lock so that the old list is destroyed after it is released.
    std::vector<PoolEntry> oldEntries;

    {
        const juce::ScopedLock sl (getEntryLock().lock);

        std::vector<PoolEntry> alive;
        alive.reserve (entries.size());

        for (const auto& e : entries)
            if (e.sample.get() != nullptr)
                alive.push_back (e);

        // After this swap alive holds the old list, and the next one moves it on to oldEntries.
        entries.swap (alive);
        oldEntries.swap (alive);

        // erase returns the following element, so the iterator advances in both branches and the
        // loop has no step of its own.
        for (auto it = shareIndex.begin(); it != shareIndex.end();)
            it = it->second.get() == nullptr ? shareIndex.erase (it) : std::next (it);
    }

    oldEntries.clear();
    sendChangeMessageIfWanted();
}

void ModulatorSamplerSoundPool::AsyncCleaner::timerCallback()
{
    // The flag goes first: a sample that dies during the walk marks it again.
    if (dirty.exchange (false))
        pool.dropDeadEntries();
}

//==============================================================================
void ModulatorSamplerSoundPool::pruneMonoliths()
{
    std::vector<VlacMonolithInfo::Ptr> released;

    {
        const juce::ScopedLock sl (getEntryLock().lock);

        // A count of 1 cannot rise during this walk: new references are handed out by
        // findMonolith, which needs the same lock.
        for (auto it = loadedMonoliths.begin(); it != loadedMonoliths.end();)
        {
            // Held by this list alone; unmapped outside the lock.
            if ((*it)->getReferenceCount() == 1)
            {
                released.push_back (std::move (*it));
                it = loadedMonoliths.erase (it);
            }
            else
            {
                ++it;
            }
        }

        shrinkWhenSparse (loadedMonoliths);
    }

    // The last references go here, so the monoliths are destroyed without blocking other users of
    // the pool.
    released.clear();
    sendChangeMessageIfWanted();
}

VlacMonolithInfo::Ptr ModulatorSamplerSoundPool::addMonolith (const juce::ValueTree& sampleMap, const juce::Array<juce::File>& monolithFiles)
{
    // Unused monoliths are released before the new one is created, so the two need not exist side
    // by side.
    pruneMonoliths();

    // Filled before it is listed: a map that fails to load leaves nothing
    // that a later lookup of its id could find.
    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (monolithFiles));
    info->fillMetadataInfo (sampleMap);

    {
        const juce::ScopedLock sl (getEntryLock().lock);
        // The local pointer is a second reference, so a prune on another thread leaves the new
        // monolith alone until it is returned.
        loadedMonoliths.push_back (info);
    }

    // Sent directly, so listeners hear of a new monolith even when notifyOnChange is off.
    sendChangeMessage();
    return info;
}

// The first match in order of loading wins. The returned pointer is copied under the lock, and its
// count keeps pruneMonoliths away from the monolith.
VlacMonolithInfo::Ptr ModulatorSamplerSoundPool::findMonolith (const juce::String& sampleMapId) const
{
    const juce::ScopedLock sl (getEntryLock().lock);

    for (const auto& info : loadedMonoliths)
        if (info->matchesId (sampleMapId))
            return info;

    return nullptr;
}

int ModulatorSamplerSoundPool::getNumLoadedMonoliths() const
{
    const juce::ScopedLock sl (getEntryLock().lock);
    return (int) loadedMonoliths.size();
}

// Sums the living samples. A result of 0 may also mean that preloading is in progress.
juce::int64 ModulatorSamplerSoundPool::getSampleMemoryUsage() const
{
    if (mc != nullptr)
        if (auto* manager = mc->getSampleManagerIfBuilt(); manager != nullptr && manager->isPreloading())
            return 0;

    const juce::ScopedLock sl (getEntryLock().lock);
    juce::int64 total = 0;

    for (const auto& e : entries)
        if (auto* sample = e.sample.get())
            total += sample->getMemoryUsage();

    return total;
}

//==============================================================================
void ModulatorSamplerSoundPool::setAllowDuplicateSamples (bool shouldAllow)
{
    // exchange returns the previous setting, so a repeated call reloads nothing. Without a
    // MainController the flag is still stored.
    if (allowDuplicateSamples.exchange (shouldAllow) == shouldAllow || mc == nullptr)
        return;

    // Collected under the iterator lock but reloaded after it; the weak references turn null for a
    // sampler deleted in between, and the loop below skips it.
    juce::Array<juce::WeakReference<Processor>> samplers;

    {
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::IteratorLock);
        Processor::Iterator<SampleMapHolder> iterator (mc->getMainSynthChain());

        while (auto* holder = iterator.getNextProcessor())
            samplers.add (dynamic_cast<Processor*> (holder));
    }

    auto* expansions = services != nullptr ? services->getExpansionResolver() : nullptr;
    auto* handler = getFileHandler();
    // The pool belongs to an expansion if its root folder resolves to this very handler.
    const auto poolIsExpansion = expansions != nullptr && handler != nullptr
                                 && expansions->getExpansionForRootFolder (handler->getRootFolder()) == handler;

    for (auto& s : samplers)
    {
        auto* holder = dynamic_cast<SampleMapHolder*> (s.get());

        if (holder == nullptr)
            continue;

        const auto ref = holder->getSampleMapReference();
        auto* expansion = expansions != nullptr ? expansions->getExpansionForWildcardReference (ref.getReferenceString()) : nullptr;

        // Reloads only samplers whose map belongs to this pool: the map's expansion is this
        // handler, or the map names no expansion and the pool is not one of an expansion.
        if (expansion == handler || (! poolIsExpansion && expansion == nullptr))
            holder->reloadCurrentSampleMap();
    }
}

void ModulatorSamplerSoundPool::increaseNumOpenFileHandles()
{
    // The base class counts first, so listeners are told after the number has changed.
    StreamingSamplerSoundPool::increaseNumOpenFileHandles();
    sendChangeMessageIfWanted();
}

void ModulatorSamplerSoundPool::decreaseNumOpenFileHandles()
{
    StreamingSamplerSoundPool::decreaseNumOpenFileHandles();
    sendChangeMessageIfWanted();
}

//==============================================================================
int ModulatorSamplerSoundPool::getNumEntries() const
{
    const juce::ScopedLock sl (getEntryLock().lock);
    return (int) entries.size();
}

// Returns a copy, which stays valid after the lock is released; an index out of range gives a
// default reference.
PoolReference ModulatorSamplerSoundPool::getReferenceAt (int index) const
{
    const juce::ScopedLock sl (getEntryLock().lock);
    return juce::isPositiveAndBelow (index, (int) entries.size()) ? entries[(size_t) index].ref : PoolReference();
}

void ModulatorSamplerSoundPool::clearEntries()
{
    {
        const juce::ScopedLock sl (getEntryLock().lock);

        // Living samples forget their hash, or a later unindex would search for a place that no
        // longer exists.
        for (auto& [key, sample] : shareIndex)
            if (auto* s = sample.get())
                s->setListedHash (std::nullopt);

        shareIndex.clear();
        // Swapping with an empty temporary frees the storage as well, which clear alone would
        // keep.
        std::vector<PoolEntry>().swap (entries);
    }

    sendChangeMessageIfWanted();
}

// One column per row; a bad index yields the text of a default reference.
juce::StringArray ModulatorSamplerSoundPool::getTextRow (int index) const
{
    return { getReferenceAt (index).getReferenceString() };
}

} // namespace vantor
