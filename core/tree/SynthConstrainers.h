#pragma once

// The rules that restrict which module types the chains of grouped sound
// generators accept.
//
// SynthGroupFXConstrainer ("Only Polyphonic FX"): the effect chain of a
// generator inside a synthesiser group accepts only the effect types whose
// lower-cased type id contains "poly", and "StereoFX".
//
// Threads: the tests are constant; any thread.

#include "core/tree/FactoryType.h"

namespace vantor
{

class SynthGroupFXConstrainer : public FactoryType::Constrainer
{
public:
    bool isAllowed (const juce::Identifier& typeId) const override
    {
        const auto text = typeId.toString();
        return text.toLowerCase().contains ("poly") || text == "StereoFX";
    }

    juce::String getDescription() const override { return "Only Polyphonic FX"; }
};

} // namespace vantor
