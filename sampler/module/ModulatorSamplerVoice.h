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

#include <atomic>
#include <memory>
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
    ~ModulatorSamplerVoice() override;

    // A start whose sound has an enabled mic sample without preload data,
    // while the voice has a lazy-load job, goes to the job: the voice waits
    // (rendering silence) until the data is there and then starts in its
    // next block; a job that gives up ends the voice.
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;
    void calculateBlock (int startSample, int numSamples) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void resetVoice() override;

    // 0 ... 1: a fraction of the sound's SampleStartMod; below 0: an
    // absolute offset in samples (its magnitude).
    void setSampleStartValue (float v) noexcept { sampleStartValue = v; }
    // The start offset in samples for the current sound (0 without one).
    int getStartOffset() const noexcept;
    // The next block cross-fades into the sound's release start.
    virtual void jumpToReleaseStart() { streamingVoice.setReleaseStartPending(); }
    virtual void setStreamingBufferDataType (bool useFloat);
    virtual void setStreamingBufferSize (int numSamples) { streamingVoice.setBufferSize (numSamples); }
    virtual void setNonRealtime (bool shouldBeNonRealtime) { streamingVoice.setNonRealtime (shouldBeNonRealtime); }

    // Starts the streaming voice for the current sound with the note (which
    // includes the transpose amount).
    virtual void startNoteInternal (int midiNoteNumber, float velocity);

    // Loading thread, voices killed: gives the voice its lazy-load job or
    // deletes it.
    void setLazyLoadJob (bool shouldHaveJob);
    PlayFromPurger* getLazyLoadJob() const noexcept { return lazyLoadJob.get(); }

    // On while the voice waits for its sound's data.
    bool isWaitingForPurge() const noexcept { return waitingForPurge.load(); }
    void setWaitingForPurge (bool shouldWait) noexcept { waitingForPurge.store (shouldWait); }

    StreamingSamplerVoice& getStreamingVoice() noexcept { return streamingVoice; }

    // Loading thread (voices killed): the stretcher on or off with the
    // preferred engine, its mode (2 skipping latency, else 3) and tonality.
    virtual void setTimestretchOptions (const TimestretchOptions& options);
    // Audio thread: clamped to 0.0625 ... 2.
    virtual void setTimestretchRatio (double ratio) noexcept;

    // Audio thread: the sampler's group fade for this voice's sound (its
    // group - 1), null unless groups are crossfaded or while the fade is
    // constant over the block (then in the group gain).
    const float* calculateCrossfadeModulation (int startSample, int numSamples);

protected:
    // Audio thread, while waiting: starts the note once the job has loaded
    // the data (true), ends the voice when it gave up; false while the voice
    // stays silent.
    bool resumeAfterLazyLoad();
    // Audio thread: hands the start to the job (the voice ends when the job
    // cannot take it).
    void scheduleLazyLoad (ModulatorSamplerSound& sound, int midiNoteNumber, float velocity);

    ModulatorSampler& sampler;
    StreamingSamplerVoice streamingVoice;
    std::unique_ptr<PlayFromPurger> lazyLoadJob;
    std::atomic<bool> waitingForPurge { false };

private:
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
