#pragma once

// VantorShapeButton: the engine's icon button. Its on and off shapes come
// from a path factory (the off shape is the on shape unless a name is
// given); the colours follow the toggle state: on draws in the on colour
// (0xff90ffb1, alpha 0xcc at rest), off in the off colour (white) at half
// alpha at rest and 0.8 alpha under the mouse. A button made toggling with
// setToggleModeWithColourChange switches shape and colours on every click.
//
// Threads: the message thread.

#include "ui/lookandfeel/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class VantorShapeButton : public juce::ShapeButton,
                          public juce::Button::Listener
{
public:
    // The listener may be null; an empty off-shape name uses the on shape.
    VantorShapeButton (const juce::String& name, juce::Button::Listener* listener, const PathFactory& factory,
                       const juce::String& offShapeName = {});

    ~VantorShapeButton() override;

    // Sets the three colours of the current toggle state and repaints.
    void refreshColours();

    // Clicks toggle the button, and each click updates shape and colours.
    void setToggleModeWithColourChange();

    // Sets the state without notification, recolours and reshapes; nothing
    // happens when the state is already that one, unless forced.
    void setToggleStateAndUpdateIcon (bool state, bool force = false);

    // Replaces both shapes (an element that draws an icon from data known
    // only later) and shows the one of the current state.
    void setShapes (const juce::Path& newOnShape, const juce::Path& newOffShape);

    void buttonClicked (juce::Button* b) override;

    using juce::ShapeButton::clicked;
    void clicked (const juce::ModifierKeys& modifiers) override;

    juce::ModifierKeys getLastClickModifiers() const noexcept { return lastClickModifiers; }

    juce::Colour onColour { 0xff90ffb1 };
    juce::Colour offColour { juce::Colours::white };

private:
    void updateShape();

    juce::Path onShape, offShape;
    juce::ModifierKeys lastClickModifiers;
};

} // namespace vantor
