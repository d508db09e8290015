// Each node of the "jdsp" library on a stereo block of 512 samples beside
// the bare JUCE processor it wraps, with the same settings. The timed loop
// runs the node; the counter "ratio" is the node's time over the bare
// processor's, both measured afterwards over the same number of blocks in
// alternating rounds (the bare compressor for the compressor node, which
// also keeps its gain per sample).

#include "bench/BenchSignals.h"
#include "bench/nodes/NodeBlocks.h"
#include "nodes/jdsp/DelayNodes.h"
#include "nodes/jdsp/JdspNodes.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using namespace nodalis;

constexpr int blockSize = vantor::bench::nodeBlockSize;

PrepareSpecs specs() { return vantor::bench::stereoNodeSpecs(); }

template <class Node>
void runNode (Node& node, juce::AudioBuffer<float>& b) { vantor::bench::runNodeBlock (node, b); }

template <class Bare>
void runBare (Bare& p, juce::AudioBuffer<float>& b)
{
    // The block only refers to the buffer's memory, so the replacing context makes the bare
    // processor overwrite the samples in place, as the node does.
    juce::dsp::AudioBlock<float> block (b);
    p.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// Both processors must arrive prepared and with matching settings; nothing is prepared or reset
// here, so their state runs on from the timed loop into the rounds.
template <class Node, class Bare>
void compare (benchmark::State& state, Node& node, Bare& bare)
{
    // Decaying signals and filter tails can reach denormal values, which are slow to compute on
    // some processors and would distort the times.
    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> audio (2, blockSize);
    vantor::bench::fillNoise (audio, 0.25f);

    for (auto _ : state)
    {
        runNode (node, audio);
        benchmark::DoNotOptimize (audio.getReadPointer (0));

        // Each block is the output of the one before, so a gain below or above one adds up over
        // the iterations. New noise goes in once the peak of the first 16 samples on the left
        // leaves the range 0.0001 to 4.
        if (audio.getMagnitude (0, 0, 16) < 1.0e-4f || audio.getMagnitude (0, 0, 16) > 4.0f)
            vantor::bench::fillNoise (audio, 0.25f);
    }

    state.SetItemsProcessed (state.iterations() * 2 * blockSize);

    using clock = std::chrono::steady_clock;
    clock::duration nodeTime {}, bareTime {};

    // 20 rounds of 200 blocks give 4,000 blocks for each side; taking turns spreads a change in
    // the machine's speed over both sums.
    for (int round = 0; round < 20; ++round)
    {
        vantor::bench::fillNoise (audio, 0.25f);
        auto t0 = clock::now();

        for (int i = 0; i < 200; ++i)
            runNode (node, audio);

        auto t1 = clock::now();
        vantor::bench::fillNoise (audio, 0.25f);

        for (int i = 0; i < 200; ++i)
            runBare (bare, audio);

        auto t2 = clock::now();
        nodeTime += t1 - t0;
        bareTime += t2 - t1;
    }

    // The divisor is at least one clock tick, so a bare time of zero can't divide by zero.
    state.counters["ratio"] = (double) nodeTime.count() / (double) juce::jmax ((clock::rep) 1, bareTime.count());
}

template <template <int> class Delay, class Interpolation>
void delayLine (benchmark::State& state)
{
    Delay<1> node;
    // A limit of 1,000 ms is 44,100 samples at 44.1 kHz, the maximum length given to the bare line
    // below.
    node.setLimit (1000.0);
    node.setDelayTime (10.23);
    node.prepare (specs());

    juce::dsp::DelayLine<float, Interpolation> bare (44100);
    bare.prepare ({ 44100.0, (juce::uint32) blockSize, 2 });
    // The bare line counts in samples: 10.23 ms times 44.1 samples per ms is about 451.14. The
    // fraction matters, as a whole number of samples would leave the interpolation little to do.
    bare.setDelay ((float) (10.23 * 44.1));

    compare (state, node, bare);
}

void panner (benchmark::State& state)
{
    jdsp::jpanner<1> node;
    node.setPan (0.3);
    node.prepare (specs());

    juce::dsp::Panner<float> bare;
    bare.setPan (0.3f);
    bare.prepare ({ 44100.0, (juce::uint32) blockSize, 2 });

    compare (state, node, bare);
}

void chorus (benchmark::State& state)
{
    // No parameter is set on either side, so the two are compared at their defaults.
    jdsp::jchorus node;
    node.prepare (specs());

    juce::dsp::Chorus<float> bare;
    bare.prepare ({ 44100.0, (juce::uint32) blockSize, 2 });

    compare (state, node, bare);
}

void linkwitzRiley (benchmark::State& state)
{
    jdsp::jlinkwitzriley node;
    node.setFrequency (1500.0);
    node.prepare (specs());

    juce::dsp::LinkwitzRileyFilter<float> bare;
    bare.prepare ({ 44100.0, (juce::uint32) blockSize, 2 });
    bare.setCutoffFrequency (1500.0f);

    compare (state, node, bare);
}

void compressor (benchmark::State& state)
{
    // Above -20 dB a ratio of 4 turns 8 dB of excess into 2 dB. Fed its own output, the signal
    // sinks towards the threshold, about 0.1, well above the level that calls for new noise.
    jdsp::jcompressor node;
    node.setThreshold (-20.0);
    node.setRatio (4.0);
    node.prepare (specs());

    juce::dsp::Compressor<float> bare;
    bare.setThreshold (-20.0f);
    bare.setRatio (4.0f);
    bare.prepare ({ 44100.0, (juce::uint32) blockSize, 2 });

    compare (state, node, bare);
}

// Each wrapper pairs a node with the JUCE interpolation type its bare line must use; a wrong pair
// would still compile and give a meaningless ratio.
void linear (benchmark::State& s) { delayLine<jdsp::jdelay, juce::dsp::DelayLineInterpolationTypes::Linear> (s); }
void thiran (benchmark::State& s) { delayLine<jdsp::jdelay_thiran, juce::dsp::DelayLineInterpolationTypes::Thiran> (s); }
void cubic (benchmark::State& s) { delayLine<jdsp::jdelay_cubic, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> (s); }

} // namespace

BENCHMARK (linear)->Name ("jdspBlock/jdelay");
BENCHMARK (thiran)->Name ("jdspBlock/jdelay_thiran");
BENCHMARK (cubic)->Name ("jdspBlock/jdelay_cubic");
BENCHMARK (panner)->Name ("jdspBlock/jpanner");
BENCHMARK (chorus)->Name ("jdspBlock/jchorus");
BENCHMARK (linkwitzRiley)->Name ("jdspBlock/jlinkwitzriley");
BENCHMARK (compressor)->Name ("jdspBlock/jcompressor");
