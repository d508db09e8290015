/*
 * Links an analyser display to its processor and picks its colours. The colours come from an
 * enclosing Panel when there is one and from the component itself otherwise, so the same component
 * works inside a floating tile and on its own.
 */
#include "ui/views/AudioAnalyserComponent.h"

#include "modules/effects/AnalyserEffect.h"

namespace vantor
{

AudioAnalyserComponent::Panel::Panel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
}

AudioAnalyserComponent::Panel::~Panel() = default;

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

// Null when there is no processor or when it is another kind of module, so callers have to check
// the result.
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

    // Standing alone, both item colours are the same, and the background is looked up without
    // asking the parent components.
    switch (colourId)
    {
        case bgColour:    return findColour (bgColour, false);
        case itemColour1:
        case itemColour2: return juce::Colour (standaloneItemColour);
        default:          return juce::Colour();
    }
}

} // namespace vantor
