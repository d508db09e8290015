#pragma once

// MidiMetronome ("MidiMetronome"): a master effect that adds a click on
// every beat of the sequence a MIDI player plays (scripting/processors/
// MidiPlayerView.h), with a higher click on the first beat of each bar.
// Without a player (none held, or the held one gone) it stays silent.
//
// Parameters:
//   0 "Enabled"     1 or 0 (on above 0.5); off after construction
//   1 "Volume"      decibels, at most +6; held as a gain (10^(x / 20)
//                   above -100, else 0, also for what is no finite gain),
//                   read back as max (20 log10 (gain), -100); 0.25 after
//                   construction
//   2 "NoiseAmount" 0 pure tone ... 1 pure noise; 0.5
// A value beyond its range, set or restored, is held at the nearer end.
// Default values 0, -12 and 0.5; other indexes read 0 and take nothing.
//
// One block (applyEffect): with a player playing its current sequence, the
// beat is floor (position x length in quarters x denominator / 4) (a
// numerator of 0 counts as 1). A new beat starts a click: gain 1, phase 0,
// 0.2 radians per sample on the first beat of a bar, else 0.1. While the
// click's gain is above 0 each sample decays it by 0.9988 and adds
// (sin (phase) x g x (1 - noise) + (r / 2 - 1/2) x g x noise) x volume to
// channel 0 and, when the block has it, channel 1 (r from the metronome's
// own random generator, in [0, 1)). A stopped player, or no sequence,
// forgets the last beat, so a restart at the same position clicks again.
// Bypass does not silence it ("Enabled" does): it has no tail and ignores
// soft bypass.
//
// Value tree: the master effect's tree, then "PlayerID" (the held player's
// module id, "" when none is held or it is gone), "Enabled", "Volume",
// "NoiseAmount". The restore finds the first module with "PlayerID" from
// the root chain and holds it when it is a player, posts a change on the
// fifth "other" slot, then reads the three numbers through the checked
// reader (a missing one counting as 0: no "Volume" gives a gain of 1).
//
// Threads: construction and restore on the thread that builds or changes
// the module tree (the player reference changes under the audio lock, and a
// player empties it under that lock before it goes: see MidiPlayerView.h);
// applyEffect on the audio thread
// (no allocation, no lock of its own; the player reads its sequence under
// its own read lock); the setters and getters from any thread.

#include "modules/effects/ChildlessMasterEffect.h"
#include "scripting/processors/MidiPlayerView.h"

#include <atomic>

namespace vantor
{

class MidiMetronome : public ChildlessMasterEffect
{
public:
    enum Parameters
    {
        Enabled = 0,
        Volume,
        NoiseAmount,
        numParameters
    };

    MidiMetronome (MainController* mc, const juce::String& id);
    ~MidiMetronome() override;

    static juce::Identifier getClassType() { return juce::Identifier ("MidiMetronome"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return false; }
    bool isFadingOut() const override { return false; }
    void setSoftBypass (bool, bool) override {}

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The player it follows: a module that is a MidiPlayerView, or none
    // (any other module, or null). Off the audio thread; it takes the audio
    // lock for the change.
    void connectToPlayer (Processor* module);
    MidiPlayerView* getPlayer() const noexcept { return player.get(); }

    // Click state, for tests (the audio thread's: read while it does not render).
    float getClickGain() const noexcept { return clickGain; }
    double getPhaseIncrement() const noexcept { return phaseIncrement; }
    int getLastBeat() const noexcept { return lastBeat; }

private:
    std::atomic<bool> enabled { false };
    std::atomic<float> volumeGain { 0.25f };
    std::atomic<float> noiseAmount { 0.5f };

    juce::WeakReference<MidiPlayerView> player;

    int numerator = 4, denominator = 4;
    float clickGain = 0.0f;
    int lastBeat = -1;
    double positionInBeats = 0.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;

    // Its own generator: the shared system one is not safe to use from
    // every audio thread and instance at once.
    juce::Random random;
};

} // namespace vantor
