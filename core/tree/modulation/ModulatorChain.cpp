/*
 * Keeps the modulators of one chain and combines their values for each voice. The handler changes
 * the chain's lists under the tree-change lock and its own list lock, and holds separate lists of
 * the modulators that are not bypassed. The voice methods work from those active lists: startVoice
 * starts the voice-start modulators, stores their combined value, then starts the envelopes and
 * returns the per-voice result, while the monophonic part is kept apart in a member. GainMode
 * multiplies the terms, PanMode adds them, and the remaining modes raise two to their sum. One
 * listener object for each modulator carries bypass changes into the active lists.
 */
#include "core/tree/modulation/ModulatorChain.h"

#include "core/tree/chains/ModuleFactoryTypes.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/controller/MainController.h"
#include "ui/infrastructure/dispatch/ProcessorDispatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace vantor
{

namespace
{

// Suspends the host's processing while it lives, when the controller is the
// plug-in's audio processor, and leaves the suspension as it found it (a
// suspension that was already set, e.g. for missing samples, stays set).
class ScopedHostSuspension
{
public:
    explicit ScopedHostSuspension (MainController* mc)
        : processor (dynamic_cast<juce::AudioProcessor*> (mc))
    {
        if (processor != nullptr)
        {
            // Read before suspendProcessing (true) overwrites it; otherwise the destructor would
            // have no earlier state to restore and could leave the host suspended.
            wasSuspended = processor->isSuspended();
            processor->suspendProcessing (true);
        }
    }

    ~ScopedHostSuspension()
    {
        if (processor != nullptr)
            processor->suspendProcessing (wasSuspended);
    }

private:
    juce::AudioProcessor* const processor;
    bool wasSuspended = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedHostSuspension)
};

// (i * value + 1 - i) in GainMode; (2 value - 1 when bipolar, else value) * i
// in the other modes.
float gainTerm (float intensity, float value) noexcept
{
    // Intensity blends between 1 (no effect) and the value: intensity 0.5 with value 0.2 gives 0.1
    // + 1 - 0.5 = 0.6. Intensity 0 gives 1, which leaves a product unchanged.
    return intensity * value + 1.0f - intensity;
}

float offsetTerm (const Modulation& m, float intensity, float value) noexcept
{
    // A bipolar value of 0.5 is the neutral middle. Value 0.75 at intensity 2 gives (1.5 - 1) * 2
    // = 1 when bipolar, and 1.5 when not.
    return (m.isBipolar() ? 2.0f * value - 1.0f : value) * intensity;
}

} // namespace

//==============================================================================
class ModulatorChain::ModulatorChainHandler::BypassConnection : public Processor::BypassListener
{
public:
    BypassConnection (ModulatorChainHandler& h, Modulator& m)
        : Processor::BypassListener (m.getMainController()->getRootDispatcher(), &h),
          handler (h),
          modulator (&m)
    {
        m.addBypassListener (this, dispatch::sendNotificationSync);
    }

    ~BypassConnection() override
    {
        // The weak reference is null once the modulator has been deleted, so a connection that
        // outlives its modulator has nothing to deregister from.
        if (auto* m = modulator.get())
            m->removeBypassListener (this);
    }

    void bypassStateChanged (Processor* p, bool bypassed) override
    {
        handler.bypassStateChanged (p, bypassed);
    }

    Processor* getModulator() const { return modulator.get(); }

private:
    ModulatorChainHandler& handler;
    juce::WeakReference<Processor> modulator;
};

//==============================================================================
ModulatorChain::ModulatorChainHandler::ModulatorChainHandler (ModulatorChain& c)
    : tableValueConverter ([] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; }),
      chain (c)
{
}

ModulatorChain::ModulatorChainHandler::~ModulatorChainHandler()
{
    // Connections hold a plain reference to this handler, so they must end while its lock and
    // lists still exist.
    bypassConnections.clear();
}

void ModulatorChain::ModulatorChainHandler::add (Processor* newProcessor, Processor* siblingToInsertBefore)
{
    // A modulator that is already in the chain is ignored, which keeps the lists free of
    // duplicates. A processor that is no modulator casts to nullptr, is not found in the list and
    // goes on to the error below.
    if (newProcessor == nullptr || chain.allModulators.contains (dynamic_cast<Modulator*> (newProcessor)))
        return;

    auto* mc = chain.getMainController();
    auto* m = dynamic_cast<Modulator*> (newProcessor);
    auto* voiceStart = dynamic_cast<VoiceStartModulator*> (newProcessor);
    // The kinds are tried in a fixed order, so at most one of the three pointers is set and the
    // module enters exactly one typed list.
    auto* envelope = voiceStart == nullptr ? dynamic_cast<EnvelopeModulator*> (newProcessor) : nullptr;
    auto* timeVariant = voiceStart == nullptr && envelope == nullptr ? dynamic_cast<TimeVariantModulator*> (newProcessor) : nullptr;

    if (m == nullptr || (voiceStart == nullptr && envelope == nullptr && timeVariant == nullptr))
    {
        mc->writeToConsole ("\"" + newProcessor->getId() + "\" is not a modulator and cannot be added to the modulator chain \""
                                + chain.getId() + "\"",
                            MainController::CodeHandler::Error, &chain);
        // Gives the refused module up through the same call that remove and clear use, so the
        // caller must not count on newProcessor after add returns.
        mc->notifyModuleTreeChange (newProcessor, false);
        return;
    }

    // Lives until add returns, so it also covers the early return for missing memory and the
    // notifications at the end.
    ScopedHostSuspension suspension (mc);

    const auto colour = chain.getColour();
    m->setColour (colour);

    // The base setColour hands children 80 % of the alpha. This loop then gives the chains
    // directly inside the module the full colour, so the fading starts one level further down.
    for (int i = 0; i < m->getNumChildProcessors(); ++i)
        if (auto* childChain = dynamic_cast<ModulatorChain*> (m->getChildProcessor (i)))
            childChain->setColour (colour);

    if (auto* factory = chain.getFactoryType())
        m->setConstrainerForAllInternalChains (factory->getConstrainer());

    // In a chain that is not initialised yet there is no sample rate to pass on; envelopes and
    // time-variant modulators then get theirs from the chain's own prepareToPlay.
    if (chain.isInitialised())
        m->prepareToPlay (chain.getSampleRate(), chain.blockSize);

    // A module made from the generator's first voice count while the
    // generator has grown since gets states for every voice (it is not on
    // air yet); its voice amount is the count the generator plays with now
    // (the chain's states may be for a larger one it had before). When
    // their memory is not there, the module is not added (it could not
    // serve every voice): the chain stays as it was, and the module goes as
    // a refused one does.
    if (! Processor::prepareVoiceStatesInTree (*m, chain.getNumVoices()))
    {
        Processor::prepareVoiceStatesInTree (*m, 0);
        mc->writeToConsole ("Not enough memory for the " + juce::String (chain.getNumVoices()) + " voices of \"" + chain.getId()
                                + "\": \"" + m->getId() + "\" not added",
                            MainController::CodeHandler::Error, &chain);
        mc->notifyModuleTreeChange (m, false);
        return;
    }

    Processor::commitVoiceStatesInTree (*m, chain.getVoiceAmount());

    // Connected before the module is in the list. A bypass change told in between is dropped by
    // bypassStateChanged, because the module is not found there, but the isBypassed test below
    // runs under the list lock and picks up the new state.
    bypassConnections.push_back (std::make_unique<BypassConnection> (*this, *m));

    // An index of -1 makes juce::Array::insert append. The same happens for a sibling that is not
    // in this chain, since indexOf answers -1 for it.
    const auto insertIndex = siblingToInsertBefore != nullptr ? chain.allModulators.indexOf (dynamic_cast<Modulator*> (siblingToInsertBefore))
                                                              : -1;

    m->setParentProcessor (&chain);

    {
        // The tree-change lock comes first and the list lock second, as in remove and clear.
        // Taking them in the opposite order in one place could deadlock against the others.
        ScopedTreeChangeLock sl (chain, chain.isOnAir());

        m->setLiveRecursive (chain.isOnAir());

        const juce::ScopedLock ll (listLock);

        if (voiceStart != nullptr)
            chain.voiceStartModulators.add (voiceStart);
        else if (envelope != nullptr)
            chain.envelopeModulators.add (envelope);
        else
            chain.timeVariantModulators.add (timeVariant);

        chain.allModulators.insert (insertIndex, m);

        // A module that arrives bypassed is not rendered until it is switched
        // on.
        if (! m->isBypassed())
            addToActiveLists (m);

        checkActiveState();
    }

    // Script modulators start compiling here once script processors exist;
    // modulators with tables get their value texts here once tables exist.

    chain.sendOtherChangeMessage (3, dispatch::sendNotificationAsync);

    // Sent after both locks are released, so listeners do not run while the chain is locked.
    notifyListeners (ProcessorAdded, m);
}

void ModulatorChain::ModulatorChainHandler::remove (Processor* p, bool deleteModulator)
{
    auto* m = dynamic_cast<Modulator*> (p);

    if (m == nullptr || ! chain.allModulators.contains (m))
        return;

    // Listeners are told while the module is still in the chain and can be looked up. The
    // post-event call at the end comes when it is gone, and therefore passes nullptr.
    notifyListeners (ProcessorRemoved, m);

    {
        ScopedTreeChangeLock sl (chain, chain.isOnAir());

        m->setLiveRecursive (false);

        // Outside the list lock: ending the connection waits for a bypass
        // change that is being told on another thread, and that one waits
        // for the list lock.
        disconnect (m);

        const juce::ScopedLock ll (listLock);
        removeFromActiveLists (m);

        chain.allModulators.removeFirstMatchingValue (m);

        // The false argument takes the module out without deleting it. With deleteModulator set it
        // then goes to the controller; otherwise it stays alive and is the caller's to deal with.
        if (auto* vs = dynamic_cast<VoiceStartModulator*> (m))
            chain.voiceStartModulators.removeObject (vs, false);
        else if (auto* env = dynamic_cast<EnvelopeModulator*> (m))
            chain.envelopeModulators.removeObject (env, false);
        else if (auto* tv = dynamic_cast<TimeVariantModulator*> (m))
            chain.timeVariantModulators.removeObject (tv, false);

        checkActiveState();
    }

    if (deleteModulator)
        chain.getMainController()->notifyModuleTreeChange (m, false);

    notifyPostEventListeners (ProcessorRemoved, nullptr);
}

Processor* ModulatorChain::ModulatorChainHandler::getProcessor (int index)
{
    // juce::Array answers nullptr for an index out of range, so a caller needs no bounds check but
    // must test the result.
    return chain.allModulators[index];
}

const Processor* ModulatorChain::ModulatorChainHandler::getProcessor (int index) const
{
    return chain.allModulators[index];
}

int ModulatorChain::ModulatorChainHandler::getNumProcessors() const
{
    return chain.allModulators.size();
}

void ModulatorChain::ModulatorChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);

    // A copy of the pointers, because the modules are handed to the controller only after the
    // locks are released, and by then the chain's own lists are empty.
    juce::Array<Modulator*> removed;

    {
        ScopedTreeChangeLock sl (chain, chain.isOnAir());

        // First, outside the list lock (see remove).
        bypassConnections.clear();

        const juce::ScopedLock ll (listLock);

        activeVoiceStart.clear();
        activeTimeVariant.clear();
        activePolyEnvelopes.clear();
        activeAll.clear();
        activeMonoEnvelopes.clear();

        // Every active list has just been emptied, so the flags can be set directly; there is
        // nothing to test or sort with checkActiveState.
        for (auto* flag : { &hasVoiceStart, &hasPolyEnvelopes, &hasTimeVariant, &hasMonoEnvelopes, &hasAny })
            flag->store (false, std::memory_order_release);

        removed = chain.allModulators;
        chain.allModulators.clear();

        chain.voiceStartModulators.clear (false);
        chain.envelopeModulators.clear (false);
        chain.timeVariantModulators.clear (false);

        for (auto* m : removed)
            m->setLiveRecursive (false);
    }

    for (auto* m : removed)
        chain.getMainController()->notifyModuleTreeChange (m, false);
}

void ModulatorChain::ModulatorChainHandler::bypassStateChanged (Processor* p, bool bypassed)
{
    auto* m = dynamic_cast<Modulator*> (p);

    if (m == nullptr)
        return;

    {
        // Adding and removing resize the chain's list under this lock.
        const juce::ScopedLock ll (listLock);

        // A change may arrive after remove has taken the module out. Without this test it would
        // put a pointer back into the active lists that the chain no longer holds.
        if (! chain.allModulators.contains (m))
            return;

        if (bypassed)
        {
            removeFromActiveLists (m);

            if (dynamic_cast<EnvelopeModulator*> (m) != nullptr)
                requestAllNotesOff();
        }
        else
        {
            // Requested before the envelope joins the active lists. In the other order a block
            // could start in between and render held voices through an envelope that was never
            // started for them.
            if (dynamic_cast<EnvelopeModulator*> (m) != nullptr)
                requestAllNotesOff();

            addToActiveLists (m);
        }

        checkActiveState();
    }

    // Bypassing leaves allModulators as it is; the order event is used here to tell listeners that
    // the set of rendered modulators changed. It is sent after the list lock is released.
    notifyListeners (ProcessorOrderChanged, m);
}

// Brings the active lists in line with the module's current flags without telling listeners or
// requesting an all-notes-off, unlike bypassStateChanged. Because addToActiveLists looks at the
// monophonic flag again, this also moves an envelope whose flag has changed to the right list.
void ModulatorChain::ModulatorChainHandler::updateActiveState (Modulator* m)
{
    if (m == nullptr)
        return;

    const juce::ScopedLock ll (listLock);

    if (! chain.allModulators.contains (m))
        return;

    if (m->isBypassed())
        removeFromActiveLists (m);
    else
        addToActiveLists (m);

    checkActiveState();
}

// Expects the caller to hold listLock, and has to follow every change to the active lists, or the
// flags would still describe the old content.
void ModulatorChain::ModulatorChainHandler::checkActiveState()
{
    hasVoiceStart.store (! activeVoiceStart.isEmpty(), std::memory_order_release);
    hasPolyEnvelopes.store (! activePolyEnvelopes.isEmpty(), std::memory_order_release);
    hasTimeVariant.store (! activeTimeVariant.isEmpty(), std::memory_order_release);
    hasMonoEnvelopes.store (! activeMonoEnvelopes.isEmpty(), std::memory_order_release);
    hasAny.store (! activeAll.isEmpty(), std::memory_order_release);

    // A module that is switched back on may land behind those that stayed active: with A, B and C
    // in the chain, toggling B could leave A, C, B. Sorting by allModulators restores A, B, C,
    // which is also the order in which handleVantorEvent visits them.
    const auto& order = chain.allModulators;
    activeVoiceStart.sortBy (order);
    activeTimeVariant.sortBy (order);
    activePolyEnvelopes.sortBy (order);
    activeAll.sortBy (order);
}

void ModulatorChain::ModulatorChainHandler::addToActiveLists (Modulator* m)
{
    // A failed add can mean that the module is already there or that the list is full. The
    // contains test separates the two, so a repeated update of an active module reports no error.
    if (! activeAll.add (m) && ! activeAll.contains (m))
        reportFullList (m, "active modulators");

    if (auto* vs = dynamic_cast<VoiceStartModulator*> (m))
    {
        if (! activeVoiceStart.add (vs) && ! activeVoiceStart.contains (vs))
            reportFullList (m, "active voice-start modulators");
    }
    else if (auto* env = dynamic_cast<EnvelopeModulator*> (m))
    {
        auto& target = env->isMonophonic() ? activeMonoEnvelopes : activePolyEnvelopes;
        auto& other = env->isMonophonic() ? activePolyEnvelopes : activeMonoEnvelopes;

        // The monophonic flag may have changed since the envelope was last added. Left in the
        // other list as well, it would be applied both per voice and monophonically.
        other.remove (env);

        if (! target.add (env) && ! target.contains (env))
            reportFullList (m, "active envelopes");
    }
    else if (auto* tv = dynamic_cast<TimeVariantModulator*> (m))
    {
        if (! activeTimeVariant.add (tv) && ! activeTimeVariant.contains (tv))
            reportFullList (m, "active time-variant modulators");
    }
}

void ModulatorChain::ModulatorChainHandler::removeFromActiveLists (Modulator* m)
{
    activeAll.remove (m);

    if (auto* vs = dynamic_cast<VoiceStartModulator*> (m))
    {
        activeVoiceStart.remove (vs);
    }
    else if (auto* env = dynamic_cast<EnvelopeModulator*> (m))
    {
        // Taken out of both lists, since the current flag does not tell which one the envelope was
        // put into earlier.
        activePolyEnvelopes.remove (env);
        activeMonoEnvelopes.remove (env);
    }
    else if (auto* tv = dynamic_cast<TimeVariantModulator*> (m))
    {
        activeTimeVariant.remove (tv);
    }
}

void ModulatorChain::ModulatorChainHandler::disconnect (Processor* m)
{
    for (auto it = bypassConnections.begin(); it != bypassConnections.end(); ++it)
    {
        if ((*it)->getModulator() == m)
        {
            // Erasing invalidates the iterator, so the loop must end here. One match is enough:
            // add refuses duplicates, so a modulator has a single connection.
            bypassConnections.erase (it);
            return;
        }
    }
}

void ModulatorChain::ModulatorChainHandler::reportFullList (Modulator* m, const char* what)
{
    chain.getMainController()->writeToConsole ("The modulator chain \"" + chain.getId() + "\" has no room for more " + what
                                                   + ": \"" + m->getId() + "\" is not rendered",
                                               MainController::CodeHandler::Error, &chain);
}

void ModulatorChain::ModulatorChainHandler::requestAllNotesOff()
{
    // Voices started with or without the envelope would keep its old state:
    // the next block starts with an all-notes-off.
    if (auto* mc = chain.getMainController())
        mc->setAllNotesOffPending();
}

//==============================================================================
ModulatorChain::ModulatorChain (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m, Processor* parentProcessor)
    : Modulation (m),
      EnvelopeModulator (mc, id, numVoices, m),
      handler (*this),
      parent (parentProcessor)
{
    // The envelope base's "Monophonic" and "Retrigger" are no parameters of
    // a chain.
    parameterNames.clear();

    setMode (m, juce::dontSendNotification);

    std::fill (std::begin (constantVoiceValues), std::end (constantVoiceValues), 1.0f);

    setEditorState (Visible, false);
}

ModulatorChain::~ModulatorChain()
{
    // The modulators leave the chain before its lists go: the chain is taken
    // offline under the iterator and audio locks (while it is live) and each
    // modulator is handed to the controller, which deletes it later (at
    // once while the controller itself is being deleted). No render or tree
    // walk on another thread meets a chain whose lists are being destroyed.
    handler.clearAsync (this);
    handler.bypassConnections.clear();
}

juce::Colour ModulatorChain::getColour() const
{
    // 0 stands for a colour that was never set, so fully transparent black counts as unset too.
    // The fallback depends on the mode.
    if (getStoredColour() != 0)
        return juce::Colour (getStoredColour());

    return getMode() == GainMode ? juce::Colour (190, 149, 44) : juce::Colour (117, 89, 164);
}

void ModulatorChain::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);
    // Kept for add, which prepares modules that arrive later with the same block size.
    blockSize = samplesPerBlock;

    // Runs through the full typed lists instead of the active ones, so a bypassed module is
    // already prepared when it is switched on.
    for (auto* env : envelopeModulators)
        env->prepareToPlay (sampleRate, samplesPerBlock);

    for (auto* tv : timeVariantModulators)
        tv->prepareToPlay (sampleRate, samplesPerBlock);
}

void ModulatorChain::resetVoiceModulation (bool skip, int voiceIndex)
{
    if (! hasActiveEnvelopes())
        return;

    const auto& poly = handler.getActivePolyEnvelopes();
    const auto& mono = handler.getActiveMonophonicEnvelopes();

    for (int i = 0; i < poly.size(); ++i)
        poly[i]->resetVoiceModulation (skip, voiceIndex);

    for (int i = 0; i < mono.size(); ++i)
        mono[i]->resetVoiceModulation (skip, voiceIndex);
}

//==============================================================================
void ModulatorChain::installFactoryType (Modulation::Mode m)
{
    // A factory type is made for one mode and one voice amount, so a new one is installed whenever
    // the mode or the voice-start restriction is set.
    if (voiceStartOnly)
        setFactoryType (new VoiceStartModulatorFactoryType (getVoiceAmount(), (int) m, parent.get()));
    else
        setFactoryType (new ModulatorChainFactoryType (getVoiceAmount(), (int) m, parent.get()));
}

void ModulatorChain::setMode (Modulation::Mode newMode, juce::NotificationType n)
{
    // Has to come before the early return: the constructor calls setMode with the mode its base
    // already holds and still needs a factory type.
    installFactoryType (newMode);

    if (newMode == getMode())
        return;

    setModeInternal (newMode, n);

    // Includes bypassed modulators, so one that is switched on later already has the mode by which
    // the chain combines its value.
    for (auto* m : allModulators)
        if (auto* modulation = dynamic_cast<Modulation*> (m))
            modulation->setMode (newMode, n);
}

void ModulatorChain::setVoiceStartOnly (bool shouldBeVoiceStartOnly)
{
    voiceStartOnly = shouldBeVoiceStartOnly;
    installFactoryType (getMode());
}

//==============================================================================
bool ModulatorChain::isValidVoice (int voiceIndex) const noexcept
{
    // Keeps the index inside activeVoices and constantVoiceValues. With 16 voices and a larger
    // maxVoices, 0 to 15 pass, while -1 and 16 are refused.
    return juce::isPositiveAndBelow (voiceIndex, juce::jmin (getNumVoices(), maxVoices));
}

// Starts the voice in all active voice-start modulators and envelopes and returns its polyphonic
// start value. In GainMode that value begins with the voice-start product; in the other modes it
// is built from the envelopes alone, and the voice-start part is read through
// getStoredConstantVoiceValue. An invalid index starts nothing and gets the neutral value.
float ModulatorChain::startVoice (int voiceIndex)
{
    if (! isValidVoice (voiceIndex))
        return getNeutralValue();

    activeVoices.set ((size_t) voiceIndex);
    setLastStartedVoice (voiceIndex);

    const auto& voiceStartList = handler.getActiveVoiceStartModulators();

    // These go first, because getConstantVoiceValue below reads the value each of them holds for
    // this voice.
    for (int i = 0; i < voiceStartList.size(); ++i)
        voiceStartList[i]->startVoice (voiceIndex);

    const auto c = getConstantVoiceValue (voiceIndex);
    constantVoiceValues[voiceIndex] = c;
    setDisplayValue (1, c);

    const auto mode = getMode();
    const auto& poly = handler.getActivePolyEnvelopes();
    const auto& mono = handler.getActiveMonophonicEnvelopes();

    if (mode == GainMode)
    {
        // With c = 0.8 and one envelope of intensity 0.5 that starts at 0, the term is 0.5 and the
        // voice starts at 0.4.
        auto r = c;
        monophonicEnvelopeStartValue = 1.0f;

        for (int i = 0; i < poly.size(); ++i)
        {
            auto* env = poly[i];
            const auto s = env->startVoice (voiceIndex);
            env->setLastStartedVoice (voiceIndex);
            r *= gainTerm (env->getIntensity(), s);
        }

        // Monophonic envelopes are shared by the voices, so their product stays out of the
        // returned value. The member holds the result of the latest voice start only.
        for (int i = 0; i < mono.size(); ++i)
        {
            auto* env = mono[i];
            const auto s = env->startVoice (voiceIndex);
            env->setLastStartedVoice (voiceIndex);
            monophonicEnvelopeStartValue *= gainTerm (env->getIntensity(), s);
        }

        return r;
    }

    // Offsets add up from 0, so a chain without active envelopes contributes nothing here.
    float r = 0.0f, monoSum = 0.0f;

    for (int i = 0; i < poly.size(); ++i)
    {
        auto* env = poly[i];
        const auto s = env->startVoice (voiceIndex);
        env->setLastStartedVoice (voiceIndex);
        r += offsetTerm (*env, env->getIntensity(), s);
    }

    for (int i = 0; i < mono.size(); ++i)
    {
        auto* env = mono[i];
        const auto s = env->startVoice (voiceIndex);
        env->setLastStartedVoice (voiceIndex);
        monoSum += offsetTerm (*env, env->getIntensity(), s);
    }

    if (mode == PanMode)
    {
        monophonicEnvelopeStartValue = monoSum;
        return r;
    }

    // The monophonic terms are octaves like the polyphonic ones.
    monophonicEnvelopeStartValue = std::exp2 (monoSum);
    // Turns the octave sum into a factor: 1 gives 2, -1 gives 0.5, and an empty sum gives 1.
    return std::exp2 (r);
}

void ModulatorChain::stopVoice (int voiceIndex)
{
    // Without polyphonic envelopes isPlaying answers from this bit, so the voice counts as
    // finished at once. With them, the envelopes decide how long it goes on.
    if (isValidVoice (voiceIndex))
        activeVoices.reset ((size_t) voiceIndex);

    const auto& poly = handler.getActivePolyEnvelopes();
    const auto& mono = handler.getActiveMonophonicEnvelopes();

    for (int i = 0; i < poly.size(); ++i)
        poly[i]->stopVoice (voiceIndex);

    for (int i = 0; i < mono.size(); ++i)
        mono[i]->stopVoice (voiceIndex);
}

bool ModulatorChain::prepareVoiceStates (int n)
{
    // The active-voice set holds every voice a chain can have.
    return EnvelopeModulator::prepareVoiceStates (juce::jmin (n, maxVoices));
}

void ModulatorChain::allNotesOff()
{
    if (! hasVoiceModulators())
        return;

    for (int i = 0; i < getNumVoices(); ++i)
        stopVoice (i);
}

void ModulatorChain::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    const auto& poly = handler.getActivePolyEnvelopes();
    const auto& mono = handler.getActiveMonophonicEnvelopes();

    for (int i = 0; i < poly.size(); ++i)
        poly[i]->reset (voiceIndex);

    for (int i = 0; i < mono.size(); ++i)
        mono[i]->reset (voiceIndex);
}

bool ModulatorChain::isPlaying (int voiceIndex) const
{
    if (isBypassed())
        return false;

    if (handler.hasActivePolyEnvelopes())
    {
        const auto& poly = handler.getActivePolyEnvelopes();

        // All polyphonic envelopes must still be playing: with two of them, one that has finished
        // ends the voice even if the other is in its release. Monophonic envelopes are not asked.
        for (int i = 0; i < poly.size(); ++i)
            if (! poly[i]->isPlaying (voiceIndex))
                return false;

        return true;
    }

    return isValidVoice (voiceIndex) && activeVoices.test ((size_t) voiceIndex);
}

void ModulatorChain::handleVantorEvent (const VantorEvent& e)
{
    EnvelopeModulator::handleVantorEvent (e);

    // Only active modulators are visited, so a bypassed one misses the events of that time.
    const auto& all = handler.getActiveModulators();

    for (int i = 0; i < all.size(); ++i)
    {
        auto* m = all[i];
        m->handleVantorEvent (e);

        // The callback is optional and runs after the modulator has handled the event, so it sees
        // the updated state.
        if (eventCallback)
            eventCallback (m, e);
    }
}

float ModulatorChain::getConstantVoiceValue (int voiceIndex) const
{
    if (! hasActiveVoiceStartMods())
        return getNeutralValue();

    const auto& list = handler.getActiveVoiceStartModulators();
    const auto mode = getMode();

    // Two modulators with value 0.5 at intensity 1 and value 0 at intensity 0.5 give the terms 0.5
    // and 0.5, and so a product of 0.25.
    if (mode == GainMode)
    {
        auto product = 1.0f;

        for (int i = 0; i < list.size(); ++i)
            product *= gainTerm (list[i]->getIntensity(), list[i]->getVoiceStartValue (voiceIndex));

        return product;
    }

    auto sum = 0.0f;

    for (int i = 0; i < list.size(); ++i)
        sum += offsetTerm (*list[i], list[i]->getIntensity(), list[i]->getVoiceStartValue (voiceIndex));

    // The modes other than GainMode share the sum and differ only in this step: 0.5 stays 0.5 in
    // PanMode and becomes about 1.41 as a factor.
    return mode == PanMode ? sum : std::exp2 (sum);
}

float ModulatorChain::getStoredConstantVoiceValue (int voiceIndex) const noexcept
{
    // Answers what the latest startVoice stored for this voice; it does not follow modulators that
    // were added or changed since.
    return isValidVoice (voiceIndex) ? constantVoiceValues[voiceIndex] : getNeutralValue();
}

//==============================================================================
bool ModulatorChain::hasActiveVoiceStartMods() const noexcept
{
    // This query and those below join the chain's own bypass with the handler's state. A bypassed
    // chain therefore reports nothing active although the handler's lists stay filled, and needs
    // no rebuilding when it is switched on again.
    return ! isBypassed() && handler.hasActiveVoiceStartMods();
}

bool ModulatorChain::hasActivePolyEnvelopes() const noexcept
{
    return ! isBypassed() && handler.hasActivePolyEnvelopes();
}

bool ModulatorChain::hasActivePolyMods() const noexcept
{
    return ! isBypassed() && (handler.hasActiveVoiceStartMods() || handler.hasActivePolyEnvelopes());
}

bool ModulatorChain::hasActiveEnvelopes() const noexcept
{
    return ! isBypassed() && (handler.hasActivePolyEnvelopes() || handler.hasActiveMonoEnvelopes());
}

bool ModulatorChain::hasVoiceModulators() const noexcept
{
    // Monophonic envelopes count here, unlike in hasActivePolyMods, because they too have to be
    // told when voices start and stop.
    return ! isBypassed()
           && (handler.hasActiveVoiceStartMods() || handler.hasActivePolyEnvelopes() || handler.hasActiveMonoEnvelopes());
}

bool ModulatorChain::hasMonophonicTimeModulation() const noexcept
{
    // Groups the two kinds whose output is shared by the voices instead of being worked out for
    // each one.
    return ! isBypassed() && (handler.hasActiveTimeVariantMods() || handler.hasActiveMonoEnvelopes());
}

bool ModulatorChain::hasActiveTimeVariantMods() const noexcept
{
    return ! isBypassed() && handler.hasActiveTimeVariantMods();
}

bool ModulatorChain::hasActiveMonoEnvelopes() const noexcept
{
    return ! isBypassed() && handler.hasActiveMonoEnvelopes();
}

bool ModulatorChain::hasAnyActiveModulator() const noexcept
{
    return ! isBypassed() && handler.hasActiveMods();
}

} // namespace vantor
