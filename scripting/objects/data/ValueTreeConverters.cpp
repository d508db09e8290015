#include "scripting/objects/data/ValueTreeConverters.h"

#include "core/compression/ValueTreeReader.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"

#include <cmath>
#include <limits>

namespace vantor::ValueTreeConverters
{

namespace
{

// Values nested deeper than the checked reader accepts are left out: a
// script may build an object that holds itself, or one nested deeper than
// any stack takes.
constexpr int maxDepth = ValueTreeReader::maxDepth;

const juce::Identifier valueId ("value");

void addArray (juce::ValueTree& parent, const juce::Identifier& type, const juce::var& array, int depth);
void copyObject (juce::ValueTree& v, const juce::var& value, int depth);

void addArray (juce::ValueTree& parent, const juce::Identifier& type, const juce::var& array, int depth)
{
    if (depth > maxDepth)
        return;

    juce::ValueTree arrayTree (type);

    if (auto* list = array.getArray())
    {
        for (const auto& element : *list)
        {
            juce::ValueTree child (type);

            if (element.isArray())
                addArray (child, type, element, depth + 1);
            else if (element.isObject())
                copyObject (child, element, depth + 1);
            else
                child.setProperty (valueId, element, nullptr);

            arrayTree.appendChild (child, nullptr);
        }
    }

    parent.appendChild (arrayTree, nullptr);
}

void copyObject (juce::ValueTree& v, const juce::var& value, int depth)
{
    auto* object = value.getDynamicObject();

    if (object == nullptr || depth > maxDepth)
        return;

    for (const auto& nv : object->getProperties())
    {
        if (nv.value.isArray())
        {
            addArray (v, nv.name, nv.value, depth + 1);
        }
        else if (nv.value.isObject())
        {
            juce::ValueTree child (nv.name);
            copyObject (child, nv.value, depth + 1);
            v.appendChild (child, nullptr);
        }
        else
        {
            v.setProperty (nv.name, nv.value, nullptr);
        }
    }
}

void copyTree (juce::var& value, const juce::ValueTree& v, bool convertNumbers, int depth);

juce::var readProperty (const juce::var& p, bool convertNumbers)
{
    return convertNumbers ? convertNumericString (p) : p;
}

void copyTree (juce::var& value, const juce::ValueTree& v, bool convertNumbers, int depth)
{
    if (depth > maxDepth)
        return;

    if (isArrayTree (v))
    {
        juce::Array<juce::var> list;

        for (const auto& child : v)
        {
            if (child.getNumProperties() == 1 && child.hasProperty (valueId))
            {
                list.add (readProperty (child.getProperty (valueId), convertNumbers));
            }
            else
            {
                juce::var element (new juce::DynamicObject());
                copyTree (element, child, convertNumbers, depth + 1);
                list.add (element);
            }
        }

        value = juce::var (list);
        return;
    }

    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return;

    for (int i = 0; i < v.getNumProperties(); ++i)
    {
        const auto name = v.getPropertyName (i);
        object->setProperty (name, readProperty (v.getProperty (name), convertNumbers));
    }

    for (const auto& child : v)
    {
        juce::var element (new juce::DynamicObject());
        copyTree (element, child, convertNumbers, depth + 1);
        object->setProperty (child.getType(), element);
    }
}

juce::ValueTree convertNode (const juce::var& value, int depth)
{
    juce::ValueTree node ("Node");
    auto* object = value.getDynamicObject();

    if (object == nullptr || depth > maxDepth)
        return node;

    for (const auto& nv : object->getProperties())
        node.setProperty (nv.name, nv.value, nullptr);

    juce::ValueTree nodes ("Nodes");

    if (auto* children = object->getProperty ("Nodes").getDynamicObject())
        for (const auto& nv : children->getProperties())
            nodes.appendChild (convertNode (nv.value, depth + 1), nullptr);

    juce::ValueTree parameters ("Parameters");

    if (auto* p = object->getProperty ("Parameters").getDynamicObject())
        for (const auto& nv : p->getProperties())
            parameters.setProperty (nv.name, nv.value, nullptr);

    node.appendChild (nodes, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

juce::ValueTree convertComponent (const juce::var& value, int depth)
{
    if (value.isArray())
    {
        juce::ValueTree list ("ContentProperties");

        if (depth <= maxDepth)
            for (const auto& element : *value.getArray())
                list.appendChild (convertComponent (element, depth + 1), nullptr);

        return list;
    }

    if (value.getDynamicObject() == nullptr)
        return {};

    juce::ValueTree component ("Component");
    copyObjectPropertiesToValueTree (component, value, true);

    const auto children = value.getDynamicObject()->getProperty ("childComponents");

    if (auto* list = children.getArray(); list != nullptr && depth <= maxDepth)
        for (const auto& element : *list)
            component.appendChild (convertComponent (element, depth + 1), nullptr);

    return component;
}

// Inflates a zlib stream, refusing one that holds more than the bound.
bool inflateBounded (const juce::MemoryBlock& compressed, juce::MemoryBlock& target)
{
    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream in (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream out (target, false);
    char buffer[32768];

    for (;;)
    {
        const auto n = in.read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        if (out.getDataSize() + (size_t) n > maxInflatedBytes)
            return false;

        out.write (buffer, (size_t) n);
    }

    out.flush();
    target.setSize (out.getDataSize());
    return target.getSize() > 0;
}

} // namespace

//==============================================================================
bool isArrayTree (const juce::ValueTree& v)
{
    if (! v.isValid() || v.getNumChildren() == 0 || v.getNumProperties() > 0)
        return false;

    if (v.getNumChildren() == 1)
        return v.getChild (0).getType() == v.getType();

    const auto type = v.getChild (0).getType();

    for (const auto& child : v)
        if (child.getType() != type)
            return false;

    return true;
}

juce::var convertNumericString (const juce::var& value)
{
    if (! value.isString())
        return value;

    const auto text = value.toString();
    int numbers = 0, others = 0, stops = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if ((c >= '0' && c <= '9') || c == '-')
        {
            ++numbers;
        }
        else
        {
            ++others;

            if (c == '.')
                ++stops;

            if (others > 1)
                break;
        }
    }

    if (numbers > 0 && others == 0)
    {
        // Read as JUCE's getLargeIntValue reads it, but without its
        // undefined overflow: the digits after the first minus sign, a
        // second sign ending the number.
        juce::uint64 magnitude = 0;
        bool negative = false, overflow = false, started = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '-')
            {
                if (started)
                    break;

                negative = ! negative;
                continue;
            }

            started = true;
            const auto digit = (juce::uint64) (c - '0');

            if (magnitude > ((juce::uint64) std::numeric_limits<juce::int64>::max() - digit) / 10)
                overflow = true;
            else
                magnitude = magnitude * 10 + digit;
        }

        const auto n = overflow ? (negative ? std::numeric_limits<juce::int64>::min() : std::numeric_limits<juce::int64>::max())
                                : (negative ? -(juce::int64) magnitude : (juce::int64) magnitude);

        if (n > (juce::int64) std::numeric_limits<int>::max() || n < -(juce::int64) std::numeric_limits<int>::max())
            return juce::var (n);

        return juce::var ((int) n);
    }

    if (numbers > 0 && others == 1 && stops == 1)
    {
        const auto d = ValueTreeReader::leadingNumber (text);
        return std::isfinite (d) ? juce::var (d) : juce::var (0.0);
    }

    return value;
}

juce::ValueTree convertVarToValueTree (const juce::var& value, const juce::Identifier& type)
{
    if (value.isArray())
    {
        juce::ValueTree holder ("Holder");
        addArrayToValueTree (holder, type, value);
        return holder.getChild (0).createCopy();
    }

    juce::ValueTree v (type);
    copyDynamicObjectToValueTree (v, value);
    return v;
}

void addArrayToValueTree (juce::ValueTree& parent, const juce::Identifier& type, const juce::var& array)
{
    addArray (parent, type, array, 0);
}

void copyDynamicObjectToValueTree (juce::ValueTree& v, const juce::var& value)
{
    copyObject (v, value, 0);
}

void copyObjectPropertiesToValueTree (juce::ValueTree& v, const juce::var& value, bool skipArrays)
{
    if (auto* object = value.getDynamicObject())
        for (const auto& nv : object->getProperties())
            if (! (skipArrays && nv.value.isArray()))
                v.setProperty (nv.name, nv.value, nullptr);
}

juce::ValueTree convertObjectArrayToValueTree (const juce::var& value, const juce::Identifier& treeType,
                                               const juce::Identifier& childType)
{
    juce::ValueTree v (treeType);

    if (auto* list = value.getArray())
    {
        for (const auto& element : *list)
        {
            juce::ValueTree child (childType);
            copyObjectPropertiesToValueTree (child, element, false);
            v.appendChild (child, nullptr);
        }
    }

    return v;
}

juce::ValueTree convertDynamicObjectToValueTree (const juce::var& value, const juce::Identifier& treeType,
                                                 const juce::Identifier& childType)
{
    return convertObjectArrayToValueTree (value, treeType, childType);
}

juce::ValueTree convertContentPropertiesToValueTree (const juce::var& value)
{
    return convertComponent (value, 0);
}

juce::ValueTree convertNodeDescriptionToValueTree (const juce::var& value)
{
    return convertNode (value, 0);
}

//==============================================================================
juce::var convertValueTreeToDynamicObject (const juce::ValueTree& v, bool convertNumbers)
{
    juce::var value (new juce::DynamicObject());
    copyValueTreeToDynamicObject (value, v, convertNumbers);
    return value;
}

void copyValueTreeToDynamicObject (juce::var& value, const juce::ValueTree& v, bool convertNumbers)
{
    copyTree (value, v, convertNumbers, 0);
}

void copyValueTreePropertiesToObject (const juce::ValueTree& v, juce::var& value)
{
    if (auto* object = value.getDynamicObject())
        for (int i = 0; i < v.getNumProperties(); ++i)
            object->setProperty (v.getPropertyName (i), v.getProperty (v.getPropertyName (i)));
}

juce::var convertValueTreeToObjectArray (const juce::ValueTree& v)
{
    juce::Array<juce::var> list;

    for (const auto& child : v)
    {
        juce::var element (new juce::DynamicObject());
        copyValueTreePropertiesToObject (child, element);
        list.add (element);
    }

    return juce::var (list);
}

juce::var convertChildrenToArray (const juce::ValueTree& v)
{
    return convertValueTreeToObjectArray (v);
}

//==============================================================================
juce::String convertValueTreeToBase64 (const juce::ValueTree& v)
{
    juce::MemoryOutputStream bytes;

    {
        juce::GZIPCompressorOutputStream zipper (bytes, 9);
        v.writeToStream (zipper);
    }

    return bytes.getMemoryBlock().toBase64Encoding();
}

juce::ValueTree convertBase64ToValueTree (const juce::String& text)
{
    juce::MemoryBlock compressed;

    if (! ValueTreeReader::fromBase64 (text, compressed))
        return {};

    juce::MemoryBlock inflated;

    if (! inflateBounded (compressed, inflated))
        return {};

    return ValueTreeReader::read (inflated);
}

juce::var convertBase64ToDynamicObject (const juce::String& text)
{
    return convertValueTreeToDynamicObject (convertBase64ToValueTree (text));
}

juce::String convertVarToBase64 (const juce::var& value, const juce::Identifier& type)
{
    return convertValueTreeToBase64 (convertVarToValueTree (value, type));
}

//==============================================================================
juce::String convertComplexDataToText (const juce::var& value, const juce::ValueTree& componentTree)
{
    if (! value.isArray())
        return {};

    const auto type = componentTree.getProperty ("type").toString();

    if (type == "ScriptTable")
        return Table::convertArrayToText (value);

    if (type == "ScriptSliderPack")
        return SliderPackData::arrayToBase64 (value);

    if (type == "ScriptAudioWaveform")
        return ValueTreeReader::toText (value);

    return {};
}

juce::var convertTextToComplexData (const juce::String& text, const juce::ValueTree& componentTree)
{
    if (text.isEmpty())
        return {};

    const auto type = componentTree.getProperty ("type").toString();

    if (type == "ScriptTable")
        return Table::convertTextToArray (text);

    if (type == "ScriptSliderPack")
        return SliderPackData::base64ToArray (text);

    if (type == "ScriptAudioWaveform")
        return text;

    return {};
}

} // namespace vantor::ValueTreeConverters
