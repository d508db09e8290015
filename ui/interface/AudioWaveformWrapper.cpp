/*
 * Puts a waveform widget behind a script component and keeps it in step with the component's
 * properties. The constructor hands the widget to the base class, connects its data, has the
 * properties applied and then chooses what the thumbnail draws with. Later changes arrive one
 * property at a time in updateComponent, which reaches the widget through getDisplay and does
 * nothing more when that answers null. The destructor cuts the link to the owned look-and-feel
 * while the widget still exists.
 */
#include "ui/interface/AudioWaveformWrapper.h"

#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor::ScriptCreatedComponentWrappers
{

using ScriptAudioWaveform = ScriptingApi::Content::ScriptAudioWaveform;

AudioWaveformWrapper::AudioWaveformWrapper (ScriptContentComponent* content, ScriptAudioWaveform* waveform, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* display = new MultiChannelAudioBufferDisplay();
    display->setName (waveform->getName().toString());

    // The base follows the component's data source (its source listener).
    setWidget (display);
    display->setComplexDataUIBase (waveform->getCurrentData());
    initAllProperties();

    // The thumbnail's hooks: the local script look-and-feel's, else the
    // global engine look-and-feel's; otherwise the display keeps its own.
    auto* jp = getProcessor();
    auto* mc = jp != nullptr ? jp->getScriptMainController() : nullptr;
    juce::LookAndFeel* drawing = getOwnedLookAndFeel();

    // A local look-and-feel that lacks the thumbnail's hooks is treated like none at all, because
    // the cast gives null for both. Either way the global one gets its chance.
    if (dynamic_cast<VantorAudioThumbnail::LookAndFeelMethods*> (drawing) == nullptr)
    {
        drawing = mc != nullptr ? &mc->getGlobalLookAndFeel() : nullptr;

        if (dynamic_cast<GlobalVantorLookAndFeel*> (drawing) == nullptr)
            drawing = nullptr;
    }

    if (dynamic_cast<VantorAudioThumbnail::LookAndFeelMethods*> (drawing) != nullptr)
    {
        auto* th = display->getThumbnail();

        // getLookAndFeel also answers one inherited from a parent component, so it may already be
        // the wanted object. Setting it again would then change nothing, and the explicit change
        // message makes the thumbnail refresh.
        if (&th->getLookAndFeel() != drawing)
            th->setLookAndFeel (drawing);
        else
            th->sendLookAndFeelChange();
    }
}

// Only the owned look-and-feel is detached; a global one stays set. Without an owned one the
// comparison is against null, which the address of a reference never equals.
AudioWaveformWrapper::~AudioWaveformWrapper()
{
    // The look-and-feel the wrapper owns may go before the widget does.
    if (auto* display = getDisplay())
        if (auto* th = display->getThumbnail(); th != nullptr && &th->getLookAndFeel() == getOwnedLookAndFeel())
            th->setLookAndFeel (nullptr);
}

AudioDisplayComponent* AudioWaveformWrapper::getDisplay() const
{
    return dynamic_cast<AudioDisplayComponent*> (getComponent());
}

void AudioWaveformWrapper::updateColours (AudioDisplayComponent& display)
{
    auto* sc = getScriptComponent();

    if (sc == nullptr)
        return;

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
    auto* fileDisplay = dynamic_cast<MultiChannelAudioBufferDisplay*> (display);
    // Null when the display has no first area, hence the checks in the cases that use it.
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
        // A single colour change reads all the colours again from the component, so the new value
        // itself is not needed here.
        case ScriptAudioWaveform::itemColour3:
            updateColours (*display);
            break;
        // Both properties take part in choosing the data slot, so either one leads to a
        // reconnection of the existing display instead of a new widget.
        case SC::processorId:
        case ScriptAudioWaveform::sampleIndex:
            updateComplexDataConnection();
            break;
        case ScriptAudioWaveform::opaque:
            display->setOpaque ((bool) newValue);
            display->repaint();
            break;
        case ScriptAudioWaveform::showLines:
            display->getThumbnail()->setDrawHorizontalLines ((bool) newValue);
            display->getThumbnail()->repaint();
            break;
        // The file name and left-click options exist on the multichannel display only; for another
        // display class the cast above is null and they are ignored.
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
