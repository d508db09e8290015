// The convolution engine's convolver alone: a 2 s stereo impulse at 44.1 kHz
// (88200 samples: head block 512, tail block 8192, as the engine sizes them
// for 512-sample blocks) convolved in blocks of 512, with the background
// tail stage inline (argument 0) and on the worker thread (argument 1).
// Reported: x_realtime, seconds of stereo audio per second of wall time on
// the processing thread (with the worker, its time runs beside it), and
// worst_block_us, the slowest block (the one that meets a tail boundary).

#include "nodes/convolution/MultithreadedConvolver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace
{

using namespace vantor;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int impulseLength = 88200;

std::vector<float> roomImpulse (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> h ((size_t) impulseLength);

    for (int i = 0; i < impulseLength; ++i)
        h[(size_t) i] = u (rng) * std::exp (-6.9f * (float) i / (float) impulseLength);

    return h;
}

void convolverStereo (benchmark::State& state)
{
    const bool threaded = state.range (0) != 0;
    const juce::ScopedNoDenormals noDenormals;

    MultithreadedConvolver::BackgroundThread thread;
    MultithreadedConvolver::Ptr left (new MultithreadedConvolver()), right (new MultithreadedConvolver());
    const auto hl = roomImpulse (1), hr = roomImpulse (2);

    for (auto& [c, h] : { std::pair { left, &hl }, std::pair { right, &hr } })
    {
        c->reset();
        c->setBackgroundThread (threaded ? &thread : nullptr);
        c->init (blockSize, 8192, h->data(), (int) h->size());
    }

    std::vector<float> in ((size_t) blockSize), outL ((size_t) blockSize), outR ((size_t) blockSize);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);

    for (auto& v : in)
        v = u (rng);

    double worst = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        left->process (in.data(), outL.data(), blockSize);
        right->process (in.data(), outR.data(), blockSize);
        worst = std::max (worst, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["worst_block_us"] = worst;
    state.SetItemsProcessed (state.iterations() * blockSize * 2);

    left = nullptr;
    right = nullptr;
}

} // namespace

BENCHMARK (convolverStereo)->Arg (0)->Arg (1)->UseRealTime()->MinTime (2.0);
