#pragma once

// The five effects of the "fx" node library. The first four are class
// templates over the voice count NV (256 for polyphonic networks, 1 for
// monophonic ones) and keep their state per voice (PerVoiceData: a setter
// reaches the voice range of the calling thread, processing uses the voice
// being rendered).
//
// - bitcrush<NV> ("bitcrush"): 0 "BitDepth" 4 ... 16 step 0.1 (default
//   16; a value is kept within 1 ... 16, every voice starts at 16), 1 "Mode"
//   "DC", "Bipolar" (bipolar when > 0.5, shared by all voices). With
//   q = 2^depth and e = 1 / q: "Bipolar" y = floor (x q) e for x > 0, ceil
//   (x q) e otherwise (towards zero); "DC" y = ceil (x q) e - e / 2 (the
//   subtraction in double precision). Blocks and frames alike.
// - sampleandhold<NV> ("sampleandhold"): 0 "Counter" 1 ... 64 step 1
//   (default 1; rounded half to even, kept within 1 ... 44100): per voice
//   the hold factor L, a countdown k and 16 held values. Per sample: k > 0
//   replaces every channel by its held value and counts down; k = 0 takes
//   the sample as the held values (it passes) and sets k = L, so a value
//   lasts L + 1 samples. A block shorter than k is filled with the held
//   values (k drops by its length); otherwise blocks of 1 ... 8 channels
//   run sample by sample. Blocks of more than 8 channels (up to 16) pass
//   unless they are filled; blocks of more than 16 channels always pass and
//   leave the state as it was. Reset zeroes k and the held values. A
//   factor made shorter shortens the countdown running (at the next block
//   or frame): the hold ends no later than the new factor says.
// - haas<NV> ("haas"): 0 "Position" -1 ... 1 step 0.1 (default 0). Two
//   2048-sample lines per voice (vantor::DelayLine<2048>, inside the
//   object: about 4 MB for 256 voices): channel 0 through the first,
//   channel 1 through the second, further channels pass; a one-channel
//   block or frame touches only channel 0. Position p > 0 delays channel 0
//   by p x 20 ms, p < 0 channel 1 by -p x 20 ms (the other line at 0),
//   truncated to samples and at most 2047. The setter stores the position
//   for the voices of its range; the audio thread moves those voices'
//   lines at their next block or frame (the lines' cross-fade length is 0
//   after prepare, so the delay switches there; before the first prepare a
//   line fades over 1024 samples). Prepare gives every line the rate, a
//   fade length of 0 and the node's position; reset clears the lines (the
//   output is silent for the delay) for the voice range.
// - phase_delay<NV> ("phase_delay"): 0 "Frequency" 20 ... 20000 Hz step
//   0.1, 1000 at the middle (default 400). A first-order all-pass per voice
//   for channel 0 and one for channel 1 (further channels share the
//   second): y = s - a x, s = y a + x, with a = (1 - f / h) / (1 + f / h)
//   worked out when "Frequency" is set (f below 0 counts as 0, so a stays
//   within -1 ... 1 and the filter stable), h the half rate of the last prepare
//   (44100 before any prepare; prepare stores the new half rate without
//   working a out again, the next "Frequency" does). Reset zeroes the
//   states.
// - reverb ("reverb", 1 voice; polyphonic networks get wrap::illegal_poly):
//   one juce::Reverb with JUCE's default parameters but a dry level of 0, so
//   it outputs the reverberated signal only. 0 "Damping", 1 "Width", 2
//   "Size", each 0 ... 1 (default 0.5; kept within 0 ... 1). A setter stores
//   its value; the audio thread (and prepare) reads the reverb's current
//   parameters, changes what was set and writes them back before its next
//   block or frame. One channel runs the mono processing, two or more
//   channels run channels 0 and 1 in stereo.
//
// Every setter ignores a value that is no finite number.
//
// Threads: setters on any thread (relaxed atomics, no lock); prepare where
// the network is prepared; process, frames and reset on the audio thread
// (no allocation, no waiting lock: the delay lines' spin locks are only
// taken by the audio thread and prepare).

#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/core/ProcessData.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/jdsp/JuceWrapper.h"
#include "scripting/dsp/DelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>

namespace nodalis
{
namespace fx
{

namespace detail
{
// A declaration with its index, range, default and setter.
ParameterData parameter (const char* name, int index, ParameterRange range, double defaultValue, void* object,
                         ParameterData::Callback::Function f);

// The all-pass coefficient of a frequency at a half rate.
float allpassCoefficient (double frequency, double halfRate) noexcept;

// A "Counter" value as a hold factor: rounded half to even, kept within
// 1 ... 44100 (-1 for a value that is no finite number).
int holdFactorOf (double value) noexcept;

// One sample through the bit reduction at q = 2^depth.
inline float crush (float x, float q, float e, bool bipolar) noexcept
{
    if (bipolar)
        return (x > 0.0f ? std::floor (x * q) : std::ceil (x * q)) * e;

    return (float) ((double) (std::ceil (x * q) * e) - (double) e / 2.0);
}
} // namespace detail

//==============================================================================
template <int NV>
struct bitcrush : public polyphonic_base
{
    static constexpr int NumVoices = NV;

    NODALIS_TYPE_ID ("bitcrush")
    static juce::String getDescription() { return "A bitcrusher effect node"; }

    struct Depth
    {
        RelaxedValue<float> bits { 16.0f };
    };

    bitcrush() : polyphonic_base (typeId()) {}

    void createParameters (ParameterDataList& list)
    {
        list.add (detail::parameter ("BitDepth", 0, { 4.0, 16.0, 0.1 }, 16.0, this,
                                     parameter::forwardTo<bitcrush, &bitcrush::setBitDepth>));

        ParameterData mode ("Mode");
        mode.setParameterValueNames ({ "DC", "Bipolar" });
        mode.index = 1;
        mode.callback = { this, parameter::forwardTo<bitcrush, &bitcrush::setMode> };
        list.add (mode);
    }

    void setBitDepth (double v) noexcept
    {
        if (std::isfinite (v))
            for (auto& d : depths)
                d.bits = (float) juce::jlimit (1.0, 16.0, v);
    }

    void setMode (double v) noexcept { bipolar.store (v > 0.5, std::memory_order_relaxed); }

    void prepare (PrepareSpecs specs) noexcept { depths.prepare (specs); }

    void process (ProcessData& d) noexcept
    {
        float q, e;
        const auto bp = factors (q, e);

        for (int c = 0; c < d.numChannels; ++c)
        {
            auto* x = d.channels[c];

            if (bp)
                for (int i = 0; i < d.numSamples; ++i)
                    x[i] = detail::crush (x[i], q, e, true);
            else
                for (int i = 0; i < d.numSamples; ++i)
                    x[i] = detail::crush (x[i], q, e, false);
        }
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        static_assert (C == 1 || C == 2, "the bitcrusher has mono and stereo frames");
        float q, e;
        const auto bp = factors (q, e);

        for (auto& x : frame)
            x = detail::crush (x, q, e, bp);
    }

    float getBitDepth (int voice) noexcept { return depths[voice].bits; }
    bool isBipolar() const noexcept { return bipolar.load (std::memory_order_relaxed); }

private:
    bool factors (float& q, float& e) noexcept
    {
        q = std::exp2 ((float) depths.get().bits);
        e = 1.0f / q;
        return isBipolar();
    }

    PerVoiceData<Depth, NV> depths;
    std::atomic<bool> bipolar { false };
};

//==============================================================================
template <int NV>
struct sampleandhold : public polyphonic_base
{
    static constexpr int NumVoices = NV;
    static constexpr int MaxChannels = 16;
    static constexpr int MaxSampleByChannels = 8;

    NODALIS_TYPE_ID ("sampleandhold")
    static juce::String getDescription() { return "A sample and hold effect node"; }

    struct Voice
    {
        RelaxedValue<int> holdFactor { 1 };
        int counter = 0;
        std::array<float, MaxChannels> held {};
    };

    sampleandhold() : polyphonic_base (typeId()) {}

    void createParameters (ParameterDataList& list)
    {
        list.add (detail::parameter ("Counter", 0, { 1.0, 64.0, 1.0 }, 1.0, this,
                                     parameter::forwardTo<sampleandhold, &sampleandhold::setCounter>));
    }

    void setCounter (double v) noexcept
    {
        const auto factor = detail::holdFactorOf (v);

        if (factor > 0)
            for (auto& voice : voices)
                voice.holdFactor = factor;
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        voices.prepare (specs);
        numChannels = specs.numChannels;
    }

    void reset() noexcept
    {
        for (auto& voice : voices)
        {
            voice.counter = 0;
            voice.held.fill (0.0f);
        }
    }

    void process (ProcessData& d) noexcept
    {
        const auto nc = d.numChannels, n = d.numSamples;

        if (nc <= 0 || nc > MaxChannels || n <= 0)
            return;

        auto& v = voices.get();
        limitCountdown (v);

        if (v.counter > n)
        {
            for (int c = 0; c < nc; ++c)
                juce::FloatVectorOperations::fill (d.channels[c], v.held[(size_t) c], n);

            v.counter -= n;
            return;
        }

        if (nc > MaxSampleByChannels)
            return;

        for (int i = 0; i < n; ++i)
            step (v, nc, [&] (int c) -> float& { return d.channels[c][i]; });
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        static_assert (C == 1 || C == 2, "sample and hold has mono and stereo frames");
        auto& v = voices.get();
        limitCountdown (v);
        step (v, (int) C, [&] (int c) -> float& { return frame[(size_t) c]; });
    }

    const Voice& getVoice (int index) noexcept { return voices[index]; }
    int getPreparedChannels() const noexcept { return numChannels; }

private:
    // A hold factor made shorter ends the value held now as soon as the
    // shorter one would have.
    static void limitCountdown (Voice& v) noexcept
    {
        const int factor = v.holdFactor;

        if (v.counter > factor)
            v.counter = factor;
    }

    template <typename Sample>
    static void step (Voice& v, int nc, Sample&& sample) noexcept
    {
        if (v.counter > 0)
        {
            for (int c = 0; c < nc; ++c)
                sample (c) = v.held[(size_t) c];

            --v.counter;
        }
        else
        {
            for (int c = 0; c < nc; ++c)
                v.held[(size_t) c] = sample (c);

            v.counter = v.holdFactor;
        }
    }

    PerVoiceData<Voice, NV> voices;
    int numChannels = MaxChannels;
};

//==============================================================================
template <int NV>
struct haas : public VantorDspBase,
              public polyphonic_base
{
    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = false;
    static constexpr double maxDelaySeconds = 0.02;

    using Line = vantor::DelayLine<2048>;

    NODALIS_TYPE_ID ("haas")
    static juce::String getDescription() { return "A Haas effect (simulate stereo position using delay)"; }

    struct Voice
    {
        std::array<Line, 2> lines;
        jdsp::base::requested<double> position { 0.0 };
    };

    haas() : polyphonic_base (typeId()) {}

    void createParameters (ParameterDataList& list) override
    {
        list.add (detail::parameter ("Position", 0, { -1.0, 1.0, 0.1 }, 0.0, this,
                                     parameter::forwardTo<haas, &haas::setPosition>));
    }

    void setPosition (double v) noexcept
    {
        if (! std::isfinite (v))
            return;

        position = v;

        for (auto& voice : voices)
            voice.position.set (v);
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        voices.prepare (specs);
        const auto rate = specs.sampleRate;
        const double p = position;

        for (int i = 0; i < NV; ++i)
        {
            auto& voice = voices[i];

            for (auto& line : voice.lines)
            {
                if (rate > 0.0 && std::isfinite (rate))
                    line.setSampleRate (rate);

                line.setFadeTimeSamples (0);
            }

            voice.position.set (p);
            voice.position.markPending();
            applyPosition (voice);
        }
    }

    void reset() noexcept
    {
        for (auto& voice : voices)
        {
            for (auto& line : voice.lines)
            {
                line.clear();
                line.setFadeTimeSamples (0);
            }
        }
    }

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels <= 0 || d.numSamples <= 0)
            return;

        auto& voice = voices.get();
        applyPosition (voice);

        for (int c = 0; c < juce::jmin (2, d.numChannels); ++c)
            voice.lines[(size_t) c].processBlock (d.channels[c], d.numSamples);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        static_assert (C == 1 || C == 2, "haas has mono and stereo frames");
        auto& voice = voices.get();
        applyPosition (voice);

        for (size_t c = 0; c < C; ++c)
            frame[c] = voice.lines[c].getDelayedValue (frame[c]);
    }

    double getPosition() const noexcept { return position; }
    Line& getLine (int voice, int channel) noexcept { return voices[voice].lines[(size_t) channel]; }

private:
    // The voice's lines follow the position stored for it (audio thread and
    // prepare).
    static void applyPosition (Voice& voice) noexcept
    {
        double p = 0.0;

        if (! voice.position.take (p))
            return;

        voice.lines[0].setDelayTimeSeconds (p > 0.0 ? p * maxDelaySeconds : 0.0);
        voice.lines[1].setDelayTimeSeconds (p < 0.0 ? -p * maxDelaySeconds : 0.0);
    }

    RelaxedValue<double> position { 0.0 };
    PerVoiceData<Voice, NV> voices;

    JUCE_DECLARE_NON_COPYABLE (haas)
};

//==============================================================================
template <int NV>
struct phase_delay : public polyphonic_base
{
    static constexpr int NumVoices = NV;

    NODALIS_TYPE_ID ("phase_delay")
    static juce::String getDescription() { return "A phase delay for comb filtering"; }

    struct Section
    {
        RelaxedValue<float> a { 0.0f };
        float s = 0.0f;
    };

    phase_delay() : polyphonic_base (typeId()) {}

    void createParameters (ParameterDataList& list)
    {
        auto p = detail::parameter ("Frequency", 0, { 20.0, 20000.0, 0.1 }, 400.0, this,
                                    parameter::forwardTo<phase_delay, &phase_delay::setFrequency>);
        p.setSkewForMidpoint (1000.0);
        list.add (p);
    }

    void setFrequency (double f) noexcept
    {
        if (! std::isfinite (f))
            return;

        // Below 0 Hz the coefficient would leave -1 ... 1 and the all-pass
        // would grow without bound.
        const auto a = detail::allpassCoefficient (juce::jmax (0.0, f), halfRate);

        for (auto& channel : sections)
            for (auto& s : channel)
                s.a = a;
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        for (auto& channel : sections)
            channel.prepare (specs);

        if (specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate))
            halfRate = specs.sampleRate * 0.5;
    }

    void reset() noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.s = 0.0f;
    }

    void process (ProcessData& d) noexcept
    {
        for (int c = 0; c < d.numChannels; ++c)
        {
            auto& section = sections[(size_t) juce::jmin (c, 1)].get();
            auto* x = d.channels[c];

            for (int i = 0; i < d.numSamples; ++i)
                x[i] = tick (section, x[i]);
        }
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        static_assert (C == 1 || C == 2, "the phase delay has mono and stereo frames");

        for (size_t c = 0; c < C; ++c)
            frame[c] = tick (sections[c].get(), frame[c]);
    }

    float getCoefficient (int channel, int voice) noexcept { return sections[(size_t) channel][voice].a; }
    double getHalfRate() const noexcept { return halfRate; }

private:
    static float tick (Section& section, float x) noexcept
    {
        const float a = section.a;
        const auto y = section.s - a * x;
        section.s = y * a + x;
        return y;
    }

    std::array<PerVoiceData<Section, NV>, 2> sections;
    RelaxedValue<double> halfRate { 44100.0 };
};

//==============================================================================
struct reverb : public VantorDspBase
{
    NODALIS_TYPE_ID ("reverb")
    static juce::String getDescription() { return "The default JUCE reverb implementation"; }

    reverb();

    void createParameters (ParameterDataList& list) override;

    void setDamping (double v) noexcept { jdsp::storeWithin (damping, v, 0.0f, 1.0f); }
    void setWidth (double v) noexcept { jdsp::storeWithin (width, v, 0.0f, 1.0f); }
    void setSize (double v) noexcept { jdsp::storeWithin (size, v, 0.0f, 1.0f); }

    void prepare (PrepareSpecs specs);
    void reset() noexcept;
    void process (ProcessData& d) noexcept;

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        static_assert (C == 1 || C == 2, "the reverb has mono and stereo frames");
        applyRequested();

        if constexpr (C == 1)
            engine.processMono (frame.data(), 1);
        else
            engine.processStereo (frame.data(), frame.data() + 1, 1);
    }

    // The parameters handed to the reverb so far.
    const juce::Reverb::Parameters& getReverbParameters() const noexcept { return engine.getParameters(); }

    // Hands what the setters stored to the reverb (audio thread, prepare).
    void applyRequested() noexcept;

private:
    juce::Reverb engine;
    jdsp::base::requested<float> damping { 0.5f }, width { 1.0f }, size { 0.5f };

    JUCE_DECLARE_NON_COPYABLE (reverb)
};

} // namespace fx
} // namespace nodalis
