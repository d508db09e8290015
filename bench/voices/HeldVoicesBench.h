#pragma once

// The held-voices benchmarks (InstrumentVoicesBench.cpp, NetworkVoicesBench.cpp):
// a test preset of tools/data in the plug-in's processor with its
// generator's voice limit at the maximum, numVoices notes (0 ... 127 around
// the middle) held for a second past their attack, then host blocks of 512
// samples at 44.1 kHz rendered through the benchmark's measured function.
// The figure is the time per voice and sample frame ("perVoiceFrame");
// "voiceFrames" counts every voice-frame that function rendered in this
// process, which `bench/callgrind-voices` divides its instructions by;
// "checksum" is a 32-bit FNV-1a hash of the bits of the second rendered
// before the measurement (the same in every run), so that a change made for
// speed shows whether it changed what the voices render (exact with
// --benchmark_format=json).

#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>

namespace vantor::bench
{

struct HeldVoices
{
    const char* presetName;

    // The type id of the generator that plays the notes.
    const char* generatorType;

    // An error text when the built instrument is not the one measured.
    std::function<juce::String (ModulatorSynth&)> check;

    // The voices that hold the notes (beyond the generator's own count).
    std::function<bool (ModulatorSynth&, int numVoices)> allHeld;

    // The measured function (kept out of line by the benchmark).
    void (*render) (FrontendProcessor&, juce::AudioBuffer<float>&, juce::MidiBuffer&);

    std::atomic<double>& renderedVoiceFrames;
};

inline void runHeldVoices (benchmark::State& state, const HeldVoices& h)
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 44100.0;
    const auto numVoices = (int) state.range (0);

    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_BENCH_SOURCE_DIR).getChildFile ("tools/data").getChildFile (h.presetName);

    if (JsonTree::readFile (file, "Processor", preset).failed())
    {
        state.SkipWithError ("the test preset could not be read");
        return;
    }

    // Room for every note.
    preset.setProperty ("VoiceLimit", 256.0, nullptr);

    for (auto child : preset.getChildWithName ("ChildProcessors"))
        if (child.getProperty ("Type").toString() == h.generatorType)
            child.setProperty ("VoiceLimit", 256.0, nullptr);

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (sampleRate, blockSize);

    ModulatorSynth* synth = nullptr;
    auto* children = processor->getRootChain()->getHandler();

    for (int i = 0; i < children->getNumProcessors() && synth == nullptr; ++i)
        if (auto* s = dynamic_cast<ModulatorSynth*> (children->getProcessor (i)); s != nullptr && s->getType().toString() == h.generatorType)
            synth = s;

    if (synth == nullptr)
    {
        state.SkipWithError ("the test preset has no such generator");
        return;
    }

    if (const auto error = h.check ? h.check (*synth) : juce::String(); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    // The whole limit, whatever the global voice amount setting says.
    processor->setVoiceAmountMultiplier (1);
    synth->setVoiceLimit (256);

    // The notes, then a second past the attack so that every voice holds.
    test::HostBlock start (blockSize, 0.0f);

    for (int i = 0; i < numVoices; ++i)
        start.noteOn (0, (128 - numVoices) / 2 + i);

    processor->processBlock (start.audio, start.midi);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    uint32_t checksum = 2166136261u;

    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
    {
        audio.clear();
        processor->processBlock (audio, midi);

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            for (int s = 0; s < blockSize; ++s)
            {
                uint32_t bits;
                const float v = audio.getSample (c, s);
                std::memcpy (&bits, &v, sizeof (bits));
                checksum = (checksum ^ bits) * 16777619u;
            }
        }
    }

    if (synth->getNumActiveVoices() != numVoices || (h.allHeld && ! h.allHeld (*synth, numVoices)))
    {
        state.SkipWithError ("not every note holds a voice");
        return;
    }

    for (auto _ : state)
    {
        audio.clear();
        h.render (*processor, audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    const auto voiceFrames = (double) state.iterations() * blockSize * numVoices;
    h.renderedVoiceFrames.store (h.renderedVoiceFrames.load() + voiceFrames);

    state.counters["perVoiceFrame"] = benchmark::Counter (voiceFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voiceFrames"] = h.renderedVoiceFrames.load();
    state.counters["checksum"] = (double) checksum;
    state.SetItemsProcessed (state.iterations() * blockSize);
}

} // namespace vantor::bench
