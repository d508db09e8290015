// The cost of one streaming voice of the sampler: a sampler in the plug-in's
// processor plays a VLAC monolith (16 stereo samples of two seconds, 16-bit,
// written into a library that the sample link names) with 32 or 128 held
// notes, one sound per key at its own root, looped, streamed from a
// 2048-sample preload through 4096-sample buffers, rendered in host blocks
// of 512 samples at 44.1 kHz. The figure is the time per voice and sample
// frame ("perVoiceFrame"); the time the loading thread needs between blocks
// is not counted (the block waits for it outside the measurement).
//
// Under callgrind only renderHeldSamplerBlocks is counted, so that the
// instructions per voice-frame compare with other sampler engines measured
// the same way: `bench/callgrind-voices sampler` runs it and prints them
// (README.md). "voiceFrames" is the number of voice-frames that function
// rendered in this process, for that division.

#include "core/files/FrontendHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/ModulatorSamplerVoice.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "bench/BenchSamplerLibrary.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

using namespace vantor;
using namespace vantor::bench;

std::atomic<double> renderedSamplerVoiceFrames { 0.0 };

bool loadsPending (ModulatorSampler& sampler)
{
    for (int i = 0; i < sampler.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (sampler.getVoiceUnlocked (i)); v != nullptr && v->getStreamingVoice().getLoader().isLoadPending())
            return true;

    return false;
}

void waitForLoads (ModulatorSampler& sampler)
{
    while (loadsPending (sampler))
        std::this_thread::yield();
}

} // namespace

// The measured part: one host block with the voices held (kept out of line,
// callgrind counts inside it only).
__attribute__ ((noinline)) void renderHeldSamplerBlocks (FrontendProcessor& processor, juce::AudioBuffer<float>& audio,
                                                         juce::MidiBuffer& midi)
{
    processor.processBlock (audio, midi);
}

namespace
{

void samplerVoices (benchmark::State& state)
{
    const auto numVoices = (int) state.range (0);
    const auto map = writeLibrary();

    if (! map.isValid())
    {
        state.SkipWithError ("the monolith could not be written");
        return;
    }

    const auto preset = samplerPreset (map);

    if (! preset.isValid())
    {
        state.SkipWithError ("the test preset could not be read");
        return;
    }

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->setVoiceAmountMultiplier (1);
    processor->prepareToPlay (sampleRate, blockSize);
    auto* sampler = dynamic_cast<ModulatorSampler*> (processor->getRootChain()->getChildSynth (0));

    if (sampler == nullptr)
    {
        state.SkipWithError ("the test preset did not build its sampler");
        return;
    }

    sampler->setVoiceLimit (256);

    if (sampler->getNumSounds() != 128)
    {
        state.SkipWithError ("the monolith's map did not load");
        return;
    }

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;

    // The preloads are read on the loading thread while the engine holds
    // its audio: blocks until it runs.
    auto& guard = processor->getKillStateHandler();

    for (int i = 0; i < 20000 && guard.getState() != MainController::KillStateHandler::KillState::Running; ++i)
    {
        audio.clear();
        processor->processBlock (audio, midi);
        juce::Thread::sleep (1);
    }

    // The notes, then a second so that every voice streams.
    test::HostBlock start (blockSize, 0.0f);

    for (int i = 0; i < numVoices; ++i)
        start.noteOn (0, (128 - numVoices) / 2 + i);

    processor->processBlock (start.audio, start.midi);

    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
    {
        waitForLoads (*sampler);
        audio.clear();
        processor->processBlock (audio, midi);
    }

    if (sampler->getNumActiveVoices() != numVoices)
    {
        state.SkipWithError ("not every note holds a voice");
        return;
    }

    for (auto _ : state)
    {
        if (loadsPending (*sampler))
        {
            state.PauseTiming();
            waitForLoads (*sampler);
            state.ResumeTiming();
        }

        audio.clear();
        renderHeldSamplerBlocks (*processor, audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    if (sampler->getNumActiveVoices() != numVoices)
        state.SkipWithError ("voices ended while they were measured");

    const auto voiceFrames = (double) state.iterations() * blockSize * numVoices;
    renderedSamplerVoiceFrames.store (renderedSamplerVoiceFrames.load() + voiceFrames);

    state.counters["perVoiceFrame"] = benchmark::Counter (voiceFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voiceFrames"] = renderedSamplerVoiceFrames.load();
    state.SetItemsProcessed (state.iterations() * blockSize);
}

} // namespace

BENCHMARK (samplerVoices)->Arg (32)->Arg (128)->Unit (benchmark::kMicrosecond);
