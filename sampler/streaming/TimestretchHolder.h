#pragma once

// timestretch_holder: owns one time-stretch engine (none while disabled),
// created by identifier: the built-in "signalsmith" engine,
// signal_smith_stretcher, is asked first (it is not in the list of added
// creators), then the added creators in their order; an identifier none
// of them knows gets the built-in engine. It prepares the
// engine for a channel count and rate, primes it after a note start so that
// the first output is not the engine's silent start-up, and runs it,
// optionally followed by a plain linear resampler over a work buffer the
// caller supplies.
//
// Threads: prepare, setResampleRatio, reset, prime and startNote take the
// holder's lock with a wait (message or loading thread only: prepare may
// allocate). The audio thread only tries it: tryPrime, tryStartNote and
// process. setEnabled and addCreator (any thread
// but the audio thread: they allocate) are serialised by a lock of their
// own that the audio thread never takes; setEnabled makes the engine
// outside the holder's lock and takes that only for the swap. process runs
// on the audio thread and only tries the lock: while a reconfiguration holds it the outputs are left as they
// are. The forwarders (transposition, latency) take no lock; the caller
// makes sure an engine exists. Nothing here allocates on the audio thread.

#include "sampler/streaming/TimestretchEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vantor
{

class timestretch_holder
{
public:
    // Priming works through the input in chunks of at most this many
    // samples and switches the output on after this much input.
    static constexpr int primeChunkSize = 512;
    static constexpr int primeOutputThreshold = 1536;

    explicit timestretch_holder (bool enabled = false);
    ~timestretch_holder();

    // An empty identifier means "signalsmith"; an identifier no creator
    // knows falls back to it.
    void setEnabled (bool shouldBeEnabled, const juce::Identifier& engineId = {});
    bool isEnabled() const noexcept { return engine != nullptr; }

    // Creators are asked in the order they were added.
    void addCreator (timestretch_engine_base::Creator creator);

    // Message or loading thread. Nothing happens when the engine is prepared
    // for these already.
    void prepare (int numChannels, double sampleRate);

    // With a ratio other than 1 the engine writes into a 2-channel view of
    // numFloats / 2 samples per channel over memory (owned by the caller),
    // which is resampled into the outputs: numOutputs / ratio of them, never
    // more than numOutputs (a ratio below 1 writes only the first numOutputs
    // of its stretched output). Nothing happens when ratio and
    // memory are the ones in use; otherwise the view changes under the lock,
    // so that the caller may free memory handed over before once this
    // returns.
    void setResampleRatio (double ratio, float* memory, int numFloats);
    double getResampleRatio() const noexcept { return resampleRatio; }

    void reset();

    void setTransposeSemitones (double semitones, double tonality) { engine->setTransposeSemitones (semitones, tonality); }
    void setTransposeFactor (double factor, double tonality) { engine->setTransposeFactor (factor, tonality); }
    double getLatency (double ratio) const { return engine->getLatency (ratio); }

    // Audio thread (or the thread that primes). Without an engine, or while
    // the lock is held elsewhere, nothing is written.
    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs);

    // Resets the engine and feeds it round (getLatency (ratio)) samples of
    // the inputs (which must hold that many) with the output discarded;
    // returns the input consumed. Each chunk's output is limited to the
    // scratch (8 chunks), however close to 0 the ratio; a latency that is no
    // number, negative or beyond the range of int primes nothing.
    int prime (const float* const* inputs, double ratio);

    // As prime, but only tries the lock (the audio thread's note start):
    // 0, and nothing primed, while a reconfiguration holds it.
    int tryPrime (const float* const* inputs, double ratio);

    // A note's start: drops the resampler (ratio 1), sets the transposition
    // and primes the engine with inputs as prime does (null inputs: only
    // resets it); returns the input consumed, or -1 when nothing was done.
    // startNote (loading thread) waits for the lock and prepares the engine
    // for the channels and rate first when needed; tryStartNote (audio
    // thread) only tries the lock and changes nothing (-1) while it is held
    // elsewhere, without an engine, or when the engine is prepared for
    // another channel count or rate and cannot switch to them without
    // allocating (canPrepareInPlace).
    int startNote (int channels, double rate, double semitones, double tonality, const float* const* inputs, double ratio);
    int tryStartNote (int channels, double rate, double semitones, double tonality, const float* const* inputs, double ratio);

    timestretch_engine_base* getEngine() const noexcept { return engine.get(); }
    juce::CriticalSection& getLock() noexcept { return lock; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    int primeEngine (const float* const* inputs, double ratio);
    void prepareLocked (int newNumChannels, double newSampleRate);
    void setResampleRatioLocked (double ratio, float* memory, int numFloats);
    int startNoteLocked (double semitones, double tonality, const float* const* inputs, double ratio);

    std::vector<timestretch_engine_base::Creator> creators;
    double resampleRatio = 0.0;
    juce::AudioBuffer<float> workBuffer;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::CriticalSection lock;
    juce::CriticalSection configLock; // creators, and the engine pointer's changes
    std::unique_ptr<timestretch_engine_base> engine;

    JUCE_DECLARE_NON_COPYABLE (timestretch_holder)
};

} // namespace vantor
