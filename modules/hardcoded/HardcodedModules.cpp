#include "modules/hardcoded/HardcodedModules.h"

#include "core/tree/chains/ModuleTypeLists.h"

#include <algorithm>

namespace vantor
{

namespace
{

const juce::Identifier routingMatrixId ("RoutingMatrix");

} // namespace

//==============================================================================
HardcodedMasterFX::HardcodedMasterFX (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id),
      HardcodedSwappableEffect (mc, false)
{
    finaliseModulationChains();
    getMatrix().setNumAllowedConnections (maxNumChannels);
    channelCountMatches = checkHardcodedChannels();
}

HardcodedMasterFX::~HardcodedMasterFX() = default;

void HardcodedMasterFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    const SpinReadWriteLock::ScopedRead sl (moduleLock);
    prepareResultBroadcaster.sendMessage (juce::sendNotificationAsync, prepareOpaqueNode (opaqueNode.get()).getErrorMessage());
}

int HardcodedMasterFX::getNumRoutedChannelsForAudio() const noexcept
{
    // -1 while a swap or a routing change holds the lock.
    const ScopedAudioRead sl (*this);
    return sl.holdsLock() ? numChannels : -1;
}

bool HardcodedMasterFX::isFadingOut() const
{
    return getNumRoutedChannelsForAudio() == 2 && MasterEffectProcessor::isFadingOut();
}

void HardcodedMasterFX::clearTail()
{
    const ScopedAudioRead sl (*this);

    if (sl.holdsLock() && opaqueNode != nullptr)
        opaqueNode->reset();
}

void HardcodedMasterFX::renderWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    const auto routed = getNumRoutedChannelsForAudio();

    if (routed == -1)
        return;

    if (routed != 2)
    {
        // No ramp for other channel counts, but a bypassed effect still
        // stays out of the signal.
        if (settleSoftBypassRamp())
            clearTail();

        if (getSoftBypassState() != SoftBypassed)
            applyEffect (buffer, 0, buffer.getNumSamples());

        return;
    }

    // The base renders a view of the routed pair: its channels 0 and 1.
    renderingPair = true;
    MasterEffectProcessor::renderWholeBuffer (buffer);
    renderingPair = false;
}

void HardcodedMasterFX::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const ScopedAudioRead sl (*this);

    if (! sl.holdsLock())
        return;

    if (! renderingPair)
    {
        processHardcoded (buffer, getEventBuffer(), startSample, numSamples);
        return;
    }

    // The routed list with the pair at the view's channels 0 and 1; the
    // module's own list stays as the routing made it.
    int viewChannels[maxNumChannels];
    std::copy (std::begin (channelIndexes), std::end (channelIndexes), viewChannels);
    viewChannels[0] = 0;
    viewChannels[1] = 1;
    processHardcoded (buffer, getEventBuffer(), startSample, numSamples, viewChannels);
}

juce::ValueTree HardcodedMasterFX::exportModuleTree() const
{
    return MasterEffectProcessor::exportAsValueTree();
}

juce::ValueTree HardcodedMasterFX::exportAsValueTree() const
{
    return writeHardcodedData (exportModuleTree());
}

void HardcodedMasterFX::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);
    restoreHardcodedData (v);
}

//==============================================================================
HardcodedPolyphonicFX::HardcodedPolyphonicFX (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      HardcodedSwappableEffect (mc, true)
{
    polyHandler.voiceResetter = this;

    finaliseModulationChains();

    getMatrix().setTargetProcessor (this);
    getMatrix().setNumAllowedConnections (maxNumChannels);
    channelCountMatches = checkHardcodedChannels();
}

HardcodedPolyphonicFX::~HardcodedPolyphonicFX()
{
    polyHandler.voiceResetter = nullptr;
    voiceList.clear();
}

juce::String HardcodedPolyphonicFX::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String HardcodedPolyphonicFX::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void HardcodedPolyphonicFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, juce::jmin (samplesPerBlock, maxBlockSize));

    const SpinReadWriteLock::ScopedRead sl (moduleLock);
    prepareResultBroadcaster.sendMessage (juce::sendNotificationAsync, prepareOpaqueNode (opaqueNode.get()).getErrorMessage());
}

void HardcodedPolyphonicFX::handleVantorEvent (const VantorEvent& e)
{
    // Note-ons reach the network through startVoice only.
    if (e.getType() == VantorEvent::Type::NoteOn)
        return;

    const ScopedAudioRead sl (*this);

    if (sl.holdsLock() && opaqueNode != nullptr)
        voiceList.sendEvent (*opaqueNode, polyHandler, e);
}

void HardcodedPolyphonicFX::startVoice (int voiceIndex, const VantorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);

    const ScopedAudioRead sl (*this);

    if (sl.holdsLock() && opaqueNode != nullptr)
        voiceList.startVoice (*opaqueNode, polyHandler, voiceIndex, e);
}

void HardcodedPolyphonicFX::reset (int voiceIndex)
{
    VoiceEffectProcessor::reset (voiceIndex);
    voiceList.removeVoice (voiceIndex);
}

void HardcodedPolyphonicFX::renderVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    applyEffect (voiceIndex, buffer, startSample, numSamples);
}

void HardcodedPolyphonicFX::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const ScopedAudioRead sl (*this);

    if (! sl.holdsLock())
        return;

    const nodalis::VoiceHandler::ScopedVoiceSetter voice (polyHandler, voiceIndex);

    // The whole range at once (no 64-sample steps, no modulation chains),
    // unless it is longer than the network was prepared for: an oversampled
    // engine renders longer blocks than the 1024 samples the network knows.
    bool processed = false;

    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
        processed = processHardcoded (buffer, nullptr, startSample + offset, juce::jmin (maxBlockSize, numSamples - offset)) || processed;

    setTailActive (processed && voiceList.contains (voiceIndex));
}

void HardcodedPolyphonicFX::processNetwork (nodalis::ProcessData& d)
{
    // -1 on the all-voices thread, the rendered voice otherwise (0 when the
    // network is not polyphonic).
    const auto voice = polyHandler.getVoiceIndex();
    const auto maySuspend = opaqueNode->canBeSuspended;

    // A view of the block's channels (no allocation up to 32 channels).
    juce::AudioSampleBuffer block (d.channels, d.numChannels, d.numSamples);

    if (maySuspend && voice >= 0 && shouldSuspendVoice (voice, block))
        return;

    opaqueNode->process (d);

    if ((opaqueNode->hasTail || maySuspend) && voice >= 0)
        checkVoiceSilence (voice, block);
}

void HardcodedPolyphonicFX::handleVoiceReset (bool allVoices, int voiceIndex)
{
    // All voices may be asked for from any thread (a panel's panic): the
    // audio thread empties the list.
    if (allVoices)
        voiceList.requestRemoveAll();
    else
        voiceList.removeVoice (voiceIndex);
}

juce::ValueTree HardcodedPolyphonicFX::exportModuleTree() const
{
    auto v = Processor::exportAsValueTree();
    v.addChild (getMatrix().exportAsValueTree(), -1, nullptr);
    return v;
}

juce::ValueTree HardcodedPolyphonicFX::exportAsValueTree() const
{
    return writeHardcodedData (exportModuleTree());
}

void HardcodedPolyphonicFX::restoreFromValueTree (const juce::ValueTree& v)
{
    Processor::restoreFromValueTree (v);

    const auto matrix = v.getChildWithName (routingMatrixId);

    if (matrix.isValid())
        getMatrix().restoreFromValueTree (matrix);

    restoreHardcodedData (v);
}

//==============================================================================
HardcodedTimeVariantModulator::HardcodedTimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulation (m),
      TimeVariantModulator (mc, id, m),
      HardcodedSwappableEffect (mc, false)
{
    // One channel, the modulation values; there is no routing matrix.
    numChannels = 1;
    channelIndexes[0] = 0;
}

HardcodedTimeVariantModulator::~HardcodedTimeVariantModulator() = default;

juce::String HardcodedTimeVariantModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String HardcodedTimeVariantModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void HardcodedTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    const SpinReadWriteLock::ScopedRead sl (moduleLock);
    prepareResultBroadcaster.sendMessage (juce::sendNotificationAsync, prepareOpaqueNode (opaqueNode.get()).getErrorMessage());
}

bool HardcodedTimeVariantModulator::checkHardcodedChannels()
{
    return opaqueNode != nullptr && opaqueNode->numChannels == 1;
}

juce::Result HardcodedTimeVariantModulator::prepareOpaqueNode (nodalis::OpaqueNode* n)
{
    return prepareNode (n, getSampleRate() * 0.125, getLargestBlockSize() / 8);
}

void HardcodedTimeVariantModulator::calculateBlock (int startIndex, int numValues)
{
    if (numValues <= 0 || internalBuffer.getNumChannels() == 0)
        return;

    internalBuffer.setNotClear();
    auto* values = internalBuffer.getWritePointer (0) + startIndex;

    const ScopedAudioRead sl (*this);

    if (sl.holdsLock() && opaqueNode != nullptr && channelCountMatches)
    {
        juce::FloatVectorOperations::clear (values, numValues);

        float* channels[1] = { values };
        nodalis::ProcessData d;
        d.channels = channels;
        d.numChannels = 1;
        d.numSamples = numValues;
        processNetwork (d);
        return;
    }

    // Without a network (or while one is swapped in) the raw value that
    // leaves the target as it is: the scratch may still hold another
    // modulator's values, which must not reach the target. That is 1 for a
    // gain chain at any intensity (and for a unipolar replacing one, which
    // works as gain; a bipolar replacing chain takes the value itself, so
    // no value leaves it as it was and it gets 1); a pitch or pan chain
    // turns a raw 1 into the full intensity, and its neutral value is the
    // middle (0.5) when bipolar, 0 otherwise.
    juce::FloatVectorOperations::fill (values, getNeutralRawValue(), numValues);
}

float HardcodedTimeVariantModulator::getNeutralRawValue() const noexcept
{
    const auto m = getMode();

    if (m == PitchMode || m == PanMode)
        return isBipolar() ? 0.5f : 0.0f;

    return 1.0f;
}

juce::ValueTree HardcodedTimeVariantModulator::exportModuleTree() const
{
    return TimeVariantModulator::exportAsValueTree();
}

juce::ValueTree HardcodedTimeVariantModulator::exportAsValueTree() const
{
    return writeHardcodedData (exportModuleTree());
}

void HardcodedTimeVariantModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree (v);
    restoreHardcodedData (v);
}

} // namespace vantor
