#pragma once

// WaveSynth ("WaveSynth"): two band-limited oscillators per voice
// (platform/oscillator/BlepOscillator.h), crossfaded by "Mix" (or the "Mix
// Modulation" chain while it is active), each panned on its own; the second
// can be switched off or hard-synced to the first.
//
// Attributes after the four of every generator: 4 "OctaveTranspose1",
// 5 "WaveForm1", 6 "Detune1" (cents), 7 "Pan1" (-100 ... 100),
// 8 "OctaveTranspose2", 9 "WaveForm2", 10 "Detune2", 11 "Pan2", 12 "Mix"
// (0 ... 1; a value beyond plays as the nearer end, NaN as 0.5),
// 13 "EnableSecondOscillator", 14 "PulseWidth1", 15 "PulseWidth2",
// 16 "HardSync", 17 "SemiTones1", 18 "SemiTones2". Waveform codes: 1 sine,
// 2 triangle, 3 saw, 4 rectangle, 5 noise, 6 triangular pulse, 7 modified
// square, 8 fixed trapezoid, 9 variable trapezoid; any other code changes
// nothing. Tuning reaches a voice at its next note, shapes and pulse widths
// at once, "EnableSecondOscillator" per note, mix, pans and hard sync per
// block.
//
// Extra chains: 4 "Mix Modulation" (gain, audio rate), 5 "Osc2 Pitch
// Modulation" (pitch factor of oscillator 2, audio rate).
//
// Threads: as every generator (ModulatorSynth.h). Tuning changes store each
// oscillator's ratio as an atomic that a voice reads at its next note (no
// lock); shape and pulse width go into the voices' oscillators as relaxed
// atomic stores; the display on the message thread.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "modules/generators/BasicGenerators.h"
#include "platform/oscillator/BlepOscillator.h"
#include "ui/views/displays/WaveformComponent.h"

#include <atomic>

namespace vantor
{

class WaveSound : public AnyNoteSound {};

class WaveSynthVoice : public ModulatorSynthVoice
{
public:
    using Oscillator = platform::oscillator::BlepOscillator;

    explicit WaveSynthVoice (ModulatorSynth* owner);

    // The note's frequency includes the main controller's global pitch
    // factor as it is now.
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void calculateBlock (int startSample, int numSamples) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    Oscillator& getOscillator (int index) noexcept { return index == 0 ? osc1 : osc2; }
    // The oscillator's frequency ratio the next note starts with (the
    // synthesiser's).
    double getRatio (int index) const noexcept;
    bool isSecondOscillatorOn() const noexcept { return secondOn; }

private:
    Oscillator osc1, osc2;
    bool secondOn = true;
};

class WaveSynth : public ModulatorSynth,
                  public WaveformComponent::Broadcaster
{
public:
    enum SpecialParameters
    {
        OctaveTranspose1 = ModulatorSynth::numModulatorSynthParameters,
        WaveForm1,
        Detune1,
        Pan1,
        OctaveTranspose2,
        WaveForm2,
        Detune2,
        Pan2,
        Mix,
        EnableSecondOscillator,
        PulseWidth1,
        PulseWidth2,
        HardSync,
        SemiTones1,
        SemiTones2,
        numWaveSynthParameters
    };

    enum ExtraChains
    {
        MixModulation = ModulatorSynth::numInternalChains,
        Osc2PitchModulation,
        numWaveSynthChains
    };

    WaveSynth (MainController* mc, const juce::String& id, int numVoices);
    ~WaveSynth() override;

    static juce::Identifier getClassType() { return juce::Identifier ("WaveSynth"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float value) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numWaveSynthChains; }
    int getNumInternalChains() const override { return numWaveSynthChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    void getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue) override;

    // The oscillator shape of a waveform code 1 ... 9; false for any other.
    static bool shapeForCode (int code, WaveSynthVoice::Oscillator::Shape& shape) noexcept;

    // 2^(semitones / 12) x 2^octave x 2^(cents / 1200).
    double getFrequencyRatio (int oscillator) const noexcept;

    // The ratio each voice starts its next note with: stored by the tuning
    // setters (any thread, no lock: a block that found the audio lock taken
    // would be dropped with its notes), read at the voice's note start.
    double getVoiceRatio (int oscillator) const noexcept { return voiceRatios[oscillator == 0 ? 0 : 1].load (std::memory_order_relaxed); }

    // Per-block state read by the voices.
    float getMix() const noexcept { return mix.load (std::memory_order_relaxed); }
    float getPan (int oscillator) const noexcept { return (oscillator == 0 ? pan1 : pan2).load (std::memory_order_relaxed); }
    bool isHardSync() const noexcept { return hardSync.load (std::memory_order_relaxed); }
    bool isSecondOscillatorEnabled() const noexcept { return secondOscillator.load (std::memory_order_relaxed); }

    juce::AudioSampleBuffer& getScratchBuffer() noexcept { return scratch; }

private:
    void updateRatio (int oscillator);

    std::atomic<int> octave1 { 0 }, octave2 { 0 }, semi1 { 0 }, semi2 { 0 }, wave1 { 3 }, wave2 { 3 };
    std::atomic<float> detune1 { 0.0f }, detune2 { 0.0f }, pan1 { 0.0f }, pan2 { 0.0f }, mix { 0.5f };
    std::atomic<double> pulseWidth1 { 0.5 }, pulseWidth2 { 0.5 };
    std::atomic<bool> secondOscillator { true }, hardSync { false };
    std::atomic<double> voiceRatios[2] { 1.0, 1.0 };
    juce::AudioSampleBuffer scratch { 2, 0 };
};

} // namespace vantor
