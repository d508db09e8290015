#pragma once

// The seam through which the engine finds the system's MIDI inputs and
// switches them in a device manager. Without an override the system answers
// (JUCE's MidiInput list and the device manager's own switches). A test puts
// inputs of its own in place for a scope (ScopedMidiInputs), so that a
// machine without MIDI hardware can show the enabling and disabling.
//
// Threads: the calls from any thread but the audio thread (the device
// manager's switches on the message thread); an override is put in place and
// removed while no other thread uses the seam.

#include <juce_audio_devices/juce_audio_devices.h>

namespace vantor::platform
{

class MidiInputs
{
public:
    virtual ~MidiInputs() = default;

    // In the order the system reports them.
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;

    virtual bool isEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier) = 0;
    virtual void setEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier, bool enabled) = 0;
};

juce::Array<juce::MidiDeviceInfo> getMidiInputDevices();
bool isMidiInputEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier);
void setMidiInputEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier, bool enabled);

class ScopedMidiInputs
{
public:
    explicit ScopedMidiInputs (MidiInputs& inputs);
    ~ScopedMidiInputs();

    ScopedMidiInputs (const ScopedMidiInputs&) = delete;
    ScopedMidiInputs& operator= (const ScopedMidiInputs&) = delete;

private:
    MidiInputs* previous;
};

} // namespace vantor::platform
