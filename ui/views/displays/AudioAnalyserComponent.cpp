#include "ui/views/displays/AudioAnalyserComponent.h"

#include "core/tree/ProcessorHelpers.h"
#include "modules/effects/AnalyserEffect.h"

namespace vantor
{

AudioAnalyserComponent::Panel::Panel (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xFF333333));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xFF888888));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0xFF444444));
}

AudioAnalyserComponent::Panel::~Panel() = default;

juce::Identifier AudioAnalyserComponent::Panel::getModuleTypeId() const
{
    return AnalyserEffect::getClassType();
}

void AudioAnalyserComponent::Panel::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<AnalyserEffect> (moduleIds, getRootModule());
}

std::unique_ptr<juce::Component> AudioAnalyserComponent::Panel::createContentFor (int)
{
    return nullptr;
}

//==============================================================================

AudioAnalyserComponent::AudioAnalyserComponent (Processor* module)
    : processor (module)
{
}

AudioAnalyserComponent::~AudioAnalyserComponent() = default;

Processor* AudioAnalyserComponent::getProcessor() const
{
    return processor.get();
}

AnalyserEffect* AudioAnalyserComponent::getAnalyser() const
{
    return dynamic_cast<AnalyserEffect*> (processor.get());
}

juce::Colour AudioAnalyserComponent::getColourForAnalyser (int colourId) const
{
    if (auto* panel = findParentComponentOfClass<Panel>())
    {
        switch (colourId)
        {
            case bgColour:    return panel->getBackgroundColour();
            case itemColour1: return panel->getFirstItemColour();
            case itemColour2: return panel->getSecondItemColour();
            default:          return juce::Colour();
        }
    }

    switch (colourId)
    {
        case bgColour:    return findColour (bgColour, false);
        case itemColour1:
        case itemColour2: return juce::Colour (standaloneItemColour);
        default:          return juce::Colour();
    }
}

} // namespace vantor
