#pragma once

// ObjectWithDefaultProperties: settings objects (floating-tile panels, the
// value pop-up settings of script controls) whose state is a JSON-like
// object that holds only the values that differ from their defaults. Each
// property has an index, an identifier and a default (defaultProperties);
// the subclass binds values[index] to wherever the setting really lives.
//
// Threads: the thread that owns the object (the message thread for panels
// and controls).

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class ObjectWithDefaultProperties
{
public:
    virtual ~ObjectWithDefaultProperties();

    // A new object with every property whose value is worth storing (see
    // storePropertyInObject).
    virtual juce::var toDynamicObject() const;

    // Sets every value from the object; a missing key gives the default.
    virtual void fromDynamicObject (const juce::var& object);

    // The default of the property (void outside the list).
    virtual juce::var getDefaultProperty (int index) const;

    virtual int getNumDefaultableProperties() const;

    // The identifier of the property (null outside the list).
    virtual juce::Identifier getDefaultablePropertyId (int index) const;

    // The object's value of the property, or its default.
    juce::var getPropertyFromObject (const juce::var& object, int index) const;

    // Sets the property on the object unless the default is a real value
    // (neither void nor undefined) and the value equals it.
    void storePropertyInObject (const juce::var& object, int index, const juce::var& value, const juce::var& defaultValue = {}) const;

protected:
    // Adds a property with its default and a value of its own that starts at
    // the default.
    void addDefaultableProperty (const juce::Identifier& id, const juce::var& defaultValue);

    // Adds a property whose value refers to source.
    void addDefaultableProperty (const juce::Identifier& id, const juce::var& defaultValue, const juce::Value& source);

    juce::Array<juce::NamedValueSet::NamedValue> defaultProperties;
    juce::Array<juce::Value> values;
};

} // namespace vantor
