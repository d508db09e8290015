#pragma once

// VoiceEffectProcessor: an effect that runs inside every voice of its sound
// generator, on that voice's own buffer, once per voice and sub-block, in
// steps of at most 64 samples (renderVoice). Its buffered chains compute
// their monophonic values once per sub-block (renderChainsForBlock) and their
// per-voice values for every voice that renders. With render-as-mono (set by
// the effect chain in send mode) the per-block pass also computes voice 0.
//
// Silence per voice: effects that may suspend on silence keep, per voice, a
// count of silent blocks, a suspended mark and an active mark, which the
// subclass drives through checkVoiceSilence and shouldSuspendVoice.
//
// Threads: rendering, events and the voice operations on the audio thread
// (nothing there allocates or locks); construction and prepare as every
// effect; the states of a grown voice count as every module (Processor's
// prepareVoiceStates / commitVoiceStates: subclasses with per-voice state of
// their own grow it in overrides that call these).

#include "core/tree/effects/EffectProcessor.h"

#include <vector>

namespace vantor
{

class VoiceEffectProcessor : public EffectProcessor
{
public:
    // The silence record of one voice.
    struct VoiceSilenceState
    {
        int silentBlockCount = 0;
        bool suspended = false;
        bool active = false;
    };

    static constexpr int maxStepSize = 64;

    VoiceEffectProcessor (MainController* mc, const juce::String& id, int numVoices);
    ~VoiceEffectProcessor() override;

    // False unless the effect may suspend on silence; then true when no voice
    // is active without being suspended.
    bool isCurrentlySuspended() const override;

    // Voice effects do their work per voice (renderVoice) and prepare their
    // chains per sub-block before the voices (renderChainsForBlock); the pass
    // after the voices does nothing here.
    void renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::Path getSymbol() const override { return createSymbol (1); }

    // Grows the voices' silence records.
    bool prepareVoiceStates (int numVoices) override;
    void commitVoiceStates() noexcept override;

    //==========================================================================
    // The monophonic values of every buffered chain (and voice 0's values
    // when rendering as mono).
    virtual void renderChainsForBlock (int startSample, int numSamples);

    // The effect's processing of one voice's buffer range.
    virtual void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;

    // The voice's modulation values, then applyEffect in steps of at most 64
    // samples.
    virtual void renderVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples);

    virtual void startVoice (int voiceIndex, const VantorEvent& e);
    virtual void stopVoice (int voiceIndex);
    virtual void reset (int voiceIndex);

    //==========================================================================
    // For subclasses that suspend on silence. checkVoiceSilence: false when
    // the effect neither has a tail nor may suspend; otherwise it notes
    // whether the buffer is silent (tail flag and the voice's silence count)
    // and returns true for a block that is not silent.
    bool checkVoiceSilence (int voiceIndex, const juce::AudioSampleBuffer& buffer);

    // The same for the samples startSample ... startSample + numSamples of
    // the buffer (a voice's sub-block).
    bool checkVoiceSilence (int voiceIndex, const juce::AudioSampleBuffer& buffer, int startSample, int numSamples);

    // True (and the voice marked suspended) when the effect may suspend, the
    // voice was silent for more blocks than the suspension count and the
    // buffer is silent. A voice below that count is marked not suspended.
    bool shouldSuspendVoice (int voiceIndex, const juce::AudioSampleBuffer& buffer);
    bool shouldSuspendVoice (int voiceIndex, const juce::AudioSampleBuffer& buffer, int startSample, int numSamples);

    //==========================================================================
    void setRenderAsMono (bool shouldRenderAsMono) noexcept { renderAsMono = shouldRenderAsMono; }
    bool isRenderingAsMono() const noexcept { return renderAsMono; }

    // The record of a voice (a default record for an index out of range).
    VoiceSilenceState getVoiceSilenceState (int voiceIndex) const noexcept;

private:
    bool isValidVoice (int voiceIndex) const noexcept;

    bool renderAsMono = false;
    std::vector<VoiceSilenceState> voiceStates, pendingVoiceStates;
};

} // namespace vantor
