// The convolution reverb module as the effect chain runs it: a 2 s stereo
// impulse at 44.1 kHz (head block 512, tail block 8192) over a stereo bus in
// blocks of 512, with the background tail stage inline (argument 0) and on
// the engine's worker (argument 1). Reported: x_realtime, seconds of stereo
// audio per second of wall time on the processing thread (target: at least
// 20 inline), and worst_block_us, the slowest block.

#include "modules/effects/ConvolutionEffect.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>

namespace
{

using namespace vantor;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int impulseLength = 88200;

juce::AudioSampleBuffer roomImpulse()
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    juce::AudioSampleBuffer h (2, impulseLength);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < impulseLength; ++i)
            h.setSample (c, i, u (rng) * std::exp (-6.9f * (float) i / (float) impulseLength));

    return h;
}

void convolutionEffect (benchmark::State& state)
{
    const bool threaded = state.range (0) != 0;
    const juce::ScopedNoDenormals noDenormals;

    test::TreeTestController mc;
    auto effect = std::make_unique<ConvolutionEffect> (&mc, "Reverb");
    effect->getAudioFileBuffer().loadFromEmbeddedData (roomImpulse(), sampleRate);
    effect->setAttribute (ConvolutionEffect::UseBackgroundThread, threaded ? 1.0f : 0.0f, dispatch::dontSendNotification);
    effect->prepareToPlay (sampleRate, blockSize);

    juce::AudioSampleBuffer input (2, blockSize), bus (2, blockSize);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, u (rng));

    double worst = 0.0;

    for (auto _ : state)
    {
        bus.makeCopyOf (input, true);

        const auto start = std::chrono::steady_clock::now();
        effect->applyEffect (bus, 0, blockSize);
        worst = std::max (worst, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (bus.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["worst_block_us"] = worst;
    state.counters["worker"] = effect->getAttribute (ConvolutionEffect::UseBackgroundThread);
}

} // namespace

BENCHMARK (convolutionEffect)->Arg (0)->Arg (1)->UseRealTime()->MinTime (2.0);
