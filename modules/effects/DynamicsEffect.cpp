/*
 * Gates, compresses and limits a stereo block in place, in that fixed order, so a stage works on
 * what the ones before it left. Parameter calls write into the stage objects and into atomics, and
 * those that affect a make-up gain also work it out anew, so rendering just multiplies by a ready
 * number. applyEffect reads the switches once per block and sends a one-channel buffer through
 * itself again as a pair. A limiter switch travels as a pending flag, which the next rendered
 * block turns into a cross-fade.
 */
#include "modules/effects/DynamicsEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantor
{

namespace
{
// Names the meters too, although they are not stored: an entry's position has to equal its value
// in Parameters, for the constructor as for the tree access by index.
const char* const parameterIds[] = { "GateEnabled", "GateThreshold", "GateAttack", "GateRelease", "GateReduction",
                                     "CompressorEnabled", "CompressorThreshold", "CompressorRatio", "CompressorAttack",
                                     "CompressorRelease", "CompressorReduction", "CompressorMakeup",
                                     "LimiterEnabled", "LimiterThreshold", "LimiterAttack", "LimiterRelease",
                                     "LimiterReduction", "LimiterMakeup" };

// The stored parameters, in the order of the value tree.
constexpr int storedParameters[] = { DynamicsEffect::GateEnabled, DynamicsEffect::GateThreshold, DynamicsEffect::GateAttack,
                                     DynamicsEffect::GateRelease, DynamicsEffect::CompressorEnabled, DynamicsEffect::CompressorThreshold,
                                     DynamicsEffect::CompressorRatio, DynamicsEffect::CompressorAttack, DynamicsEffect::CompressorRelease,
                                     DynamicsEffect::LimiterEnabled, DynamicsEffect::LimiterThreshold, DynamicsEffect::LimiterAttack,
                                     DynamicsEffect::LimiterRelease, DynamicsEffect::CompressorMakeup, DynamicsEffect::LimiterMakeup };

// At this factor a meter needs about 6900 samples to fall to half, some 157 ms at 44.1 kHz; the
// time shrinks as the sample rate grows.
constexpr float meterDecay = 0.9999f;

// Thresholds stay within +-100 dB: beyond them no level can reach or pass
// a stage, while 10^(dB / 20) of the limiter's gain and of the make-up gains
// would overflow (the limiter's envelope turning into NaN for good).
constexpr float thresholdLimit = 100.0f;

inline float boundedThreshold (float decibels) noexcept
{
    return std::isnan (decibels) ? decibels : juce::jlimit (-thresholdLimit, thresholdLimit, decibels);
}

float makeupGainFor (double decibels) noexcept
{
    return (float) platform::dynamics::decibelsToGain (decibels);
}

// A stage's make-up gain on both channels of its block.
inline void applyGain (float* l, float* r, int numSamples, float gain) noexcept
{
    juce::FloatVectorOperations::multiply (l, gain, numSamples);
    juce::FloatVectorOperations::multiply (r, gain, numSamples);
}

// The meter after one sample of this gain.
inline float nextMeter (float meter, float gain) noexcept
{
    return gain > meter ? gain : meter * meterDecay;
}
} // namespace

DynamicsEffect::DynamicsEffect (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id)
{
    finaliseModulationChains();

    for (const auto* p : parameterIds)
        addParameterName (p);
}


//==============================================================================
float DynamicsEffect::getAttribute (int index) const
{
    const auto flag = [] (const std::atomic<bool>& b) { return b.load (std::memory_order_relaxed) ? 1.0f : 0.0f; };

    switch (index)
    {
        case GateEnabled:         return flag (gateEnabled);
        case GateThreshold:       return (float) gate.getThreshold();
        case GateAttack:          return (float) gate.getAttack();
        case GateRelease:         return (float) gate.getRelease();
        case GateReduction:       return gateMeter.load (std::memory_order_relaxed);
        case CompressorEnabled:   return flag (compressorEnabled);
        case CompressorThreshold: return (float) compressor.getThreshold();
        // Answered from its own atomic because the compressor holds the inverse: a ratio of 4 is
        // 0.25 there, and a ratio of 0.5 is held as 1.
        case CompressorRatio:     return ratio.load (std::memory_order_relaxed);
        case CompressorAttack:    return (float) compressor.getAttack();
        case CompressorRelease:   return (float) compressor.getRelease();
        case CompressorReduction: return compressorMeter.load (std::memory_order_relaxed);
        case CompressorMakeup:    return flag (compressorMakeup);
        case LimiterEnabled:      return flag (limiterEnabled);
        case LimiterThreshold:    return (float) limiter.getThreshold();
        case LimiterAttack:       return (float) limiter.getAttack();
        case LimiterRelease:      return (float) limiter.getRelease();
        case LimiterReduction:    return limiterMeter.load (std::memory_order_relaxed);
        case LimiterMakeup:       return flag (limiterMakeup);
        default:                  return 0.0f;
    }
}

float DynamicsEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case GateThreshold:     return -100.0f;
        case GateAttack:        return 10.0f;
        case GateRelease:       return 40.0f;
        case CompressorRatio:   return 1.0f;
        case CompressorAttack:  return 10.0f;
        case CompressorRelease: return 40.0f;
        case LimiterAttack:     return 10.0f;
        case LimiterRelease:    return 40.0f;
        default:                return 0.0f;
    }
}

void DynamicsEffect::setInternalAttribute (int index, float v)
{
    // A NaN compares false and so counts as off.
    const auto on = v > 0.5f;

    switch (index)
    {
        case GateEnabled:         gateEnabled.store (on, std::memory_order_relaxed); break;
        case GateThreshold:       gate.setThreshold (boundedThreshold (v)); break;
        case GateAttack:          gate.setAttack (v); break;
        case GateRelease:         gate.setRelease (v); break;
        case CompressorEnabled:   compressorEnabled.store (on, std::memory_order_relaxed); break;
        case CompressorThreshold: compressor.setThreshold (boundedThreshold (v)); updateCompressorMakeup(); break;

        case CompressorRatio:
            // A ratio that is no finite number is not taken (it could not
            // be stored and read back).
            if (! std::isfinite (v))
                break;

            // A ratio below 1 would make the reduction a boost that grows
            // with the level (without bound as the ratio nears 0, and
            // infinite at 0): it compresses nothing instead, while the
            // parameter keeps the value as given.
            ratio.store (v, std::memory_order_relaxed);
            // Ratio 4 becomes 0.25 and ratio 1 stays 1. The factor has to be set before the next
            // line, which reads it back from the compressor.
            compressor.setRatio (v >= 1.0f ? (double) (1.0f / v) : 1.0);
            updateCompressorMakeup();
            break;

        case CompressorAttack:    compressor.setAttack (v); break;
        case CompressorRelease:   compressor.setRelease (v); break;
        case CompressorMakeup:    compressorMakeup.store (on, std::memory_order_relaxed); updateCompressorMakeup(); break;

        // The fade is requested just when the state really changes, so setting the same value
        // again starts none. The release store pairs with the acquire in applyEffect: a block that
        // sees the request also sees the new limiterEnabled.
        case LimiterEnabled:
            // A pending switch stays pending until the audio thread has
            // faded it, so two quick changes still fade.
            if (limiterEnabled.exchange (on, std::memory_order_relaxed) != on)
                limiterSwitchPending.store (true, std::memory_order_release);

            break;

        case LimiterThreshold:    limiter.setThreshold (boundedThreshold (v)); updateLimiterMakeup(); break;
        case LimiterAttack:       limiter.setAttack (v); break;
        case LimiterRelease:      limiter.setRelease (v); break;
        case LimiterMakeup:       limiterMakeup.store (on, std::memory_order_relaxed); updateLimiterMakeup(); break;
        default:                  break; // the meters and unknown indexes take nothing
    }
}

void DynamicsEffect::updateCompressorMakeup() noexcept
{
    // Threshold -20 dB at 4:1 gives -(1 - 0.25) x -20 = 15 dB, a gain of about 5.62. At 1:1 the
    // result is 0 dB whatever the threshold; at higher ratios a threshold above 0 dB gives a gain
    // below 1.
    const auto d = -(1.0 - compressor.getRatio()) * compressor.getThreshold();
    compressorMakeupGain.store (compressorMakeup.load (std::memory_order_relaxed) ? makeupGainFor (d) : 1.0f, std::memory_order_relaxed);
}

void DynamicsEffect::updateLimiterMakeup() noexcept
{
    // A threshold of -6 dB gives 6 dB, a gain of about 2, which lifts a peak held at the threshold
    // back to full scale.
    const auto d = -limiter.getThreshold();
    limiterMakeupGain.store (limiterMakeup.load (std::memory_order_relaxed) ? makeupGainFor (d) : 1.0f, std::memory_order_relaxed);
}

//==============================================================================
void DynamicsEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    gate.reset();
    compressor.reset();
    limiter.reset();

    gate.setSampleRate (sampleRate);
    compressor.setSampleRate (sampleRate);
    limiter.setSampleRate (sampleRate);
}

void DynamicsEffect::processGate (float* l, float* r, int numSamples) noexcept
{
    using platform::dynamics::dcOffset;

    const auto threshold = gate.getThresholdGain();
    auto env = gate.getEnvelope();
    auto meter = gateMeter.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        // One key for both channels, the louder of the two, gives them the same gain and so keeps
        // the stereo balance.
        const auto key = std::max (std::abs ((double) l[i]), std::abs ((double) r[i]));
        // A level that just equals the threshold still closes the gate. The offset keeps the
        // envelope's goal off zero and is taken away again for the gain, so a closed gate heads
        // for 0 and an open one for 1.
        const auto target = (key > threshold ? 1.0 : 0.0) + dcOffset;
        env = gate.follow (target, env);

        const auto gain = (float) (env - dcOffset);
        l[i] *= gain;
        r[i] *= gain;
        meter = nextMeter (meter, gain);
    }

    gate.setEnvelope (env);
    gateMeter.store (meter, std::memory_order_relaxed);
}

void DynamicsEffect::processCompressor (float* l, float* r, int numSamples) noexcept
{
    auto meter = compressorMeter.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        double left = l[i], right = r[i];
        compressor.process (left, right, std::max (std::abs (left), std::abs (right)));
        l[i] = (float) left;
        r[i] = (float) right;
        meter = nextMeter (meter, (float) compressor.getAppliedGain());
    }

    compressorMeter.store (meter, std::memory_order_relaxed);

    // Make-up comes after the meter, which therefore shows the reduction alone. The stored gain is
    // 1 while the switch is off, so a block that sees the flag before the new gain multiplies by
    // 1.
    if (compressorMakeup.load (std::memory_order_relaxed))
        applyGain (l, r, numSamples, compressorMakeupGain.load (std::memory_order_relaxed));
}

void DynamicsEffect::processLimiter (float* l, float* r, int numSamples) noexcept
{
    auto meter = limiterMeter.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
        meter = nextMeter (meter, limiter.process (l[i], r[i]));

    limiterMeter.store (meter, std::memory_order_relaxed);

    if (limiterMakeup.load (std::memory_order_relaxed))
        applyGain (l, r, numSamples, limiterMakeupGain.load (std::memory_order_relaxed));
}

void DynamicsEffect::processLimiterSwitch (float* l, float* r, int numSamples) noexcept
{
    // The plain signal fades from t to 1 - t, the limited one from 1 - t to
    // t, over the whole block; the block goes through in pieces of the
    // scratch's size.
    constexpr int chunk = 256;
    float plainL[chunk], plainR[chunk];

    const auto t = limiterEnabled.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
    // Switching on with 512 samples: t is 1 and step is -1/512, so the plain gain is 1 at sample
    // 0, 0.5 at sample 256 and 1/512 at the last one. Switching off climbs from 0 by the same
    // step.
    const auto step = numSamples > 0 ? (1.0f - 2.0f * t) / (float) numSamples : 0.0f;

    for (int pos = 0; pos < numSamples; pos += chunk)
    {
        const auto n = std::min (chunk, numSamples - pos);

        for (int i = 0; i < n; ++i)
        {
            // pos + i counts from the start of the block, not of the piece, so the ramp does not
            // jump back every 256 samples.
            const auto plainGain = t + step * (float) (pos + i);
            plainL[i] = l[pos + i] * plainGain;
            plainR[i] = r[pos + i] * plainGain;
        }

        // Has to follow the plain copy, as it overwrites the block. It gets the unfaded input and
        // the fade is put on its output, so the limiter measures the true level during the switch.
        processLimiter (l + pos, r + pos, n);

        for (int i = 0; i < n; ++i)
        {
            const auto limitedGain = 1.0f - (t + step * (float) (pos + i));
            l[pos + i] = l[pos + i] * limitedGain + plainL[i];
            r[pos + i] = r[pos + i] * limitedGain + plainR[i];
        }
    }
}

void DynamicsEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // Leaves before the pending limiter switch is taken, so an empty block does not use up the
    // fade.
    if (buffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    // A one-channel buffer is its own pair.
    auto* l = buffer.getWritePointer (0, startSample);
    auto* r = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    if (r == nullptr)
    {
        // Run the stages on a copy of the one channel as its right side.
        constexpr int chunk = 256;
        float copy[chunk];

        for (int pos = 0; pos < numSamples; pos += chunk)
        {
            // 600 samples go through as 256, 256 and 88.
            const auto n = std::min (chunk, numSamples - pos);
            std::copy (l + pos, l + pos + n, copy);
            // The buffer refers to the given memory instead of copying it, so the left result
            // lands in place and the right one is dropped with the copy. Having two channels, it
            // does not enter this branch again.
            juce::AudioSampleBuffer pair (std::array<float*, 2> { l + pos, copy }.data(), 2, n);
            applyEffect (pair, 0, n);
        }

        return;
    }

    if (gateEnabled.load (std::memory_order_relaxed))
    {
        // The stages write through raw pointers, and JUCE may skip work on a buffer still marked
        // as clear.
        buffer.setNotClear();
        processGate (l, r, numSamples);
    }

    if (compressorEnabled.load (std::memory_order_relaxed))
    {
        buffer.setNotClear();
        processCompressor (l, r, numSamples);
    }

    // The request is taken back before the fade, so a switch made meanwhile is kept for the next
    // block. It is tested ahead of limiterEnabled because switching off needs one more limited
    // block to fade out.
    if (limiterSwitchPending.exchange (false, std::memory_order_acquire))
    {
        buffer.setNotClear();
        processLimiterSwitch (l, r, numSamples);
    }
    else if (limiterEnabled.load (std::memory_order_relaxed))
    {
        buffer.setNotClear();
        processLimiter (l, r, numSamples);
    }
}

//==============================================================================
juce::ValueTree DynamicsEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    for (auto index : storedParameters)
        v.setProperty (parameterIds[index], (double) getAttribute (index), nullptr);

    return v;
}

void DynamicsEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    // Going through the setter applies the limits, the make-up gains and the limiter's fade as for
    // any other change. The order of the entries does not affect the final make-up gains, as each
    // threshold, ratio or switch they depend on renews them.
    for (auto index : storedParameters)
        setInternalAttribute (index, ValueTreeReader::toFloat (v.getProperty (parameterIds[index], 0.0), 0.0f));
}

} // namespace vantor
