// The start-up of a sampler instance of 128 sounds (the map of
// bench/BenchSamplerLibrary.h over a VLAC monolith of 16 samples, the
// sampler test preset in the plug-in's processor), as a host pays it: the
// processor made with the preset, prepared for blocks of 512 at 44.1 kHz,
// blocks rendered until the engine runs (the preloads of 2048 frames read by
// the loading thread) and then one more. Medians of wall and processor time
// ("median_ms", "median_cpu_ms").
//
// Beside it, baseline_ms: the same steps for a minimal sampler of the same
// shape, as a lean sampler plug-in (the "sfizz" figure of the issue's
// measurements) does them: a JUCE instrument of 256 voices whose 128 regions
// share the preloads of the 16 samples, each read once from the monolith
// through the VLAC reader (2048 stereo frames), prepared and one block
// rendered. ratio_to_baseline is the instance's median over it; first_ms
// and first_cpu_ms the run's first instance alone.
//
// samplerStartUpBesideAnother: the same while another instance of the same
// library lives (a host's project with the instrument on two tracks, or a
// second track added): the new instance's sounds view the preloads that the
// living one decoded (sampler/streaming/SharedPreloads.h) instead of
// decoding them again. Each timed instance is deleted before the next:
// in samplerStartUp the later ones view the decodes that the process keeps
// after the last sound let them go (within the register's bound), as the
// instances a host makes one after the other do.
//
// samplerStartUp is kept out of line (createSamplerInstance), so that a
// profile can count only the instance: valgrind --tool=callgrind
// --collect-atstart=no --toggle-collect='*createSamplerInstance*'. Under
// callgrind each instance's counts are a dump of their own (the first
// instance's font scan and new buffers apart from a later one's).

#include "bench/BenchSamplerLibrary.h"
#include "bench/BenchClocks.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "project/EmbeddedProject.h"
#include "sampler/module/ModulatorSampler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/StubAudioProcessor.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define CORVANE_BENCH_DUMP_PROFILE() CALLGRIND_DUMP_STATS
#else
 #define CORVANE_BENCH_DUMP_PROFILE()
#endif

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace
{

using namespace vantor;
using namespace vantor::bench;

// The minimal sampler: regions over shared preloads, voices that play them.
class MinimalSampler : public vantor::test::StubAudioProcessor
{
public:
    explicit MinimalSampler (const juce::File& monolith)
        : vantor::test::StubAudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        vlac::VantorLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (monolith.createInputStream().release(), true));

        if (reader == nullptr)
            return;

        for (int s = 0; s < numSamples; ++s)
        {
            auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, 2048);
            reader->read (buffer.get(), 0, 2048, (juce::int64) s * sampleLength, true, true);
            preloads.push_back (buffer);
        }

        for (int key = 0; key < 128; ++key)
            synth.addSound (new Region (key, preloads[(size_t) (key % numSamples)]));

        for (int i = 0; i < 256; ++i)
            synth.addVoice (new Voice());
    }

    bool isValid() const noexcept { return ! preloads.empty(); }

    const juce::String getName() const override { return "MinimalSampler"; }
    void prepareToPlay (double rate, int) override { synth.setCurrentPlaybackSampleRate (rate); }
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        synth.renderNextBlock (audio, midi, 0, audio.getNumSamples());
    }

private:
    struct Region : public juce::SynthesiserSound
    {
        Region (int k, std::shared_ptr<juce::AudioBuffer<float>> p) : key (k), preload (std::move (p)) {}
        bool appliesToNote (int note) override { return note == key; }
        bool appliesToChannel (int) override { return true; }

        const int key;
        const std::shared_ptr<juce::AudioBuffer<float>> preload;
    };

    struct Voice : public juce::SynthesiserVoice
    {
        bool canPlaySound (juce::SynthesiserSound* s) override { return dynamic_cast<Region*> (s) != nullptr; }
        void startNote (int, float, juce::SynthesiserSound* s, int) override
        {
            region = dynamic_cast<Region*> (s);
            position = 0;
        }
        void stopNote (float, bool) override { clearCurrentNote(); region = nullptr; }
        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}
        void renderNextBlock (juce::AudioBuffer<float>& out, int start, int num) override
        {
            if (region == nullptr)
                return;

            const auto& p = *region->preload;
            const auto n = juce::jmin (num, p.getNumSamples() - position);

            for (int c = 0; c < out.getNumChannels() && n > 0; ++c)
                out.addFrom (c, start, p, c % p.getNumChannels(), position, n);

            position += juce::jmax (0, n);
        }

        Region* region = nullptr;
        int position = 0;
    };

    std::vector<std::shared_ptr<juce::AudioBuffer<float>>> preloads;
    juce::Synthesiser synth;
};

// The instance made, prepared and rendered until its sampler is ready; null
// when it is not within 20,000 blocks.
__attribute__ ((noinline)) std::unique_ptr<FrontendProcessor> createSamplerInstance (const juce::ValueTree& preset)
{
    // The preset in place of the product's, whose copy is not made; the
    // instance's default preset is the harness's tree itself, as a host's
    // instance shares the process's product preset.
    auto project = EmbeddedProject::open (EmbeddedProject::PresetCopy::skipped);
    project.replacePreset (preset);
    auto processor = std::unique_ptr<FrontendProcessor> (FrontendProcessor::create (std::move (project)));
    processor->setVoiceAmountMultiplier (1);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    auto& guard = processor->getKillStateHandler();

    for (int i = 0; i < 20000 && guard.getState() != MainController::KillStateHandler::KillState::Running; ++i)
    {
        audio.clear();
        processor->processBlock (audio, midi);

        if (guard.getState() != MainController::KillStateHandler::KillState::Running)
            juce::Thread::yield();
    }

    if (guard.getState() != MainController::KillStateHandler::KillState::Running)
        return nullptr;

    audio.clear();
    processor->processBlock (audio, midi);
    return processor;
}

void measureSamplerStartUp (benchmark::State& state, bool besideAnother)
{
    const auto map = writeLibrary();
    const auto preset = map.isValid() ? samplerPreset (map) : juce::ValueTree();

    if (! preset.isValid())
    {
        state.SkipWithError ("the library or the test preset could not be made");
        return;
    }

    std::vector<double> wall, cpu, baseline;
    std::unique_ptr<FrontendProcessor> living;

    if (besideAnother && (living = createSamplerInstance (preset)) == nullptr)
    {
        state.SkipWithError ("the living instance did not get ready");
        return;
    }

    for (auto _ : state)
    {
        const auto w = wallSeconds();
        const auto c = processSeconds();
        auto processor = createSamplerInstance (preset);
        wall.push_back (wallSeconds() - w);
        cpu.push_back (processSeconds() - c);
        CORVANE_BENCH_DUMP_PROFILE();

        state.PauseTiming();

        auto* sampler = processor != nullptr ? dynamic_cast<ModulatorSampler*> (processor->getRootChain()->getChildSynth (0)) : nullptr;

        if (sampler == nullptr || sampler->getNumSounds() != 128)
        {
            state.SkipWithError ("the instance did not get ready with its 128 sounds");
            return;
        }

        processor.reset();

        const auto b = wallSeconds();
        MinimalSampler minimal (monolithFile());
        minimal.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        audio.clear();
        minimal.processBlock (audio, midi);
        baseline.push_back (wallSeconds() - b);

        if (! minimal.isValid())
        {
            state.SkipWithError ("the minimal sampler could not read the monolith");
            return;
        }

        state.ResumeTiming();
    }

    // The first instance of the run apart (in a process's first run: the
    // process's first instance, which makes what later ones find made).
    state.counters["first_ms"] = wall.empty() ? 0.0 : wall.front() * 1000.0;
    state.counters["first_cpu_ms"] = cpu.empty() ? 0.0 : cpu.front() * 1000.0;
    state.counters["median_ms"] = median (wall) * 1000.0;
    state.counters["median_cpu_ms"] = median (cpu) * 1000.0;
    state.counters["baseline_ms"] = median (baseline) * 1000.0;
    state.counters["ratio_to_baseline"] = median (wall) / juce::jmax (1.0e-9, median (baseline));
}

void samplerStartUp (benchmark::State& state)
{
    measureSamplerStartUp (state, false);
}

void samplerStartUpBesideAnother (benchmark::State& state)
{
    measureSamplerStartUp (state, true);
}

} // namespace

BENCHMARK (samplerStartUp)->Unit (benchmark::kMillisecond)->Iterations (11);
BENCHMARK (samplerStartUpBesideAnother)->Unit (benchmark::kMillisecond)->Iterations (11);
