#pragma once

// The processor nodes of the "jdsp" library over JUCE's DSP module (the
// wrapper pattern: JuceWrapper.h; the delay lines: DelayNodes.h).
//
// - jpanner<NV> ("jpanner", 256 and 1 voices): juce::dsp::Panner per voice.
//   0 "Pan" -1 ... 1 (default 0), 1 "Rule" "Linear", "Balanced",
//   "Sine3dB", "Sine4.5dB", "Sine6dB", "Sqrt3dB", "Sqrt4p5dB" (default 1,
//   "Balanced": JUCE's rules in their order; the value truncated). The
//   gains glide over 50 ms; a block or frame of other than two channels
//   passes unchanged.
// - jchorus ("jchorus", 1 voice; polyphonic networks get the placeholder
//   wrap::illegal_poly): juce::dsp::Chorus. 0 "CentreDelay" 0 ... 100 ms
//   (default 7; min (value, 99.9), then within 1 ... 100), 1 "Depth" 0 ... 1
//   (0.25), 2 "Feedback" -1 ... 1 (0), 3 "Rate" 0 ... 100 Hz, 10 at the
//   middle (1), 4 "Mix" 0 ... 1 (0.5).
// - jlinkwitzriley ("jlinkwitzriley", 1 voice, also in polyphonic
//   networks): juce::dsp::LinkwitzRileyFilter with a filter slot for the
//   curve display. 0 "Frequency" 20 ... 20000 Hz, 1000 at the middle
//   (default 2000; applied only when finite and strictly between 20 and
//   20000; the filter itself runs below half the rate), 1 "Type" "LP",
//   "HP", "AP" (default 0). The curve: one second-order section of JUCE's
//   IIR designs (low-, high- or all-pass, Q 1) at the frequency; all zero
//   before a rate is known.
// - jcompressor ("jcompressor", 1 voice; the placeholder in polyphonic
//   networks): the compressor of juce::dsp::Compressor, run sample by
//   sample to keep the gain of the last sample, which it sends as a
//   normalised modulation value 1 - gain (0 without reduction, towards 1
//   with more) and writes into its display buffer. 0 "Treshold" -100 ... 0
//   dB, -12 at the middle (default 0), 1 "Ratio" 1 ... 32, 8 at the middle
//   (default 1; max (value, 1)), 2 "Attack" 0 ... 300 ms, 50 at the middle
//   (1), 3 "Release" 0 ... 300 ms, 10 at the middle (100).
// Every setter ignores a value that is no finite number.
//
// Threads: setters on any thread (atomics); the JUCE objects are touched
// only by the audio thread and by prepare (JuceWrapper.h);
// getCurveCoefficients on the thread that delivers the filter object's
// events (reads the atomics).

#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterDeclarations.h"
#include "nodes/filters/FilterDataLink.h"
#include "nodes/jdsp/JuceWrapper.h"

namespace nodalis
{
namespace jdsp
{

namespace detail
{
using declarations::named;
using declarations::parameter;
} // namespace detail

//==============================================================================
namespace panner_detail
{
struct settings
{
    base::requested<float> pan { 0.0f };
    base::requested<int> rule { 1 };

    void applyTo (juce::dsp::Panner<float>& p) noexcept
    {
        int r = 0;
        float v = 0.0f;

        if (rule.take (r))
            p.setRule ((juce::dsp::PannerRule) r);

        if (pan.take (v))
            p.setPan (v);
    }
};
} // namespace panner_detail

template <int NV>
class jpanner : public base::jwrapper<juce::dsp::Panner<float>, NV, panner_detail::settings>,
                public polyphonic_base
{
public:
    using Wrapper = jdsp::base::jwrapper<juce::dsp::Panner<float>, NV, panner_detail::settings>;
    using Wrapper::voices;

    NODALIS_TYPE_ID ("jpanner")
    static constexpr bool processesEvents = false;

    static const juce::StringArray& getRuleNames()
    {
        static const juce::StringArray names { "Linear", "Balanced", "Sine3dB", "Sine4.5dB", "Sine6dB", "Sqrt3dB", "Sqrt4p5dB" };
        return names;
    }

    jpanner() : polyphonic_base (typeId()) {}

    void setPan (double v)
    {
        float f = 0.0f;

        if (toFiniteFloat (v, f))
            for (auto& voice : voices)
                voice.settings.pan.set (juce::jlimit (-1.0f, 1.0f, f));
    }

    void setRule (double v)
    {
        const auto index = toIndex (v, getRuleNames().size());

        if (index >= 0)
            for (auto& voice : voices)
                voice.settings.rule.set (index);
    }

    void createParameters (ParameterDataList& list) override
    {
        list.add (detail::parameter ("Pan", 0, { -1.0, 1.0 }, 0.0, 0.0, this,
                                     [] (void* o, double v) { static_cast<jpanner*> (o)->setPan (v); }));
        list.add (detail::named ("Rule", 1, getRuleNames(), 1.0, this,
                                 [] (void* o, double v) { static_cast<jpanner*> (o)->setRule (v); }));
    }

    float getPan (int voice) const noexcept { return voices[voice].settings.pan.get(); }
    int getRule (int voice) const noexcept { return voices[voice].settings.rule.get(); }
};

//==============================================================================
namespace chorus_detail
{
struct settings
{
    base::requested<float> centreDelay { 7.0f }, depth { 0.25f }, feedback { 0.0f }, rate { 1.0f }, mix { 0.5f };

    void applyTo (juce::dsp::Chorus<float>& c) noexcept
    {
        float v = 0.0f;

        if (centreDelay.take (v)) c.setCentreDelay (v);
        if (depth.take (v)) c.setDepth (v);
        if (feedback.take (v)) c.setFeedback (v);
        if (rate.take (v)) c.setRate (v);
        if (mix.take (v)) c.setMix (v);
    }
};
} // namespace chorus_detail

class jchorus : public base::jwrapper<juce::dsp::Chorus<float>, 1, chorus_detail::settings>
{
public:
    NODALIS_TYPE_ID ("jchorus")
    static constexpr bool processesEvents = false;

    void setCentreDelay (double v);
    void setDepth (double v);
    void setFeedback (double v);
    void setRate (double v);
    void setMix (double v);

    void createParameters (ParameterDataList& list) override;

    const chorus_detail::settings& getSettings() noexcept { return voices[0].settings; }
};

//==============================================================================
namespace linkwitz_detail
{
struct settings
{
    base::requested<float> frequency { 2000.0f };
    base::requested<int> type { 0 };
    double sampleRate = 0.0;

    void applyTo (juce::dsp::LinkwitzRileyFilter<float>& f) noexcept
    {
        int t = 0;
        float v = 0.0f;

        if (type.take (t))
            f.setType ((juce::dsp::LinkwitzRileyFilterType) t);

        // Kept below half the rate, where the design stays stable.
        if (sampleRate > 0.0 && frequency.take (v))
            f.setCutoffFrequency (juce::jmin (v, (float) (0.499 * sampleRate)));
    }
};
} // namespace linkwitz_detail

class jlinkwitzriley : public base::jwrapper<juce::dsp::LinkwitzRileyFilter<float>, 1, linkwitz_detail::settings>,
                       public data::filter_base
{
public:
    using Wrapper = jdsp::base::jwrapper<juce::dsp::LinkwitzRileyFilter<float>, 1, linkwitz_detail::settings>;

    NODALIS_TYPE_ID ("jlinkwitzriley")
    static constexpr bool processesEvents = false;

    ~jlinkwitzriley() override;

    // The wrapper's prepare, then the bound filter object gets a positive
    // rate.
    void prepare (PrepareSpecs specs) override;

    void setFrequency (double v);
    void setType (double v);

    void createParameters (ParameterDataList& list) override;

    // Leaves the filter object bound before, binds the new one and tells it
    // a positive prepared rate.
    void setExternalData (const ostrin::ExternalData& d, int index) override;

    vantor::FilterDataObject::CoefficientData getCurveCoefficients() override;

    float getFrequency() noexcept { return voices[0].settings.frequency.get(); }
    int getType() noexcept { return voices[0].settings.type.get(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

private:
    std::atomic<double> sampleRate { 0.0 };
};

//==============================================================================
// juce::dsp::Compressor's compressor (the same ballistics filter, the same
// threshold and ratio arithmetic), run one sample at a time so that the
// gain of each sample is known.
class GainCompressor
{
public:
    GainCompressor();

    void setThreshold (float decibels) noexcept;
    void setRatio (float newRatio) noexcept;
    void setAttack (float ms) noexcept;
    void setRelease (float ms) noexcept;

    void prepare (const juce::dsp::ProcessSpec& setup);
    void reset() noexcept { envelopeFilter.reset(); }

    // The output of one sample; gain receives the gain applied to it.
    float processSample (int channel, float x, float& gain) noexcept
    {
        const auto env = envelopeFilter.processSample (channel, x);
        gain = (env < threshold) ? 1.0f : std::pow (env * thresholdInverse, ratioInverse - 1.0f);
        return gain * x;
    }

    template <typename Context>
    void process (const Context& context) noexcept
    {
        auto& block = context.getOutputBlock();
        float gain = 1.0f;

        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            auto* x = block.getChannelPointer (c);

            for (size_t i = 0; i < block.getNumSamples(); ++i)
                x[i] = processSample ((int) c, x[i], gain);
        }

        lastGain = gain;
    }

    float getLastGain() const noexcept { return lastGain; }

private:
    void update() noexcept;

    float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
    juce::dsp::BallisticsFilter<float> envelopeFilter;
    double sampleRate = 44100.0;
    float thresholddB = 0.0f, ratio = 1.0f, attackTime = 1.0f, releaseTime = 100.0f;
    float lastGain = 1.0f;
};

namespace compressor_detail
{
struct settings
{
    base::requested<float> threshold { 0.0f }, ratio { 1.0f }, attack { 1.0f }, release { 100.0f };

    void applyTo (GainCompressor& c) noexcept
    {
        float v = 0.0f;

        if (threshold.take (v)) c.setThreshold (v);
        if (ratio.take (v)) c.setRatio (v);
        if (attack.take (v)) c.setAttack (v);
        if (release.take (v)) c.setRelease (v);
    }
};
} // namespace compressor_detail

class jcompressor : public base::jwrapper<GainCompressor, 1, compressor_detail::settings>,
                    public base::jmod<1>
{
public:
    using Wrapper = jdsp::base::jwrapper<GainCompressor, 1, compressor_detail::settings>;

    NODALIS_TYPE_ID ("jcompressor")
    static constexpr bool processesEvents = false;
    static constexpr bool normalisedModulation = true;

    // The wrapper's prepare (which prepares and resets the compressor),
    // then the display buffer's.
    void prepare (PrepareSpecs specs) override;

    void reset() noexcept;

    // The wrapper's processing, counting the samples for the display.
    void process (ProcessData& d) noexcept
    {
        Wrapper::process (d);
        countForDisplay (d.numSamples);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        Wrapper::processFrame (frame);
        countForDisplay (1);
    }

    // 1 - the gain of the last processed sample, within 0 ... 1, also
    // written into the display buffer for as many samples as were processed
    // since the last call (one per frame, a block's length per block).
    int handleModulation (double& value) noexcept;

    void setThreshold (double v);
    void setRatio (double v);
    void setAttack (double v);
    void setRelease (double v);

    void createParameters (ParameterDataList& list) override;

    GainCompressor& getCompressor() noexcept { return voices[0].processor; }
    const compressor_detail::settings& getSettings() noexcept { return voices[0].settings; }

private:
    void countForDisplay (int numSamples) noexcept
    {
        samplesForDisplay = juce::jlimit (0, 1 << 20, samplesForDisplay + juce::jmax (0, numSamples));
    }

    // Audio thread only.
    int samplesForDisplay = 0;
};

} // namespace jdsp
} // namespace nodalis
