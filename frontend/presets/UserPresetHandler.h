#pragma once

// MainController::UserPresetHandler: the controller's user-preset service.
//
// State managers: every service whose state travels in user presets and in
// the host's state chunk registers here (the controller registers the MIDI
// automation, the MPE data and the module states, in that order; the custom
// state manager "CustomJSON" registers itself when the interface uses a
// custom data model). processStateManagers saves or restores the managers
// that a state id selects, in registration order; the id "AdditionalStates"
// selects every manager that is none of "MidiAutomation", "MPEData",
// "CustomJSON" and "Modules". Managers that were destroyed are dropped at
// the next walk.
//
// Loading a preset tree (loadUserPresetFromValueTree) is two-phase: the call
// stores the tree, lets the listeners prepare it, asks for an all-notes-off
// and hands the load job to the thread guard; the job runs on the
// sample-loading thread once the voices are killed and restores, in order,
// the interface state ("Modules", then "CustomJSON" or the script content of
// each front interface processor), "MidiAutomation", "MPEData", then
// "AdditionalStates". The listeners hear presetLoaded afterwards on the
// message thread.
//
// Loading a preset file (loadPresetFile) reads it through the checked XML
// reader: a file that is missing, unparsable or refused loads nothing.
// Loads asked for as undoable go, while undoable loads are switched on,
// through the control undo manager as an UndoableUserPresetLoad, one undo
// step per load. Stepping (loadNeighbourPreset) walks the preset list of the
// preset root: every ".preset" file below it that PresetFileUtils keeps,
// sorted by full path ignoring case (with stay-in-folder only the current
// file's folder). Without an existing current file it loads the first
// preset; a list of one preset loads nothing, nor does an empty list; next
// after the last gives the first, previous before the first or from a file
// outside the list gives the last.
//
// The preset root is the current expansion's "UserPresets" folder while one
// is current, else the product's user-preset folder (getUserPresetFolder,
// FrontendHandler::getUserPresetDirectory). Stepping, saves by name and the
// tag cache use it.
//
// The current file is what the instrument is at (shown by the preset
// browser). A file named by a host chunk or a project is kept for display,
// but saves go only inside the preset root: getSaveFileForName never
// leaves that folder, whatever the current file says. savePresetLater saves
// 300 ms later, unless the handler is gone by then.
//
// ScopedInternalPresetLoadSetter raises the internal-preset-load flag for a
// scope (the host state chunk, the initial state).
//
// Custom automation (CustomAutomationData.h): with the custom data model
// the handler holds a list of slots, replaced whole (message or script
// thread); readers on any thread see the old list or the new one whole and
// never wait (a writer waits for them instead); an audio thread that drops
// a slot's last reference hands it to the message thread. Replacing the
// list tells the list broadcaster true and lets the component connections
// asked for before (the pending-connection broadcaster) try once.
//
// Threads: registration and saves on the message thread (saves also on the
// script thread); listeners and pre-load processors from any thread but an
// audio thread, under the listener lock. The walks whose listeners may run
// script code (preparePresetTree, the custom state, the pre-load processors)
// hold the script lock before the listener lock, as a script that makes or
// deletes a listener does; the current file and the flags from any
// thread; processStateManagers on the thread that saves or loads (audio held
// while restoring). The undo actions and the tag cache on the message
// thread.

#include "frontend/controller/ControlledObject.h"
#include "frontend/threads/Dispatchable.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetStateManager.h"
#include "frontend/threads/LockHelpers.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{
class PresetTagCache;
}

namespace vantor
{

class MainController::UserPresetHandler : public Dispatchable
{
public:
    //==========================================================================
    // Saves the flag, sets it, and writes the saved value back when it ends,
    // so nested setters leave the flag as the outermost one found it.
    class ScopedInternalPresetLoadSetter : public ControlledObject
    {
    public:
        explicit ScopedInternalPresetLoadSetter (MainController* controller);
        ~ScopedInternalPresetLoadSetter() override;

    private:
        const bool previousValue;

        JUCE_DECLARE_NON_COPYABLE (ScopedInternalPresetLoadSetter)
    };

    //==========================================================================
    // Told about loads and saves. Held by weak reference.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void presetLoaded (const juce::File& newPreset) = 0;
        virtual void presetSaved (const juce::File& newPreset) {}
        virtual void presetListChanged() = 0;

        // The tree to load in place of the given one.
        virtual juce::ValueTree preparePresetTree (const juce::ValueTree& v, const juce::File&) { return v; }

        virtual void loadCustomState (const juce::var&) {}
        virtual juce::var saveCustomState (const juce::String&) { return {}; }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    //==========================================================================
    // Transforms a state tree before it is restored from the host chunk.
    // Held by weak reference.
    class PreLoadProcessor
    {
    public:
        virtual ~PreLoadProcessor() = default;

        // The tree to restore in place of the given one.
        virtual juce::ValueTree processBeforeLoading (const juce::ValueTree& v) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (PreLoadProcessor)
    };

    //==========================================================================
    // The state of an interface with its own data model ("CustomJSON"):
    // asked from and given to the listeners, converted between their object
    // and the tree by ValueTreeConverters (arrays as array trees, texts that
    // look like numbers read back as numbers).
    class CustomStateManager : public UserPresetStateManager
    {
    public:
        explicit CustomStateManager (UserPresetHandler& h);
        ~CustomStateManager() override;

        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree (const juce::ValueTree& v) override;
        juce::Identifier getStateId() const override { return "CustomJSON"; }
        void resetState() override {}

    private:
        UserPresetHandler& handler;

        JUCE_DECLARE_NON_COPYABLE (CustomStateManager)
    };

    //==========================================================================
    // Supplies the default values of interface controls from the project's
    // default user preset. Created by initDefaultPresetManager; this product
    // names no default user preset, so it then holds none and loads nothing.
    class DefaultPresetManager : public ControlledObject
    {
    public:
        explicit DefaultPresetManager (UserPresetHandler& h);

        // Asks the project file handler for the default user preset; when
        // one is named, remembers the interface script processor, takes the
        // tree when it is valid and, once it holds a valid tree, loads it
        // (not undoable) as the named preset.
        void resetToDefault (const juce::ValueTree& defaultPresetTree);

        const juce::String& getDefaultPresetName() const noexcept { return defaultPresetName; }
        const juce::ValueTree& getDefaultPreset() const noexcept { return defaultPreset; }
        Processor* getInterfaceProcessor() const noexcept { return interfaceProcessor.get(); }

    private:
        UserPresetHandler& handler;
        juce::String defaultPresetName;
        juce::WeakReference<Processor> interfaceProcessor;
        juce::ValueTree defaultPreset;

        JUCE_DECLARE_NON_COPYABLE (DefaultPresetManager)
    };

    //==========================================================================
    // A preset load that the control undo manager can undo: undo loads the
    // state before it and makes the old file current again, redo loads the
    // new preset. Two performed in one transaction merge into one that goes
    // from the first one's old state to the second one's preset.
    class UndoableUserPresetLoad : public ControlledObject,
                                   public juce::UndoableAction
    {
    public:
        // An invalid old state is the instrument's preset at construction.
        UndoableUserPresetLoad (MainController* mc, const juce::File& oldFile, const juce::File& newFile,
                                const juce::ValueTree& newPreset, const juce::ValueTree& oldState);

        bool perform() override;
        bool undo() override;
        juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

        const juce::ValueTree& getOldState() const noexcept { return oldState; }

    private:
        juce::ValueTree oldState;
        juce::ValueTree newPreset;
        juce::File oldFile;
        juce::File newFile;

        JUCE_DECLARE_NON_COPYABLE (UndoableUserPresetLoad)
    };

    //==========================================================================
    explicit UserPresetHandler (MainController* controller);
    ~UserPresetHandler() override;

    //==========================================================================
    // State managers.
    void addStateManager (UserPresetStateManager* manager);
    void removeStateManager (UserPresetStateManager* manager);
    int getNumStateManagers() const { return stateManagers.size(); }

    // Saves (appends each selected manager's valid tree to the preset) or
    // restores (from the preset's first child of the manager's id, or a reset
    // without one) the managers that the id selects. Always true.
    bool processStateManagers (bool shouldSave, juce::ValueTree& preset, const juce::Identifier& stateId);

    // processStateManagers with the save flag set and cleared.
    bool saveStateManagers (juce::ValueTree& preset, const juce::Identifier& stateId) { return processStateManagers (true, preset, stateId); }
    bool restoreStateManagers (juce::ValueTree& preset, const juce::Identifier& stateId) { return processStateManagers (false, preset, stateId); }

    // Every registered manager appends its valid tree to the given one, in
    // registration order.
    void exportAllStates (juce::ValueTree& target) const;

    // Whether the id is one of the four core ids.
    static bool isCoreStateId (const juce::Identifier& id);

    static juce::Identifier getAdditionalStatesId() { return "AdditionalStates"; }

    //==========================================================================
    // The interface's own data model: created once (never switched off),
    // owned here. The flag says whether the host state restores it too.
    void enableCustomDataModel (bool shouldBePersistent);
    bool isUsingCustomDataModel() const noexcept { return customDataModel.load(); }
    bool isPersistentCustomState() const noexcept { return persistentCustomState.load(); }
    CustomStateManager* getCustomStateManager() const noexcept { return customStateManager.get(); }

    //==========================================================================
    // The custom automation slots (CustomAutomationData.h), in list order:
    // a slot's index is its position. The list is replaced as a whole.
    class CustomAutomationData;
    using CustomAutomationList = juce::ReferenceCountedArray<CustomAutomationData>;
    using CustomAutomationPtr = juce::ReferenceCountedObjectPtr<CustomAutomationData>;

    // With the custom data model: makes the list current, tells the list
    // broadcaster true, then lets every pending component connection try
    // once and forgets them all; true. Without it nothing changes (the list
    // is dropped): false. Message or script thread.
    bool setCustomAutomationList (const CustomAutomationList& newList);

    // Whether there is at least one slot. Any thread.
    bool isUsingCustomAutomation() const noexcept { return getNumCustomAutomationData() > 0; }
    int getNumCustomAutomationData() const noexcept;

    // The first slot with that id (case-sensitive), or the slot at that
    // position; null when there is none. Any thread but an audio thread
    // (the reference taken may be the slot's last one).
    CustomAutomationPtr findCustomAutomation (const juce::String& id) const;
    CustomAutomationPtr findCustomAutomation (int index) const;

    // The position of the first slot with that id, or -1. Any thread.
    int getCustomAutomationIndex (const juce::String& id) const noexcept;

    // The ids in list order; a copy of the list. Not an audio thread.
    juce::StringArray getCustomAutomationIds() const;
    CustomAutomationList getCustomAutomationList() const;

    // Sets the slot at that position (CustomAutomationData::call); false
    // when there is none. Any thread: on an audio thread it neither locks
    // nor allocates, and a slot whose list was replaced meanwhile is
    // released on the message thread. With an expected id, only a slot of
    // that id is set (a mapping resolved against an earlier list, meeting the
    // new one before it is resolved again, drives nothing).
    bool callCustomAutomation (int index, float value, dispatch::DispatchType n, const juce::String* expectedId = nullptr);

    // Drops a reference to a slot that the caller took itself (with
    // incReferenceCount): the last one deletes the slot, or, on an audio
    // thread or inside a delivery of a global cable (a slot that goes waits
    // for its cables' deliveries), hands it to the message thread. Any
    // thread.
    void releaseCustomAutomation (CustomAutomationData* slot) noexcept;

    // Told true whenever the list was replaced.
    LambdaBroadcaster<bool>& getCustomAutomationBroadcaster() noexcept { return customAutomationBroadcaster; }

    // The connections to custom automation slots that components asked for
    // while there were no slots: each listener (bound to its component, so
    // that a deleted component's entry is skipped and dropped at the next
    // addition) tries its connection once when true is delivered, after
    // which the handler removes them all. Listeners come from the thread
    // that runs the script.
    LambdaBroadcaster<bool>& getPendingAutomationConnections() noexcept { return pendingAutomationConnections; }

    //==========================================================================
    // Loading (see the class comment). An invalid tree loads nothing.
    void loadUserPresetFromValueTree (const juce::ValueTree& v, const juce::File& previousFile,
                                      const juce::File& newFile, bool undoable);

    // Loads the file (undoable) when the checked reader gives a tree.
    void loadPresetFile (const juce::File& file);

    void loadNeighbourPreset (bool next, bool stayInFolder);

    // The preset list of a folder (see the class comment).
    juce::Array<juce::File> getPresetList (const juce::File& folder, bool recursive) const;

    void setUseUndoForPresetLoad (bool shouldUseUndo) noexcept { useUndoForPresetLoads.store (shouldUseUndo); }

    // Seconds since the last load started (since construction before).
    double secondsSinceLastLoad() const noexcept;

    //==========================================================================
    // Saving: the file of getSaveFileForName (nothing when there is none),
    // set as current.
    void savePresetByName (const juce::String& name);

    // savePresetByName 300 ms later on the message thread; nothing when the
    // handler is gone by then.
    void savePresetLater (const juce::String& name);

    // presetListChanged on the message thread (at once when there).
    void notifyPresetListChanged();

    // presetSaved (current file) for every listener, on the calling thread.
    void sendPresetSavedNotification();

    // The millisecond counter at the start of the last load job.
    juce::uint32 getLastLoadTime() const noexcept { return lastLoadTime.load(); }

    // Whether the calling thread runs a load job.
    bool isCurrentlyLoadingPreset() const noexcept;

    // Tells the listeners presetLoaded with the current file (message
    // thread, under the listener lock).
    void sendPostLoadNotification();

    // Queues sendPostLoadNotification on the lock-free dispatcher.
    void postPostLoadNotification();

    // Creates the default preset manager when there is none and resets it
    // to the tree (see DefaultPresetManager). The thread that loads presets.
    void initDefaultPresetManager (const juce::ValueTree& defaultPresetTree);
    DefaultPresetManager* getDefaultPresetManager() const noexcept { return defaultPresetManager.get(); }

    //==========================================================================
    // The current file; replaced atomically.
    juce::File getCurrentlyLoadedFile() const;
    void setCurrentlyLoadedFile (const juce::File& f);

    // The current file's name without its extension, made when the file was
    // set: the answer is a copy that takes nothing from the heap and waits
    // for no lock (also on an audio thread); the name it replaced is released
    // by the thread that sets the file.
    juce::String getCurrentlyLoadedName() const;

    // The product's user-preset folder, or the folder that its
    // "LinkWindows" file names (FrontendHandler::getUserPresetDirectory).
    juce::File getUserPresetFolder() const;

    // The current expansion's "UserPresets" folder while one is current,
    // else getUserPresetFolder.
    juce::File getPresetRootFolder() const;

    // Where a save under a name writes: name + ".preset" (also when the name
    // ends with it already) next to the current file while that lies inside
    // the preset root, otherwise at the top of the root; an empty name keeps
    // the current file when it lies inside the root. "/" or "\\" in the name
    // reach into sub-folders of that folder; a name that is absolute, has an
    // empty, "." or ".." part or a part that is no legal file name gives no
    // file, nor does a target outside the root.
    juce::File getSaveFileForName (const juce::String& name) const;

    // The tags that the preset browser offers, in order. Any thread but the
    // audio thread.
    void setTagList (const juce::StringArray& tags);
    juce::StringArray getTagList() const;

    // The process's tag cache, its root set to the preset root.
    PresetTagCache& getTagCache();

    //==========================================================================
    // A listener added twice hears everything twice; removeListener takes
    // every entry of it.
    void addListener (Listener* l);
    void removeListener (Listener* l);

    void addPreLoadProcessor (PreLoadProcessor* p);
    void removePreLoadProcessor (PreLoadProcessor* p);

    // Each registered pre-load processor transforms the tree in turn.
    juce::ValueTree applyPreLoadProcessors (const juce::ValueTree& v);

    //==========================================================================
    // Whether a state is being restored internally (see the class comment).
    bool isInternalPresetLoad() const noexcept { return internalPresetLoad.load(); }

    MainController* getMainController() const noexcept { return mainController; }

private:
    friend class CustomStateManager;

    // Held by the walks whose listeners may call into a script (the pre-load
    // routines and the custom state): the script lock first, then the
    // listener lock, the order in which a script that makes or deletes a
    // listener holds them. The walk goes over copies of the lists: a script
    // called from it may make or delete listeners on this thread (the lock
    // lets it in again), which changes the lists themselves.
    struct ScopedListenerWalk
    {
        explicit ScopedListenerWalk (UserPresetHandler& h);

        const LockHelpers::ScopedCheckedLock scriptLock;
        const juce::ScopedLock listenerLock;
        const juce::Array<juce::WeakReference<Listener>> listeners;
        const juce::Array<juce::WeakReference<PreLoadProcessor>> preLoadProcessors;
    };

    // The current slot list: immutable once current. Readers (any thread)
    // count themselves in one of two counters while they look at it; the
    // writer makes a new list current and waits until both counters were
    // seen empty once each (the epoch sends new readers to the other one
    // meanwhile), so no reader still looks at the old list when it goes.
    struct CustomAutomationSnapshot;

    // Slots whose last reference an audio thread (or a cable's delivery)
    // dropped: deleted on the message thread at the next tick of the
    // never-suspended control-change updater, at the next list change, or
    // with the handler.
    class SlotReleaser : private PooledUIUpdater::Broadcaster,
                         private PooledUIUpdater::Listener
    {
    public:
        explicit SlotReleaser (UserPresetHandler& h);
        ~SlotReleaser() override;

        void push (CustomAutomationData* slot) noexcept;
        void releaseAll();

    private:
        void handlePooledMessage (PooledUIUpdater::Broadcaster*) override { releaseAll(); }

        std::atomic<CustomAutomationData*> head { nullptr };
    };

    // f (list or null) while the list cannot go.
    template <typename F>
    void readCustomAutomation (F&& f) const;

    // Makes the snapshot current and returns the one it replaced once no
    // reader looks at it.
    CustomAutomationSnapshot* swapCustomAutomation (CustomAutomationSnapshot* fresh);

    // Drops the list and every slot waiting for its release (the handler's
    // end).
    void releaseCustomAutomationList();

    // Lets the slots of a list that is no longer current go (see
    // releaseCustomAutomation).
    void releaseSnapshot (std::unique_ptr<CustomAutomationSnapshot> old);

    void runLoadJob();
    void restoreInterfaces (juce::ValueTree& preset);
    void loadPresetFileFrom (const juce::File& file, const juce::File& previousFile);

    MainController* const mainController;

    juce::Array<juce::WeakReference<UserPresetStateManager>> stateManagers;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::Array<juce::WeakReference<PreLoadProcessor>> preLoadProcessors;

    std::shared_ptr<const juce::File> currentlyLoadedFile;

    // The file's name in two slots, one of them current: a reader registers,
    // copies the current slot and leaves; the setter (one at a time) fills
    // the other slot once no reader is registered, then makes it current.
    juce::CriticalSection nameWriteLock;
    juce::String loadedNames[2];
    std::atomic<int> currentNameSlot { 0 };
    mutable std::atomic<int> nameReaders { 0 };
    // Set by the thread that asks for a load, read by the load job.
    SpinLock pendingPresetLock;
    juce::ValueTree pendingPreset;
    std::atomic<bool> useUndoForPresetLoads { false };
    std::atomic<bool> persistentCustomState { false };
    std::shared_ptr<PresetTagCache> tagCache;
    juce::CriticalSection tagListLock;
    juce::StringArray tagList;
    std::unique_ptr<CustomStateManager> customStateManager;
    std::atomic<bool> customDataModel { false };
    std::unique_ptr<DefaultPresetManager> defaultPresetManager;
    std::atomic<bool> internalPresetLoad { false };
    std::atomic<juce::Thread::ThreadID> loadingThread { nullptr };
    std::atomic<juce::uint32> lastLoadTime { 0 };
    LambdaBroadcaster<bool> pendingAutomationConnections;

    LambdaBroadcaster<bool> customAutomationBroadcaster;
    juce::CriticalSection customAutomationWriteLock;
    std::atomic<CustomAutomationSnapshot*> customAutomation { nullptr };
    mutable std::atomic<int> customAutomationReaders[2] = { { 0 }, { 0 } };
    std::atomic<unsigned int> customAutomationEpoch { 0 };
    std::unique_ptr<SlotReleaser> slotReleaser;

    JUCE_DECLARE_NON_COPYABLE (UserPresetHandler)
};

} // namespace vantor
