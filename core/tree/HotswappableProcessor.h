#pragma once

// HotswappableProcessor: the selection interface of the modules that swap
// what does their work at run time by name (the effect slot swaps whole
// effect modules; the network hosts swap compiled networks). Scripts reach
// both through it.
//
// The operations, in this order:
//   setEffect (name, synchronously)  choose by name; false for a name the
//                                    holder does not offer
//   swap (other)                     exchange with another holder of the
//                                    same kind; false for any other
//   clearEffect ()                   back to nothing chosen (the default
//                                    asks setEffect for the empty name)
//   getModuleList ()                 the names that can be chosen
//   getCurrentEffect ()              the module that does the work (twice:
//                                    the const form forwards)
//   getCurrentEffectId ()            the chosen name
//   getParameterProperties ()        a description of the chosen unit's
//                                    parameters
//
// Threads: as the implementing module says.

#include <juce_core/juce_core.h>

namespace vantor
{

class Processor;

class HotswappableProcessor
{
public:
    virtual ~HotswappableProcessor() = default;

    virtual bool setEffect (const juce::String& name, bool synchronously) = 0;
    virtual bool swap (HotswappableProcessor* other) = 0;
    virtual void clearEffect() { setEffect ({}, false); }
    virtual juce::StringArray getModuleList() const = 0;
    virtual Processor* getCurrentEffect() = 0;
    virtual const Processor* getCurrentEffect() const { return const_cast<HotswappableProcessor*> (this)->getCurrentEffect(); }
    virtual juce::String getCurrentEffectId() const = 0;
    virtual juce::var getParameterProperties() const = 0;

    // No weak-reference master of its own: a weak reference to a holder is
    // one to its module (WeakReference<Processor>).
};

} // namespace vantor
