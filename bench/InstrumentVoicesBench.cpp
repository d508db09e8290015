// The cost of one voice of the first instrument: the test preset
// tools/data/test-wave-filter-gain.json (the waveform generator with its
// AHDSR, the polyphonic filter and the simple gain) in the plug-in's
// processor, with 32 or 128 held voices (notes 0 ... 127), rendered in host
// blocks of 512 samples at 44.1 kHz. The figure is the time per voice and
// sample frame ("perVoiceFrame").
//
// Under callgrind only renderHeldVoiceBlocks is counted, so that the
// instructions per voice-frame compare with other sampler engines measured
// the same way: `bench/callgrind-voices` runs it and prints them
// (README.md). "voiceFrames" is the number of voice-frames that function
// rendered in this process, for that division.

#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace
{

using namespace vantor;

constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;

// Every voice-frame renderHeldVoiceBlocks rendered in this process.
std::atomic<double> renderedVoiceFrames { 0.0 };

// The preset with room for every note: the generator's voice limit at its
// maximum.
juce::ValueTree instrumentPreset()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_BENCH_SOURCE_DIR).getChildFile ("tools/data/test-wave-filter-gain.json");

    if (JsonTree::readFile (file, "Processor", preset).failed())
        return {};

    preset.setProperty ("VoiceLimit", 256.0, nullptr);

    for (auto child : preset.getChildWithName ("ChildProcessors"))
        if (child.getProperty ("Type").toString() == "WaveSynth")
            child.setProperty ("VoiceLimit", 256.0, nullptr);

    return preset;
}

} // namespace

// The measured part: one host block with the voices held (kept out of line,
// callgrind counts inside it only).
__attribute__ ((noinline)) void renderHeldVoiceBlocks (FrontendProcessor& processor, juce::AudioBuffer<float>& audio,
                                                       juce::MidiBuffer& midi)
{
    processor.processBlock (audio, midi);
}

namespace
{

void instrumentVoices (benchmark::State& state)
{
    const auto numVoices = (int) state.range (0);
    const auto preset = instrumentPreset();

    if (! preset.isValid())
    {
        state.SkipWithError ("the test preset could not be read");
        return;
    }

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (sampleRate, blockSize);

    auto* wave = dynamic_cast<ModulatorSynth*> (processor->getRootChain()->getHandler()->getProcessor (0));

    if (wave == nullptr || wave->getEffectChain()->getHandler()->getNumProcessors() != 2)
    {
        state.SkipWithError ("the test preset did not build its instrument");
        return;
    }

    // The whole limit, whatever the global voice amount setting says.
    processor->setVoiceAmountMultiplier (1);
    wave->setVoiceLimit (256);

    // The notes, then a second past the attack so that every voice holds.
    test::HostBlock start (blockSize, 0.0f);

    for (int i = 0; i < numVoices; ++i)
        start.noteOn (0, (128 - numVoices) / 2 + i);

    processor->processBlock (start.audio, start.midi);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
    {
        audio.clear();
        processor->processBlock (audio, midi);
    }

    if (wave->getNumActiveVoices() != numVoices)
    {
        state.SkipWithError ("not every note holds a voice");
        return;
    }

    for (auto _ : state)
    {
        audio.clear();
        renderHeldVoiceBlocks (*processor, audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    const auto voiceFrames = (double) state.iterations() * blockSize * numVoices;
    renderedVoiceFrames.store (renderedVoiceFrames.load() + voiceFrames);

    state.counters["perVoiceFrame"] = benchmark::Counter (voiceFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voiceFrames"] = renderedVoiceFrames.load();
    state.SetItemsProcessed (state.iterations() * blockSize);
}

} // namespace

BENCHMARK (instrumentVoices)->Arg (32)->Arg (128)->Unit (benchmark::kMicrosecond);
