#pragma once

// A scripted synthesiser (8 voices, a voice killer in its gain chain) whose
// network "dsp" holds one node "m" of a path, prepared at 44.1 kHz and 512
// samples, with the events the modulation readers' tests send it.

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/modulators/ControlModulators.h"
#include "modules/modulators/NodalisVoiceKiller.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "nodes/generators/VantorModNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/InterpretedNode.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace nodalis::test
{

using ExtraMod = wrap::data<core::extra_mod, data::dynamic::displaybuffer>;
using PitchMod = wrap::data<core::pitch_mod, data::dynamic::displaybuffer>;
using GlobalMod = wrap::data<core::global_mod, data::dynamic::displaybuffer>;

inline vantor::VantorEvent noteOn (int note, int offset, std::uint16_t id = 1, int transpose = 0)
{
    vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, (std::uint8_t) note, 100, 1);
    e.setTimestamp (offset);
    e.setEventId (id);
    e.setTransposeAmount (transpose);
    return e;
}


// A scripted synthesiser of 8 voices in the root chain, prepared at
// 44.1 kHz and 512 samples, with a network "dsp" holding one node "m" of the
// path.
struct SynthNetwork
{
    // before runs once the synthesiser is in the tree, before the network
    // is built.
    explicit SynthNetwork (const juce::String& path, const std::function<void (SynthNetwork&)>& before = {})
    {
        synth = new vantor::JavascriptSynthesiser (&mc, "Synth", 8);
        mc.getRootChain()->getHandler()->add (synth, nullptr);

        // Voices play until the network ends them.
        auto* killer = new vantor::NodalisVoiceKiller (&mc, "Killer", synth->getVoiceAmount(), vantor::Modulation::GainMode);
        synth->getGainChain()->getHandler()->add (killer, nullptr);
        mc.getRootChain()->prepareToPlay (44100.0, 512);

        if (before)
            before (*this);

        synth->getCallbackDocument (vantor::JavascriptSynthesiser::onInit)->setTextNow ("const var dsp = Engine.createDspNetwork(\"dsp\");");
        std::optional<bool> ok;
        synth->compileScript ([&] (const vantor::JavascriptProcessor::SnippetResult& r) { ok = r.r.wasOk(); });
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ok.has_value(); })) << "the compilation's result";

        network = synth->getActiveNetwork();

        if (network != nullptr)
        {
            network->createAndAdd (path, "m", network->getId());
            synth->prepareToPlay (44100.0, 512);
        }

        vantor::test::startEngine (mc);
    }

    vantor::ControlModulator* addController (int chainIndex, int controller)
    {
        auto* m = new vantor::ControlModulator (&mc, "cc" + juce::String (controller), vantor::Modulation::GainMode);
        m->setAttribute (vantor::ControlModulator::ControllerNumber, (float) controller, vantor::dispatch::dontSendNotification);
        m->setAttribute (vantor::ControlModulator::SmoothTime, 0.0f, vantor::dispatch::dontSendNotification);
        dynamic_cast<vantor::ModulatorChain*> (synth->getChildProcessor (chainIndex))->getHandler()->add (m, nullptr);
        mc.getRootChain()->prepareToPlay (44100.0, 512);
        return m;
    }

    NodeBase* node() const { return network != nullptr ? network->getNodeForId ("m") : nullptr; }

    template <typename T>
    T& object() const { return *static_cast<T*> (dynamic_cast<InterpretedModNode&> (*node()).getOpaqueNode().getObjectPtr()); }

    juce::String error() const { return network->getErrorList().getErrorMessageForNode (node()); }

    // One block of the global modulator container (when there is one), then
    // of the synthesiser, with the same events.
    juce::AudioSampleBuffer render (std::initializer_list<vantor::VantorEvent> events = {})
    {
        if (container != nullptr)
            vantor::test::renderBlock (*container, 512, events);

        return vantor::test::renderBlock (*synth, 512, events);
    }

    vantor::ModulatorSynth* container = nullptr;

    vantor::test::ScriptTestController mc;
    vantor::JavascriptSynthesiser* synth = nullptr;
    DspNetwork* network = nullptr;
};

// The global modulator container that SynthNetwork's `before` adds to the
// root chain: child 0 a velocity modulator, child 1 (when asked for) a
// controller modulator without smoothing.
struct GlobalModulators
{
    vantor::GlobalModulatorContainer* container = nullptr;
    vantor::VelocityModulator* velocity = nullptr;
    vantor::ControlModulator* cc = nullptr;

    void addTo (SynthNetwork& f, bool withController = true)
    {
        container = new vantor::GlobalModulatorContainer (&f.mc, "GMC", 8);
        f.mc.getRootChain()->getHandler()->add (container, nullptr);
        f.container = container;

        velocity = new vantor::VelocityModulator (&f.mc, "Velocity", 8, vantor::Modulation::GainMode);
        container->getGlobalModulatorChain()->getHandler()->add (velocity, nullptr);

        if (withController)
        {
            cc = new vantor::ControlModulator (&f.mc, "CC", vantor::Modulation::GainMode);
            cc->setAttribute (vantor::ControlModulator::SmoothTime, 0.0f, vantor::dispatch::dontSendNotification);
            container->getGlobalModulatorChain()->getHandler()->add (cc, nullptr);
        }

        container->prepareToPlay (44100.0, 512);
    }
};

// Specs of 44.1 kHz and 512 samples, one channel, with the voice handler.
inline PrepareSpecs readerSpecs (VoiceHandler& handler)
{
    PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 512;
    specs.numChannels = 1;
    specs.voiceHandler = &handler;
    return specs;
}

inline vantor::VantorEvent controller (int number, int value)
{
    return vantor::VantorEvent (vantor::VantorEvent::Type::Controller, (std::uint8_t) number, (std::uint8_t) value, 1);
}

} // namespace nodalis::test
