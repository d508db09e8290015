#pragma once

// parameter::ui::dynamic_list_editor: the editor of a node's output list
// (dynamic_list) inside its node component: a row of three buttons ("add"
// raises "NumParameters" up to 8 (never lowering a count already above
// it), "delete" lowers it down to 0, both
// undoable; "edit" opens the "Edit Connections" popup of every output with
// connections, MultiConnectionEditor), and one DragComponent per output
// below them (up to the list's own limit, dynamic_list::maxOutputs).
//
// Layout (w x h): a top margin of min (h, 5); a row of min (rest, 22) whose
// 22 px cells from the left hold add, delete and edit, each reduced by 2
// (18 x 18 at x = 2, 24, 46); min (rest, 5) free below the row and
// min (rest, 10) dropped at the bottom; the drag sources share what is left,
// each w / n wide from x = 0.
//
// DragComponent: one output as a drag source (MultiOutputDragSource): a
// circle of 20 x 20 centred vertically, its number (or the embedding
// editor's label) below it when the component is taller than wide, else to
// its right; in the output's hue 0.2 + 0.6 i / n (saturation 0.3) at alpha
// 0.5 (0.6 under the mouse, + 0.2 while a button is down over it). A drag
// carries {"ID": node id, "ParameterId": i, "SwitchTarget": true} into the
// graph's drag container; a knob that takes it connects that output. A
// right click shows that output's connection editor (nothing for an output
// that no longer exists). "circleOffsetX" / "circleOffsetY" put the graph's
// cable end at the circle's centre.
//
// Threads: the message thread. The output count is a relaxed atomic of the
// list; the editor holds the list weakly and its tick does nothing once the
// list is gone.

#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/graph/editors/MultiConnectionEditor.h"

#include <functional>
#include <vector>

namespace nodalis::parameter::ui
{

class dynamic_list_editor : public NodalisExtraComponent<dynamic_list>,
                            public juce::Button::Listener
{
public:
    using LabelFunction = std::function<juce::String (int)>;

    class DragComponent : public juce::Component,
                          public MultiOutputDragSource
    {
    public:
        DragComponent (dynamic_list& list, int outputIndex);
        ~DragComponent() override;

        NodeBase* getOwnerNode() const override;
        int getOutputIndex() const override { return outputIndex; }
        int getNumOutputs() const override;
        bool isOutputConnectedTo (const juce::ValueTree& targetTree) const override;

        void resized() override;
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        // The description a drag of this output carries.
        juce::var createDragDescription() const;

        // The colour of the output at that alpha (transparent without outputs).
        juce::Colour getOutputColour (float alpha) const;

        juce::Rectangle<float> getCircleArea() const noexcept { return circleArea; }
        juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
        bool isTextBelowCircle() const noexcept { return getWidth() < getHeight(); }

        LabelFunction labelFunction;

    private:
        static const Factory& factory();

        const int outputIndex;
        juce::Path dragPath;
        juce::Rectangle<float> circleArea, textArea;
        juce::WeakReference<dynamic_list> list;
        juce::WeakReference<NodeBase> node;
    };

    static constexpr int maxOutputs = 8;

    dynamic_list_editor (dynamic_list* list, vantor::PooledUIUpdater* updater);
    ~dynamic_list_editor() override;

    void timerCallback() override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    // The popup of every output with connections (null without a list).
    std::unique_ptr<juce::Component> createConnectionPopup() const;

    // The popup of one output (null when it no longer exists).
    static std::unique_ptr<juce::Component> createOutputPopup (dynamic_list& list, int outputIndex);

    int getNumDragComponents() const noexcept { return dragComponents.size(); }
    DragComponent* getDragComponent (int index) const noexcept { return dragComponents[index]; }
    juce::Button& getAddButton() noexcept { return addButton; }
    juce::Button& getDeleteButton() noexcept { return deleteButton; }
    juce::Button& getEditButton() noexcept { return editButton; }

    // Labels an embedding editor gives the outputs (by index; empty ones
    // keep the number).
    std::vector<LabelFunction> labelFunctions;

private:
    Factory factory;
    vantor::VantorShapeButton addButton, deleteButton, editButton;
    juce::OwnedArray<DragComponent> dragComponents;
};

} // namespace nodalis::parameter::ui
