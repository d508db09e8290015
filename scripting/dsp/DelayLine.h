#pragma once

// DelayLine<MaxLength>: a single-channel delay of whole samples whose delay
// may change while audio runs without a click: every change moves the read
// position and cross-fades linearly from the old position to the new one
// over the fade length (1024 samples until the owner sets another; 0 makes
// changes immediate). The ring of MaxLength floats (a power of two) lives
// inside the object, so nothing allocates after construction; the lengths
// in use are 1024 (latency compensation of the shape effect), 4096 (the
// convolution engine's predelay), 16384 (the simple gain's delay) and
// 262144 (the delay effect, the script DSP delay and the delay nodes),
// named below.
//
// A delay is limited to 0 ... MaxLength - 1 samples (a negative one would
// read ahead of the write position). A change asked while a cross-fade has
// progressed waits until that fade ends, the last one asked winning (a
// delay of 0 included), and then starts the next fade at once. A change
// asked before the running fade processed its first sample restarts it from
// the read position of the change before.
//
// One sample: the input is written first and the output read after it, so
// a delay of 0 returns the input itself. During a fade with position a and
// length L the output is (1 - a / L) x old + (a / L) x new.
//
// clear() zeroes the part of the ring that is read before new input
// arrives, puts the write position `delay` samples ahead of the read
// position and drops a running fade; a change still waiting becomes the
// delay at once. The output is then silent for `delay` samples.
//
// Threads: every operation takes the line's spin lock (SpinLock.h: a few
// immediate attempts, then yielding between attempts), so a parameter or
// script thread may change the delay while another thread processes; the
// setters hold it for a few assignments only, clear() for the zeroing. The
// audio thread would wait for such a setter, so the owners whose delays
// change on other threads hand the new delay over through an atomic and
// set it on the audio thread at the next block (the delay effect, the shape
// effect's dry path, the convolution's predelay; the simple gain asks for
// its delay there anyway). Nothing allocates.

#include "core/compression/ValueTreeReader.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <limits>

namespace vantor
{

template <int MaxLength>
class DelayLine
{
public:
    static_assert (MaxLength > 1 && (MaxLength & (MaxLength - 1)) == 0, "the length is a power of two");

    static constexpr int maxDelay = MaxLength - 1;

    DelayLine() noexcept { ring.fill (0.0f); }

    void setSampleRate (double newSampleRate) noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        sampleRate = newSampleRate;
    }

    double getSampleRate() const noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        return sampleRate;
    }

    // The fade length of the next changes (a negative length counts as 0:
    // a fade that can never reach its end would never end). A length of 0
    // ends a running fade at once and starts the change waiting for it.
    void setFadeTimeSamples (int numSamples) noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        fadeLength = juce::jmax (0, numSamples);

        if (fadeLength == 0 && fadePosition >= 0)
        {
            fadePosition = -1;

            if (hasPendingDelay)
                changeDelay (pendingDelay);
        }
    }

    int getFadeTimeSamples() const noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        return fadeLength;
    }

    // seconds x sample rate, cut to whole samples (what is no number gives 0).
    void setDelayTimeSeconds (double seconds) noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        changeDelay (toSamples (seconds));
    }

    void setDelayTimeSamples (int numSamples) noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        changeDelay (numSamples);
    }

    // As setDelayTimeSeconds, but only when the delay differs from the one
    // the line is heading for (the change waiting for the running fade,
    // else the current delay): an owner that asks for its delay every block
    // starts a fade only when the delay changes.
    void setDelayTimeSecondsIfChanged (double seconds) noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        changeDelayIfNew (toSamples (seconds));
    }

    // The same for a delay in samples.
    void setDelayTimeSamplesIfChanged (int numSamples) noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        changeDelayIfNew (numSamples);
    }

    // The delay of the running (or last) fade's target.
    int getDelayTimeSamples() const noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        return delay;
    }

    bool isFading() const noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        return fadePosition >= 0 && fadeLength > 0;
    }

    // One sample in, its delayed value out.
    float getDelayedValue (float input) noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        return processSample (input);
    }

    // One step of a feedback delay: the sample at the read position (the
    // delayed sample this step returns, apart from a running cross-fade; 0
    // at a delay of 0, where no earlier sample is due) times the feedback is
    // added to the input, which is then written; the delayed value comes
    // out.
    float getDelayedValueWithFeedback (float input, float feedback) noexcept
    {
        const SpinLock::ScopedLockType sl (lock);
        const auto due = delay > 0 ? ring[(size_t) readIndex] : 0.0f;
        return processSample (input + due * feedback);
    }

    // Replaces each sample by its delayed value.
    void processBlock (float* data, int numSamples) noexcept
    {
        if (data == nullptr || numSamples <= 0)
            return;

        const SpinLock::ScopedLockType sl (lock);

        int i = 0;

        while (i < numSamples && fadePosition >= 0 && fadeLength > 0)
        {
            data[i] = processSample (data[i]);
            ++i;
        }

        // No fade: write, then read, both positions one on.
        for (; i < numSamples; ++i)
        {
            ring[(size_t) writeIndex] = data[i];
            data[i] = ring[(size_t) readIndex];
            writeIndex = (writeIndex + 1) & mask;
            readIndex = (readIndex + 1) & mask;
        }
    }

    void clear() noexcept
    {
        const SpinLock::ScopedLockType sl (lock);

        if (hasPendingDelay)
        {
            delay = pendingDelay;
            hasPendingDelay = false;
        }

        std::fill (ring.begin(), ring.begin() + delay, 0.0f);
        writeIndex = delay;
        readIndex = 0;
        previousReadIndex = 0;
        fadePosition = -1;
    }

private:
    static constexpr int mask = MaxLength - 1;

    // Under the lock.
    int toSamples (double seconds) const noexcept
    {
        return ValueTreeReader::clampToInt (seconds * sampleRate, std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max(), 0);
    }

    // Under the lock.
    void changeDelayIfNew (int numSamples) noexcept
    {
        const auto n = juce::jlimit (0, maxDelay, numSamples);

        if (n != (hasPendingDelay ? pendingDelay : delay))
            changeDelay (n);
    }

    // The change rule, under the lock.
    void changeDelay (int numSamples) noexcept
    {
        const auto n = juce::jlimit (0, maxDelay, numSamples);

        if (fadeLength > 0 && fadePosition > 0)
        {
            pendingDelay = n;
            hasPendingDelay = true;
            return;
        }

        previousReadIndex = readIndex;
        hasPendingDelay = false;
        delay = n;
        readIndex = (writeIndex - n) & mask;

        // Without a fade length the read position simply moves; no fade is
        // left waiting for a later fade length.
        fadePosition = fadeLength > 0 ? 0 : -1;
    }

    float processSample (float input) noexcept
    {
        ring[(size_t) writeIndex] = input;

        if (fadePosition < 0 || fadeLength == 0)
        {
            const auto out = ring[(size_t) readIndex];
            writeIndex = (writeIndex + 1) & mask;
            readIndex = (readIndex + 1) & mask;
            return out;
        }

        const auto oldValue = ring[(size_t) previousReadIndex];
        const auto newValue = ring[(size_t) readIndex];
        const auto g = juce::jmin (1.0f, (float) fadePosition / (float) fadeLength);
        const auto out = (1.0f - g) * oldValue + g * newValue;

        previousReadIndex = (previousReadIndex + 1) & mask;
        readIndex = (readIndex + 1) & mask;
        writeIndex = (writeIndex + 1) & mask;

        if (++fadePosition >= fadeLength)
        {
            fadePosition = -1;

            if (hasPendingDelay)
                changeDelay (pendingDelay);
        }

        return out;
    }

    mutable SpinLock lock;
    int delay = 0;
    double sampleRate = 44100.0;
    int pendingDelay = 0;
    bool hasPendingDelay = false;
    std::array<float, (size_t) MaxLength> ring;
    int readIndex = 0;
    int previousReadIndex = 0;
    int writeIndex = 0;
    int fadePosition = -1;
    int fadeLength = 1024;

    JUCE_DECLARE_NON_COPYABLE (DelayLine)
};

// The lengths the engine uses.
using ShortDelayLine = DelayLine<1024>;
using PredelayLine = DelayLine<4096>; // the convolution engine's wet predelay
using GainDelayLine = DelayLine<16384>;
using LongDelayLine = DelayLine<262144>;

} // namespace vantor
