#pragma once

// MacroParameterSlider: the knob of one container parameter in the macro
// strip (ContainerComponent::ParameterComponent). Around a ParameterSlider
// it adds:
// - a drag strip (Dragger, tooltip "Drag to control other sliders") at the
//   bottom, min (H, 20) high, from which the parameter is dragged onto
//   targets: the drag carries
//   {"Automated": false, "ID": node id, "ParameterId": parameter id}; no
//   drag starts without a juce::DragAndDropContainer above;
// - a warning button (top right) shown while a connected target's range
//   differs from the parameter's own (an unscaled target never counts); a
//   click asks "Range mismatch" and on OK writes the first target's range
//   into the parameter tree through the network's undo manager;
// - a delete button (top left), shown in edit mode: its click posts the
//   removal of the parameter tree (undoable).
// Edit mode (setEditEnabled) disables the knob and is kept in the
// container's MacroParameter, so a new slider for it starts in that mode.
// Keys without modifiers: F11 selects the connected nodes, Delete or
// Backspace clicks the delete button later.
//
// Threads: the message thread only (the tree listeners deliver on it).

#include "nodes/editor/knobs/ParameterSlider.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{

class MacroParameterSlider : public juce::Component,
                             public vantor::PathFactory
{
public:
    class Dragger : public juce::Component,
                    public juce::SettableTooltipClient
    {
    public:
        explicit Dragger (MacroParameterSlider& owner);

        // The "drag" icon fitted into a square of side min (height, 16),
        // centred across the top; signal green while pressed, else white,
        // alpha 0.5 under the mouse (else 0.3) plus 0.5 while pressed.
        void paint (juce::Graphics& g) override;
        juce::Rectangle<float> getIconArea() const;
        static juce::Colour getIconColour (bool mouseOver, bool mouseDown);

        void mouseDown (const juce::MouseEvent&) override {}
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        MacroParameterSlider& parent;
    };

    MacroParameterSlider (NodeBase* node, int parameterIndex);
    ~MacroParameterSlider() override;

    juce::Path createPath (const juce::String& name) const override;

    void setEditEnabled (bool shouldBeEnabled);
    bool isEditEnabled() const noexcept { return editEnabled; }

    void checkRangeMismatch (const juce::ValueTree& changedParameterTree);
    void checkAllTargets();

    // The warning button's action: the question and, on OK, the write.
    void copyFirstTargetRange();

    // {"Automated": false, "ID": node id, "ParameterId": parameter id}.
    juce::var createDragDescription() const;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& k) override;
    void mouseEnter (const juce::MouseEvent&) override { slider.repaintParentGraph(); }
    void mouseExit (const juce::MouseEvent&) override { slider.repaintParentGraph(); }
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    ParameterSlider& getSlider() noexcept { return slider; }
    Dragger& getDragger() noexcept { return dragger; }
    vantor::VantorShapeButton& getWarningButton() noexcept { return warningButton; }
    vantor::VantorShapeButton& getDeleteButton() noexcept { return deleteButton; }
    bool isDragging() const noexcept { return dragging; }

private:
    juce::ValueTree getConnectionsTree() const;
    void deleteParameter();

    bool editEnabled = false;
    bool dragging = false;
    ParameterSlider slider;
    vantor::VantorShapeButton warningButton, deleteButton;
    Dragger dragger;
    vantor::valuetree::RecursivePropertyListener networkRangeListener;
    vantor::valuetree::PropertyListener ownRangeListener;
    vantor::valuetree::ChildListener connectionsListener;

    JUCE_DECLARE_NON_COPYABLE (MacroParameterSlider)
};

} // namespace nodalis
