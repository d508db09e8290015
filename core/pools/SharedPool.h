#pragma once

// The typed pools: SharedPoolBase<T> keeps reference-counted entries
// (PoolEntry<T>) found again by the 64-bit hash of their reference string,
// loads missing ones from a file (through the type's loader) or from the
// pool's archive (through its data provider), keeps them alive as long as
// something holds them, and tells the pool's listeners about additions,
// removals and changes. Users hold a ManagedPtr: a strong handle keeps its
// entry alive, a weak one does not.
//
//   audio files  SharedPoolBase<juce::AudioBuffer<float>>
//   images       SharedPoolBase<juce::Image>                 (shared cache)
//   sample maps  SharedPoolBase<juce::ValueTree>
//   MIDI files   SharedPoolBase<SharedFileReference<juce::MidiFile>>
//   text files   SharedPoolBase<SharedFileReference<juce::String>>  (always FindOrLoadKeep)
//
// With the shared cache on, a pool keeps its entries in a process-wide
// cache of its type (one per type, alive from the first to the last pool of
// that type) so that every plug-in instance shares them.
//
// Threads: the pool takes no lock of its own. Loads, releases and clears of
// one pool (and loads into cached pools of one type) run on one thread at a
// time, the thread that loads resources. Handles may be copied and dropped
// on that thread; asynchronous messages reach listeners on the message
// thread, Reloaded synchronously on the loading thread.

#include "core/files/ResourceServices.h"
#include "core/pools/PoolBase.h"
#include "core/pools/PoolHelpers.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <type_traits>

namespace vantor
{

template <typename T>
class PoolEntry : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PoolEntry>;

    explicit PoolEntry (const PoolReference& r) : ref (r) {}
    ~PoolEntry() override { masterReference.clear(); }

    PoolReference ref;
    T data {};
    juce::var additionalData;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PoolEntry)
};

// The process-wide entry cache of one data type: at most one entry per hash
// code. A spin lock guards its creation, counting and destruction only.
template <typename T>
class SharedEntryCache
{
public:
    static SharedEntryCache* acquire()
    {
        const juce::SpinLock::ScopedLockType sl (lock());

        if (instance() == nullptr)
            instance() = new SharedEntryCache();

        ++count();
        return instance();
    }

    static void release()
    {
        SharedEntryCache* toDelete = nullptr;

        {
            const juce::SpinLock::ScopedLockType sl (lock());

            if (--count() == 0)
            {
                toDelete = instance();
                instance() = nullptr;
            }
        }

        delete toDelete;
    }

    PoolEntry<T>* find (juce::int64 hashCode) const
    {
        for (auto* e : entries)
            if (e->ref.getHashCode() == hashCode)
                return e;

        return nullptr;
    }

    void add (PoolEntry<T>* entry)
    {
        if (find (entry->ref.getHashCode()) == nullptr)
            entries.add (entry);
    }

    int size() const noexcept { return entries.size(); }

private:
    SharedEntryCache() = default;

    static juce::SpinLock& lock() { static juce::SpinLock l; return l; }
    static SharedEntryCache*& instance() { static SharedEntryCache* c = nullptr; return c; }
    static int& count() { static int c = 0; return c; }

    juce::ReferenceCountedArray<PoolEntry<T>> entries;
};

template <typename T>
class SharedPoolBase : public PoolBase
{
public:
    using EntryType = PoolEntry<T>;
    using EntryPtr = typename EntryType::Ptr;

    static constexpr bool isTextPool = std::is_same_v<T, SharedFileReference<juce::String>>;
    static constexpr bool isAudioPool = std::is_same_v<T, juce::AudioBuffer<float>>;

    // A strong or weak handle to an entry. An empty handle has no pool and
    // no entry and counts as strong. Handles compare by the hash codes of
    // their entries' references (an empty one as 0).
    class ManagedPtr
    {
    public:
        ManagedPtr() = default;

        ManagedPtr (SharedPoolBase* owner, EntryType* entry, bool shouldBeStrong)
            : isStrong (shouldBeStrong), pool (owner)
        {
            if (isStrong)
                strong = entry;
            else
                weak = entry;
        }

        ManagedPtr (const ManagedPtr& other)
            : isStrong (other.isStrong), pool (other.pool), strong (other.strong), weak (other.weak)
        {
        }

        // A moved-from handle is empty and releases nothing.
        ManagedPtr (ManagedPtr&& other) noexcept
            : isStrong (other.isStrong), pool (std::move (other.pool)), strong (std::move (other.strong)), weak (std::move (other.weak))
        {
            other.isStrong = true;
            other.pool = nullptr;
            other.strong = nullptr;
            other.weak = nullptr;
        }

        ManagedPtr& operator= (const ManagedPtr& other)
        {
            if (this != &other)
            {
                if (isStrong)
                    clearStrongReference();

                isStrong = other.isStrong;
                pool = other.pool;
                weak = other.weak;
                strong = other.strong;
            }

            return *this;
        }

        ManagedPtr& operator= (ManagedPtr&& other) noexcept
        {
            if (this != &other)
            {
                if (isStrong)
                    clearStrongReference();

                isStrong = other.isStrong;
                pool = std::move (other.pool);
                weak = std::move (other.weak);
                strong = std::move (other.strong);

                other.isStrong = true;
                other.pool = nullptr;
                other.strong = nullptr;
                other.weak = nullptr;
            }

            return *this;
        }

        ~ManagedPtr()
        {
            weak = nullptr;

            if (isStrong)
                clearStrongReference();

            strong = nullptr;
            pool = nullptr;
        }

        EntryType* get() const noexcept { return isStrong ? strong.get() : weak.get(); }
        explicit operator bool() const noexcept { return get() != nullptr; }

        T* getData() const noexcept
        {
            auto* e = get();
            return e != nullptr ? &e->data : nullptr;
        }

        PoolReference getRef() const
        {
            auto* e = get();
            return e != nullptr ? e->ref : PoolReference();
        }

        juce::var getAdditionalData() const
        {
            auto* e = get();
            return e != nullptr ? e->additionalData : juce::var();
        }

        juce::StringArray getTextRow() const
        {
            auto* p = pool.get();
            auto* e = get();

            if (p == nullptr || e == nullptr)
                return {};

            return p->getTextRow (p->indexOfReference (e->ref));
        }

        bool isStrongReference() const noexcept { return isStrong; }
        SharedPoolBase* getPool() const noexcept { return pool.get(); }

        // Hands the entry back to its pool, which drops the slot of an entry
        // that nothing else holds.
        void clearStrongReference()
        {
            auto* p = pool.get();
            auto* e = get();

            if (p == nullptr || e == nullptr || ! e->ref.isValid())
                return;

            p->dropIfUnreferenced (*this);
        }

        juce::int64 getHashCode() const noexcept
        {
            auto* e = get();
            return e != nullptr ? e->ref.getHashCode() : 0;
        }

        bool operator== (const ManagedPtr& other) const noexcept { return getHashCode() == other.getHashCode(); }
        bool operator!= (const ManagedPtr& other) const noexcept { return getHashCode() != other.getHashCode(); }

    private:
        friend class SharedPoolBase;

        bool isStrong = true;
        juce::WeakReference<SharedPoolBase> pool;
        EntryPtr strong;
        juce::WeakReference<EntryType> weak;
    };

    //==========================================================================
    SharedPoolBase (ResourceServices* s, FileHandlerBase* handler)
        : PoolBase (s, handler),
          cache (SharedEntryCache<T>::acquire())
    {
        type = PoolHelpers::getSubDirectoryType<T>();

        if constexpr (isAudioPool)
        {
            formatManager.registerBasicFormats();
            formatManager.registerFormat (new vlac::VantorLosslessAudioFormat(), false);
        }
    }

    ~SharedPoolBase() override
    {
        clearEntries();
        masterReference.clear();
        SharedEntryCache<T>::release();
    }

    // Finds or loads the entry for the reference. The text pool always loads
    // as FindOrLoadKeep.
    ManagedPtr loadFromReference (PoolReference ref, LoadMode mode)
    {
        if constexpr (isTextPool)
            mode = FindOrLoadKeep;

        auto* provider = getDataProvider();

        // An item that the archive holds is always served from the archive.
        if (provider != nullptr && provider->containsReference (ref))
            ref = provider->createEmbeddedReference (ref);

        if (useSharedCache)
            if (auto* cached = cache->find (ref.getHashCode()))
                return ManagedPtr (this, cached, true);

        if (searchesPool (mode))
        {
            const auto index = indexOfReference (ref);
            auto* existing = index != -1 ? weakEntries.getReference (index).get() : nullptr;

            if (existing != nullptr)
            {
                if (mode == Reload || mode == ReloadKeep)
                {
                    std::unique_ptr<juce::InputStream> stream (ref.createInputStream());

                    if (stream == nullptr)
                    {
                        ResourceServices::log (services, ref.getReferenceString() + " wasn't found.");
                        return {};
                    }

                    auto metadataCopy = existing->additionalData;
                    PoolHelpers::loadData (stream.release(), existing->data, metadataCopy, loadContext (ref));
                    sendPoolChangeMessage (Reloaded, juce::sendNotificationSync, ref);
                    return ManagedPtr (this, existing, true);
                }

                sendPoolChangeMessage (Changed, juce::sendNotificationAsync, ref);
                return ManagedPtr (this, existing, true);
            }

            if (mode == FindOnly)
                return {};
        }

        EntryPtr entry (new EntryType (ref));

        if (ref.isEmbeddedReference())
        {
            auto* stream = provider != nullptr ? provider->createInputStream (ref.getReferenceString()) : nullptr;

            if (stream == nullptr)
                return {};

            provider->getCompressor()->create (stream, &entry->data);
            entry->additionalData = provider->getAdditionalData (ref);

            if (mode != LoadUnpooled)
            {
                if (useSharedCache)
                {
                    cache->add (entry.get());
                }
                else
                {
                    weakEntries.add (ManagedPtr (this, entry.get(), false));
                    strongEntries.add (ManagedPtr (this, entry.get(), true));
                }
            }
        }
        else
        {
            auto* stream = ref.createInputStream();

            if (stream == nullptr)
            {
                ResourceServices::log (services, ref.getReferenceString() + " wasn't found.");
                return {};
            }

            PoolHelpers::loadData (stream, entry->data, entry->additionalData, loadContext (ref));

            if (! useSharedCache || mode == FindOrLoadKeep)
            {
                weakEntries.add (ManagedPtr (this, entry.get(), false));

                if (mode == FindOrLoadKeep || mode == ReloadKeep || mode == LoadNewKeep || mode == FindOrLoadKeep2)
                    strongEntries.add (ManagedPtr (this, entry.get(), true));
            }
            else
            {
                cache->add (entry.get());
            }
        }

        sendPoolChangeMessage (Added, juce::sendNotificationAsync, PoolReference());
        return ManagedPtr (this, entry.get(), true);
    }

    // Loads every file of the pool's sub-folder, keeping each entry; one
    // Added message for the whole folder.
    void loadAllFilesFromProjectFolder()
    {
        strongEntries.clear();
        weakEntries.clear();

        NotificationDelayer delayer (*this, Added);

        auto* handler = getFileHandler();

        if (handler == nullptr)
            return;

        const auto files = handler->getFileList (type);
        const auto previousCacheSetting = useSharedCache;
        useSharedCache = false;

        for (const auto& f : files)
            loadFromReference (PoolReference (services, f.getFullPathName(), type), FindOrLoadKeep);

        useSharedCache = previousCacheSetting;
    }

    // Loads every item of the pool's archive; one Added message.
    void loadAllFilesFromDataProvider()
    {
        NotificationDelayer delayer (*this, Added);

        if (auto* provider = getDataProvider())
            for (const auto& ref : provider->getListOfEmbeddedReferences())
                loadFromReference (ref, FindOrLoadKeep);
    }

    // The first slot whose entry has the reference's hash code (a slot whose
    // entry is gone counts as 0), or -1.
    int indexOfReference (const PoolReference& ref) const
    {
        for (int i = 0; i < weakEntries.size(); ++i)
            if (weakEntries.getReference (i).getHashCode() == ref.getHashCode())
                return i;

        return -1;
    }

    ManagedPtr getWeakHandle (const PoolReference& ref) const
    {
        const auto index = indexOfReference (ref);

        if (index != -1)
            if (auto* e = weakEntries.getReference (index).get())
                return ManagedPtr (const_cast<SharedPoolBase*> (this), e, false);

        return {};
    }

    // Called by a strong handle that lets go of its entry.
    void dropIfUnreferenced (ManagedPtr& handle)
    {
        int index = -1;

        for (int i = 0; i < weakEntries.size(); ++i)
        {
            if (weakEntries.getReference (i) == handle)
            {
                index = i;
                break;
            }
        }

        if (index == -1)
            return;

        const auto ref = handle.getRef();

        // The entry is destroyed here when this was its last strong holder.
        handle.strong = nullptr;
        handle.isStrong = false;

        if (weakEntries.getReference (index).get() == nullptr)
        {
            weakEntries.remove (index);
            sendPoolChangeMessage (Removed, juce::sendNotificationAsync, ref);
        }
        else
        {
            sendPoolChangeMessage (Changed, juce::sendNotificationAsync, ref);
        }
    }

    juce::String getStatisticsText() const
    {
        juce::int64 total = 0;

        for (const auto& h : weakEntries)
            if (auto* e = h.get())
                total += PoolHelpers::getSizeForEntry (e->data);

        return "Size: " + juce::String (weakEntries.size()) + " (" + juce::String ((double) total / 1024.0 / 1024.0, 2) + " MB)";
    }

    juce::StringArray getReferenceStrings() const
    {
        juce::StringArray list;

        for (int i = 0; i < getNumEntries(); ++i)
            list.add (getReferenceAt (i).getReferenceString());

        return list;
    }

    // The number of entries in the process-wide cache of this type.
    int getNumCachedEntries() const noexcept { return cache->size(); }

    //==========================================================================
    int getNumEntries() const override { return weakEntries.size(); }

    PoolReference getReferenceAt (int index) const override
    {
        if (juce::isPositiveAndBelow (index, weakEntries.size()))
            if (auto* e = weakEntries.getReference (index).get())
                return e->ref;

        return {};
    }

    void clearEntries() override
    {
        skipNotifications = true;
        strongEntries.clear();
        weakEntries.clear();
        skipNotifications = false;

        sendPoolChangeMessage (Removed, juce::sendNotificationAsync, PoolReference());
    }

    juce::var getAdditionalDataFor (const PoolReference& ref) const override
    {
        const auto index = indexOfReference (ref);

        if (index != -1)
            if (auto* e = weakEntries.getReference (index).get())
                return e->additionalData;

        return {};
    }

    juce::StringArray getTextRow (int index) const override
    {
        if (! juce::isPositiveAndBelow (index, weakEntries.size()))
            return {};

        auto* e = weakEntries.getReference (index).get();

        if (e == nullptr)
            return {};

        return { e->ref.getReferenceString(),
                 juce::String ((double) PoolHelpers::getSizeForEntry (e->data) / 1024.0, 1) + " kB",
                 juce::String (e->getReferenceCount()) };
    }

    void writeEntry (juce::OutputStream& output, const PoolReference& ref) override
    {
        auto handle = getWeakHandle (ref);
        auto* e = handle.get();

        if (e == nullptr || getDataProvider() == nullptr)
            return;

        const auto source = e->ref.isEmbeddedReference() ? juce::File() : e->ref.getFile();
        getDataProvider()->getCompressor()->write (output, e->data, source);
    }

    // The sub-folder name without its trailing "/" ("AudioFiles", "Images"...).
    juce::Identifier getTypeId() const override
    {
        return juce::Identifier (FileHandlerBase::getSubDirectoryName (type).trimCharactersAtEnd ("/"));
    }

    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

private:
    static bool searchesPool (LoadMode mode) noexcept
    {
        switch (mode)
        {
            case FindOrLoad: case FindOrLoadKeep: case Reload: case ReloadKeep:
            case FindOnly: case FindOrLoad2: case FindOrLoadKeep2:
                return true;
            default:
                return false;
        }
    }

    PoolHelpers::LoadContext loadContext (const PoolReference& ref)
    {
        PoolHelpers::LoadContext c;
        c.formats = &formatManager;
        c.hashCode = ref.getHashCode();
        return c;
    }

    SharedEntryCache<T>* cache;
    juce::Array<ManagedPtr> weakEntries;
    juce::Array<ManagedPtr> strongEntries;
    juce::AudioFormatManager formatManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SharedPoolBase)
    JUCE_DECLARE_NON_COPYABLE (SharedPoolBase)
};

using AudioSampleBufferPool = SharedPoolBase<juce::AudioBuffer<float>>;
using ImagePool = SharedPoolBase<juce::Image>;
using SampleMapPool = SharedPoolBase<juce::ValueTree>;
using MidiFilePool = SharedPoolBase<SharedFileReference<juce::MidiFile>>;
using AdditionalDataReferencePool = SharedPoolBase<SharedFileReference<juce::String>>;

} // namespace vantor
