/*
 * Each voice keeps a small state record that tick() moves through attack, sustain, retrigger and
 * release to idle, one control tick at a time. startVoice() picks the opening stage and fixes the
 * time factors, stopVoice() freezes the level the release falls from, and calculateBlock() fills
 * the output by calling tick() repeatedly. Times in ms are turned into position steps beforehand,
 * so the audio thread only adds a step times the voice's factor. prepareToPlay() derives these
 * steps again because they depend on the control rate. The tables may be swapped by a link, so
 * they are fetched under the slot lock at each use and may be null.
 */
#include "modules/modulators/TableEnvelope.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"

#include <cmath>

namespace vantor
{

namespace
{
// These identifiers are also the property names in the saved value tree, so changing a string
// makes existing saved trees lose that value on restore.
const juce::Identifier attackId ("Attack");
const juce::Identifier releaseId ("Release");
const juce::Identifier attackTableDataId ("AttackTableData");
const juce::Identifier releaseTableDataId ("ReleaseTableData");

// Length of the position scale. Both curves run from 0 to 512 and are divided by it before a
// lookup, so the tables see 0 to 1.
constexpr double numPositions = 512.0;
// Change in level per control tick while gliding to the attack curve's start. It doesn't depend on
// the attack time: a full swing from 1 to 0 takes about 200 ticks.
constexpr float retriggerStep = 0.005f;
constexpr int displayRefreshRate = 30;

// Whether a table position has run past the last table point (an infinite
// position too).
bool pastTheEnd (float position) noexcept
{
    // The negated comparison also catches NaN, for which every less-than is false. 511.9 is still
    // inside, 512 is past the end.
    return ! (position < (float) numPositions);
}
} // namespace

// Modulation is a virtual base, so this most derived class has to initialise it itself. The 2 asks
// for the attack and the release table.
TableEnvelope::TableEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m),
      EnvelopeModulator (mc, id, numVoices, m),
      LookupTableProcessor (mc, 2),
      attackChain (mc, "AttackTime Modulation", numVoices, Modulation::GainMode, this),
      releaseChain (mc, "ReleaseTime Modulation", numVoices, Modulation::GainMode, this)
{
    // "Monophonic" and "Retrigger" come from the envelope base.
    addParameterName (attackId);
    // Added after "Attack" to match the order of the SpecialParameters enum.
    addParameterName (releaseId);
    updateParameterSlots();

    setEditorState ("AttackChainShown", false);
    setEditorState ("ReleaseChainShown", false);

    createVoiceStates<TableEnvelopeState> (numVoices);

    for (auto* c : { &attackChain, &releaseChain })
    {
        c->setParentProcessor (this);
        c->setVoiceStartOnly (true);
    }

    // The release curve falls from 1 to 0.
    if (auto* t = getReleaseTable())
    {
        juce::Array<Table::CurvePoint> falling;
        falling.add ({ 0.0f, 1.0f, 0.5f });
        falling.add ({ 1.0f, 0.0f, 0.5f });
        t->setPoints (falling);
    }

    installTextConverters();

    // The rate members start at 1, which matches no time, so they are derived here and again in
    // prepareToPlay().
    attackRate.store (rateFor (attack.load()));
    releaseRate.store (rateFor (release.load()));
}

TableEnvelope::~TableEnvelope()
{
    // First of all: no value text reads the module from here on.
    lifetime.release();
}

juce::String TableEnvelope::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String TableEnvelope::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void TableEnvelope::installTextConverters()
{
    // A time scaled by the value; nothing once the module is gone.
    const auto msText = [this] (std::atomic<float> TableEnvelope::*time)
    {
        // The time is loaded when the text is asked for, so a later change of Attack or Release
        // needs no new converter. With 20 ms, a value of 0.5 reads "10 ms".
        return lifetime.valueText ([time] (TableEnvelope& e, float v) { return juce::String (juce::roundToInt (v * (e.*time).load())) + " ms"; },
                                   [] (float) { return juce::String(); });
    };

    if (auto* t = getAttackTable())
        t->setXTextConverter (msText (&TableEnvelope::attack));

    if (auto* t = getReleaseTable())
        t->setXTextConverter (msText (&TableEnvelope::release));

    attackChain.setTableValueConverter (msText (&TableEnvelope::attack));
    releaseChain.setTableValueConverter (msText (&TableEnvelope::release));
}

void TableEnvelope::onLinkChanged (DataType t, int)
{
    // A newly linked table is another object that doesn't carry this module's converter.
    // Installing all four again is harmless, so the index isn't needed.
    if (t == DataType::Table)
        installTextConverters();
}

//==============================================================================
float TableEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case Attack:  return attack.load();
        case Release: return release.load();
        // Indices below numEnvelopeParameters go to the base; negative or too large ones give -1.
        default:      return index < numEnvelopeParameters && index >= 0 ? EnvelopeModulator::getAttribute (index) : -1.0f;
    }
}

float TableEnvelope::getDefaultValue (int index) const
{
    switch (index)
    {
        case Monophonic: return 0.0f;
        case Retrigger:  return 1.0f;
        case Attack:     return 20.0f;
        case Release:    return 20.0f;
        default:         return -1.0f;
    }
}

void TableEnvelope::setInternalAttribute (int index, float value)
{
    // A negative time (or none at all) is stored as 0: the position would
    // otherwise run below the table and a release would never end.
    const auto time = std::isfinite (value) ? juce::jmax (0.0f, value) : 0.0f;

    switch (index)
    {
        case Monophonic:
        case Retrigger:
            // The base gets the raw value, not the clamped time, since these two are switches.
            EnvelopeModulator::setInternalAttribute (index, value);
            break;
        case Attack:
            attack.store (time);
            // The time and its rate must be stored together: startVoice() tests the time for 0,
            // while tick() reads only the rate.
            attackRate.store (rateFor (time));
            break;
        case Release:
            release.store (time);
            releaseRate.store (rateFor (time));
            break;
        default:
            break;
    }
}

// Example: 20 ms at a control rate of 6000 Hz is 120 ticks, so about 4.27 positions per tick. A
// time of 0 gives 512, which at a factor of 1 crosses the whole curve in one tick and also avoids
// dividing by zero.
double TableEnvelope::rateFor (float ms) const noexcept
{
    const auto ticks = (double) ms * getControlRate() / 1000.0;
    return ticks > 0.0 ? numPositions / ticks : numPositions;
}

//==============================================================================
void TableEnvelope::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);

    if (samplesPerBlock > 0)
    {
        // At least 1, so the counter in calculateBlock() has a valid threshold. The check above
        // keeps a block size of 0 out of the division.
        displayInterval.store (juce::jmax (1, juce::roundToInt (getControlRate() / samplesPerBlock / displayRefreshRate)));
        blockCounter = 0;
    }

    // Both rates follow the new control rate.
    setInternalAttribute (Attack, attack.load());
    setInternalAttribute (Release, release.load());

    attackChain.prepareToPlay (sampleRate, samplesPerBlock);
    releaseChain.prepareToPlay (sampleRate, samplesPerBlock);
}

void TableEnvelope::handleVantorEvent (const VantorEvent& e)
{
    EnvelopeModulator::handleVantorEvent (e);

    for (auto* c : { &attackChain, &releaseChain })
        if (! c->isBypassed() && c->hasAnyActiveModulator())
            c->handleVantorEvent (e);
}

TableEnvelope::TableEnvelopeState* TableEnvelope::stateFor (int voiceIndex) const
{
    return getStateAs<TableEnvelopeState> (voiceIndex);
}

const TableEnvelope::TableEnvelopeState* TableEnvelope::getState (int voiceIndex) const
{
    return stateFor (voiceIndex);
}

float TableEnvelope::startVoice (int voiceIndex)
{
    auto* s = stateFor (voiceIndex);

    if (s == nullptr)
        return 0.0f;

    const auto mono = isMonophonic();
    // The tests below treat a count of 1 as the first key, so the key being started is taken as
    // already counted.
    const auto keys = getNumPressedKeys();

    // Monophonic without retrigger: a further key leaves the state alone.
    if (! mono || shouldRetrigger() || keys == 1)
    {
        auto factorOf = [voiceIndex] (ModulatorChain& c)
        {
            if (! c.isBypassed() && c.hasActivePolyMods())
                c.startVoice (voiceIndex);

            // The chain value scales the time, so its inverse scales the step: 0.5 gives a factor
            // of 2 and half the duration. The floor of 0.001 limits the factor to about 1000 and
            // prevents a division by zero.
            return 1.0f / juce::jmax (c.getConstantVoiceValue (voiceIndex), 0.001f);
        };

        s->attackFactor = factorOf (attackChain);
        s->releaseFactor = factorOf (releaseChain);
        // The value is deliberately not reset here, because RetriggerStage glides on from the
        // level the envelope has at this moment.
        s->position = 0.0f;

        // The limit sits just under the maximum factor of 1000, so float rounding can't make a
        // chain value of 0.001 miss it.
        if (attack.load() == 0.0f || s->attackFactor > 998.0f)
        {
            s->stage = SustainStage;
            s->value = 1.0f;
        }
        else
        {
            s->stage = (! mono || keys == 1) ? AttackStage : RetriggerStage;
        }
    }

    // Taken before the tables are fetched, so that the pointers stay valid through the tick. This
    // tick already advances the state; the first block continues from the next position.
    ScopedSlotRead sl (*this);
    return tick (*s, getAttackTable(), getReleaseTable());
}

void TableEnvelope::stopVoice (int voiceIndex)
{
    // In monophonic mode only the last key to go up starts the release. With two keys held,
    // letting go of one leaves a count of 1 and the envelope goes on.
    if (isMonophonic() && getNumPressedKeys() != 0)
        return;

    if (auto* s = stateFor (voiceIndex))
    {
        // The release curve is multiplied by this level, so a note let go in mid-attack falls from
        // where it is instead of jumping to 1.
        s->releaseLevel = s->value;
        s->position = 0.0f;
        s->stage = ReleaseStage;
    }
}

// Sustain and idle take the default branch and return the value unchanged. A null table also
// leaves the value as it was, but the position still advances, so a stage ends even without a
// table.
float TableEnvelope::tick (TableEnvelopeState& s, SampleLookupTable* attackTable, SampleLookupTable* releaseTable)
{
    switch (s.stage)
    {
        case AttackStage:
        {
            // Read before the position moves, so the first tick gives the very start of the curve.
            if (attackTable != nullptr)
                s.value = attackTable->getValueAt (s.position / numPositions);

            s.position += (float) (s.attackFactor * attackRate.load (std::memory_order_relaxed));

            // Compared as a number: a time just above 0 gives a step far
            // beyond the range of int.
            if (pastTheEnd (s.position))
            {
                // Reset for the release, which counts on the same position when the voice goes
                // straight there.
                s.position = 0.0f;

                // The curve's final entry decides whether there is anything to sustain; without a
                // table, 1 selects sustain. A monophonic envelope stays in sustain even when the
                // curve ends near 0.
                const auto end = attackTable != nullptr ? attackTable->getLookupReadPointer()[SampleLookupTable::LookupSize - 1] : 1.0f;

                if (! isMonophonic() && end <= 0.01f)
                {
                    s.releaseLevel = s.value;
                    s.stage = ReleaseStage;
                }
                else
                {
                    s.stage = SustainStage;
                }
            }
            break;
        }

        case RetriggerStage:
        {
            const auto target = attackTable != nullptr ? attackTable->getValueAt (0.0) : 0.0f;

            if (s.value > target)
            {
                s.value -= retriggerStep;

                // The step may overshoot, so the value is then set to the target exactly. Falling
                // from 0.012 to 0 gives 0.007, 0.002, then -0.003, which becomes 0 and starts the
                // attack on the next tick.
                if (s.value <= juce::jmax (target, 0.0f))
                {
                    s.value = target;
                    s.stage = AttackStage;
                }
            }
            else
            {
                s.value += retriggerStep;

                if (s.value >= juce::jmin (target, 1.0f))
                {
                    s.value = target;
                    s.stage = AttackStage;
                }
            }
            break;
        }

        case ReleaseStage:
            // Advanced before the lookup, unlike the attack, so the first release tick is already
            // one step into the curve. With a release of 0 and a factor of 1 it reaches 512 at
            // once and the voice goes idle at 0.
            s.position += (float) (s.releaseFactor * releaseRate.load (std::memory_order_relaxed));

            if (pastTheEnd (s.position))
            {
                s.stage = IdleStage;
                s.value = 0.0f;
            }
            else if (releaseTable != nullptr)
            {
                // Example: a release level of 0.6 at position 256, where the table reads 0.5,
                // gives 0.3.
                s.value = releaseTable->getValueAt (s.position / numPositions) * s.releaseLevel;
            }
            break;

        default:
            break;
    }

    return s.value;
}

void TableEnvelope::postDisplayPositions (const TableEnvelopeState& s, SampleLookupTable* attackTable, SampleLookupTable* releaseTable)
{
    if (attackTable == nullptr || releaseTable == nullptr)
        return;

    // The position is 0 throughout RetriggerStage, so the attack marker waits at the start of its
    // curve during the glide.
    const auto p = (float) (s.position / numPositions);

    switch (s.stage)
    {
        case AttackStage:
        case RetriggerStage: attackTable->sendDisplayIndexMessage (p); releaseTable->sendDisplayIndexMessage (0.0f); break;
        case SustainStage:   attackTable->sendDisplayIndexMessage (1.0f); releaseTable->sendDisplayIndexMessage (0.0f); break;
        case ReleaseStage:   attackTable->sendDisplayIndexMessage (1.0f); releaseTable->sendDisplayIndexMessage (p); break;
        default:             attackTable->sendDisplayIndexMessage (0.0f); releaseTable->sendDisplayIndexMessage (0.0f); break;
    }
}

void TableEnvelope::calculateBlock (int startIndex, int numValues)
{
    auto* data = internalBuffer.getWritePointer (0) + startIndex;
    const auto voice = getCurrentVoice();
    auto* s = stateFor (voice);

    if (s == nullptr)
    {
        // The buffer is filled even without a state, so no values from an earlier use remain in
        // it.
        juce::FloatVectorOperations::fill (data, 0.0f, numValues);
        return;
    }

    // Held for the whole block, so both tables are fetched once and the same pair serves each
    // tick.
    ScopedSlotRead sl (*this);
    auto* attackTable = getAttackTable();
    auto* releaseTable = getReleaseTable();

    for (int i = 0; i < numValues; ++i)
        data[i] = tick (*s, attackTable, releaseTable);

    // The tables are shared by all voices, so only the latest voice moves the markers. The counter
    // advances for that voice alone; with an interval of 4, each fourth block posts.
    if (isMonophonic() || voice == getLastStartedVoice())
    {
        if (++blockCounter >= displayInterval.load (std::memory_order_relaxed))
        {
            blockCounter = 0;
            postDisplayPositions (*s, attackTable, releaseTable);
        }
    }
}

bool TableEnvelope::isPlaying (int voiceIndex) const
{
    // The single monophonic state outlives individual voices, so it never reports itself as
    // finished.
    if (isMonophonic())
        return true;

    const auto* s = stateFor (voiceIndex);
    return s != nullptr && s->stage != IdleStage;
}

void TableEnvelope::reset (int voiceIndex)
{
    // Another key may still be using the shared state, so resetting one voice must not silence it.
    if (isMonophonic())
        return;

    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = stateFor (voiceIndex))
    {
        s->stage = IdleStage;
        s->value = 0.0f;
    }
}

//==============================================================================
juce::ValueTree TableEnvelope::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();

    v.setProperty (attackId, (double) getAttribute (Attack), nullptr);
    v.setProperty (releaseId, (double) getAttribute (Release), nullptr);

    if (auto* t = getAttackTable())
        v.setProperty (attackTableDataId, t->exportPointData(), nullptr);

    if (auto* t = getReleaseTable())
        v.setProperty (releaseTableDataId, t->exportPointData(), nullptr);

    return v;
}

void TableEnvelope::restoreFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree (v);

    // Going through the setter cleans the loaded number and derives the rate too. A missing
    // property ends up as 0 ms, not as the default of 20.
    setInternalAttribute (Attack, ValueTreeReader::toFloat (v.getProperty (attackId, false), 0.0f));
    setInternalAttribute (Release, ValueTreeReader::toFloat (v.getProperty (releaseId, false), 0.0f));

    if (auto* t = getAttackTable())
        t->restorePointData (v.getProperty (attackTableDataId).toString());

    if (auto* t = getReleaseTable())
        t->restorePointData (v.getProperty (releaseTableDataId).toString());
}

} // namespace vantor
