#pragma once

// The product's processor (without its own interface) with an interface
// script in the root chain and test tones "Sine" and "Sine2" below it, for
// the script objects that take over engine services: the error, MIDI
// automation and macro handlers. The fixture compiles onInit (and, when
// given, onNoteOn), runs code and evaluates expressions in the compiled
// script under the script lock, and waits for script globals.

#include "core/tree/midi/MidiProcessorChain.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace vantor::test
{

// Waits, without running the message loop, for a flag another thread sets;
// false after the deadline.
inline bool waitOn (const std::atomic<bool>& flag, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! flag.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

struct ScriptHandlerInstance
{
    explicit ScriptHandlerInstance (const juce::String& onInit, const juce::String& onNoteOn = {})
    {
        addTestTone (*processor);
        second = &addGenerator<SineSynth> (*processor, "Sine2", 8);

        auto* root = processor->getRootChain();
        script = new JavascriptMidiProcessor (processor.get(), "Interface");
        script->setOwnerSynth (root);
        root->getMidiProcessorChain()->getHandler()->add (script, nullptr);
        script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (onInit);

        if (onNoteOn.isNotEmpty())
            script->getCallbackDocument (JavascriptMidiProcessor::onNoteOn)->setTextNow (onNoteOn);

        std::optional<JavascriptProcessor::SnippetResult> compiled;
        script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled.emplace (r); });
        EXPECT_TRUE (pumpUntil ([&] { return compiled.has_value(); })) << "the compilation of the interface script";
        EXPECT_TRUE (compiled.has_value() && compiled->r.wasOk()) << (compiled.has_value() ? compiled->r.getErrorMessage() : juce::String());
    }

    juce::Result run (const juce::String& code)
    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        auto* engine = script->getEngine();
        return engine != nullptr ? engine->executeCode (code, false) : juce::Result::fail ("not compiled");
    }

    void runOk (const juce::String& code)
    {
        const auto r = run (code);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression)
    {
        runOk ("var evalResult = " + expression + ";");
        return global ("evalResult");
    }

    // A copy of a global of plain values, taken under the script lock.
    juce::var global (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        auto* engine = script->getEngine();
        const auto v = engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();

        // Objects and arrays as copies (the script thread may change them);
        // plain values as they are.
        if (v.isObject() || v.isArray())
            return juce::JSON::parse (juce::JSON::toString (v, true));

        return v;
    }

    juce::String json (const char* name) { return juce::JSON::toString (global (name), true); }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000) { return pumpUntil (condition, timeoutMs); }

    std::unique_ptr<FrontendProcessor> processor = createProcessorWithoutInterface();
    SineSynth* second = nullptr;
    JavascriptMidiProcessor* script = nullptr;
};

// Holds the script lock on another thread, as a compilation does, and after
// 200 ms has a third thread `add` a listener to the broadcaster whose
// delivery `deliver` starts on this, the message, thread. True when the
// addition finished while the script lock was still held, that is, when the
// delivery did not wait for the script lock under its listener lock (if it
// did, the script lock is let go after 3 s, which ends the wait).
inline bool addsAListenerWhileADeliveryRuns (ScriptHandlerInstance& f, const std::function<void()>& add,
                                             const std::function<void()>& deliver)
{
    std::atomic<bool> held { false }, added { false }, addedWhileHeld { false };
    std::thread adder;

    std::thread compilation ([&]
    {
        const LockHelpers::ScopedCheckedLock sl (f.processor.get(), LockHelpers::Type::ScriptLock);
        held.store (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

        adder = std::thread ([&]
        {
            add();
            added.store (true);
        });

        addedWhileHeld.store (waitOn (added, 3000));
    });

    EXPECT_TRUE (waitOn (held, 10000)) << "the script lock held by the other thread";
    deliver();
    EXPECT_TRUE (pumpUntil ([&] { return added.load(); }, 10000)) << "the listener added on the other thread";
    compilation.join();
    adder.join();
    return addedWhileHeld.load();
}

} // namespace vantor::test

