/*
 * Loads and saves user presets and tells listeners about both. A load may first wrap itself in an
 * undoable action; it then sets the current file, lets listeners rework the tree, parks it in
 * pendingPreset and has the kill-state handler run runLoadJob on the sample loading thread. That
 * job restores macros, interfaces and state managers in a fixed order and posts the notification
 * to the message thread. State managers and listeners are held weakly, so each use checks for
 * null. The current file and name can be read from other threads during a change.
 */
#include "frontend/presets/UserPresetHandler.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/PresetTagCache.h"
#include "scripting/presets/UserPresetFiles.h"
#include "core/files/ChildFiles.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/threads/SampleManager.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

namespace vantor
{

namespace
{

// The same text is spelled out in isCoreStateId and restoreInterfaces, so a change here has to be
// made there too.
const juce::Identifier customJsonId ("CustomJSON");

} // namespace

//==============================================================================
MainController::UserPresetHandler::ScopedInternalPresetLoadSetter::ScopedInternalPresetLoadSetter (MainController* controller)
    : ControlledObject (controller),
      previousValue (controller->getUserPresetHandler().internalPresetLoad.exchange (true))
{
}

// Putting back the earlier value instead of false lets scopes nest: an inner scope finds true and
// leaves true, and the flag falls back to false when the outermost one ends.
MainController::UserPresetHandler::ScopedInternalPresetLoadSetter::~ScopedInternalPresetLoadSetter()
{
    getMainController()->getUserPresetHandler().internalPresetLoad.store (previousValue);
}

//==============================================================================
MainController::UserPresetHandler::ScopedListenerWalk::ScopedListenerWalk (UserPresetHandler& h)
    : scriptLock (h.mainController, LockHelpers::Type::ScriptLock),
      listenerLock (h.listenerLock),
      listeners (h.listeners),
      preLoadProcessors (h.preLoadProcessors)
{
}

//==============================================================================
MainController::UserPresetHandler::CustomStateManager::CustomStateManager (UserPresetHandler& h)
    : handler (h)
{
    handler.addStateManager (this);
}

// This calls into the handler, which therefore has to outlive the manager; the handler's
// destructor resets the manager explicitly for that reason.
MainController::UserPresetHandler::CustomStateManager::~CustomStateManager()
{
    handler.removeStateManager (this);
}

juce::ValueTree MainController::UserPresetHandler::CustomStateManager::exportAsValueTree() const
{
    const ScopedListenerWalk walk (handler);

    // The first listener that returns an object supplies the whole custom state and the rest are
    // not asked. If none does, the result is an empty but valid tree, which callers testing
    // isValid still append to the preset.
    for (auto& l : walk.listeners)
    {
        if (auto* listener = l.get())
        {
            const auto data = listener->saveCustomState ("Unused");

            if (data.isObject())
                return ValueTreeConverters::convertVarToValueTree (data, customJsonId);
        }
    }

    return juce::ValueTree (customJsonId);
}

void MainController::UserPresetHandler::CustomStateManager::restoreFromValueTree (const juce::ValueTree& v)
{
    const auto data = ValueTreeConverters::convertValueTreeToDynamicObject (v);

    if (! (data.isObject() || data.isArray()))
        return;

    const ScopedListenerWalk walk (handler);

    // Unlike saving, loading reaches every live listener, and all of them get the same data
    // object.
    for (auto& l : walk.listeners)
        if (auto* listener = l.get())
            listener->loadCustomState (data);
}

//==============================================================================
MainController::UserPresetHandler::DefaultPresetManager::DefaultPresetManager (UserPresetHandler& h)
    : ControlledObject (h.getMainController(), false),
      handler (h)
{
}

void MainController::UserPresetHandler::DefaultPresetManager::resetToDefault (const juce::ValueTree& defaultPresetTree)
{
    auto* mc = getMainController();
    auto* sm = mc->getSampleManagerIfBuilt();

    // Without a sample manager there is no project to name a default preset; the empty name then
    // ends the reset and the current state stays.
    defaultPresetName = sm != nullptr ? sm->getProjectHandler().getDefaultUserPreset() : juce::String();

    if (defaultPresetName.isEmpty())
        return;

    interfaceProcessor = mc->findInterfaceScriptProcessor();

    // The last valid tree is kept, so a later call with an invalid one loads the earlier default
    // again.
    if (defaultPresetTree.isValid())
        defaultPreset = defaultPresetTree;

    if (! defaultPreset.isValid())
        return;

    // The name is shown as the current preset; saves never follow it out of
    // the user-preset folder (getSaveFileForName).
    const auto file = juce::File::isAbsolutePath (defaultPresetName) ? juce::File (defaultPresetName)
                                                                     : handler.getUserPresetFolder().getChildFile (defaultPresetName);

    handler.loadUserPresetFromValueTree (defaultPreset, handler.getCurrentlyLoadedFile(), file, false);
}

//==============================================================================
MainController::UserPresetHandler::UndoableUserPresetLoad::UndoableUserPresetLoad (MainController* mc, const juce::File& oldFileToUse,
                                                                                  const juce::File& newFileToUse,
                                                                                  const juce::ValueTree& newPresetToUse,
                                                                                  const juce::ValueTree& oldStateToUse)
    : ControlledObject (mc),
      oldState (oldStateToUse.isValid() ? oldStateToUse : UserPresetFiles::createPresetTree (mc->getRootChain())),
      newPreset (newPresetToUse),
      oldFile (oldFileToUse),
      newFile (newFileToUse)
{
}

bool MainController::UserPresetHandler::UndoableUserPresetLoad::perform()
{
    // The load must not be undoable here, or it would create another action and perform that one
    // without end.
    getMainController()->getUserPresetHandler().loadUserPresetFromValueTree (newPreset, oldFile, newFile, false);
    return true;
}

bool MainController::UserPresetHandler::UndoableUserPresetLoad::undo()
{
    getMainController()->getUserPresetHandler().loadUserPresetFromValueTree (oldState, newFile, oldFile, false);
    return true;
}

// Two loads in a row merge into one step: A to B followed by B to C becomes A to C, with the first
// action's old file and state and the second's new ones. One undo then leads straight back to A.
// Any other kind of action returns null and is not merged.
juce::UndoableAction* MainController::UserPresetHandler::UndoableUserPresetLoad::createCoalescedAction (juce::UndoableAction* nextAction)
{
    if (auto* next = dynamic_cast<UndoableUserPresetLoad*> (nextAction))
        return new UndoableUserPresetLoad (getMainController(), oldFile, next->newFile, next->newPreset, oldState);

    return nullptr;
}

//==============================================================================
MainController::UserPresetHandler::UserPresetHandler (MainController* controller)
    : mainController (controller),
      currentlyLoadedFile (std::make_shared<const juce::File>()),
      tagCache (PresetTagCache::getShared()),
      lastLoadTime (juce::Time::getMillisecondCounter())
{
    slotReleaser = std::make_unique<SlotReleaser> (*this);
}

MainController::UserPresetHandler::~UserPresetHandler()
{
    // The helpers are taken down by hand while the handler's members still exist, because they
    // refer back to it.
    releaseCustomAutomationList();
    slotReleaser.reset();
    defaultPresetManager.reset();
    customStateManager.reset();
}

void MainController::UserPresetHandler::initDefaultPresetManager (const juce::ValueTree& defaultPresetTree)
{
    if (defaultPresetManager == nullptr)
        defaultPresetManager = std::make_unique<DefaultPresetManager> (*this);

    defaultPresetManager->resetToDefault (defaultPresetTree);
}

void MainController::UserPresetHandler::exportAllStates (juce::ValueTree& target) const
{
    for (const auto& ref : stateManagers)
    {
        if (auto* m = ref.get())
        {
            auto v = m->exportAsValueTree();

            if (v.isValid())
                target.appendChild (v, nullptr);
        }
    }
}

//==============================================================================
void MainController::UserPresetHandler::addStateManager (UserPresetStateManager* manager)
{
    addWeakListenerOnce (stateManagers, manager);
}

void MainController::UserPresetHandler::removeStateManager (UserPresetStateManager* manager)
{
    removeWeakListener (stateManagers, manager);
}

// These ids have load steps of their own in runLoadJob and restoreInterfaces; the additional pass
// takes all the others. An id added here without such a step would be skipped by the load
// altogether.
bool MainController::UserPresetHandler::isCoreStateId (const juce::Identifier& id)
{
    static const juce::Array<juce::Identifier> coreIds { "MidiAutomation", "MPEData", "CustomJSON", "Modules" };
    return coreIds.contains (id);
}

bool MainController::UserPresetHandler::processStateManagers (bool shouldSave, juce::ValueTree& preset, const juce::Identifier& stateId)
{
    stateManagers.removeIf ([] (const juce::WeakReference<UserPresetStateManager>& m) { return m.get() == nullptr; });

    const bool additional = stateId == getAdditionalStatesId();

    // A copy: a restore may register or remove managers.
    const auto managers = stateManagers;

    for (auto& ref : managers)
    {
        // Checked again for each entry, since the restore of an earlier manager may have deleted a
        // later one.
        auto* m = ref.get();

        if (m == nullptr)
            continue;

        const auto id = m->getStateId();

        // With the additional id, every manager outside the core list takes part; with an id such
        // as \"MPEData\", just the managers that carry it do.
        if (additional ? isCoreStateId (id) : id != stateId)
            continue;

        if (shouldSave)
        {
            auto v = m->exportAsValueTree();

            if (v.isValid())
                preset.appendChild (v, nullptr);
        }
        else
        {
            auto child = preset.getChildWithName (id);

            // A preset without the child resets the manager, so nothing from the preset before
            // lingers. ModuleStateManager overrides resetState with an empty body and keeps its
            // modules as they are.
            if (child.isValid())
                m->restoreFromValueTree (child);
            else
                m->resetState();
        }
    }

    return true;
}

//==============================================================================
void MainController::UserPresetHandler::enableCustomDataModel (bool shouldBePersistent)
{
    // The manager is registered before the flag is set, so a thread that sees the custom model
    // enabled also finds the manager. Later calls just change the persistence.
    if (customStateManager == nullptr)
        customStateManager = std::make_unique<CustomStateManager> (*this);

    customDataModel.store (true);

    persistentCustomState.store (shouldBePersistent);
}

//==============================================================================
void MainController::UserPresetHandler::loadUserPresetFromValueTree (const juce::ValueTree& v, const juce::File& previousFile,
                                                                    const juce::File& newFile, bool undoable)
{
    if (! v.isValid())
        return;

    if (undoable && useUndoForPresetLoads.load())
    {
        if (auto* undoManager = mainController->getControlUndoManager())
        {
            ControlUndoManager::beginNewTransaction (undoManager);
            // The action calls back into this method with undoable false. The empty tree makes its
            // constructor capture the current state, which has to happen before anything below
            // changes it. Without an undo manager the load carries on directly.
            ControlUndoManager::perform (undoManager, new UndoableUserPresetLoad (mainController, previousFile, newFile, v, {}));
            return;
        }
    }

    // Set before the listeners are called, so the current file is already the new one while they
    // prepare the tree.
    setCurrentlyLoadedFile (newFile);
    mainController->setControlTouched (false);
    // This is a second handle on the caller's tree, not a deep copy. Each listener receives what
    // the one before it returned.
    auto adjusted = v;

    {
        const ScopedListenerWalk walk (*this);

        for (auto& l : walk.listeners)
            if (auto* listener = l.get())
                adjusted = listener->preparePresetTree (adjusted, newFile);
    }

    // The loading thread may be reading the tree of the load before.
    {
        const SpinLock::ScopedLockType sl (pendingPresetLock);
        pendingPreset = adjusted;
    }

    mainController->setAllNotesOffPending();

    auto* root = mainController->getRootChain();

    if (root == nullptr)
        return;

    // The job reads pendingPreset when it runs and captures no tree, so a job that starts after a
    // further load request restores the newest preset.
    mainController->getKillStateHandler().killVoicesAndCall (root, [this] (Processor*)
    {
        runLoadJob();
        return Dispatchable::Status::Done;
    }, KillStateHandler::ThreadKind::SampleLoading);
}

void MainController::UserPresetHandler::runLoadJob()
{
    // Marks this thread as the loading one for isCurrentlyLoadingPreset. The earlier id is put
    // back at the end, so a job run inside another does not clear the outer mark.
    const auto previousThread = loadingThread.exchange (juce::Thread::getCurrentThreadId());
    lastLoadTime.store (juce::Time::getMillisecondCounter());

    juce::ValueTree preset;

    {
        const SpinLock::ScopedLockType sl (pendingPresetLock);
        preset = pendingPreset;
    }

    // Samplers restored by the preset preload once, at its end.
    const SampleManager::ScopedPreloadDeferral deferPreloads (mainController->getSampleManager());

    // The macro slots (names and connections) come first while the
    // interface offers them in the front end, their stored values once the
    // interface and the states are back.
    auto* root = mainController->getRootChain();
    // Asked once, so that both macro steps below are either taken or left out together.
    const bool withMacros = root != nullptr && mainController->hasMacroControlsInFrontEnd();

    if (withMacros)
        root->loadMacrosFromValueTree (preset);

    restoreInterfaces (preset);

    processStateManagers (false, preset, "MidiAutomation");
    processStateManagers (false, preset, "MPEData");

    if (withMacros)
        root->loadMacroValuesFromValueTree (preset);

    processStateManagers (false, preset, getAdditionalStatesId());

    postPostLoadNotification();

    loadingThread.store (previousThread);
}

void MainController::UserPresetHandler::restoreInterfaces (juce::ValueTree& preset)
{
    // Every front interface of the tree restores the module states, then the
    // custom state or its own entry of the preset; without an entry the
    // interface stays as it is.
    juce::Array<JavascriptMidiProcessor*> fronts;

    {
        // The interfaces are collected first, so the iterator is no longer walking the processor
        // tree when module restores begin to change it.
        ProcessorIterator<JavascriptMidiProcessor> iter (mainController->getRootChain());

        while (auto* p = iter.getNextProcessor())
            if (p->isFrontInterface() && p->getScriptingContent() != nullptr)
                fronts.add (p);
    }

    // An error skips the remaining interfaces but not the rest of the job: runLoadJob still
    // restores MIDI automation, MPE and the additional states, posts its notification and resets
    // loadingThread.
    try
    {
        for (auto* p : fronts)
        {
            processStateManagers (false, preset, "Modules");

            // The custom state takes the place of the stored control values, so with it enabled
            // the interface's own entry is not read.
            if (isUsingCustomDataModel())
            {
                processStateManagers (false, preset, "CustomJSON");
                continue;
            }

            const auto values = preset.getChildWithProperty ("Processor", p->getId());

            if (! values.isValid())
                continue;

            // Taken for the control restore alone; the state managers above run before it.
            const LockHelpers::ScopedCheckedLock sl (mainController, LockHelpers::Type::ScriptLock);
            p->getScriptingContent()->restoreAllControlsFromPreset (values);
        }
    }
    catch (const juce::String& error)
    {
        // A control callback's error ends the walk.
        mainController->writeToConsole ("The user preset stopped loading the interface: " + error, 1);
    }
}

bool MainController::UserPresetHandler::isCurrentlyLoadingPreset() const noexcept
{
    // True just on the thread that runs the job; other threads get false even while a load is
    // under way.
    return loadingThread.load() == juce::Thread::getCurrentThreadId();
}

void MainController::UserPresetHandler::sendPostLoadNotification()
{
    const auto file = getCurrentlyLoadedFile();
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->presetLoaded (file);
}

void MainController::UserPresetHandler::postPostLoadNotification()
{
    // On the message thread the dispatcher would run the call at once, in
    // the middle of the load that posts it: that first call asks to be
    // queued, so listeners hear of the state at the next drain, once it is
    // whole.
    auto posting = std::make_shared<std::atomic<bool>> (true);
    const auto poster = juce::Thread::getCurrentThreadId();

    mainController->getLockFreeDispatcher().callOnMessageThread (this, [posting, poster] (Dispatchable* d)
    {
        // Posted from the message thread, the immediate call finds the flag set and its own thread
        // id, returns Pending and is run again later. Posted from the loading thread, the ids
        // differ and the listeners are told at the first call. The flag is shared because the
        // function may outlive this method.
        if (posting->load() && juce::Thread::getCurrentThreadId() == poster)
            return Dispatchable::Status::Pending;

        static_cast<UserPresetHandler*> (d)->sendPostLoadNotification();
        return Dispatchable::Status::Done;
    });

    // Without this, a call posted from the message thread would answer Pending at every drain and
    // the listeners would never hear of the load.
    posting->store (false);
}

//==============================================================================
juce::File MainController::UserPresetHandler::getCurrentlyLoadedFile() const
{
    // The file object is never changed once published; a setter swaps in a new one, so the copy
    // made here is consistent without a lock.
    return *std::atomic_load (&currentlyLoadedFile);
}

juce::String MainController::UserPresetHandler::getCurrentlyLoadedName() const
{
    // Registered before the slot is read: the setter leaves it alone until
    // the copy (a count taken on the text) is made.
    nameReaders.fetch_add (1);
    juce::String name (loadedNames[currentNameSlot.load()]);
    nameReaders.fetch_sub (1);
    return name;
}

void MainController::UserPresetHandler::setCurrentlyLoadedFile (const juce::File& f)
{
    // File and name are published one after the other, so a reader may briefly see the new file
    // with the old name.
    std::atomic_store (&currentlyLoadedFile, std::make_shared<const juce::File> (f));

    auto name = f.getFileNameWithoutExtension();
    const juce::ScopedLock sl (nameWriteLock);
    // With slot 0 current, the new name goes into slot 1 and the index then switches to 1, so a
    // reader never meets a half-written string. The lock keeps two writers from choosing the same
    // slot.
    const int next = 1 - currentNameSlot.load();

    // A reader still copying the other slot (current before the last
    // change) ends within a few instructions.
    while (nameReaders.load() != 0)
        juce::Thread::yield();

    std::swap (loadedNames[next], name);
    currentNameSlot.store (next);
    // The name replaced goes with `name`, here.
}

juce::File MainController::UserPresetHandler::getUserPresetFolder() const
{
    // Its "LinkWindows" redirect is followed, so the save rule checks the
    // folder that is written.
    return FrontendHandler::getUserPresetDirectory();
}

juce::File MainController::UserPresetHandler::getPresetRootFolder() const
{
    if (auto* expansion = mainController->getExpansionHandler().getCurrentExpansion())
        return expansion->getSubDirectory (FileHandlerBase::UserPresets);

    return getUserPresetFolder();
}

PresetTagCache& MainController::UserPresetHandler::getTagCache()
{
    // Set on every access because the root moves when another expansion becomes the current one.
    tagCache->setRootDirectory (getPresetRootFolder());
    return *tagCache;
}

// An empty file means that nothing may be saved. With Bass/Sub.preset loaded from inside the root,
// \"Lead\" gives Bass/Lead.preset and \"A/B\" gives Bass/A/B.preset; with a current file outside
// the root, \"Lead\" lands in the root itself. An empty name stands for the current file, if that
// lies inside.
juce::File MainController::UserPresetHandler::getSaveFileForName (const juce::String& name) const
{
    const auto folder = getPresetRootFolder();

    if (folder == juce::File())
        return {};

    const auto current = getCurrentlyLoadedFile();
    const bool currentIsInside = current != juce::File() && ChildFiles::isInside (folder, current);

    if (name.isEmpty())
        return currentIsInside ? current : juce::File();

    // Sub-folders of plain names only: an absolute name, a parent step or
    // an empty part would leave the folder the file is meant for.
    if (juce::File::isAbsolutePath (name) || name.startsWithChar ('\\'))
        return {};

    auto target = currentIsInside ? current.getParentDirectory() : folder;
    const auto parts = juce::StringArray::fromTokens (name.replaceCharacter ('\\', '/'), "/", "");

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i];

        // Such names are refused, not corrected, so a preset is never written under a name other
        // than the one asked for. \"A//B\" fails on its empty middle part.
        if (part.isEmpty() || part == "." || part == ".." || juce::File::createLegalFileName (part) != part)
            return {};

        // A plain name: juce::File::getChildFile reads "~name" as a user's
        // home folder.
        target = juce::File::createFileWithoutCheckingPath (target.getFullPathName() + juce::File::getSeparatorString()
                                                            + (i == parts.size() - 1 ? part + ".preset" : part));
    }

    // A link standing in the root may not lead the write out of it.
    return ChildFiles::isInside (folder, target) && ChildFiles::staysInsideThroughLinks (folder, target) ? target : juce::File();
}

void MainController::UserPresetHandler::setTagList (const juce::StringArray& tags)
{
    const juce::ScopedLock sl (tagListLock);
    tagList = tags;
}

juce::StringArray MainController::UserPresetHandler::getTagList() const
{
    const juce::ScopedLock sl (tagListLock);
    return tagList;
}

//==============================================================================
//==============================================================================
void MainController::UserPresetHandler::loadPresetFile (const juce::File& file)
{
    loadPresetFileFrom (file, getCurrentlyLoadedFile());
}

// The previous file is passed in because loadNeighbourPreset has already changed the current one
// by the time it calls this. A missing or unreadable file leaves the loaded state alone.
void MainController::UserPresetHandler::loadPresetFileFrom (const juce::File& file, const juce::File& previousFile)
{
    if (! file.existsAsFile())
        return;

    const auto preset = ValueTreeReader::readXmlFile (file);

    if (preset.isValid())
        loadUserPresetFromValueTree (preset, previousFile, file, true);
}

juce::Array<juce::File> MainController::UserPresetHandler::getPresetList (const juce::File& folder, bool recursive) const
{
    if (! folder.isDirectory())
        return {};

    auto list = folder.findChildFiles (juce::File::findFiles, recursive, "*", juce::File::FollowSymlinks::no);
    PresetFileUtils::cleanFileList (mainController, list);
    // A fixed order is what gives \"next\" and \"previous\" their meaning in loadNeighbourPreset.
    PresetFileUtils::sortByFullPath (list);

    return list;
}

void MainController::UserPresetHandler::loadNeighbourPreset (bool next, bool stayInFolder)
{
    const auto current = getCurrentlyLoadedFile();
    auto list = getPresetList (getPresetRootFolder(), true);
    juce::File target;

    if (! current.existsAsFile())
    {
        // With no existing file loaded there is no neighbour, so either direction starts at the
        // first preset of the whole root.
        target = list.isEmpty() ? juce::File() : list.getFirst();
    }
    else
    {
        if (stayInFolder)
            list = getPresetList (current.getParentDirectory(), false);

        if (list.size() < 2)
            return;

        int index = -1;

        for (int i = 0; i < list.size(); ++i)
        {
            if (list.getReference (i).getFullPathName().equalsIgnoreCase (current.getFullPathName()))
            {
                index = i;
                break;
            }
        }

        // Both directions wrap: with five presets, next goes from 4 to 0 and previous from 0 to 4.
        // A current file missing from the list has index -1, which leads to the first preset going
        // forwards and the last going backwards.
        if (next)
            index = (index + 1) % list.size();
        else
            index = index <= 0 ? list.size() - 1 : index - 1;

        target = list[index];
    }

    if (target == juce::File())
        return;

    // Moving the current file first means that a preset that cannot be read does not block
    // stepping: the next call goes on from it. The file left behind is passed along so that undo
    // can name it.
    setCurrentlyLoadedFile (target);
    loadPresetFileFrom (target, current);
}

double MainController::UserPresetHandler::secondsSinceLastLoad() const noexcept
{
    // The time is first set in the constructor, so before any load this counts from the creation
    // of the handler.
    return (double) (juce::Time::getMillisecondCounter() - lastLoadTime.load()) / 1000.0;
}

//==============================================================================
void MainController::UserPresetHandler::savePresetByName (const juce::String& name)
{
    const auto target = getSaveFileForName (name);

    if (target != juce::File())
        UserPresetFiles::saveUserPreset (mainController->getRootChain(), target, true);
}

void MainController::UserPresetHandler::savePresetLater (const juce::String& name)
{
    // The handler may be deleted before the delay ends, in which case the save is dropped. The
    // target file is worked out when the call runs, from the preset that is current then.
    juce::WeakReference<Dispatchable> weakHandler (this);

    new DelayedFunctionCaller ([weakHandler, name]
    {
        if (auto* d = weakHandler.get())
            static_cast<UserPresetHandler*> (d)->savePresetByName (name);
    }, 300);
}

void MainController::UserPresetHandler::notifyPresetListChanged()
{
    mainController->getLockFreeDispatcher().callOnMessageThread (this, [] (Dispatchable* d)
    {
        // The lock is taken when the call runs on the message thread, not when it is posted, so
        // listeners removed in between are not called.
        auto* handler = static_cast<UserPresetHandler*> (d);
        const juce::ScopedLock sl (handler->listenerLock);

        for (auto& l : handler->listeners)
            if (auto* listener = l.get())
                listener->presetListChanged();

        return Dispatchable::Status::Done;
    });
}

void MainController::UserPresetHandler::sendPresetSavedNotification()
{
    // Listeners are called directly on the caller's thread, with listenerLock held, unlike the
    // posted notification above.
    const auto file = getCurrentlyLoadedFile();
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->presetSaved (file);
}

//==============================================================================
void MainController::UserPresetHandler::addListener (Listener* l)
{
    // The same listener may be added twice; it then hears everything twice
    // until removeListener takes both entries.
    const juce::ScopedLock sl (listenerLock);

    if (l != nullptr)
        listeners.add (l);
}

void MainController::UserPresetHandler::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (listeners, l);
}

void MainController::UserPresetHandler::addPreLoadProcessor (PreLoadProcessor* p)
{
    const juce::ScopedLock sl (listenerLock);
    // Registered once at most, whereas addListener accepts duplicates; a second entry would make
    // the processor transform its own output.
    addWeakListenerOnce (preLoadProcessors, p);
}

void MainController::UserPresetHandler::removePreLoadProcessor (PreLoadProcessor* p)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (preLoadProcessors, p);
}

juce::ValueTree MainController::UserPresetHandler::applyPreLoadProcessors (const juce::ValueTree& v)
{
    const ScopedListenerWalk walk (*this);
    // The processors form a chain in which each gets the tree the one before returned. With none
    // registered, the caller gets its own tree back.
    auto result = v;

    for (auto& ref : walk.preLoadProcessors)
        if (auto* p = ref.get())
            result = p->processBeforeLoading (result);

    return result;
}

} // namespace vantor
