#pragma once

// GlobalStorage: the object that every script of an instance reaches as
// "Globals". Scripts read and write its properties one by one, from any
// thread a callback runs on, as before. Its whole-object walks (the
// controller emptying it on a reset or rebuild, a script engine clearing its
// own functions out of it when the engine goes) hold walkLock, so that a
// script processor deleted on the message thread never walks the properties
// while a preset load on the sample-loading thread clears them.
//
// Threads: walkLock from any thread except the audio thread; it is held only
// for the walk itself, never while waiting for anything else.

#include <juce_core/juce_core.h>

namespace vantor
{

class GlobalStorage : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GlobalStorage>;

    juce::CriticalSection walkLock;
};

} // namespace vantor
