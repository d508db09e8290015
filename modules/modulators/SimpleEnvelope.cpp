/*
 * Runs an attack, sustain and release envelope at the control rate, one state per voice or one
 * shared state in monophonic mode. startVoice fixes the attack rate in the voice's state, scaled
 * by the attack chain, and calculateBlock then advances the state through tick, which moves the
 * stage on when the value reaches 1 or falls to its end. The release rate is shared by the voices,
 * held in atomics, and has to be recomputed through setReleaseRate whenever the time, the mode or
 * the control rate changes. isPlaying reports a polyphonic voice until its stage is idle again.
 */
#include "modules/modulators/SimpleEnvelope.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier attackId ("Attack");
const juce::Identifier releaseId ("Release");
const juce::Identifier linearModeId ("LinearMode");

// How far past its end each exponential curve aims: the attack heads for 1.3 and is cut at 1, the
// release heads for -0.0001. Aimed exactly at the end, a curve would only creep towards it, and
// the stage would not change on time.
constexpr float attackTargetRatio = 0.3f;
constexpr float releaseTargetRatio = 0.0001f;
} // namespace

SimpleEnvelope::SimpleEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m),
      EnvelopeModulator (mc, id, numVoices, m),
      attackChain (mc, "Attack Time Modulation", numVoices, Modulation::GainMode, this)
{
    // "Monophonic" and "Retrigger" come from the envelope base.
    addParameterName (attackId);
    addParameterName (releaseId);
    addParameterName (linearModeId);
    updateParameterSlots();

    setEditorState ("AttackChainShown", false);

    createVoiceStates<SimpleEnvelopeState> (numVoices);

    attackChain.setParentProcessor (this);
    // The chain's value is read once per note, in startVoice, so later modulation does not bend a
    // running attack.
    attackChain.setVoiceStartOnly (true);

    // Gives the release values a state that matches the initial time and mode; prepareToPlay
    // computes them again.
    setReleaseRate (release.load());
}

SimpleEnvelope::~SimpleEnvelope() = default;

juce::String SimpleEnvelope::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String SimpleEnvelope::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

//==============================================================================
float SimpleEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case Attack:     return attack.load();
        case Release:    return release.load();
        case LinearMode: return linearMode.load() ? 1.0f : 0.0f;
        // Indices below the envelope's own parameters go to the base; a negative or too large one
        // reads -1.
        default:         return index < numEnvelopeParameters && index >= 0 ? EnvelopeModulator::getAttribute (index) : -1.0f;
    }
}

float SimpleEnvelope::getDefaultValue (int index) const
{
    switch (index)
    {
        case Monophonic: return 0.0f;
        case Retrigger:  return 1.0f;
        case Attack:     return 5.0f;
        case Release:    return 10.0f;
        case LinearMode: return 1.0f;
        default:         return -1.0f;
    }
}

void SimpleEnvelope::setInternalAttribute (int index, float value)
{
    // A negative time (or none at all) is stored as 0.
    auto time = [value] { return std::isfinite (value) ? juce::jmax (0.0f, value) : 0.0f; };

    switch (index)
    {
        case Monophonic:
        case Retrigger:
            EnvelopeModulator::setInternalAttribute (index, value);
            break;
        case Attack:
            attack.store (time());
            break;
        case Release:
            setReleaseRate (time());
            break;
        case LinearMode:
            linearMode.store (value > 0.5f);
            // The release values depend on the mode. Linear mode leaves coefficient 0 and base 1,
            // which in the exponential formula would hold a releasing voice at 1.
            setReleaseRate (release.load());
            break;
        default:
            break;
    }
}

//==============================================================================
float SimpleEnvelope::linearStep (float ms) const
{
    const auto ticks = (ms / 1000.0f) * (float) getControlRate();
    // The step covers the full range 0 to 1 in the given time. Zero ticks give an infinite step,
    // which tick clamps to 1 or 0, so the stage ends on its first tick.
    return ticks > 0.0f ? 1.0f / ticks : std::numeric_limits<float>::infinity();
}

// Returns the factor by which the distance to the overshoot target shrinks per tick, so that a
// full sweep takes the given time. With ratio 0.3 and 10 ticks it is exp(-1.466 / 10), about
// 0.864: the distance from 0 to 1.3 shrinks to 0.3 after ten ticks, which puts the value at 1.
float SimpleEnvelope::exponentialCoefficient (float ms, float ratio) const
{
    if (ms == 0.0f)
        return 0.0f;

    // The lower bound keeps the division finite when the control rate is still 0.
    const auto ticks = juce::jmax ((float) getControlRate() * 0.001f * ms, 0.000001f);
    return std::exp (-std::log ((1.0f + ratio) / ratio) / ticks);
}

// Writes to the voice's own state because the chain can give each voice another attack time. A
// changed "Attack" therefore reaches a voice at its next start, not during a running attack.
void SimpleEnvelope::setAttackRate (SimpleEnvelopeState& s, float ms) const
{
    if (linearMode.load())
    {
        s.linearAttackStep = linearStep (ms);
        s.attackCoefficient = 0.0f;
        s.attackBase = 1.0f;
    }
    else
    {
        s.attackCoefficient = exponentialCoefficient (ms, attackTargetRatio);
        s.attackBase = (1.0f - s.attackCoefficient) * (1.0f + attackTargetRatio);
    }
}

void SimpleEnvelope::setReleaseRate (float ms)
{
    release.store (ms);

    if (linearMode.load())
    {
        releaseCoefficient.store (0.0f);
        releaseBase.store (1.0f);
        linearReleaseStep.store (linearStep (ms));
    }
    else
    {
        const auto c = exponentialCoefficient (ms, releaseTargetRatio);
        releaseCoefficient.store (c);
        // Makes -0.0001 the fixed point of the recursion in tick. Since the values are shared, a
        // new release time also changes voices already releasing.
        releaseBase.store ((1.0f - c) * -releaseTargetRatio);
    }
}

//==============================================================================
void SimpleEnvelope::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // Every rate follows the new control rate.
    setInternalAttribute (Attack, attack.load());
    // This recomputes the release values, while the attack call merely stores its time again:
    // attack rates are computed in startVoice.
    setInternalAttribute (Release, release.load());

    attackChain.prepareToPlay (sampleRate, samplesPerBlock);
}

void SimpleEnvelope::handleVantorEvent (const VantorEvent& e)
{
    EnvelopeModulator::handleVantorEvent (e);

    if (! attackChain.isBypassed() && attackChain.hasAnyActiveModulator())
        attackChain.handleVantorEvent (e);
}

SimpleEnvelope::SimpleEnvelopeState* SimpleEnvelope::stateFor (int voiceIndex) const
{
    return getStateAs<SimpleEnvelopeState> (voiceIndex);
}

const SimpleEnvelope::SimpleEnvelopeState* SimpleEnvelope::getState (int voiceIndex) const
{
    return stateFor (voiceIndex);
}

float SimpleEnvelope::startVoice (int voiceIndex)
{
    auto* s = stateFor (voiceIndex);

    if (s == nullptr)
        return 0.0f;

    // Legato: the running monophonic envelope goes on.
    if (isMonophonic() && ! shouldRetrigger() && getNumPressedKeys() != 1)
        return s->currentValue;

    // A voice index reused while still sounding starts from 0 instead of its old level.
    if (! isMonophonic() && s->stage != IdleStage)
        reset (voiceIndex);

    auto factor = 1.0f;

    if (! attackChain.isBypassed() && attackChain.hasActivePolyMods())
    {
        attackChain.startVoice (voiceIndex);
        factor = attackChain.getConstantVoiceValue (voiceIndex);
    }

    // With "Attack" at 5 ms and a chain value of 0.5 the attack lasts 2.5 ms. At 1000 ticks per
    // second the linear step is 0.4, so the ticks give 0.4, 0.8 and then 1.2, clamped to 1.
    const auto attackTime = factor * attack.load();
    setAttackRate (*s, attackTime);

    if (isMonophonic())
        s->stage = shouldRetrigger() ? RetriggerStage : AttackStage; // the value stays
    else
        s->stage = AttackStage;

    return attackTime > 0.0f ? 0.0f : 1.0f;
}

void SimpleEnvelope::stopVoice (int voiceIndex)
{
    if (isMonophonic())
    {
        // The shared envelope is released with the last key; lifting one of several held keys
        // leaves it running.
        if (getNumPressedKeys() == 0)
            static_cast<SimpleEnvelopeState&> (*monophonicState).stage = ReleaseStage;

        return;
    }

    // The release starts from the level reached so far. A linear release from 0.5 thus takes half
    // the set time.
    if (auto* s = stateFor (voiceIndex))
        s->stage = ReleaseStage;
}

float SimpleEnvelope::tick (SimpleEnvelopeState& s)
{
    if (s.stage == RetriggerStage)
        s.stage = AttackStage;

    // Read once so that a single tick does not mix the two formulas when the mode changes
    // meanwhile.
    const auto linear = linearMode.load (std::memory_order_relaxed);

    switch (s.stage)
    {
        case AttackStage:
            s.currentValue = linear ? s.currentValue + s.linearAttackStep
                                    : s.attackCoefficient * s.currentValue + s.attackBase;

            if (s.currentValue >= 1.0f)
            {
                s.currentValue = 1.0f;
                s.stage = SustainStage;
            }
            break;

        case ReleaseStage:
            if (linear)
            {
                s.currentValue -= linearReleaseStep.load (std::memory_order_relaxed);

                if (s.currentValue <= 0.0f)
                {
                    s.currentValue = 0.0f;
                    s.stage = IdleStage;
                }
            }
            else
            {
                s.currentValue = releaseCoefficient.load (std::memory_order_relaxed) * s.currentValue
                                 + releaseBase.load (std::memory_order_relaxed);

                // The curve is cut at 0.0001, just above 0, so a release from 1 ends after about
                // 92 percent of the set time.
                if (s.currentValue <= releaseTargetRatio)
                {
                    s.currentValue = 0.0f;
                    s.stage = IdleStage;
                }
            }
            break;

        default:
            break;
    }

    return s.currentValue;
}

void SimpleEnvelope::calculateBlock (int startIndex, int numValues)
{
    auto* data = internalBuffer.getWritePointer (0) + startIndex;
    auto* s = stateFor (getCurrentVoice());

    if (s == nullptr || s->stage == IdleStage)
    {
        juce::FloatVectorOperations::fill (data, 0.0f, numValues);
        return;
    }

    if (s->stage == SustainStage)
    {
        juce::FloatVectorOperations::fill (data, 1.0f, numValues);
        return;
    }

    // A stage may end inside the block: from then on tick returns the unchanged 1 or 0 for the
    // remaining values.
    for (int i = 0; i < numValues; ++i)
        data[i] = tick (*s);
}

bool SimpleEnvelope::isPlaying (int voiceIndex) const
{
    // The shared envelope does not belong to a single voice, so its idle stage must not end one.
    if (isMonophonic())
        return true;

    const auto* s = stateFor (voiceIndex);
    return s != nullptr && s->stage != IdleStage;
}

void SimpleEnvelope::reset (int voiceIndex)
{
    // Resetting one voice must not cut the envelope that the other voices still share.
    if (isMonophonic())
        return;

    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = stateFor (voiceIndex))
    {
        s->stage = IdleStage;
        s->currentValue = 0.0f;
    }
}

//==============================================================================
juce::ValueTree SimpleEnvelope::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();

    v.setProperty (attackId, (double) getAttribute (Attack), nullptr);
    v.setProperty (releaseId, (double) getAttribute (Release), nullptr);
    v.setProperty (linearModeId, (double) getAttribute (LinearMode), nullptr);

    return v;
}

void SimpleEnvelope::restoreFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree (v);

    // A missing time falls back to 0, not to the 5 or 10 ms of getDefaultValue.
    setInternalAttribute (Attack, ValueTreeReader::toFloat (v.getProperty (attackId, false), 0.0f));
    setInternalAttribute (Release, ValueTreeReader::toFloat (v.getProperty (releaseId, false), 0.0f));

    // Stored directly, then the release values follow the restored mode at
    // once: a module restored while prepared gets no new prepare, and an
    // exponential release on linear values would never end.
    linearMode.store (ValueTreeReader::toFloat (v.getProperty (linearModeId, true), 1.0f) > 0.5f);
    setReleaseRate (release.load());
}

} // namespace vantor
