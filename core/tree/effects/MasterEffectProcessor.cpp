/*
 * Renders one effect in place on the channels its matrix selects and fades it in and out when its
 * bypass changes. The gain, countdown, target and state of that fade share one 64-bit word:
 * setSoftBypass changes it, and renderWholeBuffer moves it one step per block. Outside a ramp,
 * renderWholeBuffer also counts silent output blocks and stops processing a suspendable effect
 * when its input is silent too. Prepare has to come first, as it turns the block length into the
 * number of ramp steps.
 */
#include "core/tree/effects/MasterEffectProcessor.h"

#include <cmath>
#include <cstring>

namespace vantor
{

//==============================================================================
// Bits 0-31 the current gain, 32-47 the countdown, 48 the target (1.0 when
// set), 49-50 the state.
std::uint64_t MasterEffectProcessor::SoftBypassRamp::pack (const Value& v) noexcept
{
    // The copy keeps the exact bits of the float; a cast would convert the gain to an integer and
    // lose its fraction.
    std::uint32_t gainBits = 0;
    static_assert (sizeof (gainBits) == sizeof (v.current), "the gain is stored as its 32 bits");
    std::memcpy (&gainBits, &v.current, sizeof (gainBits));

    // The countdown is limited first so that it cannot spill into the target bit. With state 0, a
    // gain of 0.5, a countdown of 9 and target 1 give 0x000100093f000000.
    return (std::uint64_t) gainBits
           | ((std::uint64_t) (juce::jlimit (0, maxSteps, v.countdown) & 0xffff) << 32)
           | ((std::uint64_t) (v.targetIsOne ? 1 : 0) << 48)
           | ((std::uint64_t) (v.state & 3) << 49);
}

// The exact inverse of pack for any word pack has made, so a value that is read and packed again
// gives the same word.
MasterEffectProcessor::SoftBypassRamp::Value MasterEffectProcessor::SoftBypassRamp::unpack (std::uint64_t bits) noexcept
{
    Value v;
    const auto gainBits = (std::uint32_t) (bits & 0xffffffffu);
    std::memcpy (&v.current, &gainBits, sizeof (gainBits));
    v.countdown = (int) ((bits >> 32) & 0xffff);
    v.targetIsOne = ((bits >> 48) & 1) != 0;
    v.state = (int) ((bits >> 49) & 3);
    return v;
}

// Spreads the remaining distance over the remaining steps, which makes a straight line from any
// starting gain: from 1 to 0 in 4 steps gives 0.75, 0.5, 0.25, 0. It works on a copy; the stored
// ramp changes only when the caller writes the result back.
MasterEffectProcessor::SoftBypassRamp::Value MasterEffectProcessor::SoftBypassRamp::advance (Value v) noexcept
{
    if (v.countdown <= 0)
        return v;

    const auto target = v.getTarget();

    // The last step lands exactly on the target, without rounding residue, so that setSoftBypass
    // can compare the two for equality.
    if (v.countdown == 1)
        v.current = target;
    else
        v.current += (target - v.current) / (float) v.countdown;

    --v.countdown;
    return v;
}

//==============================================================================
MasterEffectProcessor::MasterEffectProcessor (MainController* mc, const juce::String& id)
    : EffectProcessor (mc, id, 1)
{
    getMatrix().setTargetProcessor (this);
    // Two connections also switch on the stereo pair rule of renderWholeBuffer: both channels must
    // be connected or nothing is rendered.
    getMatrix().setNumAllowedConnections (2);
}

MasterEffectProcessor::~MasterEffectProcessor() = default;

// The base flag changes at once, while the sound follows over the ramp; until it ends the effect
// still renders.
void MasterEffectProcessor::setBypassed (bool shouldBeBypassed, DispatchType n)
{
    Processor::setBypassed (shouldBeBypassed, n);
    setSoftBypass (shouldBeBypassed, true);
}

void MasterEffectProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate > 0.0 && samplesPerBlock > 0)
    {
        // One step per block within 0.1 s: at 48000 Hz, blocks of 512 give 9 steps and blocks of
        // 8192 give 0, which makes a bypass change take effect without a ramp.
        softBypass.setNumSteps ((int) std::floor (0.1 * sampleRate / (double) samplesPerBlock));
        // A ramp under way was counted in blocks of the old length, so it jumps to its target. Its
        // state may stay Ramping; the next rendered block finds the countdown at 0 and settles it.
        softBypass.modify ([] (SoftBypassRamp::Value& v)
        {
            v.current = v.getTarget();
            v.countdown = 0;
        });
    }

    // The count was taken in blocks of the earlier length and says nothing about the new one.
    silentBlockCount.store (0, std::memory_order_relaxed);
    suspended.store (false, std::memory_order_relaxed);
}

// Prepares modulation only. The audio is left alone here and processed once per block in
// renderWholeBuffer.
void MasterEffectProcessor::renderAllChains (juce::AudioSampleBuffer&, int startSample, int numSamples)
{
    renderChainsForVoiceZero (startSample, numSamples);
}

//==============================================================================
bool MasterEffectProcessor::isFadingOut() const
{
    // State and target come from one load, so they belong to the same moment.
    const auto v = softBypass.load();
    return v.state == Ramping && v.getTarget() < 0.5f;
}

void MasterEffectProcessor::restoreSoftBypass()
{
    // Coming back from a fade ramps in; a bypassed effect is set without a ramp.
    const auto bypassed = isBypassed();
    setSoftBypass (bypassed, ! bypassed);
}

void MasterEffectProcessor::setSoftBypass (bool shouldBeBypassed, bool useRamp)
{
    // A suspended effect has to start afresh after a bypass change, not carry on with an old count
    // of silent blocks.
    silentBlockCount.store (0, std::memory_order_relaxed);
    suspended.store (false, std::memory_order_relaxed);

    const auto numSteps = softBypass.getNumSteps();

    softBypass.modify ([=] (SoftBypassRamp::Value& v)
    {
        const auto targetIsOne = ! shouldBeBypassed;

        if (! useRamp)
        {
            v.state = shouldBeBypassed ? SoftBypassed : Active;
            v.targetIsOne = targetIsOne;
            v.current = v.getTarget();
            v.countdown = 0;
            return;
        }

        // Asking for the same target again does not restart a ramp. A change of direction starts
        // from the gain reached so far and takes the full number of steps, so the gain never
        // jumps.
        if (targetIsOne != v.targetIsOne)
        {
            v.targetIsOne = targetIsOne;

            if (numSteps > 0)
            {
                v.countdown = numSteps;
            }
            else
            {
                v.current = v.getTarget();
                v.countdown = 0;
            }
        }

        // Ramping is set first and taken back below if the gain already stands at the target, as
        // it does when there are no steps.
        if ((shouldBeBypassed && v.state != SoftBypassed) || (! shouldBeBypassed && v.state != Active))
            v.state = Ramping;

        // Nothing left to ramp.
        if (v.current == v.getTarget())
            v.state = shouldBeBypassed ? SoftBypassed : Active;
    });
}

// Ends a running ramp at once, without rendering. The result is true only if this call settled the
// effect into bypass; it is false when no ramp ran, when the ramp led to active, or when another
// change replaced the ramp first.
bool MasterEffectProcessor::settleSoftBypassRamp() noexcept
{
    const auto ramp = softBypass.load();

    if (ramp.state != Ramping)
        return false;

    auto settled = ramp;
    settled.state = ramp.targetIsOne ? Active : SoftBypassed;
    settled.current = settled.getTarget();
    settled.countdown = 0;

    if (! softBypass.tryReplace (ramp, settled))
        return false;

    silentBlockCount.store (0, std::memory_order_relaxed);
    suspended.store (false, std::memory_order_relaxed);
    return ! ramp.targetIsOne;
}

void MasterEffectProcessor::startMonophonicVoice()
{
    startChainsForVoiceZero();
}

void MasterEffectProcessor::stopMonophonicVoice()
{
    stopChainsForVoice (0);
}

void MasterEffectProcessor::resetMonophonicVoice()
{
    resetChainsForVoice (0);
}

//==============================================================================
void MasterEffectProcessor::sendZeroPeaksToMatrix() noexcept
{
    // A suspended block returns before the peaks are measured, so without these zeros the display
    // would keep its last values.
    const float zeros[RoutableProcessor::MatrixData::maxChannels] = {};
    getMatrix().updatePeakValues (zeros, true);
    getMatrix().updatePeakValues (zeros, false);
}

void MasterEffectProcessor::renderWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    if (getSoftBypassState() == SoftBypassed)
        return;

    auto& matrix = getMatrix();
    const auto left = getLeftSourceChannel();
    const auto right = getRightSourceChannel();
    const auto stereoPairRule = matrix.getNumAllowedConnections() == 2;

    // Under the stereo pair rule both channels are needed, otherwise one is enough; -1 stands for
    // no channel.
    const auto usable = (left != -1 && right != -1) || (! stereoPairRule && (left != -1 || right != -1));

    if (! usable)
        return;

    const auto numDestinations = matrix.getNumDestinationChannels();

    if (left >= numDestinations || right >= numDestinations)
        return;

    // A channel the buffer does not have is not rendered either.
    if (left >= buffer.getNumChannels() || right >= buffer.getNumChannels())
        return;

    const auto numSamples = buffer.getNumSamples();

    // The effect writes through a view with a cleared flag of its own, so the buffer's flag is
    // reset here.
    buffer.setNotClear();

    // Connected channels are packed to the front: with only a right channel, it becomes channel 0
    // of the view. That is why its peak is read at numViewChannels - 1.
    float* channels[2] = { nullptr, nullptr };
    int numViewChannels = 0;

    if (left != -1)
        channels[numViewChannels++] = buffer.getWritePointer (left);

    if (right != -1)
        channels[numViewChannels++] = buffer.getWritePointer (right);

    // Refers to the buffer's channels; allocates nothing.
    juce::AudioSampleBuffer view (channels, numViewChannels, numSamples);

    const auto updateDisplayPeaks = [&] (bool bypassedNow)
    {
        const auto clear = view.hasBeenCleared();
        setDisplayValue (1, (bypassedNow || clear) ? 0.0f : getPeak (view, 0, 0, numSamples));

        if (right != -1)
            setDisplayValue (3, (bypassedNow || clear) ? 0.0f : getPeak (view, numViewChannels - 1, 0, numSamples));
    };

    // One snapshot serves the whole block, and tryReplace checks against it later.
    const auto rampState = softBypass.load();

    if (rampState.state == Ramping)
    {
        silentBlockCount.store (0, std::memory_order_relaxed);
        suspended.store (false, std::memory_order_relaxed);

        auto next = SoftBypassRamp::advance (rampState);
        const auto rampEnds = next.countdown == 0;

        if (rampEnds)
            next.state = next.current < 0.5f ? SoftBypassed : Active;

        const auto startGain = juce::jmin (rampState.current, 1.0f);
        auto endGain = juce::jmax (next.current, 0.0f);

        // A bypass change that came in meanwhile wins: this block keeps its
        // gain and the new ramp starts with the next block.
        const auto stepped = softBypass.tryReplace (rampState, next);

        if (! stepped)
            endGain = startGain;

        const auto withDry = ! isInSendContainer() && dryBuffer != nullptr && dryBuffer->getNumSamples() >= numSamples
                             && dryBuffer->getNumChannels() >= numViewChannels;

        // Copied before applyEffect overwrites the input. The dry gain is the complement of the
        // wet one: a step from 0.75 to 0.5 takes the dry signal from 0.25 to 0.5, so the two gains
        // add up to 1 at every sample.
        if (withDry)
            for (int c = 0; c < numViewChannels; ++c)
                dryBuffer->copyFromWithRamp (c, 0, view.getReadPointer (c), numSamples, 1.0f - startGain, 1.0f - endGain);

        applyEffect (view, 0, numSamples);

        // Measured before the gain ramp, so a fade-out does not make a ringing effect look silent.
        setTailActive (! isSilent (view));

        for (int c = 0; c < numViewChannels; ++c)
            view.applyGainRamp (c, 0, numSamples, startGain, endGain);

        if (withDry)
            for (int c = 0; c < numViewChannels; ++c)
                view.addFrom (c, 0, *dryBuffer, c, 0, numSamples);

        const auto nowBypassed = stepped && rampEnds && next.state == SoftBypassed;

        // What is left in delay lines or reverbs would otherwise be heard when the effect is
        // switched on again.
        if (nowBypassed)
            clearTail();

        updateDisplayPeaks (nowBypassed);
    }
    else
    {
        const auto suspendable = isSuspendedOnSilence();

        // The count covers past output, isSilent the present input, and both must agree. With a
        // suspension count of 47, 48 silent blocks are processed before one is skipped. Input
        // above the threshold gets processed again in the same block.
        if (suspendable && silentBlockCount.load (std::memory_order_relaxed) > getSuspensionBlockCount() && isSilent (view))
        {
            if (matrix.isDisplayEnabled())
                sendZeroPeaksToMatrix();

            setDisplayValue (1, 0.0f);
            setDisplayValue (3, 0.0f);
            suspended.store (true, std::memory_order_relaxed);
            return;
        }

        suspended.store (false, std::memory_order_relaxed);

        applyEffect (view, 0, numSamples);

        const auto silent = isSilent (view);

        // Only suspendable effects count silent blocks. For the others the count stays at 0, and
        // the tail flag is set only if they can have a tail.
        if (suspendable)
        {
            setTailActive (! silent);
            silentBlockCount.store (silent ? silentBlockCount.load (std::memory_order_relaxed) + 1 : 0, std::memory_order_relaxed);
        }
        else
        {
            setTailActive (hasTail() && ! silent);
            silentBlockCount.store (0, std::memory_order_relaxed);
        }

        updateDisplayPeaks (false);
    }

    if (matrix.isDisplayEnabled())
    {
        float values[RoutableProcessor::MatrixData::maxChannels] = {};
        const auto numChannels = juce::jmin (buffer.getNumChannels(), RoutableProcessor::MatrixData::maxChannels);

        // Covers the whole buffer, not just the two processed channels; channels that are not
        // displayed report 0.
        for (int c = 0; c < numChannels; ++c)
            values[c] = (matrix.isChannelDisplayed (c) && ! buffer.hasBeenCleared()) ? getPeak (buffer, c, 0, numSamples) : 0.0f;

        matrix.updatePeakValues (values, true);
        matrix.updatePeakValues (values, false);
    }
}

//==============================================================================
juce::ValueTree MasterEffectProcessor::exportAsValueTree() const
{
    auto v = Processor::exportAsValueTree();
    v.addChild (getMatrix().exportAsValueTree(), -1, nullptr);
    return v;
}

void MasterEffectProcessor::restoreFromValueTree (const juce::ValueTree& v)
{
    Processor::restoreFromValueTree (v);

    const auto matrixTree = v.getChildWithName ("RoutingMatrix");

    // A tree without this child leaves the matrix as it is.
    if (matrixTree.isValid())
        getMatrix().restoreFromValueTree (matrixTree);
}

} // namespace vantor
