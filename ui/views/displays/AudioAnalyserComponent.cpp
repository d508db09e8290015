/*
 * Builds the display an analyser panel shows and gives the analyser displays their repaint timer,
 * module lookup and colours. The panel turns an index into a component, attaches a ring buffer to
 * it and hands over ownership. From then on an analyser display repaints on its own timer and
 * looks its module up again in each paint, so a deleted module ends the drawing. Colours are
 * looked up the other way, from the display up to its panel.
 */
#include "ui/views/displays/AudioAnalyserComponent.h"

#include "core/tree/ProcessorHelpers.h"
#include "modules/effects/AnalyserEffect.h"

#include <cmath>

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

void AudioAnalyserComponent::Panel::listIndexes (juce::StringArray& indexes)
{
    // The position in this list is the index createContentFor switches on: "Oscilloscope" is entry
    // 1 and has to stay case 1 there.
    indexes.add ("Goniometer");
    indexes.add ("Oscilloscope");
    indexes.add ("Spectral Analyser");
}

std::unique_ptr<juce::Component> AudioAnalyserComponent::Panel::createContentFor (int index)
{
    // With no module connected both casts below give null, and the result is an empty pointer.
    auto* module = getConnectedProcessor();
    std::unique_ptr<juce::Component> content;

    if (auto* analyser = dynamic_cast<AnalyserEffect*> (module))
    {
        std::unique_ptr<RingBufferComponentBase> display;

        switch (index)
        {
            case 0: display = std::make_unique<Goniometer> (analyser); break;
            case 1: display = std::make_unique<Oscilloscope> (analyser); break;
            case 2: display = std::make_unique<FFTDisplay> (analyser); break;
            default: return nullptr;
        }

        display->setComplexDataUIBase (analyser->getDisplayBuffer (0));
        // Each of the three displays derives from both bases, so this cast across from the
        // ring-buffer base finds the component; release passes its ownership to content.
        content.reset (dynamic_cast<juce::Component*> (display.release()));
    }
    else if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (module))
    {
        if (! juce::isPositiveAndBelow (index, holder->getNumDataObjects (ostrin::ExternalData::DataType::DisplayBuffer)))
            return nullptr;

        auto* buffer = holder->getDisplayBuffer (index);
        auto properties = buffer != nullptr ? buffer->getPropertyObject() : nullptr;

        if (properties == nullptr)
            return nullptr;

        // display owns the new object until its component side is known; an object that is no
        // juce::Component is deleted by the early return.
        std::unique_ptr<RingBufferComponentBase> display (properties->createComponent());
        auto* component = dynamic_cast<juce::Component*> (display.get());

        if (component == nullptr)
            return nullptr;

        display->setComplexDataUIBase (buffer);
        // display and component point at one object, so display gives it up before content takes
        // it; otherwise both would delete it.
        display.release();
        content.reset (component);
        // Copied once at creation, whereas the analyser displays ask the panel at each call of
        // getColourForAnalyser.
        content->setColour (0, getBackgroundColour());
        content->setColour (1, getFirstItemColour());
        content->setColour (2, getSecondItemColour());
    }

    // JUCE does not paint what lies behind an opaque component, so even an alpha of 0xFE has to
    // leave the flag off for the parent to show through.
    if (content != nullptr)
        content->setOpaque (getBackgroundColour().getAlpha() == 0xff);

    return content;
}

//==============================================================================

AudioAnalyserComponent::AudioAnalyserComponent (Processor* module)
    : processor (module)
{
    setColour (bgColour, juce::Colour (GlobalPanelBackgroundColour));
    startTimer (refreshInterval);
}

AudioAnalyserComponent::~AudioAnalyserComponent()
{
    stopTimer();
}

void AudioAnalyserComponent::timerCallback()
{
    ++numTicks;
    repaint();
}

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

//==============================================================================

FFTDisplay::FFTDisplay (Processor* module)
    : AudioAnalyserComponent (module)
{
}

double FFTDisplay::getSamplerate() const
{
    // A living analyser can still lack a usable rate: 0 and NaN fail the first test, infinity the
    // second, and each ends at the 44100 below.
    if (auto* analyser = getAnalyser())
        if (const auto rate = analyser->getSampleRate(); rate > 0.0 && std::isfinite (rate))
            return rate;

    return 44100.0;
}

void FFTDisplay::paint (juce::Graphics& g)
{
    if (getAnalyser() != nullptr)
        drawSpectrum (g);
}

Oscilloscope::Oscilloscope (Processor* module)
    : AudioAnalyserComponent (module)
{
}

void Oscilloscope::paint (juce::Graphics& g)
{
    if (getAnalyser() != nullptr)
        drawWaveform (g);
}

Goniometer::Goniometer (Processor* module)
    : AudioAnalyserComponent (module)
{
}

void Goniometer::paint (juce::Graphics& g)
{
    if (getAnalyser() == nullptr)
        return;

    // The background goes first, as the dots are drawn over it.
    getDrawingMethods().drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    paintSpacialDots (g);
}

} // namespace vantor
