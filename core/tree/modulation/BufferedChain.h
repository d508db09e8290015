#pragma once

// ModulatorChain::BufferedChain: one modulated quantity of a module (the gain
// or pitch of a sound generator, the frequency, gain or pan of an effect). It
// owns a ModulatorChain and three control-rate buffers in one 16-byte aligned
// heap block (voice values, monophonic values, scratch; 3n + 48 floats for a
// block size of n, reallocated only when the block size grows) and renders
// the block's combined modulation values from the chain's active lists:
//
//   per block   handleVantorEvent for the block's events,
//               calculateMonophonicModulationValues (time-variant modulators
//               and monophonic envelopes), expandMonophonicValuesToAudioRate
//               where used;
//   per voice   startVoice / stopVoice; for each rendering voice
//               calculateModulationValuesForCurrentVoice and, for chains
//               that expand, expandVoiceValuesToAudioRate; then the readers.
//
// A voice whose values do not vary reads as a null pointer with a constant
// (getConstantModulationValue); a changed voice-start value glides to its new
// value over one block. With shareMonophonicBuffer a voice without voice
// modulation reads the monophonic values themselves; expanding them to audio
// rate works on a copy in the voice values, so the next voice still reads
// the block's monophonic values. The expansion to audio rate ramps each control value
// over its 8 samples from the previous one and reports a block whose values
// stay within 0.001 of the remembered value as constant. Control-rate values
// sit at index sample / 8, expanded values at index sample.
//
// A VoiceStartOnly chain accepts only voice-start modulators and has no
// buffers: it answers voice starts only.
//
// ModulatorChain::Collection: the buffered chains of one module, made from
// construction data that the module adds in its constructor and built all at
// once in its finalising step.
//
// Threads: construction, prepareToPlay and the option setters while the
// module does not render; everything else on the audio thread inside the
// module's rendering (nothing there allocates or locks).

#include "core/tree/modulation/ModulatorChain.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vantor
{

class ModulatorChain::BufferedChain
{
public:
    enum Type
    {
        Normal = 0,
        VoiceStartOnly
    };

    struct ConstructionData
    {
        Processor* parent = nullptr;
        juce::String id;
        Type type = Normal;
        Modulation::Mode mode = Modulation::GainMode;
    };

    // Called after each polyphonic envelope rendered a voice: (voice index,
    // envelope, scratch, start, count), control-rate indexes.
    using EnvelopeRenderCallback = std::function<void (int, EnvelopeModulator*, float*, int, int)>;

    struct Options
    {
        bool expandToAudioRate = false;
        bool includeMonophonicValues = true;
        bool shareMonophonicBuffer = true;
    };

    // Creates the chain for the parent's controller and voice count.
    explicit BufferedChain (const ConstructionData& data);
    ~BufferedChain();

    ModulatorChain* getChain() noexcept { return chain.get(); }
    const ModulatorChain* getChain() const noexcept { return chain.get(); }
    Type getType() const noexcept { return type; }

    //==========================================================================
    // Prepares the chain; a Normal chain gets its buffers for the block size.
    void prepareToPlay (double sampleRate, int blockSize);

    // Voice start: the chain's start of the voice, combined with the
    // monophonic and envelope start values; returns the voice's constant.
    float startVoice (int voiceIndex);
    void stopVoice (int voiceIndex);
    void handleVantorEvent (const VantorEvent& e);

    void calculateMonophonicModulationValues (int startSample, int numSamples);
    void calculateModulationValuesForCurrentVoice (int voiceIndex, int startSample, int numSamples);
    void expandVoiceValuesToAudioRate (int voiceIndex, int startSample, int numSamples);
    void expandMonophonicValuesToAudioRate (int startSample, int numSamples);

    // The current voice values become null and the constant the neutral value.
    void resetConstantValue() noexcept;

    //==========================================================================
    // The current voice's values from that sample on (control-rate index, or
    // the sample index once expanded), null when they are constant.
    const float* getReadPointerForVoiceValues (int startSample);

    float* getWritePointerForVoiceValues (int startSample) noexcept;

    // Null while the chain is bypassed or has no monophonic time modulation.
    const float* getMonophonicModulationValues (int startSample) const noexcept;

    float getOneModulationValue (int index) const noexcept;
    float getConstantModulationValue() const noexcept { return currentConstantValue; }
    float* getScratchBuffer() noexcept { return scratch; }

    //==========================================================================
    void setCurrentConstantVoiceValue (int voiceIndex, float value) noexcept;
    void setStartValue (int voiceIndex, float value) noexcept;

    // The value the monophonic values continue from (and that voice starts
    // combine while the chain has monophonic modulation).
    void setMonophonicConstant (float value) noexcept { monophonicConstant = value; }
    void setDisplayValue (float value) noexcept;
    void setDisplayValueForVoice (int voiceIndex, int startIndex, int numValues);
    void setShareMonophonicBuffer (bool shouldShare) noexcept { options.shareMonophonicBuffer = shouldShare; }
    void setEnvelopeRenderCallback (const EnvelopeRenderCallback& f) { envelopeRenderCallback = f; }

    Options options;

    //==========================================================================
    // State for the owning module and for tests.
    float getCurrentMonophonicValue() const noexcept { return currentMonophonicValue; }
    float getLastVoiceValue (int voiceIndex) const noexcept;
    float getVoiceStartValue (int voiceIndex) const noexcept;
    float getMonophonicConstant() const noexcept { return monophonicConstant; }
    bool areValuesAtAudioRate() const noexcept { return valuesAtAudioRate; }
    bool wereValuesRead() const noexcept { return valuesRead; }
    int getAllocatedSize() const noexcept { return allocatedSize; }
    const float* getVoiceValuesBuffer() const noexcept { return voiceValues; }
    const float* getMonophonicValuesBuffer() const noexcept { return monophonicValues; }

private:
    // Expands data[startSample / 8 ...] in place to audio rate from
    // lastValue; returns false when the block is constant.
    static bool expandToAudioRate (float* data, int startSample, int numSamples, float& lastValue) noexcept;

    bool hasMonophonicValues() const noexcept;
    float combine (float a, float b) const noexcept;
    void combineInto (float* dest, const float* source, int numValues) const noexcept;

    EnvelopeRenderCallback envelopeRenderCallback;
    std::unique_ptr<ModulatorChain> chain;
    const Type type;

    float* voiceValues = nullptr;
    float* monophonicValues = nullptr;
    float* scratch = nullptr;

    juce::HeapBlock<float> heap;
    int allocatedSize = 0;

    bool valuesAtAudioRate = false;
    bool valuesRead = false;

    float currentConstantValue = 1.0f;
    float currentMonophonicValue = 1.0f;
    float lastVoiceStartConstant = 1.0f;
    float lastVoiceValues[ModulatorChain::maxVoices];
    float voiceStartValues[ModulatorChain::maxVoices];
    float monophonicConstant = 1.0f;

    float* currentVoiceValues = nullptr;

    JUCE_DECLARE_NON_COPYABLE (BufferedChain)
};

//==============================================================================
class ModulatorChain::Collection
{
public:
    Collection() = default;
    ~Collection();

    // Adds the data of one more chain (before finalise; ignored afterwards).
    Collection& operator+= (const BufferedChain::ConstructionData& data);

    // Builds the chains in the order their data were added and discards the
    // data. A second call does nothing.
    void finalise();

    bool isFinalised() const noexcept { return finalised; }

    int size() const noexcept { return chains.size(); }
    BufferedChain& operator[] (int index) noexcept { return *chains.getUnchecked (index); }
    const BufferedChain& operator[] (int index) const noexcept { return *chains.getUnchecked (index); }

    BufferedChain** begin() noexcept { return chains.begin(); }
    BufferedChain** end() noexcept { return chains.end(); }

    // The chain of the buffered chain at that index, or null.
    ModulatorChain* getChain (int index) noexcept;

private:
    juce::Array<BufferedChain::ConstructionData> data;
    juce::OwnedArray<BufferedChain> chains;
    bool finalised = false;

    JUCE_DECLARE_NON_COPYABLE (Collection)
};

} // namespace vantor
