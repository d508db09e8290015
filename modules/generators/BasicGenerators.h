#pragma once

// Three small sound generators:
//
// SineSynth ("SineSynth"): one interpolated table sine per voice (2048
// values, shared by every sine voice of the process) with a waveshaper, the
// same on both channels. Attributes after the four of every generator:
//   4 "OctaveTranspose" (int), 5 "SemiTones" (int), 6 "UseFreqRatio" (flag),
//   7 "CoarseFreqRatio" (1.0), 8 "FineFreqRatio" (0), 9 "SaturationAmount" (0).
// The frequency multiplier m of every voice: with "UseFreqRatio" on and
// d = coarse - 1: d = 0 gives 1 + fine, d > 0 coarse + fine, d < 0 2^d + fine
// (NaN: 1); off: 2^(SemiTones / 12 + OctaveTranspose). It reaches a playing
// voice at its next note. The waveshaper maps y to (1 + k) y / (1 + k |y|)
// with k = 2a / (1 - a); an amount of 1 or more shapes as 0.99 (k = 198) and
// an amount of 0 or below (or NaN) shapes nothing, while the attribute keeps
// the value that was set. The display shows 128 values of one shaped period
// with the amount limited to 0 ... 0.999.
//
// NoiseSynth ("Noise"): white noise in -1 ... 1 per voice, the same on both
// channels; its pitch chain is bypassed.
//
// SilentSynth ("SilentSynth"): voices that render silence into their voice
// effects. The gain and pitch chains are bypassed and no gain envelope is
// needed to start a voice; a voice ends at once when no voice effect rings
// (or its kill fade has gone silent).
//
// Threads: as every generator (ModulatorSynth.h): attributes from the
// message, script or loading thread (the sine's multiplier is an atomic that
// a voice reads at its next note, without a lock), rendering on the audio
// thread, the display on the message thread.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "modules/effects/shapers/Shapers.h"
#include "ui/views/displays/WaveformComponent.h"

#include <atomic>
#include <cstdint>

namespace vantor
{

// An integer attribute: the float cut to a whole number (limited to the range
// of int; NaN gives 0).
int truncatedAttribute (float value) noexcept;

// A sound for every note, velocity and channel.
class AnyNoteSound : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

class SineWaveSound : public AnyNoteSound {};
class NoiseSound : public AnyNoteSound {};
class SilentSound : public AnyNoteSound {};

//==============================================================================
class SineSynthVoice : public ModulatorSynthVoice
{
public:
    static constexpr int TableSize = 2048;

    explicit SineSynthVoice (ModulatorSynth* owner);

    // The shared table: value i = sin (i pi / 1024).
    static const float* getSineTable() noexcept;

    // The note's frequency includes the main controller's global pitch
    // factor as it is now.
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void calculateBlock (int startSample, int numSamples) override;

    // The frequency ratio the next note starts with (the synthesiser's).
    double getFrequencyRatio() const noexcept;

private:
    const float* table;
};

class SineSynth : public ModulatorSynth,
                  public WaveformComponent::Broadcaster
{
public:
    enum SpecialParameters
    {
        OctaveTranspose = ModulatorSynth::numModulatorSynthParameters,
        SemiTones,
        UseFreqRatio,
        CoarseFreqRatio,
        FineFreqRatio,
        SaturationAmount,
        numSineSynthParameters
    };

    static constexpr int DisplaySize = 128;

    struct Documentation : public ProcessorDocumentation
    {
        Documentation();
    };

    SineSynth (MainController* mc, const juce::String& id, int numVoices);
    ~SineSynth() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SineSynth"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    std::unique_ptr<ProcessorDocumentation> createDocumentation() const override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float value) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    void getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue) override;

    // The frequency multiplier the voices get.
    double getFrequencyRatio() const noexcept;

    // The multiplier each voice starts its next note with: stored by the
    // tuning setters (any thread, no lock: a block that found the audio lock
    // taken would be dropped with its notes), read at the voice's note start.
    double getVoiceRatio() const noexcept { return voiceRatio.load (std::memory_order_relaxed); }

    // The waveshaper's factor k for the audio (0: no shaping) and for the
    // display.
    float getShaperFactor() const noexcept { return shaperFactor.load (std::memory_order_relaxed); }
    float getDisplayShaperFactor() const noexcept { return displayFactor.load (std::memory_order_relaxed); }


private:
    void updateRatio();

    std::atomic<int> octave { 0 }, semiTones { 0 };
    std::atomic<double> voiceRatio { 1.0 };
    std::atomic<bool> useRatio { false };
    std::atomic<float> coarse { 1.0f }, fine { 0.0f }, saturation { 0.0f };
    std::atomic<float> shaperFactor { 0.0f }, displayFactor { 0.0f };
    float display[DisplaySize] {};
};

//==============================================================================
class NoiseVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void calculateBlock (int startSample, int numSamples) override;

private:
    // A uniform integer 0 ... 32767.
    int nextRandom() noexcept;

    std::uint32_t state = 0x2545f491u;
};

class NoiseSynth : public ModulatorSynth
{
public:
    NoiseSynth (MainController* mc, const juce::String& id, int numVoices);

    static juce::Identifier getClassType() { return juce::Identifier ("Noise"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
};

//==============================================================================
class SilentVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void calculateBlock (int startSample, int numSamples) override;

    // Ends at once unless a voice effect rings (a finished kill fade ends it
    // in any case); the gain envelopes are not asked.
    void checkRelease() override;
};

class SilentSynth : public ModulatorSynth
{
public:
    SilentSynth (MainController* mc, const juce::String& id, int numVoices);

    static juce::Identifier getClassType() { return juce::Identifier ("SilentSynth"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    bool requiresGainEnvelope() const override { return false; }

    // Only the voice effects' per-block step: no modulation is rendered.
    void preVoiceRendering (int startSample, int numSamples) override;
};

} // namespace vantor
