/*
 * Turns a list of indexed properties into a JSON-like object and back. Registration appends to two
 * parallel arrays, so one index names the same property in both. Saving omits values equal to
 * their default and loading fills in missing keys from the defaults, so changing a default also
 * changes what older saved objects load as.
 */
#include "core/tree/ObjectWithDefaultProperties.h"

namespace vantor
{

ObjectWithDefaultProperties::~ObjectWithDefaultProperties() = default;

juce::var ObjectWithDefaultProperties::toDynamicObject() const
{
    juce::var object (new juce::DynamicObject());

    for (int i = 0; i < getNumDefaultableProperties(); ++i)
    {
        // An override may report more properties than there are values; those read as void instead
        // of running past the array.
        const auto value = juce::isPositiveAndBelow (i, values.size()) ? values.getReference (i).getValue() : juce::var();
        storePropertyInObject (object, i, value, getDefaultProperty (i));
    }

    return object;
}

void ObjectWithDefaultProperties::fromDynamicObject (const juce::var& object)
{
    for (int i = 0; i < juce::jmin (getNumDefaultableProperties(), values.size()); ++i)
        values.getReference (i).setValue (getPropertyFromObject (object, i));
}

juce::var ObjectWithDefaultProperties::getDefaultProperty (int index) const
{
    return juce::isPositiveAndBelow (index, defaultProperties.size()) ? defaultProperties.getReference (index).value : juce::var();
}

int ObjectWithDefaultProperties::getNumDefaultableProperties() const
{
    return defaultProperties.size();
}

juce::Identifier ObjectWithDefaultProperties::getDefaultablePropertyId (int index) const
{
    return juce::isPositiveAndBelow (index, defaultProperties.size()) ? defaultProperties.getReference (index).name : juce::Identifier();
}

juce::var ObjectWithDefaultProperties::getPropertyFromObject (const juce::var& object, int index) const
{
    const auto id = getDefaultablePropertyId (index);

    // Presence of the key decides, not its content: a stored void value is returned as it is and
    // does not fall back to the default.
    if (auto* obj = object.getDynamicObject(); obj != nullptr && id.isValid() && obj->hasProperty (id))
        return obj->getProperty (id);

    return getDefaultProperty (index);
}

void ObjectWithDefaultProperties::storePropertyInObject (const juce::var& object, int index, const juce::var& value, const juce::var& defaultValue) const
{
    auto* obj = object.getDynamicObject();
    const auto id = getDefaultablePropertyId (index);

    if (obj == nullptr || ! id.isValid())
        return;

    const auto hasRealDefault = ! defaultValue.isVoid() && ! defaultValue.isUndefined();

    // With a default of 12, a value of 12 leaves no key and 13 is stored. Without a real default
    // there is nothing to compare with, so the value is written.
    if (hasRealDefault && value == defaultValue)
        return;

    obj->setProperty (id, value);
}

void ObjectWithDefaultProperties::addDefaultableProperty (const juce::Identifier& id, const juce::var& defaultValue)
{
    addDefaultableProperty (id, defaultValue, juce::Value (defaultValue));
}

void ObjectWithDefaultProperties::addDefaultableProperty (const juce::Identifier& id, const juce::var& defaultValue, const juce::Value& source)
{
    defaultProperties.add (juce::NamedValueSet::NamedValue (id, defaultValue));

    juce::Value v;
    // Shares the source instead of copying its content, so fromDynamicObject writes through to the
    // setting itself. The array's copy of v refers to the same source.
    v.referTo (source);
    values.add (v);
}

} // namespace vantor
