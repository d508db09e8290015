#pragma once

// A script MIDI processor in a test generator (ScriptProcessorFixture) whose
// onInit is compiled at construction; expressions are evaluated in its
// engine under the script lock, a thrown error as "error: <text>".

#include "scripting/engine/VantorSpecialData.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

namespace vantor::test
{

struct EngineScriptFixture : public ScriptProcessorFixture
{
    explicit EngineScriptFixture (const juce::String& onInit = "var x = 0;")
    {
        setCallback (JavascriptMidiProcessor::onInit, onInit);
        const auto r = compile().r;
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    // Statements up to the last ";" run as code, then the rest is the
    // expression whose value is answered (undefined without one).
    juce::var eval (const juce::String& code)
    {
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
        auto* engine = script->getEngine();
        const auto split = code.lastIndexOfChar (';');

        if (split >= 0)
        {
            const auto r = engine->executeCode (code.substring (0, split + 1));

            if (r.failed())
                return "error: " + r.getErrorMessage();
        }

        const auto expression = code.substring (split + 1).trim();

        if (expression.isEmpty())
            return juce::var::undefined();

        try
        {
            return engine->evaluate (expression);
        }
        catch (const juce::String& s)
        {
            return "error: " + s;
        }
        catch (...)
        {
            return "error";
        }
    }

    // A registered API object by its name.
    ApiClass* apiObject (const juce::String& name)
    {
        for (auto* api : script->getEngine()->getRootObject()->getSpecialData().apiObjects)
            if (api->getObjectName().toString() == name)
                return api;

        return nullptr;
    }

    juce::var property (const char* name)
    {
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
        return script->getEngine()->getRootObject()->getProperty (name);
    }
};

} // namespace vantor::test
