#pragma once

// AudioGuardHandler: the hooks through which the framework asks whether an
// audio guard is active and reports calls that must not happen on the audio
// thread (inserting or deleting modules, value-tree operations, creating or
// deleting samples, creating iterators, compiling scripts). The thread guard
// implements it. JUCE 7 has no such hook of its own, so nothing in JUCE calls
// it; engine code that detects an illegal call may.
//
// Threads: isGuardActive and getReasonText from any thread; warnIllegalCall
// from the thread that made the illegal call (normally the audio thread).

#include <juce_core/juce_core.h>

namespace vantor
{

class AudioGuardHandler
{
public:
    enum Reason
    {
        ProcessorInsertion = 7,
        ProcessorDestructor,
        ValueTreeOperation,
        SampleCreation,
        SampleDeletion,
        IteratorCreation,
        ScriptCompilation
    };

    virtual ~AudioGuardHandler() = default;

    // Whether the guard watches for illegal calls at the moment.
    virtual bool isGuardActive() const = 0;

    // Reports an illegal call of the given reason.
    virtual void warnIllegalCall (int reason) = 0;

    // The text of a reason (7 to 13); empty for other numbers.
    virtual juce::String getReasonText (int reason) const = 0;
};

} // namespace vantor
