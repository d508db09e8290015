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
//   tree's "Value", each write one undo step of the network's undo manager
//   as it is then (none once the network is gone: the row keeps only the node); a
//   text edit is
//   stored on Return, on focus loss and when the row goes (an edit in
//   progress is never lost), and Escape puts the stored value back.
//
// The panel that holds these rows is PropertyEditor.h's.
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

} // namespace nodalis
