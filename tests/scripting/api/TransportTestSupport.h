#pragma once

// A scripted module whose scripts see one transport handler as the global
// value "TransportHandler" (made fresh with every compilation, as the
// engine object's factory makes one per call, and handed to the script as
// an object value as the factory hands it), on the content test module
// (ContentTestSupport.h). The fixture compiles an onInit text and reads the
// script's globals.

#include "frontend/threads/LockHelpers.h"
#include "scripting/api/TransportHandler.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

class TransportTestModule : public ContentTestModule
{
public:
    using ContentTestModule::ContentTestModule;

    void registerApiObjects() override
    {
        ContentTestModule::registerApiObjects();
        handler = new ScriptingApi::TransportHandler (this);
        getEngine()->registerNativeObject ("TransportHandler", juce::var (handler.get()));
    }

    // Runs more code in the compiled script (under the script lock).
    juce::Result run (const juce::String& code)
    {
        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);
        return getEngine()->executeCode (code, false, {});
    }

    ScriptingApi::TransportHandler::Ptr handler;
};

// Compiles an onInit text into a module of the controller (which must
// outlive the fixture).
struct TransportFixture
{
    explicit TransportFixture (MainController& mc) : module (&mc) {}

    JavascriptProcessor::SnippetResult compile (const juce::String& onInit)
    {
        module.doc ("onInit").setTextNow (onInit);
        return compileAndWait (module);
    }

    // Whether the text compiled and made a handler.
    bool compileOk (const juce::String& onInit)
    {
        const auto r = compile (onInit);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        return r.r.wasOk() && module.handler != nullptr;
    }

    juce::var global (const char* name) { return module.global (name); }
    ScriptingApi::TransportHandler& handler() { return *module.handler; }

    TransportTestModule module;
};

} // namespace vantor::test
