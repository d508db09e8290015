#pragma once

// ComponentUpdateHelpers: how the cells of a script table follow their row
// data. A cell's value is a plain value or an object whose "Value" holds it
// (read again while that is an object, at most maxValueDepth levels: a
// deeper or cyclic value counts as unset). An object may also carry the
// combo box's "items" (texts, ids 1, 2, ...) and a slider's range under the
// names of one of ParameterRange's four range sets, with "suffix",
// "defaultValue" (the double-click reset, only when present), "showTextBox"
// (whether a shift-click opens the text box, true when missing) and "style"
// ("Knob", "Horizontal", "Vertical"; any other text keeps the style).
//
// A combo box follows its column's "ValueMode": "ID" (0, the default; item
// ids from 1), "Index" (1; item indexes from 0) or "Text" (2; the shown
// text); any other text gives -1, and the box then never follows the value.
// Values outside the items leave the selection; an unset value clears it.
// Every change is made without a notification.
//
// ShiftSlider: the slider of slider cells, with the engine's default
// modifier actions (the shift-click text box, the context menu) offered
// the mouse-down first; the double-click reset is the slider's own.
//
// Threads: the message thread (they change components); the value readers
// (unwrapValue, getValueMode) any thread.

#include "ui/controls/SliderWithShiftTextBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

struct ComponentUpdateHelpers
{
    // The levels of "Value" a cell value is unwrapped through.
    static constexpr int maxValueDepth = 16;

    // The value inside nested "Value" objects; void for a value that is
    // unset (void or undefined) or nests deeper than maxValueDepth.
    static juce::var unwrapValue (const juce::var& value);

    // Whether a value counts as unset (void or the script's undefined).
    static bool isUnset (const juce::var& value) noexcept { return value.isVoid() || value.isUndefined(); }

    // The "ValueMode" of the column at columnIndex (0 "ID", 1 "Index",
    // 2 "Text", -1 for any other text); "ID" when the property is missing.
    static int getValueMode (const juce::var& columns, int columnIndex);

    // Replaces the items by the texts of the value's "items" array; false
    // (nothing changed) when the value is no object or has no such array.
    static bool updateComboBoxItems (juce::ComboBox& box, const juce::var& value);

    static void updateComboBoxValue (juce::ComboBox& box, int valueMode, const juce::var& value);

    // Sets the unwrapped value (as a number); an unset one leaves the slider.
    static void updateSliderValue (juce::Slider& slider, const juce::var& value);

    // Range, suffix, reset, style and text box from a range object of the
    // range set (ParameterRange's scheme number); the slider reports only on
    // release unless callbackOnDrag. False when data is no object.
    static bool updateSliderFromData (juce::Slider& slider, const juce::var& data, int rangeSet, bool callbackOnDrag);

    class ShiftSlider;
};

class ComponentUpdateHelpers::ShiftSlider : public juce::Slider,
                                           public SliderWithShiftTextBox
{
public:
    explicit ShiftSlider (const juce::String& name = {});
    ~ShiftSlider() override;

    // The modifier actions first (not as a double click); the slider's own
    // handling when none of them acted.
    void mouseDown (const juce::MouseEvent& e) override;

    JUCE_DECLARE_NON_COPYABLE (ShiftSlider)
};

} // namespace vantor
