#pragma once

// What the real-time cases of every area share: the engine headers they
// play, the counting fixture (tests/support/counting/RealTimeCounting.h) and the
// helpers that render a processor's blocks on a counting thread.

#include "core/tree/HotswappableProcessor.h"
#include "frontend/processor/AudioRendererBase.h"
#include "nodes/analyse/AnalyserNodes.h"
#include "nodes/control/FileAnalyser.h"
#include "nodes/convolution/MultithreadedConvolver.h"
#include "tests/nodes/convolution/ConvolverTestSupport.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/network/NodeProfiler.h"
#include "nodes/generators/Recorder.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "ui/data/SliderPackData.h"
#include "ui/editors/TableEditor.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/editors/SliderPack.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/filters/CurveEq.h"
#include "modules/effects/filters/HarmonicFilter.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/shapers/SaturatorEffect.h"
#include "modules/effects/routing/SendEffect.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/StereoEffect.h"
#include "modules/effects/filters/PolyFilterEffect.h"
#include "modules/effects/shapers/PolyshapeFX.h"
#include "modules/effects/shapers/ShapeFX.h"
#include "modules/generators/AudioLooper.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/generators/ModulatorSynthGroup.h"
#include "modules/generators/WaveSynth.h"
#include "modules/generators/WavetableSynth.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/midi/hardcoded/Arpeggiator.h"
#include "modules/hardcoded/HardcodedSwappableEffect.h"
#include "tests/bundle/TestProjectLibrary.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "ui/views/displays/AhdsrGraph.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/views/displays/WaterfallComponent.h"
#include "ui/views/displays/Plotter.h"
#include "ui/floating/midi/MPEPanel.h"
#include "ui/floating/midi/MidiLearnPanel.h"
#include "modules/modulators/EventDataModulators.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/processor/CustomAutomationParameter.h"
#include "tests/frontend/presets/CustomAutomationTestSupport.h"
#include "tests/support/StubAudioProcessor.h"
#include "modules/modulators/MpeModulator.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/StandardErrorEcho.h"
#include "ui/lookandfeel/TempoListener.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "sampler/streaming/VlacMonolithInfo.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/sampler/streaming/VoiceTestSupport.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/frontend/processor/ScriptedParameterSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"
#include "tests/nodes/graph/InterpretedTestSupport.h"
#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/containers/BlockContainers.h"
#include "nodes/containers/CloneNode.h"
#include "nodes/containers/OversamplingContainers.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/files/TestImpulseFile.h"
#include "tests/support/TestSupport.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/ModulatorSamplerVoice.h"
#include "sampler/module/MultiMicModulatorSamplerVoice.h"
#include "ui/views/audio/SamplerSoundWaveform.h"
#include "sampler/module/PlayFromPurger.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/lockfree/SpinLock.h"
#include "ui/keyboard/CustomKeyboard.h"
#include "ui/keyboard/MPEKeyboard.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/objects/handlers/ScriptErrorHandler.h"
#include "scripting/objects/analysis/ScriptFFT.h"
#include "scripting/processors/ScriptErrorReporter.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/dsp/DspFactory.h"
#include "scripting/dsp/DspInstance.h"
#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/scripting/api/TransportTestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <iterator>
#include <thread>
#include <tuple>
#include <vector>
#include "tests/support/counting/RealTimeCounting.h"

namespace vantor
{
namespace
{

using test::blockingLockCalls;
using test::spinLockWaits;
using test::spinLockProbeInstalled;

using test::HostBlock;

using test::ScopedCounting;

// Plays one round on a fresh thread (its first job in the loading pool's
// queue makes its place there), then the given rounds on another one while
// their heap operations and blocking lock calls are counted.
struct StreamingCounts
{
    float peak = 0.0f;
    long long heap = 0, locks = 0;
    long long readerLocks = 0; // of the locks, entries of read-write locks as a reader
};

inline StreamingCounts countStreamingRounds (const std::function<float (int)>& play, int rounds)
{
    StreamingCounts c;
    std::thread warmUp ([&] { play (1); });
    warmUp.join();

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    const auto readers = test::readerLockCalls.load();
    std::thread counted ([&] { c.peak = play (rounds); });
    counted.join();

    c.readerLocks = (long long) (test::readerLockCalls.load() - readers);

    c.heap = (long long) (test::getHeapOperationCount() - heap);
    c.locks = (long long) (blockingLockCalls.load() - locks);
    return c;
}

// Rounds of 40 blocks of 512 samples: a note starts every eight blocks and
// ends five blocks later, each block rendered while counting heap and lock
// calls, after the voices' pending loads are done. With moving keys the
// notes go between the root (60) and the top key (96), otherwise all are
// 60. Returns the peak of channel 0.
inline std::function<float (int)> makeSamplerNoteRounds (ModulatorSampler& sampler, bool movingKeys)
{
    return [&sampler, movingKeys] (int rounds)
    {
        juce::AudioSampleBuffer out (2, 512);
        VantorEventBuffer events;

        const auto loadsPending = [&]
        {
            for (int i = 0; i < sampler.getNumVoices(); ++i)
                if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (sampler.getVoiceUnlocked (i)); v->getStreamingVoice().getLoader().isLoadPending())
                    return true;

            return false;
        };

        auto sounding = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (int block = 0; block < 40; ++block)
            {
                test::waitFor ([&] { return ! loadsPending(); });

                events.clear();
                const auto id = (std::uint16_t) (round * 100 + block + 1);
                const auto key = [&] (int startBlock)
                {
                    constexpr int keys[] = { 60, 96, 67, 96, 84 };
                    return movingKeys ? keys[startBlock / 8] : 60;
                };

                if (block % 8 == 0)
                    events.addEvent (test::noteOnAt (key (block), id, 0));
                else if (block % 8 == 5)
                    events.addEvent (test::noteOffAt (key (block - 5), (std::uint16_t) (id - 5), 0));

                out.clear();
                ScopedCounting counting;
                sampler.renderNextBlockWithModulators (out, events);
                sounding = juce::jmax (sounding, out.getMagnitude (0, 512));
            }
        }

        return sounding;
    };
}

// A test preset of tools/data in a processor prepared for blocks of 512
// samples at 44.1 kHz.
inline std::unique_ptr<FrontendProcessor> processorWithDataPreset (const char* name)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);
    return processor;
}

// n host blocks, block i of sizeOf (i) samples with the notes addNotes puts
// into it.
inline std::vector<std::unique_ptr<HostBlock>> hostBlocksSized (int n, const std::function<int (int)>& sizeOf,
                                                                const std::function<void (int, HostBlock&)>& addNotes)
{
    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < n; ++i)
    {
        auto b = std::make_unique<HostBlock> (sizeOf (i), 0.0f);
        addNotes (i, *b);
        blocks.push_back (std::move (b));
    }

    return blocks;
}

// n host blocks of 512 or 37 + 9 i samples, with the notes addNotes puts
// into block i.
inline std::vector<std::unique_ptr<HostBlock>> hostBlocksOfManySizes (int n, const std::function<void (int, HostBlock&)>& addNotes)
{
    return hostBlocksSized (n, [] (int i) { return i % 4 == 0 ? 512 : 37 + 9 * i; }, addNotes);
}

// The peak over all channels of the rendered blocks.
inline float peakOf (const std::vector<std::unique_ptr<HostBlock>>& blocks)
{
    float peak = 0.0f;

    for (const auto& b : blocks)
        peak = juce::jmax (peak, b->audio.getMagnitude (0, b->audio.getNumSamples()));

    return peak;
}

// Plays the blocks on a rendering thread of their own: before block i,
// `between (i)` runs outside the counted scope, `inside (i)` in it just
// before the block. The peak of channel 0 and what the counted scopes saw.
struct CountedPlay
{
    float peak = 0.0f;
    long long heap = 0, locks = 0;
};

inline CountedPlay playCounted (FrontendProcessor& processor, std::vector<std::unique_ptr<HostBlock>>& blocks,
                         const std::function<void (size_t)>& between, const std::function<void (size_t)>& inside)
{
    CountedPlay result;
    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread host ([&]
    {
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            between (i);

            {
                ScopedCounting counting;
                inside (i);
                processor.processBlock (blocks[i]->audio, blocks[i]->midi);
            }

            result.peak = juce::jmax (result.peak, blocks[i]->audio.getMagnitude (0, blocks[i]->audio.getNumSamples()));
        }
    });

    host.join();
    result.heap = (long long) (test::getHeapOperationCount() - heap);
    result.locks = (long long) (blockingLockCalls.load() - locks);
    return result;
}

// A preset of tools/data played by the engine's own sine and simple
// envelope in place of the test bundle's sine and hold envelope, prepared
// at 44.1 kHz and 512 samples.
inline auto processorWithEngineTypes (const char* name)
{
    juce::ValueTree tree;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);
    EXPECT_TRUE (JsonTree::readFile (file, "Processor", tree).wasOk()) << name;

    test::useEngineTypes (tree);
    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = tree; });
    processor->prepareToPlay (44100.0, 512);
    return processor;
}

// Plays the blocks counted on a thread of its own, 2 ms apart, while this
// (the message) thread runs its loop so that the displays refresh
// meanwhile; waits at most 60 s. `finished` tells whether every block was
// played in that time.
inline CountedPlay playCountedWhileTheDisplaysRefresh (FrontendProcessor& processor, std::vector<std::unique_ptr<HostBlock>>& blocks,
                                                bool& finished)
{
    std::atomic<bool> done { false };
    CountedPlay result;
    std::thread host ([&]
    {
        result = playCounted (processor, blocks, [] (size_t) { std::this_thread::sleep_for (std::chrono::milliseconds (2)); },
                              [] (size_t) {});
        done = true;
    });

    const test::Deadline deadline (60000);

    while (! done.load() && ! deadline.hasPassed())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();
    finished = done.load();
    return result;
}

// Between the blocks: the effect bypassed before block 60 and on again
// before block 90, so that its soft-bypass fade runs out inside the
// rendering, which clears its tail.
inline std::function<void (size_t)> bypassedForAWhile (Processor* effect)
{
    return [effect] (size_t i)
    {
        if (i == 60 || i == 90)
            effect->setBypassed (i == 60, dispatch::dontSendNotification);
    };
}

// Block i of a preset's notes: a note of 60 ... 64 a quarter into every
// tenth block, a 48 five blocks later, both released three blocks after.
inline void addOverlappingNotes (int i, HostBlock& b)
{
    if (i % 10 == 0)
        b.noteOn (b.audio.getNumSamples() / 4, 60 + (i / 10) % 5);

    if (i % 10 == 5)
        b.noteOn (0, 48);

    if (i % 10 == 8)
    {
        b.noteOff (0, 60 + (i / 10) % 5);
        b.noteOff (0, 48);
    }
}

// The test name of a row of a case table: the row's `name`.
struct CaseName
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& c) const
    {
        return c.param.name;
    }
};

inline int countOf (const juce::String& text, const juce::String& part)
{
    int n = 0;

    for (auto i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
        ++n;

    return n;
}

// A sine generator with a script MIDI processor in its MIDI chain, the
// processor's callbacks given as (callback, body) pairs; compile() compiles
// and starts the engine, play() renders rounds of the given blocks on the
// calling thread (registered as an audio thread) under counting and answers
// the peak.
struct ScriptedSine
{
    ScriptedSine()
    {
        synth.addHoldEnvelope();
        script = new JavascriptMidiProcessor (&mc, "Script");
        script->setOwnerSynth (&synth);
        synth.getMidiProcessorChain()->getHandler()->add (script, nullptr);
        synth.prepareToPlay (44100.0, 512);
    }

    void setCallback (int callback, const char* name, const juce::String& body)
    {
        script->getCallbackDocument (callback)->setTextNow ("function " + juce::String (name) + "()\n{\n" + body + "}\n");
    }

    bool compile()
    {
        std::atomic<bool> compiled { false };
        script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });

        if (! test::pumpUntil ([&] { return compiled.load(); }))
            return false;

        test::startEngine (mc);
        return true;
    }

    float play (std::vector<VantorEventBuffer>& blocks, int rounds)
    {
        mc.getKillStateHandler().registerAudioThread();
        auto peak = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (auto& b : blocks)
            {
                ScopedCounting counting;
                out.clear();
                synth.renderNextBlockWithModulators (out, b);
                peak = juce::jmax (peak, out.getMagnitude (0, 512));
            }
        }

        return peak;
    }

    test::ScriptTestController mc;
    test::SineSynth synth { &mc, "Sine", 8 };
    JavascriptMidiProcessor* script = nullptr;
    juce::AudioSampleBuffer out { 2, 512 };
};

} // namespace
} // namespace vantor
