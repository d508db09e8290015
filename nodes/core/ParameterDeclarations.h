#pragma once

// Short forms for the parameter declarations of built-in node types: a
// ranged parameter (with the value at the middle of its control, 0 for a
// linear one) and a parameter of named values, each with its index,
// default value and setter.
//
// Threads: where the declarations are made (node creation).

#include "nodes/core/ParameterRange.h"

namespace nodalis
{
namespace declarations
{

inline ParameterData parameter (const char* name, int index, ParameterRange range, double middle, double defaultValue,
                                void* object, ParameterData::Callback::Function f)
{
    ParameterData p (name, range);

    if (middle != 0.0)
        p.setSkewForMidpoint (middle);

    p.index = index;
    p.defaultValue = (float) defaultValue;
    p.callback = { object, f };
    return p;
}

inline ParameterData named (const char* name, int index, const juce::StringArray& names, double defaultValue,
                            void* object, ParameterData::Callback::Function f)
{
    ParameterData p (name);
    p.setParameterValueNames (names);
    p.index = index;
    p.defaultValue = (float) defaultValue;
    p.callback = { object, f };
    return p;
}

} // namespace declarations
} // namespace nodalis
