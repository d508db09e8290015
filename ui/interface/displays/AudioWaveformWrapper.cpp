/*
 * Shows either one sound of a sampler or the content of an audio-file slot, and keeps the picture
 * in step with its source. Property changes enter through updateComponent, and a changed
 * connection goes on to updateComplexDataConnection, which for a sampler sets the listener's index
 * and follow flag. From there the listener takes over: voice starts, map changes and sample
 * properties update the display, and a dragged range goes back into the sound. Map calls, which
 * may come on another thread, reach the display through a post that holds only a weak pointer to
 * the listener.
 */
#include "ui/interface/displays/AudioWaveformWrapper.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "sampler/sound/SampleIds.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor::ScriptCreatedComponentWrappers
{

using ScriptAudioWaveform = ScriptingApi::Content::ScriptAudioWaveform;

AudioWaveformWrapper::AudioWaveformWrapper (ScriptContentComponent* content, ScriptAudioWaveform* waveform, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    AudioDisplayComponent* display = nullptr;

    if (auto* sampler = waveform->getSampler())
    {
        auto* soundWaveform = new SamplerSoundWaveform (sampler);
        soundWaveform->setName (waveform->getName().toString());
        // The listener made below registers for drags only if area 0 is enabled at that moment, so
        // this must come first; the enableRange property can switch the area later.
        soundWaveform->getSampleArea (0)->setAreaEnabled (true);
        soundWaveform->setIsOnInterface (true);
        setWidget (soundWaveform);
        samplerListener = std::make_unique<SamplerListener> (sampler, soundWaveform);
        display = soundWaveform;
    }
    else
    {
        auto* fileDisplay = new MultiChannelAudioBufferDisplay();
        fileDisplay->setName (waveform->getName().toString());

        // The base follows the component's data source (its source listener).
        setWidget (fileDisplay);
        fileDisplay->setComplexDataUIBase (waveform->getCurrentData());
        display = fileDisplay;
    }

    // The listener exists by now, so that a sampleIndex applied here reaches it as well as the
    // display.
    initAllProperties();

    // The thumbnail's hooks: the local script look-and-feel's, else the
    // global engine look-and-feel's; otherwise the display keeps its own.
    auto* jp = getProcessor();
    auto* mc = jp != nullptr ? jp->getScriptMainController() : nullptr;
    juce::LookAndFeel* drawing = getOwnedLookAndFeel();

    if (dynamic_cast<VantorAudioThumbnail::LookAndFeelMethods*> (drawing) == nullptr)
    {
        drawing = mc != nullptr ? &mc->getGlobalLookAndFeel() : nullptr;

        if (dynamic_cast<GlobalVantorLookAndFeel*> (drawing) == nullptr)
            drawing = nullptr;
    }

    if (dynamic_cast<VantorAudioThumbnail::LookAndFeelMethods*> (drawing) != nullptr)
    {
        auto* th = display->getThumbnail();

        // getLookAndFeel() also returns one inherited from a parent. If that is already the wanted
        // one, it is not set again; the thumbnail is only told of a change, so that it can take up
        // the hooks.
        if (&th->getLookAndFeel() != drawing)
            th->setLookAndFeel (drawing);
        else
            th->sendLookAndFeelChange();
    }
}

AudioWaveformWrapper::~AudioWaveformWrapper()
{
    // The listener goes first, while the widget is still there, since it takes itself off the
    // waveform and the map.
    samplerListener.reset();

    // The look-and-feel the wrapper owns may go before the widget does.
    if (auto* display = getDisplay())
        if (auto* th = display->getThumbnail(); th != nullptr && &th->getLookAndFeel() == getOwnedLookAndFeel())
            th->setLookAndFeel (nullptr);
}

AudioDisplayComponent* AudioWaveformWrapper::getDisplay() const
{
    return dynamic_cast<AudioDisplayComponent*> (getComponent());
}

void AudioWaveformWrapper::updateComplexDataConnection()
{
    auto* waveform = dynamic_cast<ScriptAudioWaveform*> (getScriptComponent());
    auto* sampler = waveform != nullptr ? waveform->getSampler() : nullptr;
    auto* soundWaveform = dynamic_cast<SamplerSoundWaveform*> (getComponent());

    if (sampler == nullptr || soundWaveform == nullptr)
    {
        ScriptCreatedComponentWrapper::updateComplexDataConnection();
        return;
    }

    const auto index = ValueTreeReader::toInt (waveform->getPropertyValue (ScriptAudioWaveform::sampleIndex), -1);

    // Both fields change together: an index other than -1 also makes otherChange ignore voice
    // starts, so that a played note does not replace the chosen sound.
    if (samplerListener != nullptr)
    {
        samplerListener->sampleIndex = index;
        samplerListener->followsPlayback = index == -1;
    }

    // Following the voices forgets the index: the same index set again
    // afterwards shows its sound once more.
    if (index == -1)
        lastSampleIndex = -1;

    // Setting 3, 3, -1, 3 loads sound 3 at the first and last step: the second finds
    // lastSampleIndex at 3, and -1 resets it. A map change goes through showIndexedSound, which
    // does not compare and so looks the same index up again.
    if (index != -1 && index != lastSampleIndex)
    {
        auto sound = sampler->getSamplerSoundPtr (index);
        soundWaveform->setSoundToDisplay (sound.get());

        if (samplerListener != nullptr)
            samplerListener->currentSound = sound;

        lastSampleIndex = index;
    }
}

//==============================================================================
AudioWaveformWrapper::SamplerListener::SamplerListener (ModulatorSampler* s, SamplerSoundWaveform* w)
    : Processor::OtherListener (s, 4),
      sampler (s),
      map (s != nullptr ? s->getSampleMap() : nullptr),
      waveform (w)
{
    // Set before the map gets its listener, since a map call on another thread may follow at once
    // and posts through this pointer.
    self = this;

    if (auto* m = map.get())
        m->addListener (this);

    if (w != nullptr && w->getSampleArea (0) != nullptr && w->getSampleArea (0)->isAreaEnabled())
        w->addAreaListener (this);

    // A voice started before the interface was made: its sound is shown at
    // once (a later start of the same sound announces nothing).
    if (s != nullptr)
        currentSound = s->findLastStartedSound();

    if (w != nullptr && currentSound != nullptr)
        w->setSoundToDisplay (currentSound.get());
}

AudioWaveformWrapper::SamplerListener::~SamplerListener()
{
    if (auto* w = waveform.getComponent())
        w->removeAreaListener (this);

    // Waits for a call of the map that runs on another thread.
    if (auto* m = map.get())
        m->removeListener (this);

    currentSound = nullptr;
    // Posts still queued hold a weak pointer to this object; clearing the master here makes them
    // find null. With the map listener removed, no map call adds another.
    masterReference.clear();
}

void AudioWaveformWrapper::SamplerListener::otherChange (Processor*)
{
    if (! followsPlayback)
        return;

    auto* s = sampler.get();
    auto* w = waveform.getComponent();

    if (s == nullptr || w == nullptr)
        return;

    auto sound = s->findLastStartedSound();

    // With no started voice the last sound stays on display, and a repeat of the same sound
    // reloads nothing.
    if (sound != nullptr && sound != currentSound)
    {
        currentSound = sound;
        w->setSoundToDisplay (sound.get());
    }
}

void AudioWaveformWrapper::SamplerListener::postShowIndexedSound()
{
    SafeAsyncCall::callAsyncIfNotOnMessageThread<SamplerListener> (self.get(), [] (SamplerListener& l) { l.showIndexedSound(); });
}

void AudioWaveformWrapper::SamplerListener::showIndexedSound()
{
    auto* s = sampler.get();
    auto* w = waveform.getComponent();

    // While following the playback, a map change leaves the display alone. The index is read here
    // and not when the post was made, so a late post uses the current one.
    if (sampleIndex == -1 || s == nullptr || w == nullptr)
        return;

    currentSound = s->getSamplerSoundPtr (sampleIndex);
    w->setSoundToDisplay (currentSound.get());
}

void AudioWaveformWrapper::SamplerListener::onSampleProperty (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var&)
{
    using namespace SampleIds;

    if (id != SampleStart && id != SampleEnd && id != SampleStartMod && id != LoopEnabled && id != LoopStart && id != LoopEnd
        && id != LoopXFade && id != ReleaseStart)
        return;

    // Compared on the message thread, by identity only.
    const void* changed = sound;

    // The sound may be deleted before the post runs, so the lambda takes its bare address and
    // never reads through it. A sound other than the one on display needs no update.
    SafeAsyncCall::callAsyncIfNotOnMessageThread<SamplerListener> (self.get(), [changed] (SamplerListener& l)
    {
        auto* w = l.waveform.getComponent();

        if (w != nullptr && w->getCurrentSound() != nullptr && (const void*) w->getCurrentSound() == changed)
            w->updateRanges (nullptr);
    });
}

void AudioWaveformWrapper::SamplerListener::rangeChanged (AudioDisplayComponent* display, int areaIndex)
{
    auto* w = waveform.getComponent();
    auto* area = display != nullptr ? display->getSampleArea (areaIndex) : nullptr;
    auto* sound = w != nullptr ? w->getCurrentSound() : nullptr;

    if (area == nullptr || sound == nullptr || display != w)
        return;

    using namespace SampleIds;
    const auto range = area->getSampleRange();

    // One undo step for the whole drag.
    if (auto* s = sampler.get())
        if (auto* um = s->getMainController()->getControlUndoManager())
            ControlUndoManager::beginNewTransaction (um);

    // With a loop of 1000 to 5000 and a new range of 2000 to 4000, the start becomes 2000 and the
    // end 4000. A loop of 1000 to 1500 asks for 2000 at both ends, because the end is never set
    // below the start. With the loop off, its points stay as they are.
    if (sound->getPropertyAsInt (LoopEnabled) != 0)
    {
        const auto l0 = sound->getPropertyAsInt (LoopStart);
        const auto l1 = sound->getPropertyAsInt (LoopEnd);
        sound->setSampleProperty (LoopStart, juce::jmax (l0, range.getStart()), true, false);
        // Read back from the sound, in case it took another value than the one asked for.
        const auto newStart = sound->getPropertyAsInt (LoopStart);
        sound->setSampleProperty (LoopEnd, juce::jmax (newStart, juce::jmin (range.getEnd(), juce::jmax (l0, l1))), true, false);
    }

    sound->setSampleProperty (SampleStart, range.getStart(), true, false);
    sound->setSampleProperty (SampleEnd, range.getEnd(), true, false);
    w->updateRanges (nullptr);
}

void AudioWaveformWrapper::updateColours (AudioDisplayComponent& display)
{
    auto* sc = getScriptComponent();

    if (sc == nullptr)
        return;

    // Reads the property's current value at each call, so a change to one colour refreshes all
    // four.
    const auto colour = [sc] (const char* id) { return juce::Colour (ApiHelpers::getColourFromVar (sc->getPropertyByName (id))); };

    display.setColour (0, colour ("bgColour"));

    auto* th = display.getThumbnail();
    th->setColour (1, colour ("itemColour"));
    th->setColour (2, colour ("itemColour2"));
    th->setColour (3, colour ("textColour"));

    display.repaint();
    th->repaint();
}

void AudioWaveformWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* display = getDisplay();

    if (display == nullptr)
        return;

    using SC = ScriptingApi::Content::ScriptComponent;
    // Null for a sampler's waveform, where showFileName and loadWithLeftClick then do nothing.
    auto* fileDisplay = dynamic_cast<MultiChannelAudioBufferDisplay*> (display);
    auto* mainArea = display->getSampleArea (0);

    switch (propertyIndex)
    {
        case SC::enabled:
            if (mainArea != nullptr)
                mainArea->setEnabled ((bool) newValue);
            break;
        case SC::tooltip:
            display->setTooltip (newValue.toString());
            break;
        case SC::bgColour:
        case SC::itemColour:
        case SC::itemColour2:
        case SC::textColour:
        case ScriptAudioWaveform::itemColour3:
            updateColours (*display);
            break;
        case SC::processorId:
        case ScriptAudioWaveform::sampleIndex:
            updateComplexDataConnection();
            break;
        // JUCE does not draw what lies behind an opaque component, so the display has to fill its
        // whole area while this is on.
        case ScriptAudioWaveform::opaque:
            display->setOpaque ((bool) newValue);
            display->repaint();
            break;
        case ScriptAudioWaveform::showLines:
            display->getThumbnail()->setDrawHorizontalLines ((bool) newValue);
            display->getThumbnail()->repaint();
            break;
        case ScriptAudioWaveform::showFileName:
            if (fileDisplay != nullptr)
                fileDisplay->setShowFileName ((bool) newValue);
            break;
        case ScriptAudioWaveform::enableRange:
            if (mainArea != nullptr)
                mainArea->setAreaEnabled ((bool) newValue);
            break;
        case ScriptAudioWaveform::loadWithLeftClick:
            if (fileDisplay != nullptr)
                fileDisplay->setLoadWithLeftClick ((bool) newValue);
            break;
        default:
            break;
    }
}

} // namespace vantor::ScriptCreatedComponentWrappers
