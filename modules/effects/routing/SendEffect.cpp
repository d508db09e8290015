/*
 * Mixes a scaled copy of the incoming block into the send buffer of a container found elsewhere in
 * the module tree. Setters store the parameters in atomics, and applyEffect reads them on the
 * audio thread, turning them into one start and one end gain per block. The container is held by
 * weak reference behind containerLock: connectTo replaces it under the write side, and applyEffect
 * keeps the read side for the whole block. An index set on the audio thread reaches connectTo
 * through connectRelay, and prepareToPlay tries again when an index is set but nothing is held.
 */
#include "modules/effects/routing/SendEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "modules/generators/SendContainer.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{

// The order must match the Parameters enum, because export and restore index this array with the
// enum's values.
const juce::Identifier parameterIds[] = { "Gain", "ChannelOffset", "SendIndex", "Smoothing" };

int toWholeNumber (float value) noexcept
{
    // A plain cast of a float outside the int range is undefined in C++, so the conversion goes
    // through a clamp to the full range.
    return ValueTreeReader::clampToInt (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
}

} // namespace

SendEffect::SendEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    // applyEffect reaches this chain as modChains[SendModulation], which is index 0, so it has to
    // stay the first one added.
    modChains += { this, "Send Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };

    for (const auto& p : parameterIds)
        addParameterName (p);

    finaliseModulationChains();

    getMatrix().setNumAllowedConnections (-1);
}

SendEffect::~SendEffect()
{
    // The relay's callback calls connectTo on this object, so a pending one is cancelled before
    // the container and its lock go away.
    connectRelay.cancelPendingUpdate();

    const SpinReadWriteLock::ScopedWrite sl (containerLock);
    container = nullptr;
}

juce::String SendEffect::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String SendEffect::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

Processor* SendEffect::getChildProcessor (int)
{
    // The index is ignored because there is just one child, the modulation chain.
    return modChains.getChain (SendModulation);
}

const Processor* SendEffect::getChildProcessor (int index) const
{
    return const_cast<SendEffect*> (this)->getChildProcessor (index);
}

//==============================================================================
float SendEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:
        {
            const auto g = targetGain.load (std::memory_order_relaxed);
            // Converts the stored linear gain back to dB: 0.5 reads as about -6.02. Zero has no
            // logarithm, so it is reported as -100.
            return g > 0.0f ? juce::jmax (20.0f * std::log10 (g), -100.0f) : -100.0f;
        }
        case ChannelOffset: return (float) channelOffset.load (std::memory_order_relaxed);
        case SendIndex:     return (float) sendIndex.load (std::memory_order_relaxed);
        case Smoothing:     return smoothing.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
        default:            return 0.0f;
    }
}

float SendEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case Gain:      return -100.0f;
        case Smoothing: return 1.0f;
        default:        return 0.0f;
    }
}

void SendEffect::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        case Gain:
        {
            // A value that is no number silences the send.
            const auto db = std::isfinite (newValue) ? newValue : -100.0f;
            // The gain is stored as a linear factor: 6 dB becomes about 2.0, and anything above 24
            // dB is held at about 15.85. At -100 dB and below the factor is exactly 0, not a tiny
            // remainder.
            targetGain.store (db > -100.0f ? std::pow (10.0f, juce::jmin (db, 24.0f) / 20.0f) : 0.0f, std::memory_order_relaxed);
            break;
        }

        case ChannelOffset: channelOffset.store (toWholeNumber (newValue), std::memory_order_relaxed); break;
        case SendIndex:
        {
            const auto index = toWholeNumber (newValue);
            auto* guard = getMainController()->getKillStateHandlerIfBuilt();

            if (guard != nullptr && guard->isAudioThread())
            {
                // Stored before the trigger, because the relay's callback reads sendIndex to learn
                // what to connect to.
                sendIndex.store (index, std::memory_order_relaxed);
                connectRelay.triggerAsyncUpdate();
            }
            else
            {
                connectTo (index);
            }

            break;
        }

        case Smoothing:     smoothing.store (newValue > 0.5f, std::memory_order_relaxed); break;
        default:            break;
    }
}

//==============================================================================
void SendEffect::connectTo (int index)
{
    // The index is kept even when no container matches it, which lets prepareToPlay try the same
    // index again later.
    sendIndex.store (index, std::memory_order_relaxed);

    juce::Array<juce::WeakReference<Processor>> containers;

    if (auto* root = getMainController()->getMainSynthChain())
    {
        ProcessorIterator<SendContainer> iter (root);

        while (auto* c = iter.getNextProcessor())
            containers.add (c);
    }

    // Index 0 passes the range test, hence the extra check for a positive value. With three
    // containers, index 3 picks containers[2], while 0, 4 and negative values leave the send
    // unconnected.
    const auto chosen = juce::isPositiveAndNotGreaterThan (index, containers.size()) && index > 0 ? containers[index - 1] : juce::WeakReference<Processor>();

    // Taken only after the tree walk, so the audio thread can be held up by no more than one
    // assignment.
    const SpinReadWriteLock::ScopedWrite sl (containerLock);
    container = chosen;
}

SendContainer* SendEffect::getConnectedContainer() const
{
    const SpinReadWriteLock::ScopedRead sl (containerLock);
    // The cast holds because connectTo puts nothing but SendContainer objects into this reference.
    return static_cast<SendContainer*> (container.get());
}

void SendEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // Number of blocks that fit into 80 ms, rounded down: 48000 Hz with blocks of 512 gives 7.5,
    // so 7 steps. Very large blocks give 0, and nextGainRamp then jumps to a new target at once.
    if (sampleRate > 0.0)
        stepsToTarget.store ((int) std::floor (sampleRate / (double) juce::jmax (samplesPerBlock, 1) * 0.08), std::memory_order_relaxed);

    // Playback starts at the set gain, without a ramp left over from before.
    rampTarget = currentGain = targetGain.load (std::memory_order_relaxed);
    remainingSteps = 0;

    if (sendIndex.load (std::memory_order_relaxed) != 0 && getConnectedContainer() == nullptr)
        connectTo (sendIndex.load (std::memory_order_relaxed));
}

void SendEffect::setSoftBypass (bool shouldBeBypassed, bool useRamp)
{
    // applyEffect fades the send by this flag of its own, separately from the state the base class
    // keeps.
    bypassedNow.store (shouldBeBypassed, std::memory_order_relaxed);
    MasterEffectProcessor::setSoftBypass (shouldBeBypassed, useRamp);
}

void SendEffect::nextGainRamp (float& start, float& end) noexcept
{
    const auto target = targetGain.load (std::memory_order_relaxed);

    if (! smoothing.load (std::memory_order_relaxed))
    {
        // The smoother's state follows the target here too, so switching smoothing on later does
        // not start a ramp from an outdated gain.
        start = end = currentGain = rampTarget = target;
        remainingSteps = 0;
        return;
    }

    // A new target starts a ramp from where the gain is now.
    if (target != rampTarget)
    {
        rampTarget = target;
        // A change during a running ramp restarts the full step count from the gain reached so
        // far. Going from 0 to 0.6 in 6 steps, the first block runs from 0 to 0.1 and the second
        // from 0.1 to 0.2.
        remainingSteps = stepsToTarget.load (std::memory_order_relaxed);

        if (remainingSteps > 0)
            stepSize = (target - currentGain) / (float) remainingSteps;
        else
            currentGain = target;
    }

    start = currentGain;

    if (remainingSteps > 0)
    {
        --remainingSteps;
        // The last step takes the target itself, so rounding errors from the repeated additions do
        // not remain in the gain.
        currentGain = remainingSteps == 0 ? rampTarget : currentGain + stepSize;
        end = currentGain;
    }
    else
    {
        end = rampTarget;
    }
}

void SendEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // Held until the block is written, so connectTo cannot replace the container halfway through.
    const SpinReadWriteLock::ScopedRead sl (containerLock);

    auto* target = static_cast<SendContainer*> (container.get());

    // A container that left the tree is deleted on the message thread, maybe
    // while this block runs: it is not written again.
    if (target == nullptr || target->isPendingDelete() || numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    float start = 0.0f, end = 0.0f;
    nextGainRamp (start, end);

    const auto& bc = modChains[SendModulation];
    // Modulation is applied to the block's two end points only; between them the gain runs in a
    // straight line. For 512 samples from sample 0 the indexes are 0 and 63.
    start *= bc.getOneModulationValue (startSample / 8);
    end *= bc.getOneModulationValue ((startSample + numSamples - 1) / 8);

    // Bypass works on the end points as well. The first bypassed block fades from the current gain
    // to 0, later ones stay at 0, and the first block after bypass rises from 0. The flag must
    // therefore be updated only after the start gain has used it.
    if (bypassedLastBlock)
        start = 0.0f;

    const auto bypassed = bypassedNow.load (std::memory_order_relaxed);

    if (bypassed)
        end = 0.0f;

    bypassedLastBlock = bypassed;

    auto& sendBuffer = target->getSendBuffer();
    const auto numDestinations = sendBuffer.getNumChannels();
    // The container's buffer may be shorter than this block, so the write is cut to what fits
    // behind startSample.
    const auto length = juce::jmin (numSamples, sendBuffer.getNumSamples() - startSample);

    if (length <= 0 || numDestinations < 1)
        return;

    const auto offset = channelOffset.load (std::memory_order_relaxed);
    // Leaves room for a stereo pair: with eight container channels, offset 7 becomes 6 and the
    // pair lands on 6 and 7. With a single channel d is 0, and the lambda drops the second send.
    const auto d = offset < 0 ? 0 : juce::jmin (offset, juce::jmax (0, numDestinations - 2));

    const auto send = [&] (int source, int destination)
    {
        if (destination >= numDestinations)
            return;

        if (start != end)
            sendBuffer.addFromWithRamp (destination, startSample, buffer.getReadPointer (source, startSample), length, start, end);
        else
            sendBuffer.addFrom (destination, startSample, buffer, source, startSample, length, start);
    };

    send (0, d);

    // A block with more than two channels sends its channel 0 alone.
    if (buffer.getNumChannels() == 2)
        send (1, d + 1);
}

//==============================================================================
juce::ValueTree SendEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    // Values are saved as getAttribute reports them, so the gain is written in dB, as the restore
    // expects.
    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], getAttribute (i), nullptr);

    return v;
}

void SendEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    setInternalAttribute (Gain, ValueTreeReader::toFloat (v.getProperty (parameterIds[Gain]), 0.0f));
    setInternalAttribute (ChannelOffset, ValueTreeReader::toFloat (v.getProperty (parameterIds[ChannelOffset]), 0.0f));
    // Goes through the setter and so connects at once if the container already exists; otherwise
    // prepareToPlay makes the connection.
    setInternalAttribute (SendIndex, ValueTreeReader::toFloat (v.getProperty (parameterIds[SendIndex]), 0.0f));
    setInternalAttribute (Smoothing, ValueTreeReader::toFloat (v.getProperty (parameterIds[Smoothing]), 1.0f));
}

} // namespace vantor
