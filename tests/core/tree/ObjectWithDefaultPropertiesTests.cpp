#include "core/tree/ObjectWithDefaultProperties.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Three settings: a colour with a default, a text with a default, and a
// tag without a usable default (void).
struct PanelSettings : public ObjectWithDefaultProperties
{
    using ObjectWithDefaultProperties::values;

    PanelSettings()
    {
        addDefaultableProperty ("Colour", (juce::int64) 0xff333333);
        addDefaultableProperty ("Title", "Untitled");
        addDefaultableProperty ("Tag", {}, tag);
    }

    juce::Value tag;
};

TEST (ObjectWithDefaultProperties, OnlyValuesThatDifferFromTheirDefaultsAreStored)
{
    PanelSettings s;

    // The tag has no usable default, so it is written even while void.
    auto object = s.toDynamicObject();
    ASSERT_NE (object.getDynamicObject(), nullptr);
    EXPECT_EQ (object.getDynamicObject()->getProperties().size(), 1);
    EXPECT_TRUE (object.hasProperty ("Tag"));

    s.values.getReference (1).setValue ("Mixer");
    s.tag = "x";
    object = s.toDynamicObject();
    EXPECT_FALSE (object.hasProperty ("Colour"));
    EXPECT_EQ (object["Title"].toString(), "Mixer");
    EXPECT_EQ (object["Tag"].toString(), "x");

    // Equal to its default again: not stored.
    s.values.getReference (1).setValue ("Untitled");
    EXPECT_FALSE (s.toDynamicObject().hasProperty ("Title"));
}

TEST (ObjectWithDefaultProperties, MissingKeysRestoreTheDefaults)
{
    PanelSettings s;
    s.values.getReference (0).setValue (1);
    s.values.getReference (1).setValue ("Keys");
    s.tag = "t";

    juce::var object (new juce::DynamicObject());
    object.getDynamicObject()->setProperty ("Title", "Synth");
    s.fromDynamicObject (object);

    EXPECT_EQ ((juce::int64) s.values[0].getValue(), (juce::int64) 0xff333333);
    EXPECT_EQ (s.values[1].getValue().toString(), "Synth");
    EXPECT_TRUE (s.tag.getValue().isVoid());

    s.fromDynamicObject (juce::var (new juce::DynamicObject()));
    EXPECT_EQ (s.values[1].getValue().toString(), "Untitled");

    // Indexes outside the list: no default, no identifier.
    EXPECT_TRUE (s.getDefaultProperty (3).isVoid());
    EXPECT_FALSE (s.getDefaultablePropertyId (-1).isValid());
    EXPECT_EQ (s.getPropertyFromObject (juce::var(), 1).toString(), "Untitled");
}

} // namespace
} // namespace vantor
