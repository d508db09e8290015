#pragma once

// EffectProcessorChain: the effects of one sound generator (its child 3, id
// "FX"), of all three kinds, and the one place through which the generator
// and its voices reach them:
//   - each voice runs the voice effects on its own buffer (renderVoice);
//   - per sub-block the generator prepares the voice effects' modulation
//     (renderVoiceEffectChains) and, after the voices, runs every effect's
//     per-block step (renderAllChains: the monophonic effects process here);
//   - per block the master effects process the summed output
//     (renderMasterEffects);
//   - events, voice starts, stops and resets reach every effect.
//
// Order: the handler lists voice effects first, then monophonic, then master
// effects (getProcessor, export); every kind keeps its own order; the list of
// all effects keeps the order in which they were added, and prepare, events
// and renderAllChains follow it. Only master effects move (moveProcessor).
//
// The chain owns the dry buffer of the master effects' bypass crossfade
// (2 channels, grown to the block size at prepare, never shrunk) and the tail
// countdown of the voice-kill fade: when the generator kills all its voices
// and a master effect has a tail, every active master effect ramps into soft
// bypass and the countdown (0.12 s of samples) runs; when it runs out the
// tails are cleared and the effects return to their own bypass states.
//
// In send mode (set by the send container that owns the chain) the voice
// effects render as mono and their per-block pass runs inside
// renderAllChains.
//
// Threads: rendering, events and the voice operations on the audio thread
// without locks (nothing there allocates). Adding and removing change the
// arrays under the iterator and audio locks (each only while the chain is
// live), moving under the audio lock; clear takes no lock and must not run
// while the chain renders. fadeOutMasterEffects takes the audio lock itself
// (an audio thread only tries it and leaves the fade out when another thread
// holds it). The handler tells its listeners on the thread that made the
// change.

#include "core/tree/chains/Chain.h"
#include "core/tree/effects/MasterEffectProcessor.h"
#include "core/tree/effects/MonophonicEffectProcessor.h"
#include "core/tree/effects/VoiceEffectProcessor.h"

#include <atomic>
#include <cstdint>

namespace vantor
{

class ModulatorSynth;

class EffectProcessorChain : public Processor,
                             public Chain
{
public:
    class EffectChainHandler : public Chain::Handler
    {
    public:
        explicit EffectChainHandler (EffectProcessorChain& c) : chain (c) {}

        // Takes ownership and inserts the effect before the sibling (within
        // the array of its kind; at the end when the sibling is elsewhere);
        // the list of all effects always appends.
        void add (Processor* newEffect, Processor* siblingToInsertBefore) override;

        // Takes the effect out of the chain; deletes it with deleteEffect,
        // otherwise the caller owns it.
        void remove (Processor* effect, bool deleteEffect = true) override;

        // Voice effects, then monophonic, then master effects; null outside.
        Processor* getProcessor (int index) override;
        const Processor* getProcessor (int index) const override;

        // Exchanges a master effect with the one delta places away (nothing
        // when that place does not exist; other kinds do not move).
        void moveProcessor (Processor* effect, int delta) override;

        int getNumProcessors() const override;

        // Deletes every effect (no lock: not while the chain renders).
        void clear() override;

    private:
        EffectProcessorChain& chain;
    };

    //==========================================================================
    EffectProcessorChain (ModulatorSynth* parentSynth, const juce::String& id, int numVoices);
    ~EffectProcessorChain() override;

    static juce::Identifier getClassType() { return juce::Identifier ("EffectChain"); }

    //==========================================================================
    // Module.
    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override { return "FX Chain"; }
    juce::String getDescription() const override { return "chain"; }
    juce::Colour getColour() const override { return juce::Colour (0xff3a6666); }

    float getAttribute (int) const override { return 1.0f; }
    void setInternalAttribute (int, float) override {}

    Processor* getChildProcessor (int index) override { return handler.getProcessor (index); }
    const Processor* getChildProcessor (int index) const override { return handler.getProcessor (index); }
    int getNumChildProcessors() const override { return handler.getNumProcessors(); }

    // Prepares every effect in the order of adding, grows the dry buffer,
    // sets the tail length and points the master effects at the dry buffer.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    //==========================================================================
    // Chain.
    Processor* getParentProcessor() override;
    const Processor* getParentProcessor() const override;
    using Processor::getParentProcessor;

    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    ModulatorSynth* getParentSynth() const noexcept { return parentSynth; }

    //==========================================================================
    // Audio thread.
    void handleVantorEvent (const VantorEvent& e);
    void renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples);
    void renderVoiceEffectChains (int startSample, int numSamples);
    void renderVoice (int voiceIndex, juce::AudioSampleBuffer& voiceBuffer, int startSample, int numSamples);
    void renderMasterEffects (juce::AudioSampleBuffer& buffer);

    void startVoice (int voiceIndex, const VantorEvent& e);
    void stopVoice (int voiceIndex);
    void resetVoice (int voiceIndex);

    // A voice effect that is not bypassed still rings.
    bool hasTailingVoiceEffects() const;

    bool isTailActive() const noexcept { return tailCountdown.load (std::memory_order_relaxed) > 0; }

    // The sum of the latencies (MasterEffectProcessor::getLatencySamples) of
    // the master effects that are not bypassed, 0 while the chain is: taken
    // at prepare and at every rendered block of the master effects. Any
    // thread.
    int getMasterLatencySamples() const noexcept { return masterLatency.load (std::memory_order_relaxed); }

    // Every master effect back to its own bypass state; no countdown.
    void resetMasterEffects();

    // The voice-kill fade (see the header comment).
    void fadeOutMasterEffects();

    // resetMasterEffects, then the tails of the master effects that have one
    // are cleared.
    void finishTail();

    //==========================================================================
    void setSendMode() noexcept { sendMode = true; }
    bool isInSendMode() const noexcept { return sendMode; }

    std::int64_t getTailCountdown() const noexcept { return tailCountdown.load (std::memory_order_relaxed); }
    int getTailLength() const noexcept { return tailLength; }
    const juce::AudioSampleBuffer& getDryBuffer() const noexcept { return dryBuffer; }

    int getNumVoiceEffects() const noexcept { return voiceEffects.size(); }
    int getNumMonophonicEffects() const noexcept { return monoEffects.size(); }
    int getNumMasterEffects() const noexcept { return masterEffects.size(); }
    VoiceEffectProcessor* getVoiceEffect (int index) const noexcept { return voiceEffects[index]; }
    MonophonicEffectProcessor* getMonophonicEffect (int index) const noexcept { return monoEffects[index]; }
    MasterEffectProcessor* getMasterEffect (int index) const noexcept { return masterEffects[index]; }

    // Every effect in the order of adding.
    const juce::Array<EffectProcessor*>& getAllEffects() const noexcept { return allEffects; }

private:
    friend class EffectChainHandler;

    bool sendMode = false;
    std::atomic<std::int64_t> tailCountdown { -1 };
    std::atomic<int> masterLatency { 0 };

    // The sum now (the thread that renders or prepares the chain).
    void updateMasterLatency() noexcept;
    int tailLength = 22050;
    juce::AudioSampleBuffer dryBuffer { 2, 0 };
    EffectChainHandler handler;
    juce::OwnedArray<VoiceEffectProcessor> voiceEffects;
    juce::OwnedArray<MasterEffectProcessor> masterEffects;
    juce::OwnedArray<MonophonicEffectProcessor> monoEffects;
    juce::Array<EffectProcessor*> allEffects;
    ModulatorSynth* const parentSynth;

    JUCE_DECLARE_NON_COPYABLE (EffectProcessorChain)
};

} // namespace vantor
