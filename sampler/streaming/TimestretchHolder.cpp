#include "sampler/streaming/TimestretchHolder.h"

#include "platform/stretch/SignalSmithStretcher.h"

#include <cmath>
#include <limits>

namespace vantor
{

// The built-in engine's creator is not kept in the list (each of a
// sampler's 256 voices made a list of its own for it): setEnabled asks it
// first, then the added creators in their order.
timestretch_holder::timestretch_holder (bool enabled)
{
    if (enabled)
        setEnabled (true, {});
}

timestretch_holder::~timestretch_holder()
{
    engine.reset();
}

void timestretch_holder::addCreator (timestretch_engine_base::Creator creator)
{
    const juce::ScopedLock cl (configLock);
    creators.push_back (std::move (creator));
}

void timestretch_holder::setEnabled (bool shouldBeEnabled, const juce::Identifier& requestedId)
{
    const auto engineId = requestedId.isValid() ? requestedId : signal_smith_stretcher::engineId;

    // The creator list and the engine pointer change only under this lock
    // (which the audio thread never takes): both are read safely here.
    const juce::ScopedLock cl (configLock);

    if (isEnabled() == shouldBeEnabled && (engine == nullptr || engine->getEngineId() == engineId))
        return;

    // Made outside the audio thread's lock, so that its tries fail only for
    // the moment of the swap.
    std::unique_ptr<timestretch_engine_base> newEngine;

    if (shouldBeEnabled)
    {
        for (const auto& id : { engineId, signal_smith_stretcher::engineId })
        {
            if ((newEngine = signal_smith_stretcher::create (id)) != nullptr)
                break;

            for (const auto& c : creators)
                if ((newEngine = c (id)) != nullptr)
                    break;

            if (newEngine != nullptr)
                break;
        }
    }

    // Prepared outside the lock too, for the channel count and rate of the
    // moment; prepare (under the lock) may change them meanwhile, and the
    // swap prepares the engine again then.
    const auto prepareFor = [] (timestretch_engine_base& e, int channels, double rate)
    {
        if (channels > 0 && rate > 0.0)
            e.prepareToPlay (channels, rate);

        e.reset();
    };

    int preparedChannels = 0;
    double preparedRate = 0.0;

    if (newEngine != nullptr)
    {
        {
            const juce::ScopedLock sl (lock);
            preparedChannels = numChannels;
            preparedRate = sampleRate;
        }

        prepareFor (*newEngine, preparedChannels, preparedRate);
    }

    {
        const juce::ScopedLock sl (lock);

        if (newEngine != nullptr && (numChannels != preparedChannels || sampleRate != preparedRate))
            prepareFor (*newEngine, numChannels, sampleRate);

        std::swap (engine, newEngine);
    }

    // The old engine goes here, outside both locks.
}

void timestretch_holder::prepare (int newNumChannels, double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    prepareLocked (newNumChannels, newSampleRate);
}

void timestretch_holder::prepareLocked (int newNumChannels, double newSampleRate)
{
    if (newNumChannels == numChannels && newSampleRate == sampleRate)
        return;

    numChannels = newNumChannels;
    sampleRate = newSampleRate;

    if (engine != nullptr && numChannels > 0 && sampleRate > 0.0)
    {
        engine->prepareToPlay (numChannels, sampleRate);
        engine->reset();
    }
}

void timestretch_holder::setResampleRatio (double ratio, float* memory, int numFloats)
{
    const auto* current = workBuffer.getNumChannels() > 0 ? workBuffer.getReadPointer (0) : nullptr;
    const auto usesMemory = ratio != 1.0 && memory != nullptr && numFloats >= 2;

    if (ratio == resampleRatio && (usesMemory ? current == memory && workBuffer.getNumSamples() == numFloats / 2 : current == nullptr))
        return;

    // Under the lock that process only tries: a block never runs on memory
    // that the caller frees after this call.
    const juce::ScopedLock sl (lock);
    setResampleRatioLocked (ratio, memory, numFloats);
}

void timestretch_holder::setResampleRatioLocked (double ratio, float* memory, int numFloats)
{
    resampleRatio = ratio;

    if (ratio != 1.0 && memory != nullptr && numFloats >= 2)
    {
        float* channels[2] = { memory, memory + numFloats / 2 };
        workBuffer.setDataToReferTo (channels, 2, numFloats / 2);
    }
    else
    {
        // No channels; the buffer asks for an array even then (held in its
        // own space for a few channels: nothing is allocated).
        float* none[1] = { nullptr };
        workBuffer.setDataToReferTo (none, 0, 0);
    }
}

void timestretch_holder::reset()
{
    const juce::ScopedLock sl (lock);

    if (engine != nullptr)
        engine->reset();
}

void timestretch_holder::process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs)
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked() || engine == nullptr)
        return;

    if (resampleRatio == 1.0)
    {
        engine->process (inputs, numInputs, outputs, numOutputs);
        return;
    }

    // The work buffer bounds what the engine may write.
    if (workBuffer.getNumChannels() < 2 || numOutputs > workBuffer.getNumSamples() || numOutputs <= 0 || resampleRatio <= 0.0)
        return;

    float* work[2] = { workBuffer.getWritePointer (0), workBuffer.getWritePointer (1) };
    engine->process (inputs, numInputs, work, numOutputs);

    // Never more than the outputs the caller gave (a ratio below 1 would
    // stretch the engine's output beyond them), limited as a double.
    const auto n = (int) std::lround (juce::jmin ((double) numOutputs, numOutputs / resampleRatio));

    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        const auto* w = work[c];
        auto x = 0.0;

        for (int k = 0; k < n; ++k, x += resampleRatio)
        {
            const auto i = juce::jmin ((int) x, numOutputs - 1);
            const auto f = (float) (x - i);
            outputs[c][k] = (1.0f - f) * w[i] + f * w[juce::jmin (i + 1, numOutputs - 1)];
        }
    }
}

int timestretch_holder::prime (const float* const* inputs, double ratio)
{
    const juce::ScopedLock sl (lock);
    return primeEngine (inputs, ratio);
}

int timestretch_holder::tryPrime (const float* const* inputs, double ratio)
{
    const juce::ScopedTryLock sl (lock);
    return sl.isLocked() ? primeEngine (inputs, ratio) : 0;
}

int timestretch_holder::startNote (int channels, double rate, double semitones, double tonality, const float* const* inputs, double ratio)
{
    const juce::ScopedLock sl (lock);

    if (engine == nullptr)
        return -1;

    prepareLocked (channels, rate);
    return startNoteLocked (semitones, tonality, inputs, ratio);
}

int timestretch_holder::tryStartNote (int channels, double rate, double semitones, double tonality, const float* const* inputs, double ratio)
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked() || engine == nullptr || ! (channels > 0 && rate > 0.0))
        return -1;

    // Another channel count or rate only where the engine switches to it
    // without allocating (the built-in engine between one and two channels).
    if (channels != numChannels || rate != sampleRate)
    {
        if (! engine->canPrepareInPlace (channels, rate))
            return -1;

        prepareLocked (channels, rate);
    }

    return startNoteLocked (semitones, tonality, inputs, ratio);
}

int timestretch_holder::startNoteLocked (double semitones, double tonality, const float* const* inputs, double ratio)
{
    if (resampleRatio != 1.0 || workBuffer.getNumChannels() > 0)
        setResampleRatioLocked (1.0, nullptr, 0);

    engine->setTransposeSemitones (semitones, tonality);

    if (inputs == nullptr)
    {
        engine->reset();
        return 0;
    }

    return primeEngine (inputs, ratio);
}

int timestretch_holder::primeEngine (const float* const* inputs, double ratio)
{
    if (engine == nullptr || ! (ratio > 0.0))
        return 0;

    engine->reset();

    // A latency that is no number or does not fit an int primes nothing
    // (no cast of such a double is defined).
    const auto latency = engine->getLatency (ratio);

    if (! (latency >= 0.0 && latency < (double) std::numeric_limits<int>::max()))
        return 0;

    auto count = (int) std::lround (latency);
    engine->setEnableOutput (false);

    // The discarded output (at most a chunk at the smallest ratio the
    // scratch allows; larger ratios need less).
    constexpr int maxScratch = primeChunkSize * 8;
    float scratch[2][maxScratch];
    float* out[2] = { scratch[0], scratch[1] };
    const float* in[2] = { inputs[0], inputs[numChannels > 1 ? 1 : 0] };
    auto consumed = 0;

    while (count > 0)
    {
        const auto chunk = juce::jmin (count, primeChunkSize);
        // Limited as a double: near a ratio of 0 the quotient passes the
        // range of int (or is infinite).
        const auto numOut = (int) juce::jmin ((double) maxScratch, (double) chunk / ratio);

        engine->process (in, chunk, out, numOut);
        consumed += chunk;

        if (consumed >= primeOutputThreshold)
            engine->setEnableOutput (true);

        in[0] += chunk;
        in[1] += chunk;
        count -= chunk;
    }

    engine->setEnableOutput (true);
    return consumed;
}

} // namespace vantor
