#pragma once

// AudioLooper ("AudioLooper", "Audio Loop Player"): plays the one file of its
// audio-file slot on every note. Free running (sync mode 1) it resamples the
// file to the note, looped between the file's loop points or once to the end,
// optionally reversed; any other sync mode stretches the file in time through
// each voice's time-stretch holder so that it spans a number of beats of the
// host tempo (the tempo syncer supplies the ratio, at most 2), always wrapping
// from the range start. With pitch tracking the note transposes from the root
// note, which a newly loaded file sets from its detected pitch.
//
// Attributes after the four of every generator:
//   4 "SyncMode" (int; 1 free, 3 ... 9 2 to 64 beats, any other 1 beat),
//   5 "LoopEnabled", 6 "PitchTracking" (flags), 7 "RootNote" (int),
//   8 "SampleStartMod" (int, ms, below 1 stored as 0: each note starts up to
//   that much later into the file, at random), 9 "Reversed" (flag).
//
// The loop: the slot's loop range inside the played range (the whole range
// while the loop points enclose nothing); its start relative to the range is
// C and its length f. A range without samples ends the voice. Free running
// reads position p at C + (p - C) mod f once p passed C (forward) or at
// L - 1 - (p mod f) (reversed); without looping the voice ends at the
// range's end.
//
// Sample rates: the file plays at its own rate whatever the module's. Free
// running steps by file rate / module rate per sample; synchronised, the
// engine consumes D x file rate / module rate input samples per output sample
// and transposes by the same rate factor (times the note's), so tempo and
// pitch hold at any pair of rates without a resampling stage.
//
// Threads: attributes and the state calls from the message, script or
// loading thread (a sync mode set on an audio thread is applied by the
// message thread at its next tick); prepareToPlay as every module; the
// buffer's content change on the loading thread that holds its write lock
// (the root detection then copies the range and runs on the message
// thread); rendering on the audio thread under the buffer's read lock, the
// voices' engines only under a try of their holders' locks (a block that
// fails it is silent), allocating nothing.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "modules/generators/BasicGenerators.h"
#include "nodes/core/StretchTempoSyncer.h"
#include "sampler/streaming/TimestretchHolder.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

#include <atomic>

namespace vantor
{

class AudioLooper;

class AudioLooperSound : public AnyNoteSound {};

class AudioLooperVoice : public ModulatorSynthVoice
{
public:
    explicit AudioLooperVoice (ModulatorSynth* owner);

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void calculateBlock (int startSample, int numSamples) override;
    void resetVoice() override;

    timestretch_holder& getStretcher() noexcept { return stretcher; }

    // The read position in file samples from the range start, and the step
    // per output sample (tests, display).
    double getPosition() const noexcept { return uptime; }
    double getIncrement() const noexcept { return uptimeDelta; }

    // Where the loop of a range of length rangeLength wraps: C (loop start
    // relative to the range) and f (wrap length; the range when looping is
    // off or the loop encloses nothing).
    struct LoopBounds
    {
        int start = 0;
        int length = 0;
    };

    static LoopBounds getLoopBounds (juce::Range<int> range, juce::Range<int> loop, bool looping) noexcept;

    // The file index (relative to the range) that position p reads.
    static int getReadIndex (juce::int64 p, LoopBounds b, int rangeLength, bool reversed) noexcept;

private:
    AudioLooper& getLooper() noexcept;
    void renderFree (int startSample, int numSamples, const float* left, const float* right, LoopBounds b, int rangeLength, bool looping, bool reversed, bool& ended);
    void renderSynced (int startSample, int numSamples, const float* const* inputs, int rangeLength);

    timestretch_holder stretcher;
    juce::Random random;
};

class AudioLooper : public ModulatorSynth,
                    public AudioSampleProcessor,
                    public MultiChannelAudioBuffer::Listener
{
public:
    enum SpecialParameters
    {
        SyncMode = ModulatorSynth::numModulatorSynthParameters,
        LoopEnabled,
        PitchTracking,
        RootNote,
        SampleStartMod,
        Reversed,
        numAudioLooperParameters
    };

    static constexpr int freeRunningMode = 1;

    using TempoSyncer = nodalis::core::stretch_tempo_syncer<1>;

    struct Documentation : public ProcessorDocumentation
    {
        Documentation();
    };

    AudioLooper (MainController* mc, const juce::String& id, int numVoices);
    ~AudioLooper() override;

    static juce::Identifier getClassType() { return juce::Identifier ("AudioLooper"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    std::unique_ptr<ProcessorDocumentation> createDocumentation() const override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The beats a synchronised file spans for a mode (1 for 0, 2 and any
    // unlisted mode; 0 for the free-running mode, which keeps the last).
    static double getBeatMultiplier (int mode) noexcept;

    void setSyncMode (int mode);
    int getSyncMode() const noexcept { return syncMode.load(); }
    bool isSynchronised() const noexcept { return syncMode.load() != freeRunningMode; }
    double getBeatMultiplierValue() const noexcept { return beatMultiplier.load(); }

    // Prepares the syncer for the loaded file and the voices' holders for
    // its rate; with switchEngines also registers or removes the syncer and
    // switches the voices' engines when they do not match the mode.
    void updateSync (bool switchEngines = true);

    // The note a frequency falls in (0 ... 125), or -1 for none.
    static int getNoteForFrequency (double frequency) noexcept;

    TempoSyncer& getTempoSyncer() noexcept { return tempoSyncer; }
    bool isTempoListenerRegistered() const noexcept { return tempoListenerRegistered; }

    // Audio thread: what the voices read.
    bool isLooping() const noexcept { return looping.load(); }
    bool isReversed() const noexcept { return reversed.load(); }
    bool isPitchTracking() const noexcept { return pitchTracking.load(); }
    int getRootNote() const noexcept { return rootNote.load(); }
    int getSampleStartModMs() const noexcept { return sampleStartMod.load(); }
    // The file's rate, kept from the last content change (0: none).
    double getFileSampleRate() const noexcept { return fileSampleRate.load(); }

    void bufferWasLoaded() override;
    void bufferWasModified() override;

private:
    // Copies the range under the read lock and sets the root note from its
    // pitch (at the file's rate).
    void detectRootNote();
    void applyDeferred();

    struct Deferred : public LockfreeAsyncUpdater
    {
        explicit Deferred (AudioLooper& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.applyDeferred(); }
        AudioLooper& owner;
    };

    MultiChannelAudioBuffer* listenedBuffer = nullptr;
    TempoSyncer tempoSyncer;
    bool tempoListenerRegistered = false;

    std::atomic<int> syncMode { freeRunningMode };
    std::atomic<double> beatMultiplier { 0.0 };
    std::atomic<bool> looping { false }, reversed { false }, pitchTracking { false };
    std::atomic<int> rootNote { 64 };
    std::atomic<int> sampleStartMod { 0 };
    std::atomic<double> fileSampleRate { 0.0 };

    // Work handed to the message thread: a sync update asked for on an audio
    // thread, a root detection asked for under the buffer's write lock.
    std::atomic<bool> syncPending { false }, detectionPending { false };
    Deferred deferred { *this };

    JUCE_DECLARE_NON_COPYABLE (AudioLooper)
};

} // namespace vantor
