#pragma once

// ModulatorSamplerSoundPool: the sample pool of one file handler (the
// project's, or an expansion's), the pool of type "Samples" at index 5 of
// its pool collection. It keeps one entry per mic sample (a reference text
// with a weak reference to the StreamingSamplerSound) so that sounds of
// several samplers that name the same reference text share one streamed
// sample and its preload (zones whose ranges differ are built with samples
// of their own: a sample's start, end and loop are those of the zones that
// share it, until one of them edits its range); it owns the monolith infos
// of the loaded monolith maps, counts open sample files, reports the memory
// of the preload buffers, and drops entries whose samples died, at the next
// 300 ms tick of its cleaner after a sound marked it.
//
// Identity is the 64-bit hash of the reference text: two texts that resolve
// to the same file are not shared; equal texts from different maps are. An
// invalid reference (a bare relative name, an empty text) is no identity and
// is never shared.
// Entries never keep their samples alive.
//
// setAllowDuplicateSamples switches sharing off and on: it collects the
// samplers of the module tree (every module implementing SampleMapHolder,
// under the iterator lock), then reloads those whose sample map belongs to
// this pool's file handler, so that their sounds are built again under the
// new setting.
//
// Threads: entries and loaded monoliths change on the loading thread (or the
// message thread while no map loads) and are dropped by the cleaner on the
// message thread; they are guarded by the pool's entry lock, which the audio
// thread never takes (nothing here is called on it). A sample leaves its
// weak references under the same lock when it dies, so the message thread's
// walks (memory usage, the cleaner, pool browsers) never meet a dying
// sample. findSampleForReference hands out a counted reference; a sample
// found by one thread must not lose its last other reference on another
// thread at the same moment (sounds are built and released under the
// sampler's sample lock). addMonolith maps its files outside the lock.
// Change messages reach their listeners on the message thread.
// setAllowDuplicateSamples on the message thread.

#include "core/pools/PoolBase.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <atomic>
#include <unordered_map>
#include <vector>

namespace vantor
{

class MainController;

class ModulatorSamplerSoundPool : public StreamingSamplerSoundPool,
                                  public SafeChangeBroadcaster,
                                  public PoolBase
{
public:
    // A module whose sounds come from a sample map (the sampler): what the
    // pool needs of it to reload it.
    class SampleMapHolder
    {
    public:
        virtual ~SampleMapHolder() = default;

        // The reference of the loaded sample map (invalid when the map was
        // built from a tree).
        virtual PoolReference getSampleMapReference() const = 0;

        // Loads the current map again (through the sampler's own rules for
        // structural changes).
        virtual void reloadCurrentSampleMap() = 0;
    };

    struct PoolEntry
    {
        PoolReference ref;
        juce::WeakReference<StreamingSamplerSound> sample;
    };

    // The main controller is the services when they are one (null in tools
    // and tests that serve resources without an engine).
    ModulatorSamplerSoundPool (ResourceServices* services, FileHandlerBase* handler);
    ~ModulatorSamplerSoundPool() override;

    MainController* getMainController() const noexcept { return mc; }

    //==========================================================================
    // Appends a copy; the sample then shares the pool's entry lock and is
    // indexed by the reference's hash and its range key (a valid reference
    // only).
    void addEntry (const PoolEntry& entry);

    // Removes the first entry with the reference's hash (and, when given,
    // that sample).
    void removeEntry (const PoolReference& ref, const StreamingSamplerSound* sample = nullptr);

    // A live sample listed with the reference's hash whose range key
    // (StreamingSamplerSound::getRangeKey) is the given one: null when there
    // is none, while sharing is off, or for an invalid reference, which
    // never matches. Zones of one file share a sample only while they play
    // the same range of it. Found through the index, whatever the number of
    // samples listed for the file.
    StreamingSamplerSound::Ptr findSampleForReference (const PoolReference& ref, const juce::String& rangeKey = {}) const;

    // Gives a sample a new range key (its zone's range was edited): a
    // sample listed here moves to that key in the index, so later zones of
    // the new range may share it and zones of the former one no longer.
    void setRangeKey (StreamingSamplerSound& sample, const juce::String& rangeKey);

    // A sound that dies marks the pool; the next cleaner tick drops the dead
    // entries. Any thread.
    void markForCleaning() noexcept { cleaner.dirty.exchange (true); }

    void dropDeadEntries();

    // Releases the monolith infos that nothing but the pool holds.
    void pruneMonoliths();

    // Prunes, builds the info for the files from the map (throws
    // StreamingSamplerSound::LoadingError as VlacMonolithInfo does; nothing
    // is kept then) and keeps it.
    VlacMonolithInfo::Ptr addMonolith (const juce::ValueTree& sampleMap, const juce::Array<juce::File>& monolithFiles);

    // The first loaded monolith whose id equals the text with "/" and "_"
    // taken as equal.
    VlacMonolithInfo::Ptr findMonolith (const juce::String& sampleMapId) const;
    int getNumLoadedMonoliths() const;

    // Bytes in the preload and crossfade buffers of the live samples, each
    // counted once (0 while the sample manager preloads).
    juce::int64 getSampleMemoryUsage() const;

    void setAllowDuplicateSamples (bool shouldAllow);
    bool isAllowDuplicateSamples() const noexcept { return allowDuplicateSamples.load(); }

    // The asynchronous purger waits while the pool is busy.
    bool isBusy() const noexcept { return busy.load(); }

    void increaseNumOpenFileHandles() override;
    void decreaseNumOpenFileHandles() override;

    //==========================================================================
    // PoolBase
    int getNumEntries() const override;
    PoolReference getReferenceAt (int index) const override;
    void clearEntries() override;
    juce::var getAdditionalDataFor (const PoolReference&) const override { return {}; }
    juce::StringArray getTextRow (int index) const override;
    void writeEntry (juce::OutputStream&, const PoolReference&) override {}
    juce::Identifier getTypeId() const override { return "Samples"; }

private:
    struct AsyncCleaner : public juce::Timer
    {
        explicit AsyncCleaner (ModulatorSamplerSoundPool& p) : pool (p) {}
        void timerCallback() override;

        ModulatorSamplerSoundPool& pool;
        std::atomic<bool> dirty { false };
    };

    void sendChangeMessageIfWanted();

    // The place of a listed sample: its reference's hash and range key.
    struct ShareKey
    {
        juce::int64 hash;
        juce::String range;

        bool operator== (const ShareKey& other) const { return hash == other.hash && range == other.range; }
    };

    struct ShareKeyHash
    {
        size_t operator() (const ShareKey& k) const noexcept
        {
            return (size_t) ((juce::uint64) k.hash * 0x9e3779b97f4a7c15ull ^ (juce::uint64) k.range.hashCode64());
        }
    };

    // Under the entry lock: takes the sample out of the index (true when it
    // was there).
    bool unindex (StreamingSamplerSound& sample);

    MainController* const mc;
    AsyncCleaner cleaner { *this };
    std::vector<VlacMonolithInfo::Ptr> loadedMonoliths;
    std::vector<PoolEntry> entries;

    // The samples of the entries with valid references by their places
    // (those that died stay until the cleaner drops them with their
    // entries), so that a lookup costs the same however many samples of one
    // file with other ranges are listed.
    std::unordered_multimap<ShareKey, juce::WeakReference<StreamingSamplerSound>, ShareKeyHash> shareIndex;

    std::atomic<bool> busy { false };
    const bool notifyOnChange = true;
    const bool searchPool = true;
    std::atomic<bool> allowDuplicateSamples { true };

    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerSoundPool)
};

} // namespace vantor
