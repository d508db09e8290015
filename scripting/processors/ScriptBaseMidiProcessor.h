#pragma once

// ScriptBaseMidiProcessor: a MIDI processor whose parameters are its script
// content's components: attribute i is component i's value (1.0 outside the
// list), setting it sets the component's value and runs its control path
// (ProcessorWithScriptingContent::writeControlValue), the default value is
// the component's "defaultValue" (0 without a component), the parameter
// names are the components' names. Its state is the module's own, then the
// content's "Content" tree of saved values. The base of the script MIDI
// processor.
//
// Threads: the attribute calls, ids and indexes from any thread (the
// content keeps them safe while a compilation adds components); the default
// value reads the component's properties under the design's read side (any
// thread but the audio thread); export and restore on the thread that saves
// or loads a state.

#include "core/tree/MidiProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

class ScriptBaseMidiProcessor : public MidiProcessor,
                                public ProcessorWithScriptingContent
{
public:
    ScriptBaseMidiProcessor (MainController* mc, const juce::String& id);
    ~ScriptBaseMidiProcessor() override;

    float getAttribute (int index) const override { return readControlValue (index); }
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override { writeControlValue (index, newValue); }

    juce::Identifier getIdentifierForParameterIndex (int index) const override { return parameterName (index); }
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override { return indexOfParameter (id); }
    int getNumParameters() const override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    JUCE_DECLARE_NON_COPYABLE (ScriptBaseMidiProcessor)
};

} // namespace vantor
