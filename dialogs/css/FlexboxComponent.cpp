/*
 * Reads class selectors from a component's property set and writes its manual pseudo state there.
 */
#include "dialogs/css/FlexboxComponent.h"

namespace vantor::simple_css
{

std::vector<Selector> FlexboxComponent::getClassSelectors (const juce::Component& c)
{
    std::vector<Selector> result;
    // A missing property reads as a void value, neither string nor array, so the result stays
    // empty.
    const auto& value = c.getProperties()["class"];

    // The class selector drops one leading ".".
    auto add = [&result] (const juce::String& text) { result.push_back (Selector (SelectorType::Class, text)); };

    if (value.isString())
    {
        add (value.toString());
    }
    else if (auto* array = value.getArray())
    {
        result.reserve ((size_t) array->size());

        for (auto& element : *array)
            add (element.toString());
    }

    return result;
}

void FlexboxComponent::writeManualPseudoState (juce::Component& c, int flags)
{
    // Replaces the earlier flags rather than adding to them.
    c.getProperties().set ("manualPseudoState", flags);
}

} // namespace vantor::simple_css
