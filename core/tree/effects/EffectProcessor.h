#pragma once

// EffectProcessor: the base of every effect module. The three kinds derive
// from it (MasterEffectProcessor, VoiceEffectProcessor,
// MonophonicEffectProcessor, each in its own header); the effect chain of a
// sound generator (EffectProcessorChain) runs each kind at its own place:
// voice effects inside every voice, monophonic effects on the summed voices
// of every sub-block, master effects once per block on the generator's
// output.
//
// What every effect shares:
// - modulation chains: a ModulatorChain::Collection of buffered chains that
//   the concrete effect's constructor describes and that
//   finaliseModulationChains builds (the last step of every effect
//   constructor);
// - a tail notion: hasTail says whether the effect keeps sounding after its
//   input stops, the tail-active flag whether its last output was not silent;
// - silence suspension: effects that may suspend (isSuspendedOnSilence) stop
//   processing after their output has been silent for about half a second
//   (the suspension block count, set at prepare from the block length);
// - the engine's events, which reach every active buffered chain.
//
// Silence: a block counts as silent when no sample's magnitude exceeds
// 10^-4.5 (about -90 dB); see isSilent.
//
// Threads: construction, finalising and prepare on the thread that builds or
// changes the module tree (prepare while the effect does not render);
// rendering, events and the voice operations on the audio thread, where
// nothing allocates or locks. The tail-active flag may be read from any
// thread.

#include "core/tree/modulation/BufferedChain.h"
#include "core/tree/Processor.h"
#include "frontend/events/VantorEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vantor
{

class EffectProcessor : public Processor
{
public:
    // The silence threshold: 10^-4.5.
    static float getSilenceThreshold() noexcept;

    // Whether the block [startSample, startSample + numSamples) of the
    // buffer's first one or two channels is silent (a mono buffer is tested
    // as its single channel twice). Up to the first 16-byte boundary of the
    // left channel, and again after the last full group of four, samples are
    // compared one by one; in between, groups of four are tested by summing
    // the larger of the two channels' magnitudes over the four positions. An
    // empty range (or a buffer without channels) is silent.
    static bool isSilent (const juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept;
    static bool isSilent (const juce::AudioSampleBuffer& buffer) noexcept { return isSilent (buffer, 0, buffer.getNumSamples()); }

    // The larger magnitude of the channel's minimum and maximum over the
    // range; 0 for an empty range or a missing channel.
    static float getPeak (const juce::AudioSampleBuffer& buffer, int channel, int startSample, int numSamples) noexcept;

    // round (500 / max (block length in ms, 1)) with halves going to the even
    // neighbour: how many blocks make up half a second.
    static int calculateSuspensionBlockCount (double sampleRate, int blockSize) noexcept;

    EffectProcessor (MainController* mc, const juce::String& id, int numVoices);
    ~EffectProcessor() override;

    //==========================================================================
    // Module.
    juce::Colour getColour() const override { return juce::Colour (0xff3a6666); }

    // Stores both; with a sample rate above 0 sets the suspension block
    // count; notes whether the owning generator is a send container;
    // prepares every buffered chain.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    //==========================================================================
    // Clears the effect's signal memory (delay lines, reverb state). The base
    // does nothing.
    virtual void clearTail() {}

    virtual bool hasTail() const = 0;

    // Whether the effect may stop processing while its input is silent.
    virtual bool isSuspendedOnSilence() const { return false; }

    virtual bool isCurrentlySuspended() const { return false; }

    // The per-block preparation of the effect's modulation (and, for
    // monophonic effects, the processing itself).
    virtual void renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;

    // Every buffered chain whose chain is active gets the event.
    virtual void handleVantorEvent (const VantorEvent& e);

    //==========================================================================
    // The last step of every effect constructor: sizes the attribute slots to
    // the parameter count, builds the buffered chains, makes the effect the
    // parent of every chain (and each chain the parent of its modulators).
    void finaliseModulationChains();

    bool isFinalised() const noexcept { return finalised; }
    bool isTailActive() const noexcept { return tailActive.load (std::memory_order_relaxed); }
    int getSuspensionBlockCount() const noexcept { return suspensionBlockCount; }
    bool isInSendContainer() const noexcept { return inSendContainer; }

    ModulatorChain::Collection& getModulationChains() noexcept { return modChains; }
    const ModulatorChain::Collection& getModulationChains() const noexcept { return modChains; }

protected:
    void setTailActive (bool isActive) noexcept { tailActive.store (isActive, std::memory_order_relaxed); }

    // The chain render for voice 0 of the master and monophonic effects:
    // inactive chains read as their neutral constant, active ones compute
    // their monophonic and voice-0 values (expanded where asked).
    void renderChainsForVoiceZero (int startSample, int numSamples);

    // The voice operations of the monophonic and master effects: voice 0 of
    // every buffered chain.
    void startChainsForVoiceZero();
    void stopChainsForVoice (int voiceIndex);
    void resetChainsForVoice (int voiceIndex);

    // The icon path of the kind (a small box with a signal line through it,
    // varied per kind).
    static juce::Path createSymbol (int kind);

    ModulatorChain::Collection modChains;

private:
    std::atomic<bool> tailActive { false };
    int suspensionBlockCount = 86;
    bool inSendContainer = false;
    bool finalised = false;
};

} // namespace vantor
