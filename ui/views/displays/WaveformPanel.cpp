/*
 * Builds the waveform display for the connected wavetable synthesiser and passes the panel's
 * colours on to it.
 */
#include "ui/views/displays/WaveformPanel.h"

#include "core/tree/ProcessorHelpers.h"
#include "modules/generators/WavetableSynth.h"

namespace vantor
{

WaveformComponent::Panel::Panel (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    // Alpha comes first in these values, so the last one is white at about half opacity.
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xFFFFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0x80FFFFFF));
}

void WaveformComponent::Panel::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<WavetableSynth> (moduleIds, getRootModule());
}

std::unique_ptr<juce::Component> WaveformComponent::Panel::createContentFor (int index)
{
    auto display = std::make_unique<WaveformComponent> (getConnectedProcessor(), index == -1 ? 0 : index);

    // Set after construction, because the display's constructor installs colours of its own that
    // these replace.
    const auto bg = getColour (ColourHolder::bgColour);
    display->setColour (RingBufferComponentBase::bgColour, bg);
    display->setColour (RingBufferComponentBase::fillColour, getColour (ColourHolder::itemColour1));
    display->setColour (RingBufferComponentBase::lineColour, getColour (ColourHolder::itemColour2));
    // An opaque component must cover its whole area, since JUCE then leaves out what lies behind
    // it; a translucent background therefore clears the flag.
    display->setOpaque (bg.isOpaque());
    return display;
}

} // namespace vantor
