#pragma once

// JsonTree: the text form in which value trees are written by hand: the
// sources of the embedded project (project/embedded) and the test presets
// (tools/data). A node is a JSON object with "type" (the tree's type, a valid
// identifier), optional "properties" (name to value, in order) and optional
// "children" (an array of nodes); no other key is allowed. Property values
// keep their JSON kind: text, true/false, whole numbers (32 or 64 bits) and
// numbers with a decimal point (doubles); arrays, objects and null are
// refused.
//
// The text is checked before JSON's own reader sees it: files larger than
// maxFileBytes, nesting deeper than the checked binary reader accepts
// (ValueTreeReader::maxDepth trees, also behind texts in single quotes,
// which JSON's reader takes too), a '-' that starts no number, a whole
// number beyond 64 bits and an exponent beyond 9 digits are refused, so a
// damaged or hostile file gives an error, never a stack overflow or a read
// or count beyond its limits in that reader.
//
// Threads: any; nothing is kept between calls.

#include "core/compression/ValueTreeReader.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

struct JsonTree
{
    static constexpr int maxDepth = ValueTreeReader::maxDepth;
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    // The tree written in `text`. `where` names the source in error texts
    // ("<where>/<type>/...: what is wrong").
    static juce::Result parse (const juce::String& text, const juce::String& where, juce::ValueTree& result);

    // The tree in the file, whose root must have the type rootType. Error
    // texts start with the file's full path.
    static juce::Result readFile (const juce::File& file, const juce::Identifier& rootType, juce::ValueTree& result);
};

} // namespace vantor
