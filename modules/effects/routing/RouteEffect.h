#pragma once

// RouteEffect ("RouteFX"): copies channels of its sound generator's bus onto
// other channels. Every source channel with a send in the effect's routing
// matrix is added into the send's destination; the channel itself stays.
// The channels are taken in ascending order, so a channel that received a
// send passes the sum on when its own send comes later (0 -> 2 and 2 -> 4
// put channel 0 into channel 4 too); a send to the channel itself doubles
// it. A send whose destination lies at or beyond the matrix's destination
// count or the buffer's channel count is ignored, as is a source at or
// beyond the source count. With the matrix's meters on, the peaks of the
// displayed channels before and after the routing go to the matrix.
//
// The effect has no parameters (every attribute reads 1.0, setting one
// changes nothing), no tail, and ignores soft bypass: bypassing it does not
// stop the routing. Its value tree is the master effect's (the routing
// lives in "RoutingMatrix").
//
// Threads: renderWholeBuffer on the audio thread (no allocation, no lock;
// the matrix's values are atomics, its peak update only tries its lock);
// the rest as MasterEffectProcessor.

#include "modules/effects/ChildlessMasterEffect.h"

namespace vantor
{

class RouteEffect : public ChildlessMasterEffect
{
public:
    RouteEffect (MainController* mc, const juce::String& id);
    ~RouteEffect() override;

    static juce::Identifier getClassType() { return juce::Identifier ("RouteFX"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int) const override { return 1.0f; }
    void setInternalAttribute (int, float) override {}

    bool hasTail() const override { return false; }
    bool isFadingOut() const override { return false; }
    void setSoftBypass (bool, bool) override {}

    void applyEffect (juce::AudioSampleBuffer&, int, int) override {}
    void renderWholeBuffer (juce::AudioSampleBuffer& buffer) override;

private:
    // The peaks of the displayed channels to the matrix meters.
    void sendPeaks (const juce::AudioSampleBuffer& buffer, bool isSource) noexcept;
};

} // namespace vantor
