#pragma once

// bypass::smoothed<SmoothingTime, T>: the click-free bypass around a
// processor T (the soft-bypass container's serial processor). A switch of
// the bypass state ramps a gain linearly to 0 (bypassed) or 1 (active) over
// the smoothing time (-1: set at run time through setSmoothingTime, 20 ms
// at first). While the ramp runs, T processes a copy of the input scaled by
// the ramp and the output is (1 - r) x input + r x processed: the processed
// path is weighted by the ramp twice. Without a ramp, an active wrapper
// processes in place and a bypassed one leaves the block. Turning active
// resets T before it runs again.
//
// Threads: setBypassed and setSmoothingTime from any thread: they store
// atomics that the audio thread takes at the start of its next block,
// frame, reset or preparation, so a block never sees a half-updated ramp.
// prepare allocates the gains and the scratch block for the prepared block
// size and channel count; processing allocates nothing (a block larger
// than prepared ends a running ramp at once).

#include "nodes/core/ProcessData.h"
#include "nodes/core/PerVoiceData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace nodalis::bypass
{

// A linear ramp of floats.
struct LinearRamp
{
    // numSteps samples at sampleRate for the milliseconds (0 without a rate;
    // at most 2^30, so an absurd rate cannot wrap the count negative).
    void setup (double sampleRate, int milliseconds) noexcept
    {
        numSteps = sampleRate > 0.0 ? juce::roundToInt (juce::jlimit (0.0, (double) (1 << 30), (double) milliseconds / (1000.0 / sampleRate)))
                                    : 0;
        divider = numSteps > 0 ? 1.0f / (float) numSteps : 0.0f;
    }

    void jumpTo (float value) noexcept
    {
        current = target = value;
        stepsLeft = 0;
        step = 0.0f;
    }

    void rampTo (float newTarget) noexcept
    {
        target = newTarget;

        if (numSteps != 0)
        {
            step = (target - current) * divider;
            stepsLeft = numSteps;
        }
        else
        {
            current = target;
            step = 0.0f;
        }
    }

    // The current value, then one step on (the last step lands on the
    // target).
    float advance() noexcept
    {
        const auto v = current;

        if (stepsLeft > 0)
        {
            current = --stepsLeft == 0 ? target : current + step;
        }

        return v;
    }

    float current = 0.0f, target = 0.0f, step = 0.0f, divider = 0.0f;
    int numSteps = 0, stepsLeft = 0;
};

template <int SmoothingTime, typename T>
class smoothed
{
public:
    static constexpr int defaultSmoothingTime = SmoothingTime >= 0 ? SmoothingTime : 20;
    static constexpr int maxChannels = 16;

    T& getObject() noexcept { return obj; }

    // Any thread (see the header comment).
    void setBypassed (bool shouldBeBypassed) noexcept
    {
        pendingBypass.store (shouldBeBypassed, std::memory_order_relaxed);
        changed.store (true, std::memory_order_release);
    }

    // Clamped to 0 ... 1000 ms. Any thread.
    void setSmoothingTime (int milliseconds) noexcept
    {
        pendingTime.store (juce::jlimit (0, 1000, milliseconds), std::memory_order_relaxed);
        changed.store (true, std::memory_order_release);
    }

    // The thread that prepares the network (nothing processes meanwhile).
    void prepare (const PrepareSpecs& specs)
    {
        const auto numSamples = juce::jmax (0, specs.blockSize);
        const auto numChannels = juce::jlimit (0, maxChannels, specs.numChannels);

        if (numSamples > sampleCapacity || numChannels > channelCapacity)
        {
            gains.allocate ((size_t) juce::jmax (1, numSamples), true);
            scratch.allocate ((size_t) juce::jmax (1, numSamples * numChannels), true);
            sampleCapacity = numSamples;
            channelCapacity = numChannels;
        }

        applyPendingChanges();
        sampleRate = specs.sampleRate;
        ramp.setup (sampleRate, smoothingTime);
        ramp.jumpTo (bypassed ? 0.0f : 1.0f);
    }

    void reset()
    {
        applyPendingChanges();
        ramp.current = ramp.target;
        ramp.stepsLeft = 0;
        ramp.step = 0.0f;
        obj.reset();
    }

    void process (ProcessData& data)
    {
        applyPendingChanges();

        if (ramp.stepsLeft > 0)
        {
            const auto n = data.numSamples;
            const auto numChannels = data.numChannels;

            if (n > sampleCapacity || numChannels > channelCapacity || n < 0 || numChannels < 0)
            {
                ramp.jumpTo (ramp.target);
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    gains[i] = juce::jlimit (0.0f, 1.0f, ramp.advance());

                std::array<float*, (size_t) maxChannels> channels {};

                for (int c = 0; c < numChannels; ++c)
                {
                    channels[(size_t) c] = scratch.get() + c * n;
                    juce::FloatVectorOperations::multiply (channels[(size_t) c], data.channels[c], gains.get(), n);
                }

                ProcessData d = data;
                d.channels = channels.data();
                obj.process (d);

                for (int c = 0; c < numChannels; ++c)
                {
                    auto* out = data.channels[c];
                    const auto* wet = channels[(size_t) c];

                    for (int i = 0; i < n; ++i)
                        out[i] = (1.0f - gains[i]) * out[i] + gains[i] * wet[i];
                }

                return;
            }
        }

        if (! bypassed)
            obj.process (data);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame)
    {
        applyPendingChanges();

        if (ramp.stepsLeft > 0)
        {
            const auto gain = ramp.advance();
            auto copy = frame;

            for (auto& s : copy)
                s *= gain;

            obj.processFrame (copy);

            for (size_t c = 0; c < N; ++c)
                frame[c] = (1.0f - gain) * frame[c] + gain * copy[c];

            return;
        }

        if (! bypassed)
            obj.processFrame (frame);
    }

    bool isBypassed() const noexcept { return bypassed; }
    int getSmoothingTime() const noexcept { return smoothingTime; }
    const LinearRamp& getRamp() const noexcept { return ramp; }

private:
    // The audio thread (or the preparing one): the pending time, then the
    // pending bypass state.
    void applyPendingChanges()
    {
        if (! changed.exchange (false, std::memory_order_acquire))
            return;

        const auto newTime = pendingTime.load (std::memory_order_relaxed);

        if (newTime != smoothingTime)
        {
            smoothingTime = newTime;

            if (sampleRate > 0.0)
            {
                ramp.setup (sampleRate, smoothingTime);
                ramp.jumpTo (bypassed ? 0.0f : 1.0f);
            }
        }

        const auto newBypass = pendingBypass.load (std::memory_order_relaxed);

        if (newBypass != bypassed)
        {
            bypassed = newBypass;
            ramp.rampTo (bypassed ? 0.0f : 1.0f);

            if (! bypassed)
                obj.reset();
        }
    }

    T obj;
    LinearRamp ramp;
    double sampleRate = 0.0;
    int smoothingTime = defaultSmoothingTime;
    bool bypassed = false;

    std::atomic<bool> pendingBypass { false };
    std::atomic<int> pendingTime { defaultSmoothingTime };
    std::atomic<bool> changed { false };

    juce::HeapBlock<float> gains, scratch;
    int sampleCapacity = 0, channelCapacity = 0;
};

} // namespace nodalis::bypass
