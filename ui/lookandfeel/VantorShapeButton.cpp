#include "ui/lookandfeel/VantorShapeButton.h"

namespace vantor
{

namespace
{
    juce::Colour alphaTimes (juce::Colour c, float k)
    {
        return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (c.getAlpha() * k)));
    }
}

VantorShapeButton::VantorShapeButton (const juce::String& name, juce::Button::Listener* listener,
                                      const PathFactory& factory, const juce::String& offShapeName)
    : juce::ShapeButton (name, juce::Colours::white.withAlpha ((juce::uint8) 0x80),
                         juce::Colours::white.withAlpha ((juce::uint8) 0xcc), juce::Colours::white),
      onShape (factory.createPath (name)),
      offShape (offShapeName.isNotEmpty() ? factory.createPath (offShapeName) : onShape)
{
    if (listener != nullptr)
        addListener (listener);

    updateShape();
    refreshColours();
}

VantorShapeButton::~VantorShapeButton()
{
    removeListener (this);
}

void VantorShapeButton::setShapes (const juce::Path& newOnShape, const juce::Path& newOffShape)
{
    onShape = newOnShape;
    offShape = newOffShape;
    updateShape();
}

void VantorShapeButton::updateShape()
{
    setShape (getToggleState() ? onShape : offShape, false, true, true);
}

void VantorShapeButton::refreshColours()
{
    if (getToggleState())
        setColours (onColour.withAlpha ((juce::uint8) 0xcc), onColour, onColour);
    else
        setColours (alphaTimes (offColour, 0.5f), alphaTimes (offColour, 0.8f), offColour);

    repaint();
}

void VantorShapeButton::setToggleModeWithColourChange()
{
    setClickingTogglesState (true);
    addListener (this);
}

void VantorShapeButton::setToggleStateAndUpdateIcon (bool state, bool force)
{
    if (! force && state == getToggleState())
        return;

    setToggleState (state, juce::dontSendNotification);
    refreshColours();
    updateShape();
}

void VantorShapeButton::buttonClicked (juce::Button*)
{
    updateShape();
    refreshColours();
}

void VantorShapeButton::clicked (const juce::ModifierKeys& modifiers)
{
    lastClickModifiers = modifiers;
    clicked();
}

} // namespace vantor
