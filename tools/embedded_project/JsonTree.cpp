#include "tools/embedded_project/JsonTree.h"

#include <limits>

namespace vantor
{

namespace
{

bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// Walks the text as JSON's own reader (juce::JSON) does and refuses what that
// reader would not survive: it recurses once per object or array, takes texts
// in double and in single quotes, reads the character after a '-' as a digit
// whatever it is (also the end of the text, and then reads on beyond it), and
// adds up the whole part of a number in a 64-bit integer and an exponent in
// an int without a check. Whatever the walk lets through the reader reads
// as written or refuses with its own error. The walk ends where the first
// value ends, as the reader does.
juce::Result checkText (const juce::String& text, const juce::String& where, int maxNesting)
{
    int depth = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '"' || c == '\'')
        {
            // A backslash takes the next character with it.
            while (! p.isEmpty())
            {
                const auto s = p.getAndAdvance();

                if (s == c)
                    break;

                if (s == '\\' && ! p.isEmpty())
                    ++p;
            }
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > maxNesting)
                return juce::Result::fail (where + ": nested deeper than " + juce::String (maxNesting / 2) + " trees");
        }
        else if (c == '}' || c == ']')
        {
            if (--depth <= 0)
                break;
        }
        else if (c == '-' || isAsciiDigit (c))
        {
            juce::int64 whole = 0;

            if (c == '-')
            {
                p = p.findEndOfWhitespace();

                if (! isAsciiDigit (*p))
                    return juce::Result::fail (where + ": a '-' that starts no number");
            }
            else
            {
                whole = c - '0';
            }

            for (; isAsciiDigit (*p); ++p)
            {
                const auto digit = (int) (*p - '0');

                if (whole > (std::numeric_limits<juce::int64>::max() - digit) / 10)
                    return juce::Result::fail (where + ": a whole number beyond 64 bits");

                whole = whole * 10 + digit;
            }

            if (*p == '.')
                for (++p; isAsciiDigit (*p); ++p) {}

            if (*p == 'e' || *p == 'E')
            {
                ++p;

                if (*p == '+' || *p == '-')
                    ++p;

                // Leading zeros do not count, as in the reader.
                for (int digits = 0; isAsciiDigit (*p); ++p)
                    if ((digits > 0 || *p != '0') && ++digits > 9)
                        return juce::Result::fail (where + ": an exponent beyond 9 digits");
            }
        }
    }

    return juce::Result::ok();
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
    if (const auto r = checkText (text, where, 2 * maxDepth); r.failed())
        return r;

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

    const auto tooLarge = juce::Result::fail (path + ": larger than " + juce::String (maxFileBytes) + " bytes");

    if (file.getSize() > maxFileBytes)
        return tooLarge;

    // The size a file reports does not bound what it gives (a pipe, a device,
    // a file that grows meanwhile): the read itself stops past the limit.
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return juce::Result::fail (path + ": " + in.getStatus().getErrorMessage());

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxFileBytes + 1);

    if ((juce::int64) bytes.getSize() > maxFileBytes)
        return tooLarge;

    juce::ValueTree tree;
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

    if (const auto r = parse (text, path, tree); r.failed())
        return r;

    if (! tree.hasType (rootType))
        return juce::Result::fail (path + ": the root must be \"" + rootType.toString() + "\"");

    result = tree;
    return juce::Result::ok();
}

} // namespace vantor
