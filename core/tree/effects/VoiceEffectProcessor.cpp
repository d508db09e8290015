/*
 * Runs an effect separately on each voice's buffer range and keeps a silence record per voice. The
 * block pass computes the shared modulation first, then each voice adds its own values before its
 * audio is processed. Starting a voice clears its record, the silence check updates the count, and
 * the suspension check reads that count. A larger voice count is allocated in one call and swapped
 * in by another.
 */
#include "core/tree/effects/VoiceEffectProcessor.h"

#include <algorithm>
#include <new>

namespace vantor
{

VoiceEffectProcessor::VoiceEffectProcessor (MainController* mc, const juce::String& id, int numVoices)
    : EffectProcessor (mc, id, numVoices),
      voiceStates ((size_t) juce::jmax (0, numVoices))
{
}

VoiceEffectProcessor::~VoiceEffectProcessor() = default;

bool VoiceEffectProcessor::isValidVoice (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, (int) voiceStates.size());
}

VoiceEffectProcessor::VoiceSilenceState VoiceEffectProcessor::getVoiceSilenceState (int voiceIndex) const noexcept
{
    return isValidVoice (voiceIndex) ? voiceStates[(size_t) voiceIndex] : VoiceSilenceState();
}

bool VoiceEffectProcessor::isCurrentlySuspended() const
{
    if (! isSuspendedOnSilence())
        return false;

    // Inactive voices don't block suspension, so the result is also true when no voice has
    // started.
    for (const auto& s : voiceStates)
        if (s.active && ! s.suspended)
            return false;

    return true;
}

bool VoiceEffectProcessor::prepareVoiceStates (int n)
{
    // Drops any earlier uncommitted growth, so a request that fits the current size leaves nothing
    // to commit. Records never shrink.
    pendingVoiceStates = {};

    if (n <= (int) voiceStates.size())
        return true;

    try
    {
        pendingVoiceStates.resize ((size_t) n);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        // A failed allocation leaves the live records untouched, and a later commit does nothing.
        pendingVoiceStates = {};
        return false;
    }
}

void VoiceEffectProcessor::commitVoiceStates() noexcept
{
    if (pendingVoiceStates.size() <= voiceStates.size())
        return;

    // Copied at commit rather than at prepare, so changes made to the live records in between are
    // kept. Growing from 8 to 16 voices copies records 0 to 7 and leaves 8 to 15 at their
    // defaults.
    std::copy (voiceStates.begin(), voiceStates.end(), pendingVoiceStates.begin());
    voiceStates.swap (pendingVoiceStates);
    // The old records go here, on the thread that commits.
    decltype (pendingVoiceStates)().swap (pendingVoiceStates);
}

void VoiceEffectProcessor::renderAllChains (juce::AudioSampleBuffer&, int, int)
{
}

//==============================================================================
void VoiceEffectProcessor::renderChainsForBlock (int startSample, int numSamples)
{
    for (auto* bc : modChains)
        bc->calculateMonophonicModulationValues (startSample, numSamples);

    if (renderAsMono)
        for (auto* bc : modChains)
            bc->calculateModulationValuesForCurrentVoice (0, startSample, numSamples);
}

void VoiceEffectProcessor::renderVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    for (auto* bc : modChains)
    {
        // Must come before the audio-rate expansion, which works on this voice's values, and
        // before applyEffect.
        bc->calculateModulationValuesForCurrentVoice (voiceIndex, startSample, numSamples);

        if (bc->options.expandToAudioRate)
            bc->expandVoiceValuesToAudioRate (voiceIndex, startSample, numSamples);
    }

    auto start = startSample;
    auto remaining = numSamples;

    // With 100 samples this runs once for 64 and the remaining 36 are handled after the loop; a
    // range of exactly 64 leaves no remainder.
    while (remaining >= maxStepSize)
    {
        applyEffect (voiceIndex, buffer, start, maxStepSize);
        start += maxStepSize;
        remaining -= maxStepSize;
    }

    if (remaining > 0)
        applyEffect (voiceIndex, buffer, start, remaining);
}

void VoiceEffectProcessor::startVoice (int voiceIndex, const VantorEvent&)
{
    for (auto* bc : modChains)
        bc->startVoice (voiceIndex);

    if (isSuspendedOnSilence() && isValidVoice (voiceIndex))
    {
        auto& s = voiceStates[(size_t) voiceIndex];
        s.active = true;
        s.suspended = false;
        s.silentBlockCount = 0;
    }
}

void VoiceEffectProcessor::stopVoice (int voiceIndex)
{
    // The record stays active here, so a stopped voice still counts in isCurrentlySuspended until
    // it is reset.
    stopChainsForVoice (voiceIndex);
}

void VoiceEffectProcessor::reset (int voiceIndex)
{
    resetChainsForVoice (voiceIndex);

    // Only the active mark is cleared; the count and the suspended mark stay until startVoice
    // clears them.
    if (isSuspendedOnSilence() && isValidVoice (voiceIndex))
        voiceStates[(size_t) voiceIndex].active = false;
}

//==============================================================================
bool VoiceEffectProcessor::checkVoiceSilence (int voiceIndex, const juce::AudioSampleBuffer& buffer)
{
    return checkVoiceSilence (voiceIndex, buffer, 0, buffer.getNumSamples());
}

bool VoiceEffectProcessor::checkVoiceSilence (int voiceIndex, const juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! hasTail() && ! isSuspendedOnSilence())
        return false;

    const auto silent = isSilent (buffer, startSample, numSamples);
    setTailActive (! silent);

    if (isValidVoice (voiceIndex))
    {
        auto& count = voiceStates[(size_t) voiceIndex].silentBlockCount;
        // One block that is not silent restarts the count, so only consecutive silent blocks add
        // up.
        count = silent ? count + 1 : 0;
    }

    return ! silent;
}

bool VoiceEffectProcessor::shouldSuspendVoice (int voiceIndex, const juce::AudioSampleBuffer& buffer)
{
    return shouldSuspendVoice (voiceIndex, buffer, 0, buffer.getNumSamples());
}

bool VoiceEffectProcessor::shouldSuspendVoice (int voiceIndex, const juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! isSuspendedOnSilence() || ! isValidVoice (voiceIndex))
        return false;

    auto& s = voiceStates[(size_t) voiceIndex];

    // The count must exceed the limit: with a limit of 10, ten silent blocks keep the voice
    // running and the eleventh lets the buffer test below decide.
    if (s.silentBlockCount <= getSuspensionBlockCount())
    {
        s.suspended = false;
        return false;
    }

    if (isSilent (buffer, startSample, numSamples))
    {
        s.suspended = true;
        return true;
    }

    return false;
}

} // namespace vantor
