// The cost of one FM voice of the synthesiser group: the test preset
// tools/data/test-synthgroup-fm.json (a sine carrier and a sine modulator in
// a group, FM on) in the plug-in's processor, one note held, rendered in host
// blocks of 512 samples at 44.1 kHz; beside it the same two sines as plain
// generators of the root chain (one note each, each with the group's
// envelope). Both run in the same benchmark; "fmOverPlain" is the time of
// the FM voice over the time of the two plain voices together.

#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using namespace vantor;

constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;

juce::ValueTree readPreset (const char* name)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_BENCH_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);

    if (JsonTree::readFile (file, "Processor", preset).failed())
        return {};

    return preset;
}

juce::ValueTree childProcessors (juce::ValueTree v) { return v.getChildWithName ("ChildProcessors"); }

// The FM preset's two sines moved to the root chain, each with the group's
// envelope in its gain chain and the modulator's pitch kept.
juce::ValueTree plainPreset (const juce::ValueTree& fm)
{
    auto plain = fm.createCopy();
    auto rootChildren = childProcessors (plain);
    auto group = rootChildren.getChild (rootChildren.getNumChildren() - 1);
    const auto envelope = childProcessors (childProcessors (group).getChild (1)).getChild (0);

    rootChildren.removeChild (group, nullptr);

    auto groupChildren = childProcessors (group);

    for (int i = 6; i < groupChildren.getNumChildren(); ++i)
    {
        auto sine = groupChildren.getChild (i).createCopy();
        childProcessors (childProcessors (sine).getChild (1)).appendChild (envelope.createCopy(), nullptr);
        rootChildren.appendChild (sine, nullptr);
    }

    return plain;
}

double secondsPerBlock (FrontendProcessor& p, juce::AudioBuffer<float>& audio, int numBlocks)
{
    juce::MidiBuffer none;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < numBlocks; ++i)
        p.processBlock (audio, none);

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / numBlocks;
}

std::unique_ptr<FrontendProcessor> startNote (const juce::ValueTree& preset, juce::AudioBuffer<float>& audio)
{
    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    processor->processBlock (audio, note);
    return processor;
}

void synthGroupFmVoice (benchmark::State& state)
{
    const auto fm = readPreset ("test-synthgroup-fm.json");

    if (! fm.isValid())
    {
        state.SkipWithError ("the FM preset could not be read");
        return;
    }

    juce::AudioBuffer<float> audio (2, blockSize);
    auto fmProcessor = startNote (fm, audio);
    auto plainProcessor = startNote (plainPreset (fm), audio);

    if (fmProcessor->getRootChain()->getNumActiveVoices() != 2 || plainProcessor->getRootChain()->getNumActiveVoices() != 2)
    {
        state.SkipWithError ("the notes did not start their voices");
        return;
    }

    double fmSeconds = 0.0, plainSeconds = 0.0;
    constexpr int blocksPerRound = 64;

    for (auto _ : state)
    {
        fmSeconds += secondsPerBlock (*fmProcessor, audio, blocksPerRound);
        plainSeconds += secondsPerBlock (*plainProcessor, audio, blocksPerRound);
    }

    const auto rounds = (double) state.iterations();
    state.counters["fmBlockUs"] = fmSeconds / rounds * 1.0e6;
    state.counters["plainBlockUs"] = plainSeconds / rounds * 1.0e6;
    state.counters["fmOverPlain"] = plainSeconds > 0.0 ? fmSeconds / plainSeconds : 0.0;
}

} // namespace

BENCHMARK (synthGroupFmVoice)->Unit (benchmark::kMicrosecond);
