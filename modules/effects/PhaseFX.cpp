/*
 * Sends up to two channels through a row of all-pass stages with feedback and blends the result
 * with the input. For each block two ramps move the frequency range towards the set values, and
 * the modulation value picks the point in that range which sets the stages' coefficient. Each
 * channel has its own modulator, whose stage memory and last output carry over between blocks. The
 * rate from prepareToPlay is needed before a range has any effect.
 */
#include "modules/effects/PhaseFX.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "ui/controls/ParameterTextHelpers.h"
#include "ui/data/Table.h"

#include <cmath>

namespace vantor
{

namespace
{
// Both arrays are indexed by parameter number; numbers 0 and 1 also select the matching frequency
// ramp.
const char* const parameterIds[] = { "Frequency1", "Frequency2", "Feedback", "Mix" };
constexpr float initialValues[] = { 400.0f, 1600.0f, 0.7f, 1.0f };
} // namespace

//==============================================================================
void PhaseFX::PhaseModulator::setSampleRate (double newRate) noexcept
{
    sampleRate = (float) newRate;
    // Passing the current range back in recomputes the ends, which depend on the rate stored just
    // before.
    setRange (lowest, highest);
}

void PhaseFX::PhaseModulator::setRange (float frequency1, float frequency2) noexcept
{
    // Either frequency may be the higher one: 1600 and 400 give the same range as 400 and 1600,
    // with modulation 0 at the lower end.
    lowest = juce::jmin (frequency1, frequency2);
    highest = juce::jmax (frequency1, frequency2);
    updateEnds();
}

void PhaseFX::PhaseModulator::updateEnds() noexcept
{
    // Without a rate the ends keep their values; the range is still stored, and setSampleRate
    // applies it later.
    if (! (sampleRate > 0.0f))
        return;

    // A frequency below 0 Hz counts as 0: at minus half the rate the
    // coefficient (1 - d) / (1 + d) divides by zero, below it exceeds 1 and
    // the stages grow without end.
    dmin = juce::jmax (0.0f, lowest / (sampleRate * 0.5f));
    // The ends are fractions of half the sample rate: at 48000 Hz, 400 and 1600 Hz become about
    // 0.0167 and 0.0667.
    dmax = juce::jmax (0.0f, highest / (sampleRate * 0.5f));
}

void PhaseFX::PhaseModulator::setModulation (float v) noexcept
{
    // With those ends a value of 0.5 gives d = 0.0417 and a = 0.9583 / 1.0417 = 0.92. For d from 0
    // up, a stays above -1 and at most 1.
    const auto d = dmin + (dmax - dmin) * v;
    const auto a = (1.0f - d) / (1.0f + d);

    for (auto& s : stages)
        s.a = a;
}

float PhaseFX::PhaseModulator::getNextSample (float x) noexcept
{
    // The feedback is the stages' output of the previous sample, so the loop has a delay of one
    // sample.
    auto in = x + getFeedback() * lastOutput;

    for (int i = numStages; --i >= 0;)
    {
        auto& s = stages[i];
        // A first-order all-pass: it passes all frequencies at equal level and shifts only their
        // phase, from none at 0 Hz to half a turn at half the sample rate. The memory z must be
        // updated from this new output, so the order of the two lines matters.
        const auto out = s.z - s.a * in;
        s.z = s.a * out + in;
        in = out;
    }

    lastOutput = in;
    // Adding the input makes the notches, where the stages' output arrives in opposite phase. Even
    // a Mix of 1 therefore contains the input.
    return x + in;
}

//==============================================================================
PhaseFX::PhaseFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (int i = 0; i < numParameters; ++i)
        values[i].store (initialValues[i], std::memory_order_relaxed);

    // The ramps start at 0 Hz, and the first prepareToPlay lets them glide up from there.
    for (auto& r : ramps)
        r.setCurrentAndTargetValue (0.0f);

    modChains += { this, "Phase Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    finaliseModulationChains();
    // Asks for one modulation value per sample; applyEffect still checks which rate it was given.
    modChains[PhaseModulation].options.expandToAudioRate = true;

    modChains.getChain (PhaseModulation)->setTableValueConverter (lifetime.valueText ([] (PhaseFX& p, float v)
    {
        // With 400 and 1600 Hz a chain value of 0.25 reads as 700 Hz.
        const auto f1 = p.getAttribute (Frequency1);
        const auto f2 = p.getAttribute (Frequency2);
        return ParameterTextHelpers::frequencyToText ((double) (f1 + (f2 - f1) * v));
    }, Table::toPercentText));

    for (const auto* p : parameterIds)
        addParameterName (p);

    setEditorState ("PhaseModulationChainShown", false);
}

PhaseFX::~PhaseFX()
{
    // Released before the members are destroyed, as the chain's value text reads this module
    // through it.
    lifetime.release();
}

juce::String PhaseFX::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String PhaseFX::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float PhaseFX::getAttribute (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? values[index].load (std::memory_order_relaxed) : 1.0f;
}

void PhaseFX::setInternalAttribute (int index, float v)
{
    // A NaN must not get in: once in the stages or the last output, the feedback would keep it
    // there.
    if (! juce::isPositiveAndBelow (index, (int) numParameters) || ! std::isfinite (v))
        return;

    // Each value within its range; the frequency ramps take their targets
    // on the audio thread.
    const auto limited = index == Frequency1 || index == Frequency2 ? juce::jlimit (0.0f, 20000.0f, v)
                         : index == Feedback                        ? juce::jlimit (-1.0f, 1.0f, v)
                                                                    : juce::jlimit (0.0f, 1.0f, v);
    values[index].store (limited, std::memory_order_relaxed);

    // The stages have a gain of 1, so a feedback of exactly 1 would never die away. The factor
    // keeps the loop below that: 0.7 becomes 0.693, while getAttribute still answers 0.7.
    if (index == Feedback)
        for (auto& m : modulators)
            m.setFeedback (limited * 0.99f);
}

Processor* PhaseFX::getChildProcessor (int index)
{
    return index == PhaseModulation ? modChains.getChain (PhaseModulation) : nullptr;
}

const Processor* PhaseFX::getChildProcessor (int index) const
{
    return const_cast<PhaseFX*> (this)->getChildProcessor (index);
}

void PhaseFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (! (sampleRate > 0.0) || sampleRate == lastSampleRate || samplesPerBlock <= 0)
        return;

    // Stored only past the check above, so a call without a usable rate or block size does not
    // count as prepared.
    lastSampleRate = sampleRate;

    for (int i = 0; i < 2; ++i)
    {
        // Read before the reset and put back after it, so that a new rate glides on from the
        // current frequency instead of jumping to the target.
        const auto current = ramps[i].getCurrentValue();
        // The ramps advance once per block, so their rate is blocks per second: 48000 / 512 =
        // 93.75, and 50 ms make 4 steps.
        ramps[i].reset (sampleRate / (double) samplesPerBlock, 0.05);
        ramps[i].setCurrentAndTargetValue (current);
        ramps[i].setTargetValue (getAttribute (i));
    }

    for (auto& m : modulators)
        m.setSampleRate (sampleRate);
}

void PhaseFX::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    // The stages and the feedback can still ring when the input is silent, so the block must not
    // stay marked as cleared.
    buffer.setNotClear();

    // The range of this block: one step of each ramp.
    for (int i = 0; i < 2; ++i)
    {
        const auto target = values[i].load (std::memory_order_relaxed);

        if (target != ramps[i].getTargetValue())
            ramps[i].setTargetValue (target);
    }

    const auto f1 = ramps[0].getNextValue();
    const auto f2 = ramps[1].getNextValue();

    for (auto& m : modulators)
        m.setRange (f1, f2);

    const auto mix = values[Mix].load (std::memory_order_relaxed);
    float* channels[2] = {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c, startSample);

    auto& bc = modChains[PhaseModulation];

    if (const auto* v = bc.getReadPointerForVoiceValues (startSample))
    {
        const auto perSample = bc.areValuesAtAudioRate();

        for (int i = 0; i < numSamples; ++i)
        {
            // Values below audio rate stand for 8 samples each: sample 17 reads v[2].
            const auto value = v[perSample ? i : i / 8];

            for (int c = 0; c < numChannels; ++c)
            {
                modulators[c].setModulation (value);
                const auto x = channels[c][i];
                // The modulator runs even at a Mix of 0, so its memory follows the input and
                // turning Mix up brings in no stale sound.
                channels[c][i] = (1.0f - mix) * x + mix * modulators[c].getNextSample (x);
            }
        }

        return;
    }

    // With no value array the modulation is constant, and one coefficient per channel serves the
    // whole block.
    const auto value = bc.getConstantModulationValue();

    for (int c = 0; c < numChannels; ++c)
    {
        modulators[c].setModulation (value);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = channels[c][i];
            channels[c][i] = (1.0f - mix) * x + mix * modulators[c].getNextSample (x);
        }
    }
}

juce::ValueTree PhaseFX::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void PhaseFX::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    // A missing number counts as 0 and not as its initial value: a tree without "Mix" restores the
    // unprocessed signal.
    for (int i = 0; i < numParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i], 0.0), 0.0f));
}

} // namespace vantor
