#pragma once

// What every pool shares: its place in a file handler's collection, the
// data provider that serves items from a pool archive, and the change
// messages (entry added, removed, changed, reloaded) that pool listeners
// hear. The typed pools are SharedPoolBase<T> (SharedPool.h).
//
// Pool archive format (integers little-endian): 8 bytes N (signed 64-bit,
// the size of the compressed index), the index (one zstd frame without
// dictionary holding a binary value tree "PoolData" with one "Item" per
// entry: the entry's metadata, "ID", "HashCode", "ChunkStart", "ChunkEnd"),
// then the items' encoded bytes back to back; chunk offsets count from the
// first item byte. An archive with no items is 28 bytes.
//
// Threads: listeners may be added, removed and messages sent from any
// thread; asynchronous messages reach listeners on the message thread,
// synchronous ones on the sender's thread, always under the pool's
// (re-entrant) listener lock. A pool's loads, clears and archive reads run on
// one thread at a time; the data provider takes no lock.

#include "core/files/FileHandlerBase.h"
#include "core/pools/PoolReference.h"
#include "core/pools/SharedFileReference.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace vantor
{

class ResourceServices;

class PoolBase
{
public:
    enum EventType
    {
        Added = 0,
        Removed,
        Changed,
        Reloaded
    };

    // How loadFromReference finds or loads an entry; a name ending in Keep
    // also keeps a new file entry alive in the pool's strong list.
    enum LoadMode
    {
        FindOrLoad = 0,
        FindOrLoadKeep,
        Reload,
        ReloadKeep,
        LoadNew,
        LoadNewKeep,
        FindOnly,
        LoadUnpooled,
        FindOrLoad2,
        FindOrLoadKeep2,
        numLoadModes
    };

    // Hears a pool's changes. Destroying a listener makes the pool skip it.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void poolEntryAdded() {}
        virtual void poolEntryRemoved() {}
        virtual void poolEntryChanged (PoolReference) {}
        virtual void poolEntryReloaded (PoolReference) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    class DataProvider;

    // While alive, asynchronous messages of the pool are dropped (synchronous
    // ones still go out); its end sends one asynchronous message of the
    // given type with an empty reference. Must not outlive its pool.
    class NotificationDelayer
    {
    public:
        NotificationDelayer (PoolBase& pool, EventType typeToSend);
        ~NotificationDelayer();

    private:
        PoolBase& pool;
        EventType type;

        JUCE_DECLARE_NON_COPYABLE (NotificationDelayer)
    };

    PoolBase (ResourceServices* services, FileHandlerBase* handler);
    virtual ~PoolBase();

    virtual int getNumEntries() const = 0;
    virtual PoolReference getReferenceAt (int index) const = 0;
    virtual void clearEntries() = 0;
    virtual juce::var getAdditionalDataFor (const PoolReference& ref) const = 0;
    virtual juce::StringArray getTextRow (int index) const = 0;
    virtual void writeEntry (juce::OutputStream& output, const PoolReference& ref) = 0;
    virtual juce::Identifier getTypeId() const = 0;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Stores the message as the pending one and delivers it: later on the
    // message thread for sendNotificationAsync (only the last pending message
    // is delivered), at once on this thread for sendNotification(Sync).
    // While notifications are held back, asynchronous messages are dropped.
    void sendPoolChangeMessage (EventType type, juce::NotificationType notification, const PoolReference& ref);

    // The references of all entries, then every archive item not among them.
    juce::Array<PoolReference> getListOfAllReferences() const;

    FileHandlerBase* getFileHandler() const noexcept { return parentHandler; }
    FileHandlerBase::SubDirectories getFileType() const noexcept { return type; }
    ResourceServices* getResourceServices() const noexcept { return services; }
    DataProvider* getDataProvider() const noexcept { return dataProvider.get(); }

    // Takes ownership; the previous provider is deleted.
    void setDataProvider (DataProvider* newProvider);

    void setUseSharedCache (bool shouldUse) noexcept { useSharedCache = shouldUse; }
    bool isUsingSharedCache() const noexcept { return useSharedCache; }

protected:
    ResourceServices* const services;
    FileHandlerBase::SubDirectories type = FileHandlerBase::numSubDirectories;
    bool useSharedCache = false;
    std::atomic<bool> skipNotifications { false };

private:
    struct Notifier : public juce::AsyncUpdater
    {
        explicit Notifier (PoolBase& p) : pool (p) {}
        void handleAsyncUpdate() override;
        PoolBase& pool;
    };

    void deliver (EventType t, const PoolReference& ref);

    FileHandlerBase* const parentHandler;
    Notifier notifier { *this };

    // The pending message; guarded by its own lock so that senders on
    // several threads never tear it.
    juce::CriticalSection pendingLock;
    EventType lastType = Added;
    PoolReference lastReference;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    std::unique_ptr<DataProvider> dataProvider;

    // References of archive items point back here (weakly).
    JUCE_DECLARE_WEAK_REFERENCEABLE (PoolBase)
    JUCE_DECLARE_NON_COPYABLE (PoolBase)
};

//==============================================================================
// Reads a pool archive (keeping its stream open and fetching items on
// demand), answers which references it holds, hands out one item's bytes,
// and writes a pool's entries out as a new archive.
class PoolBase::DataProvider
{
public:
    // The per-type encoding of an item's bytes. Every create takes ownership
    // of the stream it is given; a create that cannot decode leaves the data
    // unchanged.
    class Compressor
    {
    public:
        virtual ~Compressor() = default;

        virtual void write (juce::OutputStream& output, const SharedFileReference<juce::String>& data, const juce::File& source) const;
        virtual void write (juce::OutputStream& output, const SharedFileReference<juce::MidiFile>& data, const juce::File& source) const;
        virtual void write (juce::OutputStream& output, const juce::AudioBuffer<float>& data, const juce::File& source) const;
        virtual void write (juce::OutputStream& output, const juce::Image& data, const juce::File& source) const;
        virtual void write (juce::OutputStream& output, const juce::ValueTree& data, const juce::File& source) const;

        virtual void create (juce::InputStream* input, SharedFileReference<juce::String>* data) const;
        virtual void create (juce::InputStream* input, SharedFileReference<juce::MidiFile>* data) const;
        virtual void create (juce::InputStream* input, juce::AudioBuffer<float>* data) const;
        virtual void create (juce::InputStream* input, juce::Image* data) const;
        virtual void create (juce::InputStream* input, juce::ValueTree* data) const;
    };

    explicit DataProvider (PoolBase* pool);
    virtual ~DataProvider();

    // Clears the pool's entries and opens the archive (taking ownership of
    // the stream). A damaged archive leaves the provider without items and
    // is written to the debug log; the result is ok either way.
    virtual juce::Result restorePool (juce::InputStream* input);

    // A new stream holding a copy of the item's bytes, or null.
    virtual juce::MemoryInputStream* createInputStream (const juce::String& referenceString);

    // Writes the pool's entries as an archive into the output (taking
    // ownership). `progress`, when given, runs from 0 to (n - 1) / n. Fails
    // with "Aborted" (writing nothing) when the calling thread is asked to
    // exit, and fails when the output refuses a write (a full disk).
    virtual juce::Result writePool (juce::OutputStream* output, double* progress = nullptr);

    // writePool into a temporary file beside the target, which replaces the
    // target only when the whole archive was written: a failed write leaves
    // no archive behind (and an existing one as it was).
    juce::Result writePoolToFile (const juce::File& target, double* progress = nullptr);

    juce::Array<PoolReference> getListOfEmbeddedReferences() const;
    juce::var getAdditionalData (const PoolReference& ref) const;
    bool containsReference (const PoolReference& ref) const;
    PoolReference createEmbeddedReference (const PoolReference& ref) const;

    Compressor* getCompressor() const noexcept { return compressor.get(); }
    void setCompressor (Compressor* newCompressor);

    juce::int64 getSizeOfEmbeddedData() const noexcept { return totalSize; }

    // The index of the open archive (or of the last one written).
    const juce::ValueTree& getIndex() const noexcept { return metadata; }

private:
    void forgetArchive();

    juce::ValueTree metadata;
    juce::int64 metadataOffset = -1;
    PoolBase* const pool;
    std::unique_ptr<juce::InputStream> input;
    juce::Array<juce::int64> hashCodes;
    juce::int64 totalSize = 0;
    std::unique_ptr<Compressor> compressor;

    JUCE_DECLARE_NON_COPYABLE (DataProvider)
};

} // namespace vantor
