#pragma once

// The built-in MIDI scripts that change how notes start and stop
// (HardcodedScriptProcessor.h):
//
// LegatoProcessor ("LegatoWithRetrigger"): monophonic. Each note-on becomes
// artificial and ends the sounding note; releasing the sounding key plays
// the one it replaced again (one earlier key is remembered) with the
// newest note-on's velocity. A note-off of the sounding note number on
// another channel also retriggers (it compares the number only). No
// components, so no parameters.
//
// ReleaseTriggerScriptProcessor ("ReleaseTrigger"): swallows note-ons and
// plays each note when its key is released: with "TimeAttenuate" on, its
// velocity is scaled by "TimeTable" at the time held over "Time" seconds
// (limited to 0 ... 1; a "Time" of 0 or below reads the table at 1), and a
// velocity below 1 plays nothing. The release note is the note-on with the
// new velocity, at the note-off's timestamp, keeping the note-on's
// artificial flag only; with MPE on it takes the note-off's velocity. A
// note-off above note 127 plays nothing. The 128 note-on holders, the
// release holder and the times are made once, in the constructor; onInit
// (also on every restore) finds the components and resets the gain and the
// times. "TimeAttenuate" shows and hides "Time" and "TimeTable" (on the
// message thread when the change comes from an audio thread). Listens to
// the MPE switch from its construction to its destruction.
//
// MuteAllScriptProcessor ("MidiMuter"): with "ignoreButton" on every note-on
// is ignored; with "fixStuckNotes" on as well, the note-off of a key that
// went down before passes. Every other event passes.
//
// Threads: as HardcodedScriptProcessor; what onControl sets is kept in
// atomics, the note state is the audio thread's.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "modules/midi/hardcoded/HardcodedScriptProcessor.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <array>
#include <atomic>
#include <bitset>
#include <vector>

namespace vantor
{

namespace ScriptingObjects
{
class ScriptingMessageHolder;
}

namespace ScriptingApi
{
class Content;
}

class LegatoProcessor : public HardcodedScriptProcessor
{
public:
    LegatoProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent);

    static juce::Identifier getClassType() { return "LegatoWithRetrigger"; }
    juce::Identifier getType() const override { return getClassType(); }

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;

private:
    int lastNote = -1, lastEventId = -1, lastChannel = -1, lastVelocity = 0;
    int retriggerNote = -1, retriggerChannel = -1;
};

//==============================================================================
class ReleaseTriggerScriptProcessor : public HardcodedScriptProcessor,
                                      public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    ReleaseTriggerScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent);
    ~ReleaseTriggerScriptProcessor() override;

    static juce::Identifier getClassType() { return "ReleaseTrigger"; }
    juce::Identifier getType() const override { return getClassType(); }

    void enabledStateChanged (bool isEnabled) override { mpeEnabled.store (isEnabled); }
    void connectionChanged (Processor*, bool) override {}
    void stateRestored() override {}

    // What the tests read: the holders (made once), the release holder's
    // event and the last time ratio.
    int getNumMessageHolders() const noexcept { return (int) noteOnHolders.size() + 1; }
    VantorEvent getReleaseMessage() const noexcept;
    double getLastTimeRatio() const noexcept { return lastRatio; }

    // The time ratio for a key held that long with this "Time": 0 ... 1,
    // and 1 for a time of 0 or below (or one that is no number).
    static double timeRatio (double heldSeconds, double timeSeconds) noexcept;

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    void showTimeControls (bool shouldBeVisible);

    struct VisibilityListener : public PooledUIUpdater::Listener
    {
        explicit VisibilityListener (ReleaseTriggerScriptProcessor& o) : owner (o) {}
        void handlePooledMessage (PooledUIUpdater::Broadcaster*) override { owner.showTimeControls (owner.attenuate.load()); }
        ReleaseTriggerScriptProcessor& owner;
    };

    ScriptingApi::Content::ComponentPtr timeAttenuateButton, timeKnob, timeTable;

    std::vector<juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder>> noteOnHolders;
    juce::var releaseHolder;
    std::array<double, 128> noteOnTimes {};
    float releaseGain = 1.0f;
    double lastRatio = 0.0;

    std::atomic<bool> mpeEnabled { false };
    std::atomic<bool> attenuate { false };
    std::atomic<double> timeSeconds { 0.0 };

    VisibilityListener visibilityListener { *this };
    PooledUIUpdater::Broadcaster visibilityBroadcaster;
};

//==============================================================================
class MuteAllScriptProcessor : public HardcodedScriptProcessor
{
public:
    MuteAllScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent);

    static juce::Identifier getClassType() { return "MidiMuter"; }
    juce::Identifier getType() const override { return getClassType(); }

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    std::atomic<bool> ignoreAll { false }, fixStuck { false };
    std::bitset<128> pressedNotes;
};

} // namespace vantor
