/*
 * Carries the row data of a script table into its combo boxes and sliders without sending
 * notifications. Values are first freed of their nested objects and then checked, so that data
 * that doesn't fit leaves the control as it is. Items and ranges have to be set before the value,
 * because a combo box checks ids and indexes against its present items and a slider limits a value
 * to its present range.
 */
#include "ui/controls/ComponentUpdateHelpers.h"

#include "core/compression/ValueTreeReader.h"
#include "nodes/core/ParameterRange.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier valueId ("Value");

// Keeps arrays, methods and other values without a plain text form out of a combo box's text.
bool isNumberOrText (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString();
}
} // namespace

juce::var ComponentUpdateHelpers::unwrapValue (const juce::var& value)
{
    auto v = value;

    // Sixteen objects can be opened, and the last pass only looks at what the sixteenth held.
    // {"Value": {"Value": 0.5}} gives 0.5 in the third pass, while an object that contains itself
    // runs the loop out and gives void. An object without a "Value" becomes void in the next pass.
    for (int level = 0; level <= maxValueDepth; ++level)
    {
        if (isUnset (v))
            return {};

        auto* object = v.getDynamicObject();

        if (object == nullptr)
            return v;

        // The object's own reference keeps the inner value alive while v
        // moves on to it.
        const juce::var inner = object->getProperty (valueId);
        v = inner;
    }

    return {};
}

int ComponentUpdateHelpers::getValueMode (const juce::var& columns, int columnIndex)
{
    // The column stays void when columns is no array or the index lies outside it; getProperty
    // then answers with its default, so such a column counts as "ID".
    juce::var column;

    if (auto* list = columns.getArray(); list != nullptr && juce::isPositiveAndBelow (columnIndex, list->size()))
        column = list->getReference (columnIndex);

    const auto mode = ValueTreeReader::toText (column.getProperty ("ValueMode", "ID"));
    // The position in this list is the mode number that updateComboBoxValue switches on, so the
    // order matters. The comparison is case-sensitive: "index" gives -1.
    return juce::StringArray { "ID", "Index", "Text" }.indexOf (mode);
}

bool ComponentUpdateHelpers::updateComboBoxItems (juce::ComboBox& box, const juce::var& value)
{
    if (value.getDynamicObject() == nullptr)
        return false;

    // The local var keeps the array alive while list points into it.
    const auto items = value.getProperty ("items", juce::var());
    auto* list = items.getArray();

    if (list == nullptr)
        return false;

    box.clear (juce::dontSendNotification);

    // Ids start at 1 because JUCE uses 0 for no selection.
    int id = 1;

    for (const auto& item : *list)
        box.addItem (ValueTreeReader::toText (item), id++);

    return true;
}

void ComponentUpdateHelpers::updateComboBoxValue (juce::ComboBox& box, int valueMode, const juce::var& value)
{
    const auto v = unwrapValue (value);

    if (isUnset (v))
    {
        box.setSelectedId (0, juce::dontSendNotification);
        return;
    }

    const auto numItems = box.getNumItems();

    switch (valueMode)
    {
        case 0:
        {
            const auto id = ValueTreeReader::toInt (v, 0);

            // The ids run without gaps from 1, so the number of items is also the highest id: with
            // three items 3 is taken and 4 is ignored. The fallback 0 fails this test too.
            if (id > 0 && id <= numItems)
                box.setSelectedId (id, juce::dontSendNotification);

            break;
        }
        case 1:
        {
            const auto index = ValueTreeReader::toInt (v, -1);

            if (juce::isPositiveAndBelow (index, numItems))
                box.setSelectedItemIndex (index, juce::dontSendNotification);

            break;
        }
        case 2:
            if (isNumberOrText (v))
                box.setText (ValueTreeReader::toText (v), juce::dontSendNotification);

            break;
        default:
            break;
    }
}

void ComponentUpdateHelpers::updateSliderValue (juce::Slider& slider, const juce::var& value)
{
    const auto v = unwrapValue (value);

    if (isUnset (v))
        return;

    // NaN as the fallback keeps a value that can't be read apart from a real 0, and the check
    // below drops it together with infinities.
    const auto number = ValueTreeReader::toDouble (v, std::numeric_limits<double>::quiet_NaN());

    if (std::isfinite (number))
        slider.setValue (number, juce::dontSendNotification);
}

bool ComponentUpdateHelpers::updateSliderFromData (juce::Slider& slider, const juce::var& data, int rangeSet, bool callbackOnDrag)
{
    using Range = nodalis::ParameterRange;

    if (data.getDynamicObject() == nullptr)
        return false;

    // The checked reading of the range: finite bounds, an interval within
    // 0 ... 1, equal bounds widened. A range stored backwards is turned
    // round (the nodalis set) or starts and ends at its minimum before the
    // widening (the others), so the slider always has a span.
    const auto scheme = (Range::RangeIdentifier) juce::jlimit (0, 3, rangeSet);
    auto range = Range::fromJSON (data, scheme).rng;
    // Outside the nodalis set, a range from 1 to 0 becomes 1 to 1 here and 1 to 1.01 below.
    auto start = range.start, end = juce::jmax (range.start, range.end);

    if (! (end > start))
    {
        end = start + 0.01;

        // For a very large start the added 0.01 is lost in rounding, so the next larger double is
        // taken to keep the span above zero.
        if (! (end > start))
            end = std::nextafter (start, std::numeric_limits<double>::infinity());
    }

    // The step as the object gives it: the shared reading limits it to
    // 0 ... 1 (a parameter's normalised step), which a cell's 0 ... 100 in
    // steps of 10 would lose. A step that is no finite number from 0 up to
    // the span keeps that reading.
    auto interval = range.interval;
    const auto stepId = Range::getRangeIds (false, scheme)[2];

    // A range of 0 to 100 with a step of 10 takes the 10; a step of 150 exceeds the span and is
    // passed over.
    if (const auto step = ValueTreeReader::toDouble (data.getProperty (stepId, juce::var()), std::numeric_limits<double>::quiet_NaN());
        std::isfinite (step) && step >= 0.0 && step <= end - start)
        interval = step;

    slider.setRange (start, end, interval);
    // A skew factor has to be positive and finite; anything else gives a linear slider.
    slider.setSkewFactor (std::isfinite (range.skew) && range.skew > 0.0 ? range.skew : 1.0, false);

    const auto suffix = ValueTreeReader::toText (data.getProperty ("suffix", ""));

    if (suffix != slider.getTextValueSuffix())
        slider.setTextValueSuffix (suffix);

    const auto* object = data.getDynamicObject();
    const auto hasDefault = object->hasProperty ("defaultValue");
    const auto defaultValue = ValueTreeReader::toDouble (data.getProperty ("defaultValue", 0.0), 0.0);
    // The modifier also lets a single click with alt held reset the slider. The 0.0 read for a
    // missing default is not used, as hasDefault then switches the reset off.
    slider.setDoubleClickReturnValue (hasDefault, defaultValue, juce::ModifierKeys::altModifier);

    slider.setChangeNotificationOnlyOnRelease (! callbackOnDrag);

    // Plain JUCE sliders can be passed as well; they have no shift text box to configure.
    if (auto* shift = dynamic_cast<SliderWithShiftTextBox*> (&slider))
        shift->setTextBoxAllowed ((bool) data.getProperty ("showTextBox", true));

    const auto style = ValueTreeReader::toText (data.getProperty ("style", ""));

    if (style == "Knob")
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    else if (style == "Horizontal")
        slider.setSliderStyle (juce::Slider::LinearBar);
    else if (style == "Vertical")
        slider.setSliderStyle (juce::Slider::LinearBarVertical);

    return true;
}

//==============================================================================
ComponentUpdateHelpers::ShiftSlider::ShiftSlider (const juce::String& name)
    : juce::Slider (name)
{
    SliderWithShiftTextBox::init (this);
    setTextBoxAllowed (true);
}

ComponentUpdateHelpers::ShiftSlider::~ShiftSlider()
{
    // The text box (a child of the slider) goes before the slider.
    if (getTextEditor() != nullptr)
        updateValueFromLabel (false);
}

void ComponentUpdateHelpers::ShiftSlider::mouseDown (const juce::MouseEvent& e)
{
    // When an action took the press, the slider must not see it, or it would start a drag as well.
    if (performModifierAction (e, false))
        return;

    juce::Slider::mouseDown (e);
}

} // namespace vantor
