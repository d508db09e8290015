/*
 * Keeps the effects of one sound generator in three owning arrays, one per kind, plus a flat list
 * across the kinds, and runs each kind at its point of the render. The handler is the way in and
 * out: add sets an effect up before the arrays change, because the render loops walk those arrays.
 * Voices pass through the voice effects, renderAllChains steps the flat list, and
 * renderMasterEffects finishes the block and counts down the voice-kill fade. That fade starts in
 * fadeOutMasterEffects and ends in finishTail, with the countdown as the state they share.
 */
#include "core/tree/effects/EffectProcessorChain.h"

#include "core/tree/modulation/Modulator.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/chains/RemovedModuleDeletion.h"
#include "core/tree/synth/VoiceStateLock.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

namespace
{

// A sibling that is null or of another kind gives index -1, and OwnedArray::insert appends for a
// negative index. With two effects in the array and the second as sibling, the new item lands at 1
// and the second moves to 2.
template <class T>
void insertBefore (juce::OwnedArray<T>& array, T* item, Processor* sibling)
{
    const auto index = sibling != nullptr ? array.indexOf (dynamic_cast<T*> (sibling)) : -1;
    array.insert (index, item);
}

} // namespace

//==============================================================================
void EffectProcessorChain::EffectChainHandler::add (Processor* newProcessor, Processor* siblingToInsertBefore)
{
    if (newProcessor == nullptr)
        return;

    auto* mc = chain.getMainController();
    auto* effect = dynamic_cast<EffectProcessor*> (newProcessor);

    // A module that is no effect enters no array, so the chain takes no ownership of it.
    if (effect == nullptr)
    {
        mc->writeToConsole ("\"" + newProcessor->getId() + "\" is not an effect and cannot be added to the effect chain \""
                                + chain.getId() + "\"",
                            MainController::CodeHandler::Error, &chain);
        mc->notifyModuleTreeChange (newProcessor, false);
        return;
    }

    // Adding the same effect again would put one pointer into an owning array twice, and it would
    // be deleted twice.
    if (chain.allEffects.contains (effect))
        return;

    // 1. The internal chains take the effect's colour.
    const auto colour = effect->getColour();

    for (int i = 0; i < effect->getNumInternalChains(); ++i)
        if (auto* m = dynamic_cast<Modulator*> (effect->getChildProcessor (i)))
            m->setColour (colour);

    // 2. The chain's rule (a send container's: no voice modulators) reaches
    // every modulation chain of the effect and of the modules inside it.
    if (auto* factory = chain.getFactoryType())
        if (auto* constrainer = factory->getConstrainer())
            effect->setConstrainerForAllInternalChains (constrainer);

    // 3.
    effect->setParentProcessor (&chain);

    // 4. An effect that joins a prepared chain is prepared at once.
    if (chain.getSampleRate() > 0.0)
        effect->prepareToPlay (chain.getSampleRate(), chain.getLargestBlockSize());

    // An effect made from the generator's first voice count while the
    // generator has grown since gets states for every voice (it is not on
    // air yet). When their memory is not there, the effect is not added (it
    // could not serve every voice): the chain stays as it was, and the
    // effect goes as a refused one does.
    if (! Processor::prepareVoiceStatesInTree (*effect, chain.getVoiceAmount()))
    {
        Processor::prepareVoiceStatesInTree (*effect, 0);
        effect->setParentProcessor (nullptr);
        mc->writeToConsole ("Not enough memory for the " + juce::String (chain.getVoiceAmount()) + " voices of \"" + chain.getId()
                                + "\": \"" + effect->getId() + "\" not added",
                            MainController::CodeHandler::Error, &chain);
        mc->notifyModuleTreeChange (effect, false);
        return;
    }

    // The step that can fail lies behind, and the effect is in no array yet, so no voice can reach
    // it while its states change over.
    Processor::commitVoiceStatesInTree (*effect, chain.getVoiceAmount());

    // 5.
    {
        // Preparing and allocating are done by now, so the lock covers little more than the
        // pointer inserts. A chain that is not on air has no render to keep out.
        ScopedTreeChangeLock sl (chain, chain.isOnAir());

        effect->setLiveRecursive (chain.isOnAir());

        if (auto* voiceEffect = dynamic_cast<VoiceEffectProcessor*> (effect))
        {
            insertBefore (chain.voiceEffects, voiceEffect, siblingToInsertBefore);
            voiceEffect->setRenderAsMono (chain.sendMode);
        }
        else if (auto* masterEffect = dynamic_cast<MasterEffectProcessor*> (effect))
        {
            insertBefore (chain.masterEffects, masterEffect, siblingToInsertBefore);
            // The address holds for the life of the chain: the buffer is a member, and
            // prepareToPlay resizes it in place.
            masterEffect->setDryBuffer (&chain.dryBuffer);

            if (chain.parentSynth != nullptr)
                masterEffect->setEventBuffer (&chain.parentSynth->getEventBuffer());
        }
        else if (auto* monoEffect = dynamic_cast<MonophonicEffectProcessor*> (effect))
        {
            insertBefore (chain.monoEffects, monoEffect, siblingToInsertBefore);
        }

        // The flat list ignores the sibling, so its order can differ from that of the kind's own
        // array.
        chain.allEffects.add (effect);
    }

    // 6. A routable effect works on the generator's channels.
    if (auto* rp = dynamic_cast<RoutableProcessor*> (effect))
    {
        // A master effect does not render when one of its channels lies at or beyond its
        // destination count, so its matrix has to be as wide as the generator's.
        if (chain.parentSynth != nullptr)
        {
            const auto numChannels = chain.parentSynth->getMatrix().getNumSourceChannels();
            rp->getMatrix().setNumSourceChannels (numChannels);
            rp->getMatrix().setNumDestinationChannels (numChannels);
            rp->getMatrix().setTargetProcessor (chain.parentSynth);
        }
    }

    // 7. Script effects start compiling here once script processors exist.

    // 8.
    notifyListeners (ProcessorAdded, effect);
}

void EffectProcessorChain::EffectChainHandler::remove (Processor* p, bool deleteEffect)
{
    // Listeners hear of the removal first, while the effect still exists and has its place in the
    // chain.
    notifyListeners (ProcessorRemoved, p);

    auto* effect = dynamic_cast<EffectProcessor*> (p);
    bool wasInChain = false;

    {
        // The arrays always change under both locks, live or not.
        ScopedTreeChangeLock sl (chain, true);

        if (effect != nullptr && chain.allEffects.contains (effect))
        {
            wasInChain = true;
            effect->setLiveRecursive (false);
            chain.allEffects.removeAllInstancesOf (effect);

            // The false keeps removeObject from deleting. Ownership passes to the caller, or to
            // deleteRemovedModule below once the locks are released.
            if (auto* voiceEffect = dynamic_cast<VoiceEffectProcessor*> (effect))
                chain.voiceEffects.removeObject (voiceEffect, false);
            else if (auto* masterEffect = dynamic_cast<MasterEffectProcessor*> (effect))
                chain.masterEffects.removeObject (masterEffect, false);
            else if (auto* monoEffect = dynamic_cast<MonophonicEffectProcessor*> (effect))
                chain.monoEffects.removeObject (monoEffect, false);
        }
    }

    // A module that was not in the chain stays with whoever owns it.
    if (deleteEffect && wasInChain)
        deleteRemovedModule (p);
}

// Takes the size of each kind off the index in turn. With 2 voice, 1 monophonic and 3 master
// effects, index 3 becomes 1 after the voice effects and 0 after the monophonic one: the first
// master effect. Index 6 becomes 3, which OwnedArray answers with null.
Processor* EffectProcessorChain::EffectChainHandler::getProcessor (int index)
{
    const auto numVoice = chain.voiceEffects.size();
    const auto numMono = chain.monoEffects.size();

    if (index < 0)
        return nullptr;

    if (index < numVoice)
        return chain.voiceEffects[index];

    index -= numVoice;

    if (index < numMono)
        return chain.monoEffects[index];

    return chain.masterEffects[index - numMono];
}

const Processor* EffectProcessorChain::EffectChainHandler::getProcessor (int index) const
{
    return const_cast<EffectChainHandler*> (this)->getProcessor (index);
}

int EffectProcessorChain::EffectChainHandler::getNumProcessors() const
{
    return chain.allEffects.size();
}

void EffectProcessorChain::EffectChainHandler::moveProcessor (Processor* p, int delta)
{
    auto* effect = dynamic_cast<MasterEffectProcessor*> (p);

    if (effect == nullptr)
        return;

    auto& masters = chain.masterEffects;
    const auto index = masters.indexOf (effect);

    if (index < 0)
        return;

    // The upper limit is the size, not the last index, so a step past the end can be told apart.
    // With three effects, 2 + 1 gives 3 and nothing moves; at the front, 0 - 1 is clamped to 0,
    // equals the index and nothing moves either.
    const auto target = juce::jlimit (0, masters.size(), index + delta);

    if (target == index || target >= masters.size())
        return;

    auto* other = masters[target];

    // Taken only once the move is certain. Both swaps happen under it, so the render sees either
    // the old order or the new one.
    LockHelpers::ScopedCheckedLock sl (chain.getMainController(), LockHelpers::Type::AudioLock, true);

    masters.swap (index, target);

    // The two effects change places in the list of all effects as well.
    const auto a = chain.allEffects.indexOf (effect);
    const auto b = chain.allEffects.indexOf (other);

    // Prepare, events and renderAllChains walk this list, so without the swap they would keep the
    // old order.
    if (a >= 0 && b >= 0)
        chain.allEffects.swap (a, b);
}

void EffectProcessorChain::EffectChainHandler::clear()
{
    // Sent before anything is deleted, so listeners can still let go of effects they refer to.
    notifyListeners (Cleared, nullptr);

    // Empties an owning array from its end. Each pointer leaves the flat list before its effect is
    // deleted, so that list never holds a deleted effect.
    const auto deleteAll = [this] (auto& array)
    {
        while (! array.isEmpty())
        {
            auto* e = array.removeAndReturn (array.size() - 1);
            chain.allEffects.removeAllInstancesOf (e);
            delete e;
        }
    };

    deleteAll (chain.voiceEffects);
    deleteAll (chain.masterEffects);
    deleteAll (chain.monoEffects);

    chain.allEffects.clear();
}

//==============================================================================
EffectProcessorChain::EffectProcessorChain (ModulatorSynth* parent, const juce::String& id, int numVoices)
    : Processor (parent->getMainController(), id, numVoices),
      handler (*this),
      parentSynth (parent)
{
    setFactoryType (new EffectProcessorChainFactoryType (numVoices, parent));
    setEditorState (Visible, false);
}

EffectProcessorChain::~EffectProcessorChain()
{
    handler.clearAsync (this);
    setFactoryType (nullptr);
}

Processor* EffectProcessorChain::getParentProcessor()
{
    return parentSynth;
}

const Processor* EffectProcessorChain::getParentProcessor() const
{
    return parentSynth;
}

void EffectProcessorChain::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (sampleRate, samplesPerBlock);

    for (auto* e : allEffects)
        e->prepareToPlay (sampleRate, samplesPerBlock);

    // Grows only: after a prepare with 512 samples, one with 256 keeps 512. A master effect mixes
    // in the dry signal only when this buffer holds its whole block, so a shorter buffer would
    // turn the crossfade into a plain fade.
    if (samplesPerBlock > 0 && samplesPerBlock > dryBuffer.getNumSamples())
    {
        dryBuffer.setSize (dryBuffer.getNumChannels(), samplesPerBlock, true, true, false);
        dryBuffer.clear();
    }

    // 0.12 s in samples, for example 5760 at 48000 Hz. This is longer than the soft bypass ramp of
    // the master effects, which their prepare limits to 0.1 s.
    tailLength = (int) (sampleRate * 0.12);

    for (auto* m : masterEffects)
        m->setDryBuffer (&dryBuffer);

    // Comes after the effects are prepared, since an effect may settle its latency only then.
    updateMasterLatency();
}

// Negative latencies count as 0. Effects reporting 64 and -1 and a bypassed one reporting 128 give
// 64. The store happens even for a bypassed chain, so readers see 0 and not the last sum.
void EffectProcessorChain::updateMasterLatency() noexcept
{
    int sum = 0;

    if (! isBypassed())
        for (auto* m : masterEffects)
            if (! m->isBypassed())
                sum += juce::jmax (0, m->getLatencySamples());

    masterLatency.store (sum, std::memory_order_relaxed);
}

//==============================================================================
void EffectProcessorChain::handleVantorEvent (const VantorEvent& e)
{
    if (isBypassed())
        return;

    // A bypassed effect misses these events, and nothing here keeps them for its return.
    for (auto* effect : allEffects)
        if (! effect->isBypassed())
            effect->handleVantorEvent (e);
}

void EffectProcessorChain::renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (isBypassed())
        return;

    // Runs before the loop below, so the voice effects' modulation for this range is computed
    // before any effect takes its own step.
    if (sendMode)
        for (auto* v : voiceEffects)
            if (! v->isBypassed())
                v->renderChainsForBlock (startSample, numSamples);

    for (auto* effect : allEffects)
        if (! effect->isBypassed())
            effect->renderAllChains (buffer, startSample, numSamples);
}

void EffectProcessorChain::renderVoiceEffectChains (int startSample, int numSamples)
{
    for (auto* v : voiceEffects)
        if (! v->isBypassed())
            v->renderChainsForBlock (startSample, numSamples);
}

void EffectProcessorChain::renderVoice (int voiceIndex, juce::AudioSampleBuffer& voiceBuffer, int startSample, int numSamples)
{
    if (isBypassed())
        return;

    const DebugLogger::ScopedPerformanceWarning warning (parentSynth, DebugLogger::Location::VoiceEffectRendering);

    // The voice effects work in series on the same buffer, each on the result of the one before,
    // so their array order is audible.
    for (auto* v : voiceEffects)
        if (! v->isBypassed())
            v->renderVoice (voiceIndex, voiceBuffer, startSample, numSamples);
}

void EffectProcessorChain::renderMasterEffects (juce::AudioSampleBuffer& buffer)
{
    // Stands before the bypass test so that a chain that has just been bypassed reports 0.
    updateMasterLatency();

    if (isBypassed())
        return;

    const DebugLogger::ScopedPerformanceWarning warning (parentSynth, DebugLogger::Location::MasterEffectRendering);

    // Asks for the soft bypass state and not isBypassed: an effect that was just bypassed must go
    // on rendering until its ramp has reached silence, or it would cut off with a click.
    for (auto* m : masterEffects)
        if (m->getSoftBypassState() != MasterEffectProcessor::SoftBypassed)
            m->renderWholeBuffer (buffer);

    // Only the block that crosses zero ends the fade. With 5760 samples and blocks of 512, 128 are
    // left after 11 blocks and the twelfth gives -384. With no fade running the value just keeps
    // falling, which isTailActive reads as inactive.
    const auto before = tailCountdown.load (std::memory_order_relaxed);
    const auto after = before - buffer.getNumSamples();
    tailCountdown.store (after, std::memory_order_relaxed);

    if (before > 0 && after <= 0)
        finishTail();

    // A buffer flagged as cleared needs no scan for its peaks.
    const auto clear = buffer.hasBeenCleared();
    setDisplayValue (1, clear ? 0.0f : EffectProcessor::getPeak (buffer, 0, 0, buffer.getNumSamples()));
    setDisplayValue (3, clear ? 0.0f : EffectProcessor::getPeak (buffer, 1, 0, buffer.getNumSamples()));
}

void EffectProcessorChain::startVoice (int voiceIndex, const VantorEvent& e)
{
    if (isBypassed())
        return;

    // Voice effects keep a state per voice and need the index. The monophonic and master effects
    // below have one state that all voices share, so every voice start reaches them without an
    // index.
    for (auto* v : voiceEffects)
        if (! v->isBypassed())
            v->startVoice (voiceIndex, e);

    for (auto* m : monoEffects)
        if (! m->isBypassed())
            m->startMonophonicVoice (e);

    // Effects in the middle of a ramp are included, because they still render.
    for (auto* m : masterEffects)
        if (m->getSoftBypassState() != MasterEffectProcessor::SoftBypassed)
            m->startMonophonicVoice();
}

void EffectProcessorChain::stopVoice (int voiceIndex)
{
    if (isBypassed())
        return;

    // As in startVoice, only the voice effects can tell which voice stopped; the other kinds get
    // the call for their one shared state.
    for (auto* v : voiceEffects)
        if (! v->isBypassed())
            v->stopVoice (voiceIndex);

    for (auto* m : monoEffects)
        if (! m->isBypassed())
            m->stopMonophonicVoice();

    for (auto* m : masterEffects)
        if (m->getSoftBypassState() != MasterEffectProcessor::SoftBypassed)
            m->stopMonophonicVoice();
}

void EffectProcessorChain::resetVoice (int voiceIndex)
{
    if (isBypassed())
        return;

    for (auto* v : voiceEffects)
        if (! v->isBypassed())
            v->reset (voiceIndex);

    for (auto* m : monoEffects)
        if (! m->isBypassed())
            m->resetMonophonicVoice();

    for (auto* m : masterEffects)
        if (m->getSoftBypassState() != MasterEffectProcessor::SoftBypassed)
            m->resetMonophonicVoice();
}

// A voice effect counts only if it is not bypassed, can have a tail and had an output that was not
// silent. One such effect is enough.
bool EffectProcessorChain::hasTailingVoiceEffects() const
{
    for (auto* v : voiceEffects)
        if (! v->isBypassed() && v->hasTail() && v->isTailActive())
            return true;

    return false;
}

// Effects the user did not bypass ramp back in, bypassed ones are set at once. The countdown goes
// to -1 so that no later block takes the crossing of zero for the end of a fade.
void EffectProcessorChain::resetMasterEffects()
{
    for (auto* m : masterEffects)
        m->restoreSoftBypass();

    tailCountdown.store (-1, std::memory_order_relaxed);
}

void EffectProcessorChain::fadeOutMasterEffects()
{
    // A fade under way runs to its end; a second call does not lengthen it.
    if (tailCountdown.load (std::memory_order_relaxed) > 0)
        return;

    // renderMasterEffects returns early for a bypassed chain and would never count a fade down, so
    // none is started.
    if (isBypassed())
    {
        tailCountdown.store (-1, std::memory_order_relaxed);
        return;
    }

    ScopedVoiceStateLock sl (getMainController());

    if (! sl.canProceed())
        return;

    // Without a tail nothing would ring on after the voices, so no fade is needed.
    bool anyTail = false;

    for (auto* m : masterEffects)
        anyTail = anyTail || (! m->isBypassed() && m->hasTail());

    if (! anyTail)
        return;

    // Every active effect fades, with or without a tail of its own. Only the soft bypass changes;
    // isBypassed keeps the user's choice, which restoreSoftBypass reads when the fade is over.
    for (auto* m : masterEffects)
        if (! m->isBypassed())
            m->setSoftBypass (true, true);

    tailCountdown.store (tailLength, std::memory_order_relaxed);
}

// The effects are put back first and lose their tails before the next block renders, so what rang
// during the fade does not return with them.
void EffectProcessorChain::finishTail()
{
    resetMasterEffects();

    for (auto* m : masterEffects)
        if (m->hasTail())
            m->clearTail();

    tailCountdown.store (-1, std::memory_order_relaxed);
}

} // namespace vantor
