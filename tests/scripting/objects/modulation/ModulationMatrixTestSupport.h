#pragma once

// The product's processor with test tones "Sine" and "Sine2", a global
// modulator container "Global" whose chain holds the constant modulators
// "A" and "B", and an interface script with a knob "K" (and a combo box
// "C") that makes a modulation matrix "mm" over the container; helpers that
// set a source's cable and read the sine's gain.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "scripting/objects/modulation/ScriptModulationMatrix.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

namespace vantor::test
{

struct MatrixInstance : public ScriptHandlerInstance
{
    using Manager = nodalis::routing::GlobalRoutingManager;
    using Matrix = ScriptingObjects::ScriptModulationMatrix;

    static constexpr const char* prelude =
        "var K = Content.addKnob(\"K\", 0, 0);\n"
        "var C = Content.addComboBox(\"C\", 0, 60);\n"
        "var events = [];\n"
        "function onConnection(s, t, e) { events.push(s + \"|\" + t + \"|\" + e); }\n";

    // The matrix over containerId ("Global" unless given); extra runs in
    // onInit after it was made.
    explicit MatrixInstance (const juce::String& extra = {}, const juce::String& containerId = "Global",
                             bool withSources = true)
        : ScriptHandlerInstance ("")
    {
        container = &addGenerator<GlobalModulatorContainer> (*processor, "Global", 16);

        if (withSources)
        {
            addByType (container->getGlobalModulatorChain(), "Constant", "A");
            addByType (container->getGlobalModulatorChain(), "Constant", "B");
        }

        recompile (juce::String (prelude) + "var mm = Engine.createModulationMatrix(\"" + containerId + "\");\n" + extra);
    }

    void recompile (const juce::String& onInit)
    {
        script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (onInit);
        std::optional<JavascriptProcessor::SnippetResult> compiled;
        script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled.emplace (r); });
        EXPECT_TRUE (pumpUntil ([&] { return compiled.has_value(); })) << "the compilation of the interface script";
        EXPECT_TRUE (compiled.has_value() && compiled->r.wasOk()) << (compiled.has_value() ? compiled->r.getErrorMessage() : juce::String());
    }

    Matrix* matrix()
    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        return dynamic_cast<Matrix*> (script->getEngine()->getRootObject()->getProperty ("mm").getObject());
    }

    Manager::Cable& cable (const char* id)
    {
        auto manager = Manager::getOrCreate (processor.get());
        return *dynamic_cast<Manager::Cable*> (manager->getOrCreateSlot (id, Manager::SlotType::Cable).get());
    }

    void setSource (const char* id, double v) { cable (id).setValue (nullptr, v); }

    Processor& sine() { return *Processor::findProcessorWithId (processor->getRootChain(), "Sine"); }
    float gain() { return sine().getAttribute (ModulatorSynth::Gain); }

    GlobalModulatorContainer* container = nullptr;
};

// The declaration of a parameter target "T" on the sine's gain, bound to K.
inline juce::String gainTarget (const char* mode = "Scale", const char* id = "T", const char* component = "K")
{
    return juce::String ("mm.addParameterTarget({\"ID\": \"") + id + "\", \"Target\": \"Sine\", \"Component\": \"" + component
           + "\", \"Parameter\": \"Gain\", \"Mode\": \"" + mode + "\"});\n";
}

} // namespace vantor::test
