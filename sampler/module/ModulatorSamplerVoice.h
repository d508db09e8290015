#pragma once

// ModulatorSamplerVoice: the voice of a ModulatorSampler. It plays the first
// enabled mic sample of its sound through a StreamingSamplerVoice at the
// note's pitch (or the root's with pitch tracking off), starting at the
// sample-start offset the sampler gave it, and applies the sound's gain, the
// sampler's group fade and group gain, the gain modulation and the voice
// effects.
//
// Threads: prepareToPlay and the setters from the message or loading thread
// while the voice is idle; everything else on the audio thread.

#include "core/tree/ModulatorSynthVoice.h"
#include "sampler/module/TimestretchOptions.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/streaming/StreamingSamplerVoice.h"

#include <vector>

namespace vantor
{

class ModulatorSampler;

class ModulatorSamplerVoice : public ModulatorSynthVoice
{
public:
    // The lazy-load job (PlayFromPurger.h).
    class PlayFromPurger;

    explicit ModulatorSamplerVoice (ModulatorSampler* owner);

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;
    void calculateBlock (int startSample, int numSamples) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void resetVoice() override;

    // 0 ... 1: a fraction of the sound's SampleStartMod; below 0: an
    // absolute offset in samples (its magnitude).
    void setSampleStartValue (float v) noexcept { sampleStartValue = v; }
    void setStreamingBufferDataType (bool useFloat);
    void setStreamingBufferSize (int numSamples) { streamingVoice.setBufferSize (numSamples); }
    void setNonRealtime (bool shouldBeNonRealtime) noexcept { streamingVoice.setNonRealtime (shouldBeNonRealtime); }

    StreamingSamplerVoice& getStreamingVoice() noexcept { return streamingVoice; }

    // Loading thread (voices killed): the stretcher on or off with the
    // preferred engine, its mode (2 skipping latency, else 3) and tonality.
    void setTimestretchOptions (const TimestretchOptions& options);
    // Audio thread: clamped to 0.0625 ... 2.
    void setTimestretchRatio (double ratio) noexcept;

    // Audio thread: the sampler's group fade for this voice's sound (its
    // group - 1), null unless groups are crossfaded or while the fade is
    // constant over the block (then in the group gain).
    const float* calculateCrossfadeModulation (int startSample, int numSamples);

private:
    ModulatorSampler& sampler;
    StreamingSamplerVoice streamingVoice;
    float sampleStartValue = 0.0f;
    float soundGain = 1.0f;
    std::vector<float> pitchScratch;

    // The low-pass envelope of the playing sound (null without one) and the
    // start and end of the mic sample the voice plays; the curve is drawn
    // from the file's start to that end.
    ModulatorSamplerSound::EnvelopeTable* lowPassTable = nullptr;
    int lowPassStart = 0;
    int lowPassEnd = 0;

    // Audio thread: runs the sampler's envelope filter over the block with
    // the cut-off the curve has at the voice position `position`.
    void applyLowPassEnvelope (double position, int startSample, int numSamples) noexcept;
};

} // namespace vantor
