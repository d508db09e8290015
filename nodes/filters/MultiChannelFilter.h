#pragma once

// MultiChannelFilter<SubType>: the engine's filter. One filter processes up
// to 16 channels with one set of parameters (frequency in Hz, Q, a linear
// gain factor and a mode index), ramps parameter changes, applies per-block
// modulation values, recomputes its coefficients only when something changed
// and describes its response for the filter-curve display. The subtype (see
// the *SubTypes.h headers beside this one) supplies the coefficient formulas
// and the per-sample recursion; it keeps its per-channel state in fixed
// arrays of 16 entries, so a filter is one flat object that owners keep in
// arrays (one per voice) without allocating. Filters.h brings the engine
// with all nine subtypes.
//
// Ramps advance one step per coefficient update (one block, or 64 frames),
// not per sample: a ramp of N steps, N = floor(rate / 64 * smoothing time),
// lasts N blocks. Until the first block or frame after construction or after
// reset, setNumChannels, setSampleRate or a smoothing change, parameter
// changes take effect at once.
//
// Limits: frequency 20 to 20000 Hz and, where the coefficients are computed
// (and for the curve), below 0.49 times the sample rate, so that the bilinear
// designs stay stable at low rates; Q 0.3 to 9.999; gain factor -18 to 18 in
// setGain; 0 to 16 channels. Modulation values that are no finite numbers
// are ignored, and where a design takes the square root or the logarithm of
// the gain factor it counts within -100 dB to +100 dB. Channels of a buffer
// beyond the 16th pass unfiltered. A sample rate that is not positive (or
// not finite) leaves every subtype's coefficients as they are and gives
// ramps of 0 steps.
//
// Threads:
// - setFrequency, setQ, setGain, setType, setSmoothing: any thread, also while
//   another thread processes (lock-free, no allocation). The value is stored
//   at once (getCurveCoefficients and the target getters see it) and the
//   processing thread takes it over at the start of its next block or frame.
// - getCurveCoefficients and the target getters: any thread (a snapshot whose
//   fields may mix old and new values while a setter runs).
// - setSampleRate, setNumChannels, reset, process, processFrame,
//   updateCoefficients, updateCoefficientsForBlock, the processing-side
//   getters and getSubType: the one thread that processes this filter (the
//   audio thread), or any thread while nothing processes it (preparing).
//   None of them allocates, waits for another thread or does I/O. The
//   spin locks that the biquad's JUCE channel filters and the Linkwitz-Riley
//   filter take around coefficient writes and processing are taken only on
//   this thread (the setters never reach the subtype), so they are never
//   contended and never spin.
//
// A filter holds atomics and is neither copied nor moved: owners keep their
// filters in place (members, fixed arrays).

#include "nodes/filters/FilterDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vantor
{

// One block for MultiChannelFilter::process, built by the caller per block.
struct FilterBlockData
{
    explicit FilterBlockData (juce::AudioBuffer<float>& b) noexcept
        : buffer (b), numSamples (b.getNumSamples())
    {
    }

    // Every channel (up to 16) is filtered in place.
    juce::AudioBuffer<float>& buffer;

    // The voice of the block (-1 for a monophonic caller); the filter does
    // not read it, owners with one filter per voice pick the filter by it.
    int voiceIndex = -1;

    // The range; it is limited to the buffer's samples.
    int startSample = 0;
    int numSamples = 0;

    // The modulation values; one that is no finite number counts as
    // unmodulated (1, or 0 for the bipolar value).

    // Scales the frequency normalised over 20 to 20000 Hz.
    double frequencyModValue = 1.0;

    // Added to the normalised frequency before the scaling.
    double bipolarFrequencyModValue = 0.0;

    // Multiplies the gain factor.
    double gainModValue = 1.0;

    // Multiplies Q.
    double qModValue = 1.0;
};

namespace filter_detail
{
template <class T, class = void>
struct DescribesOwnCurve : std::false_type {};

template <class T>
struct DescribesOwnCurve<T, std::void_t<decltype (&T::makeCurveCoefficients)>> : std::true_type {};
} // namespace filter_detail

template <class SubType>
class MultiChannelFilter
{
public:
    using FilterType = SubType;

    MultiChannelFilter() = default;

    // The subtype's id ("biquad", "svf", ...) and its mode names in
    // mode-index order (message thread: the names are allocated).
    static juce::Identifier getTypeId() { return SubType::getTypeId(); }
    static juce::StringArray getModeNames() { return SubType::getModeNames(); }

    //==========================================================================
    // Parameters (any thread).

    // Hz, clamped to 20 to 20000. A NaN is ignored.
    void setFrequency (double newFrequency) noexcept
    {
        setTarget (targetFrequency, newFrequency, FilterLimits::minFrequency, FilterLimits::maxFrequency, frequencyChange);
    }

    // Clamped to 0.3 to 9.999. A NaN is ignored.
    void setQ (double newQ) noexcept
    {
        setTarget (targetQ, newQ, FilterLimits::minQ, FilterLimits::maxQ, qChange);
    }

    // A linear gain factor (1 is unity), clamped to -18 to 18. A NaN is
    // ignored.
    void setGain (double newGain) noexcept
    {
        setTarget (targetGain, newGain, FilterLimits::minGain, FilterLimits::maxGain, gainChange);
    }

    // The mode index; the same index again changes nothing. Any index is
    // kept (the subtype tells what an unknown one does; the curve shows a
    // Butterworth low-pass).
    void setType (int newType) noexcept
    {
        type.store (newType, std::memory_order_relaxed);
        pendingChanges.fetch_or (typeChange, std::memory_order_release);
    }

    // Seconds (negative and NaN count as 0). With a positive sample rate the
    // ramp length is recomputed and the filter is reset, as by
    // setSampleRate, when the processing thread takes the change over.
    void setSmoothing (double newSmoothingTime) noexcept
    {
        smoothingTime.store (newSmoothingTime >= 0.0 ? newSmoothingTime : 0.0, std::memory_order_relaxed);
        pendingChanges.fetch_or (smoothingChange, std::memory_order_release);
    }

    // The curve of the target values (not the ramped or modulated ones) at
    // the current sample rate; empty (all zero) while the rate is not
    // positive.
    CurveCoefficients getCurveCoefficients() const noexcept
    {
        const double sr = sampleRate.load (std::memory_order_relaxed);

        if (! FilterLimits::isUsableSampleRate (sr))
            return {};

        const double f = FilterLimits::limitDesignFrequency (targetFrequency.load (std::memory_order_relaxed), sr);
        const int t = type.load (std::memory_order_relaxed);

        if constexpr (filter_detail::DescribesOwnCurve<SubType>::value)
        {
            return SubType::makeCurveCoefficients (sr, f, t);
        }
        else
        {
            constexpr auto shapes = SubType::getCurveShapes();
            const auto shape = juce::isPositiveAndBelow (t, (int) shapes.size()) ? shapes[(size_t) t]
                                                                                 : CurveShape::ButterworthLowPass;

            return makeCurveCoefficients (shape, sr, f,
                                          targetQ.load (std::memory_order_relaxed),
                                          targetGain.load (std::memory_order_relaxed));
        }
    }

    double getTargetFrequency() const noexcept { return targetFrequency.load (std::memory_order_relaxed); }
    double getTargetQ() const noexcept { return targetQ.load (std::memory_order_relaxed); }
    double getTargetGain() const noexcept { return targetGain.load (std::memory_order_relaxed); }
    double getSmoothingTime() const noexcept { return smoothingTime.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    // The mode index last given to setType (-1 before the first call).
    int getType() const noexcept { return type.load (std::memory_order_relaxed); }

    //==========================================================================
    // Preparing and processing (the processing thread).

    // Stores the rate, sets the ramp length, resets the filter and marks the
    // coefficients for recomputation at the next block or frame.
    void setSampleRate (double newSampleRate) noexcept
    {
        pendingChanges.fetch_and (~smoothingChange, std::memory_order_acquire);
        sampleRate.store (newSampleRate, std::memory_order_relaxed);

        rampLength = FilterLimits::rampSteps (newSampleRate, smoothingTime.load (std::memory_order_relaxed));
        frequencySmoother.reset (rampLength);
        qSmoother.reset (rampLength);
        gainSmoother.reset (rampLength);

        reset();
        coefficientsChanged = true;
    }

    // Clamped to 0 to 16; resets the filter and marks the coefficients for
    // recomputation.
    void setNumChannels (int newNumChannels) noexcept
    {
        numChannels = juce::jlimit (0, FilterLimits::maxChannels, newNumChannels);
        reset();
        coefficientsChanged = true;
    }

    // Ends every ramp at its target, clears the channel states (as far as
    // the subtype keeps them) and lets the next parameter changes jump.
    void reset() noexcept
    {
        pendingChanges.fetch_and (~parameterChanges, std::memory_order_acquire);
        frequencySmoother.setCurrentAndTargetValue (targetFrequency.load (std::memory_order_relaxed));
        qSmoother.setCurrentAndTargetValue (targetQ.load (std::memory_order_relaxed));
        gainSmoother.setCurrentAndTargetValue (targetGain.load (std::memory_order_relaxed));
        processingStarted = false;
        subType.reset (numChannels);
    }

    // Filters the block's range of every channel (the first 16) in place
    // after one ramp step and, when anything changed, a coefficient update.
    // A buffer that filters another count of channels than before (compared
    // after the limit of 16, so that every block of more than 16 channels
    // keeps the state of the first 16) resets the filter first: the ramps
    // end at their targets and the block's coefficients are computed from
    // them for every channel.
    void process (FilterBlockData& d) noexcept
    {
        auto& buffer = d.buffer;

        if (juce::jlimit (0, FilterLimits::maxChannels, buffer.getNumChannels()) != numChannels)
            setNumChannels (buffer.getNumChannels());

        takeOverChanges();
        updateCoefficientsForBlock (d);

        processingStarted = true;

        const int start = juce::jlimit (0, buffer.getNumSamples(), d.startSample);
        const int count = juce::jlimit (0, buffer.getNumSamples() - start, d.numSamples);

        if (count > 0)
            subType.processSamples (buffer, start, count);
    }

    // One sample of each channel (at most 16), in place. The coefficients
    // are updated on the first frame and then on every 64th; frames apply
    // no modulation. A frame with more channels than the filter has resets
    // it for that count (as a block does) and updates the coefficients at
    // once, so that the new channels are filtered like the others; a frame
    // with fewer leaves the count and the state as they are.
    void processFrame (float* frame, int numFrameChannels) noexcept
    {
        if (juce::jlimit (0, FilterLimits::maxChannels, numFrameChannels) > numChannels)
        {
            setNumChannels (numFrameChannels);
            frameCounter = 0;
        }

        takeOverChanges();

        processingStarted = true;

        if (--frameCounter <= 0)
        {
            frameCounter = FilterLimits::framesPerUpdate;
            updateCoefficients();
        }

        subType.processFrame (frame, juce::jlimit (0, FilterLimits::maxChannels, numFrameChannels));
    }

    // One ramp step and, when anything changed, the subtype's coefficients.
    void updateCoefficients() noexcept
    {
        const double f = frequencySmoother.getNextValue();
        const double g = gainSmoother.getNextValue();
        const double qs = qSmoother.getNextValue();

        commitCoefficients (f, g, juce::jlimit (FilterLimits::minQ, FilterLimits::maxQ, qs));
    }

    // The same with the block's modulation values applied after the step.
    // A modulation value that is no finite number leaves its parameter
    // unmodulated for the block.
    void updateCoefficientsForBlock (const FilterBlockData& d) noexcept
    {
        const double fs = frequencySmoother.getNextValue();
        const double gs = gainSmoother.getNextValue();
        const double qs = qSmoother.getNextValue();

        const double f = FilterLimits::modulateFrequency (fs, FilterLimits::finiteModValue (d.bipolarFrequencyModValue, 0.0),
                                                          FilterLimits::finiteModValue (d.frequencyModValue, 1.0));
        const double g = gs * FilterLimits::finiteModValue (d.gainModValue, 1.0);
        const double newQ = qs * FilterLimits::finiteModValue (d.qModValue, 1.0);

        commitCoefficients (f, g, juce::jlimit (FilterLimits::minQ, FilterLimits::maxQ, newQ));
    }

    // The values the coefficients were last computed from (after modulation
    // and the limits).
    double getFrequency() const noexcept { return frequency; }
    double getQ() const noexcept { return q; }
    double getGain() const noexcept { return gain; }

    int getNumChannels() const noexcept { return numChannels; }

    // Steps of each ramp (0 until a positive sample rate is set).
    int getRampLength() const noexcept { return rampLength; }

    // Frames left until the next coefficient update of frame processing.
    int getFrameCounter() const noexcept { return frameCounter; }

    SubType& getSubType() noexcept { return subType; }
    const SubType& getSubType() const noexcept { return subType; }

private:
    enum ChangeBits : uint32_t
    {
        frequencyChange = 1,
        qChange = 2,
        gainChange = 4,
        typeChange = 8,
        smoothingChange = 16,
        parameterChanges = frequencyChange | qChange | gainChange
    };

    using Smoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    void setTarget (std::atomic<double>& target, double value, double minimum, double maximum, ChangeBits bit) noexcept
    {
        if (std::isnan (value))
            return;

        target.store (juce::jlimit (minimum, maximum, value), std::memory_order_relaxed);
        pendingChanges.fetch_or (bit, std::memory_order_release);
    }

    // Applies what the setters stored since the last block or frame.
    void takeOverChanges() noexcept
    {
        if (pendingChanges.load (std::memory_order_relaxed) == 0)
            return;

        auto changes = pendingChanges.exchange (0, std::memory_order_acquire);

        if ((changes & smoothingChange) != 0 && FilterLimits::isUsableSampleRate (sampleRate.load (std::memory_order_relaxed)))
        {
            setSampleRate (sampleRate.load (std::memory_order_relaxed));
            changes &= ~parameterChanges; // the reset took the targets over
        }

        if ((changes & typeChange) != 0)
        {
            const int newType = type.load (std::memory_order_relaxed);

            if (newType != appliedType)
            {
                appliedType = newType;
                subType.setType (newType);
                coefficientsChanged = true;
            }
        }

        if ((changes & frequencyChange) != 0)
            moveTo (frequencySmoother, targetFrequency);

        if ((changes & qChange) != 0)
            moveTo (qSmoother, targetQ);

        if ((changes & gainChange) != 0)
            moveTo (gainSmoother, targetGain);
    }

    // A running filter ramps to the target (the same target again does not
    // restart a ramp); before processing starts the value jumps.
    void moveTo (Smoother& smoother, const std::atomic<double>& target) noexcept
    {
        const double value = target.load (std::memory_order_relaxed);

        if (processingStarted)
            smoother.setTargetValue (value);
        else
            smoother.setCurrentAndTargetValue (value);
    }

    void commitCoefficients (double f, double g, double newQ) noexcept
    {
        const double sr = sampleRate.load (std::memory_order_relaxed);
        f = FilterLimits::limitDesignFrequency (f, sr);

        const bool changed = coefficientsChanged || f != frequency || g != gain || newQ != q;

        frequency = f;
        gain = g;
        q = newQ;

        if (changed)
        {
            subType.updateCoefficients (sr, f, newQ, g);
            coefficientsChanged = false;
        }
    }

    SubType subType;

    bool coefficientsChanged = false;
    bool processingStarted = false;

    std::atomic<double> smoothingTime { 0.03 };
    std::atomic<double> sampleRate { 44100.0 };

    Smoother frequencySmoother { 1000.0 };
    Smoother qSmoother { 1.0 };
    Smoother gainSmoother { 1.0 };

    double frequency = 1000.0;
    double gain = 1.0;
    double q = 1.0;

    std::atomic<double> targetFrequency { 1000.0 };
    std::atomic<double> targetQ { 1.0 };
    std::atomic<double> targetGain { 1.0 };

    int frameCounter = 0;

    std::atomic<int> type { -1 };
    int appliedType = -1;

    int numChannels = 2;
    int rampLength = 0;

    std::atomic<uint32_t> pendingChanges { 0 };

    static_assert (std::atomic<double>::is_always_lock_free, "the parameter exchange must not lock");
};

} // namespace vantor
