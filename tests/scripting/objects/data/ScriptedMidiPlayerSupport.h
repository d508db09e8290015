#pragma once

// A sine generator in the root chain whose MIDI chain holds a script
// processor "Script" and, after it, a MIDI player "Player" (44.1 kHz, 512
// samples). The script's onInit usually fetches the player object as the
// global "mp"; tests call its methods as scripts do, read script globals
// under the script lock and render blocks on the calling thread.

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/midi/MidiPlayer.h"
#include "scripting/objects/data/ScriptedMidiPlayer.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vantor::test
{

// A sequence of one track in 4/4 with these notes (on tick, off tick, note).
struct NoteSpec
{
    double on, off;
    int number;
};

inline VantorMidiSequence::Ptr makePlayerSequence (double numBars, const std::vector<NoteSpec>& notes)
{
    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    auto track = std::make_unique<juce::MidiMessageSequence>();

    for (const auto& n : notes)
    {
        track->addEvent (juce::MidiMessage::noteOn (1, n.number, (std::uint8_t) 100), n.on);
        track->addEvent (juce::MidiMessage::noteOff (1, n.number), n.off);
    }

    track->updateMatchedPairs();
    s->createEmptyTrack();
    s->swapCurrentSequence (std::move (track));
    s->getTimeSignaturePtr()->numBars = numBars;
    return s;
}

struct PlayerScriptRig
{
    PlayerScriptRig()
    {
        synth = new SineSynth (&mc, "Sine", 8);
        mc.getMainSynthChain()->getHandler()->add (synth, nullptr);

        script = new JavascriptMidiProcessor (&mc, "Script");
        script->setOwnerSynth (synth);
        synth->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        player = new MidiPlayer (&mc, "Player");
        player->setOwnerSynth (synth);
        synth->getMidiProcessorChain()->getHandler()->add (player, nullptr);

        synth->prepareToPlay (44100.0, 512);
    }

    ~PlayerScriptRig() { pumpFor (20); }

    void setCallback (int index, const juce::String& body) { setScriptCallback (*script, index, body); }

    // Compiles onInit (and the callbacks set before) and waits for the result.
    bool compile (const juce::String& onInit)
    {
        setCallback (JavascriptMidiProcessor::onInit, onInit);
        std::optional<JavascriptProcessor::SnippetResult> result;
        script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
        EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation did not finish";

        if (! result.has_value() || ! result->r.wasOk())
        {
            ADD_FAILURE() << (result.has_value() ? result->r.getErrorMessage() : juce::String ("no result"));
            return false;
        }

        return true;
    }

    juce::var global (const char* name)
    {
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
        auto* engine = script->getEngine();
        return engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();
    }

    ScriptingObjects::ScriptedMidiPlayer* object (const char* name = "mp")
    {
        return dynamic_cast<ScriptingObjects::ScriptedMidiPlayer*> (global (name).getObject());
    }

    juce::var call (const char* method, std::initializer_list<juce::var> args = {})
    {
        auto* o = object();

        if (o == nullptr)
        {
            ADD_FAILURE() << "no MidiPlayer object";
            return {};
        }

        return callApiMethod (*o, method, args);
    }

    std::vector<VantorEvent> render (std::initializer_list<VantorEvent> events = {}, int numSamples = 512)
    {
        reached.clear();
        synth->onEvent = [this] (const VantorEvent& e) { reached.push_back (e); };
        renderBlock (*synth, numSamples, events);
        return reached;
    }

    ScriptTestController mc;
    SineSynth* synth = nullptr;
    JavascriptMidiProcessor* script = nullptr;
    MidiPlayer* player = nullptr;
    std::vector<VantorEvent> reached;
};

} // namespace vantor::test
