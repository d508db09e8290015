#pragma once

// SliderWithShiftTextBox: the modifier actions of the engine's sliders and
// their shift-click text box.
//
// Modifier actions, each with up to three masks of the engine's modifier
// flags (shiftDown 1, cmdDown / ctrlDown 2, altDown 4, rightClick 32,
// doubleClick 512, noKeyModifier 1024 when no key modifier is held); an
// action applies when every flag of one of its non-zero masks is present.
// Defaults:
//   TextInput       1               a shift-click opens the text box
//   FineTune        6               left to the slider's own dragging
//   ResetToDefault  516, 1024       a plain (or alt-) double-click returns
//                                   to the double-click value
//   ContextMenu     32              a right-click opens the context menu
// Presses consider TextInput and ContextMenu; double-clicks ResetToDefault.
//
// The text box: refused (false) when the slider is narrower than 26 pixels
// or the box is not allowed. It is centred on the slider, the slider's
// width and 20 pixels high, in the engine's colours, and shows the text of
// the current value, all selected. Return and focus loss commit, Escape
// discards: a committed text that converts to a value within the slider's
// range (both ends included) is applied through onTextValueChange, any
// other is dropped; the box closes in every case.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vantor
{

class SliderWithShiftTextBox : public juce::TextEditor::Listener
{
public:
    enum ModifierFlags : std::int64_t
    {
        shiftDown = 1,
        cmdDown = 2,
        altDown = 4,
        rightClick = 32,
        doubleClick = 512,
        noKeyModifier = 1024
    };

    enum Action
    {
        None = 0,
        TextInput,
        FineTune,
        ResetToDefault,
        ContextMenu,
        numActions
    };

    static constexpr int minimumTextBoxWidth = 26;

    SliderWithShiftTextBox();
    ~SliderWithShiftTextBox() override;

    // The slider the mixin works on (set by the slider's constructor).
    void init (juce::Slider* s) noexcept { slider = s; }

    void setModifierAction (Action action, std::array<std::int64_t, 3> masks);
    bool matches (Action action, std::int64_t flags) const;
    static std::int64_t getModifierFlags (const juce::MouseEvent& e, bool isDoubleClick);

    // Runs the action that the event asks for; whether one consumed it.
    bool performModifierAction (const juce::MouseEvent& e, bool isDoubleClick);

    bool showTextBox();
    void setTextBoxAllowed (bool shouldBeAllowed) noexcept { textBoxAllowed = shouldBeAllowed; }
    juce::TextEditor* getTextEditor() const noexcept { return textEditor.get(); }

    // Converts and (with apply) applies the open box's text, then closes it.
    void updateValueFromLabel (bool shouldApply);

    void textEditorReturnKeyPressed (juce::TextEditor&) override { updateValueFromLabel (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { updateValueFromLabel (false); }
    void textEditorFocusLost (juce::TextEditor&) override { updateValueFromLabel (true); }
    void textEditorTextChanged (juce::TextEditor&) override {}

    // A typed value within the range.
    virtual void onTextValueChange (double newValue);

protected:
    // The right-click action.
    virtual void showContextMenu() {}

    juce::Slider* slider = nullptr;

private:
    std::array<std::array<std::int64_t, 3>, numActions> modifierActions {};
    bool textBoxAllowed = true;
    std::unique_ptr<juce::TextEditor> textEditor;

    JUCE_DECLARE_NON_COPYABLE (SliderWithShiftTextBox)
};

} // namespace vantor
