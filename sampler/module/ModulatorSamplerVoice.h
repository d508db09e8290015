#pragma once

// ModulatorSamplerVoice: the voice of a ModulatorSampler. It plays the first
// mic sample of its sound through a StreamingSamplerVoice and adds what
// belongs to the instrument:
//   - the start offset: the sampler hands every voice a sample-start value
//     before the start (0 ... 1: that fraction of the sound's SampleStartMod
//     range, floored; below 0: its magnitude in samples, at most the range);
//   - the pitch: the note against the sound's Root (or the recorded pitch
//     with PitchTracking off), the synth's pitch modulation, the sound's own
//     pitch and its PitchTable curve at the voice position, and the main
//     controller's global pitch factor as it was at the note start;
//   - the gain: the gain modulation, the group fade or group gain, the
//     sound's gain, normalisation and velocity fade, its GainTable curve
//     (a ramp between the block's two positions, a plain factor while the
//     curve stays within 0.001) and its balance (a gain of exactly 1 leaves
//     its channel untouched);
//   - the sound's LowPassTable curve through the sampler's envelope filter
//     bank, the voice effects and the display position of the last started
//     voice (module's getCurrentSamplePosition; -1 once it ends).
// The voice position the curves are read at is the streaming voice's
// position in source samples, counted from the sample start.
//
// A voice that waits for its sound's data (isWaitingForPurge) or whose
// time stretcher is being primed on the loading thread renders silence.
//
// The operations from jumpToReleaseStart to startNoteInternal are virtual:
// a voice that plays several mic positions forwards them to each of its
// streaming voices.
//
// Memory: the render buffer and the pitch steps are the voice's part of one
// block the sampler holds for all its voices, the streaming voices'
// conversion scratch the sampler's (ModulatorSampler::prepareVoiceBlock,
// getConversionScratch).
//
// Threads: construction and prepareToPlay on the thread that builds the
// sampler's voices (message or loading, the voice idle); setStreamingBufferSize,
// setStreamingBufferDataType and setTimestretchOptions on the message or
// loading thread while the voices are killed; setLazyLoadJob on the loading
// thread while the voices are killed (the job loads there, the start that
// waited for it runs in the voice's next block); everything else on the
// audio thread (no allocation, no lock, no wait).

#include "core/tree/synth/ModulatorSynthVoice.h"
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

    //==========================================================================
    // ModulatorSynthVoice.

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }

    // Resets the per-note state, takes the sound's velocity fade gain for the
    // velocity and starts the streaming voice (startNoteInternal with the
    // note plus the transpose amount); clears the envelope filter's state for
    // this voice when the sound has a low-pass curve. A start whose sound
    // has an enabled mic sample without preload data, while the voice has a
    // lazy-load job, goes to the job instead: the voice waits (rendering
    // silence) until the data is there and then starts in its next block; a
    // job that gives up ends the voice.
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;
    void calculateBlock (int startSample, int numSamples) override;

    // Unless sampleRate is -1 the streaming voice takes the rate and sizes
    // its buffers for blocks of samplesPerBlock (x 8 for the pitch ratio).
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // The last started voice also clears the note's velocity entry and the
    // display position (a sampler change is announced); then the streaming
    // voice and the base reset.
    void resetVoice() override;

    //==========================================================================
    // The sampler's operations on its voices.

    // The next block cross-fades into the sound's release start.
    virtual void jumpToReleaseStart();
    // Offline rendering loads the streaming buffers synchronously.
    virtual void setNonRealtime (bool shouldBeNonRealtime);
    virtual void setStreamingBufferSize (int numSamples);
    // The largest disk-time ratio since the previous call; then 0.
    virtual float takeDiskUsage();
    // Bytes of the streaming buffers (the loader's buffer size x 4).
    virtual int getStreamingBufferMemory() const;
    // While the loading thread primes the stretcher of this voice's last note.
    bool isBusyOffAudioThread() const noexcept override;
    // While the priming of the last note runs (a queued one is withdrawn
    // when the note ends).
    bool staysBusyWhenEnded() const noexcept override;
    // The streaming voice's priming is queued or runs on the loading thread,
    // or its stop waits for that run's end: its fields are not read.
    static bool isPrimedOffAudioThread (const StreamingSamplerVoice& v) noexcept;
    virtual void setStreamingBufferDataType (bool floatingPoint);
    // The stretcher on or off with the preferred engine, its mode (2
    // skipping latency, else 3) and tonality (clamped to 0 ... 1).
    virtual void setTimestretchOptions (const TimestretchOptions& options);
    // Clamped to 0.0625 ... 2 (ignored when not finite).
    virtual void setTimestretchRatio (double ratio) noexcept;
    // Starts the streaming voice at the start offset with the pitch of the
    // note (which includes the transpose amount); the voice takes its
    // position and step.
    virtual void startNoteInternal (int midiNoteNumber, float velocity);

    //==========================================================================
    // Written by the sampler before the start: 0 ... 1 a fraction of the
    // sound's SampleStartMod, below 0 an offset in samples (its magnitude).
    void setSampleStartValue (float v) noexcept { sampleStartValue = v; }
    float getSampleStartValue() const noexcept { return sampleStartValue; }

    // The start offset in samples for the current sound (0 without a sound
    // or mic sample).
    int getStartOffset() const noexcept;

    // The sampler's group fade for this voice's sound (its group - 1), null
    // unless groups are crossfaded or while the fade is constant over the
    // block (then in the group gain).
    const float* calculateCrossfadeModulation (int startSample, int numSamples);
    // The sampler's constant gain factor of a voice.
    float getGroupGain() const noexcept;

    StreamingSamplerVoice& getStreamingVoice() noexcept { return streamingVoice; }
    ModulatorSamplerSound* getCurrentSamplerSound() const noexcept { return currentSound; }
    ModulatorSampler& getSampler() const noexcept { return sampler; }

    // Source samples from the sample start; the curves are read here.
    double getVoicePosition() const noexcept { return voicePosition; }
    float getVelocityGain() const noexcept { return velocityGain; }
    bool isNonRealtime() const noexcept { return nonRealtime; }

    // On while the voice waits for its sound's data to be loaded (it then
    // renders silence).
    bool isWaitingForPurge() const noexcept { return waitingForPurge.load(); }
    void setWaitingForPurge (bool shouldWait) noexcept { waitingForPurge.store (shouldWait); }

    // Loading thread, voices killed: gives the voice its lazy-load job or
    // deletes it.
    void setLazyLoadJob (bool shouldHaveJob);
    PlayFromPurger* getLazyLoadJob() const noexcept { return lazyLoadJob.get(); }

    // The display position of a voice at `position` (source samples from the
    // sample start) in the mic sample: 0 ... 1 of the sample length, loops
    // folded back, reversed samples counted from the end; -1 without a mic
    // sample or length.
    static double getDisplayPosition (const StreamingSamplerSound* mic, double position, bool readingReleaseStart) noexcept;

protected:
    // Sets the module's display position from the first mic sample when this
    // is the last started voice.
    void updateDisplayPosition (const StreamingSamplerVoice& v);

    // The gain chain's values for the block at audio rate (null when
    // constant) and its constant value.
    const float* getGainValues (int startSample) const;
    float getConstantGainValue() const noexcept;

    // The block's position step and pitch: the synth's pitch values (null
    // when constant) are turned into per-sample steps of uptimeDelta in
    // pitchScratch (at the block's indexes); returns the source samples the
    // block consumes. uptimeDelta and every step are at most the ratio the
    // sample's buffers hold: 8 for a streamed one, what the sampler's shared
    // temporary buffer holds for one wholly in memory.
    double calculatePitchSteps (int startSample, int numSamples, bool streamed, const float*& steps);

    // Audio thread, at the start of a block: follows the tempo for a synced
    // stretch, and puts the sound's pitch and its pitch curve (at the voice
    // position) on top of the step the synth prepared.
    void applyTempoSyncAndSoundPitch (const ModulatorSamplerSound& sound);

    // Audio thread, while waiting: starts the note once the job has loaded
    // the data (true), ends the voice when it gave up; false while the voice
    // stays silent.
    bool resumeAfterLazyLoad();
    // Audio thread: hands the start to the job (the voice ends when the job
    // cannot take it).
    void scheduleLazyLoad (ModulatorSamplerSound& sound, int midiNoteNumber, float velocity);

    ModulatorSampler& sampler;
    StreamingSamplerVoice streamingVoice;
    ModulatorSamplerSound* currentSound = nullptr;
    float velocityGain = 1.0f;
    float sampleStartValue = 0.0f;
    double voicePosition = 0.0;
    bool nonRealtime = false;
    std::atomic<bool> waitingForPurge { false };
    std::unique_ptr<PlayFromPurger> lazyLoadJob;

    // Message or loading thread, voice idle (prepareToPlay): points the
    // render buffer (numChannels channels of at least samplesPerBlock
    // samples) and the pitch steps into the voice's part of the sampler's
    // block, or into storage of the voice's own when the block has no part
    // for it.
    void takeVoiceBuffers (int numChannels, int samplesPerBlock);

    // The block's pitch steps. Not zeroed: a block writes the steps at its
    // indexes before it reads them.
    float* pitchScratch = nullptr;
    size_t pitchScratchSize = 0;

private:
    // The debug logger's checks of the block just rendered (the streaming
    // voice's sound, the audio of both channels).
    void runDebugLoggerChecks (int startSample, int numSamples) const noexcept;

    // The render buffer and pitch steps without a part of the sampler's block.
    juce::HeapBlock<float> ownPitchScratch;
    size_t ownPitchScratchSize = 0;
    bool usesSamplerBlock = false;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerVoice)
};

} // namespace vantor
