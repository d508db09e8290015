#pragma once

// WeakErrorHandler: something that takes error texts from an engine object
// that outlives it (a script object that forwards them to its callback).
// Owners keep it by weak reference; a handler that is gone drops the texts.
//
// Threads: handleErrorMessage is called on the reporting thread (for OSC
// errors the OSC receive thread).

#include <juce_core/juce_core.h>

namespace vantor
{

class WeakErrorHandler
{
public:
    virtual ~WeakErrorHandler() = default;

    virtual void handleErrorMessage (const juce::String& error) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (WeakErrorHandler)
};

} // namespace vantor
