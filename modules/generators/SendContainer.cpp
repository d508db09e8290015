/*
 * Runs an effect chain over a buffer that other modules fill and adds the result to the parent's
 * output, without playing voices. prepareToPlay sizes the buffer from the routing matrix and the
 * block size, and numSourceChannelsChanged goes through it again when the channel count moves.
 * Rendering then leans on the buffer's cleared flag: a buffer still marked clear skips the mix and
 * the level scan, so a step that writes samples must also drop the flag.
 */
#include "modules/generators/SendContainer.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/chains/SynthConstrainers.h"
#include "frontend/threads/LockHelpers.h"

namespace vantor
{

SendContainer::SendContainer (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    finaliseModulationChains();
    setVoiceLimit (1);

    constrainer = std::make_unique<NoMidiInputConstrainer>();

    if (auto* f = getEffectChain()->getFactoryType())
        f->setConstrainer (constrainer.get(), false);

    getEffectChain()->setSendMode();
}

SendContainer::~SendContainer()
{
    // The chain outlives this part of the module: it must not keep the
    // constrainer that goes with it.
    if (auto* f = getEffectChain()->getFactoryType())
        f->setConstrainer (nullptr, false);
}

juce::String SendContainer::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String SendContainer::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void SendContainer::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Returns before the base class is prepared, so an unusable block size leaves the former
    // settings and buffer in place.
    if (samplesPerBlock < 1)
        return;

    // The buffer may be reallocated below, which must not happen while the audio thread renders
    // from it.
    const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, isOnAir());

    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    const auto numChannels = getMatrix().getNumSourceChannels();

    if (sendBuffer.getNumChannels() != numChannels || sendBuffer.getNumSamples() != samplesPerBlock)
    {
        sendBuffer.setSize (numChannels, samplesPerBlock, false, false, false);
        // setSize was told not to clear, so the memory may hold arbitrary samples; clear() zeroes
        // them and sets the flag that rendering tests.
        sendBuffer.clear();
    }
}

void SendContainer::numSourceChannelsChanged()
{
    ModulatorSynth::numSourceChannelsChanged();

    // Before the first prepare there is no rate or block size to work with; the later
    // prepareToPlay reads the channel count itself.
    if (getSampleRate() > 0.0 && getLargestBlockSize() > 0)
        prepareToPlay (getSampleRate(), getLargestBlockSize());
}

void SendContainer::renderNextBlockWithModulators (juce::AudioSampleBuffer& outputBuffer, const VantorEventBuffer& inputEvents)
{
    const auto bufferLength = sendBuffer.getNumSamples();
    // An unprepared buffer has 0 samples, which makes n 0 and ends the call.
    auto n = juce::jmin (outputBuffer.getNumSamples(), bufferLength);

    if (n <= 0)
        return;

    prepareBlockEvents (inputEvents, n);

    for (int i = 0; i < getEventBuffer().getNumUsed(); ++i)
    {
        const auto e = getEventBuffer().getEvent (i);

        // No voices: only the container's own chains see controllers and
        // the pitch wheel.
        if (! e.isIgnored() && (e.getType() == VantorEvent::Type::Controller || e.getType() == VantorEvent::Type::PitchBend))
            handleVantorEvent (e);
    }

    preVoiceRendering (0, n);

    auto* effects = getEffectChain();

    if (n < bufferLength)
    {
        // A view of the block's part; it starts as clear as the buffer.
        juce::AudioSampleBuffer view (sendBuffer.getArrayOfWritePointers(), sendBuffer.getNumChannels(), n);

        if (sendBuffer.hasBeenCleared())
            view.clear();

        effects->renderAllChains (view, 0, n);
        effects->renderMasterEffects (view);

        // With 512 samples prepared and a block of 128, the effects write through the view, whose
        // flag is separate from the buffer's. Without carrying it back, the mix below would be
        // skipped and the closing clear() would do nothing, leaving old samples for the next
        // block.
        if (! view.hasBeenCleared())
            sendBuffer.setNotClear();
    }
    else
    {
        n = bufferLength;
        effects->renderAllChains (sendBuffer, 0, n);
        effects->renderMasterEffects (sendBuffer);
    }

    auto& matrix = getMatrix();
    const auto numSources = juce::jmin (sendBuffer.getNumChannels(), matrix.getNumSourceChannels());

    if (! sendBuffer.hasBeenCleared())
    {
        for (int i = 0; i < numSources; ++i)
        {
            const auto destination = matrix.getConnectionForSourceChannel (i);

            // addFrom copies into an output still marked clear (and unmarks it).
            if (destination >= 0 && destination < outputBuffer.getNumChannels())
                outputBuffer.addFrom (destination, 0, sendBuffer, i, 0, n);
        }
    }

    matrix.handleDisplayValues (sendBuffer, outputBuffer, true);

    const auto clear = sendBuffer.hasBeenCleared();
    setDisplayValue (1, clear ? 0.0f : sendBuffer.getMagnitude (0, 0, n));
    // A mono buffer gives channel 0 for both values, since jmin (1, 1 - 1) is 0.
    setDisplayValue (3, clear ? 0.0f : sendBuffer.getMagnitude (juce::jmin (1, sendBuffer.getNumChannels() - 1), 0, n));

    sendBuffer.clear();
}

} // namespace vantor
