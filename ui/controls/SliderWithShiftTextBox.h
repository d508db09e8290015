#pragma once

// SliderWithShiftTextBox: the modifier actions of the engine's sliders and
// their shift-click text box.
//
// Modifier actions, each with three masks of modifier flags (JUCE's: shift
// 1, ctrl / cmd 2, alt 4, left button 16, right button 32, middle button
// 64; the engine's: doubleClick 512, noKeyModifier 1024 when none of shift,
// ctrl and alt is held). An action matches an event when the event shares a
// flag with its first mask and with each further mask that is not 0; the
// actions are tried in the order TextInput, FineTune, ResetToDefault,
// ContextMenu and the first that matches decides. Defaults:
//   TextInput       1               a shift-click opens the text box
//   FineTune        6               left to the slider's own dragging (the
//                                   event is not consumed)
//   ResetToDefault  516, 1024       a double-click without key modifiers
//                                   returns to the double-click value
//   ContextMenu     32              a right-click opens the context menu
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
        leftClick = 16,
        rightClick = 32,
        middleClick = 64,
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
    std::array<std::int64_t, 3> getModifierAction (Action action) const;

    // The first action that matches the flags, or None.
    Action getMatchingAction (std::int64_t flags) const;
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
