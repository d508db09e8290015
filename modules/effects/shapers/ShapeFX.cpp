/*
 * Runs a stereo waveshaping effect whose settings arrive from several threads while the audio
 * thread processes blocks. setInternalAttribute() limits each value, stores it in an atomic and
 * calls the update method that derives what depends on it: autogain factor, filter coefficients,
 * mix or oversampler. applyEffect() reads those atomics and carries the signal through filters,
 * gain, bias, limiter, shape() and the final mix. Oversamplers are built in updateOversampling(),
 * picked up in takeNewOversampler() and freed in freeRetiredOversampler(), with two atomic slots
 * between them. prepareToPlay() must run before applyEffect(), as it sizes the scratch buffer that
 * each block needs.
 */
#include "modules/effects/shapers/ShapeFX.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"

#include <cmath>

namespace vantor
{

namespace
{
// Same order as the Parameters enum: export and restore use the enum value as the index here, so a
// new parameter must be added at the same position in both.
const char* const parameterIds[] = { "BiasLeft", "BiasRight", "HighPass", "LowPass", "Mode", "Oversampling", "Gain",
                                     "Reduce", "Autogain", "LimitInput", "Drive", "Mix", "BypassFilters" };

// Shared by the two gain stages, the wet and dry ramps and the gain used by the bit reduction.
constexpr double smoothingMs = 40.0;
constexpr float minimumFilterFrequency = 20.0f;

// NaN, infinities and denormals become 0.
float sanitised (float v) noexcept
{
    // min() is the smallest normal float, so a smaller non-zero magnitude is a denormal. Zero is
    // tested separately because it lies below that bound too.
    return std::isfinite (v) && (v == 0.0f || std::abs (v) >= std::numeric_limits<float>::min()) ? v : 0.0f;
}

// -100 dB or less is 0 (and a gain too large for a float as well).
float toGain (float decibels) noexcept
{
    return sanitised (juce::Decibels::decibelsToGain (decibels, -100.0f));
}

float toDecibels (float gain) noexcept
{
    // The floor matches toGain(), so a gain of 0 reads back as -100 dB and not as minus infinity.
    return juce::Decibels::gainToDecibels (gain, -100.0f);
}

void setTarget (juce::SmoothedValue<float>& s, float target)
{
    // A smoother that already rests on the target is left alone, so this can be called for every
    // block without starting a ramp.
    if (s.getCurrentValue() == target && ! s.isSmoothing())
        return;

    s.setTargetValue (target);
}
} // namespace

//==============================================================================
void ShapeFX::GainStage::prepare (double sampleRate)
{
    smoother.setSampleRate ((float) sampleRate);
    smoother.setSmoothingTime ((float) smoothingMs);
}

void ShapeFX::GainStage::process (float* left, float* right, int numSamples)
{
    // Read once per block, so a target stored meanwhile takes effect from the next block.
    const auto t = target.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        // One smoothed gain per sample serves both channels, which keeps the stereo balance during
        // a change.
        const auto g = smoother.smooth (t);
        left[i] *= g;
        right[i] *= g;
    }
}

//==============================================================================
void ShapeFX::TableUpdater::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type == ComplexDataUIUpdaterBase::EventType::ContentChange)
        owner.recalculateDisplayTable();
}

//==============================================================================
ShapeFX::ShapeFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      LookupTableProcessor (mc, 1),
      WaveformComponent::Broadcaster (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr)
{
    using F = ShapeFunctions;

    shapers.set (1, std::make_unique<FuncShaper<F::Linear>>(), "Linear");
    shapers.set (2, std::make_unique<FuncShaper<F::Atan>>(), "Atan");
    shapers.set (3, std::make_unique<FuncShaper<F::Tanh>>(), "Tanh");
    shapers.set (4, std::make_unique<FuncShaper<F::Sin>>(), "Sin");
    shapers.set (5, std::make_unique<FuncShaper<F::Asinh>>(), "Asinh");

    auto sat = std::make_unique<InternalSaturator>();
    // The list takes ownership in the next step. This plain pointer stays usable only while slot 6
    // keeps the same object, and updateMode() relies on it.
    saturator = sat.get();
    shapers.set (6, std::move (sat), "Saturate");

    shapers.set (7, std::make_unique<FuncShaper<F::Square>>(), "Square");
    shapers.set (8, std::make_unique<FuncShaper<F::SquareRoot>>(), "SquareRoot");
    shapers.set (32, std::make_unique<TableShaper> (*this, 0), "Curve");

    if (auto* t = getTable (0))
        t->addTableListener (&tableUpdater);

    for (const auto* p : parameterIds)
        addParameterName (p);

    limiter.setAttack (0.03);
    limiter.setRelease (100.0);
    limiter.setThreshold (-0.5);

    updateMode();
    // Building only fills the pending slot; the call after it moves the result into oversampler,
    // as no audio block has run yet to do so.
    updateOversampling();
    takeNewOversampler();
    updateMode();
    updateMix();
}

ShapeFX::~ShapeFX()
{
    // Both updaters call back into this object, so they are stopped before the slots are emptied.
    // The slots hold raw owning pointers and need an explicit delete, while the active oversampler
    // is freed by its unique_ptr.
    oversamplingUpdater.cancelPendingUpdate();
    retiredCollector.cancelPendingUpdate();
    delete pendingOversampler.exchange (nullptr);
    delete retiredOversampler.exchange (nullptr);

    if (auto* t = getTable (0))
        t->removeTableListener (&tableUpdater);
}

juce::String ShapeFX::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String ShapeFX::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

int ShapeFX::toOversamplingFactor (float value) noexcept
{
    // Written as a negated comparison so that NaN also gives 1.
    if (! (value >= 2.0f))
        return 1;

    // Rounds on the logarithmic scale: 3 has log2 1.58, which rounds to 2 and gives 4, while 2.8
    // has 1.49 and gives 2. The cap at 64 keeps the logarithm finite for an infinite value, and
    // the exponent limit of 4 then gives 16.
    const auto exponent = juce::jlimit (1, 4, (int) std::lround (std::log2 (juce::jmin (value, 64.0f))));
    return 1 << exponent;
}

float ShapeFX::saturationAmountForGain (float g) noexcept
{
    // Linear in decibels: 30 dB gives 30 x 0.99 / 60 = 0.495. The cap keeps the amount below 1 at
    // high gains.
    return juce::jmin (0.999f, toDecibels (g) * 0.99f / 60.0f);
}

float ShapeFX::getDefaultValue (int index) const
{
    switch (index)
    {
        case HighPass: return 20.0f;
        case LowPass: return 20000.0f;
        case Mode: case Oversampling: case Autogain: case LimitInput: case Mix: return 1.0f;
        default: return 0.0f;
    }
}

float ShapeFX::getAttribute (int index) const
{
    switch (index)
    {
        case BiasLeft:      return biasLeft.load();
        case BiasRight:     return biasRight.load();
        case HighPass:      return highPass.load();
        case LowPass:       return lowPass.load();
        case Mode:          return (float) mode.load();
        case Oversampling:  return (float) oversamplingFactor.load();
        // Gain is stored as a linear factor and converted back here, so anything set at -100 dB or
        // less reads as -100.
        case Gain:          return toDecibels (gain.load());
        case Reduce:        return reduce.load();
        case Autogain:      return autogain.load() ? 1.0f : 0.0f;
        case LimitInput:    return limitInput.load() ? 1.0f : 0.0f;
        case Drive:         return drive.load();
        case Mix:           return mix.load();
        case BypassFilters: return bypassFilters.load() ? 1.0f : 0.0f;
        default:            return 0.0f;
    }
}

void ShapeFX::setInternalAttribute (int index, float v)
{
    // Must come before the limits below: comparisons with NaN are false, so jlimit would pass it
    // through.
    if (std::isnan (v))
        return;

    switch (index)
    {
        case BiasLeft:  biasLeft.store (juce::jlimit (-1.0f, 1.0f, sanitised (v))); break;
        case BiasRight: biasRight.store (juce::jlimit (-1.0f, 1.0f, sanitised (v))); break;
        case HighPass:
            highPass.store (juce::jlimit (minimumFilterFrequency, 20000.0f, v));
            updateFilter (false);
            break;
        case LowPass:
            lowPass.store (juce::jlimit (minimumFilterFrequency, 20000.0f, v));
            updateFilter (true);
            break;
        case Mode:
            mode.store (ValueTreeReader::clampToInt ((double) v, -1000000, 1000000, 1));
            updateMode();
            break;
        case Oversampling:
        {
            const auto f = toOversamplingFactor (v);

            // The factors are compared after rounding, so going from 3 to 4 builds nothing, as
            // both stand for 4.
            if (f == oversamplingFactor.exchange (f))
                break;

            // Building allocates, so the audio thread only requests it. The deferred call reads
            // the factor when it runs, so several changes before that lead to one build with the
            // last value.
            if (MainController::KillStateHandler::isAudioThread (getMainController()))
                oversamplingUpdater.triggerAsyncUpdate();
            else
                updateOversampling();

            break;
        }
        case Gain:
            // Only the upper end is limited here; toGain() turns everything at or below -100 dB,
            // minus infinity included, into 0.
            gain.store (toGain (juce::jmin (v, maxGainDecibels)));
            updateMode();
            break;
        case Reduce:    reduce.store (juce::jlimit (0.0f, 16.0f, v)); break;
        case Autogain:
            autogain.store (v > 0.5f);
            updateMode();
            break;
        case LimitInput: limitInput.store (v > 0.5f); break;
        case Drive:      drive.store (juce::jlimit (-100.0f, maxGainDecibels, sanitised (v))); break;
        case Mix:
            mix.store (juce::jlimit (0.0f, 1.0f, v));
            updateMix();
            break;
        case BypassFilters: bypassFilters.store (v > 0.5f); break;
        default: break;
    }
}


//==============================================================================
void ShapeFX::updateMode()
{
    const auto g = gain.load();
    auto factor = 1.0f;

    {
        // Lets one caller at a time set the saturation amount, sample the curve and store the
        // factor, so that the sum is not taken while another call changes the curve amount.
        const SpinLock::ScopedLockType sl (autogainLock);
        const auto m = mode.load();

        // Has to precede the sum below, which samples the curve that this amount defines.
        if (m == 6)
            saturator->setSaturationAmount (saturationAmountForGain (g));

        if (autogain.load())
        {
            auto& s = shapers.get (m);
            // Sums the curve's magnitude over 128 inputs from 0 to the gain. For Linear at gain 2
            // the inputs add up to 64 x 2 = 128, so the factor is 1 / (128 / 64) = 0.5 and undoes
            // the gain. A silent curve sums to 0; the division then gives infinity, which
            // sanitised() turns into 0.
            auto sum = 0.0f;

            for (int i = 0; i < 128; ++i)
                sum += std::abs (s.getSingleValue ((float) i / 127.0f * g));

            factor = sanitised (1.0f / (sum / 64.0f));
        }

        // Read later by shape() for the bit reduction and by the display. With Autogain off it is
        // 1.
        autogainFactor.store (factor);
    }

    const auto apply = [&]
    {
        inputStage.target.store (sanitised (g));
        autogainStage.target.store (factor);
    };

    // Under the audio lock when it is free, so that no block starts between
    // the two targets; a block in progress (or a change made by the audio
    // thread itself) gets them as two atomic stores, which the smoothers
    // follow from the next sample on. Nothing here waits.
    auto* mc = getMainController();

    if (mc != nullptr)
    {
        // Whether the try succeeded is deliberately not checked: the targets are stored either
        // way, and holding the lock only keeps the pair together.
        const juce::ScopedTryLock sl (mc->getAudioLock());
        apply();
    }
    else
    {
        apply();
    }
}

void ShapeFX::updateOversampling()
{
    auto next = std::make_unique<Oversampler>();
    next->factor = oversamplingFactor.load();

    if (next->factor > 1)
    {
        // Two channels, and one doubling stage per power of two: factor 8 needs log2 (8) = 3
        // stages.
        next->processor = std::make_unique<juce::dsp::Oversampling<float>> (2, (size_t) std::lround (std::log2 ((double) next->factor)),
                                                                            juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
        const auto blockSize = getLargestBlockSize();

        // Before the first preparation there may be no block size yet. prepareToPlay() builds
        // again, so an instance left without buffers here gets replaced.
        if (blockSize > 0)
            next->processor->initProcessing ((size_t) blockSize);

        // The filters' latency may be fractional, but the dry delay works in whole samples and has
        // a maximum, so the value is rounded and held within that range.
        next->latency = juce::jlimit (0, DelayLine<1024>::maxDelay, juce::roundToInt (next->processor->getLatencyInSamples()));
    }

    numBuilds.fetch_add (1);
    latency.store (next->latency);

    // The one handed back is freed first, so that the audio thread finds
    // its slot empty; one built before and not taken yet is replaced.
    freeRetiredOversampler();
    // The release half of the exchange makes the finished object visible to the thread that takes
    // it. A pointer that comes back was never taken, so it can be deleted here.
    delete pendingOversampler.exchange (next.release(), std::memory_order_acq_rel);
}

void ShapeFX::freeRetiredOversampler()
{
    // The exchange hands the pointer to one caller only, so a build and the collector running
    // together cannot free the same object twice. An empty slot gives null, which delete ignores.
    delete retiredOversampler.exchange (nullptr, std::memory_order_acq_rel);
}

void ShapeFX::takeNewOversampler() noexcept
{
    // A cheap look that ends the call when nothing new was built, so it can run in each block.
    if (pendingOversampler.load (std::memory_order_relaxed) == nullptr)
        return;

    // The old one goes back through the second slot, which only this side
    // fills: while it is full the new one waits for the collector.
    if (retiredOversampler.load (std::memory_order_acquire) != nullptr)
    {
        // The pending oversampler stays in its slot and is tried again at the next block, while
        // the current one keeps shaping.
        retiredCollector.triggerAsyncUpdate();
        return;
    }

    std::unique_ptr<Oversampler> next (pendingOversampler.exchange (nullptr, std::memory_order_acq_rel));

    if (next == nullptr)
        return;

    // Changed together with the oversampler, so that dry and wet signals stay aligned from the
    // same block on.
    for (auto& d : dryDelays)
        d.setDelayTimeSamples (next->latency);

    const auto rate = getSampleRate();

    if (rate > 0.0)
    {
        // This ramp advances once per oversampled sample, so its length grows with the factor: 4 x
        // 48000 Hz x 0.04 s = 7680 steps, still 40 ms. It must be set again for each new
        // oversampler.
        reductionGain.reset (juce::roundToInt ((double) next->factor * rate * smoothingMs * 0.001));
        reductionGain.setCurrentAndTargetValue (autogainFactor.load());
    }

    // After the swap next holds the previous oversampler, or null the first time. It is passed to
    // the second slot and not destroyed here, since freeing memory does not belong on the audio
    // thread.
    std::swap (oversampler, next);

    if (next != nullptr)
    {
        retiredOversampler.store (next.release(), std::memory_order_release);
        retiredCollector.triggerAsyncUpdate();
    }
}

int ShapeFX::getLatencySamples() const noexcept
{
    return getOversamplerLatency() + (limitInput.load (std::memory_order_relaxed) ? limiter.getHoldLength() : 0);
}

// Computes one set of coefficients and gives it to both channels. Before a sample rate is known
// the cutoff is only stored, and prepareToPlay() calls this for both filters. A 20000 Hz cutoff at
// a rate of 32000 Hz is held at 32000 x 0.49 = 15680 Hz.
void ShapeFX::updateFilter (bool lowPassFilter)
{
    const auto rate = getSampleRate();

    if (! (rate > 0.0))
        return;

    // Below half the rate, so that the coefficients stay finite.
    const auto limit = [rate] (float f) { return juce::jmin ((double) f, rate * 0.49); };

    if (lowPassFilter)
    {
        const auto c = juce::IIRCoefficients::makeLowPass (rate, limit (lowPass.load()));

        for (auto& f : lowPassFilters)
            f.setCoefficients (c);
    }
    else
    {
        const auto c = juce::IIRCoefficients::makeHighPass (rate, limit (highPass.load()));

        for (auto& f : highPassFilters)
            f.setCoefficients (c);
    }
}

void ShapeFX::updateMix()
{
    // The audio thread owns the smoothers: it takes the mix at its next
    // block (syncMix); before the first preparation they jump.
    if (! (getSampleRate() > 0.0))
        syncMix();
}

void ShapeFX::syncMix()
{
    // One read for both targets, so that wet and dry always aim at a sum of 1: a mix of 0.3 gives
    // 0.3 wet and 0.7 dry.
    const auto m = mix.load (std::memory_order_relaxed);

    for (int c = 0; c < 2; ++c)
    {
        setTarget (wetSmoothers[c], m);
        setTarget (drySmoothers[c], 1.0f - m);
    }
}

//==============================================================================
void ShapeFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Goes first because the steps below read the rate and the block size through the base class
    // getters.
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // Channels 0 and 1 hold the dry signal, channel 2 stands in for a missing right channel. The
    // buffer only grows here, so that applyEffect() never has to allocate.
    if (samplesPerBlock > 0 && samplesPerBlock > dryBuffer.getNumSamples())
        dryBuffer.setSize (3, samplesPerBlock, false, true, false);

    dryBuffer.clear();

    inputStage.prepare (sampleRate);
    autogainStage.prepare (sampleRate);

    syncMix();

    for (int c = 0; c < 2; ++c)
    {
        for (auto* s : { &wetSmoothers[c], &drySmoothers[c] })
        {
            // The ramp length follows the rate, 1920 samples at 48 kHz. The smoothers then jump to
            // their targets, so playback starts at the set mix without a fade.
            s->reset (juce::roundToInt (sampleRate * smoothingMs * 0.001));
            s->setCurrentAndTargetValue (s->getTargetValue());
        }

        dryDelays[c].setSampleRate (sampleRate);
    }

    // The build empties the retired slot, so the take right after it is not held back. It also
    // sets the dry delays, which is why they are cleared only afterwards.
    updateOversampling();
    takeNewOversampler();

    // The dry path starts at the oversampler's latency, without a fade.
    for (auto& d : dryDelays)
        d.clear();

    updateFilter (true);
    updateFilter (false);

    // Drops the state left from earlier playback, so that no old signal rings into the first
    // block.
    for (auto* bank : { &highPassFilters, &lowPassFilters, &dcFilters })
        for (auto& f : *bank)
            f.reset();

    // Removes the constant offset that the bias or an asymmetric curve adds. Its frequency is
    // fixed, so the coefficients change only with the sample rate.
    const auto dc = juce::IIRCoefficients::makeHighPass (sampleRate, 30.0);

    for (auto& f : dcFilters)
        f.setCoefficients (dc);

    limiter.setSampleRate (sampleRate);
    limiter.reset();
}

void ShapeFX::reduceBitDepth (float* left, float* right, int numSamples)
{
    const auto r = reduce.load (std::memory_order_relaxed);

    if (r == 0.0f)
        return;

    // Rounds up to a grid of 1 / q and moves down half a step, to the middle of the interval. With
    // Reduce 12, q is 16: at a gain of 1 an input of 0.3 becomes 4.8, rounds up to 5, and gives
    // 0.3125 - 0.03125 = 0.28125.
    const auto q = std::pow (2.0f, 16.0f - r);
    const auto step = 1.0f / q;
    const auto half = step * 0.5f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = reductionGain.getNextValue();

        // A factor of 0 (the autogain of a silent curve) silences.
        if (g == 0.0f)
        {
            left[i] = right[i] = 0.0f;
            continue;
        }

        // The sample is scaled by the autogain factor before rounding and scaled back after it, so
        // the step size refers to the level after the autogain stage. The division is why a factor
        // of 0 is handled above.
        left[i] = (std::ceil (g * left[i] * q) * step - half) / g;
        right[i] = (std::ceil (g * right[i] * q) * step - half) / g;
    }
}

void ShapeFX::shape (float* left, float* right, int numSamples)
{
    auto& s = shapers.get (mode.load (std::memory_order_relaxed));
    setTarget (reductionGain, autogainFactor.load (std::memory_order_relaxed));

    // At factor 1 there is no processor, and the curve works on the block directly at the original
    // rate.
    if (oversampler == nullptr || oversampler->processor == nullptr || oversampler->factor <= 1)
    {
        s.processBlock (left, right, numSamples);
        reduceBitDepth (left, right, numSamples);
        return;
    }

    // The oversampler's buffers were sized for this many samples, so a longer block is cut up:
    // 1200 samples with a limit of 512 run as 512, 512 and 176. The minimum of 1 keeps the loop
    // advancing if the size is 0.
    const auto maxBlock = juce::jmax (1, getLargestBlockSize());

    for (int pos = 0; pos < numSamples; pos += maxBlock)
    {
        const auto n = juce::jmin (maxBlock, numSamples - pos);
        float* channels[2] = { left + pos, right + pos };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);

        auto up = oversampler->processor->processSamplesUp (block);
        const auto upSamples = (int) up.getNumSamples();
        s.processBlock (up.getChannelPointer (0), up.getChannelPointer (1), upSamples);
        reduceBitDepth (up.getChannelPointer (0), up.getChannelPointer (1), upSamples);
        // block refers to the caller's channels, so the result lands in place of the input.
        oversampler->processor->processSamplesDown (block);
    }
}

void ShapeFX::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // A block longer than the prepared scratch buffer passes through unprocessed, since growing
    // the buffer here would allocate.
    if (numSamples <= 0 || buffer.getNumChannels() < 1 || dryBuffer.getNumSamples() < numSamples)
        return;

    buffer.setNotClear();

    // One channel is shaped as a pair with a copy in the scratch channel.
    auto* l = buffer.getWritePointer (0, startSample);
    auto* r = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : dryBuffer.getWritePointer (2);

    if (buffer.getNumChannels() == 1)
        juce::FloatVectorOperations::copy (r, l, numSamples);

    float* data[2] = { l, r };
    float* dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };

    syncMix();
    // Done before any processing, so that one oversampler and its matching dry delay serve the
    // whole block.
    takeNewOversampler();

    for (int c = 0; c < 2; ++c)
    {
        // The dry copy is taken before filters, gain and bias touch the data.
        juce::FloatVectorOperations::copy (dry[c], data[c], numSamples);

        if (drySmoothers[c].isSmoothing())
            drySmoothers[c].applyGain (dry[c], numSamples);
        else
            juce::FloatVectorOperations::multiply (dry[c], drySmoothers[c].getTargetValue(), numSamples);
    }

    // Read once, so that the input filters and the DC filter further down agree within a block.
    const auto filtersOn = ! bypassFilters.load (std::memory_order_relaxed);

    if (filtersOn)
    {
        for (int c = 0; c < 2; ++c)
            highPassFilters[c].processSamples (data[c], numSamples);

        for (int c = 0; c < 2; ++c)
            lowPassFilters[c].processSamples (data[c], numSamples);
    }

    inputStage.process (l, r, numSamples);

    // Added after the input gain, so the bias is not scaled by it: even at a gain of 0 the shaper
    // still receives the bias.
    juce::FloatVectorOperations::add (l, biasLeft.load (std::memory_order_relaxed), numSamples);
    juce::FloatVectorOperations::add (r, biasRight.load (std::memory_order_relaxed), numSamples);

    if (limitInput.load (std::memory_order_relaxed))
        for (int i = 0; i < numSamples; ++i)
            limiter.process (l[i], r[i]);

    shape (l, r, numSamples);

    // Must follow takeNewOversampler(), which sets both this latency and the delay length.
    if (oversampler != nullptr && oversampler->latency > 0)
        for (int c = 0; c < 2; ++c)
            dryDelays[c].processBlock (dry[c], numSamples);

    // Has to come after the shaper, where the offset arises, and before the autogain and the mix,
    // so the dry signal keeps its own low end.
    if (filtersOn)
        for (int c = 0; c < 2; ++c)
            dcFilters[c].processSamples (data[c], numSamples);

    if (autogain.load (std::memory_order_relaxed))
        autogainStage.process (l, r, numSamples);

    for (int c = 0; c < 2; ++c)
    {
        if (wetSmoothers[c].isSmoothing())
            wetSmoothers[c].applyGain (data[c], numSamples);
        else
            juce::FloatVectorOperations::multiply (data[c], wetSmoothers[c].getTargetValue(), numSamples);

        // With one channel the second pass only fills the scratch channel, and its result is
        // dropped.
        juce::FloatVectorOperations::add (data[c], dry[c], numSamples);
    }
}

//==============================================================================
void ShapeFX::recalculateDisplayTable()
{
    // Shaped in values of this call's own: table events delivered at once on
    // two threads would otherwise shape each other's ramp a second time.
    float shaped[2][displaySize];
    const auto g = gain.load();

    // The ramp covers -gain up to just below +gain: index 0 gives -1, 256 gives 0 and 511 gives
    // about 0.996, each times the gain.
    for (int i = 0; i < displaySize; ++i)
        shaped[0][i] = ((float) i / (float) displaySize * 2.0f - 1.0f) * g;

    // The shaper works on a pair of channels, so the second gets silence; only the first is handed
    // out for drawing.
    juce::FloatVectorOperations::clear (shaped[1], displaySize);
    shapers.get (mode.load()).processBlock (shaped[0], shaped[1], displaySize);

    {
        const juce::SpinLock::ScopedLockType sl (displayLock);
        juce::FloatVectorOperations::copy (displayValues[0], shaped[0], displaySize);
        juce::FloatVectorOperations::copy (displayValues[1], shaped[1], displaySize);
        displayNormalisation.store (autogainFactor.load());
    }

    // Announced after the lock is released and the values are complete.
    markWaveformChanged();
}

void ShapeFX::getWaveformTableValues (int, const float** tableValues, int& numValues, float& normalizeValue)
{
    *tableValues = displayValues[0];
    // The caller gets a pointer into this object and no copy, so it must not outlive the effect,
    // and a later recalculation changes what it shows.
    numValues = displaySize;
    normalizeValue = displayNormalisation.load();
}

juce::ValueTree ShapeFX::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    if (auto* t = const_cast<ShapeFX*> (this)->getTable (0))
        v.setProperty ("Curve", t->exportPointData(), nullptr);

    // Values go out through getAttribute(), so Gain is saved in decibels and Oversampling as its
    // rounded factor.
    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void ShapeFX::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    // The curve is restored before the parameters, because Mode, Gain and Autogain each call
    // updateMode(), which samples the table when the mode is "Curve".
    if (auto* t = getTable (0))
        t->restorePointData (ValueTreeReader::toText (v.getProperty ("Curve")));

    // Goes through the normal setter, so the range limits apply to saved values too: a missing
    // HighPass reads as 0 and is raised to 20 Hz. Autogain follows Mode and Gain in this order, so
    // the last updateMode() sees all three restored.
    for (int i = 0; i < BypassFilters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i], 0.0), 0.0f));

    setInternalAttribute (BypassFilters, ValueTreeReader::toFloat (v.getProperty (parameterIds[BypassFilters], getDefaultValue (BypassFilters)), 0.0f));
}

} // namespace vantor
