#pragma once

// ScriptingApi::Content::ScriptAudioWaveform ("ScriptAudioWaveform"): an
// audio-file display with a sample range and a playback position, a
// complex-data component of the audio-file kind
// (ComplexDataScriptComponent.h). Its own properties (27 to 33):
// "itemColour3" (0x22ffffff), "opaque", "showLines", "showFileName",
// "sampleIndex" (the data index), "enableRange", "loadWithLeftClick" (stored
// for the widget). A new one is 200 x 100 with the colours 0xff555555
// (background), 0xa2181818 and 0xffcccccc; besides the base's, "text",
// "min", "max", "defaultValue" and "macroControl" are deactivated.
//
// Script methods: "referToData", "getRangeStart" / "getRangeEnd" (0 without
// a buffer), "setDefaultFolder" (a script file object: where loading
// starts), "registerAtParent", "setPlaybackPosition" (the range length times
// the position, rounded, posted as display index; not clamped).
//
// The saved state adds "rangeStart" and "rangeEnd"; a restore loads
// "fileName" when there is no "data", then sets the range (start, at least
// start; clamped by the buffer). A reset (a restored control state without
// the component) unloads the file. A component connected to a sampler shows
// the sampler's sound (getSampler); a sampler holds no audio file, so there
// is no current buffer then. "processorId" also offers the samplers below
// the script processor's sound generator (itself included).
//
// Threads: as the base.

#include "scripting/content/components/ComplexDataScriptComponent.h"

namespace vantor
{
class ModulatorSampler;

namespace ScriptingApi
{

class Content::ScriptAudioWaveform : public Content::ComplexDataScriptComponent
{
public:
    enum Properties
    {
        itemColour3 = ScriptComponent::numProperties,
        opaque,
        showLines,
        showFileName,
        sampleIndex,
        enableRange,
        loadWithLeftClick
    };

    ScriptAudioWaveform (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptAudioWaveform() override;

    int dataIndexProperty() const override { return sampleIndex; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void resetValueToDefault() override;
    void hideDefaultProperties() override;

    // An audio-file display (AudioWaveformWrapper).
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;

    int getRangeStart() const;
    int getRangeEnd() const;
    void setDefaultFolder (const juce::var& folder);
    void setPlaybackPosition (double normalisedPosition);

    // The connected module when it is a sampler, else null.
    ModulatorSampler* getSampler() const;

private:
    JUCE_DECLARE_NON_COPYABLE (ScriptAudioWaveform)
};

} // namespace ScriptingApi
} // namespace vantor
