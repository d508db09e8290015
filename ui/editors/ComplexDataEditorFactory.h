#pragma once

// The editor component of a complex data object, bound to it with
// setComplexDataUIBase: a TableEditor (without undo manager and without a
// table of its own) for a table; null for a kind without an editor here, or
// for null. The slider pack, audio-file, filter and display-buffer editors
// join this factory when they exist.
//
// Threads: the message thread.

#include "ui/data/ComplexDataUIBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

struct ComplexDataEditorFactory
{
    static std::unique_ptr<juce::Component> createEditor (ComplexDataUIBase* data);
};

} // namespace vantor
