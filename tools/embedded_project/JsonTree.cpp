#include "tools/embedded_project/JsonTree.h"

namespace vantor
{

namespace
{

// The deepest nesting of objects and arrays in the text (brackets inside
// strings do not count). Stops counting once past the limit.
int jsonDepth (const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && deepest <= limit; ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == '}' || c == ']')
            --depth;
    }

    return deepest;
}

bool isPropertyValue (const juce::var& v)
{
    return v.isString() || v.isBool() || v.isInt() || v.isInt64() || v.isDouble();
}

juce::Result toTree (const juce::var& node, const juce::String& where, juce::ValueTree& tree)
{
    auto* object = node.getDynamicObject();

    if (object == nullptr)
        return juce::Result::fail (where + ": a node must be an object");

    for (const auto& p : object->getProperties())
        if (p.name.toString() != "type" && p.name.toString() != "properties" && p.name.toString() != "children")
            return juce::Result::fail (where + ": unknown key \"" + p.name.toString() + "\"");

    const auto type = node["type"];

    if (! type.isString() || type.toString().isEmpty() || ! juce::Identifier::isValidIdentifier (type.toString()))
        return juce::Result::fail (where + ": \"type\" must be a valid identifier");

    tree = juce::ValueTree (juce::Identifier (type.toString()));
    const auto here = where + "/" + type.toString();

    if (object->hasProperty ("properties"))
    {
        auto* properties = node["properties"].getDynamicObject();

        if (properties == nullptr)
            return juce::Result::fail (here + ": \"properties\" must be an object");

        for (const auto& p : properties->getProperties())
        {
            if (! isPropertyValue (p.value))
                return juce::Result::fail (here + "." + p.name.toString() + ": a property value must be text, a boolean or a number");

            tree.setProperty (p.name, p.value, nullptr);
        }
    }

    if (object->hasProperty ("children"))
    {
        const auto* children = node["children"].getArray();

        if (children == nullptr)
            return juce::Result::fail (here + ": \"children\" must be an array");

        for (const auto& c : *children)
        {
            juce::ValueTree child;

            if (const auto r = toTree (c, here, child); r.failed())
                return r;

            tree.appendChild (child, nullptr);
        }
    }

    return juce::Result::ok();
}

} // namespace

juce::Result JsonTree::parse (const juce::String& text, const juce::String& where, juce::ValueTree& result)
{
    result = {};

    // A tree level is a node object inside a "children" array.
    if (jsonDepth (text, 2 * maxDepth) > 2 * maxDepth)
        return juce::Result::fail (where + ": nested deeper than " + juce::String (maxDepth) + " trees");

    juce::var json;
    const auto parsed = juce::JSON::parse (text, json);

    if (parsed.failed())
        return juce::Result::fail (where + ": " + parsed.getErrorMessage());

    juce::ValueTree tree;

    if (const auto r = toTree (json, where, tree); r.failed())
        return r;

    result = tree;
    return juce::Result::ok();
}

juce::Result JsonTree::readFile (const juce::File& file, const juce::Identifier& rootType, juce::ValueTree& result)
{
    result = {};
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
        return juce::Result::fail (path + ": missing");

    if (file.getSize() > maxFileBytes)
        return juce::Result::fail (path + ": larger than " + juce::String (maxFileBytes) + " bytes");

    juce::ValueTree tree;

    if (const auto r = parse (file.loadFileAsString(), path, tree); r.failed())
        return r;

    if (! tree.hasType (rootType))
        return juce::Result::fail (path + ": the root must be \"" + rootType.toString() + "\"");

    result = tree;
    return juce::Result::ok();
}

} // namespace vantor
