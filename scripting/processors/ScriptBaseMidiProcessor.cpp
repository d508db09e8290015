#include "scripting/processors/ScriptBaseMidiProcessor.h"

#include "core/compression/ValueTreeReader.h"

namespace vantor
{

ScriptBaseMidiProcessor::ScriptBaseMidiProcessor (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id),
      ProcessorWithScriptingContent (mc)
{
}

ScriptBaseMidiProcessor::~ScriptBaseMidiProcessor() = default;

float ScriptBaseMidiProcessor::getDefaultValue (int index) const
{
    auto* content = getScriptingContent();
    ScriptingApi::Content::ComponentPtr c;

    // A reference of its own: a rebuild on another thread may let the
    // list's one go meanwhile.
    if (content != nullptr)
        content->withComponent (index, [&c] (ScriptingApi::Content::ScriptComponent& found) { c = &found; });

    if (c == nullptr)
        return 0.0f;

    return (float) ValueTreeReader::toDouble (c->getPropertyByName ("defaultValue"), -3.0e38, 3.0e38, 0.0);
}

int ScriptBaseMidiProcessor::getNumParameters() const
{
    auto* content = getScriptingContent();
    return content != nullptr ? content->getNumComponents() : 0;
}

juce::ValueTree ScriptBaseMidiProcessor::exportAsValueTree() const
{
    auto v = MidiProcessor::exportAsValueTree();
    writeContentState (v);
    return v;
}

void ScriptBaseMidiProcessor::restoreFromValueTree (const juce::ValueTree& v)
{
    MidiProcessor::restoreFromValueTree (v);
    readContentState (v);
}

} // namespace vantor
