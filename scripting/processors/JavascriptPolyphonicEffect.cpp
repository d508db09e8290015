#include "scripting/processors/JavascriptPolyphonicEffect.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/dsp/DspFactory.h"
#include "ui/data/VariantBuffer.h"

namespace vantor
{

JavascriptPolyphonicEffect::JavascriptPolyphonicEffect (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      ProcessorWithScriptingContent (mc),
      JavascriptProcessor (mc)
{
    // In the order of the callback indexes.
    documents.add (new SnippetDocument ("onInit"));
    documents.add (new SnippetDocument ("onControl", "number value"));

    makeContent();
    finaliseModulationChains();

    for (auto* state : { "contentShown", "onInitOpen", "onControlOpen", "externalPopupShown" })
        addEditorState (juce::Identifier (state));
}

JavascriptPolyphonicEffect::~JavascriptPolyphonicEffect()
{
    releaseEngine();
    clearAllNetworks();
    voiceList.clear();
}

juce::String JavascriptPolyphonicEffect::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String JavascriptPolyphonicEffect::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

juce::Path JavascriptPolyphonicEffect::getSymbol() const
{
    return JavascriptMidiProcessor::createScriptSymbol();
}

template <class Function, class Result>
Result JavascriptPolyphonicEffect::withActiveNetwork (Function&& f, Result whenBusy) const
{
    auto& lock = const_cast<JavascriptPolyphonicEffect*> (this)->getNetworkLock();
    const SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
        return whenBusy;

    return f (getActiveNetwork());
}

//==============================================================================
// Parameters: the current handler's (see DspNetwork::Holder).
float JavascriptPolyphonicEffect::getAttribute (int index) const
{
    auto* self = const_cast<JavascriptPolyphonicEffect*> (this);
    return self->getCurrentParameter (&self->getContentParameterHandler(), index);
}

void JavascriptPolyphonicEffect::setInternalAttribute (int index, float newValue)
{
    setCurrentParameter (&getContentParameterHandler(), index, newValue);
}

juce::Identifier JavascriptPolyphonicEffect::getIdentifierForParameterIndex (int index) const
{
    auto* self = const_cast<JavascriptPolyphonicEffect*> (this);
    return self->getCurrentParameterId (&self->getContentParameterHandler(), index);
}

int JavascriptPolyphonicEffect::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    auto* self = const_cast<JavascriptPolyphonicEffect*> (this);
    return self->getCurrentParameterIndex (&self->getContentParameterHandler(), id);
}

int JavascriptPolyphonicEffect::getNumParameters() const
{
    auto* self = const_cast<JavascriptPolyphonicEffect*> (this);
    return self->getNumCurrentParameters (&self->getContentParameterHandler());
}

//==============================================================================
void JavascriptPolyphonicEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate == -1.0)
        return;

    auto* n = getActiveNetwork();

    if (n == nullptr)
        return;

    auto* owner = dynamic_cast<ModulatorSynth*> (getParentProcessor (true));
    const auto numChannels = juce::jmin (owner != nullptr ? owner->getMatrix().getNumSourceChannels() : 2, maxVoiceChannels);

    setVoiceKillerToUse (this);

    if (n->getCurrentSpecs().numChannels != numChannels)
        n->setNumChannels (numChannels);

    n->prepareToPlay (sampleRate, (double) samplesPerBlock);
    reportNetworkErrors();
}

bool JavascriptPolyphonicEffect::hasTail() const
{
    return withActiveNetwork ([] (nodalis::DspNetwork* n) { return n != nullptr && n->hasTail(); }, false);
}

bool JavascriptPolyphonicEffect::isSuspendedOnSilence() const
{
    return withActiveNetwork ([] (nodalis::DspNetwork* n) { return n == nullptr || n->isSuspendedOnSilence(); }, true);
}

//==============================================================================
void JavascriptPolyphonicEffect::handleVantorEvent (const VantorEvent& e)
{
    VoiceEffectProcessor::handleVantorEvent (e);

    if (e.getType() == VantorEvent::Type::NoteOn)
        return;

    const SpinReadWriteLock::ScopedTryRead sl (getNetworkLock());

    if (! sl.holdsLock())
        return;

    if (auto* n = getActiveNetwork())
        voiceList.sendEvent (*n, *n->getRootVoiceHandler(), e);
}

void JavascriptPolyphonicEffect::startVoice (int voiceIndex, const VantorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);

    const SpinReadWriteLock::ScopedTryRead sl (getNetworkLock());

    if (! sl.holdsLock())
        return;

    if (auto* n = getActiveNetwork())
        voiceList.startVoice (*n, *n->getRootVoiceHandler(), voiceIndex, e);
}

void JavascriptPolyphonicEffect::reset (int voiceIndex)
{
    VoiceEffectProcessor::reset (voiceIndex);
    voiceList.removeVoice (voiceIndex);
}

void JavascriptPolyphonicEffect::renderVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const SpinReadWriteLock::ScopedTryRead sl (getNetworkLock());

    if (! sl.holdsLock())
        return;

    auto* n = getActiveNetwork();

    if (n == nullptr)
        return;

    const auto maySuspend = n->isSuspendedOnSilence();

    // A listed voice keeps its generator's voice going only while the
    // network may still end it itself (a node of its own resets voices):
    // without one, a voice whose generator has ended ends, and its reset
    // takes it off the list.
    const auto holdsVoice = voiceList.contains (voiceIndex) && n->endsVoicesItself();

    if (maySuspend && shouldSuspendVoice (voiceIndex, buffer, startSample, numSamples))
    {
        setTailActive (holdsVoice);
        return;
    }

    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxVoiceChannels);
    float* channels[maxVoiceChannels] = {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c, startSample);

    nodalis::ProcessData d;
    d.channels = channels;
    d.numChannels = numChannels;
    d.numSamples = numSamples;

    {
        const nodalis::VoiceHandler::ScopedVoiceSetter voice (*n->getRootVoiceHandler(), voiceIndex);
        n->process (d);
    }

    if (n->hasTail() || maySuspend)
        checkVoiceSilence (voiceIndex, buffer, startSample, numSamples);

    setTailActive (holdsVoice);
}

//==============================================================================
void JavascriptPolyphonicEffect::handleVoiceReset (bool allVoices, int voiceIndex)
{
    // All voices may be asked for from any thread (a panel's panic): the
    // audio thread empties the list.
    if (allVoices)
        voiceList.requestRemoveAll();
    else
        voiceList.removeVoice (voiceIndex);
}

//==============================================================================
juce::ValueTree JavascriptPolyphonicEffect::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();
    writeContentState (v);
    writeScriptState (v);
    return v;
}

void JavascriptPolyphonicEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree (v);
    readScriptState (v);
    readContentState (v);
}

//==============================================================================
void JavascriptPolyphonicEffect::registerApiObjects()
{
    // Engine, Settings, FileSystem and Content are registered by the
    // compilation before these.
    scriptEngine->registerNativeObject ("Libraries", juce::var (new DspFactory::LibraryLoader (this)));
    scriptEngine->registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
}

const JavascriptProcessor::SnippetDocument* JavascriptPolyphonicEffect::getCallbackDocument (int index) const
{
    return getDocumentAt (documents, index);
}

JavascriptProcessor::SnippetDocument* JavascriptPolyphonicEffect::getCallbackDocument (int index)
{
    return getDocumentAt (documents, index);
}

void JavascriptPolyphonicEffect::afterCompilation()
{
    prepareAgainAtStoredRate();
}

} // namespace vantor
