/*
 * Loads user presets into the registered state managers and collects their states for saving. A
 * load stores the new file and tree, lets the listeners replace the tree, and then has the
 * kill-state handler run runLoadJob, which restores the managers and posts a notice to the
 * listeners. pendingPreset carries the tree from the caller to that job, so it must be complete
 * before the job is handed over. Listener callbacks run with listenerLock held, while the current
 * file is swapped as a whole and needs no lock.
 */
#include "frontend/UserPresetHandler.h"

#include "core/files/FrontendHandler.h"
#include "core/tree/ModulatorSynthChain.h"
#include "scripting/objects/ValueTreeConverters.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "frontend/KillStateHandler.h"
#include "frontend/LockFreeDispatcher.h"
#include "frontend/SampleManager.h"
#include "ui/infrastructure/WeakListenerList.h"

namespace vantor
{

namespace
{

// Type of the tree that exportAsValueTree makes. isCoreStateId lists the same text, which keeps a
// manager with this id out of the additional states.
const juce::Identifier customJsonId ("CustomJSON");

} // namespace

//==============================================================================
MainController::UserPresetHandler::ScopedInternalPresetLoadSetter::ScopedInternalPresetLoadSetter (MainController* controller)
    : ControlledObject (controller),
      previousValue (controller->getUserPresetHandler().internalPresetLoad.exchange (true))
{
}

MainController::UserPresetHandler::ScopedInternalPresetLoadSetter::~ScopedInternalPresetLoadSetter()
{
    // Setters must end in reverse order. With two nested ones the inner saved true and the outer
    // false; if the outer ended first, the inner would leave the flag raised.
    getMainController()->getUserPresetHandler().internalPresetLoad.store (previousValue);
}

//==============================================================================
MainController::UserPresetHandler::CustomStateManager::CustomStateManager (UserPresetHandler& h)
    : handler (h)
{
    handler.addStateManager (this);
}

MainController::UserPresetHandler::CustomStateManager::~CustomStateManager()
{
    handler.removeStateManager (this);
}

juce::ValueTree MainController::UserPresetHandler::CustomStateManager::exportAsValueTree() const
{
    const juce::ScopedLock sl (handler.listenerLock);

    for (auto& l : handler.listeners)
    {
        if (auto* listener = l.get())
        {
            const auto data = listener->saveCustomState ("Unused");

            // The first listener that returns an object supplies the whole state; those after it
            // are not asked.
            if (data.isObject())
                return ValueTreeConverters::convertVarToValueTree (data, customJsonId);
        }
    }

    // A tree with a type but no content is still valid, so the callers that test isValid() append
    // it.
    return juce::ValueTree (customJsonId);
}

void MainController::UserPresetHandler::CustomStateManager::restoreFromValueTree (const juce::ValueTree& v)
{
    const auto data = ValueTreeConverters::convertValueTreeToDynamicObject (v);

    // Data that converts to neither an object nor an array leaves the listeners as they are.
    if (! (data.isObject() || data.isArray()))
        return;

    const juce::ScopedLock sl (handler.listenerLock);

    // Unlike saving, which stops at one listener, restoring hands the same data to all that are
    // alive.
    for (auto& l : handler.listeners)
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

    defaultPresetName = sm != nullptr ? sm->getProjectHandler().getDefaultUserPreset() : juce::String();

    // Without a sample manager or a default name nothing is loaded, and a tree kept from an
    // earlier call stays.
    if (defaultPresetName.isEmpty())
        return;

    interfaceProcessor = mc->findInterfaceScriptProcessor();

    // An invalid argument means "use the tree from last time", so a later reset can run without
    // passing it again.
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
MainController::UserPresetHandler::UserPresetHandler (MainController* controller)
    : mainController (controller),
      currentlyLoadedFile (std::make_shared<const juce::File>())
{
}

MainController::UserPresetHandler::~UserPresetHandler()
{
    // CustomStateManager's destructor calls back into removeStateManager, so it has to end here,
    // while the handler's lists still exist.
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

            // Managers of every id are exported, core and additional alike; an invalid tree means
            // there is nothing to store.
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

bool MainController::UserPresetHandler::isCoreStateId (const juce::Identifier& id)
{
    static const juce::Array<juce::Identifier> coreIds { "MidiAutomation", "MPEData", "CustomJSON", "Modules" };
    return coreIds.contains (id);
}

bool MainController::UserPresetHandler::processStateManagers (bool shouldSave, juce::ValueTree& preset, const juce::Identifier& stateId)
{
    // Drops the entries of deleted managers before the list is copied.
    stateManagers.removeIf ([] (const juce::WeakReference<UserPresetStateManager>& m) { return m.get() == nullptr; });

    const bool additional = stateId == getAdditionalStatesId();

    // A copy: a restore may register or remove managers.
    const auto managers = stateManagers;

    for (auto& ref : managers)
    {
        // Looked up afresh at each step, since an earlier restore may have deleted a manager that
        // the copied list still names.
        auto* m = ref.get();

        if (m == nullptr)
            continue;

        const auto id = m->getStateId();

        // With "MPEData" only managers of that id go on. With the additional-states id the test
        // turns round: "Modules" is skipped, and an id outside the core list goes on.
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

            // A preset without this child resets the manager; otherwise its state from the
            // preceding preset would remain.
            if (child.isValid())
                m->restoreFromValueTree (child);
            else
                m->resetState();
        }
    }

    return true;
}

//==============================================================================
void MainController::UserPresetHandler::setUseCustomDataModel (bool shouldUseCustomDataModel)
{
    // Passing false does not remove a manager that was already made.
    if (shouldUseCustomDataModel && customStateManager == nullptr)
        customStateManager = std::make_unique<CustomStateManager> (*this);
}

//==============================================================================
void MainController::UserPresetHandler::loadUserPresetFromValueTree (const juce::ValueTree& v, const juce::File&,
                                                                    const juce::File& newFile, bool undoable)
{
    // Undoable loads go through the control undo manager once presets can be
    // written back for the undo step; until then every load is direct.
    juce::ignoreUnused (undoable, useUndoForPresetLoads);

    // Set ahead of the load, so the listeners and the load job already see the new file as the
    // current one.
    setCurrentlyLoadedFile (newFile);
    // A ValueTree refers to shared data: a listener that edits it in place also changes the
    // caller's tree.
    pendingPreset = v;

    {
        const juce::ScopedLock sl (listenerLock);

        // The listeners form a chain, each receiving the tree that the one before it returned.
        for (auto& l : listeners)
            if (auto* listener = l.get())
                pendingPreset = listener->preparePresetTree (pendingPreset, newFile);
    }

    mainController->setAllNotesOffPending();

    auto* root = mainController->getRootChain();

    // Without a root chain no load job runs and no post-load notice is posted.
    if (root == nullptr)
        return;

    mainController->getKillStateHandler().killVoicesAndCall (root, [this] (Processor*)
    {
        runLoadJob();
        return Dispatchable::Status::Done;
    }, KillStateHandler::ThreadKind::SampleLoading);
}

void MainController::UserPresetHandler::runLoadJob()
{
    // Marks this thread as the loading one for isCurrentlyLoadingPreset. The former id is kept, so
    // a load nested in another hands the mark back.
    const auto previousThread = loadingThread.exchange (juce::Thread::getCurrentThreadId());
    lastLoadTime.store (juce::Time::getMillisecondCounter());

    // Holds on to this tree, so that a restore which assigns pendingPreset cannot switch the later
    // steps to another one.
    auto preset = pendingPreset;

    // Samplers restored by the preset preload once, at its end.
    const SampleManager::ScopedPreloadDeferral deferPreloads (mainController->getSampleManager());

    // The front interface processors restore "Modules" and "CustomJSON" (or
    // their script content) here once script processors exist; the tree has
    // none yet.

    processStateManagers (false, preset, "MidiAutomation");
    processStateManagers (false, preset, "MPEData");

    // Selects a group, not a single child: each manager whose id is outside the core list.
    processStateManagers (false, preset, getAdditionalStatesId());

    postPostLoadNotification();

    // The preload deferral is a local object and ends after this line, once the loading mark has
    // been handed back.
    loadingThread.store (previousThread);
}

bool MainController::UserPresetHandler::isCurrentlyLoadingPreset() const noexcept
{
    // Answers for the calling thread only: another thread gets false while the load runs.
    return loadingThread.load() == juce::Thread::getCurrentThreadId();
}

void MainController::UserPresetHandler::sendPostLoadNotification()
{
    // Read at delivery, not when the notice was posted: if a second load has started by then, its
    // file is reported.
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
    // From the message thread the first call finds posting true on the same thread and returns
    // Pending; the next drain finds it false and delivers. Posted from a loading thread, the ids
    // differ and the first call delivers.
    const auto poster = juce::Thread::getCurrentThreadId();

    mainController->getLockFreeDispatcher().callOnMessageThread (this, [posting, poster] (Dispatchable* d)
    {
        if (posting->load() && juce::Thread::getCurrentThreadId() == poster)
            return Dispatchable::Status::Pending;

        static_cast<UserPresetHandler*> (d)->sendPostLoadNotification();
        return Dispatchable::Status::Done;
    });

    // Only after the dispatcher has returned: lowered sooner, an immediate call would deliver in
    // mid-load; left raised, a notice posted on the message thread would stay Pending.
    posting->store (false);
}

//==============================================================================
juce::File MainController::UserPresetHandler::getCurrentlyLoadedFile() const
{
    // The pointer is never null, as the constructor stores an empty file. A file object is not
    // changed after it is published, so the copy stays whole while another thread swaps in a new
    // one.
    return *std::atomic_load (&currentlyLoadedFile);
}

void MainController::UserPresetHandler::setCurrentlyLoadedFile (const juce::File& f)
{
    std::atomic_store (&currentlyLoadedFile, std::make_shared<const juce::File> (f));
}

juce::File MainController::UserPresetHandler::getUserPresetFolder() const
{
    // The folder that presets are loaded from and saved to: its "LinkWindows"
    // redirect is followed, so the save rule checks the same folder.
    if (auto* sm = mainController->getSampleManagerIfBuilt())
        return FileHandlerBase::getFolderOrRedirect (sm->getProjectHandler().getSubDirectory (FileHandlerBase::UserPresets));

    return {};
}

// With the folder "Presets" and the current file "Presets/Bass/A.preset", the name "B" gives
// "Presets/Bass/B.preset"; with a current file outside the folder it gives "Presets/B.preset". An
// empty name means the current file itself. An empty File is the refusal, so callers must test for
// it.
juce::File MainController::UserPresetHandler::getSaveFileForName (const juce::String& name) const
{
    const auto folder = getUserPresetFolder();

    if (folder == juce::File())
        return {};

    const auto current = getCurrentlyLoadedFile();
    const bool currentIsInside = current != juce::File() && current.isAChildOf (folder);

    if (name.isEmpty())
        return currentIsInside ? current : juce::File();

    // A plain file name only: separators or a parent step would leave the
    // folder the file is meant for.
    if (name.containsAnyOf ("/\\") || name == "." || name == ".." || juce::File::createLegalFileName (name) != name)
        return {};

    const auto parent = currentIsInside ? current.getParentDirectory() : folder;
    // The extension is added to any name, so callers pass the name without it.
    const auto target = parent.getChildFile (name + ".preset");

    return target.isAChildOf (folder) ? target : juce::File();
}

//==============================================================================
void MainController::UserPresetHandler::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    addWeakListenerOnce (listeners, l);
}

void MainController::UserPresetHandler::removeListener (Listener* l)
{
    // Callbacks run under this lock, so once a removal returns no other thread is still calling
    // the listener.
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (listeners, l);
}

void MainController::UserPresetHandler::addPreLoadProcessor (PreLoadProcessor* p)
{
    addWeakListenerOnce (preLoadProcessors, p);
}

void MainController::UserPresetHandler::removePreLoadProcessor (PreLoadProcessor* p)
{
    removeWeakListener (preLoadProcessors, p);
}

juce::ValueTree MainController::UserPresetHandler::applyPreLoadProcessors (const juce::ValueTree& v)
{
    auto result = v;

    // Each processor receives the result of the one before it; with none registered the tree comes
    // back as it was.
    for (auto& ref : preLoadProcessors)
        if (auto* p = ref.get())
            result = p->processBeforeLoading (result);

    return result;
}

} // namespace vantor
