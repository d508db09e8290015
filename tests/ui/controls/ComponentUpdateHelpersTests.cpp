// How table cells follow their data: the combo box's value modes, items
// and selection, the slider's value and its range, suffix, reset, style
// and text box from a range object, values nested in "Value" objects (also
// cyclic ones), and the shift-click text box of the cell slider.

#include "ui/controls/ComponentUpdateHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{
using Helpers = ComponentUpdateHelpers;

// JSON::parse gives a void var for malformed text and raises nothing, so a typing slip in a
// literal turns up as an unset value in the case that uses it.
juce::var json (const char* text) { return juce::JSON::parse (juce::String (text)); }

// A box with the items "a", "b" (ids 1, 2) and the given id selected.
void fill (juce::ComboBox& box, int selectedId)
{
    box.clear (juce::dontSendNotification);
    box.addItem ("a", 1);
    box.addItem ("b", 2);
    // An id of 0 leaves the box with its items but no selection. Nothing is notified here or by
    // the clear above.
    box.setSelectedId (selectedId, juce::dontSendNotification);
}

// An object whose "Value" is the object itself.
juce::var selfHolding()
{
    // The var holds a counted reference to the object, and the property set next adds one from the
    // object to itself. The count can then not fall to zero by itself, so the caller has to pass
    // the var to breakCycle.
    juce::var v (new juce::DynamicObject());
    v.getDynamicObject()->setProperty ("Value", v);
    return v;
}

// Clearing the properties drops the object's reference to itself. The var passed in still holds
// one, so the object lives until that var goes.
void breakCycle (juce::var& v) { v.getDynamicObject()->clear(); }
} // namespace

TEST (ComponentUpdateHelpers, ValueModesComeFromTheColumnsExactNames)
{
    // A missing "ValueMode" and an unknown one differ: column 0 has none and reads as mode 0,
    // while column 3 spells "index" in lower case and reads as -1. Indices outside the array, such
    // as 9 and -1, count as missing and give 0.
    const auto columns = json (R"([{"ID": "a"}, {"ValueMode": "Index"}, {"ValueMode": "Text"}, {"ValueMode": "index"}, {"ValueMode": "ID"}])");

    const struct
    {
        int column, mode;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, -1 }, { 4, 0 }, { 9, 0 }, { -1, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (Helpers::getValueMode (columns, c.column), c.mode) << c.column;

    EXPECT_EQ (Helpers::getValueMode (juce::var ("no array"), 0), 0);
}

TEST (ComponentUpdateHelpers, ComboBoxSelectionFollowsTheValueByModeAndIgnoresWhatIsOutside)
{
    const struct
    {
        const char* name;
        int mode;
        juce::var value;
        int expectedId; // starting from id 1 selected
    } cases[] = {
        { "ID 2", 0, 2, 2 },
        { "ID 0 (ids start at 1)", 0, 0, 1 },
        { "ID 3 beyond two items", 0, 3, 1 },
        { "ID as a double", 0, 2.0, 2 },
        { "Index 1", 1, 1, 2 },
        { "Index -2", 1, -2, 1 },
        { "Index -1", 1, -1, 1 },
        { "Index 5", 1, 5, 1 },
        { "unknown mode", -1, 2, 1 },
        { "void clears", 0, juce::var(), 0 },
        { "undefined clears", 1, juce::var::undefined(), 0 },
        { "nested Value", 0, json (R"({"Value": {"Value": 2}})"), 2 },
        { "object without Value clears", 0, json (R"({"items": ["x"]})"), 0 },
        { "a text that is no number", 0, "two", 1 },
    };

    // With a fresh box on id 1 for each case, a result of 1 means the value was ignored and 0
    // means the selection was cleared. Index 1 ends at id 2, since indices count from 0 and the
    // ids from 1. Index -1 must be ignored although juce::ComboBox itself would take it as a
    // request to select nothing.
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        fill (box, 1);
        Helpers::updateComboBoxValue (box, c.mode, c.value);
        EXPECT_EQ (box.getSelectedId(), c.expectedId) << c.name;
    }

    // "Text" shows the text, chosen or not.
    juce::ComboBox box;
    fill (box, 1);
    Helpers::updateComboBoxValue (box, 2, "b");
    EXPECT_EQ (box.getSelectedId(), 2);
    // This text matches no item, so the text is compared instead of an id.
    Helpers::updateComboBoxValue (box, 2, "free text");
    EXPECT_EQ (box.getText(), "free text");
}

TEST (ComponentUpdateHelpers, ItemsOfAValueObjectReplaceTheBoxsItemsWithIdsFromOne)
{
    juce::ComboBox box;
    fill (box, 0);
    // The id 7 lies outside the new ids 1 to 3, so an item left over would show in the count as
    // well as in the ids.
    box.addItem ("old", 7);

    const auto value = json (R"({"items": ["x", 2, "z"], "Value": 2})");
    // The number 2 among the items becomes the text "2", which is also what the second item shows
    // in the check further down.
    ASSERT_TRUE (Helpers::updateComboBoxItems (box, value));
    ASSERT_EQ (box.getNumItems(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (box.getItemId (i), i + 1);

    EXPECT_EQ (box.getItemText (1), "2");

    // The same object serves both calls: one reads its "items", the other its "Value". The items
    // have to come first, because an id that the box does not hold is ignored.
    Helpers::updateComboBoxValue (box, 0, value);
    EXPECT_EQ (box.getText(), "2");

    // No object or no array: nothing changes.
    for (const auto& v : { juce::var (3), json (R"({"items": "a"})"), json (R"({"Value": 1})") })
        EXPECT_FALSE (Helpers::updateComboBoxItems (box, v));

    // The count is still 3, so a refused value must not empty the box before it is found to be
    // unusable.
    EXPECT_EQ (box.getNumItems(), 3);
}

TEST (ComponentUpdateHelpers, AValueThatHoldsItselfReadsAsUnsetWithoutHanging)
{
    auto cyclic = selfHolding();
    EXPECT_TRUE (Helpers::unwrapValue (cyclic).isVoid());

    juce::ComboBox box;
    // The box starts with a selection so that the clearing by the cyclic value can be seen.
    fill (box, 2);
    Helpers::updateComboBoxValue (box, 0, cyclic);
    EXPECT_EQ (box.getSelectedId(), 0);

    juce::Slider slider;
    slider.setRange (0.0, 10.0);
    slider.setValue (4.0, juce::dontSendNotification);
    Helpers::updateSliderValue (slider, cyclic);
    // An unset value clears a combo box but leaves a slider where it was, here at 4.
    EXPECT_DOUBLE_EQ (slider.getValue(), 4.0);
    // The checks above are EXPECTs, which carry on after a failure, so this line is reached. An
    // ASSERT would return before it and leak the object.
    breakCycle (cyclic);

    // 16 levels unwrap, 17 do not.
    auto nested = [] (int levels)
    {
        juce::var v (5);

        for (int i = 0; i < levels; ++i)
        {
            juce::var o (new juce::DynamicObject());
            o.getDynamicObject()->setProperty ("Value", v);
            // Each pass wraps the result of the one before: two levels give {"Value": {"Value":
            // 5}}.
            v = o;
        }

        return v;
    };

    EXPECT_EQ ((int) Helpers::unwrapValue (nested (16)), 5);
    EXPECT_TRUE (Helpers::unwrapValue (nested (17)).isVoid());
}

TEST (ComponentUpdateHelpers, SliderValueIsSetFromNumbersAndLeftForUnsetValues)
{
    juce::Slider slider;
    // The range is set before the value, since a slider limits a value to the range it has at that
    // moment.
    slider.setRange (0.0, 10.0);
    slider.setValue (4.0, juce::dontSendNotification);

    int changes = 0;
    slider.onValueChange = [&] { ++changes; };

    Helpers::updateSliderValue (slider, json (R"({"MinValue": 0, "MaxValue": 10, "Value": 3})"));
    EXPECT_DOUBLE_EQ (slider.getValue(), 3.0);

    // None of these four holds a number to take. The slider ignores them all, whereas the void,
    // the undefined and the object without "Value" would clear a combo box.
    for (const auto& v : { juce::var(), juce::var::undefined(), juce::var ("text"), json (R"({"x": 1})") })
    {
        Helpers::updateSliderValue (slider, v);
        EXPECT_DOUBLE_EQ (slider.getValue(), 3.0) << v.toString();
    }

    EXPECT_EQ (changes, 0) << "no notification";
}

TEST (ComponentUpdateHelpers, SliderTakesRangeSuffixResetStyleAndTextBoxFromItsData)
{
    Helpers::ShiftSlider slider;
    slider.setSliderStyle (juce::Slider::LinearHorizontal);

    // The number 3 is no object, so there is nothing to read and the call reports false.
    EXPECT_FALSE (Helpers::updateSliderFromData (slider, 3, 0, true));

    const auto data = json (R"({"MinValue": 0, "MaxValue": 10, "StepSize": 0.5, "SkewFactor": 2, "Value": 3,
                                "suffix": " dB", "style": "Knob"})");
    ASSERT_TRUE (Helpers::updateSliderFromData (slider, data, 0, true));
    // The value follows once range and step are in place; 3 lies on a step of 0.5 from 0 and is
    // therefore kept exactly.
    Helpers::updateSliderValue (slider, data);

    EXPECT_DOUBLE_EQ (slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 10.0);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.5);
    EXPECT_DOUBLE_EQ (slider.getSkewFactor(), 2.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 3.0);
    EXPECT_EQ (slider.getTextValueSuffix(), " dB");
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled()) << "no defaultValue";

    // A lower-case style keeps the style; a default value enables the reset.
    ASSERT_TRUE (Helpers::updateSliderFromData (slider, json (R"({"style": "horizontal", "defaultValue": 0.25})"), 0, true));
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 0.25);

    for (const auto& [style, expected] : { std::pair { "Horizontal", juce::Slider::LinearBar },
                                           std::pair { "Vertical", juce::Slider::LinearBarVertical } })
    {
        // The temporary string behind toRawUTF8 lives until the end of the full expression, and
        // json copies the text into a string of its own before that.
        Helpers::updateSliderFromData (slider, json ((juce::String (R"({"style": ")") + style + "\"}").toRawUTF8()), 0, true);
        EXPECT_EQ (slider.getSliderStyle(), expected) << style;
    }

    // The other range sets read their own names.
    ASSERT_TRUE (Helpers::updateSliderFromData (slider, json (R"({"min": -5, "max": 5, "MinValue": 100})"), 1, true));
    // The "MinValue" of 100 belongs to range set 0 and must have no effect when set 1 is asked
    // for.
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -5.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 5.0);
    ASSERT_TRUE (Helpers::updateSliderFromData (slider, json (R"({"FullStart": 1, "FullEnd": 3})"), 3, true));
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 3.0);
}

TEST (ComponentUpdateHelpers, BackwardsOrEmptyRangesGiveASliderAFiniteUsableRange)
{
    // The last two cases reach the limits of a double: from -1e308 to 1e308 is 2e308, more than
    // the largest double of about 1.8e308, and 1e300 + 1 is still 1e300, so adding a small width
    // would leave that range empty.
    const struct
    {
        const char* json;
        int rangeSet;
    } cases[] = {
        { R"({"MinValue": 5, "MaxValue": 1})", 0 },
        { R"({"MinValue": 5, "MaxValue": 5})", 0 },
        { R"({"min": 5, "max": 1})", 1 },
        { R"({"Start": 1e308, "End": -1e308})", 2 },
        { R"({"MinValue": 1e300, "MaxValue": 1e300})", 0 },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        ASSERT_TRUE (Helpers::updateSliderFromData (slider, json (c.json), c.rangeSet, true)) << c.json;
        EXPECT_TRUE (std::isfinite (slider.getMinimum()) && std::isfinite (slider.getMaximum())) << c.json;
        EXPECT_GT (slider.getMaximum(), slider.getMinimum()) << c.json;

        // A position turns into a finite value in the range.
        const auto v = slider.proportionOfLengthToValue (0.5);
        EXPECT_TRUE (std::isfinite (v)) << c.json;
        EXPECT_TRUE (v >= slider.getMinimum() && v <= slider.getMaximum()) << c.json;
    }
}

// A cell's step is its own, also above 1; steps that are no number, below
// 0 or wider than the range fall back to the shared range reading.
TEST (ComponentUpdateHelpers, SliderStepsAreTakenAsTheCellGivesThem)
{
    // An interval of 0 means a slider without steps. The step 50 is wider than the range 0 to 10
    // and ends as 1, while -2 and "x" end as 0.
    const struct
    {
        const char* json;
        int rangeSet;
        double interval;
    } cases[] = {
        { R"({"MinValue": 0, "MaxValue": 100, "StepSize": 10})", 0, 10.0 },
        { R"({"min": 20, "max": 20000, "stepSize": 5})", 1, 5.0 },
        { R"({"Start": 0, "End": 127, "Interval": 1})", 2, 1.0 },
        { R"({"MinValue": 0, "MaxValue": 10, "StepSize": 0.25})", 0, 0.25 },
        { R"({"MinValue": 0, "MaxValue": 10, "StepSize": 50})", 0, 1.0 },
        { R"({"MinValue": 0, "MaxValue": 10, "StepSize": -2})", 0, 0.0 },
        { R"({"MinValue": 0, "MaxValue": 10, "StepSize": "x"})", 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        ASSERT_TRUE (Helpers::updateSliderFromData (slider, json (c.json), c.rangeSet, true)) << c.json;
        EXPECT_DOUBLE_EQ (slider.getInterval(), c.interval) << c.json;

        // Set to 37 % of the way the value lands on a step.
        slider.setValue (slider.proportionOfLengthToValue (0.37), juce::dontSendNotification);

        // A remainder by 0 is not a number, so sliders without steps are left out. std::remainder
        // measures to the nearest multiple, so a value a hair below a step gives a tiny negative
        // number instead of almost a whole step.
        if (c.interval > 0.0)
            EXPECT_NEAR (std::remainder (slider.getValue() - slider.getMinimum(), c.interval), 0.0, 1e-9) << c.json;
    }
}

TEST (ComponentUpdateHelpers, CallbackOnDragAndShowTextBoxDecideHowTheCellSliderReports)
{
    Helpers::ShiftSlider slider;
    // The slider needs a size, because a press or drag is turned into a value by its position
    // along the track.
    slider.setBounds (0, 0, 100, 20);
    slider.setRange (0.0, 10.0);

    int changes = 0;
    slider.onValueChange = [&] { ++changes; };

    // With callbacks on release only, a drag reports once, at the release.
    ASSERT_TRUE (Helpers::updateSliderFromData (slider, json (R"({"MinValue": 0, "MaxValue": 10, "showTextBox": false})"), 0, false));
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The events go straight to the slider's mouse methods without a window. Each names its own
    // position as the press position, so the movement lies in the changing x alone.
    auto event = [&] (float x, juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, { x, 10.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, juce::Time::getCurrentTime(),
                                 { x, 10.0f }, juce::Time::getCurrentTime(), 1, false);
    };

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    slider.mouseDown (event (10.0f, left));
    slider.mouseDrag (event (50.0f, left));
    slider.mouseDrag (event (80.0f, left));
    EXPECT_EQ (changes, 0) << "not while dragging";
    slider.mouseUp (event (80.0f, {}));
    // The release posts its change message, so the message loop has to run before the callback
    // counts it.
    ASSERT_TRUE (pumpUntil ([&] { return changes == 1; })) << "the change message at the release";

    // "showTextBox" false: a shift-click opens no text box.
    slider.mouseDown (event (10.0f, shiftLeft));
    EXPECT_EQ (slider.getTextEditor(), nullptr);
    // The release ends this press before the data changes and the next press begins.
    slider.mouseUp (event (10.0f, {}));

    // Data without "showTextBox" has to bring the text box back after the false given earlier.
    Helpers::updateSliderFromData (slider, json (R"({"MinValue": 0, "MaxValue": 10})"), 0, true);
    slider.mouseDown (event (10.0f, shiftLeft));
    EXPECT_NE (slider.getTextEditor(), nullptr) << "shown by default";
}

} // namespace vantor::test
