#pragma once

// A scripted MIDI processor for the tests of the Synth object: it binds its
// Message object to each event it handles (as the script processor does
// before a callback), names the event as its current one and runs the
// test's callback, which calls Synth methods through the object's method
// table as scripts do. It sits in the MIDI chain of a sine generator of a
// root chain prepared at 48 kHz and 512 samples; blocks are run through that
// chain alone, on a thread that the controller counts as an audio thread or
// on the calling thread.

#include "core/tree/midi/MidiProcessorChain.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "ui/infrastructure/audio/EventIdHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

namespace vantor::test
{

class SynthTestModule : public JavascriptMidiProcessor
{
public:
    SynthTestModule (MainController* mc, const juce::String& id = "Script")
        : JavascriptMidiProcessor (mc, id)
    {
    }

    juce::Identifier getType() const override { return "SynthTestModule"; }
    juce::String getDescription() const override { return "A script processor for the Synth tests."; }

    // What registering the script objects does, with the generator that
    // holds the module.
    void makeObjects (ModulatorSynth* owner)
    {
        message = new ScriptingApi::Message (this);
        synth = new ScriptingApi::Synth (this, message.get(), owner);
    }

    void processEvent (VantorEvent& e) override
    {
        ScopedCurrentEvent current (*this, e);
        message->setCurrentEvent (e);

        if (onEvent)
            onEvent (e);

        message->clearCurrentEvent();
    }

    // A script call of a Synth method (bound by name and argument count).
    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*synth, name, args); }

    ScriptingApi::Message::Ptr message;
    ScriptingApi::Synth::Ptr synth;
    std::function<void (VantorEvent&)> onEvent;
};

struct SynthRig
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    SynthRig()
    {
        startEngine (mc);
        root.prepareToPlay (rate, blockSize);
        sine = &mc.addSine ("Sine", 4);
        module = new SynthTestModule (&mc);
        chain().getHandler()->add (module, nullptr);
        module->makeObjects (sine);
    }

    MidiProcessorChain& chain() { return *sine->getMidiProcessorChain(); }
    EventIdHandler& ids() { return mc.getEventIdHandler(); }
    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return module->call (name, args); }

    // Runs work on a thread that the controller counts as an audio thread.
    void onAudioThread (const std::function<void()>& work)
    {
        std::thread audio ([&]
        {
            mc.getKillStateHandler().registerAudioThread();
            work();
        });
        audio.join();
    }

    // One block of the chain with these events, on an audio thread.
    VantorEventBuffer renderBlock (std::initializer_list<VantorEvent> events = {}, int numSamples = blockSize)
    {
        VantorEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        onAudioThread ([&] { chain().renderNextEventBuffer (b, numSamples); });
        return b;
    }

    // The events of a buffer, in order.
    static std::vector<VantorEvent> eventsOf (const VantorEventBuffer& b)
    {
        std::vector<VantorEvent> v;

        for (int i = 0; i < b.getNumUsed(); ++i)
            v.push_back (b.getEvent (i));

        return v;
    }

    // The delayed (artificial) events of the chain.
    std::vector<VantorEvent> delayed() { return eventsOf (chain().getFutureEventBuffer()); }

    RootTestController mc;
    ModulatorSynthChain& root = mc.getRoot();
    SineSynth* sine = nullptr;
    SynthTestModule* module = nullptr;
};

inline VantorEvent playedNoteOn (int note, int timestamp, std::uint16_t id = 1)
{
    return noteOnAt (note, id, timestamp);
}

} // namespace vantor::test
