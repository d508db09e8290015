#pragma once

// SimpleReverbEffect ("SimpleReverb"): an algorithmic reverb (JUCE's
// Freeverb-style juce::Reverb) on its sound generator's summed signal. The
// output is the reverb's (wet and dry levels applied) times 0.5.
//
// Parameters (getAttribute answers the stored field; other indexes 1.0):
//   0 "RoomSize"   0.8 after construction
//   1 "Damping"    0.6
//   2 "WetLevel"   0.2; every change also sets the dry level to 1 - value
//   3 "DryLevel"   0.8; derived from WetLevel alone: setting it (or
//                  restoring it) changes nothing
//   4 "Width"      0.8
//   5 "FreezeMode" 0.1
// Every value lies within 0 ... 1 (the dry level too): a set or restored
// value beyond is held at the nearer end (beyond, room size and damping
// would give the reverb a feedback above 1, and the levels and width gains
// far above the signal's), and one that is no finite number is ignored.
//
// The parameters are stored as atomics from any thread and handed to the
// reverb on the audio thread at the start of the next block (the reverb's
// own setter is not safe while it processes); the reverb then ramps its
// gains over 10 ms. Prepare and construction hand them over at once, and a
// prepared reverb starts at them without a ramp.
//
// One block (applyEffect): two channels through processStereo, a single
// routed channel through processMono; every channel of the buffer times
// 0.5. The reverb's state is reset at prepare and whenever the tail is cut
// (also at the end of a soft-bypass fade-out), so no old tail plays when
// the effect comes back. It may be suspended while its input is silent.
//
// Value tree: the master effect's tree, then "RoomSize", "Damping",
// "WetLevel", "DryLevel", "Width", "FreezeMode"; the restore reads them in
// that order through the checked reader (a missing one counting as 0, so an
// empty tree gives zeros and a dry level of 1).
//
// Threads: construction, prepare and restore on the thread that builds or
// changes the module tree (prepare allocates the reverb's lines);
// applyEffect and clearTail on the audio thread (no allocation, no lock);
// the setters and getters from any thread.

#include "modules/effects/ChildlessMasterEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vantor
{

class SimpleReverbEffect : public ChildlessMasterEffect
{
public:
    enum Parameters
    {
        RoomSize = 0,
        Damping,
        WetLevel,
        DryLevel,
        Width,
        FreezeMode,
        numParameters
    };

    SimpleReverbEffect (MainController* mc, const juce::String& id);
    ~SimpleReverbEffect() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SimpleReverb"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int index) const override;
    float getDefaultValue (int) const override { return 0.0f; }
    void setInternalAttribute (int index, float newValue) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return true; }
    bool isSuspendedOnSilence() const override { return true; }
    void clearTail() override;

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The record the stored fields make (what the reverb gets next).
    juce::Reverb::Parameters getParameters() const noexcept;

    // True while a change waits for the next block.
    bool hasPendingParameters() const noexcept { return parametersChanged.load(); }

private:
    std::atomic<float> fields[numParameters] { { 0.8f }, { 0.6f }, { 0.2f }, { 0.8f }, { 0.8f }, { 0.1f } };
    std::atomic<bool> parametersChanged { false };

    juce::Reverb reverb;
};

} // namespace vantor
