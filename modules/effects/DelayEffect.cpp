/*
 * Renders a stereo echo in place while times, tempo and sample rate may change from outside.
 * Setters and tempo callbacks write atomics, calcDelayTimes turns the times into one target per
 * channel in samples, and updateLines passes these on to the delay lines, so a setter does not
 * touch a line itself. Feedback and mix skip that path and are read directly by applyEffect. Each
 * channel keeps a tempo index beside a millisecond value, and tempoSync decides which of them the
 * time parameters mean.
 */
#include "modules/effects/DelayEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
// Indexed by the values of Parameters when the tree is written and read, and registered in this
// order by the constructor, so a new entry has to take the same place here and in the enum.
const juce::Identifier parameterIds[] = { "DelayTimeLeft", "DelayTimeRight", "FeedbackLeft", "FeedbackRight",
                                          "LowPassFreq", "HiPassFreq", "Mix", "TempoSync" };

constexpr int highestTempoIndex = TempoSyncer::numTempos - 1;
} // namespace

DelayEffect::DelayEffect (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id)
{
    TempoSyncer::initTempoData();

    for (auto& line : lines)
    {
        // The same rate as the initial lineRate, so targets worked out before the first
        // prepareToPlay are counted at the rate the lines run at.
        line.setSampleRate (44100.0);
        line.setFadeTimeSamples (1024);
        line.clear();
    }

    finaliseModulationChains();

    for (const auto& p : parameterIds)
        addParameterName (p);

    updateParameterSlots();

    // Brings the tempo (and with it the delay times) up to date at once.
    if (mc != nullptr)
        mc->addTempoListener (this);
    else
        calcDelayTimes();
}

DelayEffect::~DelayEffect()
{
    // Without this a later tempo change would call into a destroyed effect.
    if (auto* mc = getMainController())
        mc->removeTempoListener (this);
}

//==============================================================================
float DelayEffect::getAttribute (int index) const
{
    const auto sync = tempoSync.load (std::memory_order_relaxed);

    switch (index)
    {
        case DelayTimeLeft:
        case DelayTimeRight:
            return sync ? (float) tempoIndex[index].load (std::memory_order_relaxed)
                        : milliseconds[index].load (std::memory_order_relaxed);

        case FeedbackLeft:
        case FeedbackRight: return feedback[index - FeedbackLeft].load (std::memory_order_relaxed);
        case LowPassFreq:   return lowPassFreq.load (std::memory_order_relaxed);
        case HiPassFreq:    return hiPassFreq.load (std::memory_order_relaxed);
        case Mix:           return mix.load (std::memory_order_relaxed);
        case TempoSync:     return sync ? 1.0f : 0.0f;
        default:            return 0.0f;
    }
}

float DelayEffect::getDefaultValue (int index) const
{
    if (juce::isPositiveAndBelow (index, (int) Mix))
        return getAttribute (index);

    switch (index)
    {
        case Mix:       return 0.5f;
        case TempoSync: return 1.0f;
        default:        return 0.0f;
    }
}

void DelayEffect::setInternalAttribute (int index, float newValue)
{
    // Once in a line, what is no number would stay there for good.
    if (! std::isfinite (newValue))
        return;

    switch (index)
    {
        case DelayTimeLeft:
        case DelayTimeRight:
            // TempoSync at the moment of the call chooses the meaning: 10 is stored as a tempo
            // index while it is on and as 10 ms while it is off. A caller that changes both has to
            // set TempoSync first.
            if (tempoSync.load (std::memory_order_relaxed))
                tempoIndex[index].store (ValueTreeReader::clampToInt (newValue, std::numeric_limits<int>::min(),
                                                                      std::numeric_limits<int>::max(), 0),
                                         std::memory_order_relaxed);
            else
                milliseconds[index].store (juce::jmax (0.0f, newValue), std::memory_order_relaxed);

            calcDelayTimes();
            break;

        case FeedbackLeft:
        case FeedbackRight:
            feedback[index - FeedbackLeft].store (juce::jlimit (-maxFeedback, maxFeedback, newValue), std::memory_order_relaxed);
            break;

        case LowPassFreq:   lowPassFreq.store (juce::jlimit (20.0f, 20000.0f, newValue), std::memory_order_relaxed); break;
        case HiPassFreq:    hiPassFreq.store (juce::jlimit (20.0f, 20000.0f, newValue), std::memory_order_relaxed); break;
        case Mix:           mix.store (juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_relaxed); break;

        case TempoSync:
            tempoSync.store (newValue == 1.0f, std::memory_order_relaxed);
            calcDelayTimes();
            break;

        default: break;
    }
}

//==============================================================================
void DelayEffect::calcDelayTimes() noexcept
{
    const auto tempo = TempoSyncer::sanitiseTempo (bpm.load (std::memory_order_relaxed));

    if (tempoSync.load (std::memory_order_relaxed))
    {
        if (tempoIndex[0].load() > highestTempoIndex || tempoIndex[1].load() > highestTempoIndex)
            for (auto& index : tempoIndex)
                index.store (TempoSyncer::getTempoIndexForTime (tempo, (double) index.load()));

        // In double precision from the note length: 1/4T at 120 bpm and
        // 44.1 kHz is 14700 samples exactly.
        for (int c = 0; c < 2; ++c)
            setTarget (c, 60.0 / tempo * (double) TempoSyncer::getTempoFactor (tempoIndex[c].load()));
    }
    else
    {
        for (int c = 0; c < 2; ++c)
            setTarget (c, (double) milliseconds[c].load() * 0.001);
    }
}

void DelayEffect::setTarget (int channel, double seconds) noexcept
{
    // Whole samples at the lines' rate, as a line counts them.
    const auto n = ValueTreeReader::clampToInt (seconds * lineRate.load (std::memory_order_relaxed), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max(), 0);
    // Limited twice: the product is first brought into the range of int, as converting a larger
    // double would be undefined, then into what a line can hold, so a negative time gives 0.
    targetSamples[channel].store (juce::jlimit (0, LongDelayLine::maxDelay, n), std::memory_order_relaxed);
}

void DelayEffect::updateLines() noexcept
{
    for (int c = 0; c < 2; ++c)
        lines[c].setDelayTimeSamplesIfChanged (targetSamples[c].load (std::memory_order_relaxed));
}

void DelayEffect::tempoChanged (double newTempo)
{
    // Kept even while TempoSync is off, so that switching it on later starts from the current
    // tempo.
    bpm.store (newTempo, std::memory_order_relaxed);

    if (! tempoSync.load (std::memory_order_relaxed))
        return;

    const auto tempo = TempoSyncer::sanitiseTempo (newTempo);

    for (int c = 0; c < 2; ++c)
        milliseconds[c].store (TempoSyncer::getTempoInMilliSeconds (tempo, tempoIndex[c].load()), std::memory_order_relaxed);

    calcDelayTimes();
}

void DelayEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // Written as a negation so that a NaN is turned away like 0 and negative rates; lines and
    // targets then stay as they were.
    if (! (sampleRate > 0.0))
        return;

    for (auto& line : lines)
        line.setSampleRate (sampleRate);

    // lineRate has to be stored before calcDelayTimes reads it, and the targets have to be new
    // before updateLines passes them on: half a second is 22050 samples at 44.1 kHz but 24000 at
    // 48 kHz.
    lineRate.store (sampleRate, std::memory_order_relaxed);
    calcDelayTimes();
    updateLines();
}

void DelayEffect::clearTail()
{
    // The cleared lines start at the times asked for last.
    updateLines();

    for (auto& line : lines)
        line.clear();
}

// The skipped first block does not enter the lines either, so it leaves no echo. Nothing sets
// skipFirstBlock again, so neither prepareToPlay nor clearTail brings back the dry block.
void DelayEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // The times asked for since the last block.
    updateLines();

    // The first block after construction passes dry.
    if (skipFirstBlock.exchange (false, std::memory_order_relaxed))
        return;

    // Mix 0.25 gives wet 0.5 and dry 1, while 0.75 gives wet 1 and dry 0.5: one side stays at full
    // level while the other fades.
    const auto m = (double) mix.load (std::memory_order_relaxed);
    const auto wet = (float) juce::jlimit (0.0, 1.0, 2.0 * m);
    const auto dry = (float) juce::jlimit (0.0, 1.0, 2.0 - 2.0 * m);

    // Only the channels routed here: a single one runs the left line alone.
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c, startSample);
        auto& line = lines[c];
        const auto fb = feedback[c].load (std::memory_order_relaxed);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = data[i];
            data[i] = line.getDelayedValueWithFeedback (x, fb) * wet + x * dry;
        }
    }
}

//==============================================================================
juce::ValueTree DelayEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    // The delay times go out in the form TempoSync selects, index or milliseconds, so their
    // numbers have a meaning only together with the TempoSync stored beside them.
    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void DelayEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    // TempoSync first: the times that follow are tempo indexes while it is on.
    setInternalAttribute (TempoSync, ValueTreeReader::toFloat (v.getProperty (parameterIds[TempoSync]), 0.0f));

    // Stops short of TempoSync, which is already set. The 0 of a missing property still passes the
    // setter's limits, so a missing filter frequency ends at 20 Hz and a missing Mix is fully dry.
    for (int i = 0; i < TempoSync; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i]), 0.0f));
}

} // namespace vantor
