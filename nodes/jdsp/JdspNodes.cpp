/*
 * Checks control values and leaves them as requested settings in voice 0, from which the wrapper
 * hands changed ones to the processor before it next runs. The filter node also keeps its prepared
 * rate in an atomic, which the display curve and a newly bound filter object read. The compressor
 * recomputes its gain factors on each setting change, and its node turns the last gain into the
 * modulation value.
 */
#include "nodes/jdsp/JdspNodes.h"

#include <utility>

namespace nodalis
{
namespace jdsp
{

//==============================================================================
void jchorus::setCentreDelay (double v)
{
    storeWithin (voices[0].settings.centreDelay, v, 1.0f, 99.9f);
}

void jchorus::setDepth (double v)
{
    storeWithin (voices[0].settings.depth, v, 0.0f, 1.0f);
}

void jchorus::setFeedback (double v)
{
    storeWithin (voices[0].settings.feedback, v, -1.0f, 1.0f);
}

void jchorus::setRate (double v)
{
    storeWithin (voices[0].settings.rate, v, 0.0f, 100.0f);
}

void jchorus::setMix (double v)
{
    storeWithin (voices[0].settings.mix, v, 0.0f, 1.0f);
}

void jchorus::createParameters (ParameterDataList& list)
{
    using detail::parameter;
    // The pointer o is the this passed just before, so each cast must name exactly this class;
    // void* gives no type check.
    list.add (parameter ("CentreDelay", 0, { 0.0, 100.0 }, 0.0, 7.0, this, [] (void* o, double v) { static_cast<jchorus*> (o)->setCentreDelay (v); }));
    list.add (parameter ("Depth", 1, { 0.0, 1.0 }, 0.0, 0.25, this, [] (void* o, double v) { static_cast<jchorus*> (o)->setDepth (v); }));
    list.add (parameter ("Feedback", 2, { -1.0, 1.0 }, 0.0, 0.0, this, [] (void* o, double v) { static_cast<jchorus*> (o)->setFeedback (v); }));
    list.add (parameter ("Rate", 3, { 0.0, 100.0 }, 10.0, 1.0, this, [] (void* o, double v) { static_cast<jchorus*> (o)->setRate (v); }));
    list.add (parameter ("Mix", 4, { 0.0, 1.0 }, 0.0, 0.5, this, [] (void* o, double v) { static_cast<jchorus*> (o)->setMix (v); }));
}

//==============================================================================
jlinkwitzriley::~jlinkwitzriley() = default;

void jlinkwitzriley::prepare (PrepareSpecs specs)
{
    // The settings clamp the cutoff by the rate they are applied at.
    voices[0].settings.sampleRate = specs.sampleRate;
    // Without this an unchanged frequency would count as applied and keep the limit of the former
    // rate: 19000 Hz fits at 48000, but must become 15968 at 32000.
    voices[0].settings.frequency.markPending();
    // Runs applyTo, so the rate and the pending mark must be set before it.
    Wrapper::prepare (specs);
    sampleRate.store (specs.sampleRate);

    if (specs.sampleRate > 0.0)
        if (auto* fd = getBoundFilterData())
            fd->setSampleRate (specs.sampleRate);

    notifyCurveChanged();
}

void jlinkwitzriley::setFrequency (double v)
{
    // Both ends are excluded.
    if (std::isfinite (v) && v > 20.0 && v < 20000.0)
        voices[0].settings.frequency.set ((float) v);

    notifyCurveChanged();
}

void jlinkwitzriley::setType (double v)
{
    // 1.9 gives 1, 7 gives 2 and -4 gives 0; only a value that is not finite gives -1 and keeps
    // the type.
    const auto index = toIndex (v, 3);

    if (index >= 0)
        voices[0].settings.type.set (index);

    notifyCurveChanged();
}

void jlinkwitzriley::createParameters (ParameterDataList& list)
{
    list.add (detail::parameter ("Frequency", 0, { 20.0, 20000.0 }, 1000.0, 2000.0, this,
                                 [] (void* o, double v) { static_cast<jlinkwitzriley*> (o)->setFrequency (v); }));
    // A name's position is the index that applyTo casts to JUCE's filter type and the curve's
    // switch reads, so the orders must agree.
    list.add (detail::named ("Type", 1, { "LP", "HP", "AP" }, 0.0, this,
                             [] (void* o, double v) { static_cast<jlinkwitzriley*> (o)->setType (v); }));
}

void jlinkwitzriley::setExternalData (const ostrin::ExternalData& d, int index)
{
    // Binds first, so that the rate below reaches the new object, which prepare could not tell.
    filter_base::setExternalData (d, index);

    const auto rate = sampleRate.load();

    if (rate > 0.0)
        if (auto* fd = getBoundFilterData())
            fd->setSampleRate (rate);
}

vantor::FilterDataObject::CoefficientData jlinkwitzriley::getCurveCoefficients()
{
    vantor::FilterDataObject::CoefficientData r;
    const auto rate = sampleRate.load();

    if (! (rate > 0.0))
        return r;

    using C = juce::dsp::IIR::ArrayCoefficients<float>;
    // The same limit as in applyTo, so the curve uses the cutoff the filter gets.
    const auto f = juce::jmin (getFrequency(), (float) (0.499 * rate));
    std::array<float, 6> c {};

    switch (getType())
    {
        case 0: c = C::makeLowPass (rate, f, 1.0f); break;
        case 1: c = C::makeHighPass (rate, f, 1.0f); break;
        case 2: c = C::makeAllPass (rate, f, 1.0f); break;
        default: return r;
    }

    // b0, b1, b2, a0, a1, a2 normalised by a0.
    const auto a0 = c[3];

    if (a0 == 0.0f || ! std::isfinite (a0))
        return r;

    r.coefficients[0] = c[0] / a0;
    r.coefficients[1] = c[1] / a0;
    r.coefficients[2] = c[2] / a0;
    // a0 is 1 after the division and is left out, so a1 and a2 follow b2 directly.
    r.coefficients[3] = c[4] / a0;
    r.coefficients[4] = c[5] / a0;
    r.numStages = 1;
    return r;
}

//==============================================================================
GainCompressor::GainCompressor()
{
    update();
}

void GainCompressor::setThreshold (float decibels) noexcept
{
    thresholddB = decibels;
    update();
}

void GainCompressor::setRatio (float newRatio) noexcept
{
    ratio = newRatio;
    update();
}

void GainCompressor::setAttack (float ms) noexcept
{
    attackTime = ms;
    update();
}

void GainCompressor::setRelease (float ms) noexcept
{
    releaseTime = ms;
    update();
}

void GainCompressor::prepare (const juce::dsp::ProcessSpec& setup)
{
    sampleRate = setup.sampleRate;
    envelopeFilter.prepare (setup);
    // The filter's attack and release coefficients depend on the rate, so the times are set again
    // once it knows the rate.
    update();
    reset();
}

// Derives what processSample needs, so that each sample above the threshold costs no division:
// gain = (env / threshold) ^ (1 / ratio - 1). With -12 dB and ratio 4 the threshold is about
// 0.251; an envelope of 1 gives 3.98 ^ -0.75, about 0.355 or -9 dB, so 12 dB over becomes 3 dB
// over.
void GainCompressor::update() noexcept
{
    threshold = juce::Decibels::decibelsToGain (thresholddB, -200.0f);
    thresholdInverse = 1.0f / threshold;
    ratioInverse = 1.0f / ratio;

    envelopeFilter.setAttackTime (attackTime);
    envelopeFilter.setReleaseTime (releaseTime);
}

//==============================================================================
void jcompressor::prepare (PrepareSpecs specs)
{
    Wrapper::prepare (specs);
    jmod<1>::prepare (specs);
}

void jcompressor::reset() noexcept
{
    Wrapper::reset();
}

int jcompressor::handleModulation (double& value) noexcept
{
    const auto v = juce::jlimit (0.0, 1.0, 1.0 - (double) voices[0].processor.getLastGain());
    // Reads and clears the count, so samples are shown once: two blocks of 256 give 512, and a
    // second call straight after gives 0.
    const auto numSamples = std::exchange (samplesForDisplay, 0);

    if (numSamples > 0)
        updateBuffer (v, numSamples);

    value = v;
    return 1;
}

void jcompressor::setThreshold (double v)
{
    storeWithin (voices[0].settings.threshold, v, -200.0f, 100.0f);
}

void jcompressor::setRatio (double v)
{
    // A ratio below 1 would make the exponent 1 / ratio - 1 positive and boost loud samples; 0.5
    // is stored as 1.
    storeWithin (voices[0].settings.ratio, v, 1.0f, 1.0e30f);
}

void jcompressor::setAttack (double v)
{
    storeWithin (voices[0].settings.attack, v, 0.0f, 1.0e30f);
}

void jcompressor::setRelease (double v)
{
    storeWithin (voices[0].settings.release, v, 0.0f, 1.0e30f);
}

void jcompressor::createParameters (ParameterDataList& list)
{
    using detail::parameter;
    list.add (parameter ("Treshold", 0, { -100.0, 0.0 }, -12.0, 0.0, this, [] (void* o, double v) { static_cast<jcompressor*> (o)->setThreshold (v); }));
    list.add (parameter ("Ratio", 1, { 1.0, 32.0 }, 8.0, 1.0, this, [] (void* o, double v) { static_cast<jcompressor*> (o)->setRatio (v); }));
    list.add (parameter ("Attack", 2, { 0.0, 300.0 }, 50.0, 1.0, this, [] (void* o, double v) { static_cast<jcompressor*> (o)->setAttack (v); }));
    list.add (parameter ("Release", 3, { 0.0, 300.0 }, 10.0, 100.0, this, [] (void* o, double v) { static_cast<jcompressor*> (o)->setRelease (v); }));
}

} // namespace jdsp
} // namespace nodalis
