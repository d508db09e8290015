#pragma once

// The property panels of the graph editor and the rows they hold.
//
// - PropertyEditor: one row per property of a tree (a node's, a parameter's
//   or the network's), in the tree's order, leaving out the hidden ids,
//   optionally followed by one NodePropertyComponent per entry of the
//   node's "Properties" list (created, undoably, when the node has none).
//   400 wide, as high as its rows (0 without any); the panel fills it; it
//   owns the look-and-feel the rows draw with.
// - PropertyEditor::createPropertyComponent: the row of one tree property:
//   "NodeColour" a colour field, "MinValue"/"MaxValue" bar sliders whose
//   range grows with typed values, the switches "SplitSignal",
//   "AllowCompilation", "HasTail", "SuspendOnSilence" and "AllowPolyphonic"
//   (the part of the id after its last "." decides) Enabled/Disabled
//   buttons, "Comment" a multi-line text (at most 2048 characters) and
//   anything else a single-line text (at most 256). Each row writes the
//   tree property through the undo manager it is given, one undo step per
//   write (a drag of a bar slider and the changes made in one opened
//   colour selector are one step each); the rows a PropertyEditor builds ask the node's network for it
//   at each write (none while undo is off or running, or once the network
//   is gone: the rows may outlive it).
// - MultiColumnPropertyPanel: owns its rows and lays them out in one column
//   (hidden rows take no room); totalHeight is the sum of their heights.
// - ColourSelectorPropertyComponent: the colour field "#AARRGGBB" (typed
//   text, with or without "#", is read as hex) and its swatch; a click
//   opens a colour selector (300 x 300) in a call-out box. A stored colour
//   is read with the node colour rule (NodeBase::getColourFromVar) and
//   written as a signed 32-bit integer. The field follows the tree when
//   the row is refreshed.
// - ToggleButtonPropertyComponent: "Enabled"/"Disabled", a click writes a
//   boolean; follows the tree.
// - SliderWithLimit: a bar slider over (min(MinValue, value, 0), max(value,
//   MaxValue)) with the tree's "StepSize" (defaults 0, 1.0 and 0.01; a
//   stored number that is not finite counts as missing, one beyond
//   +-1e300 is clamped there, a negative step counts as missing); a typed
//   value outside widens the range and sets the interval from its decimal
//   places; a typed text whose number is not finite or beyond +-1e300
//   changes nothing. The bars of a range across 0 start at the centre. Only a
//   move or a typed value writes the tree (a stored value off the step is
//   shown snapped, never rewritten).
//
// Threads: the message thread.

#include "nodes/editor/properties/NodePropertyComponent.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace nodalis
{

class NodeBase;

// The undo manager a row writes through, asked at each write.
using UndoManagerSource = std::function<juce::UndoManager*()>;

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

    // The row named by a property id (none when there is no such row).
    juce::PropertyComponent* getRow (const juce::String& name) const noexcept;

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
    // An empty editor (rows come through addRow).
    PropertyEditor();

    // The rows of data's properties without the hidden ids (written through
    // the node's network's undo manager), then, when includeNodeProperties is
    // set, one row per entry of the node's "Properties" list. The second
    // argument is not used (the panel always has one column).
    PropertyEditor (NodeBase* node, bool useTwoColumns, juce::ValueTree data,
                    juce::Array<juce::Identifier> hiddenIds = {}, bool includeNodeProperties = true);

    ~PropertyEditor() override;

    // The row of one property of the tree, written through undoManager
    // (none: without undo).
    static std::unique_ptr<juce::PropertyComponent> createPropertyComponent (juce::ValueTree tree,
                                                                             const juce::Identifier& id,
                                                                             juce::UndoManager* undoManager);
    static std::unique_ptr<juce::PropertyComponent> createPropertyComponent (juce::ValueTree tree,
                                                                             const juce::Identifier& id,
                                                                             UndoManagerSource undoManager);

    // A value bound to the tree property, each write through the undo
    // manager the source gives then; listeners hear of changes at once or
    // on a later message.
    static juce::Value bindProperty (juce::ValueTree tree, const juce::Identifier& id, UndoManagerSource undoManager,
                                     bool synchronous);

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

//==============================================================================
class ColourSelectorPropertyComponent : public juce::PropertyComponent
{
public:
    class ColourComp : public juce::Component,
                       public juce::Label::Listener,
                       public juce::ChangeListener
    {
    public:
        // The selector's changes reach the field while it exists (the
        // call-out box may outlive it).
        class Popup : public juce::Component,
                      private juce::ChangeListener
        {
        public:
            explicit Popup (ColourComp& field);
            ~Popup() override;

            void resized() override;

            juce::ColourSelector& getSelector() noexcept { return selector; }

        private:
            void changeListenerCallback (juce::ChangeBroadcaster* source) override;

            juce::Component::SafePointer<ColourComp> field;
            bool wrote = false;
            juce::LookAndFeel_V4 laf;
            juce::ColourSelector selector;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
        };

        ColourComp();
        ~ColourComp() override;

        void showColour (juce::Colour c);
        void writeColour (juce::Colour c);

        // continuingStep: the write joins the undo step of the previous one.
        void writeColour (juce::Colour c, bool continuingStep);

        juce::Colour getColour() const noexcept { return colour; }
        juce::Label& getLabel() noexcept { return label; }

        // What a click opens: the popup in a call-out box pointing at this
        // field inside the nearest enclosing zoomable viewport or
        // juce::PropertyPanel (else the top-level component; on the desktop
        // without a parent).
        juce::CallOutBox& openPopup();

        void mouseDown (const juce::MouseEvent& e) override;
        void labelTextChanged (juce::Label* l) override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;
        void resized() override;
        void paint (juce::Graphics& g) override;

    private:
        juce::Label label;
        juce::Colour colour { 0 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourComp)
    };

    ColourSelectorPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* undoManager);
    ColourSelectorPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, UndoManagerSource undoManager);
    ~ColourSelectorPropertyComponent() override;

    void refresh() override;
    void resized() override;

    ColourComp& getColourComp() noexcept { return comp; }
    juce::Value& getValue() noexcept { return value; }

    // The node colour rule: ARGB of a number, hex after "0x", else decimal.
    static juce::Colour readColour (const juce::var& stored);

private:
    juce::Value value;
    ColourComp comp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourSelectorPropertyComponent)
};

//==============================================================================
class ToggleButtonPropertyComponent : public juce::PropertyComponent,
                                      public juce::Value::Listener,
                                      public juce::Button::Listener
{
public:
    ToggleButtonPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* undoManager);
    ToggleButtonPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, UndoManagerSource undoManager);
    ~ToggleButtonPropertyComponent() override;

    void update (const juce::var& v);

    void buttonClicked (juce::Button* b) override;
    void valueChanged (juce::Value& v) override;
    void refresh() override {}
    void resized() override;

    juce::TextButton& getButton() noexcept { return button; }

private:
    vantor::VaPropertyPanelLookAndFeel laf;
    juce::TextButton button;
    juce::Value value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButtonPropertyComponent)
};

//==============================================================================
class SliderWithLimit : public juce::PropertyComponent,
                        private juce::Value::Listener
{
public:
    class SliderWithLimitSetter : public juce::Slider
    {
    public:
        class Laf : public juce::LookAndFeel_V3
        {
        public:
            void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& s) override;
            juce::Label* createSliderTextBox (juce::Slider& s) override;

            // Where the bar goes in a slider of the given width and height
            // (empty when there is no room).
            static juce::Rectangle<float> getBarArea (const juce::Slider& s, int width, int height);
        };

        SliderWithLimitSetter();
        ~SliderWithLimitSetter() override;

        double getValueFromText (const juce::String& text) override;
        juce::String getTextFromValue (double v) override;

        // The interval a typed value sets: 10^-(n + 1) for n decimal places
        // (counted up to four; a product within 1e-9 of a whole number is
        // whole).
        static double getIntervalFor (double v);

    private:
        Laf laf;
    };

    SliderWithLimit (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* undoManager);
    SliderWithLimit (juce::ValueTree tree, const juce::Identifier& id, UndoManagerSource undoManager);
    ~SliderWithLimit() override;

    void refresh() override {}
    void resized() override;

    SliderWithLimitSetter& getSlider() noexcept { return slider; }

private:
    void valueChanged (juce::Value& v) override;

    SliderWithLimitSetter slider;

    // The tree property. The slider shows it (snapped to its step and range)
    // and writes it only when it is moved or typed into, so that a stored
    // value off the step stays as it is until the user changes it.
    juce::Value stored;
    bool dragging = false, dragWrote = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithLimit)
};

} // namespace nodalis
