// The core "gain" node while it ramps (a new gain before every block, the
// ramp 20 ms long, so every sample steps) and the "fix_delay" node at
// 100 ms, each over 2 channels x 512 samples, beside the simple gain
// effect's block (GainEffect, gain and delay as the effect chain renders
// it). Reported per sample: ns_per_sample of the timed loop, and "ratio",
// the node's time over the effect's, both measured afterwards over the
// same number of blocks in alternating rounds.

#include "bench/BenchSignals.h"
#include "modules/effects/GainEffect.h"
#include "nodes/generators/UtilityNodes.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

using namespace nodalis;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// The gain effect at -6 dB with a delay of 100 ms (its delay lines run at
// every delay), as the effect chain renders it.
struct EffectRig
{
    EffectRig()
    {
        effect.setAttribute (vantor::GainEffect::Gain, -6.0f, vantor::dispatch::dontSendNotification);
        effect.setAttribute (vantor::GainEffect::Delay, 100.0f, vantor::dispatch::dontSendNotification);
        effect.prepareToPlay (sampleRate, blockSize);
    }

    void run (juce::AudioBuffer<float>& b) { effect.applyEffect (b, 0, blockSize); }

    vantor::test::TreeTestController mc;
    vantor::GainEffect effect { &mc, "Gain" };
};

template <class Node>
struct NodeRig
{
    template <class Setup>
    explicit NodeRig (Setup&& setup)
    {
        ParameterDataList d;
        node.createParameters (d);

        for (const auto& p : d)
            p.callback.call (p.defaultValue);

        setup (node);
        node.prepare ({ sampleRate, blockSize, 2, nullptr });
        node.reset();
    }

    template <class PerBlock>
    void run (juce::AudioBuffer<float>& b, PerBlock&& perBlock)
    {
        perBlock (node);
        ProcessData d;
        d.channels = const_cast<float**> (b.getArrayOfWritePointers());
        d.numChannels = 2;
        d.numSamples = blockSize;
        node.process (d);
    }

    Node node;
};

template <class Rig, class PerBlock>
void compare (benchmark::State& state, Rig& rig, PerBlock&& perBlock)
{
    const juce::ScopedNoDenormals noDenormals;
    EffectRig effect;
    juce::AudioBuffer<float> audio (2, blockSize);
    vantor::bench::fillNoise (audio, 0.25f);

    for (auto _ : state)
    {
        rig.run (audio, perBlock);
        benchmark::DoNotOptimize (audio.getReadPointer (0));

        if (audio.getMagnitude (0, 0, 16) < 1.0e-4f || audio.getMagnitude (0, 0, 16) > 4.0f)
            vantor::bench::fillNoise (audio, 0.25f);
    }

    using clock = std::chrono::steady_clock;
    clock::duration nodeTime {}, effectTime {};
    constexpr int blocksPerRound = 200;

    for (int round = 0; round < 20; ++round)
    {
        vantor::bench::fillNoise (audio, 0.25f);
        auto t0 = clock::now();

        for (int i = 0; i < blocksPerRound; ++i)
            rig.run (audio, perBlock);

        auto t1 = clock::now();
        vantor::bench::fillNoise (audio, 0.25f);

        for (int i = 0; i < blocksPerRound; ++i)
            effect.run (audio);

        auto t2 = clock::now();
        nodeTime += t1 - t0;
        effectTime += t2 - t1;
    }

    const auto samples = 20.0 * blocksPerRound * blockSize;
    state.counters["node_ns_per_sample"] = std::chrono::duration<double, std::nano> (nodeTime).count() / samples;
    state.counters["effect_ns_per_sample"] = std::chrono::duration<double, std::nano> (effectTime).count() / samples;
    state.counters["ratio"] = (double) nodeTime.count() / (double) juce::jmax ((clock::rep) 1, effectTime.count());
}

void rampingGain (benchmark::State& state)
{
    NodeRig<core::gain<1>> rig ([] (core::gain<1>& g) { g.setGain (-6.0); });
    int block = 0;

    compare (state, rig, [&block] (core::gain<1>& g) { g.setGain (++block % 2 == 0 ? -6.0 : -7.0); });
}

void fixedDelay (benchmark::State& state)
{
    NodeRig<core::fix_delay> rig ([] (core::fix_delay& d) { d.setDelayTime (100.0); });
    compare (state, rig, [] (core::fix_delay&) {});
}

} // namespace

BENCHMARK (rampingGain)->MinTime (1.0);
BENCHMARK (fixedDelay)->MinTime (1.0);
