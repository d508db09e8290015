#pragma once

// The property rows of the graph editor.
//
// - NodePropertyComponent: the row of one node property (a "Property" tree:
//   "ID", "Value"), named by its full "ID", 25 high, owning one Comp.
// - NodePropertyComponent::Comp: the row's editor, chosen by the part of the
//   "ID" after its last ".": "FillMode", "UseResetValue" and
//   "UseFreqDomain" a toggle button "Enabled" bound to the value;
//   "Callback" a combo box of the owning script processor's inline
//   functions with one parameter (VantorSpecialData::getInlineFunctionNames,
//   empty without one); anything else a text editor. The value is the
//   tree's "Value" through the network's undo manager; a text edit is
//   stored on Return, on focus loss and when the row goes (an edit in
//   progress is never lost), and Escape puts the stored value back.
// - MultiColumnPropertyPanel: owns its rows and lays them out in one column
//   (hidden rows take no room); totalHeight is the sum of their heights.
// - PropertyEditor: owns the panel and the look-and-feel the rows draw
//   with; the panel fills it. Filling it from a tree is left to the code
//   that shows it (it adds rows through getPanel).
//
// Each of them deletes what it owns; a Comp stores the unsaved text, takes
// its look-and-feel off the editor, then releases the look-and-feel, the
// node it keeps alive, the editor and the value.
//
// Threads: the message thread.

#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nodalis
{

class NodeBase;

class NodePropertyComponent : public juce::PropertyComponent,
                              public juce::SettableTooltipClient
{
public:
    class Comp : public juce::Component,
                 public juce::ComboBox::Listener,
                 public juce::Value::Listener,
                 public juce::TextEditor::Listener
    {
    public:
        Comp (juce::ValueTree propertyTree, NodeBase* node);
        ~Comp() override;

        // The part of the id after its last "." (all of it without one).
        static juce::String getShortId (const juce::String& propertyId);

        // The callback names the node's script processor offers.
        static juce::StringArray getCallbackNames (NodeBase* node);

        void comboBoxChanged (juce::ComboBox* box) override;
        void valueChanged (juce::Value& v) override;
        void textEditorReturnKeyPressed (juce::TextEditor& e) override;
        void textEditorEscapeKeyPressed (juce::TextEditor& e) override;
        void textEditorFocusLost (juce::TextEditor& e) override;
        void textEditorTextChanged (juce::TextEditor&) override {}
        void resized() override;

        juce::Component* getEditor() const noexcept { return editor.get(); }
        juce::Value& getValue() noexcept { return value; }

    private:
        juce::Value value;
        std::unique_ptr<juce::Component> editor;
        juce::ReferenceCountedObjectPtr<NodeBase> node;
        vantor::VaPropertyPanelLookAndFeel laf;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Comp)
    };

    NodePropertyComponent (juce::ValueTree propertyTree, NodeBase* node);
    ~NodePropertyComponent() override;

    void refresh() override {}
    void resized() override;

    Comp& getComp() noexcept { return comp; }

private:
    Comp comp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodePropertyComponent)
};

class MultiColumnPropertyPanel : public juce::Component
{
public:
    MultiColumnPropertyPanel() = default;
    ~MultiColumnPropertyPanel() override;

    // Takes the row, shows it and adds its preferred height.
    void addProperty (std::unique_ptr<juce::PropertyComponent> row);

    int getTotalHeight() const noexcept { return totalHeight; }
    int getNumRows() const noexcept { return rows.size(); }
    juce::PropertyComponent* getRow (int index) const noexcept { return rows[index]; }

    void resized() override;

    bool useTwoColumns = false;

private:
    int totalHeight = 0;
    juce::OwnedArray<juce::PropertyComponent> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiColumnPropertyPanel)
};

class PropertyEditor : public juce::Component
{
public:
    PropertyEditor();
    ~PropertyEditor() override;

    MultiColumnPropertyPanel& getPanel() noexcept { return panel; }
    vantor::VaPropertyPanelLookAndFeel& getLookAndFeelOfRows() noexcept { return laf; }

    // Adds the row to the panel and sizes the editor: 400 x the rows'
    // total height.
    void addRow (std::unique_ptr<juce::PropertyComponent> row);

    void resized() override;

private:
    vantor::VaPropertyPanelLookAndFeel laf;
    MultiColumnPropertyPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyEditor)
};

} // namespace nodalis
