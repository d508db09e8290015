// ScriptUserPresetHandler: the preset tree as a script object for the
// pre-load callback, and the tree that the edited object gives.

#include "scripting/presets/ScriptUserPresetHandler.h"

#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "ui/infrastructure/ValueTreeHelpers.h"

namespace vantor
{

using juce::var;

namespace
{

const juce::Identifier stateChildren[] = { "Modules", "MidiAutomation", "MPEData" };

// The interface-state tree: "InterfaceData" / "Content" of a host state,
// "Content" of a user preset (invalid when missing).
juce::ValueTree interfaceStateOf (const juce::ValueTree& tree)
{
    if (tree.hasType ("ControlData"))
        return tree.getChildWithName ("InterfaceData").getChildWithName ("Content");

    return tree.getChildWithName ("Content");
}

// A script's "data" value as the stored text: the two list kinds through
// the converters, an audio waveform's text kept.
juce::String complexDataText (const var& value, const juce::ValueTree& child)
{
    if (child["type"].toString() == "ScriptAudioWaveform")
        return value.toString();

    return ValueTreeConverters::convertComplexDataToText (value, child);
}

} // namespace

var ScriptUserPresetHandler::convertToJson (const juce::ValueTree& tree) const
{
    const bool unpack = shouldUnpackComplexData.load();
    const auto state = interfaceStateOf (tree);

    juce::String version;

    if (tree.hasType ("ControlData"))
        version = tree.hasProperty ("Version") ? tree["Version"].toString() : juce::String ("0.0.0");
    else
        version = tree["Version"].toString();

    juce::Array<var> content;

    for (const auto child : state)
    {
        auto* object = new juce::DynamicObject();
        const var element (object);

        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto name = child.getPropertyName (i);
            auto value = child[name];

            if (unpack && name == juce::Identifier ("value"))
            {
                const auto text = value.toString();

                // Through the checked reader: the preset comes from outside.
                if (value.isString() && text.startsWith ("JSON"))
                    value = ScriptingObjects::ScriptFile::parseJsonText (text.substring (4));
            }
            else if (unpack && name == juce::Identifier ("data"))
            {
                value = ValueTreeConverters::convertTextToComplexData (value.toString(), child);
            }

            object->setProperty (name, value);
        }

        content.add (element);
    }

    auto* result = new juce::DynamicObject();
    const var object (result);

    result->setProperty ("version", version);
    result->setProperty ("Content", content);

    for (const auto& id : stateChildren)
    {
        const auto child = tree.getChildWithName (id);
        result->setProperty (id, child.isValid() ? valuetree::toJSON (child) : var (new juce::DynamicObject()));
    }

    return object;
}

juce::ValueTree ScriptUserPresetHandler::applyJson (const juce::ValueTree& tree, const var& object) const
{
    // The script may have made the object hold itself or nest without end:
    // refused (a thrown text) before any walk recurses into it.
    ScriptValues::checkContainerWalk (object, "The preset object holds itself", "The preset object is too large or nests too deeply");

    const bool unpack = shouldUnpackComplexData.load();
    auto copy = tree.createCopy();
    auto state = interfaceStateOf (copy);

    if (state.isValid())
        state.removeAllChildren (nullptr);

    const auto contentValue = object.getProperty ("Content", var());

    if (state.isValid() && contentValue.isArray())
    {
        for (const auto& element : *contentValue.getArray())
        {
            juce::ValueTree child ("Control");

            if (auto* members = element.getDynamicObject())
            {
                for (const auto& member : members->getProperties())
                {
                    auto value = member.value;

                    if (member.name == juce::Identifier ("value") && (value.isArray() || value.getDynamicObject() != nullptr))
                        value = "JSON" + ScriptValues::toJSON (value, false, 15);
                    else if (unpack && member.name == juce::Identifier ("data"))
                        value = complexDataText (value, child);

                    child.setProperty (member.name, value, nullptr);
                }
            }

            state.appendChild (child, nullptr);
        }
    }

    for (const auto& id : stateChildren)
    {
        const auto old = copy.getChildWithName (id);

        if (old.isValid())
            copy.removeChild (old, nullptr);
    }

    for (const auto& id : stateChildren)
        copy.appendChild (valuetree::fromJSON (object.getProperty (id, var()), id), nullptr);

    return copy;
}

} // namespace vantor
