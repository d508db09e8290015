#pragma once

// The two rules that keep global modulators where they make sense:
//
// NoGlobalsConstrainer: the modulator chain of a global modulator container
// ("Global Modulators") admits every type, global modulators included.
//
// NoGlobalEnvelopeConstrainer: the LFO's chains refuse every type whose
// identifier starts with "GlobalEnvelope" (an LFO has no voices to read an
// envelope's per-voice values with) and admit everything else.
//
// Both state their rule as "No global modulators".
//
// Threads: the tests are constant and may run on any thread.

#include "core/tree/chains/FactoryType.h"

namespace vantor
{

class NoGlobalsConstrainer : public FactoryType::Constrainer
{
public:
    bool isAllowed (const juce::Identifier&) const override { return true; }
    juce::String getDescription() const override { return "No global modulators"; }
};

class NoGlobalEnvelopeConstrainer : public FactoryType::Constrainer
{
public:
    bool isAllowed (const juce::Identifier& typeId) const override
    {
        if (typeId.toString().startsWith ("GlobalEnvelope"))
            return false;

        return outerRule == nullptr || outerRule->isAllowed (typeId);
    }

    juce::String getDescription() const override { return "No global modulators"; }

    void setOuterRule (const FactoryType::Constrainer* c) noexcept { outerRule = c != this ? c : nullptr; }

private:
    const FactoryType::Constrainer* outerRule = nullptr;
};

} // namespace vantor
