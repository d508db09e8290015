// The stretch player node looping a 2 s stereo file through the time-stretch
// engine at speed 1, 1.5 and 2 (TimeRatio), 512-sample stereo blocks at
// 44.1 kHz, beside the audio loop player's stretched playback of the same
// file (one voice, synchronised to 4 beats, the host tempo set for the same
// speed). Reported per sample: node_ns_per_sample, looper_ns_per_sample and
// "ratio", the node's time over the looper's, measured over the same number
// of blocks in alternating rounds.

#include "modules/generators/AudioLooper.h"
#include "nodes/generators/StretchPlayer.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/modules/generators/GeneratorTestSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

using namespace nodalis;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

juce::AudioSampleBuffer noise()
{
    juce::Random r (5);
    juce::AudioSampleBuffer b (2, (int) (2.0 * sampleRate));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, r.nextFloat() * 0.5f - 0.25f);

    return b;
}

struct NodeRig
{
    explicit NodeRig (double speed)
    {
        ParameterDataList d;
        node.createParameters (d);

        for (const auto& p : d)
            p.callback.call (p.defaultValue);

        node.setTimeRatio (speed);
        node.slot.getInternalObject().loadFromEmbeddedData (noise(), sampleRate);
        node.prepare ({ sampleRate, blockSize, 2, nullptr });
        node.reset();
    }

    void run (juce::AudioBuffer<float>& b)
    {
        ProcessData d;
        d.channels = const_cast<float**> (b.getArrayOfWritePointers());
        d.numChannels = 2;
        d.numSamples = blockSize;
        node.process (d);
    }

    wrap::data<core::stretch_player<1>, data::dynamic::audiofile> node;
};

// 2 s are 4 beats at 120 BPM: the host tempo 120 x speed plays the file at
// that speed.
struct LooperRig
{
    explicit LooperRig (double speed)
    {
        using vantor::AudioLooper;
        const auto reference = vantor::test::writeAudioFile ("bench-stretch.wav", noise(), sampleRate, 32);
        auto& l = *rig.synth;
        l.setLoadedFile (reference);
        l.setAttribute (AudioLooper::LoopEnabled, 1.0f, vantor::dispatch::dontSendNotification);
        l.setAttribute (AudioLooper::SyncMode, 4.0f, vantor::dispatch::dontSendNotification);
        l.getTempoSyncer().tempoChanged (120.0 * speed);
        rig.render (blockSize, { vantor::test::noteOnAt (60, 1, 0) });
    }

    void run (juce::AudioBuffer<float>& b)
    {
        b.clear();
        rig.synth->renderNextBlockWithModulators (b, events);
    }

    vantor::VantorEventBuffer events;
    vantor::test::GeneratorRig<vantor::test::WithHold<vantor::AudioLooper>> rig;
};

void stretched (benchmark::State& state, double speed)
{
    const juce::ScopedNoDenormals noDenormals;
    NodeRig node (speed);
    LooperRig looper (speed);
    juce::AudioBuffer<float> audio (2, blockSize);

    for (auto _ : state)
    {
        node.run (audio);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    using clock = std::chrono::steady_clock;
    clock::duration nodeTime {}, looperTime {};
    constexpr int blocksPerRound = 100;

    for (int round = 0; round < 10; ++round)
    {
        auto t0 = clock::now();

        for (int i = 0; i < blocksPerRound; ++i)
            node.run (audio);

        auto t1 = clock::now();

        for (int i = 0; i < blocksPerRound; ++i)
            looper.run (audio);

        auto t2 = clock::now();
        nodeTime += t1 - t0;
        looperTime += t2 - t1;
    }

    const auto samples = 10.0 * blocksPerRound * blockSize;
    state.counters["node_ns_per_sample"] = std::chrono::duration<double, std::nano> (nodeTime).count() / samples;
    state.counters["looper_ns_per_sample"] = std::chrono::duration<double, std::nano> (looperTime).count() / samples;
    state.counters["ratio"] = (double) nodeTime.count() / (double) juce::jmax ((clock::rep) 1, looperTime.count());
}

} // namespace

BENCHMARK_CAPTURE (stretched, speed_1, 1.0)->MinTime (0.5);
BENCHMARK_CAPTURE (stretched, speed_1_5, 1.5)->MinTime (0.5);
BENCHMARK_CAPTURE (stretched, speed_2, 2.0)->MinTime (0.5);
