#pragma once

// A script MIDI processor in a sine generator's MIDI processor chain, for
// the tests of the processor: the callbacks are set one by one (the body of
// each; onInit's text as it is), the generator is prepared for 44.1 kHz
// blocks of 512 samples, and every event that reaches the generator is
// noted. Script globals are read through the engine's root object (under
// the script lock).

#include "core/tree/midi/MidiProcessorChain.h"
#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/engine/Callback.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vantor::test
{

// Sets a callback of the processor: its body (onInit: the whole text).
inline void setScriptCallback (JavascriptMidiProcessor& script, int index, const juce::String& body)
{
    auto* d = script.getCallbackDocument (index);

    if (index == JavascriptMidiProcessor::onInit)
    {
        d->setTextNow (body);
        return;
    }

    d->setTextNow ("function " + d->getCallbackId().toString() + "(" + d->getParameterNames().joinIntoString (", ")
                   + ")\n{\n" + body + "\n}\n");
}

struct ScriptProcessorFixture
{
    ScriptProcessorFixture()
    {
        script = new JavascriptMidiProcessor (&mc, "Script");
        script->setOwnerSynth (&synth);
        synth.getMidiProcessorChain()->getHandler()->add (script, nullptr);
        synth.prepareToPlay (44100.0, 512);
        synth.onEvent = [this] (const VantorEvent& e) { reached.push_back (e); };
    }

    // Sets a callback: its body (onInit: the whole text).
    void setCallback (int index, const juce::String& body) { setScriptCallback (*script, index, body); }

    // Compiles and waits for the result on the message thread.
    JavascriptProcessor::SnippetResult compile()
    {
        std::optional<JavascriptProcessor::SnippetResult> result;
        script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
        EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); }));
        return result.value_or (JavascriptProcessor::SnippetResult (juce::Result::fail ("no result"), -1));
    }

    // A script global as a number (-1 when the engine does not hold it).
    // Read under the script lock: deferred callbacks write them on the
    // script thread.
    int global (const char* name)
    {
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
        auto* engine = script->getEngine();

        if (engine == nullptr || ! engine->getRootObject()->hasProperty (name))
            return -1;

        return (int) engine->getRootObject()->getProperty (name);
    }

    // Renders one block with the events and returns those that reached the
    // generator.
    std::vector<VantorEvent> render (std::initializer_list<VantorEvent> events, int numSamples = 512)
    {
        reached.clear();
        renderBlock (synth, numSamples, events);
        return reached;
    }

    ScriptTestController mc;
    SineSynth synth { &mc, "Sine", 8 };
    JavascriptMidiProcessor* script = nullptr;
    std::vector<VantorEvent> reached;
};

inline VantorEvent artificial (VantorEvent e)
{
    e.setArtificial();
    return e;
}

} // namespace vantor::test
