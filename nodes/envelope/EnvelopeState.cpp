/*
 * Computes the envelopes sample by sample and turns their settings into curves for the display.
 * The AHDSR setters clamp and store the shared times and levels and derive one-pole coefficients,
 * which an unmodulated voice copies while a modulated voice computes its own. tick() then moves
 * one voice through its stages with these numbers, reading the sustain level and hold length live
 * from the shared settings. The attack/release state instead runs an exponential and a linear ramp
 * side by side and blends them. Setters also mirror values into relaxed display values, which the
 * property objects reach through a weak reference.
 */
#include "nodes/envelope/EnvelopeState.h"
#include "ui/data/RelaxedFloat.h"

#include <cmath>

namespace nodalis
{
namespace envelope
{
namespace pimpl
{

namespace
{
// The one-pole coefficient that approaches a target lying ratio beyond the
// goal within the time; 0 for a time of 0 or less (the goal is reached at
// the next sample).
float exponentialCoefficient (double sampleRate, float ms, float ratio) noexcept
{
    const auto samples = sampleRate * 0.001 * (double) ms;

    // The negated comparisons also catch NaN. Zero samples would otherwise divide by zero below,
    // and a ratio of 0 would take the logarithm of infinity.
    if (! (samples > 0.0) || ! (ratio > 0.0f))
        return 0.0f;

    // The distance to the target starts at ratio + 1 and must shrink to ratio, so coef to the
    // power of samples equals ratio / (ratio + 1). For 100 ms at 44100 Hz and a ratio of 1e-7 that
    // is exp(-16.118 / 4410), about 0.99635.
    return sanitize ((float) std::exp (-std::log ((ratio + 1.0) / ratio) / samples));
}

// Whether the attack runs as the straight line that its power curve
// approaches for a base of 1. Near 1 (curves around 0.495 and 0.505 round
// to it) the curve's steps divide two vanishing differences and lose the
// attack, so there the line is used; a base that is not positive has no
// curve either.
bool isLinearAttack (double base) noexcept
{
    return ! (base > 0.0) || std::abs (base - 1.0) < 1e-3;
}

float gainToDecibels (float gain) noexcept
{
    return juce::Decibels::gainToDecibels (gain, -100.0f);
}
} // namespace

//==============================================================================
ahdsr_base::ahdsr_base()
{
    // The curve setters fill what the voices depend on: curve 0 gives an attack base of 0.01 and a
    // target ratio of 1e-7, and setDecayCurve() computes both coefficient pairs. Setting the hold
    // time to itself derives its sample count.
    setAttackCurve (0.0f);
    setDecayCurve (0.0f);
    setHoldTime (holdTime);
}

ahdsr_base::~ahdsr_base()
{
    // Invalidates the weak references first, so that a property object outliving the envelope gets
    // null instead of a half-destroyed object.
    masterReference.clear();
}

void ahdsr_base::prepare (PrepareSpecs specs)
{
    display_buffer_base<true>::prepare (specs);

    // A zero, negative or non-finite rate keeps the previous one. Hold, decay and release are set
    // to their own values again because their sample count and coefficients depend on the rate;
    // the attack has no shared coefficients and is computed per voice.
    if (specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate))
    {
        sampleRate = specs.sampleRate;
        setHoldTime (holdTime);
        setDecayTime (decayTime);
        setReleaseTime (releaseTime);
    }
}

void ahdsr_base::initialiseRingBuffer (vantor::SimpleRingBuffer* b)
{
    b->setPropertyIndex (PropertyClassIndex);
}

// Only stores the time. A voice's attack follows it once state_base::setAttackTime() has run for
// that voice.
void ahdsr_base::setAttackTime (float ms) noexcept
{
    attackTime = juce::jlimit (0.0f, 30000.0f, sanitize (ms));
    vantor::relaxed::store (displayValues[0], attackTime);
}

void ahdsr_base::setHoldTime (float ms) noexcept
{
    holdTime = juce::jlimit (0.0f, 30000.0f, sanitize (ms));
    // Fractional on purpose of the comparison in tick(): 20 ms at 48000 Hz gives 960, and a hold
    // of 0 gives 0, which the first hold step already exceeds.
    holdSamples = (float) (sampleRate / 1000.0 * holdTime);
    vantor::relaxed::store (displayValues[2], holdTime);
}

void ahdsr_base::updateDecayCoefficients() noexcept
{
    // A setter on another thread may change an input while the pair is
    // computed; whoever stores last then checks its inputs again, so the
    // pair left behind matches the final values.
    for (;;)
    {
        const auto time = decayTime.load();
        const auto sustain = sustainLevel.load();
        const auto ratio = targetRatio.load();

        CoefficientPair p;
        p.coef = exponentialCoefficient (sampleRate, time, ratio);
        // The recursion value * coef + base comes to rest at base / (1 - coef), here sustain -
        // ratio. Aiming slightly below the sustain level lets a decay from above cross it in
        // finite time.
        p.base = sanitize ((sustain - ratio) * (1.0f - p.coef));
        decayCoefficients.store (p);

        if (time == decayTime.load() && sustain == sustainLevel.load() && ratio == targetRatio.load())
            return;
    }
}

void ahdsr_base::updateReleaseCoefficients() noexcept
{
    for (;;)
    {
        const auto time = releaseTime.load();
        const auto ratio = targetRatio.load();

        CoefficientPair p;
        p.coef = exponentialCoefficient (sampleRate, time, ratio);
        // Same form as the decay with a goal of 0: the recursion rests at -ratio, so the value
        // crosses zero instead of only creeping towards it.
        p.base = sanitize ((1.0f - p.coef) * -ratio);
        releaseCoefficients.store (p);

        if (time == releaseTime.load() && ratio == targetRatio.load())
            return;
    }
}

void ahdsr_base::setDecayTime (float ms) noexcept
{
    // The new time must be stored before the update, which reads its inputs from the members. The
    // lower limit of 1 ms keeps the coefficient above 0 at usual rates.
    decayTime = juce::jlimit (1.0f, 30000.0f, sanitize (ms));
    updateDecayCoefficients();
    vantor::relaxed::store (displayValues[3], decayTime);
}

void ahdsr_base::setReleaseTime (float ms) noexcept
{
    releaseTime = juce::jlimit (1.0f, 30000.0f, sanitize (ms));
    updateReleaseCoefficients();
    vantor::relaxed::store (displayValues[5], releaseTime);
}

void ahdsr_base::setSustainLevel (float gain) noexcept
{
    // The sustain level is part of the decay pair's base, so the pair has to follow each change.
    // The display gets decibels, with -100 as the floor.
    sustainLevel = getSanitized01 (gain);
    updateDecayCoefficients();
    vantor::relaxed::store (displayValues[4], gainToDecibels (sustainLevel));
}

void ahdsr_base::setAttackCurve (float x) noexcept
{
    x = sanitize (x);
    attackCurve = juce::jlimit (0.0f, 1.0f, x);

    float b;

    // Bases above 1 start slowly and speed up, bases below 1 start fast and flatten. Examples: 1
    // gives 100, 0.75 gives 50, 0.25 gives 0.02 and 0 gives 0.01. The narrow middle band avoids
    // the division by zero at exactly 0.5.
    if (x > 0.5001f)
        b = (x - 0.5f) * 200.0f;
    else if (x < 0.4999f)
        b = 1.0f / ((1.0f - 2.0f * x) * 100.0f);
    else
        b = 1.2f;

    attackBase = sanitize (b);
    vantor::relaxed::store (displayValues[6], attackCurve);
}

void ahdsr_base::setDecayCurve (float x) noexcept
{
    decayCurve = getSanitized01 (x);
    // Curve 1 gives a ratio of 1e-4, and curves below 0.001 stay at 1e-7. The floor matters: a
    // ratio of 0 would make exponentialCoefficient() return 0 and turn decay and release into
    // jumps. Both pairs depend on the ratio.
    targetRatio = juce::jmax (decayCurve * 0.0001f, 1e-7f);
    updateDecayCoefficients();
    updateReleaseCoefficients();
}

//==============================================================================
void ahdsr_base::state_base::reset() noexcept
{
    holdCounter = 0;
    value = 0.0f;
    attackTimeMod = attackLevelMod = decayTimeMod = sustainLevelMod = releaseTimeMod = 1.0f;
    voiceAttackLevel = 1.0f;
    attackMult = 0.0f;
    attackAdd = 1.0f;
    decayMult = 0.0f;
    decayAdd = 1.0f;
    releaseMult = 0.0f;
    releaseAdd = 1.0f;
    lastSustainValue = 1.0f;
    active = false;
    state = IDLE;
}

void ahdsr_base::state_base::setAttackTime (float ms) noexcept
{
    const auto m = sanitize (attackTimeMod);

    // With a factor of 0 and an addend of 1, the next attack step lands on 1 whatever the value
    // was, and tick() then limits it to the level in force. The same pair serves times below 1 ms.
    if (m <= 0.0f)
    {
        attackMult = 0.0f;
        attackAdd = 1.0f;
        return;
    }

    // Modulation can shorten the attack but not lengthen it: a factor of 0.5 turns 100 ms into 50
    // ms, a factor of 2 leaves 100 ms.
    attackTime = sanitize (ms) * juce::jmin (m, 1.0f);

    if (attackTime < 1.0f)
    {
        attackMult = 0.0f;
        attackAdd = 1.0f;
        return;
    }

    const auto samples = env->sampleRate * (double) attackTime / 1000.0;
    const auto base = (double) env->attackBase;

    if (isLinearAttack (base))
    {
        // Equal steps: an attack of 100 ms at 48000 Hz to level 1 adds 1 / 4800 per tick.
        attackMult = 1.0f;
        attackAdd = sanitize ((float) (voiceAttackLevel / samples));
        return;
    }

    // After n ticks from 0 the value is level * (base^(n / samples) - 1) / (base - 1), which is
    // exactly the level at n = samples. The level is baked into the addend, so a changed voice
    // level needs this method again.
    const auto d = std::pow (base, 1.0 / samples);
    attackMult = sanitize ((float) d);
    attackAdd = sanitize ((float) ((d - 1.0) / (base - 1.0) * voiceAttackLevel));
}

void ahdsr_base::state_base::setDecayTime (float ms) noexcept
{
    const auto m = getSanitized01 (decayTimeMod);
    const auto s = getSanitized01 (sustainLevelMod);
    ms = sanitize (ms);

    auto computeForVoice = [this]
    {
        decayMult = juce::jlimit (0.0f, 1.0f, exponentialCoefficient (env->sampleRate, decayTime, env->targetRatio));
        decayAdd = sanitize ((env->sustainLevel * sustainLevelMod - env->targetRatio) * (1.0f - decayMult));
    };

    // Four cases: no time at all jumps to the modulated sustain level; a shortened time or a
    // modulated sustain level needs coefficients of the voice's own; with both neutral the shared
    // pair is copied, which saves the exp and log.
    if (m == 0.0f)
    {
        decayTime = ms;
        decayMult = 0.0f;
        decayAdd = juce::jlimit (0.0f, 1.0f, s * env->sustainLevel);
    }
    else if (m < 1.0f)
    {
        decayTime = m * ms;
        computeForVoice();
    }
    else if (s != 1.0f)
    {
        decayTime = env->decayTime;
        computeForVoice();
    }
    else
    {
        // The pair was computed for the shared decay time, so ms has to be that time for decayTime
        // to match it. One load keeps coefficient and base from the same computation.
        const auto p = env->decayCoefficients.load();
        decayTime = ms;
        decayMult = p.coef;
        decayAdd = p.base;
    }
}

void ahdsr_base::state_base::setReleaseTime (float ms) noexcept
{
    const auto m = juce::jmax (0.0f, sanitize (releaseTimeMod));
    ms = sanitize (ms);

    if (m == 1.0f)
    {
        const auto p = env->releaseCoefficients.load();
        releaseTime = ms;
        releaseMult = p.coef;
        releaseAdd = p.base;
        return;
    }

    // A factor of 0 gives a time of 0, hence a multiplier of 0 and an addend of -ratio: the first
    // release step falls under the threshold in tick() and ends the voice. Factors above 1 keep
    // the full time.
    releaseTime = juce::jmin (m, 1.0f) * ms;
    releaseMult = juce::jlimit (0.0f, 1.0f, exponentialCoefficient (env->sampleRate, releaseTime, env->targetRatio));
    releaseAdd = sanitize ((1.0f - releaseMult) * -env->targetRatio);
}

float ahdsr_base::state_base::tick() noexcept
{
    const auto S = sustainLevelMod * env->sustainLevel;
    const auto L = voiceAttackLevel;

    // Taken before the stages run, so the tick that reaches IDLE still counts as active and the
    // next one reports the voice as ended.
    active = state != IDLE;

    auto hold = [&]
    {
        ++holdCounter;

        // With 960 hold samples, steps 1 to 959 keep the level and step 960 returns true, upon
        // which the caller runs the first decay step in the same tick. No sample is lost between
        // the stages.
        if ((float) holdCounter < env->holdSamples)
        {
            value = L;
            return false;
        }

        state = DECAY;
        return true;
    };

    // Whether the attack curve from 0 meets the level: it passes the
    // voice's attack level at the attack time, and beyond it approaches
    // L / (1 - base) for bases below 1 and grows without end otherwise (as
    // does the straight line used near 1).
    auto attackCurveReaches = [&] (float level)
    {
        if (level <= L)
            return true;

        if (! (L > 0.0f))
            return false;

        // With base 0.01 and an attack level of 0.5 the curve flattens at 0.5 / 0.99, about 0.505:
        // a sustain level of 0.503 is still met, one of 0.6 is not.
        const auto base = (double) env->attackBase;
        return base >= 1.0 || isLinearAttack (base) || (double) L / (1.0 - base) >= (double) level;
    };

    auto decay = [&]
    {
        if (env->decayTime == 0.0f)
        {
            value = S;
        }
        else
        {
            const auto next = decayMult * value + decayAdd;

            // A step too small to change the value in float precision ends
            // the decay where it stands: long decays at high rates settle a
            // little beyond the threshold and would never leave it.
            const auto settled = next == value;
            value = next;

            if (! settled && std::abs (value - S) >= 0.001f)
                return;

            // Reached when the value is within 0.001 of the sustain level or has stopped moving.
            lastSustainValue = value;
        }

        // A decay that ends silent leaves no residue of its approach.
        if (S == 0.0f)
        {
            value = 0.0f;
            state = IDLE;
        }
        else
        {
            state = SUSTAIN;
        }
    };

    switch (state)
    {
        case RETRIGGER:
            // The value is not cleared, so a restarted attack rises from where the envelope stands
            // and does not click down to 0.
            state = ATTACK;
            active = true;
            [[fallthrough]];

        case ATTACK:
            if (env->attackTime == 0.0f)
            {
                value = L;
                holdCounter = 0;
                state = HOLD;

                if (hold())
                    decay();

                break;
            }

            {
                const auto next = attackMult * value + attackAdd;
                const auto settled = next == value;
                value = next;

                // A settled value counts as the target when the curve would
                // reach it (float precision stops long attacks at high rates
                // short of it).
                if (settled && attackCurveReaches (L <= S ? S : L))
                    value = juce::jmax (value, L <= S ? S : L);
            }

            // An attack level at or below the sustain level has no peak to hold or decay from: the
            // attack runs on to the sustain level and skips both stages.
            if (L <= S)
            {
                if (value >= S)
                {
                    value = S;
                    state = SUSTAIN;
                }
            }
            else if (value >= L)
            {
                value = L;
                holdCounter = 0;
                state = HOLD;
            }

            break;

        case HOLD:
            if (hold())
                decay();

            break;

        case DECAY:
            decay();
            break;

        case SUSTAIN:
            // Follows the sustain level directly, so a change during a held note takes effect at
            // the next tick without a ramp.
            value = S;
            break;

        case RELEASE:
            if (env->releaseTime != 0.0f)
            {
                value = releaseMult * value + releaseAdd;

                // From 1 with a ratio of 1e-7 the value passes 0.001 after about 43 percent of the
                // release samples (6.9 / 16.1 in logarithms); the rest of the tail is cut to 0.
                if (std::abs (value) >= 0.001f)
                    break;
            }

            value = 0.0f;
            state = IDLE;
            break;

        case IDLE:
        default:
            break;
    }

    // The value feeds the next step of the recursion, so a NaN left here would stay in the voice.
    value = sanitize (value);
    return value;
}

// The whole part of the result is the stage and the fraction the progress in it: 10 ms into a hold
// of 20 ms gives HOLD + 0.5. Sustain has no length and stays at its whole number; -1 means idle.
float ahdsr_base::state_base::getUIPosition (double msInStage) const noexcept
{
    auto stagePosition = [msInStage] (int stage, double stageMs)
    {
        if (stageMs == 0.0 || ! std::isfinite (msInStage))
            return (float) stage;

        // Adding 0.0f turns a negative zero into a positive one.
        return sanitize ((float) (stage + msInStage / stageMs)) + 0.0f;
    };

    switch (state)
    {
        case ATTACK:
        case RETRIGGER: return stagePosition (state, attackTime);
        case HOLD:      return stagePosition (HOLD, env != nullptr ? (double) env->holdTime.load (std::memory_order_relaxed) : 0.0);
        case DECAY:     return stagePosition (DECAY, decayTime);
        case SUSTAIN:   return (float) SUSTAIN;
        case RELEASE:   return stagePosition (RELEASE, releaseTime);
        case IDLE:
        default:        return -1.0f;
    }
}

//==============================================================================
void AttackReleaseState::updateCoefficients() noexcept
{
    // A rate of -1 marks a state without a sample rate; its coefficients stay as they are.
    if (rate == -1.0)
        return;

    // One percent of the distance is left after the set time: 100 ms at 48000 Hz gives exp(-4.605
    // / 4800), about 0.99904. A time of 0 divides to minus infinity, and exp makes that 0, an
    // immediate jump.
    attackCoef = sanitize (std::exp (std::log (0.01) / ((double) attackMs * rate * 0.001)));
    releaseCoef = sanitize (std::exp (std::log (0.01) / ((double) releaseMs * rate * 0.001)));
}

void AttackReleaseState::updateDeltas() noexcept
{
    // A time or rate that gives no positive sample count yields a delta of 1, the full range in
    // one tick. The release line is slower by 0.9: 100 ms at 48000 Hz falls from 1 to 0 in about
    // 5333 ticks, not 4800.
    const auto a = (double) attackMs * 0.001 * rate;
    attackDelta = a > 0.0 ? 1.0 / a : 1.0;

    const auto r = (double) releaseMs * 0.001 * rate;
    releaseDelta = r > 0.0 ? 0.9 / r : 1.0;
}

float AttackReleaseState::tick() noexcept
{
    const auto t = gateTarget;

    // A settled envelope returns its target and leaves both ramps untouched, so whoever changes
    // the gate target must also set running, as renderCurve() does.
    if (! running)
        return t;

    if (t == 1.0f)
        linearValue = juce::jmin (linearValue + attackDelta, 1.0);
    else
        linearValue = juce::jmax (linearValue - releaseDelta, 0.0);

    // The direction of travel picks the coefficient. Both ramps advance whatever the curve, so a
    // curve change in mid-flight blends values that are up to date.
    const auto c = envValue < (double) t ? attackCoef : releaseCoef;
    envValue = sanitize ((envValue - t) * c + t);

    const auto k = (double) curve;
    double out;

    // Curve 0 is purely exponential, 0.25 half exponential and half linear, 0.5 linear, and 1 the
    // linear ramp to the power of pi. The formulas meet at 0.5, so the blend has no step there.
    if (k == 0.5)
        out = linearValue;
    else if (k < 0.5)
        out = (1.0 - 2.0 * k) * envValue + 2.0 * k * linearValue;
    else
    {
        const auto f = (k - 0.5) * 2.0;
        out = f * std::pow (linearValue, juce::MathConstants<double>::pi) + (1.0 - f) * linearValue;
    }

    output = sanitize ((float) out);
    // At curve 0 an attack from 0 needs about twice its set time to settle, as 0.0001 is 0.01
    // squared. The gate output stays on while held and until the release has settled.
    running = std::abs (t - output) > 0.0001f;
    gateOut = running || t == 1.0f;
    return output;
}

//==============================================================================
simple_ar_base::~simple_ar_base()
{
    masterReference.clear();
}

void simple_ar_base::initialiseRingBuffer (vantor::SimpleRingBuffer* b)
{
    b->setPropertyIndex (PropertyClassIndex);
}

void simple_ar_base::setDisplayValue (int index, double value)
{
    // Indices 0 to 2 are attack, release and curve, kept even without a ring buffer so that a
    // later display finds them. Index 3 is the display position, which is only sent on and not
    // stored.
    if (juce::isPositiveAndBelow (index, 3))
    {
        vantor::relaxed::store (displayValues[(size_t) index], value);

        if (ringBuffer != nullptr)
            ringBuffer->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, index);
    }
    else if (index == 3 && ringBuffer != nullptr)
    {
        ringBuffer->sendDisplayIndexMessage ((float) value);
    }
}

//==============================================================================
namespace
{
// Corrects the value to the required one; true when it was already.
bool requireValue (const juce::Identifier& id, int& value, int length, int channels)
{
    int required;

    if (id == juce::Identifier ("BufferLength"))
        required = length;
    else if (id == juce::Identifier ("NumChannels"))
        required = channels;
    else
        return false;

    // An identifier other than these two returns false above with its value unchanged, so false
    // does not always mean that something was corrected.
    const auto wasValid = value == required;
    value = required;
    return wasValid;
}
} // namespace

ahdsr_base::AhdsrRingBufferProperties::AhdsrRingBufferProperties (vantor::SimpleRingBuffer::WriterBase* writer)
    : vantor::SimpleRingBuffer::PropertyObject (writer),
      envelope (dynamic_cast<ahdsr_base*> (writer))
{
}

ahdsr_base::AhdsrRingBufferProperties::~AhdsrRingBufferProperties() = default;

bool ahdsr_base::AhdsrRingBufferProperties::validateInt (const juce::Identifier& id, int& value) const
{
    return requireValue (id, value, NumDisplayValues, 1);
}

void ahdsr_base::AhdsrRingBufferProperties::transformReadBuffer (juce::AudioSampleBuffer& readBuffer)
{
    if (auto* e = envelope.get())
    {
        if (readBuffer.getNumChannels() > 0)
        {
            // The curve's input is the settings themselves, not recorded audio: whatever the
            // buffer held is overwritten. The smaller length guards against a buffer that has not
            // been resized yet.
            const auto n = juce::jmin (readBuffer.getNumSamples(), NumDisplayValues);
            auto* target = readBuffer.getWritePointer (0);

            for (int i = 0; i < n; ++i)
                target[i] = vantor::relaxed::load (e->displayValues[(size_t) i]);
        }
    }
}

juce::Path ahdsr_base::AhdsrRingBufferProperties::createPath (juce::Range<int>, juce::Range<float>,
                                                              juce::Rectangle<float> targetBounds, double) const
{
    juce::Path p;
    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return p;

    const auto& b = rb->getReadBuffer();

    if (b.getNumChannels() < 1 || b.getNumSamples() != NumDisplayValues)
        return p;

    const auto* V = b.getReadPointer (0);
    const auto w = targetBounds.getWidth() - 6.0f;
    const auto h = targetBounds.getHeight() - 6.0f;
    const auto seg = 0.2f * w;

    // Positions run downwards: 0 dB gives 0 (top), -100 dB gives 1 (bottom), -20 dB gives 0.2^0.4,
    // about 0.53. Times are stretched at the short end: 20 ms already takes about a quarter of a
    // segment, 20000 ms a whole one.
    auto levelPosition = [] (float db) { return std::pow (juce::jmax (0.0f, 1.0f - (db + 100.0f) / 100.0f), 0.4f); };
    auto timeFraction = [] (float ms) { return std::pow (juce::jmax (0.0f, ms / 20000.0f), 0.2f); };

    const auto yS = levelPosition (V[4]);
    const auto yA = levelPosition (V[1]);
    // The smaller position is the higher level, so a sustain level above the attack level becomes
    // the peak, as in tick().
    const auto yP = juce::jmin (yS, yA);

    // This empty subpath only puts the top left corner into the path's bounds, which then do not
    // shrink to the curve when its peak is low.
    p.startNewSubPath (3.0f, 3.0f);
    p.startNewSubPath (3.0f, h + 3.0f);

    const auto xA = timeFraction (V[0]) * seg + 3.0f;
    const auto yPk = h * yP + 3.0f;
    // Curve 0 puts the control point at peak height for a fast start, curve 1 at the bottom for a
    // slow one, matching the attack bases.
    p.quadraticTo ((xA + 3.0f) / 2.0f, (h - h * yP) * V[6] + yPk, xA, yPk);

    const auto xH = timeFraction (V[2]) * seg + xA;
    p.lineTo (xH, yPk);

    const auto xR = 0.8f * w;
    const auto ySus = yS * h + 3.0f;
    // The decay may stretch over four segments but stops at 80 percent of the width, which leaves
    // the last segment to the release.
    const auto xD = juce::jmin (timeFraction (V[3]) * seg * 4.0f + xH, xR);
    p.quadraticTo (xH, ySus, xD, ySus);

    p.lineTo (xR, ySus);
    p.quadraticTo (xR, h + 3.0f, timeFraction (V[5]) * seg + xR, h + 3.0f);
    return p;
}

//==============================================================================
simple_ar_base::PropertyObject::PropertyObject (vantor::SimpleRingBuffer::WriterBase* writer)
    : vantor::SimpleRingBuffer::PropertyObject (writer),
      envelope (dynamic_cast<simple_ar_base*> (writer))
{
}

simple_ar_base::PropertyObject::~PropertyObject() = default;

bool simple_ar_base::PropertyObject::validateInt (const juce::Identifier& id, int& value) const
{
    return requireValue (id, value, DisplayLength, 1);
}

double simple_ar_base::PropertyObject::getDisplayRate (double attackMs, double releaseMs) noexcept
{
    // 512 steps cover attack, release and another 0.1 s: 100 ms and 300 ms give 1024 steps per
    // second. The extra time also keeps the divisor above 0 when both times are 0.
    return 512.0 / ((attackMs + releaseMs) * 0.001 + 0.1);
}

void simple_ar_base::PropertyObject::renderCurve (const std::array<double, 3>& values, float* samples, int numSamples) noexcept
{
    // Renders with a state of its own, so drawing does not disturb a playing voice. The rate must
    // be set before the two updates that use it.
    AttackReleaseState s;
    s.attackMs = (float) juce::jmax (0.0, sanitize (values[0]));
    s.releaseMs = (float) juce::jmax (0.0, sanitize (values[1]));
    s.curve = (float) juce::jlimit (0.0, 1.0, sanitize (values[2]));
    s.rate = getDisplayRate (s.attackMs, s.releaseMs);
    s.updateCoefficients();
    s.updateDeltas();

    s.envValue = 0.0;
    s.linearValue = 0.0;
    s.gateTarget = 1.0f;
    // Without this the first tick would return the target of 1 and the attack would be missing
    // from the curve.
    s.running = true;
    s.gateOut = false;

    auto attackSettled = false;
    auto releaseStarted = false;

    for (int i = 0; i < numSamples; ++i)
    {
        samples[i] = s.tick();

        if (releaseStarted)
            continue;

        // The gate falls one sample after the attack has settled, so at least one sample at full
        // level is drawn before the release. Once that settles too, the remaining samples are 0.
        if (attackSettled)
        {
            s.gateTarget = 0.0f;
            s.running = true;
            releaseStarted = true;
        }
        else if (! s.running)
        {
            attackSettled = true;
        }
    }
}

void simple_ar_base::PropertyObject::transformReadBuffer (juce::AudioSampleBuffer& readBuffer)
{
    if (auto* e = envelope.get())
        if (readBuffer.getNumChannels() > 0)
        {
            std::array<double, 3> values;

            for (size_t i = 0; i < values.size(); ++i)
                values[i] = vantor::relaxed::load (e->displayValues[i]);

            renderCurve (values, readBuffer.getWritePointer (0), readBuffer.getNumSamples());
        }
}

} // namespace pimpl
} // namespace envelope
} // namespace nodalis
