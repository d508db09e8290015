#pragma once

// Gate, compressor and look-ahead limiter stages of our own, for the dynamics
// effect and every other module that needs a level follower.
//
// Every stage follows its key with a one-pole envelope:
//   env = target + (env - target) x c,  c = exp (-1000 / (ms x rate)),
// with the attack coefficient while the target lies above the envelope and
// the release coefficient otherwise. Times are in milliseconds, thresholds in
// decibels; all values are doubles.
//
//   SimpleGate   threshold 0 dB, attack 1 ms, release 100 ms at construction;
//                its owner runs the per-sample loop over the envelope state
//                (getEnvelope / setEnvelope) and the two coefficients.
//   SimpleComp   threshold 0 dB, ratio factor 1, attack 10 ms, release
//                100 ms; process (left, right, key) is the whole per-sample
//                step in decibels and leaves the gain it applied readable.
//                A ratio factor that is no finite number is not taken.
//   SimpleLimit  threshold 0 dB, attack 1 ms, release 10 ms; the attack in
//                samples (at most 4095) is the hold of the peak and the
//                look-ahead of the two 4096-sample delay lines; process
//                (left, right) is the whole stereo-linked step over the
//                peak, hold counter, envelope and the lines; process
//                (left, right, key) the same step keyed by another level.
//
// Start values: the envelope of the gate and of the compressor rest at the
// tiny offset 10^-25 that keeps logarithms and divisions finite; the
// limiter's envelope rests at its threshold (so it never starts by
// amplifying).
//
// Threads: the parameter setters and getters may come from any thread while
// another thread runs the stage (the values and coefficients are relaxed
// atomics); reset, the per-sample steps and the state accessors belong to
// the thread that processes. Nothing allocates after construction.

#include <atomic>

namespace vantor::platform::dynamics
{

// The tiny offset added to envelopes and levels.
constexpr double dcOffset = 1.0e-25;

// 10^(dB / 20); 0 at -100 dB or less.
double decibelsToGain (double decibels) noexcept;

// 20 log10 (|gain| + 10^-25), at least -100.
double gainToDecibels (double gain) noexcept;

// One time constant at one sample rate: its coefficient exp (-1000 / (ms x rate)).
class EnvelopeTime
{
public:
    explicit EnvelopeTime (double ms = 1.0, double sampleRate = 44100.0) noexcept;

    void setTime (double ms) noexcept;
    double getTime() const noexcept { return timeMs.load (std::memory_order_relaxed); }

    void setSampleRate (double newRate) noexcept;
    double getSampleRate() const noexcept { return rate.load (std::memory_order_relaxed); }

    double getCoefficient() const noexcept { return coefficient.load (std::memory_order_relaxed); }

    // state moved one sample towards target.
    double step (double target, double state) const noexcept { return target + (state - target) * getCoefficient(); }

private:
    void update() noexcept;

    std::atomic<double> timeMs, rate, coefficient { 0.0 };
};

// Attack and release of one stage, with threshold.
class StageBase
{
public:
    StageBase (double attackMs, double releaseMs) noexcept;

    void setAttack (double ms) noexcept { attack.setTime (ms); attackChanged(); }
    double getAttack() const noexcept { return attack.getTime(); }
    void setRelease (double ms) noexcept { release.setTime (ms); }
    double getRelease() const noexcept { return release.getTime(); }

    void setSampleRate (double rate) noexcept;
    double getSampleRate() const noexcept { return attack.getSampleRate(); }

    void setThreshold (double decibels) noexcept;
    double getThreshold() const noexcept { return thresholdDb.load (std::memory_order_relaxed); }
    double getThresholdGain() const noexcept { return thresholdGain.load (std::memory_order_relaxed); }

    double getAttackCoefficient() const noexcept { return attack.getCoefficient(); }
    double getReleaseCoefficient() const noexcept { return release.getCoefficient(); }

    // The envelope moved one sample towards target (attack when above it).
    double follow (double target, double env) const noexcept
    {
        return target > env ? attack.step (target, env) : release.step (target, env);
    }

protected:
    virtual void attackChanged() noexcept {}
    virtual ~StageBase() = default;

    EnvelopeTime attack, release;
    std::atomic<double> thresholdDb { 0.0 }, thresholdGain { 1.0 };
};

class SimpleGate : public StageBase
{
public:
    SimpleGate() noexcept : StageBase (1.0, 100.0) {}

    void reset() noexcept { envelope = dcOffset; }

    double getEnvelope() const noexcept { return envelope; }
    void setEnvelope (double e) noexcept { envelope = e; }

private:
    double envelope = dcOffset;
};

class SimpleComp : public StageBase
{
public:
    SimpleComp() noexcept : StageBase (10.0, 100.0) {}

    // The factor of the reduction: 1 / ratio (0.25 for 4:1).
    void setRatio (double factor) noexcept;
    double getRatio() const noexcept { return ratio.load (std::memory_order_relaxed); }

    void reset() noexcept { envelopeDb = dcOffset; appliedGain = 1.0; }

    // Scales both samples by the gain for this key value; see the header.
    void process (double& left, double& right, double key) noexcept;

    double getAppliedGain() const noexcept { return appliedGain; }
    double getEnvelope() const noexcept { return envelopeDb; }

private:
    std::atomic<double> ratio { 1.0 };
    double envelopeDb = dcOffset;
    double appliedGain = 1.0;
};

class SimpleLimit : public StageBase
{
public:
    static constexpr int bufferSize = 4096;
    static constexpr int maxHold = bufferSize - 1;

    SimpleLimit() noexcept;

    // Clears the lines, the peak and its counter; the envelope goes to the
    // threshold.
    void reset() noexcept;

    // The attack in samples, at most 4095 (the hold and the look-ahead).
    int getHoldLength() const noexcept { return holdLength.load (std::memory_order_relaxed); }

    // Writes the current pair and reads the pair written hold-length samples
    // earlier.
    void writeAndReadDelayed (float& left, float& right) noexcept;

    // One stereo-linked step: the louder sample of the pair (at least the
    // threshold) renews the held peak when the hold ran out or it is higher,
    // the envelope follows the peak, and the pair comes out delayed by the
    // hold length and scaled by threshold / envelope, the gain returned.
    float process (float& left, float& right) noexcept;

    // The same step with the detector's key given (a sidechain level, at
    // least the threshold) in place of the pair's louder sample.
    float process (float& left, float& right, double key) noexcept;

    double peak = 0.0;
    int holdCounter = 0;
    double envelope = 1.0;

private:
    void attackChanged() noexcept override;

    std::atomic<int> holdLength { 44 };
    float lines[2][bufferSize] = {};
    int cursor = 0;
};

} // namespace vantor::platform::dynamics
