#pragma once

// A scripted module for the tests of the script thread pool and the weak
// callback holders: a module with script content whose script has the six
// callbacks of the script MIDI processor (onInit, onNoteOn, onNoteOff,
// onController, onTimer, onControl). compile() gives it a new engine, as a
// recompilation does, and runs the text as its onInit code.

#include "core/tree/Processor.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tests/scripting/processors/ScriptCallbackDocuments.h"

#include <array>
#include <memory>

namespace vantor::test
{

class ScriptTestModule : public Processor,
                         public ProcessorWithScriptingContent,
                         public JavascriptProcessor
{
public:
    ScriptTestModule (MainController* mc, const juce::String& id)
        : Processor (mc, id, 1),
          ProcessorWithScriptingContent (mc),
          JavascriptProcessor (mc)
    {
        addScriptMidiCallbackDocuments (documents);
    }

    // The script life ends before the documents go.
    ~ScriptTestModule() override { JavascriptProcessor::releaseEngine(); }

    static constexpr int numCallbacks = 6;

    // Replaces the engine (the old one and everything its script made go)
    // and runs the code at the top level.
    juce::Result compile (const juce::String& onInitCode)
    {
        static const std::array<const char*, numCallbacks> names { "onInit", "onNoteOn", "onNoteOff",
                                                                   "onController", "onTimer", "onControl" };

        auto engine = std::make_unique<VantorJavascriptEngine> (this, getMainController());

        for (auto* name : names)
            engine->registerCallbackName (name, juce::String (name) == "onControl" ? 2 : 0, 0.0);

        scriptEngine = std::move (engine);
        return scriptEngine->executeCode (onInitCode, true);
    }

    // The engine goes, as when the module lets go of its script.
    void releaseEngine() { scriptEngine.reset(); }

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return "ScriptTestModule"; }
    juce::String getDescription() const override { return "A scripted module for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }

    // The script side (compile() above bypasses the documents).
    void registerApiObjects() override {}
    const SnippetDocument* getCallbackDocument (int index) const override { return documents[index]; }
    SnippetDocument* getCallbackDocument (int index) override { return documents[index]; }
    int getNumCallbackDocuments() const override { return documents.size(); }

private:
    juce::OwnedArray<SnippetDocument> documents;
};

} // namespace vantor::test
