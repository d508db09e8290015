/*
 * Turns modulator values of 0 to 1 into a change of a target signal, by a mode, an intensity and a
 * bipolar flag. A new intensity is limited for the mode, stored, given to a step-counted ramp and
 * broadcast; the block renderer uses the plain intensity while that ramp is idle and steps through
 * the ramp otherwise. A renderer needs a scratch buffer set and filled before the values are
 * applied. Plotters are attached through a shared link object, so a modulation and its plotter may
 * be destroyed in either order. The rest covers value texts, stopping voices and saving or
 * restoring intensity and polarity.
 */
#include "core/tree/modulation/Modulation.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/Processor.h"
#include "ui/views/displays/Plotter.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantor
{

namespace
{

// The intensity ramp of one call is computed in pieces of this many values
// on the stack.
constexpr int rampChunk = 128;

} // namespace

//==============================================================================
void Modulation::IntensityRamp::setTarget (float newTarget) noexcept
{
    // A repeated target must not restart the countdown: a ramp under way would be stretched again
    // by each identical call.
    if (newTarget == getTarget())
        return;

    target.store (newTarget, std::memory_order_relaxed);

    const auto steps = getStepsToTarget();

    if (steps > 0)
    {
        // The step starts from the current value, not the old target, so a change in mid-ramp
        // makes no jump. Going from 1.0 to 0.5 in 300 steps gives about -0.00167 per step.
        step.store ((newTarget - getCurrent()) / (float) steps, std::memory_order_relaxed);
        countdown.store (steps, std::memory_order_relaxed);
    }
    else
    {
        // The current value moves along with the target, since a later ramp computes its step from
        // it.
        current.store (newTarget, std::memory_order_relaxed);
        countdown.store (0, std::memory_order_relaxed);
    }
}

void Modulation::IntensityRamp::reset (float newTarget, int numSteps) noexcept
{
    // With both arguments unchanged a ramp under way simply goes on. A new length with the same
    // target does restart the countdown, even if the current value is already there; the step is
    // then 0.
    if (newTarget == getTarget() && numSteps == getStepsToTarget())
        return;

    target.store (newTarget, std::memory_order_relaxed);
    stepsToTarget.store (numSteps, std::memory_order_relaxed);

    if (numSteps > 0)
    {
        step.store ((newTarget - getCurrent()) / (float) numSteps, std::memory_order_relaxed);
        countdown.store (numSteps, std::memory_order_relaxed);
    }
    else
    {
        current.store (newTarget, std::memory_order_relaxed);
        countdown.store (0, std::memory_order_relaxed);
    }
}

void Modulation::IntensityRamp::setCurrentAndTarget (float v) noexcept
{
    // With the length at 0, later calls of setTarget jump too, until reset supplies a length
    // again.
    stepsToTarget.store (0, std::memory_order_relaxed);
    countdown.store (0, std::memory_order_relaxed);
    target.store (v, std::memory_order_relaxed);
    current.store (v, std::memory_order_relaxed);
}

float Modulation::IntensityRamp::getNextValue() noexcept
{
    auto remaining = countdown.load (std::memory_order_relaxed);

    // An idle ramp yields its target, so a caller may ask for more values than there are steps
    // left.
    if (remaining <= 0)
        return getTarget();

    --remaining;
    countdown.store (remaining, std::memory_order_relaxed);

    // The last step returns the target itself instead of one more addition, so rounding errors
    // summed over the ramp leave no offset.
    const auto v = remaining == 0 ? getTarget() : getCurrent() + step.load (std::memory_order_relaxed);
    current.store (v, std::memory_order_relaxed);
    return v;
}

//==============================================================================
Modulation::Modulation (Mode m)
    : mode ((int) m),
      intensity (m == PitchMode ? 0.0f : 1.0f),
      bipolar (m == PitchMode || m == PanMode)
{
    modeBroadcaster.sendMessage (juce::dontSendNotification, (int) m);
    intensityBroadcaster.sendMessage (juce::dontSendNotification, getIntensity());
}

Modulation::~Modulation()
{
    // This may run on another thread than the plotter's: the plotter is
    // left alone (its callback, holding the link, turns into nothing).
    {
        // The link lock is released before the plotter lock is taken below. A callback already
        // running holds the link lock and finishes with a living owner; a later one finds null.
        const std::lock_guard<std::mutex> sl (plotterLink->lock);
        plotterLink->owner = nullptr;
    }

    const SpinReadWriteLock::ScopedWrite sl (plotterLock);
    plotter.store (nullptr, std::memory_order_release);
}

void Modulation::setMode (Mode newMode, juce::NotificationType n)
{
    setModeInternal (newMode, n);
}

void Modulation::setModeInternal (Mode m, juce::NotificationType n)
{
    // The mode has to be stored before the intensity is checked, because setIntensity limits by
    // the stored mode.
    mode.store ((int) m, std::memory_order_relaxed);
    modeBroadcaster.sendMessage (n, (int) m);

    const auto current = getIntensity();

    // Only an intensity that does not fit is set again: a pan intensity of 3 becomes 1 on a change
    // to GainMode. That message is sent asynchronously whatever n says, since n covers the mode
    // message only.
    if (limitIntensity (m, current) != current)
        setIntensity (current);
}

float Modulation::limitIntensity (Mode m, float value) noexcept
{
    // This test comes first because a NaN would pass through jlimit unchanged. Infinity also
    // becomes 0, not the upper limit.
    if (! std::isfinite (value))
        return 0.0f;

    switch (m)
    {
        case GainMode:  return juce::jlimit (0.0f, 1.0f, value);
        case PitchMode: return juce::jlimit (-maxPitchIntensity, maxPitchIntensity, value);
        default:        return value;
    }
}

void Modulation::setIntensity (float newIntensity)
{
    newIntensity = limitIntensity (getMode(), newIntensity);
    intensity.store (newIntensity, std::memory_order_relaxed);
    smoothedIntensity.setTarget (newIntensity);
    intensityBroadcaster.sendMessage (juce::sendNotificationAsync, newIntensity);
}

float Modulation::getDisplayIntensity() const noexcept
{
    switch (getMode())
    {
        case GainMode:
        case ReplaceMode: return getIntensity();
        case PitchMode:   return getIntensity() * 12.0f;
        case PanMode:     return getIntensity() * 100.0f;
        default:          return 0.0f;
    }
}

void Modulation::setIntensityFromSlider (float displayValue)
{
    switch (getMode())
    {
        case GainMode:
        case ReplaceMode: setIntensity (displayValue); break;
        case PitchMode:   setIntensity (displayValue / 12.0f); break;
        case PanMode:     setIntensity (displayValue / 100.0f); break;
        default:          break;
    }
}

void Modulation::setPlotter (Plotter* newPlotter)
{
    Plotter* previous = nullptr;

    {
        // The lock covers just the exchange. The callbacks below run without it, as they take link
        // and plotter locks of their own.
        const SpinReadWriteLock::ScopedWrite sl (plotterLock);
        previous = plotter.exchange (newPlotter, std::memory_order_acq_rel);
    }

    if (previous != nullptr && previous != newPlotter)
        previous->setDestructionCallback ({});

    // Setting the same plotter again must skip the detach: its present callback belongs to this
    // modulation and would clear the pointer stored just above.
    if (newPlotter != nullptr)
    {
        // A plotter shows one modulation: the one it showed so far lets go
        // of it first (it would otherwise keep pushing into the plotter after
        // its destruction, whose callback detaches only this one).
        if (newPlotter != previous)
            if (const auto detachOther = newPlotter->getDestructionCallback())
                detachOther (*newPlotter);

        // The callback captures the shared link and not this, so the link stays valid for as long
        // as the plotter keeps the callback, even after the modulation is gone.
        newPlotter->setDestructionCallback ([link = plotterLink] (Plotter& p)
        {
            const std::lock_guard<std::mutex> linkLock (link->lock);

            if (auto* owner = link->owner)
            {
                // The link lock is held throughout, which keeps the owner from finishing its
                // destructor while its plotter lock and pointer are in use.
                const SpinReadWriteLock::ScopedWrite sl (owner->plotterLock);
                auto* expected = &p;
                // The pointer is cleared only if it still names this plotter; one attached in the
                // meantime stays.
                owner->plotter.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
            }
        });
    }
}

void Modulation::pushPlotterValues (const float* values, int startIndex, int numValues) noexcept
{
    // A cheap test without the lock, for the common case of no plotter. The pointer may change
    // afterwards, so it is loaded again once the lock is held.
    if (plotter.load (std::memory_order_relaxed) == nullptr || ! shouldUpdatePlotter())
        return;

    const SpinReadWriteLock::ScopedTryRead sl (plotterLock);

    if (! sl.holdsLock())
        return;

    if (auto* p = plotter.load (std::memory_order_acquire))
        p->addValues (values, startIndex, numValues);
}

void Modulation::convertOctavesToPitchFactors (float* values, int n) noexcept
{
    if (n <= 0)
        return;

    if (n == 1)
    {
        values[0] = std::exp2 (values[0]);
        return;
    }

    const auto a = std::exp2 (values[0]);
    const auto b = std::exp2 (values[n - 1]);

    // Nearly equal ends get one constant factor, which saves the interpolation.
    if (std::abs (b - a) < 0.0003f)
    {
        std::fill (values, values + n, (a + b) * 0.5f);
        return;
    }

    // The division is by n, not n - 1, so the last value stays one step short of b. Four values
    // running from 0 to 1 octave become 1.0, 1.25, 1.5 and 1.75; the octaves between the two ends
    // are not read.
    const auto delta = (b - a) / (float) n;

    for (int k = 0; k < n; ++k)
        values[k] = a + delta * (float) k;
}

//==============================================================================
juce::String Modulation::TextConverters::semitones (float value)
{
    return juce::String (value * 12.0f, 2) + " st";
}

juce::String Modulation::TextConverters::decibels (float value)
{
    // The test for 0 and below keeps log10 away from values it has no finite result for. A value
    // of 0.5 gives about -6.0 dB.
    const auto db = value <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (value));
    return decibelText (db);
}

juce::String Modulation::TextConverters::decibelText (double decibels)
{
    auto text = juce::String (decibels, 1);

    // A small negative level (and -0) would read "-0.0".
    if (text == "-0.0")
        text = "0.0";

    return text + " dB";
}

juce::String Modulation::TextConverters::noteName (float value)
{
    // The limit keeps the note valid for values outside 0 to 1, such as 1.2, which gives 127.
    const auto note = juce::jlimit (0, 127, juce::roundToInt (value * 127.0f));
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

juce::String Modulation::TextConverters::pitchWheel (float value)
{
    // The centre 0.5 reads 0, the ends -8192 and 8192.
    return juce::String (juce::roundToInt (value * 16384.0f - 8192.0f));
}

juce::String Modulation::TextConverters::midiValue (float value)
{
    return juce::String (juce::roundToInt (value * 127.0f));
}

//==============================================================================
TimeModulation::TimeModulation (Mode m)
    : Modulation (m)
{
}

TimeModulation::~TimeModulation() = default;

float* TimeModulation::getCalculatedValues()
{
    return internalBuffer.getNumChannels() > 0 ? internalBuffer.getWritePointer (0) : nullptr;
}

void TimeModulation::prepareToPlay (double sampleRate)
{
    // At 48000 Hz the control rate is 6000, and the ramp below gets 300 steps.
    controlRate = sampleRate * 0.125;
    // A host rate is any finite number: the ramp's length is kept in an int.
    getIntensityRamp().reset (getIntensity(), ValueTreeReader::clampToInt (std::floor (controlRate * 0.05), 0, INT_MAX, 0));
}

bool TimeModulation::isInitialised() const
{
    // The cast is needed because getProcessor is not const; nothing is changed through it. A
    // sample rate of -1.0 counts as not prepared.
    auto* p = const_cast<TimeModulation*> (this)->getProcessor();
    return p != nullptr && p->getSampleRate() != -1.0;
}

void TimeModulation::setScratchBuffer (float* buffer, int numValues)
{
    // JUCE copies the channel pointer out of this local array, but not the samples: the caller's
    // memory must outlive its use here.
    float* channels[] = { buffer };
    internalBuffer.setDataToReferTo (channels, 1, juce::jmax (0, numValues));
}

void TimeModulation::applyTimeModulation (float* destination, int startIndex, int numValues)
{
    // The range itself is not checked: startIndex + numValues must fit both the scratch buffer and
    // the destination.
    if (numValues <= 0 || destination == nullptr || internalBuffer.getNumChannels() == 0)
        return;

    internalBuffer.setNotClear();

    auto* values = internalBuffer.getWritePointer (0) + startIndex;
    auto* dest = destination + startIndex;

    auto& ramp = getIntensityRamp();

    // The path is chosen once per block. If the ramp ends inside the block, the remaining values
    // use the target: with 20 steps left and 64 values, the last 44 do.
    if (ramp.getRemainingSteps() < 1)
    {
        applyWithIntensity (dest, values, numValues, getIntensity());
        return;
    }

    float r[rampChunk];

    for (int offset = 0; offset < numValues; offset += rampChunk)
    {
        // The last piece may be shorter: 300 values are handled as 128, 128 and 44.
        const auto n = juce::jmin (rampChunk, numValues - offset);

        for (int k = 0; k < n; ++k)
            r[k] = ramp.getNextValue();

        applyWithRamp (dest + offset, values + offset, r, n);
    }

    // The pitch factors of the whole block are interpolated between its ends.
    if (getMode() == PitchMode)
    {
        // Converting each piece by itself would add more interpolation points than the steady path
        // has for the same block.
        convertOctavesToPitchFactors (values, numValues);

        for (int k = 0; k < numValues; ++k)
            dest[k] *= values[k];
    }
}

void TimeModulation::applyWithIntensity (float* dest, float* values, int n, float i)
{
    const auto bip = isBipolar();

    switch (getMode())
    {
        case ReplaceMode:
            if (bip)
            {
                // Bipolar replacement ignores the intensity; unipolar replacement falls through to
                // the gain formula.
                std::copy (values, values + n, dest);
                break;
            }

            [[fallthrough]];

        case GainMode:
            for (int k = 0; k < n; ++k)
            {
                // The combined factor is kept in the scratch buffer for later readers. With i =
                // 0.25, a value of 0.5 becomes 0.125 + 0.75 = 0.875.
                values[k] = values[k] * i + (1.0f - i);
                dest[k] *= values[k];
            }
            break;

        case PitchMode:
            // Bipolar values are centred on 0.5: with i = 2, a value of 0.75 gives 1 octave, hence
            // a factor of 2.
            for (int k = 0; k < n; ++k)
                values[k] = bip ? (2.0f * values[k] - 1.0f) * i : values[k] * i;

            convertOctavesToPitchFactors (values, n);

            for (int k = 0; k < n; ++k)
                dest[k] *= values[k];
            break;

        case PanMode:
            // Pan offsets are added straight to the target, and the scratch buffer keeps the raw
            // values.
            for (int k = 0; k < n; ++k)
                dest[k] += bip ? (2.0f * values[k] - 1.0f) * i : i * values[k];
            break;

        default:
            break;
    }
}

void TimeModulation::applyWithRamp (float* dest, float* values, const float* r, int n)
{
    const auto bip = isBipolar();

    switch (getMode())
    {
        case ReplaceMode:
            if (bip)
            {
                std::copy (values, values + n, dest);
                break;
            }

            [[fallthrough]];

        case GainMode:
            // Unlike the steady path, this leaves the raw values in the scratch buffer.
            for (int k = 0; k < n; ++k)
                dest[k] *= r[k] * values[k] + 1.0f - r[k];
            break;

        case PitchMode:
            // Scaled here; converted and applied once the whole block is.
            for (int k = 0; k < n; ++k)
                values[k] = bip ? (2.0f * values[k] - 1.0f) * r[k] : r[k] * values[k];
            break;

        case PanMode:
            for (int k = 0; k < n; ++k)
                dest[k] += bip ? (2.0f * values[k] - 1.0f) * r[k] : r[k] * values[k];
            break;

        default:
            break;
    }
}

//==============================================================================
VoiceModulation::VoiceModulation (Mode m, int voices)
    : Modulation (m), numVoices (voices)
{
}

VoiceModulation::~VoiceModulation() = default;

void VoiceModulation::allNotesOff()
{
    // Voices that are not sounding are stopped as well, so stopVoice has to accept any index below
    // numVoices.
    for (int i = 0; i < numVoices; ++i)
        stopVoice (i);
}

//==============================================================================
void ModulatorStateHelpers::exportIntensityAndBipolar (const Modulation& m, juce::ValueTree& v)
{
    v.setProperty ("Intensity", m.getIntensity(), nullptr);

    if (m.getMode() != Modulation::GainMode)
        v.setProperty ("Bipolar", m.isBipolar(), nullptr);
}

void ModulatorStateHelpers::restoreIntensity (Modulation& m, const juce::ValueTree& v)
{
    static const juce::Identifier intensityId ("Intensity");
    // Going through setIntensity limits the loaded value by the present mode, so the mode must be
    // restored first: a stored 3 ends up as 1 in GainMode.
    m.setIntensity (ValueTreeReader::toFloat (v.getProperty (intensityId, 1.0f), 1.0f));
}

void ModulatorStateHelpers::restoreBipolar (Modulation& m, const juce::ValueTree& v)
{
    if (m.getMode() == Modulation::GainMode)
        return;

    static const juce::Identifier bipolarId ("Bipolar");
    // The fallback depends on the mode as well, so this too needs the final mode to be set.
    m.setBipolar ((bool) v.getProperty (bipolarId, m.getMode() != Modulation::ReplaceMode));
}

} // namespace vantor
