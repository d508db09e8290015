/*
 * Renders a generator's voices through the node network that its script builds, and routes events,
 * parameters and state between the two. preStartVoice() marks a voice, and startInNetwork() later
 * hands it to the network, either from calculateBlock() or from distributeEvent() when another
 * event comes first. Both read the active network under a try of the network lock, so the audio
 * thread does not wait for a thread that is changing it. The voices share voiceList and
 * numPendingStarts with the synth, and the pending marks and that counter must change together.
 * Parameter indexes run through the generator's own first, then through the current parameter
 * handler's.
 */
#include "scripting/processors/JavascriptSynthesiser.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/modulators/NodalisVoiceKiller.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/dsp/DspFactory.h"
#include "ui/data/VariantBuffer.h"

namespace vantor
{

namespace
{
// Applies to every note, velocity and channel.
class NetworkSound : public AnyNoteSound {};

// The first index that belongs to the parameter handler; the parameter methods below subtract or
// add it to convert between the two ranges.
constexpr int numOwnParameters = ModulatorSynth::numModulatorSynthParameters;
} // namespace

//==============================================================================
JavascriptSynthesiser::Voice::Voice (JavascriptSynthesiser* s)
    : ModulatorSynthVoice (s),
      synth (*s)
{
}

// Fills the voice's part of voiceBuffer from startSample on. The order matters: a pending start
// comes before the network's processing, and gain and voice effects work on what the network has
// written.
void JavascriptSynthesiser::Voice::calculateBlock (int startSample, int numSamples)
{
    // The cap keeps the loops inside the fixed channels array below: a buffer of 20 channels would
    // have its first 16 rendered.
    const auto numChannels = juce::jmin (voiceBuffer.getNumChannels(), maxVoiceChannels);

    const SpinReadWriteLock::ScopedTryRead sl (synth.getNetworkLock());
    // The network is looked up only while the read lock is held; without the lock the pointer
    // stays null and the voice takes the silent path.
    auto* network = sl.holdsLock() ? synth.getActiveNetwork() : nullptr;

    if (network == nullptr)
    {
        // No network (or one being changed): the voice is silent; a start
        // waits for the block that finds the network.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (voiceBuffer.getWritePointer (c, startSample), numSamples);

        // Leaves startPending set, so the note is delayed rather than lost.
        return;
    }

    auto& handler = *network->getRootVoiceHandler();

    if (startPending)
        startInNetwork (*network);

    // The network renders into a cleared sub-block (what lies before it was
    // added to the output already).
    float* channels[maxVoiceChannels] = {};

    for (int c = 0; c < numChannels; ++c)
    {
        // The pointers already include startSample, so the network counts its samples from 0: with
        // startSample 128 and numSamples 64 it writes buffer samples 128 to 191.
        channels[c] = voiceBuffer.getWritePointer (c, startSample);
        juce::FloatVectorOperations::clear (channels[c], numSamples);
    }

    nodalis::ProcessData d;
    d.channels = channels;
    d.numChannels = numChannels;
    d.numSamples = numSamples;

    {
        // Selects this voice's state in the polyphonic nodes while the network runs. The inner
        // scope ends the selection before gain and effects are applied.
        const nodalis::VoiceHandler::ScopedVoiceSetter voice (handler, getVoiceIndex());
        network->process (d);
    }

    applyGainModulation (startSample, numSamples);
    synth.getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

// Called from calculateBlock() or distributeEvent(), whichever comes first. Clearing the mark here
// keeps the other one from starting the same note again, which would reset the network's state for
// a voice already sounding.
void JavascriptSynthesiser::Voice::startInNetwork (nodalis::DspNetwork& network)
{
    auto& handler = *network.getRootVoiceHandler();

    // The holder's killer reaches the network (once: the handler keeps it).
    if (auto* killer = synth.getVoiceKiller(); killer != handler.voiceResetter.get())
        network.setVoiceKillerToUse (killer);

    setVoiceStartPending (false);
    synth.voiceList.startVoice (network, handler, getVoiceIndex(), getStartEvent());
}

void JavascriptSynthesiser::Voice::setVoiceStartPending (bool pending) noexcept
{
    // Counts changes of the mark, not calls: marking a voice twice adds 1, and clearing one that
    // is not marked subtracts nothing. The counter thus equals the number of marked voices, which
    // distributeEvent() relies on to skip its search at 0.
    if (pending != startPending)
        synth.numPendingStarts += pending ? 1 : -1;

    startPending = pending;
}

// A voice may be reset before its first block. Its mark has to go too, or the next block or event
// would start a note that has already ended.
void JavascriptSynthesiser::Voice::resetVoice()
{
    ModulatorSynthVoice::resetVoice();
    setVoiceStartPending (false);
    synth.voiceList.removeVoice (getVoiceIndex());
}

//==============================================================================
JavascriptSynthesiser::JavascriptSynthesiser (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      ProcessorWithScriptingContent (mc),
      JavascriptProcessor (mc)
{
    // In the order of the callback indexes.
    documents.add (new SnippetDocument ("onInit"));
    documents.add (new SnippetDocument ("onControl", "number value"));

    // The two extra chains go behind the gain and pitch entries, which makes them entries 2 and 3
    // of modChains; the colours below and the lookups by chain index depend on these positions.
    modChains += { this, "Extra1", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Extra2", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };

    makeContent();
    finaliseModulationChains();

    modChains[2].getChain()->setColour (juce::Colour (extraChainColour));
    modChains[3].getChain()->setColour (juce::Colour (extraChainColour));

    for (auto* state : { "contentShown", "onInitOpen", "onControlOpen" })
        addEditorState (juce::Identifier (state));

    for (int i = 0; i < numVoices; ++i)
        addVoice (new Voice (this));

    // One sound that matches everything is enough, since the network and not the sound decides
    // what is heard.
    addSound (new NetworkSound());
}

JavascriptSynthesiser::~JavascriptSynthesiser()
{
    // Done in the destructor's body, while voiceList, the documents and the base classes still
    // exist.
    releaseEngine();
    clearAllNetworks();
    voiceList.clear();
}

juce::String JavascriptSynthesiser::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String JavascriptSynthesiser::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

juce::Path JavascriptSynthesiser::getSymbol() const
{
    return JavascriptMidiProcessor::createScriptSymbol();
}

//==============================================================================
float JavascriptSynthesiser::getAttribute (int index) const
{
    // With four parameters of the generator's own, index 2 is answered by the generator and index
    // 6 asks the handler for its parameter 2.
    if (index < numOwnParameters)
        return ModulatorSynth::getAttribute (index);

    // The handler is reached through non-const methods, hence the cast in this const getter and in
    // those below.
    auto* self = const_cast<JavascriptSynthesiser*> (this);
    return self->getCurrentParameter (&self->getContentParameterHandler(), index - numOwnParameters);
}

void JavascriptSynthesiser::setInternalAttribute (int index, float newValue)
{
    if (index < numOwnParameters)
        ModulatorSynth::setInternalAttribute (index, newValue);
    else
        setCurrentParameter (&getContentParameterHandler(), index - numOwnParameters, newValue);
}

juce::Identifier JavascriptSynthesiser::getIdentifierForParameterIndex (int index) const
{
    if (index < numOwnParameters)
        return ModulatorSynth::getIdentifierForParameterIndex (index);

    auto* self = const_cast<JavascriptSynthesiser*> (this);
    return self->getCurrentParameterId (&self->getContentParameterHandler(), index - numOwnParameters);
}

int JavascriptSynthesiser::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    const auto own = ModulatorSynth::getParameterIndexForIdentifier (id);

    // The generator's names win over a handler parameter of the same name. Any result outside its
    // own range counts as not found.
    if (juce::isPositiveAndBelow (own, numOwnParameters))
        return own;

    // The handler's index counts after the generator's own parameters.
    auto* self = const_cast<JavascriptSynthesiser*> (this);
    const auto i = self->getCurrentParameterIndex (&self->getContentParameterHandler(), id);
    // A handler index of 2 becomes 6 with four own parameters. The -1 for an unknown name must not
    // be shifted, or it would turn into 3, a valid parameter of the generator.
    return i >= 0 ? i + numOwnParameters : -1;
}

int JavascriptSynthesiser::getNumParameters() const
{
    auto* self = const_cast<JavascriptSynthesiser*> (this);
    // The count follows the handler in use, so it can change when the script or its network does.
    return numOwnParameters + self->getNumCurrentParameters (&self->getContentParameterHandler());
}

Processor* JavascriptSynthesiser::getChildProcessor (int index)
{
    // Child indexes and modChains entries differ: children 4 and 5 are entries 2 and 3, because
    // the MIDI and effect chains are children without an entry before them.
    if (index == Extra1Chain || index == Extra2Chain)
        return modChains[index - Extra1Chain + 2].getChain();

    return ModulatorSynth::getChildProcessor (index);
}

const Processor* JavascriptSynthesiser::getChildProcessor (int index) const
{
    return const_cast<JavascriptSynthesiser*> (this)->getChildProcessor (index);
}

float JavascriptSynthesiser::getExtraChainValue (int chainIndex, int sampleIndex) noexcept
{
    // Same conversion as in getChildProcessor(); the result is used only after the check below has
    // accepted the chain index.
    const auto entry = chainIndex - Extra1Chain + 2;

    if ((chainIndex != Extra1Chain && chainIndex != Extra2Chain) || entry >= modChains.size())
        return 1.0f;

    auto& chain = modChains[entry];

    // The voice values hold one value per 8 samples of the prepared block.
    if (juce::isPositiveAndBelow (sampleIndex, getLargestBlockSize()))
        if (const auto* values = chain.getReadPointerForVoiceValues (0))
            return values[sampleIndex / 8];

    // Reached when the chain has no values for the voice or the sample lies outside the block.
    // Otherwise sample 20, for example, reads value 2, which covers samples 16 to 23.
    return chain.getConstantModulationValue();
}

//==============================================================================
NodalisVoiceKiller* JavascriptSynthesiser::findVoiceKiller() const
{
    auto* gain = getGainChain();

    if (gain == nullptr)
        return nullptr;

    auto find = [gain]() -> NodalisVoiceKiller*
    {
        // The iterator also visits processors nested below the gain chain, and the first match is
        // taken.
        ProcessorIterator<NodalisVoiceKiller> it (gain);
        return it.getNextProcessor();
    };

    // The tree changes under the audio lock: a thread that holds it walks
    // the chain as it is; any other takes the iterator lock for the walk.
    auto* mc = const_cast<MainController*> (getMainController());

    if (mc == nullptr || LockHelpers::isLockedBySameThread (mc, LockHelpers::Type::AudioLock))
        return find();

    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::IteratorLock);
    return find();
}

void JavascriptSynthesiser::registerVoiceKiller()
{
    // Without a killer in the chain the call changes nothing in the holder.
    if (auto* killer = findVoiceKiller())
        killer->registerWith (*this);
}

void JavascriptSynthesiser::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // The generator has been prepared by now, but the network is left alone, as this rate is no
    // usable one.
    if (sampleRate == -1.0)
        return;

    auto* n = getActiveNetwork();

    if (n == nullptr)
        return;

    registerVoiceKiller();

    // Limited like the channel array of the voices, so the network is not prepared for more
    // channels than calculateBlock() passes to it.
    const auto numChannels = juce::jmin (getMatrix().getNumSourceChannels(), maxVoiceChannels);

    if (n->getCurrentSpecs().numChannels != numChannels)
        n->setNumChannels (numChannels);

    n->prepareToPlay (sampleRate, (double) samplesPerBlock);
    // Comes after the preparation, since that is where a node error can arise.
    reportNetworkErrors();
}

//==============================================================================
void JavascriptSynthesiser::distributeEvent (const VantorEvent& e)
{
    ModulatorSynth::distributeEvent (e);

    // The network gets a note-on through startVoice() when the voice starts; sending it here as
    // well would deliver it twice.
    if (e.getType() == VantorEvent::Type::NoteOn)
        return;

    const SpinReadWriteLock::ScopedTryRead sl (getNetworkLock());

    if (! sl.holdsLock())
        return;

    auto* n = getActiveNetwork();

    if (n == nullptr)
        return;

    // Voices started earlier in this sub-block start in the network now, so
    // that an event that concerns them (a note-off right after its note-on)
    // finds them listed.
    if (numPendingStarts > 0)
        for (auto* v : voices)
            if (auto* voice = static_cast<Voice*> (v); voice->isVoiceStartPending())
                voice->startInNetwork (*n);

    // Sent after the pending starts above. For a note-on and note-off in one sub-block, the
    // network therefore sees the start first and then the release.
    voiceList.sendEvent (*n, *n->getRootVoiceHandler(), e);
}

void JavascriptSynthesiser::preStartVoice (int voiceIndex, const VantorEvent& e)
{
    ModulatorSynth::preStartVoice (voiceIndex, e);

    // The start itself comes at the voice's first block (after the voice
    // took its start event).
    if (auto* v = dynamic_cast<Voice*> (getVoiceUnlocked (voiceIndex)))
        v->setVoiceStartPending (true);
}

//==============================================================================
juce::ValueTree JavascriptSynthesiser::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();
    writeContentState (v);
    writeScriptState (v);
    return v;
}

void JavascriptSynthesiser::restoreFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree (v);
    // Follows the generator's restore, because the search walks the gain chain as it stands at
    // that moment.
    registerVoiceKiller();
    // The script comes before the content values, the reverse of the export, since the values
    // belong to the interface the script creates.
    readScriptState (v);
    readContentState (v);
}

//==============================================================================
void JavascriptSynthesiser::registerApiObjects()
{
    // Engine, Settings, FileSystem and Content are registered by the
    // compilation before these.
    scriptEngine->registerNativeObject ("Libraries", juce::var (new DspFactory::LibraryLoader (this)));
    // The var holds a counted reference to the new object, so nothing has to delete it here.
    scriptEngine->registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
}

const JavascriptProcessor::SnippetDocument* JavascriptSynthesiser::getCallbackDocument (int index) const
{
    return getDocumentAt (documents, index);
}

JavascriptProcessor::SnippetDocument* JavascriptSynthesiser::getCallbackDocument (int index)
{
    return getDocumentAt (documents, index);
}

void JavascriptSynthesiser::afterCompilation()
{
    // A compilation can leave a newly built network active, which must be prepared before voices
    // are rendered through it.
    prepareAgainAtStoredRate();
}

} // namespace vantor
