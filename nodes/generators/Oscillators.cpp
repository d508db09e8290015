/*
 * Builds the parameter declarations that the generators share and holds the control side of fm.
 * The setters turn plain values into table steps, gate flags and depths and write them into the
 * per-voice state, which fm's tick then reads for each sample.
 */
#include "nodes/generators/Oscillators.h"

namespace nodalis
{
namespace core
{

namespace detail
{
ParameterData frequencyParameter (double defaultValue)
{
    ParameterData p ("Frequency", { 20.0, 20000.0, 0.1 });
    p.setSkewForMidpoint (1000.0);
    p.defaultValue = (float) defaultValue;
    return p;
}

ParameterData steppedParameter (const char* name, double min, double max, double defaultValue)
{
    ParameterData p (name, { min, max, 1.0 });
    p.defaultValue = (float) defaultValue;
    return p;
}

ParameterData unitParameter (const char* name, double defaultValue)
{
    ParameterData p (name, { 0.0, 1.0 });
    p.defaultValue = (float) defaultValue;
    return p;
}
} // namespace detail

//==============================================================================
fm::fm() = default;
fm::~fm() = default;

void fm::createParameters (ParameterDataList& data)
{
    using namespace detail;

    data.add (withSetter (frequencyParameter (20.0), this, parameter::forwardTo<fm, &fm::setFrequency>));
    data.add (withSetter (unitParameter ("Modulator", 0.0), this, parameter::forwardTo<fm, &fm::setModulator>));
    data.add (withSetter (steppedParameter ("FreqMultiplier", 1.0, 12.0, 1.0), this, parameter::forwardTo<fm, &fm::setFreqMultiplier>));
    data.add (withSetter (steppedParameter ("Gate", 0.0, 1.0, 1.0), this, parameter::forwardTo<fm, &fm::setGate>));
    // List position becomes the index, so the calls above must keep the order of fm's Parameters
    // enum.
    indexInOrder (data);
}

void fm::prepare (PrepareSpecs specs)
{
    voiceData.prepare (specs);
    modDepth.prepare (specs);
    sampleRate = specs.sampleRate;
}

void fm::reset() noexcept
{
    // Clears the phases only; step, multiplier and gate stay as set.
    detail::restartPhases (voiceData);
}

void fm::handleEvent (vantor::VantorEvent& e)
{
    if (e.getType() == vantor::VantorEvent::Type::NoteOn)
        setFrequency (e.getFrequency());
}

void fm::setFrequency (double f)
{
    // Before the first prepare there is no rate to turn it into a step.
    if (! std::isfinite (f) || sampleRate <= 0.0)
        return;

    // Table steps per sample: 480 Hz at 48000 Hz gives 0.01 x 2048 = 20.48.
    const auto delta = f / sampleRate * vantor::OscVoiceState::tableSize;

    for (auto& s : voiceData)
        s.phaseDelta = delta;
}

void fm::setModulator (double m)
{
    if (! std::isfinite (m))
        return;

    // Full modulation is 5 % of a cycle: m = 1 gives 102.4 table steps, which tick multiplies by
    // the input sample and adds to the phase.
    parameter::setVoices (modDepth, m * vantor::OscVoiceState::tableSize * 0.05);
}

void fm::setFreqMultiplier (double m)
{
    if (! std::isfinite (m))
        return;

    for (auto& s : voiceData)
        s.multiplier = m;
}

void fm::setGate (double g)
{
    // NaN > 0.5 is false, so without this check a NaN would close the gate.
    if (! std::isfinite (g))
        return;

    const auto on = g > 0.5;

    for (auto& s : voiceData)
    {
        s.enabled = on ? 1 : 0;

        // The phase returns to 0 on closing, so a reopened voice starts its cycle afresh, while
        // sending 1 to an open gate leaves the phase running.
        if (! on)
            s.phase = 0.0;
    }
}

} // namespace core
} // namespace nodalis
