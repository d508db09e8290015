/*
 * Holds the shared parameter helpers of the effects and the reverb node's non-template code.
 * Reverb setters only leave requested values behind; applyRequested moves them into the engine,
 * and prepare, reset and process call it first. The engine is therefore changed only from those
 * calls and the frame path, never from a setter.
 */
#include "nodes/fx/FxNodes.h"

#include "nodes/core/ParameterForwarders.h"

namespace nodalis
{
namespace fx
{

namespace detail
{
ParameterData parameter (const char* name, int index, ParameterRange range, double defaultValue, void* object,
                         ParameterData::Callback::Function f)
{
    ParameterData p (name, range);
    p.index = index;
    p.defaultValue = (float) defaultValue;
    // The callback keeps a bare pointer, so the object must stay at its address while the callback
    // can run.
    p.callback = { object, f };
    return p;
}

float allpassCoefficient (double frequency, double halfRate) noexcept
{
    // Half of halfRate gives 0.5 / 1.5 = 1/3, halfRate itself 0. The ratio must not reach -1,
    // where the divisor is 0.
    const auto ratio = frequency / halfRate;
    return (float) ((1.0 - ratio) / (1.0 + ratio));
}

int holdFactorOf (double value) noexcept
{
    // The -1 makes setCounter keep the factors already stored.
    if (! std::isfinite (value))
        return -1;

    // Within the range first, so the conversion always has a small number;
    // rounding then ties to even (the default rounding mode).
    return (int) std::nearbyint (juce::jlimit (1.0, 44100.0, value));
}
} // namespace detail

//==============================================================================
reverb::reverb()
{
    // Starting from the engine's own parameters keeps every other default.
    auto p = engine.getParameters();
    p.dryLevel = 0.0f;
    engine.setParameters (p);
}

void reverb::createParameters (ParameterDataList& list)
{
    list.add (detail::parameter ("Damping", 0, { 0.0, 1.0 }, 0.5, this, parameter::forwardTo<reverb, &reverb::setDamping>));
    list.add (detail::parameter ("Width", 1, { 0.0, 1.0 }, 0.5, this, parameter::forwardTo<reverb, &reverb::setWidth>));
    list.add (detail::parameter ("Size", 2, { 0.0, 1.0 }, 0.5, this, parameter::forwardTo<reverb, &reverb::setSize>));
}

void reverb::applyRequested() noexcept
{
    auto p = engine.getParameters();
    bool changed = false;
    float v = 0.0f;

    // v is shared scratch, valid only right after a successful take.
    if (damping.take (v)) { p.damping = v; changed = true; }
    if (width.take (v)) { p.width = v; changed = true; }
    if (size.take (v)) { p.roomSize = v; changed = true; }

    if (changed)
        engine.setParameters (p);
}

void reverb::prepare (PrepareSpecs specs)
{
    // Applied before the rate, because setSampleRate ends JUCE's parameter smoothing at the
    // targets, so playback starts without a ramp.
    applyRequested();

    // A rate of 0 would size the reverb's lines to nothing.
    if (specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate))
        engine.setSampleRate (specs.sampleRate);
}

void reverb::reset() noexcept
{
    applyRequested();
    engine.reset();
}

void reverb::process (ProcessData& d) noexcept
{
    // Runs ahead of the size check, so even an empty block hands over pending values.
    applyRequested();

    if (d.numSamples <= 0 || d.numChannels <= 0)
        return;

    if (d.numChannels == 1)
        engine.processMono (d.channels[0], d.numSamples);
    else
        engine.processStereo (d.channels[0], d.channels[1], d.numSamples);
}

} // namespace fx
} // namespace nodalis
