#pragma once

// ScriptCreatedComponentWrappers::AudioWaveformWrapper: a script audio
// waveform shown as a MultiChannelAudioBufferDisplay on the component's
// current audio-file slot, reconnected (without a new display) when
// "processorId", "sampleIndex" or the component's data object change.
// "showFileName", "loadWithLeftClick", "showLines" (the thumbnail's quarter
// lines), "enableRange" (the range's edges draggable), "opaque", "enabled"
// (the range area) and "tooltip" reach the display; "bgColour" becomes the
// display's colour 0, "itemColour", "itemColour2" and "textColour" the
// thumbnail's colours 1, 2 and 3. The thumbnail draws through the wrapper's
// local script look-and-feel, else the controller's global one, when these
// implement its hooks.
//
// A component connected to a sampler shows no sample of it here: the
// display stays empty.
//
// Threads: the message thread.

#include "scripting/content/components/ScriptAudioWaveform.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class AudioWaveformWrapper : public ScriptCreatedComponentWrapper
{
public:
    AudioWaveformWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptAudioWaveform* waveform, int index);
    ~AudioWaveformWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;

    // Nothing beyond the single properties.
    void updateComponent() override {}

    // The component's colours into the display and its thumbnail.
    void updateColours (AudioDisplayComponent& display);

    AudioDisplayComponent* getDisplay() const;

private:
    JUCE_DECLARE_NON_COPYABLE (AudioWaveformWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
