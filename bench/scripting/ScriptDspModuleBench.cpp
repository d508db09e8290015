// The core library's "biquad" and "smoothed_gainer" on stereo blocks of 512
// samples, each beside the filter engine's static biquad (a low pass at the
// same frequency) on the same block: the modules' time per block and, as
// the counter "ratio", the module's time over the filter engine's.

#include "nodes/filters/Filters.h"
#include "scripting/dsp/modules/CoreModules.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using namespace vantor;

constexpr int blockSize = 512;

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::Random r (1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            audio.setSample (c, i, r.nextFloat() * 0.2f - 0.1f);

    return audio;
}

// Seconds per block of the filter engine's biquad low pass at 1 kHz.
double engineBiquadSecondsPerBlock()
{
    const juce::ScopedNoDenormals noDenormals;
    MultiChannelFilter<StaticBiquadSubType> filter;
    filter.setNumChannels (2);
    filter.setSampleRate (44100.0);
    filter.setType (0);
    filter.setFrequency (1000.0);
    filter.setQ (1.0);
    auto audio = noiseBlock();

    constexpr int rounds = 20000;
    const auto start = std::chrono::steady_clock::now();

    for (int k = 0; k < rounds; ++k)
    {
        FilterBlockData d (audio);
        filter.process (d);
        benchmark::DoNotOptimize (audio.getReadPointer (0));

        if ((k & 255) == 0)
            audio = noiseBlock();
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / rounds;
}

template <class Module>
void moduleBlock (benchmark::State& state, Module& module)
{
    const juce::ScopedNoDenormals noDenormals;
    module.prepareToPlay (44100.0, blockSize);
    auto audio = noiseBlock();
    int block = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        module.processBlock (const_cast<float**> (audio.getArrayOfWritePointers()), 2, blockSize);
        benchmark::DoNotOptimize (audio.getReadPointer (0));

        // Keeps the levels from dying away over the iterations.
        if ((++block & 255) == 0)
            audio = noiseBlock();
    }

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed (state.iterations() * 2 * blockSize);

    static const auto engine = engineBiquadSecondsPerBlock();
    state.counters["engineBiquadNs"] = engine * 1.0e9;

    if (state.iterations() > 0 && engine > 0.0)
        state.counters["ratio"] = elapsed / (double) state.iterations() / engine;
}

void coreBiquadBlock (benchmark::State& state)
{
    ScriptingDsp::Biquad filter;
    filter.setParameter (ScriptingDsp::Biquad::Frequency, 1000.0f);
    moduleBlock (state, filter);
}

void coreSmoothedGainerBlock (benchmark::State& state)
{
    ScriptingDsp::SmoothedGainer gainer;
    gainer.setParameter (ScriptingDsp::SmoothedGainer::Gain, 0.5f);
    gainer.setParameter (ScriptingDsp::SmoothedGainer::FastMode, (float) state.range (0));
    moduleBlock (state, gainer);
}

} // namespace

BENCHMARK (coreBiquadBlock);
BENCHMARK (coreSmoothedGainerBlock)->Arg (1)->Arg (0);
