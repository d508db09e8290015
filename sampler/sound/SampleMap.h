#pragma once

// SampleMap: the sampler's list of samples as a "samplemap" value tree with
// one "sample" child per sound, kept in step with the sampler's sounds:
// adding a "sample" child creates a ModulatorSamplerSound, removing it
// deletes the sound, changing a property of a child changes the sound.
// Children of "sample" children (mic positions) never create sounds.
//
// Tree format (root properties): "ID" (the map's identifier), "SaveMode"
// (2: every sample lies in the map's monolith; 0 when absent),
// "RRGroupAmount", "MicPositions", "CrossfadeGamma" (1.0 is added to a tree
// that lacks it), "MonolithReference", "MonolithSplitAmount".
//
// Changes reach listeners through the notifier: map changes, sound-count
// changes and queued property changes are delivered on the message thread
// (at once when raised there), one kind per update with map changes first,
// so queued property changes wait for a later update. The nine sample-range
// properties are collected in a batch (one entry per property, one value per
// sound, the newest kept) that a 30 ms updater applies to the sounds under
// the SampleLock after the sampler's voices were killed.
//
// Threads: tree edits on the message thread or the loading thread;
// installTree and setMonolith on the loading or message thread;
// setReleaseStartOptions on any thread but the audio thread (the map's record
// changes at once, its sounds take it on the loading thread once the
// sampler's voices were killed; getReleaseStartOptions from any thread); listeners are called on the message thread (or on the
// calling thread for a synchronous map change); addListener and
// removeListener from any thread (listener lock); ScopedSynchronousAdd on
// the thread that edits the tree.

#include "core/pools/SharedPool.h"
#include "frontend/threads/Dispatchable.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/sound/SamplerSoundOwner.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

#include <atomic>
#include <thread>
#include <vector>

namespace vantor
{

class ModulatorSamplerSoundPool;
class PoolReference;

class SampleMap : private juce::ValueTree::Listener
{
public:
    enum SaveMode
    {
        Undefined = 0,
        MultipleFiles = 1,
        Monolith = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        // A map was installed, loaded or cleared (the reference of its pool
        // entry, invalid when it came from a tree).
        virtual void onMapChanged (const PoolReference& reference) = 0;
        virtual void onSampleProperty (ModulatorSamplerSound*, const juce::Identifier&, const juce::var&) {}
        virtual void onSoundsChanged() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // Set when any property, child or grandchild of the tree changed after
    // the watcher was made (the sampler then stores the whole tree).
    class ChangeWatcher : private juce::ValueTree::Listener
    {
    public:
        explicit ChangeWatcher (juce::ValueTree tree);
        ~ChangeWatcher() override;

        bool isChanged() const noexcept { return changed; }

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed = true; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed = true; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed = true; }

        juce::ValueTree data;
        bool changed = false;
    };

    class Notifier : public Dispatchable
    {
    public:
        explicit Notifier (SampleMap& parent);
        ~Notifier() override;

        // Records a property change of the sound at the index (nothing when
        // there is none): sample-range properties join the batch, others are
        // applied to the sound at once and queued for the listeners.
        void addPropertyChange (int index, const juce::Identifier& id, const juce::var& value);
        void markSampleAmountChanged();
        // Asynchronous (juce::sendNotificationAsync) triggers an update;
        // any other type delivers at once on the calling thread.
        void markMapChanged (juce::NotificationType type);

        // The batch waiting for the updater: (property, sounds, values).
        struct BatchEntry
        {
            juce::Identifier id;
            juce::Array<ModulatorSamplerSound::Ptr> sounds;
            juce::Array<juce::var> values;
        };

        std::vector<BatchEntry> getPendingBatch() const;
        // The queued direct changes: (sound index, property values).
        std::vector<std::pair<int, juce::NamedValueSet>> getPendingProperties() const;

        // Applies the batch now (the updater's work).
        void flushBatch();

        // Message thread: stops the updater's timer (suspended) or restarts
        // it with its interval; pending changes wait for the restart.
        void suspendTimer (bool shouldBeSuspended) { collector.suspend (shouldBeSuspended); }
        bool isTimerRunning() const noexcept { return collector.isTimerRunning(); }

    private:
        struct Collector : public LockfreeAsyncUpdater
        {
            explicit Collector (Notifier& n) : notifier (n) {}
            void handleAsyncUpdate() override { notifier.flushBatch(); }
            Notifier& notifier;
        };

        void triggerUpdate();
        void deliverUpdate();
        void applyBatch();

        Collector collector { *this };

        juce::CriticalSection queueLock;
        std::vector<std::pair<int, juce::NamedValueSet>> propertyQueue;

        juce::CriticalSection batchLock;
        std::vector<BatchEntry> batch;

        std::atomic<bool> updatePending { false };
        bool mapChanged = false;
        bool soundsChanged = false;

        SampleMap& parent;

        JUCE_DECLARE_NON_COPYABLE (Notifier)
    };

    explicit SampleMap (SamplerSoundOwner& sampler);
    ~SampleMap() override;

    //==========================================================================
    juce::ValueTree getValueTree() const { return data; }
    SaveMode getSaveMode() const noexcept { return (SaveMode) mode; }
    bool isMonolith() const noexcept { return mode == Monolith; }
    juce::Identifier getId() const noexcept { return sampleMapId; }
    SamplerSoundOwner& getSampler() const noexcept { return sampler; }
    VlacMonolithInfo::Ptr getMonolith() const { return currentMonolith; }
    // The pool entry the map came from (invalid: built from a tree).
    PoolReference getReference() const;
    float getCrossfadeGamma() const;
    StreamingHelpers::ReleaseStartOptions::Ptr getReleaseStartOptions() const;
    ChangeWatcher* getChangeWatcher() const noexcept { return changeWatcher.get(); }
    Notifier& getNotifier() noexcept { return notifier; }

    // The sound pool of the map's file handler (the project's).
    ModulatorSamplerSoundPool& getCurrentSamplePool() const;

    //==========================================================================
    void addListener (Listener* l);
    void removeListener (Listener* l);

    // Appends a "sample" child with the control undo manager; the sound
    // follows.
    void addSampleTree (const juce::ValueTree& sampleTree);

    // While it lives, a "sample" child that the constructing thread adds to
    // the map's tree gets its sound at once on that thread (under the
    // SampleLock, as the deferred path makes it) instead of through the
    // sampler's deferred-call rule; children that other threads add meanwhile
    // take the usual path. The previous setting comes back at the end, so
    // scopes nest. For a thread that holds a ticket of the thread guard (or
    // whose sampler does not play yet): the sound joins the list while
    // voices may be asked to start it.
    class ScopedSynchronousAdd
    {
    public:
        explicit ScopedSynchronousAdd (SampleMap& map);
        ~ScopedSynchronousAdd();

    private:
        friend class SampleMap;

        // The scopes of one thread form a stack of their own, so that scopes
        // of two threads ending in any order leave none of them behind.
        const SampleMap& map;
        const ScopedSynchronousAdd* const previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedSynchronousAdd)
    };

    // Whether a ScopedSynchronousAdd of the calling thread is active.
    bool isSynchronousAddOfCurrentThread() const noexcept;

    // Installs a tree as the map's tree: listens to it, adds
    // "CrossfadeGamma" 1.0 when absent, binds the save mode, creates one
    // sound per "sample" child and ends with one map change (asynchronous).
    // The sampler holds no sounds yet (the loader clears the map first).
    // A monolith map needs its monolith (setMonolith first). Throws the text
    // "Can't find monolith" for a monolith map without one (the sounds made
    // until then stay).
    void installTree (juce::ValueTree newTree);

    // Empties the map: every sound goes, the tree becomes an empty
    // "samplemap" (save mode 0, no id, no monolith, the default release-start
    // options); the sampler's and the pool's change messages follow, and a
    // map change of type n unless n is juce::dontSendNotification. Under the
    // write side of the sound lock.
    void clear (juce::NotificationType n);

    // Clears the map, then builds it from the tree itself (not a copy): the
    // sampler takes the tree's settings, installTree makes the sounds, a
    // text thrown while building (a monolith map without its monolith) is
    // shown as the overlay "SamplesNotFound" and ends the build, and the
    // sampler finishes its bookkeeping. Ends with an asynchronous map change.
    // Loading or script thread under the sampler's deferred-call rule.
    void load (const juce::ValueTree& tree);

    // Clears the map and loads it from the project's sample-map pool entry
    // of the reference (built from a copy of the entry's tree). A reference
    // whose entry cannot be loaded leaves an empty map; a map change follows
    // in both cases.
    void loadFromPool (const PoolReference& reference);

    // The monolith of a monolith map (set by the loader).
    void setMonolith (VlacMonolithInfo::Ptr monolith) { currentMonolith = std::move (monolith); }

    void setReleaseStartOptions (StreamingHelpers::ReleaseStartOptions::Ptr options);

    // Tells the pool, the sampler and the listeners that sounds changed
    // (only recorded while notifications are delayed).
    void announceSoundChange();

    // The pool reference of a sample's file name as the sounds' pool keys
    // it. While installTree builds the sounds, each name is parsed once and
    // the other zones and mic positions naming it take that result (a parse
    // resolves expansion and project folders, about a thousand instructions);
    // otherwise (and on any other thread) it is parsed each time. Thread of
    // the tree's edits.
    PoolReference getSampleReference (const juce::String& fileName);

private:
    struct ReferencesOfBuild;
    friend class Notifier;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    // The sound of a "sample" child: created, added under the SampleLock,
    // files checked, preloaded unless the sampler is purged. The child's
    // index among the map's children when the caller knows it (-1: looked up).
    void createSoundForChild (const juce::ValueTree& child, int indexInMap = -1);
    // The names parsed by the build under way (installTree's own) and the
    // thread that runs it: only that thread reads or writes the names (a
    // sound made meanwhile on another thread parses its own).
    ReferencesOfBuild* referencesOfBuild = nullptr;
    std::atomic<std::thread::id> buildThread {};
    void applyCrossfadeGamma (const juce::var& value);
    void buildFromTree (const juce::ValueTree& tree);
    // For a monolith map: the pool's monolith of the map's id, or one made
    // from the monolith files found in the samples folder. A missing samples
    // folder or unreadable monolith is shown as "CustomErrorMessage" and
    // drops the sounds; no files found leaves the map without a monolith.
    void attachMonolith (const juce::ValueTree& tree);
    void sendToListeners (const std::function<void (Listener&)>& f);

    bool delayNotifications = false;
    bool notificationPending = false;
    std::unique_ptr<ChangeWatcher> changeWatcher;
    Notifier notifier { *this };
    // The map's record (any thread, under optionsLock); its sounds take it
    // while none of their voices plays (applyReleaseStartOptions).
    void applyReleaseStartOptions (const StreamingHelpers::ReleaseStartOptions::Ptr& options);
    mutable juce::SpinLock optionsLock;
    StreamingHelpers::ReleaseStartOptions::Ptr releaseStartOptions;
    juce::ValueTree data;
    SamplerSoundOwner& sampler;
    int mode = Undefined;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    VlacMonolithInfo::Ptr currentMonolith;
    juce::Identifier sampleMapId;
    SampleMapPool::ManagedPtr sampleMapData;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMap)
    JUCE_DECLARE_NON_COPYABLE (SampleMap)
};

} // namespace vantor
