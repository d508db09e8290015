#pragma once

// A main controller for tests: the front-end processor that supplies the
// root chain does not exist here, so there is none. And a script MIDI
// processor as far as the engine sees it: its flag says whether its content
// is the interface.

#include "frontend/controller/MainController.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace vantor::test
{

class TestMainController : public MainController
{
public:
    ModulatorSynthChain* getRootChain() override { return nullptr; }
    const ModulatorSynthChain* getRootChain() const override { return nullptr; }
};

struct TestScriptProcessor : public JavascriptMidiProcessor
{
    TestScriptProcessor (MainController* mc, const juce::String& id, bool front) : JavascriptMidiProcessor (mc, id)
    {
        setFrontInterface (front);
    }

    juce::Identifier getType() const override { return "ScriptProcessor"; }
    juce::String getDescription() const override { return "A script processor for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    void processEvent (VantorEvent&) override {}
};

} // namespace vantor::test
