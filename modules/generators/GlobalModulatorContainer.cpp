/*
 * Keeps the output of the gain chain's modulators in one entry per modulator, which other modules
 * look up by source pointer, while the voices themselves stay silent. Chain changes build new
 * entry lists and swap them in; note-ons, rendered slices and envelope renders then fill the
 * entries. In a block the time-variant values are written before the voices render, and a voice
 * pushes its envelope values to the cables from calculateBlock. The cable pairs live apart from
 * the entries behind their own lock, so rebuilding the entries leaves the connections in place.
 */
#include "modules/generators/GlobalModulatorContainer.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/threads/LockHelpers.h"
#include "modules/modulators/GlobalModulatorConstrainers.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

namespace vantor
{

namespace
{
constexpr juce::uint32 chainColour = 0xff88a3a8;

// The kind of list a modulator's cable pairs go to.
int cableKindOf (const Modulator* m) noexcept
{
    // The results index cableLists and so have to match CableListKind: 0 voice start, 1 time
    // variant, 2 envelope. A modulator that is neither of the two tested types falls through to 1.
    if (dynamic_cast<const VoiceStartModulator*> (m) != nullptr)
        return 0;

    if (dynamic_cast<const EnvelopeModulator*> (m) != nullptr)
        return 2;

    return 1;
}

// The module a list entry refers to, unless it is gone or marked for
// deletion: the controller deletes a marked module once the block that began
// before the mark is over, so a block must not start using it.
template <class T>
T* liveAs (const juce::WeakReference<Processor>& w) noexcept
{
    // A module of another type also gives null, so the callers need a single null test for gone,
    // marked and mismatched modules.
    auto* p = w.get();
    return p != nullptr && ! p->isPendingDelete() ? dynamic_cast<T*> (p) : nullptr;
}

float lastValueOf (const Processor* p) noexcept
{
    // A null pointer fails this cast as well and ends at the 1.0 below, the neutral factor.
    if (auto* tv = dynamic_cast<const TimeVariantModulator*> (p))
        return tv->getLastValue();

    // An envelope keeps the value of its newest voice as display value 1.
    if (p != nullptr)
        return p->getDisplayValue (1);

    return 1.0f;
}
} // namespace

//==============================================================================
void GlobalModulatorContainerVoice::startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    ModulatorSynthVoice::startNote (note, velocity, sound, pitchWheel);
    // Set after the base's start, so that nothing the base writes to these two members survives.
    uptimeDelta = 1.0;
    uptime = 0.0;
}

void GlobalModulatorContainerVoice::calculateBlock (int startSample, int numSamples)
{
    voiceBuffer.clear (startSample, numSamples);

    if (auto* container = dynamic_cast<GlobalModulatorContainer*> (getOwnerSynth()))
        container->sendEnvelopeValuesToCables (getVoiceIndex(), startSample);
}

void GlobalModulatorContainerVoice::checkRelease()
{
    // A kill fade that has reached silence ends the voice even while an envelope still plays;
    // otherwise a long envelope would hold a killed voice.
    const auto killFinished = isBeingKilled() && FloatSanitizers::isSilence (getKillGain());

    if (! killFinished)
        if (auto* container = dynamic_cast<GlobalModulatorContainer*> (getOwnerSynth()))
            if (container->isEnvelopePlaying (getVoiceIndex()))
                return;

    resetVoice();
}

//==============================================================================
GlobalModulatorContainer::GlobalModulatorContainer (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      lists (std::make_unique<DataLists>())
{
    finaliseModulationChains();

    auto* chain = getGainChain();
    chain->setMode ((Modulation::Mode) 3);
    chain->setTableValueConverter ([] (float) { return juce::String ("Not assigned"); });

    if (auto* f = chain->getFactoryType())
        f->setConstrainer (new NoGlobalsConstrainer());

    chain->setId ("Global Modulators");
    chain->setColour (juce::Colour (chainColour));
    chain->getHandler()->addListener (this);

    // The hook sends to cables only while pairs are held: installed once, so
    // connecting never swaps it under the rendering.
    chain->setEventCallback ([this] (Modulator* m, const VantorEvent& e) { sendVoiceStartValueToCable (m, e); });

    auto& gainEntry = modChains[GainEntry];
    gainEntry.options.includeMonophonicValues = false;
    gainEntry.setEnvelopeRenderCallback ([this] (int voice, EnvelopeModulator* env, float* values, int start, int count)
                                         { storeEnvelopeValues (voice, env, values, start, count); });

    for (int i = 0; i < numVoices; ++i)
        addVoice (new GlobalModulatorContainerVoice (this));

    addSound (new GlobalModulatorContainerSound());

    disableChain (PitchModulationIndex, true);
    disableChain (EffectChainIndex, true);
}

GlobalModulatorContainer::~GlobalModulatorContainer()
{
    // The chain belongs to the base and outlives this part of the object. The listener and both
    // hooks refer to this, so they are taken off before the lists they use are destroyed.
    getGainChain()->getHandler()->removeListener (this);
    getGainChain()->setEventCallback ({});
    modChains[GainEntry].setEnvelopeRenderCallback ({});
}

juce::String GlobalModulatorContainer::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String GlobalModulatorContainer::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

// Negative sizes count as 0, and a size of 0 keeps the channel count, so an envelope buffer still
// has its 256 channels when it is sized later. With keepContent the old samples stay and added
// ones are zeroed: growing from 256 to 512 samples keeps 0 to 255 and clears 256 to 511.
void GlobalModulatorContainer::sizeBuffer (juce::AudioSampleBuffer& b, int numSamples, bool keepContent)
{
    numSamples = juce::jmax (0, numSamples);

    if (numSamples == 0)
    {
        b.setSize (b.getNumChannels(), 0);
        return;
    }

    // A failed allocation throws std::bad_alloc, as everywhere in the tree.
    b.setSize (b.getNumChannels(), numSamples, keepContent, true, false);

    // setSize returns early for a buffer that already has the wanted size, so old values have to
    // be cleared here.
    if (! keepContent)
        b.clear();
}

void GlobalModulatorContainer::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // The buffers hold a whole block's sample count although control values come once per 8
    // samples: with 512 samples, a time-variant modulator uses indexes 0 to 63.
    for (auto* e : lists->timeVariant)
        sizeBuffer (e->buffer, samplesPerBlock, true);

    for (auto* e : lists->envelopes)
        sizeBuffer (e->buffer, samplesPerBlock, true);
}

void GlobalModulatorContainer::restoreFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree (v);
    refreshList();
}

void GlobalModulatorContainer::processorChanged (Chain::Handler::EventType t, Processor* p)
{
    // Removing and clearing are told before the chain lets go of its
    // modulators: the lists drop them now, so that the container neither
    // renders a modulator that left its chain nor holds one being deleted.
    //
    // A bypass change (told as an order change, possibly on the audio thread
    // by a script) keeps the lists: they hold every modulator, bypassed or
    // not, and a rebuild would allocate and drop the stored values.
    if (t == Chain::Handler::ProcessorOrderChanged)
        return;

    // The chain still lists its modulators at this point, so a plain rebuild would take them all
    // in again. The flag makes the three loops skip them, and for a removal the pointer skips just
    // the one that leaves.
    if (t == Chain::Handler::Cleared)
        rebuildLists (nullptr, true);
    else
        rebuildLists (t == Chain::Handler::ProcessorRemoved ? p : nullptr, false);
}

void GlobalModulatorContainer::refreshList()
{
    rebuildLists (nullptr, false);
}

void GlobalModulatorContainer::rebuildLists (const Processor* leaving, bool empty)
{
    auto* chain = getGainChain();
    // While no block size is known (0) the buffers stay empty, and the lookups answer null until
    // prepareToPlay sizes them.
    const auto blockSize = getLargestBlockSize();
    auto newLists = std::make_unique<DataLists>();

    for (auto* m : chain->getVoiceStartModulators())
    {
        if (empty || m == leaving)
            continue;

        m->enablePendingValueReset();
        auto* e = newLists->voiceStart.add (new VoiceStartEntry());
        e->modulator = m;
    }

    for (auto* m : chain->getTimeVariantModulators())
    {
        if (empty || m == leaving)
            continue;

        // The entry starts with filledWhileBypassed false, so a modulator that is bypassed now
        // gets its buffer of ones in the next slice instead of keeping the zeros from sizeBuffer.
        auto* e = newLists->timeVariant.add (new TimeVariantEntry());
        e->modulator = m;
        sizeBuffer (e->buffer, blockSize, false);
    }

    for (auto* m : chain->getEnvelopeModulators())
    {
        if (empty || m == leaving)
            continue;

        auto* e = newLists->envelopes.add (new EnvelopeEntry());
        e->modulator = m;
        sizeBuffer (e->buffer, blockSize, false);
    }

    {
        // All allocation is done by now and the lock covers just the pointer swap. The old lists
        // end up in newLists and are freed when the function returns, after the lock is released.
        LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, isOnAir());
        std::swap (lists, newLists);
    }
}

//==============================================================================
void GlobalModulatorContainer::preVoiceRendering (int startSample, int numSamples)
{
    // Each time-variant modulator is rendered by itself into its own buffer, so that the values of
    // one source stay apart from those of the others.
    auto* scratch = modChains[GainEntry].getScratchBuffer();
    // Control values come once per 8 samples: a slice from sample 64 with 128 samples covers
    // indexes 8 to 23.
    const auto start = startSample / 8;
    const auto count = numSamples / 8;

    for (auto* e : lists->timeVariant)
    {
        auto* m = liveAs<TimeVariantModulator> (e->modulator);

        if (m == nullptr)
            continue;

        auto& b = e->buffer;

        if (! m->isBypassed())
        {
            // A slice that would run past the buffer, or is shorter than 8 samples (4 / 8 gives
            // 0), is left out and the earlier values stay.
            if (start + count > b.getNumSamples() || count <= 0 || scratch == nullptr)
                continue;

            auto* values = b.getWritePointer (0, start);
            // The range starts from the neutral 1.0, so that no value of an earlier block is left
            // for render to build on.
            juce::FloatVectorOperations::fill (values, 1.0f, count);
            // Lets the next bypass fill the buffer with ones again. That fill covers the whole
            // buffer, so the following bypassed slices have nothing to do.
            e->filledWhileBypassed = false;
            // render gets the start of the buffer and the index separately; passing values here
            // would apply the offset twice.
            m->render (b.getWritePointer (0), scratch, start, count);
        }
        else if (! e->filledWhileBypassed)
        {
            if (b.getNumSamples() > 0)
                juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, b.getNumSamples());

            e->filledWhileBypassed = true;
        }
    }

    // Taken after the rendering, so a writer holding the lock costs the cables one update but not
    // the stored values.
    const SpinReadWriteLock::ScopedTryRead sl (cableLock);

    if (! sl.holdsLock())
        return;

    for (const auto& c : cableLists[TimeVariantCables])
    {
        if (c.cable == nullptr)
            continue;

        auto* m = liveAs<Processor> (c.modulator);
        // A cable whose modulator is gone or marked for deletion is set to the neutral 1.0 rather
        // than left at its last value.
        c.cable->setValue (nullptr, m != nullptr ? (double) lastValueOf (m) : 1.0);
    }
}

void GlobalModulatorContainer::preStartVoice (int voiceIndex, const VantorEvent& e)
{
    ModulatorSynth::preStartVoice (voiceIndex, e);

    const auto note = e.getNoteNumber();

    // The base has already handled the voice, so a note number outside 0 to 127 skips just the
    // storing, which would write beyond the 128 values.
    if (! juce::isPositiveAndBelow (note, NumNotes))
        return;

    // Stored by note and not by voice: two voices on note 60 share values[60], and the later start
    // wins.
    for (auto* entry : lists->voiceStart)
        if (auto* m = liveAs<VoiceStartModulator> (entry->modulator))
            entry->values[note] = m->getVoiceStartValue (voiceIndex);
}

void GlobalModulatorContainer::storeEnvelopeValues (int voiceIndex, EnvelopeModulator* env, const float* values, int startIndex, int numValues)
{
    if (! juce::isPositiveAndBelow (voiceIndex, NumEnvelopeVoices) || values == nullptr || numValues <= 0 || startIndex < 0)
        return;

    for (auto* e : lists->envelopes)
    {
        if (e->modulator.get() != env)
            continue;

        // Clips the copy to the buffer: with 512 samples, index 500 and 32 values, n is 12. An
        // index past the end gives n <= 0 and nothing is copied.
        const auto n = juce::jmin (numValues, e->buffer.getNumSamples() - startIndex);

        // The source and the entry use the same index, so values has to point to index 0 of the
        // render buffer and not to the start of the slice.
        if (n > 0)
            juce::FloatVectorOperations::copy (e->buffer.getWritePointer (voiceIndex, startIndex), values + startIndex, n);
    }
}

void GlobalModulatorContainer::sendVoiceStartValueToCable (Modulator* m, const VantorEvent& e)
{
    if (e.getType() != VantorEvent::Type::NoteOn)
        return;

    auto* vs = dynamic_cast<VoiceStartModulator*> (m);

    if (vs == nullptr)
        return;

    // The event and type tests come first, so events other than note-ons do not touch the lock.
    const SpinReadWriteLock::ScopedTryRead sl (cableLock);

    if (! sl.holdsLock())
        return;

    for (const auto& c : cableLists[VoiceStartCables])
    {
        if (c.modulator.get() == m && c.cable != nullptr)
        {
            c.cable->setValue (nullptr, (double) vs->getPendingValue());
            return;
        }
    }
}

void GlobalModulatorContainer::sendEnvelopeValuesToCables (int voiceIndex, int startSample)
{
    const SpinReadWriteLock::ScopedTryRead sl (cableLock);

    if (! sl.holdsLock())
        return;

    for (const auto& c : cableLists[EnvelopeCables])
    {
        if (c.cable == nullptr)
            continue;

        auto* m = liveAs<Processor> (c.modulator);
        auto value = 1.0f;

        if (voiceIndex == -1)
        {
            value = m != nullptr ? lastValueOf (m) : 1.0f;
        }
        else if (m != nullptr)
        {
            // The data is fetched from the container that the modulator belongs to. If there is
            // none, or it has no data at this position, the value stays 1.0.
            auto* owner = dynamic_cast<GlobalModulatorContainer*> (m->getParentProcessor (true));

            if (owner != nullptr)
                if (const auto* data = owner->getEnvelopeData (m, startSample / 8, voiceIndex))
                    value = data[0];
        }

        c.cable->setValue (nullptr, (double) value);
    }
}

bool GlobalModulatorContainer::isEnvelopePlaying (int voiceIndex) const noexcept
{
    const auto* chain = getGainChain();

    // A bypassed chain counts as not playing, so checkRelease resets the voice at once.
    if (chain->isBypassed() || lists->envelopes.isEmpty())
        return false;

    for (auto* e : lists->envelopes)
        if (auto* env = liveAs<EnvelopeModulator> (e->modulator))
            if (env->isPlaying (voiceIndex))
                return true;

    return false;
}

//==============================================================================
float GlobalModulatorContainer::getVoiceStartValue (const Processor* source, int noteNumber) const noexcept
{
    // The entry is looked up before the pending value is read, so a source that is not in this
    // chain answers 1.0 even if it has a pending value.
    auto* e = findEntry (lists->voiceStart, source);

    if (e == nullptr)
        return 1.0f;

    if (auto* vs = dynamic_cast<const VoiceStartModulator*> (source))
        if (vs->getPendingValue() != -1.0f)
            return vs->getPendingValue();

    return juce::isPositiveAndBelow (noteNumber, NumNotes) ? e->values[noteNumber] : 1.0f;
}

const float* GlobalModulatorContainer::getTimeVariantData (const Processor* source, int offset) const noexcept
{
    auto* e = findEntry (lists->timeVariant, source);

    if (e == nullptr || ! juce::isPositiveAndBelow (offset, e->buffer.getNumSamples()))
        return nullptr;

    // No length comes with the pointer: with 512 samples and offset 64, at most 448 values may be
    // read. It must not be kept beyond the block, as a rebuild or resize frees the memory.
    return e->buffer.getReadPointer (0, offset);
}

const float* GlobalModulatorContainer::getEnvelopeData (const Processor* source, int offset, int voiceIndex) const noexcept
{
    // Checked here because getReadPointer merely asserts its channel number, and a release build
    // would read past the channel list.
    if (! juce::isPositiveAndBelow (voiceIndex, NumEnvelopeVoices))
        return nullptr;

    auto* e = findEntry (lists->envelopes, source);

    if (e == nullptr || ! juce::isPositiveAndBelow (offset, e->buffer.getNumSamples()))
        return nullptr;

    return e->buffer.getReadPointer (voiceIndex, offset);
}

//==============================================================================
void GlobalModulatorContainer::connectToGlobalCable (Modulator* m, CablePtr cable, bool add)
{
    if (m == nullptr || cable == nullptr)
        return;

    // Held over the search and the change together, so two threads adding the same pair cannot
    // both find it missing.
    const SpinReadWriteLock::ScopedWrite sl (cableLock);

    const auto matches = [m, &cable] (const CableConnection& c) { return c.modulator.get() == m && c.cable == cable; };

    if (add)
    {
        auto& list = cableLists[cableKindOf (m)];

        for (const auto& c : list)
            if (matches (c))
                return;

        // Adding may allocate under the write lock. Rendering does not wait for that: its try-read
        // fails and the slice skips the cables.
        list.add ({ m, cable });
        return;
    }

    for (auto& list : cableLists)
        list.removeIf (matches);
}

int GlobalModulatorContainer::getNumCableConnections (int kind) const
{
    if (! juce::isPositiveAndBelow (kind, (int) numCableLists))
        return 0;

    // A waiting read, unlike the try-reads used while rendering, so this call does not belong on
    // the audio thread.
    const SpinReadWriteLock::ScopedRead sl (cableLock);
    return cableLists[kind].size();
}

} // namespace vantor
