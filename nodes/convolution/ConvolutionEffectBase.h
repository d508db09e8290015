#pragma once

// ConvolutionEffectBase: the convolution reverb engine shared by the
// convolution effect module (modules/effects/ConvolutionEffect.h) and the
// convolution node (nodes/convolution/ConvolutionNode.h). The owner hands
// it the impulse as an audio-file slot (getImpulseBufferBase) and forwards
// its parameters; the engine prepares the impulse, builds one
// MultithreadedConvolver per channel, exchanges old and new convolvers
// without clicks and mixes dry and wet signal.
//
// Signal (process, one or two channels; further channels pass):
//   out = dry x g_dry + 0.5 x predelay (wet) x g_wet
// where each gain g follows its target per sample as g = 0.99 g + 0.01 t
// (single precision; a block of more than two channels is not scaled).
// Channel 0 is convolved with the impulse's first channel, channel 1 with
// its second (a mono impulse serves both).
// - Impulse changes: every reload builds a new convolver pair and
//   cross-fades to it over 20 ms: the new pair's input fades in with t^2, the
//   old pair keeps the full input and its output fades out with (1 - t)^2. A
//   reload during a fade hands the oldest pair to the worker's deletion list
//   and fades from the pair that was current.
// - Gate (setProcessInput): off fades the wet signal out over 60 ms
//   (1 - r^2) while the convolvers run on, then only the dry gain is
//   applied; on clears the convolvers, feeds the next block with a linear
//   fade-in and fades the wet signal in over 60 ms (r^2). During the gate
//   ramp the wet signal is added at its target gain, without predelay.
// - A block that meets the pointer exchange of a reload (a writer waits for
//   or holds swapLock, or the try-read fails) passes unchanged; so a writer
//   waits for the block in progress at most, however busy the audio thread.
//
// Impulse preparation (reloadImpulse): the slot's current range is copied
// under the slot's read registration, resampled to the processing rate
// (a slot whose rate gives no finite positive ratio, a rate of 0, ends the
// reload without changes), shaped by the damping envelope and the hi-cut
// glide, sanitised, and partitioned with head block = the block size's
// next power of two and tail block = the next power of two of the rest
// (at least the head, at most 8192). An empty slot silences the wet path.
// A reload asked for by the thread that holds the slot's write lock (the
// slot's own content notifications) copies the range at once and posts the
// rest to the message thread, so that nobody waits on the slot meanwhile;
// a reload asked for on the audio thread is posted without allocating
// (LockfreeAsyncUpdater).
//
// The worker ("Convolution Background Thread") runs the convolvers' long
// tail when multithreading is on and the host does not render offline. It
// is started when multithreading is switched on or at prepare, never by the
// offline switch: nonRealtimeModeChanged only exchanges the convolvers'
// thread pointers, under a try-read of swapLock (retried at the next block
// when it fails), and allocates and waits for nothing.
//
// The static impulse operations (the impulse loader's thread, on buffers
// only that thread sees):
// - resampleBuffer: the impulse (or a range of it) at another rate, always
//   two channels (a mono impulse twice), through JUCE's Lagrange
//   interpolator, which is told how many input samples there are and reads
//   zeros past them.
// - getResampleFactor: processing rate / impulse rate.
// - applyExponentialFadeout: the damping envelope, from 1 down towards a
//   target gain.
// - applyHighFrequencyDamping: the hi-cut glide, two one-pole low-passes
//   (12 dB per octave) whose cut-off glides from 20 kHz at the start of the
//   impulse to about the hi-cut at its end.
// The wet signal's predelay line is PredelayLine (scripting/dsp/DelayLine.h):
// 4095 samples at most, time changes cross-faded over 1024 samples; a new
// time reaches the lines at the next block (or reset), on the thread that
// renders them.
//
// Threads:
// - process: the audio thread; never allocates or waits (the convolvers
//   complete a late worker's jobs themselves). reset: the audio thread or the owner's
//   prepare thread. prepare: the owner's prepare thread (not while a block
//   renders).
// - reloadImpulse: the message thread (posted requests) or the thread that
//   asks synchronously (prepare, the slot's data changes, FFTType); it
//   allocates and sleeps while the worker runs a job. Only the pointer
//   exchange runs under swapLock's write side.
// - The parameter setters: the owner's parameter thread (values are
//   atomics read by the audio thread). setUseBackgroundThread off the audio
//   thread may start the worker; on the audio thread it only hands a
//   running worker over (or posts a reload whose convolvers bring it).
//   nonRealtimeModeChanged: the audio thread under the AudioLock.
// - The static operations are stateless (any thread off the audio thread:
//   they allocate).

#include "frontend/processor/NonRealtimeProcessor.h"
#include "nodes/convolution/MultithreadedConvolver.h"
#include "scripting/dsp/DelayLine.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace vantor
{

class ConvolutionEffectBase : public juce::AsyncUpdater,
                              public NonRealtimeProcessor
{
public:
    // One gain stage: lastValue = 0.99 x lastValue + (1 - 0.99) x target per
    // sample (single precision), the sample times the new value. One or two
    // channels share the sequence; any other count is left unscaled.
    struct GainSmoother
    {
        explicit GainSmoother (float initialTarget) noexcept : target (initialTarget) {}

        void apply (float* const* channels, int numChannels, int numSamples) noexcept;

        std::atomic<float> target;
        float lastValue = 0.0f;
    };

    ConvolutionEffectBase();
    ~ConvolutionEffectBase() override;

    // The impulse's audio-file slot, or null (off the audio thread).
    virtual MultiChannelAudioBuffer::Ptr getImpulseBufferBase() = 0;

    // Whether the calling thread renders audio: the thread of the last
    // block unless it is the message thread; owners that know their audio
    // threads add them.
    virtual bool isCallingFromAudioThread() const noexcept;

    void handleAsyncUpdate() override { reloadImpulse(); }

    //==========================================================================
    // Sizes the buffers (they only grow, for a block size within 0 ...
    // maxBlockSize), takes the rate, starts the worker
    // when multithreading is on and reloads the impulse at once. A rate that
    // is not above 0 and at most maxSampleRate leaves the engine unprepared.
    void prepare (double sampleRate, int blockSize);

    // Snaps the gains to their targets, clears the buffers, the predelay
    // and the convolvers' signal state, ends the ramps.
    void reset() noexcept;

    // Processes the block in place (see the header comment).
    void process (float* const* channels, int numSamples, int numChannels) noexcept;

    // Nothing before a prepare with a positive rate, nor for
    // dontSendNotification. Sync: runs the reload at once (a pending posted
    // one is cancelled); async (and sendNotification): posts it when a
    // message manager exists, else runs it at once. On the audio thread every
    // request is posted without allocating.
    void triggerReload (juce::NotificationType n);

    void reloadImpulse();

    // Cancels posted reloads (owners call it first in their destructors,
    // so that no reload reaches a half-destroyed owner).
    void cancelPendingReloads();

    //==========================================================================
    // Decibels: above -100 dB 10^(dB / 20), else 0.
    static float decibelsToGain (float decibels) noexcept;

    void setDryGain (float decibels) noexcept;
    void setWetGain (float decibels) noexcept;
    void setPredelay (float milliseconds) noexcept;
    void setHiCut (double frequency);
    void setDamping (float decibels);
    void setProcessInput (bool shouldProcess) noexcept;
    void setUseBackgroundThread (bool shouldUse);
    void setFFTType (int newType);
    void setLatency (int newLatency);

    void nonRealtimeModeChanged (bool isNonRealtime) override;

    // A new convolver, reset, with the worker when multithreading is on and
    // the host does not render offline.
    MultithreadedConvolver::Ptr createConvolver();

    // The head and tail block sizes of an impulse of that length at that
    // block size.
    static void getBlockSizes (int impulseLength, int blockSize, int& head, int& tail) noexcept;

    //==========================================================================
    float getDryGain() const noexcept { return dryGain.load(); }
    float getWetGain() const noexcept { return wetGain.load(); }
    float getPredelay() const noexcept { return predelayMs.load(); }
    float getDamping() const noexcept { return damping.load(); }
    double getHiCut() const noexcept { return hiCutFrequency.load(); }
    bool getProcessInput() const noexcept { return processInput.load(); }
    bool getUseBackgroundThread() const noexcept { return useBackgroundThread.load(); }
    int getFFTType() const noexcept { return fftType.load(); }
    int getLatency() const noexcept { return latency.load(); }
    bool isPrepared() const noexcept { return prepared.load(); }
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }

    // Whether the current left convolver runs its tail on the worker (any
    // thread; while a reload exchanges the pair: whether it would).
    bool isUsingBackgroundThread() const noexcept;

    // Inspection (tests): the current and previous convolvers (under the
    // caller's own care: a reload may exchange them), the fade and the gate.
    MultithreadedConvolver* getConvolver (int channel) const noexcept;
    bool isCrossfading() const noexcept;
    bool isGateRampActive() const noexcept { return gateRampActive.load(); }
    int getNumReloads() const noexcept { return numReloads.load(); }
    MultithreadedConvolver::BackgroundThread& getBackgroundThread() noexcept { return backgroundThread; }

    // The highest processing rate prepare accepts.
    static constexpr double maxSampleRate = 768000.0;

    // The longest block prepare sizes the buffers for (a network's bound of
    // its block size); a host's larger size counts as this, and its blocks
    // go in pieces of it.
    static constexpr int maxBlockSize = 1 << 16;

    // The longest prepared impulse: a minute at 192 kHz per channel. A
    // resampling that would give more is refused.
    static constexpr int maxImpulseSamples = 192000 * 60;

    // Resamples source channels 0 and 1 (0 twice for a mono source) over the
    // range (an empty range: the whole source; a range is limited to the
    // source) by the ratio into a two-channel destination of
    // round(range length x ratio) samples. A source without samples or
    // channels leaves the destination unchanged (true). Returns false, with
    // the destination unchanged, when the abort flag (may be null) is set or
    // the ratio is no positive finite number or gives more than
    // maxImpulseSamples.
    static bool resampleBuffer (const juce::AudioSampleBuffer& source, juce::AudioSampleBuffer& destination,
                                const std::atomic<bool>* abortFlag, juce::Range<int> range, double ratio);

    // processingRate / impulseRate; 1 when that is negative or no finite
    // number (an impulse without a rate).
    static double getResampleFactor (double processingRate, double impulseRate) noexcept;

    // Scales sample i of channels 0 and 1 (those there are) of the first
    // numSamples samples by target + (1 - target) x exp (i / (-numSamples / 4)):
    // 1 at the start, about target + 0.018 x (1 - target) at the end. A
    // target of exactly 1 changes nothing.
    static void applyExponentialFadeout (juce::AudioSampleBuffer& buffer, int numSamples, float targetGain) noexcept;

    // Low-passes the first numSamples samples of channels 0 and 1 in blocks of
    // 64 with two one-pole filters in series whose frequency, for the block
    // starting at s, is 20 kHz scaled by a + (1 - a) x exp (-8 s / numSamples),
    // a = cutoff / 20000. A cut-off of 20000 or more (or no number) changes
    // nothing; a rate that is not positive counts as 44100.
    static void applyHighFrequencyDamping (juce::AudioSampleBuffer& buffer, int numSamples, double cutoffFrequency,
                                           double sampleRate) noexcept;

private:
    // The copy of the slot's range a reload works on.
    struct ImpulseCopy
    {
        juce::AudioSampleBuffer buffer;
        double sampleRate = 0.0;
        bool valid = false;
    };

    // Posts reloads from the audio thread: a flag the message thread's tick
    // takes.
    struct AudioThreadReload : public LockfreeAsyncUpdater
    {
        explicit AudioThreadReload (ConvolutionEffectBase& e) : engine (e) {}
        void handleAsyncUpdate() override { engine.reloadImpulse(); }
        ConvolutionEffectBase& engine;
    };

    // The write side of swapLock, announced first: while a writer waits,
    // process passes its blocks without registering as a reader, so the
    // writer waits for the block in progress at most.
    struct ScopedSwap
    {
        explicit ScopedSwap (ConvolutionEffectBase& e) noexcept : announced (e.swapsWaiting), write (e.swapLock) {}

    private:
        struct Announcement
        {
            explicit Announcement (std::atomic<int>& c) noexcept : count (c) { ++count; }
            ~Announcement() { --count; }
            std::atomic<int>& count;
        };

        const Announcement announced;                // first in, last out
        const SpinReadWriteLock::ScopedWrite write;

        JUCE_DECLARE_NON_COPYABLE (ScopedSwap)
    };

    ImpulseCopy copyImpulse (MultiChannelAudioBuffer* slot) const;
    void buildAndSwap (const ImpulseCopy& copy);
    void waitForIdleWorker();
    MultithreadedConvolver::BackgroundThread* threadForConvolvers() const noexcept;
    void assignThreads() noexcept;
    void processChunk (float* const* channels, int numSamples, int numChannels) noexcept;
    void rememberMessageThread() noexcept;

    MultithreadedConvolver::BackgroundThread backgroundThread;
    mutable SpinReadWriteLock swapLock;
    std::atomic<int> swapsWaiting { 0 };   // ScopedSwaps waiting for or holding swapLock

    std::atomic<bool> useBackgroundThread { false };
    std::atomic<bool> nonRealtime { false };
    std::atomic<bool> processInput { true };
    std::atomic<int> fftType { 5 };
    GainSmoother wetGainer { 1.0f };
    GainSmoother dryGainer { 0.0f };
    juce::AudioSampleBuffer wetBuffer { 2, 0 };
    juce::AudioSampleBuffer fadeBuffer { 2, 0 };
    juce::AudioSampleBuffer inputCopy { 2, 0 };   // the faded input copies
    int capacity = 0;                             // samples the buffers hold
    float crossfadePosition = 0.0f;
    std::atomic<float> crossfadeDelta { 0.001f };
    std::atomic<bool> rampIn { false };
    std::atomic<bool> gateRampActive { false };
    std::atomic<bool> gateRampUp { false };
    std::atomic<bool> processingEnabled { true };
    std::atomic<int> gateRampCounter { 0 };
    PredelayLine predelayLeft, predelayRight;
    std::atomic<float> dryGain { 0.0f };
    std::atomic<float> wetGain { 1.0f };
    std::atomic<int> latency { 0 };
    std::atomic<float> damping { 1.0f };
    std::atomic<float> predelayMs { 0.0f };
    MultithreadedConvolver::Ptr convolverL, convolverR;
    MultithreadedConvolver::Ptr previousL, previousR;
    std::atomic<double> hiCutFrequency { 20000.0 };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> blockSize { 0 };
    std::atomic<bool> prepared { false };

    // A thread assignment the offline switch could not make (retried by
    // the next block).
    std::atomic<bool> threadAssignmentPending { false };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    std::atomic<int> numReloads { 0 };

    // One reload at a time; the copy taken under the slot's write lock.
    juce::CriticalSection reloadLock;
    juce::CriticalSection pendingLock;
    ImpulseCopy pendingCopy;

    AudioThreadReload audioThreadReload { *this };

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEffectBase)
};

} // namespace vantor
