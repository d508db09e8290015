#pragma once

// Whether a module tree was built as its preset describes it: restoring a
// preset skips a module whose type the factories do not know, so a tool that
// builds a preset it was given checks the result against the preset.
//
// Threads: wherever the tree may be read (the message thread).

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class Processor;

namespace harness
{

// The first module of the preset below `node` (a "Processor" tree) that the
// built module lacks (no child of the same "ID" and "Type"), in the order of
// the restore: a module creates all its children before any child restores
// its own. Invalid when every one was built.
juce::ValueTree findModuleNotBuilt (const juce::ValueTree& node, const Processor& module);

} // namespace harness
} // namespace vantor
