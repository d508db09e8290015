// The "comp" and "updown_comp" nodes of the "dynamics" library on a stereo
// block of 512 samples beside the dynamics effect with only its compressor
// on (the same stage, the same settings). The timed loop runs the node; the
// counter "ratio" is the node's time over the effect's, both measured
// afterwards over the same number of blocks in alternating rounds.

#include "bench/BenchSignals.h"
#include "bench/nodes/NodeBlocks.h"
#include "modules/effects/DynamicsEffect.h"
#include "nodes/dynamics/DynamicsNodes.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

using namespace nodalis;

// The node and the effect are run with this same block size, so their times cover equal amounts of
// audio.
constexpr int blockSize = vantor::bench::nodeBlockSize;
constexpr double sampleRate = 44100.0;

PrepareSpecs specs() { return vantor::bench::stereoNodeSpecs(); }

template <class Node>
void runNode (Node& node, juce::AudioBuffer<float>& b) { vantor::bench::runNodeBlock (node, b); }

// Expects a node that is already configured, prepared and reset. It measures twice: the benchmark
// loop gives the node's own time, then a separate clock gives the ratio to the effect.
template <class Node>
void compareWithEffect (benchmark::State& state, Node& node)
{
    const juce::ScopedNoDenormals noDenormals;

    // The effect is given the controller's address, so the controller is declared first and
    // destroyed last.
    vantor::test::TreeTestController mc;
    auto effect = std::make_unique<vantor::DynamicsEffect> (&mc, "Dynamics");
    // These values repeat the ones set in comp() and must change together with them, or the ratio
    // compares different settings.
    effect->setAttribute (vantor::DynamicsEffect::CompressorEnabled, 1.0f, vantor::dispatch::dontSendNotification);
    effect->setAttribute (vantor::DynamicsEffect::CompressorThreshold, -20.0f, vantor::dispatch::dontSendNotification);
    effect->setAttribute (vantor::DynamicsEffect::CompressorRatio, 4.0f, vantor::dispatch::dontSendNotification);
    effect->setAttribute (vantor::DynamicsEffect::CompressorAttack, 10.0f, vantor::dispatch::dontSendNotification);
    effect->setAttribute (vantor::DynamicsEffect::CompressorRelease, 50.0f, vantor::dispatch::dontSendNotification);
    effect->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    vantor::bench::fillNoise (audio, 0.5f);

    // Blocks are processed in place, so each output is the next input and the level can drift.
    // Only the first 16 samples of channel 0 are tested, and here the test and any refill count in
    // the node's time.
    auto refill = [&audio]
    {
        if (audio.getMagnitude (0, 0, 16) < 1.0e-3f || audio.getMagnitude (0, 0, 16) > 4.0f)
            vantor::bench::fillNoise (audio, 0.5f);
    };

    for (auto _ : state)
    {
        runNode (node, audio);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
        refill();
    }

    state.SetItemsProcessed (state.iterations() * 2 * blockSize);

    using clock = std::chrono::steady_clock;
    clock::duration nodeTime {}, effectTime {};

    // Each side runs 20 x 200 = 4000 blocks. Alternating in short rounds spreads slow changes in
    // machine speed over both.
    for (int round = 0; round < 20; ++round)
    {
        vantor::bench::fillNoise (audio, 0.5f);
        const auto t0 = clock::now();

        for (int i = 0; i < 200; ++i)
            runNode (node, audio);

        const auto t1 = clock::now();
        // Both halves start from noise at the same level, and this refill falls between t1 and t2,
        // so neither total includes it.
        vantor::bench::fillNoise (audio, 0.5f);
        const auto t2 = clock::now();

        for (int i = 0; i < 200; ++i)
            effect->applyEffect (audio, 0, blockSize);

        const auto t3 = clock::now();
        nodeTime += t1 - t0;
        effectTime += t3 - t2;
    }

    // The lower bound of 1 tick prevents a division by zero. A node total of 30 ms against 20 ms
    // for the effect gives 1.5.
    state.counters["ratio"] = (double) nodeTime.count() / (double) juce::jmax ((clock::rep) 1, effectTime.count());
}

void comp (benchmark::State& state)
{
    dynamics::dynamics_wrapper<vantor::platform::dynamics::SimpleComp> node;
    node.setThreshold (-20.0);
    node.setRatio (4.0);
    node.setAttack (10.0);
    node.setRelease (50.0);
    node.prepare (specs());
    node.reset();
    compareWithEffect (state, node);
}

void updownComp (benchmark::State& state)
{
    dynamics::updown_comp node;
    // Only the upper threshold and ratio match the effect's compressor. The lower pair has no
    // counterpart there, so the ratio includes its cost.
    node.setLowThreshold (-40.0);
    node.setLowRatio (2.0);
    node.setHighThreshold (-20.0);
    node.setHighRatio (4.0);
    node.prepare (specs());
    node.reset();
    compareWithEffect (state, node);
}

} // namespace

BENCHMARK (comp)->Name ("dynamicsBlock/comp");
BENCHMARK (updownComp)->Name ("dynamicsBlock/updown_comp");
