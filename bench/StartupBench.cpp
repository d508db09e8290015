// The cost of a new plug-in instance until it is heard, as a host pays it:
// the plug-in's entry creates the processor (the embedded project opened,
// the module tree built from the embedded preset, the interface script
// compiled), the host prepares it and renders the first block.
//
// startUp: wall and processor time (of the whole process: every thread the
// instance keeps busy) of the second and later instances (medians), and of
// the process's first instance (first_ms; the first instance the process
// makes, when this benchmark runs first). Beside them, baseline_ms: the same
// steps for a minimal instance, a bare JUCE instrument (a synthesiser of 16
// sine voices, no engine), which stands for what a lean plug-in (the
// "sfizz" figure of the measurements) pays; ratio_to_baseline is
// the instance's median over it.
//
// startUpAndShutDown: start-up and deletion, as a host that scans or probes
// plug-ins pays both, with the product's real start-up request (its update
// information, loopback maker settings) against a local server that takes
// the request and never answers (bench/StallingServer.h), so every deletion
// meets a request in flight. Counters: start_ms, shutdown_ms (with the
// request hanging; shutdown_cpu_ms, the processor time of it),
// start_faults and shutdown_faults (the page faults of the process during
// them: memory handed back to the system by a deletion and faulted in again
// by the next start-up shows here), shutdown_refused_ms (the same instance
// when nothing listens, so the request is refused at once), request_cost_ms (their
// difference: the target is at most 20), ratio (start-up plus deletion over
// start-up: the target is at most 1.2).

#include "bench/BenchClocks.h"
#include "bench/StallingServer.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/StubAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

using namespace vantor::bench;

constexpr int blockSize = 512;

double firstInstanceMs = -1.0;

std::unique_ptr<juce::AudioProcessor> render (std::unique_ptr<juce::AudioProcessor> processor)
{
    processor->prepareToPlay (44100.0, blockSize);

    vantor::test::HostBlock first (blockSize, 0.0f);
    processor->processBlock (first.audio, first.midi);
    benchmark::DoNotOptimize (first.audio.getReadPointer (0));

    return processor;
}

std::unique_ptr<juce::AudioProcessor> createAndRenderFirstBlock()
{
    const auto start = wallSeconds();
    auto processor = render (std::unique_ptr<juce::AudioProcessor> (createPluginFilter()));

    if (firstInstanceMs < 0.0)
        firstInstanceMs = (wallSeconds() - start) * 1000.0;

    return processor;
}

// The minimal instance: a JUCE instrument of 16 sine voices.
class MinimalInstrument : public vantor::test::StubAudioProcessor
{
public:
    MinimalInstrument() : vantor::test::StubAudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        for (int i = 0; i < 16; ++i)
            synth.addVoice (new Voice());

        synth.addSound (new Sound());
    }

    const juce::String getName() const override { return "Minimal"; }
    void prepareToPlay (double rate, int) override { synth.setCurrentPlaybackSampleRate (rate); }
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        synth.renderNextBlock (audio, midi, 0, audio.getNumSamples());
    }

private:
    struct Sound : public juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    struct Voice : public juce::SynthesiserVoice
    {
        bool canPlaySound (juce::SynthesiserSound*) override { return true; }
        void startNote (int note, float, juce::SynthesiserSound*, int) override
        {
            delta = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / getSampleRate();
        }
        void stopNote (float, bool) override { clearCurrentNote(); }
        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}
        void renderNextBlock (juce::AudioBuffer<float>& out, int start, int num) override
        {
            for (int i = start; i < start + num && isVoiceActive(); ++i, phase += delta)
                for (int c = 0; c < out.getNumChannels(); ++c)
                    out.addSample (c, i, 0.1f * (float) std::sin (phase));
        }

        double phase = 0.0, delta = 0.0;
    };

    juce::Synthesiser synth;
};

// A later instance of the process (its own function, so that a profile can
// count only these: valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='*createLaterInstance*').
__attribute__ ((noinline)) std::unique_ptr<juce::AudioProcessor> createLaterInstance()
{
    return createAndRenderFirstBlock();
}

// The process's first instance (its own function for a profile, as above).
__attribute__ ((noinline)) void createFirstInstance()
{
    createAndRenderFirstBlock().reset();
}

void startUp (benchmark::State& state)
{
    std::vector<double> wall, cpu, baseline;

    // The process's first instance, when none was made before.
    if (firstInstanceMs < 0.0)
        createFirstInstance();

    for (auto _ : state)
    {
        const auto w = wallSeconds();
        const auto c = processSeconds();
        auto processor = createLaterInstance();
        wall.push_back (wallSeconds() - w);
        cpu.push_back (processSeconds() - c);

        state.PauseTiming();
        processor.reset();

        const auto b = wallSeconds();
        auto minimal = render (std::make_unique<MinimalInstrument>());
        baseline.push_back (wallSeconds() - b);
        minimal.reset();
        state.ResumeTiming();
    }

    state.counters["first_ms"] = firstInstanceMs;
    state.counters["median_ms"] = median (wall) * 1000.0;
    state.counters["median_cpu_ms"] = median (cpu) * 1000.0;
    state.counters["baseline_ms"] = median (baseline) * 1000.0;
    state.counters["ratio_to_baseline"] = median (wall) / juce::jmax (1.0e-9, median (baseline));
}

// The process's page faults (minor and major), of every thread.
double processPageFaults()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return (double) (u.ru_minflt + u.ru_majflt);
}

// The deletion of an instance (its own function for a profile, as above).
__attribute__ ((noinline)) void destroyInstance (std::unique_ptr<juce::AudioProcessor>& processor)
{
    processor.reset();
}

// Waits (outside the figures) until the server holds a request of this
// instance; false after 5 s.
bool waitForRequest (const vantor::bench::StallingServer& server, int before)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (server.getNumRequests() <= before)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

void startUpAndShutDown (benchmark::State& state)
{
    vantor::bench::StallingServer server;
    std::vector<double> starts, stalled, stalledCpu, refused, startFaults, stopFaults;

    for (auto _ : state)
    {
        if (! server.start())
        {
            state.SkipWithError ("port 8149 is taken: the stalling server cannot listen");
            return;
        }

        const auto before = server.getNumRequests();
        auto faults = processPageFaults();
        auto start = wallSeconds();
        auto processor = createAndRenderFirstBlock();
        starts.push_back (wallSeconds() - start);
        startFaults.push_back (processPageFaults() - faults);

        state.PauseTiming();

        if (! waitForRequest (server, before))
        {
            state.SkipWithError ("the start-up request never reached the server");
            return;
        }

        state.ResumeTiming();

        faults = processPageFaults();
        start = wallSeconds();
        const auto cpu = processSeconds();
        destroyInstance (processor);
        stalled.push_back (wallSeconds() - start);
        stalledCpu.push_back (processSeconds() - cpu);
        stopFaults.push_back (processPageFaults() - faults);

        // The same with nothing listening: the request is refused at once.
        state.PauseTiming();
        server.stop();
        processor = createAndRenderFirstBlock();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        start = wallSeconds();
        destroyInstance (processor);
        refused.push_back (wallSeconds() - start);
        state.ResumeTiming();
    }

    const auto startMs = median (starts) * 1000.0;
    const auto stalledMs = median (stalled) * 1000.0;
    const auto refusedMs = median (refused) * 1000.0;

    state.counters["start_ms"] = startMs;
    state.counters["shutdown_ms"] = stalledMs;
    state.counters["shutdown_cpu_ms"] = median (stalledCpu) * 1000.0;
    state.counters["shutdown_refused_ms"] = refusedMs;
    state.counters["start_faults"] = median (startFaults);
    state.counters["shutdown_faults"] = median (stopFaults);
    state.counters["request_cost_ms"] = stalledMs - refusedMs;
    state.counters["ratio"] = (startMs + stalledMs) / juce::jmax (1.0e-9, startMs);
}

} // namespace

BENCHMARK (startUp)->Unit (benchmark::kMillisecond)->Iterations (21);
BENCHMARK (startUpAndShutDown)->Unit (benchmark::kMillisecond)->Iterations (11);
