// The cost of one network voice against one voice of the first instrument:
// the test preset tools/data/test-network-synth.json (the scripted
// synthesiser whose node network of oscillator, filter, AHDSR and voice
// manager renders each voice, ended through its voice killer) in the
// plug-in's processor, with 32 or 128 held voices (notes 0 ... 127),
// rendered in host blocks of 512 samples at 44.1 kHz exactly as
// InstrumentVoicesBench.cpp renders the first instrument. The figure is the
// time per voice and sample frame ("perVoiceFrame"); run with
// --benchmark_filter='instrumentVoices|networkVoices' for both, the target
// being at most 1.5 times the first instrument's.
//
// Under callgrind only renderHeldNetworkVoiceBlocks is counted:
// `bench/callgrind-voices network` prints the instructions per voice-frame
// of both and their ratio.

#include "frontend/FrontendProcessor.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/frontend/NetworkSynthSupport.h"
#include "tests/frontend/ProcessorTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace
{

using namespace vantor;

constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;

std::atomic<double> renderedNetworkVoiceFrames { 0.0 };

// The preset with room for every note.
juce::ValueTree networkPreset()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_BENCH_SOURCE_DIR).getChildFile ("tools/data").getChildFile (test::networksynth::presetName);

    if (JsonTree::readFile (file, "Processor", preset).failed())
        return {};

    preset.setProperty ("VoiceLimit", 256.0, nullptr);

    for (auto child : preset.getChildWithName ("ChildProcessors"))
        if (child.getProperty ("Type").toString() == "ScriptSynth")
            child.setProperty ("VoiceLimit", 256.0, nullptr);

    return preset;
}

} // namespace

// The measured part (kept out of line, callgrind counts inside it only).
__attribute__ ((noinline)) void renderHeldNetworkVoiceBlocks (FrontendProcessor& processor, juce::AudioBuffer<float>& audio,
                                                              juce::MidiBuffer& midi)
{
    processor.processBlock (audio, midi);
}

namespace
{

void networkVoices (benchmark::State& state)
{
    const auto numVoices = (int) state.range (0);
    const auto preset = networkPreset();

    if (! preset.isValid())
    {
        state.SkipWithError ("the test preset could not be read");
        return;
    }

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (sampleRate, blockSize);

    auto* synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), test::networksynth::synthId));

    if (synth == nullptr || synth->getActiveNetwork() == nullptr)
    {
        state.SkipWithError ("the test preset did not build its network");
        return;
    }

    processor->setVoiceAmountMultiplier (1);
    synth->setVoiceLimit (256);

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

    if (synth->getNumActiveVoices() != numVoices || synth->getActiveVoiceList().getNumActiveVoices() != numVoices)
    {
        state.SkipWithError ("not every note holds a network voice");
        return;
    }

    for (auto _ : state)
    {
        audio.clear();
        renderHeldNetworkVoiceBlocks (*processor, audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    const auto voiceFrames = (double) state.iterations() * blockSize * numVoices;
    renderedNetworkVoiceFrames.store (renderedNetworkVoiceFrames.load() + voiceFrames);

    state.counters["perVoiceFrame"] = benchmark::Counter (voiceFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voiceFrames"] = renderedNetworkVoiceFrames.load();
    state.SetItemsProcessed (state.iterations() * blockSize);
}

} // namespace

BENCHMARK (networkVoices)->Arg (32)->Arg (128)->Unit (benchmark::kMicrosecond);
