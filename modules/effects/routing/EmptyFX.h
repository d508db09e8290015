#pragma once

// EmptyFX ("EmptyFX"): a placeholder master effect (the effect slot holds
// one while it has no effect of its own). It has no parameters (every
// attribute reads 0, setting one changes nothing), no tail, never fades and
// ignores soft bypass; every block leaves it exactly as it came. Its value
// tree is the master effect's.
//
// Threads: as MasterEffectProcessor.

#include "modules/effects/ChildlessMasterEffect.h"

namespace vantor
{

class EmptyFX : public ChildlessMasterEffect
{
public:
    EmptyFX (MainController* mc, const juce::String& id) : ChildlessMasterEffect (mc, id) { finaliseModulationChains(); }

    static juce::Identifier getClassType() { return juce::Identifier ("EmptyFX"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int) const override { return 0.0f; }
    float getDefaultValue (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return false; }
    bool isFadingOut() const override { return false; }
    void setSoftBypass (bool, bool) override {}

    void applyEffect (juce::AudioSampleBuffer&, int, int) override {}
};

} // namespace vantor
