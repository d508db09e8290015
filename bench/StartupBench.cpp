// The cost of a new plug-in instance until it is heard, as a host pays it:
// the plug-in's entry creates the processor (the embedded project opened,
// the module tree built from the embedded preset), the host prepares it and
// renders the first block. startUp leaves the deletion of the instance out
// of the figure; startUpAndShutDown counts it too (a host that scans or
// probes plug-ins pays both) and reports, from the same iterations, the
// start-up alone (start_ms), the deletion (shutdown_ms) and ratio, start-up
// plus deletion over the start-up (the target is at most 1.2).

#include "tests/frontend/processor/ProcessorTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

constexpr int blockSize = 512;

std::unique_ptr<juce::AudioProcessor> createAndRenderFirstBlock()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (44100.0, blockSize);

    vantor::test::HostBlock first (blockSize, 0.0f);
    processor->processBlock (first.audio, first.midi);
    benchmark::DoNotOptimize (first.audio.getReadPointer (0));

    return processor;
}

void startUp (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = createAndRenderFirstBlock();

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

void startUpAndShutDown (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    double startSeconds = 0.0, shutdownSeconds = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto processor = createAndRenderFirstBlock();
        const auto started = Clock::now();
        processor.reset();
        const auto end = Clock::now();

        startSeconds += std::chrono::duration<double> (started - start).count();
        shutdownSeconds += std::chrono::duration<double> (end - started).count();
    }

    const auto n = (double) state.iterations();
    state.counters["start_ms"] = startSeconds / n * 1000.0;
    state.counters["shutdown_ms"] = shutdownSeconds / n * 1000.0;
    state.counters["ratio"] = (startSeconds + shutdownSeconds) / startSeconds;
}

} // namespace

BENCHMARK (startUp)->Unit (benchmark::kMillisecond);
BENCHMARK (startUpAndShutDown)->Unit (benchmark::kMillisecond);
