// The main controller's whole-preset operations: loading a preset tree,
// clearing the instrument and resetting the engine (see MainController.h).

#include "frontend/controller/MainController.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/files/ExpansionHandler.h"
#include "ui/dialogs/MessageWindows.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/controller/SoundGeneratorReset.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/controller/ProcessorChangeHandler.h"
#include "frontend/threads/SampleManager.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"

#include <optional>

namespace vantor
{

namespace
{

using Step = MainController::PresetLoadStep;
using ThreadKind = MainController::KillStateHandler::ThreadKind;

const juce::Identifier processorId ("Processor");
const juce::Identifier midiAutomationId ("MidiAutomation");
const juce::Identifier mpeDataId ("MPEData");
const juce::Identifier macroControlsId ("macro_controls");

// The states of a preset: a tree that holds the module tree keeps them
// beside it, a module tree holds them itself (the root chain writes them
// there). A holder's own child comes first.
juce::ValueTree collectStates (const juce::ValueTree& presetTree, const juce::ValueTree& moduleTree)
{
    if (presetTree == moduleTree)
        return moduleTree;

    juce::ValueTree states (presetTree.getType());

    for (const auto& id : { midiAutomationId, mpeDataId, macroControlsId })
    {
        auto child = presetTree.getChildWithName (id);

        if (! child.isValid())
            child = moduleTree.getChildWithName (id);

        if (child.isValid())
            states.appendChild (child.createCopy(), nullptr);
    }

    return states;
}

// Whole-preset work (a load, a reset) counted with the thread guard for its
// scope, unless an offline render runs: the work then must not start, and
// answers Pending so that the sample-loading thread runs it again later.
class ScopedPresetWork
{
public:
    explicit ScopedPresetWork (MainController& mc)
        : guard (mc.getKillStateHandler()), began (guard.tryBeginPresetWork())
    {
    }

    ~ScopedPresetWork()
    {
        if (began)
            guard.endPresetWork();
    }

    bool mayRun() const noexcept { return began; }

private:
    MainController::KillStateHandler& guard;
    const bool began;

    JUCE_DECLARE_NON_COPYABLE (ScopedPresetWork)
};

} // namespace

//==============================================================================
void MainController::restoreModuleTree (const juce::ValueTree& moduleTree)
{
    auto* root = getRootChain();

    if (root == nullptr)
        return;

    setBuildingModules (true);

    try
    {
        root->restoreFromValueTree (moduleTree);
    }
    catch (...)
    {
        setBuildingModules (false);
        throw;
    }

    setBuildingModules (false);
}

void MainController::compileAllScripts()
{
    if (auto* root = getRootChain())
    {
        LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::ScriptLock);
        root->compileAllScripts();
    }
}

void MainController::restorePresetStates (const juce::ValueTree& stateTree)
{
    // Only what the tree holds: a missing child keeps the state the root
    // chain's restore left (no mappings; MPE off).
    auto states = stateTree;

    for (const auto& id : { midiAutomationId, mpeDataId })
        if (states.getChildWithName (id).isValid())
            getUserPresetHandler().restoreStateManagers (states, id);

    if (auto* root = getRootChain())
        root->loadMacrosFromValueTree (stateTree);
}

//==============================================================================
void MainController::loadPresetFromTree (const juce::ValueTree& presetTree)
{
    queuePresetLoad (presetTree, {});
}

void MainController::loadPresetContainer (const juce::ValueTree& container, std::function<bool()> stillWanted)
{
    if (! container.isValid())
    {
        // The window belongs to the message thread (a load job calls this on
        // the loading thread). It goes through the expansion handler's
        // window, which a tool without windows redirects.
        if (auto* root = getRootChain())
            getLockFreeDispatcher().callOnMessageThread (root, [this] (Dispatchable*)
            {
                getExpansionHandler().showMessageWindow ("No valid container", "This preset is not a container file",
                                                         MessageWithIcon::Error);
                return Dispatchable::Status::Done;
            });

        return;
    }

    const auto isContainer = container.hasType ("extended_snippet")
                             || (container.hasType ("Processor") && container["Type"].toString() == "SynthChain");

    if (isContainer)
        queuePresetLoad (container, std::move (stillWanted));
}

void MainController::queuePresetLoad (const juce::ValueTree& presetTree, std::function<bool()> stillWanted)
{
    auto* root = getRootChain();

    if (root == nullptr)
        return;

    // The caller may change its tree while the load waits.
    const auto tree = presetTree.createCopy();

    getKillStateHandler().killVoicesAndCall (root, [this, tree, stillWanted] (Processor*)
    {
        if (stillWanted && ! stillWanted())
            return Dispatchable::Status::Done;

        return loadPresetInternal (tree);
    }, ThreadKind::SampleLoading);
}

void MainController::notifyPresetLoadStep (PresetLoadStep step)
{
    if (presetLoadObserver)
        presetLoadObserver (step);
}

void MainController::endPreloadingWithoutAudio()
{
    auto& guard = getKillStateHandler();

    if (guard.isInitialised() && ! guard.isRestoringHostState() && guard.getState() != KillStateHandler::KillState::ShutDown)
        return;

    auto& sm = getSampleManager();
    sm.setPreloadProgress (0.0);
    sm.setPreloading (false);
}

Dispatchable::Status MainController::loadPresetInternal (const juce::ValueTree& presetTree)
{
    auto* root = getRootChain();

    if (root == nullptr)
        return Dispatchable::Status::Done;

    // Not while an offline render plays the instrument: nothing of this load
    // may run before it ends.
    const ScopedPresetWork work (*this);

    if (! work.mayRun())
        return Dispatchable::Status::Pending;

    auto& sm = getSampleManager();

    // The message thread's dispatch walks wait while modules are made here.
    const dispatch::RootObject::ScopedTreeBuild building (getRootDispatcher());

    // Modules restored as bypassed switch at once: audio is suspended.
    const ScopedSoftBypassDisabler noRamps (this);

    // Samplers restored by the preset preload once, when the load ends
    // (also when it fails).
    std::optional<SampleManager::ScopedPreloadDeferral> deferPreloads;

    try
    {
        notifyPresetLoadStep (Step::startPreloading);

        if (! sm.isPreloading())
            sm.setPreloading (true);

        notifyPresetLoadStep (Step::clearPreset);
        sm.setStatusText ("Closing...");

        // The reset runs here and now: handed to the guard it could wait
        // behind this load (voices still fading) and then empty the preset
        // just built.
        announceClearedPreset();
        resetController (0);

        notifyPresetLoadStep (Step::deferPreloads);
        deferPreloads.emplace (sm);

        notifyPresetLoadStep (Step::findModuleTree);
        const auto moduleTree = presetTree.hasType (processorId) ? presetTree : presetTree.getChildWithName (processorId);

        if (! moduleTree.isValid())
            throw juce::String ("The preset holds no module tree");

        notifyPresetLoadStep (Step::setRootId);
        const auto id = moduleTree.getProperty ("ID").toString();
        root->setId (id.isNotEmpty() ? id : juce::String ("MainSynthChain"));

        notifyPresetLoadStep (Step::restoreModules);
        sm.setStatusText ("Building modules...");
        restoreModuleTree (moduleTree);

        // Global modulators connect to their source containers here once the
        // global modulator containers exist.
        notifyPresetLoadStep (Step::connectGlobalModulators);

        notifyPresetLoadStep (Step::compileStatus);
        sm.setStatusText ("Compiling scripts...");

        notifyPresetLoadStep (Step::compileScripts);
        compileAllScripts();

        notifyPresetLoadStep (Step::prepareAudio);

        if (getEngineSampleRate() > 0.0)
        {
            sm.setStatusText ("Initialising audio...");

            // The host's own values, as the oversampling refresh passes them:
            // prepare multiplies them by the oversampling factor.
            prepareToPlay (getHostSampleRate(), getHostBlockSize());
        }

        notifyPresetLoadStep (Step::restoreStates);
        restorePresetStates (collectStates (presetTree, moduleTree));

        notifyPresetLoadStep (Step::notifyLoaded);
        getLockFreeDispatcher().callOnMessageThread (root, [] (Dispatchable* d)
        {
            static_cast<Processor*> (d)->getMainController()->getLockFreeDispatcher().sendPresetLoadedMessage (2);
            return Dispatchable::Status::Done;
        });

        notifyPresetLoadStep (Step::endPreloading);
        endPreloadingWithoutAudio();

        notifyPresetLoadStep (Step::resetVoices);
        resetVoicesAfterLoad (true);

        notifyPresetLoadStep (Step::defaultPreset);
        getUserPresetHandler().initDefaultPresetManager ({});

        deferPreloads.reset();
    }
    catch (...)
    {
        const auto text = LockHelpers::getCurrentExceptionText();

        setBuildingModules (false);
        sm.setStatusText ({});
        endPreloadingWithoutAudio();

        // Whatever the failed step left sounding ends with the next block.
        setAllNotesOffPending();

        deferPreloads.reset();

        sendOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, text);
        writeToConsole ("The preset could not be loaded: " + text, 1, root);
    }

    return Dispatchable::Status::Done;
}

//==============================================================================
void MainController::announceClearedPreset()
{
    auto* root = getRootChain();

    if (root == nullptr)
        return;

    // Weak references, collected under the iterator lock.
    ProcessorIterator<Processor> modules (root);

    getProcessorChangeHandler().sendChange (root, ProcessorChangeHandler::TreeRebuilt, true);

    while (auto* p = modules.getNextProcessor())
    {
        // Modules that hold runtime targets disconnect from the controller's
        // targets here once runtime targets exist.
        p->clearChildListChangeMarks();
    }
}

void MainController::clearPreset()
{
    auto* root = getRootChain();

    if (root == nullptr)
        return;

    announceClearedPreset();

    if (isDeletionPending())
    {
        resetController (0);
        return;
    }

    getKillStateHandler().killVoicesAndCall (root, [] (Processor* p)
    {
        auto* mc = p->getMainController();

        // Not while an offline render plays the instrument.
        const ScopedPresetWork work (*mc);

        if (! work.mayRun())
            return Dispatchable::Status::Pending;

        mc->resetController (0);
        return Dispatchable::Status::Done;
    }, ThreadKind::SampleLoading);
}

void MainController::resetController (int mode)
{
    // The tree changes here while the message thread may tick (nested in a
    // load's own build).
    const dispatch::RootObject::ScopedTreeBuild building (getRootDispatcher());
    const dispatch::RootObject::ScopedGlobalSuspender suspender (getRootDispatcher(), "reset main controller");

    auto* root = getRootChain();

    getMidiControlAutomationHandler().getMPEData().clearConnections();

    // The undo history and the script look-and-feel belong to the message
    // thread (its timer begins the undo transactions, the interface paints
    // with the look-and-feel): at once there, else at its next drain. The
    // second undo manager and the script components' undo manager join
    // here once they exist; once a script-drawn main look-and-feel exists,
    // it gives way to the default one here as well.
    if (root != nullptr)
    {
        getLockFreeDispatcher().callOnMessageThread (root, [] (Dispatchable* d)
        {
            auto* mc = static_cast<Processor*> (d)->getMainController();
            ControlUndoManager::clearUndoHistory (mc->getControlUndoManager());
            mc->setScriptLookAndFeel (nullptr);
            return Dispatchable::Status::Done;
        });
    }

    masterClock.reset();

    // The script-compile broadcaster's list of script entries is emptied
    // here once script processors fill it.

    if (root != nullptr)
        root->reset();

    {
        // A script processor deleted on the message thread may be clearing
        // its functions out of the storage at this moment.
        const juce::ScopedLock sl (globalVariableObject->walkLock);
        ScriptValues::clearProperties (*globalVariableObject);
    }

    // The global routing manager is parked in the lock-free dispatcher here
    // once routing exists.

    for (int key = 0; key < CustomKeyboardState::numColouredKeys; ++key)
        if (keyboardState->hasColourForKey (key))
            keyboardState->setColourForSingleKey (key, juce::Colours::transparentBlack);

    // The host's own values, as a new prepare from the host would bring
    // them (nothing happens before the first prepare).
    prepareToPlay (getHostSampleRate(), getHostBlockSize());

    if (root != nullptr)
        getProcessorChangeHandler().sendChange (root, ProcessorChangeHandler::ModulesAdded);

    getLockFreeDispatcher().sendPresetLoadedMessage (mode);
}

void MainController::resetVoicesAfterLoad (bool deferred)
{
    auto* root = getRootChain();

    if (! deferred || root == nullptr)
    {
        setAllNotesOffPending();
        return;
    }

    getKillStateHandler().killVoicesAndCall (root, &resetAllSoundGenerators, ThreadKind::SampleLoading);
}

Dispatchable::Status resetAllSoundGenerators (Processor* p)
{
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    if (mc == nullptr)
        return Dispatchable::Status::Done;

    {
        ProcessorIterator<ModulatorSynth> synths (mc->getRootChain());

        while (auto* s = synths.getNextProcessor())
        {
            s->setRenderBypassed (s->isBypassed());

            if (auto* fx = s->getEffectChain())
                fx->resetMasterEffects();
        }
    }

    mc->setAllNotesOffPending();
    return Dispatchable::Status::Done;
}

void MainController::rebuildAllScripts()
{
    {
        // A script processor deleted on the message thread may be clearing
        // its functions out of the storage at this moment.
        const juce::ScopedLock sl (globalVariableObject->walkLock);
        ScriptValues::clearProperties (*globalVariableObject);
    }

    // The embedded external files are refreshed and script processors bound
    // to a file load it again here once script processors compile; the root
    // chain's pass compiles every one of them.
    compileAllScripts();

    getUserPresetHandler().initDefaultPresetManager ({});
}

} // namespace vantor
