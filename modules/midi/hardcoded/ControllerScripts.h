#pragma once

// The built-in MIDI scripts that rewrite or filter controllers and channels
// (HardcodedScriptProcessor.h). The controller number of an event is 128 for
// a pitch bend, 129 for an aftertouch and its number byte otherwise.
//
// CCSwapper ("CCSwapper"): a controller numbered "FirstCC" leaves numbered
// "SecondCC" and the other way round; only the number byte changes.
//
// CCToNoteProcessor ("CC2Note"): remembers the held key (swallowing its
// note-on and note-off) and plays it once per movement of the controller
// that "ccSelector" names (item k: controller k), the controller's value as
// its velocity (0 plays nothing). Unless "Bypass" is on, each movement also
// walks the parent sampler through pairs of round-robin groups: the second
// group of the current pair, then the first of a new random pair that
// differs from the last, and so on; with fewer than two pairs to draw from
// (fewer than three groups) the pair stays the first. onInit switches the
// sampler's round robin off, "Bypass" switches it as it goes; without a
// sampler parent no group is set. The group count is read at every control
// change.
//
// ChannelFilterScriptProcessor ("ChannelFilter"): lets note-ons, note-offs
// and controllers of "channelNumber" pass and ignores the others; with MPE on
// it lets the channels of its MPE set pass instead (2 ... 16 at first; a
// change of "mpeStart" or "mpeEnd" makes it their range plus channel 1).
// Every other event passes. Listens to the MPE switch from its construction
// to its destruction.
//
// ChannelSetterScriptProcessor ("ChannelSetter"): puts every note-on,
// note-off and controller on "channelNumber".
//
// Every component value is used as a whole number within its component's
// range (a value that is no number as the range's start).
//
// Threads: as HardcodedScriptProcessor; what onControl sets is kept in
// atomics, the note and group state is the audio thread's.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "modules/midi/hardcoded/HardcodedScriptProcessor.h"

#include <atomic>
#include <cstdint>

namespace vantor
{

class ModulatorSampler;

class CCSwapper : public HardcodedScriptProcessor
{
public:
    CCSwapper (MainController* mc, const juce::String& id, ModulatorSynth* parent);

    static juce::Identifier getClassType() { return "CCSwapper"; }
    juce::Identifier getType() const override { return getClassType(); }

protected:
    void onInit() override;
    void onController() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    ScriptingApi::Content::ComponentPtr firstKnob, secondKnob;
    std::atomic<int> firstCC { 0 }, secondCC { 0 };
};

//==============================================================================
class CCToNoteProcessor : public HardcodedScriptProcessor
{
public:
    CCToNoteProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent);

    static juce::Identifier getClassType() { return "CC2Note"; }
    juce::Identifier getType() const override { return getClassType(); }

    // The tests fix the draws of the group pairs.
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onController() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    ModulatorSampler* getSampler() const noexcept;

    ScriptingApi::Content::ComponentPtr bypassButton, selector;

    int heldNote = -1;
    std::atomic<int> selectedController { 0 };
    std::atomic<int> groupCount { 1 };
    std::atomic<bool> bypassed { false };
    int groupPair = 0, lastGroupPair = 0;
    bool pairToggle = false;
    juce::Random random;
};

//==============================================================================
class ChannelFilterScriptProcessor : public HardcodedScriptProcessor,
                                     public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    ChannelFilterScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent);
    ~ChannelFilterScriptProcessor() override;

    static juce::Identifier getClassType() { return "ChannelFilter"; }
    juce::Identifier getType() const override { return getClassType(); }

    void enabledStateChanged (bool isEnabled) override { mpeEnabled.store (isEnabled); }
    void connectionChanged (Processor*, bool) override {}
    void stateRestored() override {}

    // Bit i: channel i + 1 passes in MPE mode (16 bits).
    std::uint32_t getMpeChannels() const noexcept { return mpeChannels.load(); }
    int getFilterChannel() const noexcept { return filterChannel.load(); }

protected:
    void onInit() override;
    void onNoteOn() override { filter(); }
    void onNoteOff() override { filter(); }
    void onController() override { filter(); }
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    void filter();

    ScriptingApi::Content::ComponentPtr channelKnob, startKnob, endKnob;

    std::atomic<int> filterChannel { 1 };
    std::atomic<bool> mpeEnabled { false };
    std::atomic<std::uint32_t> mpeChannels { 0xFFFEu };
};

//==============================================================================
class ChannelSetterScriptProcessor : public HardcodedScriptProcessor
{
public:
    ChannelSetterScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent);

    static juce::Identifier getClassType() { return "ChannelSetter"; }
    juce::Identifier getType() const override { return getClassType(); }

    int getTargetChannel() const noexcept { return targetChannel.load(); }

protected:
    void onInit() override;
    void onNoteOn() override { setChannel(); }
    void onNoteOff() override { setChannel(); }
    void onController() override { setChannel(); }
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    void setChannel();

    std::atomic<int> targetChannel { 1 };
};

} // namespace vantor
