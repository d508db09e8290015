#pragma once

// ValueTreeConverters: the engine's one pair of translations between script
// values (JSON-like vars: numbers, texts, arrays, dynamic objects) and value
// trees, and the compact text form of a tree.
//
// Array convention: a tree stands for an array when it has no properties and
// at least one child, and either exactly one child of the tree's own type or
// two or more children that all share the first child's type. Writers build
// arrays so: the array tree and each element tree carry the same type. An
// element that is neither an array nor an object is an element tree with the
// single property "value"; reading gives that value back, any other element
// tree becomes an object.
//
// Numeric strings: reading a tree into script values turns texts that look
// like numbers into numbers (convertNumericString): digits and minus signs
// alone give an integer (64-bit beyond the range of int, 0 for "-"), with one
// full stop among them a double; anything else stays a text.
//
// Compact text form: JUCE's binary tree form, deflated (zlib, level 9) and
// written in JUCE's MemoryBlock base-64 form (byte count, ".", JUCE's six-bit
// characters). Reading it is bounded: the text, the inflated bytes
// (maxInflatedBytes) and the tree (the checked reader, ValueTreeReader) must
// all fit, or the result is an invalid tree.
//
// Threads: any; the functions keep no state and take no lock. Every one
// allocates what it returns.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor::ValueTreeConverters
{

// The most bytes a compact text may inflate to.
constexpr size_t maxInflatedBytes = 64u << 20;

// Whether the tree has the array shape above.
bool isArrayTree (const juce::ValueTree& v);

// A text that looks like a number as that number; every other value as it is.
juce::var convertNumericString (const juce::var& value);

//==============================================================================
// Script value to tree.

// An array: a tree of the type with one child of the type per element
// (addArrayToValueTree). A dynamic object: filled by
// copyDynamicObjectToValueTree. Anything else: an empty tree of the type.
juce::ValueTree convertVarToValueTree (const juce::var& value, const juce::Identifier& type);

// Appends an array tree of the type to the parent: one element tree of the
// same type per element (an array recursively, an object filled by
// copyDynamicObjectToValueTree, anything else as its "value" property).
void addArrayToValueTree (juce::ValueTree& parent, const juce::Identifier& type, const juce::var& array);

// For each property of a dynamic object, in order: an array through
// addArrayToValueTree, an object as a child named after the property (an
// engine object that is no dynamic object gives an empty child), anything
// else as a property. Nothing for other values.
void copyDynamicObjectToValueTree (juce::ValueTree& v, const juce::var& value);

// Sets the object's properties on the tree as they are (nested objects stay
// object values); with skipArrays, properties holding arrays are left out.
void copyObjectPropertiesToValueTree (juce::ValueTree& v, const juce::var& value, bool skipArrays);

// An array of objects as a tree of treeType with one childType child per
// element carrying its properties; an empty tree for other values.
juce::ValueTree convertObjectArrayToValueTree (const juce::var& value, const juce::Identifier& treeType,
                                               const juce::Identifier& childType);

// The same with the element's properties only when it is an object (every
// element gives a child). Other values: an empty tree.
juce::ValueTree convertDynamicObjectToValueTree (const juce::var& value, const juce::Identifier& treeType,
                                                 const juce::Identifier& childType);

// An array: "ContentProperties" with one converted child per element; an
// object: "Component" with its non-array properties and one child per
// element of its "childComponents" array; anything else an invalid tree.
juce::ValueTree convertContentPropertiesToValueTree (const juce::var& value);

// A "Node" tree: the object's properties, a "Nodes" child with one converted
// node per property of its "Nodes" object and a "Parameters" child with the
// properties of its "Parameters" object.
juce::ValueTree convertNodeDescriptionToValueTree (const juce::var& value);

//==============================================================================
// Tree to script value.

// A new dynamic object filled by copyValueTreeToDynamicObject (an array when
// the tree is an array tree).
juce::var convertValueTreeToDynamicObject (const juce::ValueTree& v, bool convertNumbers = true);

// An array tree replaces the value by a new array (elements by the element
// convention); otherwise, when the value holds a dynamic object, each
// property is set on it (through convertNumericString unless convertNumbers
// is off: the XML files of the File object keep their attributes as texts)
// and each child becomes a nested value named after its type (the last of
// several children of one type wins). Other values stay as they are.
void copyValueTreeToDynamicObject (juce::var& value, const juce::ValueTree& v, bool convertNumbers = true);

// Sets the tree's properties, unconverted, on a dynamic object; children are
// ignored.
void copyValueTreePropertiesToObject (const juce::ValueTree& v, juce::var& value);

// One new object per child carrying its properties; an empty array for an
// invalid tree.
juce::var convertValueTreeToObjectArray (const juce::ValueTree& v);

// The same (every child's properties, in order).
juce::var convertChildrenToArray (const juce::ValueTree& v);

//==============================================================================
// Text forms.

juce::String convertValueTreeToBase64 (const juce::ValueTree& v);

// The tree of a compact text, or an invalid tree for a text that does not
// decode, inflates beyond maxInflatedBytes or holds no readable tree.
juce::ValueTree convertBase64ToValueTree (const juce::String& text);

// convertBase64ToValueTree, read as an object (an empty object for an
// invalid tree).
juce::var convertBase64ToDynamicObject (const juce::String& text);

juce::String convertVarToBase64 (const juce::var& value, const juce::Identifier& type);

//==============================================================================
// The complex data of interface components in user presets, by the
// component tree's "type": "ScriptTable" (the table's point text),
// "ScriptSliderPack" (32-bit floats in the base-64 form),
// "ScriptAudioWaveform" (the value's text). Other types: empty text / void.
juce::String convertComplexDataToText (const juce::var& value, const juce::ValueTree& componentTree);
juce::var convertTextToComplexData (const juce::String& text, const juce::ValueTree& componentTree);

} // namespace vantor::ValueTreeConverters
