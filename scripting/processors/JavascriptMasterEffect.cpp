#include "scripting/processors/JavascriptMasterEffect.h"

#include "frontend/controller/MainController.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/dsp/DspFactory.h"

namespace vantor
{

JavascriptMasterEffect::JavascriptMasterEffect (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id),
      ProcessorWithScriptingContent (mc),
      JavascriptProcessor (mc)
{
    // The buffers refer to nothing until a block lends them its channels.
    for (auto& b : channelBufferPool)
        b = juce::var (new VariantBuffer (nullptr, 0));

    // In the order of the callback indexes.
    documents.add (new SnippetDocument ("onInit"));
    documents.add (new SnippetDocument ("prepareToPlay", "sampleRate blockSize"));
    documents.add (new SnippetDocument ("processBlock", "channels"));
    documents.add (new SnippetDocument ("onControl", "number value"));

    makeContent();
    finaliseModulationChains();

    for (auto* state : { "contentShown", "onInitOpen", "prepareToPlayOpen", "processBlockOpen", "onControlOpen",
                         "externalPopupShown" })
        addEditorState (juce::Identifier (state));

    rebuildChannelLists();
}

JavascriptMasterEffect::~JavascriptMasterEffect()
{
    releaseEngine();
    clearAllNetworks();
}

juce::Path JavascriptMasterEffect::getSymbol() const
{
    return JavascriptMidiProcessor::createScriptSymbol();
}

//==============================================================================
// Hosts read and automate parameters from any thread, the audio thread among
// them: the holder reads the active network only under a try of the network
// lock (a network being changed or deleted answers no parameter).
float JavascriptMasterEffect::getAttribute (int index) const
{
    auto* self = const_cast<JavascriptMasterEffect*> (this);
    return self->getCurrentParameter (&self->getContentParameterHandler(), index);
}

void JavascriptMasterEffect::setInternalAttribute (int index, float newValue)
{
    // A change that finds the networks being changed is dropped.
    setCurrentParameter (&getContentParameterHandler(), index, newValue);
}

juce::Identifier JavascriptMasterEffect::getIdentifierForParameterIndex (int index) const
{
    auto* self = const_cast<JavascriptMasterEffect*> (this);
    return self->getCurrentParameterId (&self->getContentParameterHandler(), index);
}

int JavascriptMasterEffect::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    auto* self = const_cast<JavascriptMasterEffect*> (this);
    return self->getCurrentParameterIndex (&self->getContentParameterHandler(), id);
}

int JavascriptMasterEffect::getNumParameters() const
{
    auto* self = const_cast<JavascriptMasterEffect*> (this);
    return self->getNumCurrentParameters (&self->getContentParameterHandler());
}

//==============================================================================
void JavascriptMasterEffect::setBypassed (bool shouldBeBypassed, DispatchType n)
{
    const auto wasBypassed = isBypassed();

    MasterEffectProcessor::setBypassed (shouldBeBypassed, n);

    if (wasBypassed && ! shouldBeBypassed)
        resetActiveNetwork();
}

void JavascriptMasterEffect::resetActiveNetwork()
{
    // The active network is read under the network lock's write side (the
    // network's reset takes it again): the message thread waits for it,
    // another thread resets only when it is free at once.
    auto& lock = getNetworkLock();

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const SpinReadWriteLock::ScopedWrite sl (lock);

        if (auto* n = getActiveNetwork())
            n->reset();

        return;
    }

    const SpinReadWriteLock::ScopedTryWrite sl (lock);

    if (sl.canWrite())
        if (auto* n = getActiveNetwork())
            n->reset();
}

void JavascriptMasterEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    rebuildChannelLists();

    if (auto* n = getActiveNetwork())
        n->prepareToPlay (sampleRate, (double) samplesPerBlock);

    reportNetworkErrors();

    if (! canRunCallback (prepareToPlayCallback))
        return;

    scriptEngine->setCallbackParameter (prepareToPlayCallback, 0, sampleRate);
    scriptEngine->setCallbackParameter (prepareToPlayCallback, 1, samplesPerBlock);
    // No error stands before the run (it would stop the callback): a failed
    // result is this run's.
    scriptEngine->executeCallback (prepareToPlayCallback, &lastResult);
    callbackFailed.store (lastResult.failed());

    if (lastResult.failed())
        callbackErrors.report (lastResult.getErrorMessage());
}

bool JavascriptMasterEffect::hasTail() const
{
    auto& lock = const_cast<JavascriptMasterEffect*> (this)->getNetworkLock();
    SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
        return false;

    auto* n = getActiveNetwork();
    return n != nullptr && n->hasTail();
}

bool JavascriptMasterEffect::isSuspendedOnSilence() const
{
    auto& lock = const_cast<JavascriptMasterEffect*> (this)->getNetworkLock();
    SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
        return false;

    auto* n = getActiveNetwork();
    return n != nullptr && n->isSuspendedOnSilence();
}

void JavascriptMasterEffect::clearTail()
{
    // Only the rendering calls this: a flag for the message thread's next
    // tick (asking which thread this is would take JUCE's lock).
    networkResetter.triggerAsyncUpdate();
}

void JavascriptMasterEffect::NetworkResetter::handleAsyncUpdate()
{
    // An effect un-bypassed before this tick was reset then and renders
    // again: it is left alone.
    if (owner.getSoftBypassState() == SoftBypassed)
        owner.resetActiveNetwork();
}

bool JavascriptMasterEffect::canRunCallback (int index) const
{
    auto* d = documents[index];
    return scriptEngine != nullptr && d != nullptr && d->isActive() && ! callbackFailed.load (std::memory_order_relaxed);
}

void JavascriptMasterEffect::runProcessBlock (juce::AudioSampleBuffer& buffer, const int* indexes, int numIndexes, int numSamples)
{
    buffer.setNotClear();

    for (int k = 0; k < numIndexes; ++k)
        if (auto* b = VariantBuffer::getBuffer (channelBufferPool[k]))
            b->referToData (buffer.getWritePointer (indexes[k]), numSamples);

    scriptEngine->setCallbackParameter (processBlockCallback, 0, channelsVar);
    scriptEngine->executeCallback (processBlockCallback, &lastResult);

    // The buffers let go of the block's memory again, and so does every
    // view the script made of them (Buffer.referTo), kept or not.
    for (int k = 0; k < numIndexes; ++k)
        if (auto* b = VariantBuffer::getBuffer (channelBufferPool[k]))
            b->referToData (nullptr, 0);

    if (bufferFactory != nullptr)
        for (int k = 0; k < numIndexes; ++k)
            bufferFactory->releaseViewsOf (buffer.getReadPointer (indexes[k]), numSamples);

    if (lastResult.failed())
    {
        callbackFailed.store (true);
        callbackErrors.report (lastResult.getErrorMessage());
    }
}

bool JavascriptMasterEffect::renderThroughNetwork (juce::AudioSampleBuffer& buffer, const int* indexes, int numIndexes,
                                                   int numSamples)
{
    SpinReadWriteLock::ScopedTryRead sl (getNetworkLock());

    // A block that finds the networks being changed passes unchanged.
    if (! sl.holdsLock())
        return true;

    auto* n = getActiveNetwork();

    if (n == nullptr)
        return false;

    float* channels[numPooledChannels] = {};

    for (int k = 0; k < numIndexes; ++k)
        channels[k] = buffer.getWritePointer (indexes[k]);

    buffer.setNotClear();

    nodalis::ProcessData d;
    d.channels = channels;
    d.numChannels = numIndexes;
    d.numSamples = numSamples;

    if (auto* events = getEventBuffer())
    {
        d.events = events->begin();
        d.numEvents = events->getNumUsed();
    }

    n->process (d);
    return true;
}

void JavascriptMasterEffect::renderChannels (juce::AudioSampleBuffer& buffer, const int* indexes, int numIndexes, int numSamples)
{
    if (renderThroughNetwork (buffer, indexes, numIndexes, numSamples) || ! canRunCallback (processBlockCallback))
        return;

    const SpinLock::ScopedTryLockType sl (channelLock);

    if (sl.isLocked())
        runProcessBlock (buffer, indexes, juce::jmin (numIndexes, numChannelIndexes), numSamples);
}

void JavascriptMasterEffect::applyEffect (juce::AudioSampleBuffer& buffer, int, int numSamples)
{
    // The two-channel view of the master effect's rendering: its left and
    // its right channel.
    const int viewIndexes[2] = { 0, 1 };
    renderChannels (buffer, viewIndexes, juce::jmin (buffer.getNumChannels(), 2), numSamples);
}

void JavascriptMasterEffect::renderWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    int indexes[numPooledChannels];
    int numIndexes = 0;

    {
        const SpinLock::ScopedTryLockType sl (channelLock);

        if (! sl.isLocked())
            return;

        numIndexes = numChannelIndexes;
        std::copy (channelIndexes, channelIndexes + numIndexes, indexes);
    }

    if (numIndexes == 2)
    {
        MasterEffectProcessor::renderWholeBuffer (buffer);
        return;
    }

    // Without ramps a bypass change takes effect at once; a fade-out that
    // ends here clears the tail as the ramped path does.
    if (settleSoftBypassRamp())
        clearTail();

    if (getSoftBypassState() == SoftBypassed || numIndexes == 0)
        return;

    for (int k = 0; k < numIndexes; ++k)
        if (indexes[k] >= buffer.getNumChannels())
            return;

    renderChannels (buffer, indexes, numIndexes, buffer.getNumSamples());
}

//==============================================================================
void JavascriptMasterEffect::connectionChanged()
{
    rebuildChannelLists();
}

void JavascriptMasterEffect::rebuildChannelLists()
{
    auto& matrix = getMatrix();

    int indexes[numPooledChannels] = {};
    int numIndexes = 0;

    const auto numDestinations = matrix.getNumDestinationChannels();

    for (int i = 0; i < matrix.getNumSourceChannels() && numIndexes < numPooledChannels; ++i)
    {
        const auto destination = matrix.getConnectionForSourceChannel (i);

        if (destination >= 0 && destination < numDestinations)
            indexes[numIndexes++] = i;
    }

    juce::Array<juce::var> list;

    for (int k = 0; k < numIndexes; ++k)
        list.add (channelBufferPool[k]);

    juce::var newChannels (list);

    {
        const SpinLock::ScopedLockType sl (channelLock);
        std::copy (indexes, indexes + numIndexes, channelIndexes);
        numChannelIndexes = numIndexes;
        std::swap (channelsVar, newChannels);
    }

    // The replaced array goes here, off the audio thread.
    newChannels = juce::var();

    for (int i = 0; i < getNumNetworks(); ++i)
        if (auto* n = getNetwork (i); n != nullptr && n->getCurrentSpecs().numChannels != numIndexes)
            n->setNumChannels (numIndexes);

    reportNetworkErrors();
}

juce::Array<int> JavascriptMasterEffect::getChannelIndexes() const
{
    const SpinLock::ScopedLockType sl (channelLock);
    return juce::Array<int> (channelIndexes, numChannelIndexes);
}

//==============================================================================
juce::ValueTree JavascriptMasterEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    writeContentState (v);
    writeScriptState (v);
    return v;
}

void JavascriptMasterEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);
    readScriptState (v);
    readContentState (v);
    rebuildChannelLists();
}

//==============================================================================
void JavascriptMasterEffect::registerApiObjects()
{
    // Engine, Settings, FileSystem and Content are registered by the
    // compilation before these.
    scriptEngine->registerNativeObject ("Libraries", juce::var (new DspFactory::LibraryLoader (this)));
    bufferFactory = new BlockBufferFactory();
    scriptEngine->registerNativeObject ("Buffer", juce::var (bufferFactory.get()));
}

const JavascriptProcessor::SnippetDocument* JavascriptMasterEffect::getCallbackDocument (int index) const
{
    return getDocumentAt (documents, index);
}

JavascriptProcessor::SnippetDocument* JavascriptMasterEffect::getCallbackDocument (int index)
{
    return getDocumentAt (documents, index);
}

JavascriptProcessor::SnippetResult JavascriptMasterEffect::runCompilation()
{
    // Audio is suspended while a compilation runs: no callback runs now. The
    // error is cleared first: the prepare at the end of the compilation may
    // record a new one.
    lastResult = juce::Result::ok();
    callbackFailed.store (false);
    callbackErrors.restart();
    return JavascriptProcessor::runCompilation();
}

void JavascriptMasterEffect::afterCompilation()
{
    prepareAgainAtStoredRate();
}

juce::Result JavascriptMasterEffect::getLastResult() const
{
    return lastResult;
}

} // namespace vantor
