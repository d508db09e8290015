#include "scripting/processors/JavascriptMidiProcessor.h"

namespace vantor
{

JavascriptMidiProcessor::JavascriptMidiProcessor (MainController* mc, const juce::String& id)
    : ScriptBaseMidiProcessor (mc, id)
{
}

JavascriptMidiProcessor::~JavascriptMidiProcessor() = default;

} // namespace vantor
