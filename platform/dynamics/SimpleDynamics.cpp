/*
 * Setters turn times and levels into ready coefficients and gains, so that the per-sample steps
 * need only load them. Both the compressor and the limiter derive a level from their key, smooth
 * it with StageBase's follow and scale the samples by the resulting gain. The compressor works in
 * decibels, the limiter in linear gain with a held peak and delayed audio.
 */
#include "platform/dynamics/SimpleDynamics.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vantor::platform::dynamics
{

double decibelsToGain (double decibels) noexcept
{
    return decibels > -100.0 ? std::pow (10.0, decibels * 0.05) : 0.0;
}

double gainToDecibels (double gain) noexcept
{
    // A gain of 0 gives 20 x log10 (1e-25) = -500, which is raised to -100.
    return std::max (-100.0, 20.0 * std::log10 (std::abs (gain) + dcOffset));
}

//==============================================================================
EnvelopeTime::EnvelopeTime (double ms, double sampleRate) noexcept
    : timeMs (ms), rate (sampleRate)
{
    update();
}

void EnvelopeTime::setTime (double ms) noexcept
{
    if (! std::isfinite (ms))
        return;

    timeMs.store (ms, std::memory_order_relaxed);
    update();
}

void EnvelopeTime::setSampleRate (double newRate) noexcept
{
    // Written as a negation so that NaN is refused along with 0 and negative rates.
    if (! (newRate > 0.0) || ! std::isfinite (newRate))
        return;

    rate.store (newRate, std::memory_order_relaxed);
    update();
}

void EnvelopeTime::update() noexcept
{
    // A time of 0 (or below) follows at once.
    const auto samples = getTime() * getSampleRate();
    // The product is milliseconds times rate, a thousand times the sample count, hence the -1000.
    // For 1 ms at 44100 Hz: exp (-1000 / 44100), about 0.978. A coefficient of 0 makes step return
    // its target.
    coefficient.store (samples > 0.0 ? std::exp (-1000.0 / samples) : 0.0, std::memory_order_relaxed);
}

//==============================================================================
StageBase::StageBase (double attackMs, double releaseMs) noexcept
    : attack (attackMs), release (releaseMs)
{
}

void StageBase::setSampleRate (double rate) noexcept
{
    attack.setSampleRate (rate);
    release.setSampleRate (rate);
    // Last, because the limiter's override reads the new rate from attack.
    attackChanged();
}

void StageBase::setThreshold (double decibels) noexcept
{
    if (std::isnan (decibels))
        return;

    thresholdDb.store (decibels, std::memory_order_relaxed);
    thresholdGain.store (decibelsToGain (decibels), std::memory_order_relaxed);
}

//==============================================================================
void SimpleComp::setRatio (double factor) noexcept
{
    if (std::isfinite (factor))
        ratio.store (factor, std::memory_order_relaxed);
}

void SimpleComp::process (double& left, double& right, double key) noexcept
{
    const auto over = std::max (0.0, gainToDecibels (key) - getThreshold()) + dcOffset;
    envelopeDb = follow (over, envelopeDb);

    // With threshold -20 dB, key -8 dB and factor 0.25, the envelope settles at 12 and the
    // reduction at 12 x -0.75 = -9 dB, a gain of about 0.355. Taking the offset off again makes a
    // resting envelope give exactly gain 1.
    const auto reduction = (envelopeDb - dcOffset) * (getRatio() - 1.0);
    appliedGain = decibelsToGain (reduction);
    left *= appliedGain;
    right *= appliedGain;
}

//==============================================================================
SimpleLimit::SimpleLimit() noexcept
    : StageBase (1.0, 10.0)
{
    attackChanged();
}

void SimpleLimit::attackChanged() noexcept
{
    const auto samples = getAttack() * getSampleRate() / 1000.0;
    // The cap is applied before the cast to int. 100 ms at 48000 Hz would be 4800 samples and
    // becomes 4095; a delay of 4096 would wrap round to none.
    const auto hold = samples > 0.0 ? std::min ((double) maxHold, std::floor (samples)) : 0.0;
    holdLength.store ((int) hold, std::memory_order_relaxed);
}

void SimpleLimit::reset() noexcept
{
    for (auto& line : lines)
        std::fill (std::begin (line), std::end (line), 0.0f);

    cursor = 0;
    peak = 0.0;
    holdCounter = 0;
    envelope = getThresholdGain();
}

void SimpleLimit::writeAndReadDelayed (float& left, float& right) noexcept
{
    constexpr int mask = bufferSize - 1;

    // Written before reading, so a hold length of 0 returns the current pair.
    lines[0][cursor] = left;
    lines[1][cursor] = right;

    // The mask wraps negative positions, which needs a power-of-two size: cursor 10 with hold 44
    // gives -34, read at 4062.
    const auto read = (cursor - getHoldLength()) & mask;
    left = lines[0][read];
    right = lines[1][read];

    cursor = (cursor + 1) & mask;
}

float SimpleLimit::process (float& left, float& right) noexcept
{
    return process (left, right, std::max (std::abs ((double) left), std::abs ((double) right)));
}

float SimpleLimit::process (float& left, float& right, double sidechainKey) noexcept
{
    const auto threshold = getThresholdGain();
    // With the threshold as its floor, a quiet key draws the envelope back to the threshold and
    // the gain to 1.
    const auto key = std::max (std::abs (sidechainKey), threshold);

    // The counter goes up at every step. When the hold runs out the peak takes the current key,
    // even a lower one; a higher key replaces it at once.
    if (++holdCounter >= getHoldLength() || peak < key)
    {
        peak = key;
        holdCounter = 0;
    }

    envelope = follow (peak, envelope);
    // The lower bound avoids a division by zero when the threshold gain is 0. Threshold 0.5 and
    // envelope 1.0 give gain 0.5.
    const auto gain = (float) (threshold / std::max (envelope, dcOffset));

    writeAndReadDelayed (left, right);
    left *= gain;
    right *= gain;
    return gain;
}

} // namespace vantor::platform::dynamics
