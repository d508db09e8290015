#include "frontend/processor/FrontendProcessor.h"

#include "core/files/ChildFiles.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolBase.h"
#include "core/pools/PoolCollection.h"
#include "sampler/module/SampleMapChecks.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/processor/FrontendProcessorEditor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/threads/SampleManager.h"
#include "core/compression/ValueTreeReader.h"
#include "frontend/presets/UserPresetHandler.h"
#include "project/DeviceTypeInfo.h"
#include "project/EmbeddedProject.h"
#include "project/ProjectInfo.h"
#include "scripting/api/server/GlobalServer.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"
#include "ui/infrastructure/messaging/SuspendableTimer.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>
#include <exception>

namespace vantor
{

namespace
{

// The interface timers are suspended this long after the last editor
// closed (or after construction).
constexpr int suspendDelayMs = 500;

} // namespace

//==============================================================================
void FrontendProcessor::SuspendUpdater::timerCallback()
{
    stopTimer();
    processor.updateGlobalSuspension();
}

//==============================================================================
void FrontendProcessor::SettingsReceiver::setDiskMode (int diskMode)
{
    processor.getSampleManager().setDiskMode (diskMode);
}

void FrontendProcessor::SettingsReceiver::restoreChannelData (int channelData)
{
    if (auto* root = processor.getRootChain())
        root->getActiveChannelData()->restoreFromData (channelData);
}

void FrontendProcessor::SettingsReceiver::setAllSamplesFound()
{
    processor.getSampleManager().getProjectHandler().setSamplesFound (true);
}

void FrontendProcessor::SettingsReceiver::checkAllSampleReferences()
{
    processor.checkAllSampleReferences();
}

//==============================================================================
template <typename Function>
void FrontendProcessor::runReportingFailures (Function&& f)
{
    try
    {
        f();
    }
    catch (...)
    {
        sendOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, LockHelpers::getCurrentExceptionText());
    }
}

//==============================================================================
FrontendProcessor::FrontendProcessor (const juce::ValueTree& presetTree,
                                      std::unique_ptr<juce::InputStream> imageStream,
                                      std::unique_ptr<juce::InputStream> audioFileStream,
                                      std::unique_ptr<juce::InputStream> sampleMapStream,
                                      std::unique_ptr<juce::InputStream> midiFileStream,
                                      const juce::ValueTree& externalFiles,
                                      const juce::ValueTree& sharedDefaultPreset)
    : PluginParameterAudioProcessor (ProjectInfo::getProductName()),
      rootChain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 256))
{
    setMacroChain (rootChain.get());

    DeviceTypeInfo::resetToDesktop();

    setSettingsTarget (&settingsReceiver);
    createSettingsData (this);

    runReportingFailures ([this] { loadGeneralSettings (false); });

    runReportingFailures ([&]
    {
        loadPoolFromStream (std::move (imageStream), FileHandlerBase::Images, "ImageResources.dat");
        loadPoolFromStream (std::move (audioFileStream), FileHandlerBase::AudioFiles, "AudioResources.dat");
        loadPoolFromStream (std::move (sampleMapStream), FileHandlerBase::SampleMaps, "SampleMapResources.dat");
        loadPoolFromStream (std::move (midiFileStream), FileHandlerBase::MidiFiles, "MidiFilesResources.dat");
    });

    // The preset comes back whenever no library is current; then the
    // libraries found at start-up.
    runReportingFailures ([&]
    {
        if (sharedDefaultPreset.isValid())
            FullInstrumentExpansion::installSharedDefaultPreset (this, sharedDefaultPreset);
        else
            FullInstrumentExpansion::installDefaultPreset (this, presetTree);
    });
    runReportingFailures ([this] { getExpansionHandler().scanExpansionFolder(); });

    runReportingFailures ([&] { registerExternalFiles (externalFiles); });

    runReportingFailures ([&]
    {
        rootChain->setId (presetTree.getProperty ("ID").toString());
        buildModuleTree (presetTree);
    });

    // The host parameters are published once, from the tree just built. A
    // processor made without a tree (its maker builds one afterwards, as the
    // test bundle does) publishes them when its maker says so.
    if (presetTree.isValid())
        runReportingFailures ([this] { addScriptedParameters(); });

    // Unless an editor opens meanwhile, the interface timers rest 500 ms
    // from now.
    suspensionRequested = true;
    suspendUpdater.startTimer (suspendDelayMs);
}

FrontendProcessor::~FrontendProcessor()
{
    // Queued long jobs may use the module tree and every service: their
    // threads end before anything of the instance goes.
    if (getNumJobs() > 0)
        cancelAll();

    cancelHostLatencyUpdate();

    // The custom automation parameters go with the juce::AudioProcessor
    // base, after the controller: their slots and listeners go now.
    detachCustomAutomationParameters();

    getRootDispatcher().setState (dispatch::HashedPath::wildcard(), dispatch::State::shutdown);

    detachRegisteredObjects();

    getKillStateHandler().setShuttingDown();
    setDeletionPending();

    setSamplesFound (getSampleManager().getProjectHandler().areSamplesFound());

    getSampleManager().stopLoading();

    // The channel filter is this instance's state (its host chunk keeps
    // it): it does not become the machine's setting for the next instance.

    // The script thread may be running a callback of a module's engine (a
    // panel's paint routine): it ends, and the thread stops, before the
    // modules and their engines go. (The script lock cannot guard this:
    // a host that holds the message manager's lock while it deletes the
    // plug-in has it refused.)
    getJavascriptThreadPool().stopThreadAndDiscardTasks();

    // The module tree empties at once while the controller is being deleted.
    rootChain->reset();
    rootChain.reset();

    suspendUpdater.stopTimer();

    setSettingsTarget (nullptr);
}

FrontendProcessor* FrontendProcessor::create (EmbeddedProject&& project)
{
    auto* processor = new FrontendProcessor (project.preset,
                                             std::move (project.imagePool),
                                             std::move (project.audioFilePool),
                                             std::move (project.sampleMapPool),
                                             std::move (project.midiFilePool),
                                             project.externalFiles,
                                             project.getSharedDefaultPreset());

    // An embedded project that could not be read leaves an empty instrument
    // behind: the user learns why.
    if (project.result.failed())
        processor->sendOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, project.result.getErrorMessage());

    processor->runReportingFailures ([processor]
    {
        processor->loadGeneralSettings (true);
        processor->applySampleAvailability();
    });

    return processor;
}

juce::AudioProcessor* FrontendProcessor::createForWrapper (const std::function<FrontendProcessor*()>& build)
{
    // The wrapper names its type on this thread before it asks.
    const auto wrapperType = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    const bool onOtherThread = ! juce::MessageManager::getInstance()->isThisTheMessageThread();
    juce::AudioProcessor* processor = nullptr;

    callOnMessageThread ([&]
    {
        if (onOtherThread)
            juce::AudioProcessor::setTypeOfNextNewPlugin (wrapperType);

        const juce::ScopeGuard resetType { [&]
        {
            if (onOtherThread)
                juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        } };

        processor = build();
    });

    return processor;
}

//==============================================================================
void FrontendProcessor::registerExternalFiles (const juce::ValueTree& externalFiles)
{
    if (! externalFiles.isValid())
        return;

    if (auto networks = externalFiles.getChildWithName ("Networks"); networks.isValid())
        getSampleManager().getProjectHandler().networks = networks;

    if (auto scripts = externalFiles.getChildWithName ("ExternalScripts"); scripts.isValid())
        setExternalScriptData (scripts);

    if (auto fonts = externalFiles.getChildWithName ("CustomFonts"); fonts.isValid())
        restoreCustomFonts (fonts);

    // The web views' embedded resources, always (a missing tree leaves no
    // web-view data).
    restoreWebResources (externalFiles.getChildWithName ("WebViewResources"));

    // The documentation and the default user preset are taken over by their
    // keepers once those exist.
}

void FrontendProcessor::loadPoolFromStream (std::unique_ptr<juce::InputStream> stream, int poolType, const juce::String& fileName)
{
    if (stream == nullptr)
    {
        const auto file = getSampleManager().getProjectHandler().getRootFolder().getChildFile (fileName);

        if (file.existsAsFile())
            stream = file.createInputStream();

        if (stream == nullptr)
        {
            sendOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage,
                                "The file " + file.getFullPathName() + " can't be found.");
            return;
        }
    }

    // The project's pools (an active expansion's sample maps take over once
    // expansions exist).
    auto* pools = getSampleManager().getProjectHandler().getPoolCollection();

    if (pools == nullptr || poolType < FileHandlerBase::AudioFiles || poolType > FileHandlerBase::MidiFiles)
        return;

    if (auto* pool = pools->getPoolBase (poolType))
        pool->getDataProvider()->restorePool (stream.release());
}

void FrontendProcessor::buildModuleTree (const juce::ValueTree& presetTree)
{
    // Modules restored as bypassed switch at once; scripts know that their
    // modules are being restored.
    const ScopedSoftBypassDisabler noRamps (this);

    // No block runs while the tree is built: an all-notes-off that a module
    // asks for meanwhile (a built-in script resetting itself as it is made)
    // would empty the host's first block, and nothing has sounded yet.
    restoreBeforeTheFirstBlock ([&]
    {
        restoreModuleTree (presetTree);
        compileAllScripts();

        // The preset's MIDI learn, MPE state and macros, now that the
        // modules they name exist (the root chain leaves them alone while
        // modules are built from a preset).
        restoreStartupStates (presetTree);
    });

    // Web calls and downloads queued by the scripts while they compiled go
    // out from now on.
    getJavascriptThreadPool().getGlobalServer().setInitialised();

    if (getEngineSampleRate() > 0.0)
        rootChain->prepareToPlay (getEngineSampleRate(), getProcessingBlockSize());
}

void FrontendProcessor::restoreStartupStates (const juce::ValueTree& presetTree)
{
    // No block runs while the instance is built.
    restoreBeforeTheFirstBlock ([&] { restorePresetStates (presetTree); });
}

void FrontendProcessor::restoreBeforeTheFirstBlock (const std::function<void()>& restore)
{
    const bool notesOffWasPending = isAllNotesOffPending();
    const bool messagesWereQueued = getKeyboardState().getNumQueuedMessages() > 0;

    restore();

    // Switching MPE (among others) asks for an all-notes-off, which would
    // empty the host's first block; nothing has sounded yet that it could
    // end.
    if (! notesOffWasPending)
        cancelAllNotesOffPending();

    // The same switch queues its reset messages, which would join the host's
    // first block (and take the place of its events); nothing has sounded
    // yet that they could reset.
    if (! messagesWereQueued)
        getKeyboardState().clearQueuedMessages();
}

//==============================================================================
void FrontendProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Rounded up in 64 bits, so that a size near the largest int cannot wrap
    // round, then capped; a size below 1 stays as it is (it changes nothing).
    auto size = (juce::int64) samplesPerBlock;

    if (const auto r = size % 8; r > 0)
        size += 8 - r;

    size = juce::jmin (size, (juce::int64) getMaximumBlockSize());

    MainController::prepareToPlay (sampleRate, (int) size);
}

void FrontendProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    getBlockSplitter().process (buffer, midi);
}

void FrontendProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();

    // Notes that played when the host bypassed the plug-in end when it
    // processes again.
    setAllNotesOffPending();
}

void FrontendProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    getSampleManager().setNonRealtime (isNonRealtime);
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
}

juce::AudioProcessorEditor* FrontendProcessor::createEditor()
{
    return new FrontendProcessorEditor (*this);
}

void FrontendProcessor::callOnMessageThread (const std::function<void()>& f)
{
    auto* mm = juce::MessageManager::getInstance();

    if (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
    {
        f();
        return;
    }

    struct Call
    {
        const std::function<void()>* function;
        std::exception_ptr failure;
    };

    Call call { &f, nullptr };

    mm->callFunctionOnMessageThread ([] (void* data) -> void*
    {
        auto& c = *static_cast<Call*> (data);

        try
        {
            (*c.function)();
        }
        catch (...)
        {
            c.failure = std::current_exception();
        }

        return nullptr;
    }, &call);

    if (call.failure != nullptr)
        std::rethrow_exception (call.failure);
}

void FrontendProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    callOnMessageThread ([&] { writeHostState (destData); });
}

void FrontendProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    callOnMessageThread ([&] { restoreHostState (data, sizeInBytes); });
}

void FrontendProcessor::writeHostState (juce::MemoryBlock& destData)
{
    auto& presets = getUserPresetHandler();

    juce::ValueTree v ("ControlData");

    if (auto* expansion = getExpansionHandler().getCurrentExpansion())
        v.setProperty ("CurrentExpansion", expansion->getName(), nullptr);

    presets.processStateManagers (true, v, "Modules");
    presets.processStateManagers (true, v, "MidiAutomation");

    if (! presets.isUsingCustomDataModel())
        rootChain->saveInterfaceValues (v);
    else
        presets.processStateManagers (true, v, "CustomJSON");

    // The connections of a script modulation matrix.
    presets.processStateManagers (true, v, "ModulationMatrix");

    v.setProperty ("MidiChannelFilterData", rootChain->getActiveChannelData()->exportData(), nullptr);
    v.setProperty ("Program", programNumber, nullptr);
    v.setProperty ("HostTempo", getGlobalBPM(), nullptr);
    v.setProperty ("UserPreset", presets.getCurrentlyLoadedFile().getFullPathName(), nullptr);
    v.setProperty ("Version", ProjectInfo::getProductVersion(), nullptr);

    presets.processStateManagers (true, v, "MPEData");

    // The macro slots travel with the host state while the interface offers
    // them in the front end.
    if (hasMacroControlsInFrontEnd())
        rootChain->saveMacrosToValueTree (v);

    juce::MemoryOutputStream out (destData, false);
    v.writeToStream (out);
}

void FrontendProcessor::restoreHostState (const void* data, int sizeInBytes)
{
    // The restore runs with the interface timers active.
    const bool wasSuspensionRequested = suspensionRequested;

    if (wasSuspensionRequested)
    {
        suspensionRequested = false;
        updateGlobalSuspension();
    }

    auto& guard = getKillStateHandler();
    auto& presets = getUserPresetHandler();

    const bool wasRestoring = guard.isRestoringHostState();
    guard.setRestoringHostState (true);

    // However the restore ends, the timers' suspension comes back and the
    // engine plays again.
    const juce::ScopeGuard endOfRestore { [&]
    {
        if (wasSuspensionRequested)
        {
            suspensionRequested = true;
            suspendUpdater.startTimer (suspendDelayMs);
        }

        guard.setRestoringHostState (wasRestoring);
    } };

    // Blocks that start from now on hold still (a block reads the flag
    // before and again after it takes the audio lock); one that holds the
    // lock now ends before any state changes under it.
    {
        LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::AudioLock);
    }

    // The state is restored as a whole; a state that comes before the
    // host's first block (a project opened in the host) keeps that block's
    // events: the all-notes-off that the restore asks for (the MPE switch
    // asks for one in any case) would take their place.
    const auto restore = [&]
    {
        const UserPresetHandler::ScopedInternalPresetLoadSetter internalLoad (this);
        const SampleManager::ScopedPreloadDeferral deferPreloads (getSampleManager());

        auto v = sizeInBytes > 0 ? ValueTreeReader::read (data, (size_t) sizeInBytes) : juce::ValueTree();
        v = presets.applyPreLoadProcessors (v);

        // The expansion the state names becomes current; none when the state
        // names none or one that is not installed.
        {
            auto& expansions = getExpansionHandler();
            const auto name = v.getProperty ("CurrentExpansion", juce::String()).toString();
            auto* expansion = name.isNotEmpty() ? expansions.getExpansionFromName (name) : nullptr;

            if (name.isNotEmpty() && expansion == nullptr)
                writeToConsole ("The expansion " + name.quoted() + " of the restored state is not installed", 1);

            expansions.setCurrentExpansion (expansion, juce::sendNotificationSync);
        }

        programNumber = ValueTreeReader::toInt (v["Program"], 0);

        // The macro slots, while the interface offers them in the front end
        // (the old connections announced as removed, the new ones as added,
        // every slot's value applied again).
        if (hasMacroControlsInFrontEnd())
            rootChain->loadMacrosFromValueTree (v);

        presets.processStateManagers (false, v, "MidiAutomation");

        // The instance's own filter; the machine's setting, which new
        // instances start with, stays as its file says.
        if (const auto channelData = ValueTreeReader::toInt (v["MidiChannelFilterData"], -1); channelData != -1)
            rootChain->getActiveChannelData()->restoreFromData (channelData);

        setGlobalBPM (TempoSyncer::limitTempo (ValueTreeReader::toDouble (v.getProperty ("HostTempo", -1.0), -1.0)));

        presets.processStateManagers (false, v, "Modules");

        // The name is kept for display; saves never follow it out of the
        // user-preset folder (UserPresetHandler::getSaveFileForName).
        if (const auto userPreset = v.getProperty ("UserPreset", juce::String()).toString(); userPreset.isNotEmpty())
            if (juce::File::isAbsolutePath (userPreset))
                presets.setCurrentlyLoadedFile (juce::File (userPreset));

        // A custom data model comes back with the host state only when it
        // was enabled as persistent.
        if (! presets.isUsingCustomDataModel())
            rootChain->restoreInterfaceValues (v.getChildWithName ("InterfaceData"));
        else if (presets.isPersistentCustomState())
            presets.processStateManagers (false, v, "CustomJSON");

        presets.processStateManagers (false, v, "ModulationMatrix");

        presets.processStateManagers (false, v, "MPEData");

        presets.postPostLoadNotification();
    };

    if (guard.isInitialised())
        restore();
    else
        restoreBeforeTheFirstBlock (restore);
}

//==============================================================================
void FrontendProcessor::updateGlobalSuspension()
{
    const auto shouldBeSuspended = suspensionRequested;

    if (shouldBeSuspended == timersSuspended)
        return;

    // A preset load on another thread rebuilds the chains without the
    // iterator lock: the walk waits for the build's end (tried again soon).
    auto& dispatcher = getRootDispatcher();

    if (! dispatcher.tryEnterWalk())
    {
        suspendUpdater.startTimer (30);
        return;
    }

    {
        LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::IteratorLock);
        ProcessorIterator<SuspendableTimer::Manager> iter (rootChain.get());

        while (auto* manager = iter.getNextProcessor())
            manager->suspendStateChanged (shouldBeSuspended);
    }

    dispatcher.exitWalk();

    timersSuspended = shouldBeSuspended;
    getGlobalUIUpdater()->suspendTimer (shouldBeSuspended);
}

void FrontendProcessor::incActiveEditors()
{
    if (numActiveEditors <= 0)
    {
        suspensionRequested = false;
        updateGlobalSuspension();
    }

    ++numActiveEditors;
}

void FrontendProcessor::decActiveEditors()
{
    numActiveEditors = juce::jmax (0, numActiveEditors - 1);

    if (numActiveEditors == 0)
    {
        suspensionRequested = true;
        suspendUpdater.startTimer (suspendDelayMs);
    }
}

void FrontendProcessor::checkAllSampleReferences()
{
    auto& handler = getSampleManager().getProjectHandler();
    const auto sampleFolder = handler.getSubDirectory (FileHandlerBase::Samples);

    juce::StringArray existing;

    for (const auto& f : ChildFiles::findFilesBelow (sampleFolder, juce::File::findFiles))
        existing.add (f.getFullPathName());

    auto& pool = handler.getPoolCollection()->getSampleMapPool();
    juce::String firstProblem;
    int numMaps = 0;
    bool anyPassed = false;

    for (const auto& ref : pool.getListOfAllReferences())
    {
        auto entry = pool.loadFromReference (ref, PoolBase::FindOrLoad);
        auto* tree = entry.getData();

        if (tree == nullptr)
            continue;

        ++numMaps;
        const auto problem = checkSampleMapFiles (this, *tree, sampleFolder, existing);

        if (problem.isEmpty())
            anyPassed = true;
        else if (firstProblem.isEmpty())
            firstProblem = problem;
    }

    const auto found = numMaps == 0 || anyPassed;
    handler.setSamplesFound (found);

    if (found)
        return;

    // Without the folder itself no single sample is to blame: the overlay
    // shows its own text, which asks the user to choose the sample folder.
    if (! sampleFolder.isDirectory())
        sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
    else
        sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, "The sample " + firstProblem + " was not found.");
}

void FrontendProcessor::applySampleAvailability()
{
    // suspendProcessing changes the flag under the callback lock, so a block
    // sees it whole.
    suspendProcessing (! getSampleManager().getProjectHandler().areSamplesFound());

    // The samplers that wait for their samples load now.
    getSampleManager().reloadPendingSamplers();
}

} // namespace vantor
