#include "scripting/processors/JavascriptMidiProcessor.h"

#include "core/tree/ModulatorSynth.h"

namespace vantor
{

JavascriptMidiProcessor::JavascriptMidiProcessor (MainController* mc, const juce::String& id)
    : ScriptBaseMidiProcessor (mc, id)
{
}

JavascriptMidiProcessor::~JavascriptMidiProcessor() = default;

void JavascriptMidiProcessor::setDeferredMode (bool shouldBeDeferred) noexcept
{
    deferredMode.store (shouldBeDeferred);

    if (! shouldBeDeferred)
        return;

    if (auto* synth = getOwnerSynth(); synth != nullptr && getTimerIndex() >= 0)
        synth->stopSynthTimer (getTimerIndex());
}

} // namespace vantor
