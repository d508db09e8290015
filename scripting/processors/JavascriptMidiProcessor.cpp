#include "scripting/processors/JavascriptMidiProcessor.h"

namespace vantor
{

JavascriptMidiProcessor::JavascriptMidiProcessor (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id),
      ProcessorWithScriptingContent (mc)
{
}

JavascriptMidiProcessor::~JavascriptMidiProcessor() = default;

} // namespace vantor
