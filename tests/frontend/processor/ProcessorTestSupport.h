#pragma once

// Helpers for the tests of the plug-in processor: the processor built as the
// plug-in builds it (from the embedded project), a sound generator that
// records what the engine hands it, the test tone and a host play head.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantor::test
{

inline std::unique_ptr<FrontendProcessor> createProcessor()
{
    return std::unique_ptr<FrontendProcessor> (FrontendProcessor::create (EmbeddedProject::open()));
}

// The processor built as the plug-in builds it, from the embedded project
// with its preset tree changed first (an embedded-style preset).
inline std::unique_ptr<FrontendProcessor> createProcessorWithPreset (const std::function<void (juce::ValueTree& preset)>& edit)
{
    auto project = EmbeddedProject::open();
    edit (project.preset);
    return std::unique_ptr<FrontendProcessor> (FrontendProcessor::create (std::move (project)));
}

// The test bundle's generator and envelope types in a preset tree become the
// engine's own sine and simple envelope (for presets of tools/data played
// by the engine without the bundle's types).
inline void useEngineTypes (juce::ValueTree tree)
{
    if (tree["Type"].toString() == "TestSineSynth")
        tree.setProperty ("Type", "SineSynth", nullptr);

    if (tree["Type"].toString() == "TestEnvelope")
        tree.setProperty ("Type", "SimpleEnvelope", nullptr);

    for (auto child : tree)
        useEngineTypes (child);
}

// The product's processor without its interface script (the product's
// preset with an empty MIDI processor chain): for the tests that bring a
// front interface of their own, or need none.
inline std::unique_ptr<FrontendProcessor> createProcessorWithoutInterface()
{
    return createProcessorWithPreset ([] (juce::ValueTree& preset)
    {
        for (auto chain : preset.getChildWithName ("ChildProcessors"))
            if (chain["Type"].toString() == "MidiProcessorChain")
                chain.getChildWithName ("ChildProcessors").removeAllChildren (nullptr);
    });
}

// A generator without voices that records every block the root chain hands
// it (its length and its events) and writes a running sample count into
// both channels: sample k of everything it ever rendered holds k + 1, so a
// gap or a repeat in what reaches the host shows.
class RecordingSynth : public ModulatorSynth
{
public:
    struct Block
    {
        int numSamples = 0;
        std::vector<VantorEvent> events;
    };

    RecordingSynth (MainController* mc, const juce::String& id)
        : ModulatorSynth (mc, id, 1)
    {
        finaliseModulationChains();
    }

    juce::Identifier getType() const override { return juce::Identifier ("RecordingSynth"); }
    juce::String getDescription() const override { return "Records what the engine renders."; }

    void renderNextBlockWithModulators (juce::AudioSampleBuffer& out, const VantorEventBuffer& inputEvents) override
    {
        Block b;
        b.numSamples = out.getNumSamples();

        for (int i = 0; i < inputEvents.getNumUsed(); ++i)
            b.events.push_back (inputEvents.getEvent (i));

        blocks.push_back (b);

        for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
        {
            auto* d = out.getWritePointer (c);

            for (int i = 0; i < out.getNumSamples(); ++i)
                d[i] += (float) (rendered + i + 1);
        }

        rendered += out.getNumSamples();
    }

    std::vector<int> blockSizes() const
    {
        std::vector<int> sizes;

        for (const auto& b : blocks)
            sizes.push_back (b.numSamples);

        return sizes;
    }

    // The events of every recorded block that are not empty, in order.
    std::vector<VantorEvent> allEvents() const
    {
        std::vector<VantorEvent> all;

        for (const auto& b : blocks)
            all.insert (all.end(), b.events.begin(), b.events.end());

        return all;
    }

    std::vector<Block> blocks;
    int64_t rendered = 0;
};

// Adds a generator to the processor's root chain (as a module added at run
// time) and returns it.
template <class SynthType, class... Args>
SynthType& addGenerator (FrontendProcessor& p, Args&&... args)
{
    auto* synth = new SynthType (&p, std::forward<Args> (args)...);
    p.getRootChain()->getHandler()->add (synth, nullptr);
    return *synth;
}

// The test tone: the tests' sine generator, whose voices hold until their
// note-off.
inline SineSynth& addTestTone (FrontendProcessor& p)
{
    auto* synth = new SineSynth (&p, "Sine", 8);
    synth->addHoldEnvelope();
    p.getRootChain()->getHandler()->add (synth, nullptr);
    return *synth;
}

// A host transport at a fixed tempo; `answers` false makes it say nothing.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answers)
            return {};

        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        info.setPpqPosition ((double) position / sampleRate * bpm / 60.0);
        info.setIsPlaying (playing);
        return info;
    }

    bool answers = true;
    double bpm = 120.0;
    double sampleRate = 44100.0;
    juce::int64 position = 0;
    bool playing = true;
};

// One host block: `numSamples` of stereo audio (filled with a value that is
// not silence, as a host's buffer may hold anything) and its MIDI.
struct HostBlock
{
    explicit HostBlock (int numSamples, float fill = 0.5f) : audio (2, numSamples)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), fill, numSamples);
    }

    HostBlock& noteOn (int position, int note, int channel = 1)
    {
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), position);
        return *this;
    }

    HostBlock& noteOff (int position, int note, int channel = 1)
    {
        midi.addEvent (juce::MidiMessage::noteOff (channel, note), position);
        return *this;
    }

    bool isSilent() const
    {
        return audio.getMagnitude (0, audio.getNumSamples()) == 0.0f;
    }

    juce::AudioSampleBuffer audio;
    juce::MidiBuffer midi;
};

} // namespace vantor::test
