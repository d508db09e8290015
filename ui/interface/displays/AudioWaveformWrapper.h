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
// A component connected to a sampler at construction shows one sound of it
// in a SamplerSoundWaveform instead (the choice is made once: a later
// "processorId" only reconnects). "sampleIndex" -1 follows the sampler's
// last started voice, another index shows that sound of the sample map
// (the same index again reloads nothing). The play range, made draggable
// by "enableRange", writes its new range back into the sound as one undo
// step of the controller's control undo manager: with the loop on, the loop
// is first moved inside the new range.
//
// SamplerListener follows the sampler (its voice starts) and its sample
// map. The map tells its listeners on the sample-loading thread as well:
// those calls post their work to the message thread, dropped when the
// listener is gone, and the sound at the index is looked up there.
//
// Threads: the message thread (SamplerListener's map callbacks: any).

#include "scripting/content/components/displays/ScriptAudioWaveform.h"
#include "sampler/sound/SampleMap.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"
#include "ui/views/audio/SamplerSoundWaveform.h"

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

    void updateComplexDataConnection() override;

    class SamplerListener : public Processor::OtherListener,
                            public SampleMap::Listener,
                            public AudioDisplayComponent::Listener
    {
    public:
        SamplerListener (ModulatorSampler* sampler, SamplerSoundWaveform* waveform);
        ~SamplerListener() override;

        // A voice started: the sound of the last started voice while
        // following the playback.
        void otherChange (Processor* p) override;

        void onMapChanged (const PoolReference&) override { postShowIndexedSound(); }
        void onSoundsChanged() override { postShowIndexedSound(); }
        void onSampleProperty (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var&) override;

        // The user dragged an area of the waveform.
        void rangeChanged (AudioDisplayComponent* display, int areaIndex) override;

        // Message thread: the sound at sampleIndex (or none) on display.
        void showIndexedSound();

        int sampleIndex = -1;
        bool followsPlayback = true;
        ModulatorSamplerSound::Ptr currentSound;

    private:
        void postShowIndexedSound();

        juce::WeakReference<ModulatorSampler> sampler;
        juce::WeakReference<SampleMap> map;
        juce::Component::SafePointer<SamplerSoundWaveform> waveform;
        // Made on the message thread; the posts of other threads copy it.
        juce::WeakReference<SamplerListener> self;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SamplerListener)
        JUCE_DECLARE_NON_COPYABLE (SamplerListener)
    };

    SamplerListener* getSamplerListener() const noexcept { return samplerListener.get(); }

private:
    std::unique_ptr<SamplerListener> samplerListener;
    int lastSampleIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (AudioWaveformWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
