// The cost of one host block through the plug-in's processor, as the host
// calls it: an empty instrument (the splitter, the event conversion, the
// transport and the root chain with nothing to render) and the test tone
// (one generator with a held note). Sizes: the engine's own 512 samples,
// 100 samples (the delayed path that renders ahead and keeps the rest) and
// 4096 samples (split into engine blocks).

#include "tests/frontend/processor/ProcessorTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace vantor;

void runBlocks (benchmark::State& state, bool withTone)
{
    const auto blockSize = (int) state.range (0);

    auto processor = test::createProcessor();
    test::TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (44100.0, blockSize);

    if (withTone)
        test::addTestTone (*processor);

    test::HostBlock first (blockSize, 0.0f);

    if (withTone)
        first.noteOn (0, 69);

    processor->processBlock (first.audio, first.midi);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        audio.clear();
        processor->processBlock (audio, midi);
        playHead.position += blockSize;
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    if (withTone && audio.getMagnitude (0, blockSize) == 0.0f)
        state.SkipWithError ("the test tone did not play");

    // Items are samples: items per second / 44100 is how many times faster
    // than real time one instance renders.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void emptyBlock (benchmark::State& state) { runBlocks (state, false); }
void toneBlock (benchmark::State& state) { runBlocks (state, true); }

} // namespace

BENCHMARK (emptyBlock)->Arg (512)->Arg (100)->Arg (4096);
BENCHMARK (toneBlock)->Arg (512)->Arg (100)->Arg (4096);
