#pragma once

// ModulationPopupData: what the context menu of a control offers for the
// modulation of its target (the modulation matrix makes one per target):
// the target's name, the names of the sources, whether a source is
// connected (source index, ask for the connected state), a toggle of a
// connection (source index, add), an optional edit callback (the target's
// name) and an optional value setter. Reference counted: the script
// component holds it, its widget refers to it (MacroControlledObject).
//
// Threads: made and read on the message thread; the functions are called
// there.

#include <juce_core/juce_core.h>

#include <functional>

namespace vantor
{

struct ModulationPopupData : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<ModulationPopupData>;

    juce::String targetName;
    juce::StringArray sources;
    std::function<bool (int, bool)> queryFunction;
    std::function<void (int, bool)> toggleFunction;
    std::function<void (juce::String)> editCallback;
    std::function<void (double)> valueCallback;
};

} // namespace vantor
