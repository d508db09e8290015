#pragma once

// timestretch_engine_base: a time-stretch engine as the sampler's voices and
// the playback modules use it, created by identifier through an engine
// creator (see timestretch_holder). process consumes numInputSamples and
// writes numOutputSamples per channel: their ratio is the stretch of that
// call; the transposition changes the pitch without changing the length.
//
// Threads: an engine is used by one thread at a time; its holder serialises
// configuration and processing. process, reset and the setters allocate
// nothing; prepareToPlay and configure may allocate.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vantor
{

class timestretch_engine_base
{
public:
    virtual ~timestretch_engine_base() = default;

    virtual juce::Identifier getEngineId() const = 0;

    virtual void process (const float* const* inputs, int numInputSamples, float* const* outputs, int numOutputSamples) = 0;

    // Forgets all audio history.
    virtual void reset() = 0;

    virtual void prepareToPlay (int numChannels, double sampleRate) = 0;

    // Whether prepareToPlay for these would neither allocate nor wait, so
    // that the audio thread may switch to them (by default: never).
    virtual bool canPrepareInPlace (int numChannels, double sampleRate) const noexcept { return false; }

    virtual void configure (int blockSize, int interval) = 0;

    virtual void setTransposeSemitones (double semitones, double tonality) = 0;
    virtual void setTransposeFactor (double factor, double tonality) = 0;

    // While false, process consumes its input without writing the outputs.
    virtual void setEnableOutput (bool shouldOutput) = 0;

    // Input samples to feed before the output corresponds to the input, for
    // a stretch ratio (input samples per output sample).
    virtual double getLatency (double ratio) const = 0;

    // Returns a new engine for the identifier, or null when it does not know
    // it.
    using Creator = std::function<std::unique_ptr<timestretch_engine_base> (const juce::Identifier&)>;
};

} // namespace vantor
