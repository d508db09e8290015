#pragma once

// StreamingSamplerVoice: plays one StreamingSamplerSound at the voice's
// pitch. The sampler's voices own one per mic position: they set its pitch
// (setPitchFactor, and per block the pitch values and samplesToRead), start,
// render and stop it, and apply envelopes and effects to what it writes. The
// voice reads source samples through its own SampleLoader, resamples them by
// linear interpolation (positions as single-precision floats within a
// block), performs the crossfade into a sound's release start and, with a
// time-stretch engine enabled, feeds a timestretch_holder.
//
// The largest pitch ratio of a streamed sample is 8 (the loader's buffers
// hold samples per block x 8); a sound wholly in memory plays at any ratio,
// which the sampler's voices keep to what the shared temporary buffer holds
// (getRatioHeldBy; the sampler sizes it for its sounds' highest step).
//
// Memory: prepareToPlay sizes the loader's buffers and the conversion
// scratch for the block size (the voice's own, or the one its owner shares
// among voices that render one after another on one thread:
// setSharedScratch); the owner sizes the shared buffers
// (prepareSharedBuffers: the block size at the largest ratio, plus the
// interpolation's extra samples) when it is prepared. Rendering then neither
// allocates nor waits; only a block that needs more than the shared buffer
// holds grows it (by 1.5x), which an owner whose steps stay within
// getRatioHeldBy (the sampler's voices) never asks for.
//
// Threads: prepareToPlay, setBufferSize, setTemporaryVoiceBuffer,
// setSharedScratch and enableTimeStretch on the message or loading thread while the voice is
// idle; everything else on the audio thread, except the priming of the
// stretcher in mode 3, which runs on the sample-loading thread while the
// audio thread leaves this voice silent (the loader's background voice).
//
// Time stretching: the engine is prepared (what may allocate) off the audio
// thread only: for two channels at the playback rate when it is switched on
// or the voice is prepared, and for a note's sound by the loading thread
// when it primes that note. At a note's first block the audio thread only
// tries the stretcher's lock (priming there in mode 2 and offline,
// resetting in the other modes but 3) and switches the engine to the
// sound's channels and rate only where that allocates nothing (the built-in
// engine: one or two channels, any rate). When the try fails (the engine is
// being switched) or the engine cannot switch in place, the note goes to the
// loading thread as in mode 3: silent until the engine is prepared and
// primed there, then stretched as any note. Without a loading thread such
// a note plays unstretched, at its pitch. The audio thread never waits.
//
// From that hand-over until the priming run ends the loading thread may
// write the note's fields: the loader is busy (SampleLoader::isPrimingBusy),
// also after the voice stopped, and the sampler's voice choice takes no
// busy voice. A stop (resetVoice, stopNote) during the run touches neither
// the loader nor the note's fields: the run's end ends the note on the
// loading thread, and until then the voice renders nothing. A stop before
// the run began withdraws the priming and ends the note at once. A note
// started on a voice whose stop waits for the run is not started while the
// run still uses the note's fields (the voice stays as the stop left it);
// after that it ends the old note itself, and like any note started on a
// busy voice hands nothing over and plays unstretched.

#include "sampler/streaming/SampleLoader.h"
#include "sampler/streaming/TimestretchHolder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace vantor
{

class StreamingSamplerVoice : public juce::SynthesiserVoice
{
public:
    static constexpr double maximumPitchRatio = 8.0;

    // What a block reads beyond its advance: up to one sample for the
    // fraction of its start position, two after its last position (the
    // interpolation's next sample and one more that the release crossfade
    // copies), and one to spare.
    static constexpr int extraSamplesPerBlock = 4;

    // The largest ratio the shared temporary buffer is sized for (eight
    // octaves; a sound's key range and rate come from its files and map).
    static constexpr double maximumSharedBufferRatio = 256.0;

    // The longest block the voice and the shared buffers are sized for: a
    // host's larger (or negative) block size counts as this (or as 0), so
    // that no size derived from it overflows.
    static constexpr int maximumBlockSize = 1 << 16;

    // Float copies of 16-bit runs with normalisation (per channel), read
    // only while a block renders. Left uninitialised when grown (256 voices
    // would zero 8 MB at every start-up): a block writes every sample it
    // reads from it first.
    struct ConversionScratch
    {
        // Both channels hold at least numSamples afterwards (what they held
        // is lost when they grow).
        void ensure (int numSamples);

        juce::HeapBlock<float> channels[2];
        int size = 0;
    };

    // whenMade: when the loader's streaming buffers are made (see SampleLoader).
    explicit StreamingSamplerVoice (SampleThreadPool* pool, SampleLoader::Buffers whenMade = SampleLoader::Buffers::madeNow);
    ~StreamingSamplerVoice() override;

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Ends the voice now (sample end, late disk, empty sound, a stop): the
    // loader gives the sound back and the note's fields are cleared. While
    // the loading thread runs this voice's priming, the stop is left to that
    // run's end instead (see the Threads notes): the voice stays busy, renders
    // nothing and keeps its fields until then. stopNote does the same.
    void resetVoice();

    // Loading thread, at the end of a priming run during which the voice
    // was stopped: ends the note as resetVoice would have.
    void endStoppedNote();

    //==========================================================================
    // Set by the owner.

    // uptimeDelta = globalPitchFactor x 2^((midiNote - rootNote) / 12), at
    // most 8 unless the sound is wholly in memory; returns the unclamped
    // value.
    double setPitchFactor (int midiNote, int rootNote, StreamingSamplerSound* sound, double globalPitchFactor);
    void setSampleStartModValue (int samples) noexcept { sampleStartModValue = samples; }
    void setTemporaryVoiceBuffer (vlac::VlacSampleBuffer* sharedTemp, juce::AudioBuffer<float>* sharedStretchBuffer) noexcept;
    // The conversion scratch of an owner whose voices all render on one
    // thread, one after the other (null: the voice's own). It must outlive
    // the voice; prepareToPlay grows it.
    void setSharedScratch (ConversionScratch* shared) noexcept { scratch = shared != nullptr ? shared : &ownScratch; }
    const ConversionScratch& getScratch() const noexcept { return *scratch; }

    // Before every render: the block's per-sample position steps (null:
    // constant pitch; the steps include the constant step) and the source
    // samples the block consumes. A time-stretched block transposes by its
    // first step (or the constant step).
    void setPitchData (const float* data) noexcept { pitchData = data; }
    void setSamplesToRead (double samples) noexcept { samplesToRead = samples; }
    // The step of a constant pitch for the next render (the owner's pitch
    // modulation included); setPitchFactor and startNote set the start step.
    void setUptimeDelta (double delta) noexcept { uptimeDelta = delta; }

    void setReleaseStartPending() noexcept { releaseStartPending = true; }

    // Not finite or not above 0: 1; at most 8 (what the stretch scratch holds).
    void setStretchRatio (double ratio) noexcept;
    void setStretchMode (int mode) noexcept { stretchMode = mode; }
    void setTonality (double t) noexcept { tonality = t; }

    // Message or loading thread: switches the time stretcher on (sizing the
    // priming scratch) or off.
    void enableTimeStretch (bool shouldBeEnabled, const juce::Identifier& engineId = {});

    void setNonRealtime (bool shouldBeNonRealtime) noexcept { loader.setNonRealtime (shouldBeNonRealtime); }

    // Unless sampleRate is -1: the loader's minimum buffer size becomes
    // samplesPerBlock x 8 and the scratch fits the block (samplesPerBlock
    // taken within 0 ... maximumBlockSize).
    void prepareToPlay (double sampleRate, int samplesPerBlock);
    void setBufferSize (int numSamples);

    // Grows the buffer to round (samples x factor) samples (cleared, keeping
    // its channel count) when it holds fewer.
    static void ensureSize (vlac::VlacSampleBuffer& buffer, int samples, double factor);

    // A host's block size taken within 0 ... maximumBlockSize.
    static int limitBlockSize (int blockSize) noexcept;

    // The samples of the shared temporary buffer that a block of blockSize
    // samples at the given ratio needs (the ratio taken within
    // maximumPitchRatio ... maximumSharedBufferRatio, the block size within
    // 0 ... maximumBlockSize).
    static int getTemporaryBufferSize (int blockSize, double ratio);

    // The largest step (source samples per output sample) at which every
    // block of up to blockSize samples fits the temporary buffer, so that
    // rendering it grows nothing; at least maximumPitchRatio.
    static double getRatioHeldBy (const vlac::VlacSampleBuffer& temp, int blockSize) noexcept;

    // Sizes an owner's shared buffers for blocks of up to blockSize samples
    // (within 0 ... maximumBlockSize) at the given ratio (at least the
    // largest ratio of a streamed sample): the temporary buffer grows to
    // getTemporaryBufferSize, the stretch buffer (two channels, cleared when
    // it is made) to what a block at the largest stretch ratio writes.
    // Neither shrinks.
    static void prepareSharedBuffers (vlac::VlacSampleBuffer& temp, juce::AudioBuffer<float>& stretch, int blockSize, double ratio);

    StreamingSamplerSound* getLoadedSound() const noexcept { return loader.getLoadedSound(); }
    vlac::VlacSampleBuffer* getTemporaryVoiceBuffer() const noexcept { return tempBuffer; }
    SampleLoader& getLoader() noexcept { return loader; }
    const SampleLoader& getLoader() const noexcept { return loader; }
    timestretch_holder& getStretcher() noexcept { return stretcher; }

    // False while a stop waits for the priming run (whose end clears the
    // field): the field is not read then.
    bool isVoiceActiveNow() const noexcept { return ! loader.isStopDeferred() && voiceActive; }
    double getUptime() const noexcept { return uptime; }
    double getUptimeDelta() const noexcept { return uptimeDelta; }
    double getConstantPitch() const noexcept { return constantPitch; }
    float getReleaseGain() const noexcept { return releaseGain; }

    int voiceIndex = -1;

    // Told (true) when a priming block is queued on the loading thread and
    // (false, on that thread) when it is done.
    std::function<void (bool started, int voiceIndex)> onBackgroundRender;

    // Loading thread (a queued note's start, mode 3 or a start the audio
    // thread could not make): prepares the stretcher for the sound when
    // needed and primes it, waiting for its lock.
    void primeStretcher();

private:
    // Interpolates num output samples from the run at (buffer, index),
    // starting at frac; delta or the pitch values step the position. Answers
    // how many the run held; the rest of the num samples are set to 0.
    int interpolate (const vlac::VlacSampleBuffer& buffer, int index, float* outL, float* outR, int num, double frac,
                      double delta, const float* pitch);

    // The same for a 16-bit run with normalisation ranges (available: the
    // samples of the buffer from index on): converted in pieces of what the
    // scratch holds, so that a block of any ratio is written whole. Returns
    // the samples written.
    int interpolateConverted (const vlac::VlacSampleBuffer& buffer, int index, int available, float* outL, float* outR, int num,
                              float frac, float delta, const float* pitch);

    void applyReleaseCrossfade (SampleLoader::RenderBuffer& source, double frac, bool& mixedWithGain);

    // A note's start of the stretcher: primes it (or only resets it, unless
    // prime), waiting for its lock (the loading thread) or only trying it
    // (the audio thread). False when nothing was started.
    bool startStretcher (bool mayWait, bool prime);

    // Message or loading thread: an enabled stretcher that was never
    // prepared is prepared for two channels at the playback rate.
    void prepareStretcherForPlayback();

    // The note's end itself (the thread that owns the note's fields).
    void endNote();

    bool voiceActive = false;
    bool stretchFirstBlock = false;
    bool unstretchedNote = false;     // this note could not start the stretcher
    double noteSemitones = 0.0;       // the transposition of the note's first block
    int releaseFadeLength = 0;
    double releaseFadeRemaining = 0.0;
    bool releaseStartPending = false;
    float releaseGain = 1.0f;
    double tonality = 0.0;
    int stretchMode = 3;
    double samplesToRead = 0.0;
    vlac::VlacSampleBuffer* tempBuffer = nullptr;
    juce::AudioBuffer<float>* stretchBuffer = nullptr;
    timestretch_holder stretcher;
    double stretchRatio = 1.0;
    const float* pitchData = nullptr;
    double uptime = 0.0;
    double uptimeDelta = 0.0;
    double constantPitch = 1.0;
    int sampleStartModValue = 0;

    // Sized by prepareToPlay for a block at the largest ratio of a streamed
    // sample (a faster block is converted in pieces of this size).
    ConversionScratch ownScratch;
    ConversionScratch* scratch = &ownScratch;

    // The priming input (the voice's own, so that priming on the loading
    // thread never touches the shared buffer).
    vlac::VlacSampleBuffer primeSourceFloat { vlac::VlacSampleBuffer::withoutStorage (true, 2) };
    vlac::VlacSampleBuffer primeSourceInt16 { vlac::VlacSampleBuffer::withoutStorage (false, 2) };
    std::vector<float> primeScratch[2];

    SampleLoader loader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingSamplerVoice)
};

} // namespace vantor
