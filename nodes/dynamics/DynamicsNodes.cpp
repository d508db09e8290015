/*
 * Turns the level of incoming audio into a gain or an envelope. The up/down compressor takes the
 * loudest channel, optionally an RMS average of it, smooths that into an envelope, reads an output
 * level from a curve and scales the frame by the ratio of the two; the follower stops at the
 * envelope. Setters check their value first: curve values then wait behind a flag until the
 * processing code fetches them and ramps towards them, while times go straight into smoothing
 * coefficients. A processed frame leaves a modulation value for the next handleModulation poll.
 * Attack and release times take effect once prepare has supplied a sample rate.
 */
#include "nodes/dynamics/DynamicsNodes.h"

#include <algorithm>

namespace nodalis
{
namespace dynamics
{

namespace detail
{
// Infinities pass the NaN test and are clamped, so +inf as a threshold becomes 0 dB. On false v is
// left as it was, and the setters return without storing anything.
bool finiteWithin (double& v, double low, double high) noexcept
{
    if (std::isnan (v))
        return false;

    v = juce::jlimit (low, high, v);
    return true;
}

double thresholdGain (double decibels) noexcept
{
    return kit::decibelsToGain (juce::jlimit (-100.0, 0.0, decibels));
}

double followerCoefficient (double ms, double sampleRate) noexcept
{
    // 50 ms at 48 kHz gives 2400 samples and a coefficient of about 0.99808, whose 2400th power is
    // 0.01. A time of 0 skips the division and returns 0, which makes the smoothing formulas land
    // on the input at once.
    const auto samples = ms * sampleRate * 0.001;
    return samples > 0.0 ? std::exp (std::log (0.01) / samples) : 0.0;
}

} // namespace detail

//==============================================================================
updown_comp::updown_comp()
{
    requested[LowThresholdRamp] = 0.0f;
    requested[LowRatioRamp] = 1.0f;
    requested[HighThresholdRamp] = 1.0f;
    requested[HighRatioRamp] = 1.0f;
    requested[KneeRamp] = 0.15f;
    // requestPending starts out true, so this call already hands the values above to the ramps.
    takeRequestedValues();
}

void updown_comp::prepare (const PrepareSpecs& newSpecs)
{
    specs = newSpecs;
    display_buffer_base<true>::prepare (newSpecs);

    // A rate that is zero, negative, infinite or NaN counts as 0. The window length then becomes 0
    // and frameStep works on the peak.
    const auto rate = newSpecs.sampleRate > 0.0 && std::isfinite (newSpecs.sampleRate) ? newSpecs.sampleRate : 0.0;

    for (auto& r : ramps)
        r.setup (rate, 50);

    // The RMS window: 30 ms, kept while its length stays.
    const auto length = juce::roundToInt (juce::jmin (0.03 * rate, (double) (1 << 24)));

    // 48 kHz gives 1440 entries. Preparing again with the same length keeps the ring and its
    // running sum, so the detector carries on without a gap.
    if (length != rms.length)
    {
        rms.ring.assign ((size_t) length, 0.0);
        rms.length = length;
        rms.inverseLength = length > 0 ? 1.0f / (float) length : 0.0f;
        rms.position = 0;
        rms.sum = 0.0;
    }

    envelope.sampleRate = rate;
    updateCoefficients();
}

// Ring and sum are cleared together, since the sum is kept incrementally and has to match the
// ring's contents. Pending requests are fetched before the ramps jump, so the curve starts at the
// newest settings instead of gliding to them. Nothing is allocated here.
void updown_comp::reset() noexcept
{
    std::fill (rms.ring.begin(), rms.ring.end(), 0.0);
    rms.position = 0;
    rms.sum = 0.0;
    envelope.state = 0.0;

    takeRequestedValues();

    for (auto& r : ramps)
        r.jumpTo (r.target);
}

void updown_comp::takeRequestedValues() noexcept
{
    // The flag is cleared before the values are read. A setter that stores during the loop raises
    // it again, so its value is picked up by the next call at the latest. The acquire pairs with
    // the setters' release store, which makes the values written before the flag visible here.
    if (! requestPending.exchange (false, std::memory_order_acquire))
        return;

    for (size_t i = 0; i < ramps.size(); ++i)
        if (ramps[i].target != requested[i].load())
            ramps[i].rampTo (requested[i].load());
}

void updown_comp::advanceRamps() noexcept
{
    for (auto& r : ramps)
        if (r.stepsLeft > 0)
            r.advance();
}

void updown_comp::updateCoefficients() noexcept
{
    const double rate = envelope.sampleRate;

    // Without a rate the coefficients keep their values; prepare calls this again once it has
    // stored one.
    if (rate > 0.0)
    {
        envelope.attackCoefficient = detail::followerCoefficient (envelope.attackMs, rate);
        envelope.releaseCoefficient = detail::followerCoefficient (envelope.releaseMs, rate);
    }
}

// The transfer curve over linear amplitudes: L, H the thresholds, rL, rH
// the ratios, K the knee (at most half the distance between the
// thresholds), h half of it.
//   |x - L| < h            the low knee:  x - (x - L - h)^2 (1/rL - 1) / 2K
//   x < L - h              expansion:     max ((x - L) / rL + L, 0), faded
//                          towards unity gain below 10^-4.1
//   |x - H| < h            the high knee: x + (x - H + h)^2 (1/rH - 1) / 2K
//   x > H + h              compression:   min ((x - H) / rH + H, 1)
//   otherwise              x
// A knee of 0 (or a negative one, with H below L) has no knee regions.
double updown_comp::getCurveValue (double x) const noexcept
{
    const double L = ramps[LowThresholdRamp].current, rL = ramps[LowRatioRamp].current;
    const double H = ramps[HighThresholdRamp].current, rH = ramps[HighRatioRamp].current;
    // The limit keeps the two knees apart. With L = 0.2, H = 0.6 and a knee of 0.5, k is 0.2 and h
    // is 0.1, so the knees cover 0.1 to 0.3 and 0.5 to 0.7.
    const auto k = juce::jmin ((double) ramps[KneeRamp].current, (H - L) * 0.5);
    const auto h = k * 0.5;
    const auto d = x - L;

    // With k at 0 or below this test cannot hold, so the division by 2k is not reached. At d = -h
    // the result equals the expansion line and at d = h it equals x, so the curve has no step at
    // either edge.
    if (std::abs (d) < h)
        return x - (d - h) * (d - h) * (1.0 / rL - 1.0) / (2.0 * k);

    if (x < L - h)
    {
        // With L = 0.5 and rL = 2 a level of 0.1 gives -0.4 / 2 + 0.5 = 0.3, three times as loud.
        // A ratio below 1 works the other way: with rL = 0.2 a level of 0.3 gives -0.5, which is
        // held at 0.
        auto y = juce::jmax (d / rL + L, 0.0);
        const auto r0 = std::pow (10.0, -4.1);

        // The blend meets the line above at x = r0 and reaches 0 at x = 0, so silence maps to
        // silence even where the line alone would give a positive level.
        if (x < r0)
            y = (1.0 - x / r0) * x + (x / r0) * y;

        return y;
    }

    const auto d2 = x - H;

    if (std::abs (d2) < h)
        return x + (d2 + h) * (d2 + h) * (1.0 / rH - 1.0) / (2.0 * k);

    // With H = 0.5 and rH = 4 a level of 0.9 gives 0.4 / 4 + 0.5 = 0.6, a gain of about 0.67.
    if (x > H + h)
        return juce::jmin (d2 / rH + H, 1.0);

    return x;
}

void updown_comp::evaluateCurve (double* levels, int numLevels) noexcept
{
    takeRequestedValues();

    for (int i = 0; i < numLevels; ++i)
    {
        // The ramps move before the curve is read, the same order as in frameStep.
        advanceRamps();
        levels[i] = getCurveValue (levels[i]);
    }
}

// Handles one sample of N channels. The channels share one level and one gain, so their balance is
// kept.
template <size_t N>
void updown_comp::frameStep (float* const* s) noexcept
{
    double level = 0.0;

    for (size_t c = 0; c < N; ++c)
        level = juce::jmax (level, detail::levelOf (*s[c]));

    // An empty window (before prepare, at rate 0) leaves the peak.
    if (rms.enabled && rms.length > 0)
    {
        auto& slot = rms.ring[(size_t) rms.position];
        // The oldest square has to be copied before the slot is overwritten, because it is
        // subtracted from the running sum below.
        const auto old = slot;
        slot = level * level;

        if (++rms.position >= rms.length)
            rms.position = 0;

        // Rounding in the running sum could leave it slightly below 0, which would make the square
        // root NaN.
        rms.sum = juce::jmax (rms.sum - old + level * level, 0.0);
        level = std::sqrt (rms.sum * (double) rms.inverseLength);
    }

    auto& state = envelope.state;

    // A rise that stays below the low threshold skips the attack: with a limit of 0.1 and a state
    // of 0.02, a level of 0.05 becomes the state at once. Falls and louder rises go through the
    // coefficients.
    if (envelope.instantRiseLimit > level && level > state)
        state = level;
    else
        state = level + (level > state ? envelope.attackCoefficient : envelope.releaseCoefficient) * (state - level);

    advanceRamps();
    const auto y = getCurveValue (state);
    // The curve returns an output level, so dividing by the envelope gives the factor to apply.
    // The test avoids 0 / 0 on silence, and the limit of 24 bounds the boost for very small
    // envelopes.
    const auto gain = state > 0.0 ? juce::jlimit (-24.0, 24.0, y / state) : 0.0;

    // Set on every frame, even if the value is the same as before. An upward gain such as 3 is
    // sent as 1.
    modChanged = 1;
    modValue = (float) juce::jlimit (0.0, 1.0, gain);

    for (size_t c = 0; c < N; ++c)
        *s[c] = (float) (*s[c] * gain);
}

void updown_comp::process (ProcessData& d) noexcept
{
    takeRequestedValues();

    if (d.numChannels >= 2)
    {
        for (int i = 0; i < d.numSamples; ++i)
        {
            float* s[2] = { d.channels[0] + i, d.channels[1] + i };
            frameStep<2> (s);
        }
    }
    else if (d.numChannels == 1)
    {
        for (int i = 0; i < d.numSamples; ++i)
        {
            float* s[1] = { d.channels[0] + i };
            frameStep<1> (s);
        }
    }

    // The display gets the last frame's value once, for the length of the block.
    if (d.numSamples > 0)
        updateBuffer ((double) modValue, d.numSamples);
}

void updown_comp::processFrame (std::array<float, 1>& frame) noexcept
{
    takeRequestedValues();
    float* s[1] = { &frame[0] };
    frameStep<1> (s);
}

void updown_comp::processFrame (std::array<float, 2>& frame) noexcept
{
    takeRequestedValues();
    float* s[2] = { &frame[0], &frame[1] };
    frameStep<2> (s);
}

// Returns 1 at most once per processed frame or block and leaves value untouched when there is
// nothing new.
int updown_comp::handleModulation (double& value) noexcept
{
    if (! modChanged)
        return 0;

    modChanged = 0;
    value = (double) modValue;
    return 1;
}

void updown_comp::setLowThreshold (double dB)
{
    if (! detail::finiteWithin (dB, -100.0, 0.0))
        return;

    const auto gain = detail::thresholdGain (dB);
    // The limit for instant rises changes immediately, while the curve's own threshold ramps to
    // the same gain.
    envelope.instantRiseLimit = gain;
    requested[LowThresholdRamp] = (float) gain;
    // The flag is raised after the value is stored. In the opposite order the audio thread could
    // clear the flag and still read the old value.
    requestPending.store (true, std::memory_order_release);
}

void updown_comp::setHighThreshold (double dB)
{
    if (! detail::finiteWithin (dB, -100.0, 0.0))
        return;

    requested[HighThresholdRamp] = (float) detail::thresholdGain (dB);
    requestPending.store (true, std::memory_order_release);
}

void updown_comp::setLowRatio (double v)
{
    // The lower bound also keeps the ratio away from 0, since getCurveValue divides by it.
    if (! detail::finiteWithin (v, 0.2, 100.0))
        return;

    requested[LowRatioRamp] = (float) v;
    requestPending.store (true, std::memory_order_release);
}

void updown_comp::setHighRatio (double v)
{
    if (! detail::finiteWithin (v, 0.2, 100.0))
        return;

    requested[HighRatioRamp] = (float) v;
    requestPending.store (true, std::memory_order_release);
}

void updown_comp::setKnee (double v)
{
    if (! detail::finiteWithin (v, 0.0, 0.5))
        return;

    requested[KneeRamp] = (float) v;
    requestPending.store (true, std::memory_order_release);
}

void updown_comp::setAttack (double ms)
{
    if (! detail::finiteWithin (ms, 0.0, 1000.0))
        return;

    envelope.attackMs = ms;
    // Times are not ramped; the new coefficient applies from the next frame that reads it.
    updateCoefficients();
}

void updown_comp::setRelease (double ms)
{
    if (! detail::finiteWithin (ms, 0.0, 1000.0))
        return;

    envelope.releaseMs = ms;
    updateCoefficients();
}

void updown_comp::setRMS (double v)
{
    // While the detector is off, frameStep leaves the ring and its sum alone.
    if (! std::isnan (v))
        rms.enabled = v > 0.5;
}

void updown_comp::createParameters (ParameterDataList& list)
{
    using detail::parameter;
    using Self = updown_comp;

    // The setters are reached through a void pointer that is cast back to Self, so the object
    // passed along must be this very type and not one of its bases.
    list.add (parameter ("LowThreshold", LowThreshold, { -100.0, 0.0 }, -18.0, -100.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setLowThreshold (v); }));
    list.add (parameter ("LowRatio", LowRatio, { 0.2, 100.0 }, 1.0, 1.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setLowRatio (v); }));
    list.add (parameter ("HighThreshold", HighThreshold, { -100.0, 0.0 }, -6.0, 0.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setHighThreshold (v); }));
    list.add (parameter ("HighRatio", HighRatio, { 0.2, 100.0 }, 1.0, 1.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setHighRatio (v); }));
    list.add (parameter ("Knee", Knee, { 0.0, 0.3 }, 0.15, 0.15, this, [] (void* o, double v) { static_cast<Self*> (o)->setKnee (v); }));
    list.add (parameter ("Attack", Attack, { 0.0, 1000.0 }, 50.0, 50.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setAttack (v); }));
    list.add (parameter ("Release", Release, { 0.0, 1000.0 }, 50.0, 50.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setRelease (v); }));
    list.add (detail::named ("RMS", RMS, { "Off", "On" }, 1.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setRMS (v); }));
}

//==============================================================================
template <int NV>
void envelope_follower<NV>::State::updateCoefficients() noexcept
{
    const double rate = sampleRate;

    // The rate is -1 until prepare. Returning here leaves unknown coefficients at -1, which
    // frameStep reads as 0.
    if (rate <= 0.0)
        return;

    attackCoefficient = detail::followerCoefficient (attackMs, rate);
    releaseCoefficient = detail::followerCoefficient (releaseMs, rate);
}

template <int NV>
envelope_follower<NV>::envelope_follower() : polyphonic_base (typeId())
{
}

template <int NV>
envelope_follower<NV>::~envelope_follower() = default;

template <int NV>
void envelope_follower<NV>::prepare (const PrepareSpecs& newSpecs)
{
    specs = newSpecs;
    display_buffer_base<true>::prepare (newSpecs);
    states.prepare (newSpecs);

    // Has to stay alive during the loop, so that every voice's record gets the rate and not just a
    // current one.
    const VoiceHandler::ScopedAllVoices allVoices;
    const auto rate = newSpecs.sampleRate > 0.0 && std::isfinite (newSpecs.sampleRate) ? newSpecs.sampleRate : -1.0;

    for (auto& s : states)
    {
        s.sampleRate = rate;
        s.updateCoefficients();
    }
}

template <int NV>
void envelope_follower<NV>::reset() noexcept
{
    // Only the envelopes are cleared. Coefficients stay, and a value not yet polled is still sent.
    for (auto& s : states)
        s.value = 0.0;
}

template <int NV>
template <size_t N>
void envelope_follower<NV>::frameStep (float* const* s) noexcept
{
    double input = 0.0;

    for (size_t c = 0; c < N; ++c)
        input = juce::jmax (input, detail::levelOf (*s[c]));

    auto& state = states.get();
    // With the 20 ms attack at 48 kHz, a step from 0 to 1 reaches 0.99 after 960 frames.
    const double c = input > state.value ? state.attackCoefficient : state.releaseCoefficient;

    // A coefficient not known yet (no rate) follows at once.
    state.value = (state.value - input) * juce::jmax (c, 0.0) + input;

    if (processSignal.load (std::memory_order_relaxed))
        for (size_t ch = 0; ch < N; ++ch)
            *s[ch] = (float) state.value;

    // One value serves all voices, so a poll reports the frame processed last, whichever voice it
    // belonged to.
    lastValue = (float) state.value;
    changed = 1;
}

template <int NV>
void envelope_follower<NV>::process (ProcessData& d) noexcept
{
    if (d.numChannels == 1)
    {
        for (int i = 0; i < d.numSamples; ++i)
        {
            float* s[1] = { d.channels[0] + i };
            frameStep<1> (s);
        }
    }
    else if (d.numChannels == 2)
    {
        for (int i = 0; i < d.numSamples; ++i)
        {
            float* s[2] = { d.channels[0] + i, d.channels[1] + i };
            frameStep<2> (s);
        }
    }

    // Just the length is noted; handleModulation writes the display when it is polled.
    displaySamples = juce::jmax (0, d.numSamples);
}

template <int NV>
void envelope_follower<NV>::processFrame (std::array<float, 1>& frame) noexcept
{
    float* s[1] = { &frame[0] };
    frameStep<1> (s);
    displaySamples = 1;
}

template <int NV>
void envelope_follower<NV>::processFrame (std::array<float, 2>& frame) noexcept
{
    float* s[2] = { &frame[0], &frame[1] };
    frameStep<2> (s);
    displaySamples = 1;
}

template <int NV>
int envelope_follower<NV>::handleModulation (double& value) noexcept
{
    // The samples since the last poll (a poll after an event or a reset
    // writes nothing).
    if (const auto n = std::exchange (displaySamples, 0); n > 0)
        updateBuffer ((double) lastValue, n);

    if (! changed)
        return 0;

    changed = 0;
    value = (double) lastValue;
    return 1;
}

template <int NV>
void envelope_follower<NV>::setAttack (double ms)
{
    if (! detail::finiteWithin (ms, 0.0, 1000.0))
        return;

    for (auto& s : states)
    {
        s.attackMs = (float) ms;

        // Without a rate updateCoefficients returns early, so the instant attack is set here
        // directly.
        if (ms == 0.0)
            s.attackCoefficient = 0.0;

        s.updateCoefficients();
    }
}

template <int NV>
void envelope_follower<NV>::setRelease (double ms)
{
    if (! detail::finiteWithin (ms, 0.0, 1000.0))
        return;

    for (auto& s : states)
    {
        s.releaseMs = (float) ms;
        s.updateCoefficients();
    }
}

template <int NV>
void envelope_follower<NV>::createParameters (ParameterDataList& list)
{
    using detail::parameter;
    using Self = envelope_follower;

    list.add (parameter ("Attack", 0, { 0.0, 1000.0, 0.1 }, 50.0, 20.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setAttack (v); }));
    list.add (parameter ("Release", 1, { 0.0, 1000.0, 0.1 }, 50.0, 20.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setRelease (v); }));
    list.add (parameter ("ProcessSignal", 2, { 0.0, 1.0 }, 0.0, 0.0, this, [] (void* o, double v) { static_cast<Self*> (o)->setProcessSignal (v); }));
}

// The member templates are defined in this source file, so a further voice count needs its own
// line here to link.
template struct envelope_follower<1>;
template struct envelope_follower<256>;

} // namespace dynamics
} // namespace nodalis
