#include "core/tree/synth/ModulatorSynthChain.h"

#include "core/tree/chains/RemovedModuleDeletion.h"
#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/ProcessorHelpers.h"
#include "core/tree/chains/SynthConstrainers.h"
#include "core/tree/synth/UniformVoiceHandler.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptProcessor.h"

namespace vantor
{

namespace
{

const juce::Identifier packageNameId ("packageName");
const juce::Identifier midiAutomationId ("MidiAutomation");
const juce::Identifier mpeDataId ("MPEData");

// Hands a module the container let go of to the controller, which deletes
// it on the message thread (at once while the controller is being deleted).
void handToControllerForDeletion (Processor* p)
{
    auto* mc = p->getMainController();

    if (auto* guard = mc->getKillStateHandlerIfBuilt())
        guard->callProcessorTreeChange (p, {});
    else
        mc->notifyModuleTreeChange (p, false);
}

} // namespace

//==============================================================================
void ModulatorSynthChain::ModulatorSynthChainHandler::add (Processor* newProcessor, Processor* siblingToInsertBefore)
{
    if (newProcessor == nullptr)
        return;

    auto* synth = dynamic_cast<ModulatorSynth*> (newProcessor);
    auto* mc = chain.getMainController();

    if (synth == nullptr)
    {
        mc->writeToConsole ("\"" + newProcessor->getId() + "\" is not a sound generator and cannot be added to \"" + chain.getId() + "\"",
                            MainController::CodeHandler::Error, &chain);
        handToControllerForDeletion (newProcessor);
        return;
    }

    {
        // The list is read under the lock as well: a removal may change it on
        // the sample-loading thread while a script adds here.
        const ScopedTreeChangeLock sl (chain, chain.isOnAir());

        if (chain.synths.contains (synth))
            return;
    }

    synth->getMatrix().setNumDestinationChannels (chain.getMatrix().getNumSourceChannels());

    if (chain.getLargestBlockSize() > 0)
        synth->prepareToPlay (chain.getSampleRate(), chain.getLargestBlockSize());

    synth->setParentProcessor (&chain);

    {
        const auto isLive = chain.isOnAir();
        ScopedTreeChangeLock sl (chain, isLive);

        const auto siblingIndex = chain.synths.indexOf (dynamic_cast<ModulatorSynth*> (siblingToInsertBefore));
        const auto index = siblingIndex >= 0 ? siblingIndex : chain.synths.size();

        synth->setLiveRecursive (isLive);
        chain.synths.insert (index, synth);
    }

    notifyListeners (ProcessorAdded, synth);
}

void ModulatorSynthChain::ModulatorSynthChainHandler::remove (Processor* processorToBeRemoved, bool deleteProcessor)
{
    auto* synth = dynamic_cast<ModulatorSynth*> (processorToBeRemoved);

    if (synth == nullptr || ! chain.synths.contains (synth))
        return;

    notifyListeners (ProcessorRemoved, synth);

    {
        ScopedTreeChangeLock sl (chain, chain.isOnAir());

        synth->setLiveRecursive (false);
        chain.synths.removeFirstMatchingValue (synth);
    }

    if (deleteProcessor)
        deleteRemovedModule (synth);
}

Processor* ModulatorSynthChain::ModulatorSynthChainHandler::getProcessor (int index)
{
    return chain.synths[index];
}

const Processor* ModulatorSynthChain::ModulatorSynthChainHandler::getProcessor (int index) const
{
    return chain.synths[index];
}

int ModulatorSynthChain::ModulatorSynthChainHandler::getNumProcessors() const
{
    return chain.synths.size();
}

void ModulatorSynthChain::ModulatorSynthChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);

    if (! chain.isRootChain())
    {
        clearAsync (&chain);
        return;
    }

    const auto isLive = chain.isOnAir();

    // The children leave the running tree first, and are deleted under the
    // iterator lock and then the audio lock: their effect chains take both
    // locks again (which a holder takes for nothing) when they empty, live
    // or not, so the iterator lock is never taken while the audio lock alone
    // is held.
    const ScopedTreeChangeLock sl (chain, isLive);

    for (auto* s : chain.synths)
        s->setLiveRecursive (false);

    while (! chain.synths.isEmpty())
        delete chain.synths.removeAndReturn (chain.synths.size() - 1);
}

//==============================================================================
ModulatorSynthChain::ModulatorSynthChain (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      MacroControlBroadcaster (this, mc),
      handler (*this)
{
    finaliseModulationChains();

    setFactoryType (new ModulatorSynthChainFactoryType (numVoices, this));

    getMatrix().allowResizing (true);
    setInternalAttribute (Gain, 1.0f);

    addEditorState (juce::Identifier ("InterfaceShown"));
    setEditorState (BodyShown, false);

    getPitchChain()->setBypassed (true, dispatch::dontSendNotification);

    constrainer = std::make_unique<NoMidiInputConstrainer>();

    if (auto* f = getGainChain()->getFactoryType())
        f->setConstrainer (constrainer.get(), false);

    if (auto* f = getEffectChain()->getFactoryType())
        f->setConstrainer (constrainer.get(), false);

    getEffectChain()->setSendMode();

    updateParameterSlots();

    disableChain (PitchModulationIndex, true);
}

ModulatorSynthChain::~ModulatorSynthChain()
{
    // The macro controls go with this chain: the modules deleted from here
    // on have nothing to leave there.
    if (auto* mc = getMainController(); mc != nullptr && mc->getMacroChain() == this)
        mc->setMacroChain (nullptr);

    handler.clear();

    // The chains outlive this part of the module: they must not keep the
    // constrainer that goes with it.
    if (auto* f = getGainChain()->getFactoryType())
        f->setConstrainer (nullptr, false);

    if (auto* f = getEffectChain()->getFactoryType())
        f->setConstrainer (nullptr, false);

    constrainer.reset();
    setFactoryType (nullptr);
    synths.clear();

    ModulatorSynth::setUniformVoiceHandler (false, nullptr);
    ownedUniformVoiceHandler.reset();
}

bool ModulatorSynthChain::isRootChain() const
{
    auto* mc = const_cast<ModulatorSynthChain*> (this)->getMainController();
    return mc != nullptr && mc->getRootChain() == this;
}

//==============================================================================
Processor* ModulatorSynthChain::getChildProcessor (int index)
{
    if (index < numInternalChains)
        return ModulatorSynth::getChildProcessor (index);

    return synths[index - numInternalChains];
}

const Processor* ModulatorSynthChain::getChildProcessor (int index) const
{
    return const_cast<ModulatorSynthChain*> (this)->getChildProcessor (index);
}

int ModulatorSynthChain::getNumChildProcessors() const
{
    return numInternalChains + synths.size();
}

void ModulatorSynthChain::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    for (auto* s : synths)
        s->prepareToPlay (sampleRate, samplesPerBlock);

    if (ownedUniformVoiceHandler != nullptr)
        ownedUniformVoiceHandler->rebuildChildRecords();
}

void ModulatorSynthChain::numSourceChannelsChanged()
{
    const auto numChannels = getMatrix().getNumSourceChannels();

    if (isRootChain())
        getMainController()->setNumRenderChannels (numChannels);

    for (auto* s : synths)
        s->getMatrix().setNumDestinationChannels (numChannels);

    ModulatorSynth::numSourceChannelsChanged();
}

//==============================================================================
int ModulatorSynthChain::getNumActiveVoices() const
{
    int n = 0;

    for (auto* s : synths)
        n += s->getNumActiveVoices();

    return n;
}

void ModulatorSynthChain::filterIncomingEvents (VantorEventBuffer& events)
{
    if (channelFilter.areAllChannelsEnabled() || ! isRootChain())
        return;

    VantorEventBuffer::Iterator iter (events);

    while (auto* e = iter.getNextEventPointer())
        if (! channelFilter.acceptsChannel (e->getChannel()))
            e->ignoreEvent (true);
}

void ModulatorSynthChain::renderNextBlockWithModulators (juce::AudioSampleBuffer& outputBuffer, const VantorEventBuffer& inputEvents)
{
    if (isRenderBypassed())
        return;

    const DebugLogger::ScopedPerformanceWarning warning (this, DebugLogger::Location::SynthChainRendering);

    // The buffers hold at most the prepared block: a longer block renders as
    // far as they reach, an unprepared container renders nothing.
    const auto numSamples = juce::jmin (outputBuffer.getNumSamples(), juce::jmax (0, getLargestBlockSize()));

    if (numSamples <= 0)
        return;

    clearInternalBuffer();
    prepareBlockEvents (inputEvents, numSamples);

    if (ownedUniformVoiceHandler != nullptr)
        ownedUniformVoiceHandler->processEventBuffer (inputEvents);

    auto& internalBuffer = getInternalBuffer();
    // Cleared above, so nothing needs keeping: this way the buffer only takes
    // the block's length inside what prepareToPlay allocated (keeping the
    // content would reallocate whenever a block is longer than the last one).
    internalBuffer.setSize (getMatrix().getNumSourceChannels(), numSamples, false, false, true);

    auto& events = getEventBuffer();

    for (auto* s : synths)
        if (! s->isRenderBypassed())
            s->renderNextBlockWithModulators (internalBuffer, events);

    // The container has no voices: only its own chains see controllers and
    // the pitch wheel.
    for (int i = 0; i < events.getNumUsed(); ++i)
    {
        const auto e = events.getEvent (i);

        if (! e.isIgnored() && (e.getType() == VantorEvent::Type::Controller || e.getType() == VantorEvent::Type::PitchBend))
            handleVantorEvent (e);
    }

    getModulationChains()[GainEntry].calculateMonophonicModulationValues (0, numSamples);
    postVoiceRendering (0, numSamples);

    getEffectChain()->renderMasterEffects (internalBuffer);

    addToOutput (internalBuffer, outputBuffer, numSamples);

    outputBuffer.setNotClear();

    getMatrix().handleDisplayValues (internalBuffer, outputBuffer, true);
    calculateOutputPeaks (numSamples);

    if (ownedUniformVoiceHandler != nullptr)
        ownedUniformVoiceHandler->cleanupAfterBlock();
}

void ModulatorSynthChain::resetAllVoices()
{
    for (auto* s : synths)
        s->resetAllVoices();

    // Every master effect back to its own bypass state, tails cleared, no
    // tail countdown.
    getEffectChain()->finishTail();
}

void ModulatorSynthChain::killAllVoices()
{
    for (auto* s : synths)
        s->killAllVoices();

    getEffectChain()->fadeOutMasterEffects();
}

bool ModulatorSynthChain::hasActiveVoicesOrTail()
{
    if (isRenderBypassed())
        return false;

    for (auto* s : synths)
        if (s->hasActiveVoicesOrTail())
            return true;

    return getEffectChain()->isTailActive();
}

bool ModulatorSynthChain::hasActiveVoices() const
{
    return const_cast<ModulatorSynthChain*> (this)->hasActiveVoicesOrTail();
}

void ModulatorSynthChain::setUniformVoiceHandler (bool enabled, UniformVoiceHandler* newHandler)
{
    const auto passOn = [this, enabled] (UniformVoiceHandler* h)
    {
        ModulatorSynth::setUniformVoiceHandler (enabled, h);

        for (auto* s : synths)
            s->setUniformVoiceHandler (enabled, h);
    };

    if (newHandler != nullptr)
    {
        passOn (newHandler);
        return;
    }

    // The call that starts here builds the table (its walk takes its own
    // lock) before the audio lock is taken.
    std::unique_ptr<UniformVoiceHandler> created (enabled ? new UniformVoiceHandler (this) : nullptr);

    // The audio thread reads the table through the generators' references:
    // the table is swapped, the references follow and the old table is
    // deleted while no block renders.
    LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, true);

    ownedUniformVoiceHandler.swap (created);

    // The old table goes with the notes it served.
    getMainController()->setAllNotesOffPending();

    passOn (ownedUniformVoiceHandler.get());
    created.reset();
}

//==============================================================================
juce::ValueTree ModulatorSynthChain::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();

    if (! isRootChain())
        return v;

    v.setProperty (packageNameId, packageName, nullptr);
    saveMacrosToValueTree (v);

    auto& automation = const_cast<ModulatorSynthChain*> (this)->getMainController()->getMidiControlAutomationHandler();
    v.addChild (automation.exportAsValueTree(), -1, nullptr);
    v.addChild (automation.getMPEData().exportAsValueTree(), -1, nullptr);

    return v;
}

void ModulatorSynthChain::restoreFromValueTree (const juce::ValueTree& v)
{
    packageName = v.getProperty (packageNameId, juce::String()).toString();

    ModulatorSynth::restoreFromValueTree (v);

    // The controller-wide state travels with the root only: restoring a
    // nested container (whose tree never holds it) must not wipe the MIDI
    // automation or switch MPE off. Macro controls are restored by the
    // preset loading.
    if (! isRootChain())
        return;

    auto* mc = getMainController();
    auto& automation = mc->getMidiControlAutomationHandler();

    if (! mc->isBuildingModules())
    {
        const auto automationTree = v.getChildWithName (midiAutomationId);
        automation.restoreFromValueTree (automationTree.isValid() ? automationTree : juce::ValueTree (midiAutomationId));
    }

    // A tree without "MPEData" switches MPE off. A present "MPEData" is
    // restored by the controller's state managers (user presets, the host
    // state and the front end's start-up build), not here: restoring it
    // switches MPE with a request for an all-notes-off, which would cut the
    // first notes after every module restore.
    if (! v.getChildWithName (mpeDataId).isValid())
        automation.getMPEData().clear();
}

//==============================================================================
void ModulatorSynthChain::reset()
{
    // The three chains are taken offline with everything below them; the
    // child generators are only removed. Every removed module goes to the
    // controller, which tells its delete listeners and deletes it.
    if (auto* midi = getMidiProcessorChain())
        midi->getHandler()->clearAsync (midi);

    if (auto* gainChain = getGainChain())
        gainChain->getHandler()->clearAsync (gainChain);

    if (auto* fx = getEffectChain())
        fx->getHandler()->clearAsync (fx);

    handler.clearAsync (nullptr);

    // The instance's deletion empties the tree and then deletes the chain:
    // its defaults (and the widgets' messages about them) would be set for
    // nothing.
    if (getMainController()->isDeletionPending())
        return;

    getMatrix().resetToDefault();
    getMatrix().setNumSourceChannels (2);

    setIconColour (juce::Colour (highlightColour));

    setUniformVoiceHandler (false, nullptr);

    for (int i = 0; i < getNumInternalChains(); ++i)
        if (auto* c = getChildProcessor (i))
            c->setEditorState (Visible, false);

    for (int i = 0; i < numModulatorSynthParameters; ++i)
        setInternalAttribute (i, getDefaultValue (i));

    clearAllMacroControls();

    for (int i = 0; i < getNumParameters(); ++i)
        setInternalAttribute (i, getDefaultValue (i));

    sendOtherChangeMessage (2, dispatch::sendNotificationAsync);
}

namespace
{

// The script MIDI processors of the root's MIDI chain that are the
// plug-in's interface, in chain order.
juce::Array<JavascriptMidiProcessor*> getFrontInterfaces (ModulatorSynthChain& root)
{
    juce::Array<JavascriptMidiProcessor*> found;

    if (auto* chain = root.getMidiProcessorChain())
        for (int i = 0; i < chain->getHandler()->getNumProcessors(); ++i)
            if (auto* p = dynamic_cast<JavascriptMidiProcessor*> (chain->getHandler()->getProcessor (i)))
                if (p->isFrontInterface() && p->getScriptingContent() != nullptr)
                    found.add (p);

    return found;
}

} // namespace

void ModulatorSynthChain::saveInterfaceValues (juce::ValueTree& parentTree)
{
    juce::ValueTree interfaceData ("InterfaceData");

    for (auto* p : getFrontInterfaces (*this))
    {
        auto values = p->getScriptingContent()->exportAsValueTree();
        values.setProperty ("Processor", p->getId(), nullptr);
        interfaceData.appendChild (values, nullptr);
    }

    parentTree.addChild (interfaceData, -1, nullptr);
}

void ModulatorSynthChain::restoreInterfaceValues (const juce::ValueTree& interfaceDataTree)
{
    // A processor without an entry restores its defaults. Under the script
    // lock, as the content's other restores: a compilation that runs is
    // waited for.
    for (auto* p : getFrontInterfaces (*this))
    {
        const auto values = interfaceDataTree.getChildWithProperty ("Processor", p->getId());
        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);

        try
        {
            p->getScriptingContent()->restoreAllControlsFromPreset (values);
        }
        catch (const juce::String&)
        {
            // A control callback's error ends this restore; the others go on.
        }
    }
}

void ModulatorSynthChain::compileAllScripts()
{
    // Every scripted module of the tree, in tree order. Each compilation
    // takes its content's values and watcher in hand itself (it runs at once
    // before the engine runs, else on the script thread). No module holds
    // runtime targets yet, so there is nothing to reconnect.
    ProcessorIterator<Processor> it (this);

    while (auto* p = it.getNextProcessor())
        if (auto* scripted = dynamic_cast<JavascriptProcessor*> (p))
            scripted->compileScript();
}

} // namespace vantor
