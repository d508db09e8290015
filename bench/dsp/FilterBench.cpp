// One 16-channel block of 512 samples through the filter engine, for each
// subtype: with constant parameters (argument 0: three ramp reads and three
// comparisons before the subtype runs) and with a frequency modulation that
// changes every block (argument 1: the coefficients are computed each time).

#include "bench/BenchSignals.h"
#include "nodes/filters/Filters.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace vantor;

constexpr int numChannels = 16;
constexpr int blockSize = 512;

template <class SubType>
void filterBlock (benchmark::State& state)
{
    const bool modulated = state.range (0) != 0;

    // As on the engine's audio thread.
    const juce::ScopedNoDenormals noDenormals;

    MultiChannelFilter<SubType> filter;
    filter.setNumChannels (numChannels);
    filter.setSampleRate (44100.0);
    filter.setType (0);
    filter.setFrequency (2000.0);
    filter.setQ (2.0);

    juce::AudioBuffer<float> audio (numChannels, blockSize);
    vantor::bench::fillNoise (audio, 0.1f);
    int refills = 0;

    int block = 0;

    for (auto _ : state)
    {
        FilterBlockData d (audio);

        if (modulated)
            d.frequencyModValue = 0.5 + 0.001 * (++block & 255);

        filter.process (d);
        benchmark::DoNotOptimize (audio.getReadPointer (0));

        // Keeps the levels from dying away or growing over the iterations.
        if (audio.getMagnitude (0, 0, 16) < 1.0e-3f || audio.getMagnitude (0, 0, 16) > 1.0f)
        {
            state.PauseTiming();

            vantor::bench::fillNoise (audio, 0.1f, 1 + ++refills);

            state.ResumeTiming();
        }
    }

    // Items are channel samples.
    state.SetItemsProcessed (state.iterations() * numChannels * blockSize);
}

} // namespace

BENCHMARK_TEMPLATE (filterBlock, StaticBiquadSubType)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (filterBlock, SimpleOnePoleSubType)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (filterBlock, StateVariableFilterSubType)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (filterBlock, StateVariableEqSubType)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (filterBlock, LadderSubType)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (filterBlock, MoogFilterSubType)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (filterBlock, RingmodFilterSubType)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (filterBlock, PhaseAllpassSubType)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (filterBlock, LinkwitzRiley)->Arg (0)->Arg (1);
