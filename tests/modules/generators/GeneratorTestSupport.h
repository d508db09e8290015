#pragma once

// A generator of the tests' choice on a test controller, with a gain chain
// envelope that holds every voice until its note-off and gain 1, rendered
// block by block; and spectrum helpers (power spectrum by FFT, the peak
// frequency of a signal).

#include "core/tree/synth/ModulatorSynth.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vantor::test
{

template <class G>
struct GeneratorRig
{
    explicit GeneratorRig (double rate = 44100.0, int block = 512)
        : blockSize (block)
    {
        startEngine (mc);
        synth = std::make_unique<G> (&mc, "Gen", 8);
        envelope = &synth->addHoldEnvelopeTo();
        synth->setInternalAttribute (ModulatorSynth::Gain, 1.0f);
        synth->prepareToPlay (rate, block);
    }

    // numSamples of both channels, rendered in blocks; the events go into
    // the first block.
    juce::AudioSampleBuffer render (int numSamples, std::initializer_list<VantorEvent> events = {})
    {
        return renderInBlocks (*synth, numSamples, blockSize, events);
    }

    TreeTestController mc;
    std::unique_ptr<G> synth;
    TestEnvelope* envelope = nullptr;
    int blockSize;
};

// Adds addHoldEnvelopeTo to a generator type.
template <class Base>
struct WithHold : public Base
{
    using Base::Base;

    TestEnvelope& addHoldEnvelopeTo()
    {
        auto* env = new TestEnvelope (this->getMainController(), "Hold", this->getVoiceAmount(), Modulation::GainMode);
        this->getGainChain()->getHandler()->add (env, nullptr);
        return *env;
    }
};

// The power spectrum of n samples (n a power of two) after a Hann window.
inline std::vector<double> powerSpectrum (const float* x, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * n), 0.0f);

    for (int i = 0; i < n; ++i)
        data[(size_t) i] = x[i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n));

    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<double> power ((size_t) (n / 2));

    for (int i = 0; i < n / 2; ++i)
        power[(size_t) i] = (double) data[(size_t) i] * (double) data[(size_t) i];

    return power;
}

// The frequency of the strongest spectral peak (2^order samples from x),
// interpolated on the log spectrum.
inline double peakFrequency (const float* x, int order, double rate)
{
    const auto p = powerSpectrum (x, order);
    size_t k = 1;

    for (size_t i = 1; i + 1 < p.size(); ++i)
        if (p[i] > p[k])
            k = i;

    const auto a = std::log (p[k - 1] + 1e-30), b = std::log (p[k] + 1e-30), c = std::log (p[k + 1] + 1e-30);
    const auto offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return ((double) k + offset) * rate / (double) (1 << order);
}

} // namespace vantor::test
