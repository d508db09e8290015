#pragma once

// The delay lines of the "jdsp" library: jdelay_base<D, NV> over
// juce::dsp::DelayLine<float, I> with I one of Linear ("jdelay"), Thiran
// ("jdelay_thiran") and Lagrange3rd ("jdelay_cubic"), one line per voice,
// each as a 256- and a 1-voice build.
//
// Parameters (milliseconds):
//   0 "Limit"      1 voice: 0 ... 1000, 100 at the middle, default 1000;
//                  256 voices: 0 ... 30, default 30
//   1 "DelayTime"  the same range, default 0
// A time becomes samples = ms x 0.001 x rate (in double, then as a float);
// what is not a positive, normal, finite number counts as 0. The delay in
// use is min (DelayTime, round (Limit), the line's size) samples.
//
// Each line is sized once, in prepare, for the upper end of its build's
// range at the prepared rate (1000 ms, or 30 ms for 256 voices) and two
// samples more, which the third-order interpolation reads beyond the
// delay (without them a delay in the range's last sample would wrap round
// onto the newest input); "Limit"
// only caps the delay and never resizes the line, so no setter allocates
// and a setter on another thread never touches the line the audio thread
// runs: setters store the samples per voice, the audio thread hands them
// to its voice's line before each block or frame.
//
// Before the first prepare with a positive rate the values wait (the last
// of each wins) and that prepare converts them. A later prepare converts
// nothing anew: the wrapper node sends its values again after every
// prepare.
//
// Threads: setters on any thread (the voice range of PerVoiceData: one
// voice while it renders on the audio thread, all voices elsewhere); the
// rest as jwrapper (JuceWrapper.h).

#include "nodes/core/NodeCallbacks.h"
#include "nodes/jdsp/JuceWrapper.h"

namespace nodalis
{
namespace jdsp
{

namespace delay_detail
{
// The samples a line holds beyond its longest delay.
constexpr int headroom = 2;

// The longest delay a line runs with.
template <class Line>
float longestDelay (const Line& line) noexcept
{
    return (float) juce::jmax (0, line.getMaximumDelayInSamples() - headroom);
}

// One voice's requested delay and cap, in samples.
struct settings
{
    std::atomic<float> delaySamples { 0.0f };
    std::atomic<float> limitSamples { 1.0e9f };

    template <class Line>
    void applyTo (Line& line) noexcept
    {
        const auto capacity = longestDelay (line);
        const auto d = juce::jmin (delaySamples.load (std::memory_order_relaxed),
                                   limitSamples.load (std::memory_order_relaxed), capacity);
        const auto effective = d > 0.0f ? d : 0.0f;

        if (effective != line.getDelay())
            line.setDelay (effective);
    }
};

// The interpolation of a delay-line type.
template <class D>
struct interpolationOf;

template <class I>
struct interpolationOf<juce::dsp::DelayLine<float, I>>
{
    using type = I;
};

inline float toSamples (double ms, double sampleRate) noexcept
{
    const auto samples = (float) (ms * 0.001 * sampleRate);
    return (std::isnormal (samples) && samples > 0.0f) ? samples : 0.0f;
}
} // namespace delay_detail

template <class D, int NV>
class jdelay_base : public base::jwrapper<D, NV, delay_detail::settings>,
                    public polyphonic_base
{
public:
    using Wrapper = jdsp::base::jwrapper<D, NV, delay_detail::settings>;
    using Wrapper::voices;

    static constexpr bool processesEvents = false;

    // The upper end of both ranges.
    static constexpr double maxTimeMs = NV > 1 ? 30.0 : 1000.0;

    static juce::Identifier typeId()
    {
        using I = typename delay_detail::interpolationOf<D>::type;

        if constexpr (std::is_same_v<I, juce::dsp::DelayLineInterpolationTypes::Thiran>)
            return "jdelay_thiran";
        else if constexpr (std::is_same_v<I, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>)
            return "jdelay_cubic";
        else
            return "jdelay";
    }

    static juce::String getDescription()
    {
        using I = typename delay_detail::interpolationOf<D>::type;

        if constexpr (std::is_same_v<I, juce::dsp::DelayLineInterpolationTypes::Thiran>)
            return "A delay line using the thiran interpolation. Good performance, flat amplitude response but not suitable for fast modulation";
        else if constexpr (std::is_same_v<I, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>)
            return "A delay line using a 3rd order Lagrange interpolator. Flat amplitude response, modulatable but the highest CPU usage";
        else
            return "A linear interpolating delay line with low computational cost and a low-pass filtering effect.";
    }

    jdelay_base() : polyphonic_base (typeId())
    {
        for (int i = 0; i < NV; ++i)
            voices[i].processor.setMaximumDelayInSamples (1024);
    }

    void prepare (PrepareSpecs specs) override
    {
        const auto rate = specs.sampleRate;

        // The one allocation of the lines: the whole range at this rate.
        if (rate > 0.0 && specs.numChannels > 0 && specs.blockSize > 0)
        {
            const auto capacity = (int) std::ceil (maxTimeMs * juce::jmin (rate, 1.0e6) / 1000.0 - 1.0e-9);

            // Every voice (prepare never runs inside a voice's rendering).
            for (int i = 0; i < NV; ++i)
                if (voices[i].processor.getMaximumDelayInSamples() != capacity + delay_detail::headroom)
                    voices[i].processor.setMaximumDelayInSamples (capacity + delay_detail::headroom);
        }

        Wrapper::prepare (specs);
        sampleRate.store (rate);

        if (rate > 0.0)
        {
            const auto limit = pendingLimit.exchange (-1.0);
            const auto time = pendingDelay.exchange (-1.0);

            if (limit != -1.0)
                setLimit (limit);

            if (time != -1.0)
                setDelayTime (time);

            // The lines get the converted values now.
            for (auto& v : voices)
                v.settings.applyTo (v.processor);
        }
    }

    void setLimit (double ms)
    {
        const auto rate = sampleRate.load();

        if (! (rate > 0.0))
        {
            pendingLimit.store (ms);
            return;
        }

        const auto cap = (float) std::round (delay_detail::toSamples (ms, rate));

        for (auto& v : voices)
            v.settings.limitSamples.store (cap, std::memory_order_relaxed);
    }

    void setDelayTime (double ms)
    {
        const auto rate = sampleRate.load();

        if (! (rate > 0.0))
        {
            pendingDelay.store (ms);
            return;
        }

        const auto samples = delay_detail::toSamples (ms, rate);

        for (auto& v : voices)
            v.settings.delaySamples.store (samples, std::memory_order_relaxed);
    }

    void createParameters (ParameterDataList& list) override
    {
        auto add = [&] (const char* name, int index, double defaultValue, ParameterData::Callback::Function f)
        {
            ParameterData p (name, { 0.0, maxTimeMs });

            if constexpr (NV == 1)
                p.setSkewForMidpoint (100.0);

            p.index = index;
            p.defaultValue = (float) defaultValue;
            p.callback = { this, f };
            list.add (p);
        };

        add ("Limit", 0, maxTimeMs, [] (void* o, double v) { static_cast<jdelay_base*> (o)->setLimit (v); });
        add ("DelayTime", 1, 0.0, [] (void* o, double v) { static_cast<jdelay_base*> (o)->setDelayTime (v); });
    }

    // The delay (samples) the voice's line runs with once its settings are
    // handed over: min (DelayTime, Limit, the line's size).
    float getDelayInSamples (int voice) noexcept
    {
        auto& v = voices[voice];
        const auto capacity = delay_detail::longestDelay (v.processor);
        const auto d = juce::jmin (v.settings.delaySamples.load(), v.settings.limitSamples.load(), capacity);
        return d > 0.0f ? d : 0.0f;
    }

    // The delay the voice's line runs with now (its last hand-over).
    float getAppliedDelay (int voice) const noexcept { return voices[voice].processor.getDelay(); }

    // The longest delay (samples) the voice's line holds.
    int getLineSize (int voice) const noexcept { return (int) delay_detail::longestDelay (voices[voice].processor); }

    double getSampleRate() const noexcept { return sampleRate.load(); }
    double getPendingLimit() const noexcept { return pendingLimit.load(); }
    double getPendingDelayTime() const noexcept { return pendingDelay.load(); }

private:
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<double> pendingLimit { -1.0 };
    std::atomic<double> pendingDelay { -1.0 };
};

template <int NV>
using jdelay = jdelay_base<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>, NV>;

template <int NV>
using jdelay_thiran = jdelay_base<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran>, NV>;

template <int NV>
using jdelay_cubic = jdelay_base<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>, NV>;

} // namespace jdsp
} // namespace nodalis
